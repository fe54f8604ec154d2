// What a robots.txt keeps from Quarrow: the group chosen for its product
// token, Allow against Disallow by the longest match, "*" and "$", the
// replies that mean "all allowed" or "nothing", and the Crawl-delay bound.
#include "engine/urls/robots_rules.h"

#include <QtTest>

using namespace quarrow;

// Table-driven checks of how a robots.txt is read for Quarrow. pathVerdicts parses each text with
// ParseRobots and asks Allowed about one path. replies shows how RobotsForReply turns an HTTP
// status plus a body into rules, and crawlDelay reads CrawlDelayMs. addressParts splits an address
// into the origin whose robots.txt applies and the path to check against it. Each row parses its
// own text, so no state passes between rows or slots.
class TestRobotsRules : public QObject {
    Q_OBJECT
private slots:
    void pathVerdicts_data() {
        QTest::addColumn<QString>("robots");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("allowed");

        // Rules match by prefix, so /privateer.html matches neither rule: Disallow /private/ needs
        // the slash. A path that no rule matches stays allowed.
        const QString star = "User-agent: *\nDisallow: /private/\nAllow: /private/open/\n";
        QTest::newRow("no rule matches") << star << "/public/a.html" << true;
        QTest::newRow("disallowed folder") << star << "/private/a.html" << false;
        QTest::newRow("longer allow wins") << star << "/private/open/a.html" << true;
        QTest::newRow("a prefix is no folder") << star << "/privateer.html" << true;

        // Both rules are five characters long, and the tie goes to Allow, so /page.html is
        // allowed.
        const QString tie = "User-agent: *\nDisallow: /page\nAllow: /page\n";
        QTest::newRow("allow wins a tie") << tie << "/page.html" << true;
        // For /docs/old/x both rules match, and /docs/old (9 characters) beats /docs (5), so the
        // path is disallowed. /docs/new/x matches only the Allow rule.
        const QString longerDisallow = "User-agent: *\nAllow: /docs\nDisallow: /docs/old\n";
        QTest::newRow("longer disallow wins") << longerDisallow << "/docs/old/x" << false;
        QTest::newRow("shorter allow elsewhere") << longerDisallow << "/docs/new/x" << true;

        const QString wild = "User-agent: *\nDisallow: /*.pdf$\nDisallow: /tmp*/cache\nAllow: /*?print=1$\n";
        QTest::newRow("$ anchors the end") << wild << "/files/a.pdf" << false;
        QTest::newRow("$: more after the match") << wild << "/files/a.pdf.html" << true;
        QTest::newRow("* in the middle") << wild << "/tmp-2024/cache/x" << false;
        QTest::newRow("* needs the rest") << wild << "/tmp-2024/x" << true;
        QTest::newRow("query in the path") << "User-agent: *\nDisallow: /search?\n" << "/search?q=1" << false;
        QTest::newRow("query matched with $") << wild << "/page?print=1" << true;

        // The second group lists two tokens, and the one matching quarrow/2.0 makes it our group
        // in place of *. The Disallow: / under * no longer applies, and only /no-quarrow/ is
        // blocked.
        const QString groups = "User-agent: *\nDisallow: /\n\n"
                               "User-agent: OtherBot\nUser-agent: quarrow/2.0\nDisallow: /no-quarrow/\n";
        QTest::newRow("our group, not *") << groups << "/anything.html" << true;
        QTest::newRow("our group's rule") << groups << "/no-quarrow/x" << false;
        // Quarrow and QUARROW are one token in two separate groups, so their rules merge. /a/ and
        // /b/ are both blocked, while the * group's Disallow: / is ignored.
        const QString split = "User-agent: Quarrow\nDisallow: /a/\n\nUser-agent: *\nDisallow: /\n\n"
                              "User-agent: QUARROW\nDisallow: /b/\n";
        QTest::newRow("groups of one token join (1)") << split << "/a/x" << false;
        QTest::newRow("groups of one token join (2)") << split << "/b/x" << false;
        QTest::newRow("groups of one token join (3)") << split << "/c/x" << true;

        // An empty Disallow value blocks nothing, and a file with groups only for other robots
        // leaves every path allowed.
        QTest::newRow("empty disallow keeps nothing") << "User-agent: *\nDisallow:\n" << "/x" << true;
        QTest::newRow("other robots only") << "User-agent: OtherBot\nDisallow: /\n" << "/x" << true;
        // A Disallow line before any User-agent belongs to no group and is dropped, so /y stays
        // allowed.
        QTest::newRow("rules before any group") << "Disallow: /\nUser-agent: *\nAllow: /x\n" << "/y" << true;
        // Comments after #, CR LF line ends, spaces around the colon and any letter case in field
        // names must all be accepted.
        QTest::newRow("comments, blanks, CR LF, odd case")
            << "# site rules\r\n  USER-AGENT :  *   # all\r\n\r\n dIsAllOw : /admin  # keep out\r\n" << "/admin/x"
            << false;
        // /robots.txt itself stays allowed even under Disallow: /.
        QTest::newRow("robots.txt itself") << "User-agent: *\nDisallow: /\n" << "/robots.txt" << true;
        // Percent escapes compare without regard to case: %c3%a9 in the rule matches %C3%A9 in the
        // path. The next row shows that a raw UTF-8 é in a rule matches the same escaped path.
        QTest::newRow("percent escapes compare in upper case")
            << "User-agent: *\nDisallow: /caf%c3%a9/\n" << "/caf%C3%A9/menu" << false;
        QTest::newRow("raw UTF-8 in a rule") << "User-agent: *\nDisallow: /café/\n" << "/caf%C3%A9/menu" << false;
        // The byte order mark must be skipped. If it stayed part of the first field name, no group
        // would be found and /x would come out allowed.
        QTest::newRow("byte order mark") << "\xEF\xBB\xBFUser-agent: *\nDisallow: /x\n" << "/x" << false;
    }
    void pathVerdicts() {
        QFETCH(QString, robots);
        QFETCH(QString, path);
        QFETCH(bool, allowed);
        const TRobotsRules rules = ParseRobots(robots.toStdString());
        QCOMPARE(rules.Allowed(path.toStdString()), allowed);
    }

    // Only 200 uses the body, whose rule blocks /page. 403 and 404 count as no robots.txt, so
    // everything is allowed. 500, 503 and status 0 (no reply) set DisallowAll, which blocks the
    // page even though the body would block it anyway.
    void replies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("disallowAll");
        QTest::addColumn<bool>("pageAllowed");
        QTest::newRow("200 with rules") << 200 << false << false;
        QTest::newRow("404: no robots.txt, all allowed") << 404 << false << true;
        QTest::newRow("403 counts as missing") << 403 << false << true;
        QTest::newRow("500: nothing") << 500 << true << false;
        QTest::newRow("503: nothing") << 503 << true << false;
        QTest::newRow("no reply: nothing") << 0 << true << false;
    }
    void replies() {
        QFETCH(int, status);
        QFETCH(bool, disallowAll);
        QFETCH(bool, pageAllowed);
        const TRobotsRules rules = RobotsForReply(status, "User-agent: *\nDisallow: /page\n");
        QCOMPARE(rules.DisallowAll, disallowAll);
        QCOMPARE(rules.Allowed("/page.html"), pageAllowed);
    }

    // Crawl-delay is in seconds and is stored in milliseconds, so 0.5 gives 500. 3600 would give
    // 3600000 and is cut to kMaxCrawlDelayMs. A value that is not a number, or a delay set for
    // another robot, gives 0, and our own group's 1 wins over the * group's 9.
    void crawlDelay_data() {
        QTest::addColumn<QString>("robots");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("seconds") << "User-agent: *\nCrawl-delay: 2\n" << 2000;
        QTest::newRow("a fraction") << "User-agent: *\nCrawl-delay: 0.5\n" << 500;
        QTest::newRow("bounded") << "User-agent: *\nCrawl-delay: 3600\n" << kMaxCrawlDelayMs;
        QTest::newRow("not a number") << "User-agent: *\nCrawl-delay: soon\n" << 0;
        QTest::newRow("another robot's") << "User-agent: OtherBot\nCrawl-delay: 9\n" << 0;
        QTest::newRow("our group's over *'s")
            << "User-agent: *\nCrawl-delay: 9\n\nUser-agent: Quarrow\nCrawl-delay: 1\n" << 1000;
    }
    void crawlDelay() {
        QFETCH(QString, robots);
        QFETCH(int, delayMs);
        QCOMPARE(ParseRobots(robots.toStdString()).CrawlDelayMs, delayMs);
    }

    // The host is lower-cased. The scheme's own port (443 for https) is dropped while 8080 is
    // kept, and any login is dropped. The path keeps the query, loses the fragment and defaults to
    // /. An ftp address gets no origin, yet its path is still returned.
    void addressParts_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("path");
        QTest::newRow("port kept") << "http://Example.ORG:8080/a/b.html?x=1#top" << "http://example.org:8080"
                                   << "/a/b.html?x=1";
        QTest::newRow("own port dropped") << "https://example.org:443" << "https://example.org" << "/";
        QTest::newRow("login dropped") << "http://u:p@example.org/?q" << "http://example.org" << "/?q";
        QTest::newRow("ftp has none") << "ftp://example.org/f" << "" << "/f";
    }
    void addressParts() {
        QFETCH(QString, address);
        QFETCH(QString, origin);
        QFETCH(QString, path);
        QCOMPARE(QString::fromStdString(RobotsOrigin(address.toStdString())), origin);
        QCOMPARE(QString::fromStdString(RobotsPathOf(address.toStdString())), path);
    }
};

QTEST_GUILESS_MAIN(TestRobotsRules)
#include "test_robots_rules.moc"
