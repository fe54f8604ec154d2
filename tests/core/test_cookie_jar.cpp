// The cookie jar: the cookies.txt format, matching cookies to requests,
// storing Set-Cookie values, and the per-user store file.
#include "net/cookie_jar.h"
#include "net/system_cookies.h"
#include "support/test_support.h"

#include <QtTest>

#include <sys/stat.h>

using namespace quarrow;

namespace {
// A fixed clock for every expiry check, so the results do not depend on when the tests run.
constexpr int64_t kNow = 1700000000;  // 14 November 2023
}

class TestCookieJar : public QObject {
    Q_OBJECT
private slots:
    void readsWhatCurlAndWgetWrite() {
        TCookieJar jar;
        jar.Parse("# Netscape HTTP Cookie File\n"
                  "# comment\n\n"
                  ".example.org\tTRUE\t/\tFALSE\t0\tsession\tS1\n"
                  "www.example.org\tFALSE\t/shop\tFALSE\t1800000000\tcart\t42\r\n"
                  "#HttpOnly_example.org\tFALSE\t/\tFALSE\t1800000000\thidden\tH\n"
                  "old.example.org\tFALSE\t/\tFALSE\t1600000000\told\tgone\n"
                  "secure.example.org\tFALSE\t/\tTRUE\t0\ttls\tT\n"
                  "broken line without tabs\n"
                  "x.org\tFALSE\t/\tFALSE\tnotanumber\tn\tv\n");
        // Five of the eight data lines are kept: comment, blank and tabless lines and the
        // unreadable expiry are dropped, while the #HttpOnly_ line, the CRLF line and the expired
        // "old" cookie stay in the list.
        QCOMPARE(jar.Cookies().size(), size_t(5));
        // The cookie with the longer path comes first: cart (/shop) before session (/).
        QCOMPARE(jar.CookiesFor("www.example.org", "/shop/item?id=1", kNow), std::string("cart=42; session=S1"));
        QCOMPARE(jar.CookiesFor("WWW.Example.ORG", "/", kNow), std::string("session=S1"));
        // "hidden" has FALSE in the second field, so only the exact host example.org gets it; the
        // TRUE line for ".example.org" also covers example.org itself.
        QCOMPARE(jar.CookiesFor("example.org", "/", kNow), std::string("session=S1; hidden=H"));
        // "/shopping" is not inside "/shop": a path matches only at a "/" boundary.
        QCOMPARE(jar.CookiesFor("www.example.org", "/shopping", kNow), std::string("session=S1"));
        // The "old" cookie is stored but not sent, because its expiry is before kNow.
        QCOMPARE(jar.CookiesFor("old.example.org", "/", kNow), std::string("session=S1"));  // "old" expired
        QCOMPARE(jar.CookiesFor("secure.example.org", "/", kNow), std::string("session=S1"));  // never over http
        QCOMPARE(jar.CookiesFor("secure.example.org", "/", kNow, true), std::string("session=S1; tls=T"));  // over https
        // "badexample.org" merely ends in "example.org"; the domain has to follow a dot.
        QCOMPARE(jar.CookiesFor("badexample.org", "/", kNow), std::string());
        QCOMPARE(jar.CookiesFor("other.net", "/", kNow), std::string());
    }

    void writesTheSameFormat() {
        TCookieJar jar;
        // The Domain is lowered and stored with a leading dot, and Max-Age 100 becomes the expiry
        // 1700000000 + 100 = 1700000100.
        QVERIFY(jar.SetCookie("www.example.org", "/a/b.htm", "id=7; Domain=.Example.org; Path=/; Max-Age=100", kNow));
        // Without a Path, the folder of "/a/b.htm", "/a", is used; with no expiry the line gets 0,
        // and HttpOnly becomes the "#HttpOnly_" prefix.
        QVERIFY(jar.SetCookie("www.example.org", "/a/b.htm", "local=1; HttpOnly", kNow));
        // A cookie that has already expired is not stored and SetCookie reports false.
        QVERIFY(jar.SetCookie("www.example.org", "/", "gone=1; Max-Age=0", kNow) == false);
        const std::string text = jar.Serialize(kNow);
        QVERIFY(text.starts_with("# Netscape HTTP Cookie File\n"));
        QVERIFY(text.find(".example.org\tTRUE\t/\tFALSE\t1700000100\tid\t7\n") != std::string::npos);
        QVERIFY(text.find("#HttpOnly_www.example.org\tFALSE\t/a\tFALSE\t0\tlocal\t1\n") != std::string::npos);
        TCookieJar again;
        again.Parse(text);
        // Reading the written text back gives the same cookies, longer path first: local (/a)
        // before id (/).
        QCOMPARE(again.CookiesFor("www.example.org", "/a/x", kNow), std::string("local=1; id=7"));
        QCOMPARE(again.Serialize(kNow), text);
        // Serialize drops cookies that have expired by the time it is given: kNow + 200 is past
        // id's 1700000100.
        QVERIFY(again.Serialize(kNow + 200).find("\tid\t") == std::string::npos);  // expired cookies are not written
    }

    // Every row is set by b.example.org for /dir/page.htm and then asked for from a sub-domain and
    // from the setting host.
    void setCookie_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("sentToSub");   // what "a.b.example.org" then gets for "/"
        QTest::addColumn<QString>("sentToHost");  // what "b.example.org" then gets for "/dir/x"
        // A cookie without Domain is host only, so the sub-domain does not get it.
        QTest::newRow("host only") << "k=v" << true << "" << "k=v";
        QTest::newRow("domain") << "k=v; domain=example.org; path=/" << true << "k=v" << "k=v";
        QTest::newRow("foreign domain") << "k=v; domain=other.org" << false << "" << "";
        QTest::newRow("bare top-level domain") << "k=v; domain=.org" << false << "" << "";
        QTest::newRow("public suffix") << "k=v; domain=org" << false << "" << "";
        // A Domain more specific than the setting host is refused.
        QTest::newRow("sub-domain of the host") << "k=v; domain=a.b.example.org" << false << "" << "";
        // Stored, but "/other" matches neither "/" nor "/dir/x".
        QTest::newRow("path of another folder") << "k=v; path=/other" << true << "" << "";
        QTest::newRow("expires in the future") << "k=v; expires=Wed, 21 Oct 2037 07:28:00 GMT" << true << "" << "k=v";
        QTest::newRow("expired") << "k=v; expires=Thu, 01-Jan-1970 00:00:01 GMT" << false << "" << "";
        QTest::newRow("no equals sign") << "justtext" << false << "" << "";
        QTest::newRow("empty name") << "=v" << false << "" << "";
        // A tab or a line break would split the tab-separated cookies.txt line, and the test
        // expects such values to be refused.
        QTest::newRow("tab in the value") << "k=a\tb" << false << "" << "";
        QTest::newRow("line break in the value") << "k=a\nb" << false << "" << "";
        QTest::newRow("quoted value kept") << "k=\"v\"" << true << "" << "k=\"v\"";
    }
    void setCookie() {
        QFETCH(QString, value);
        QFETCH(bool, stored);
        QFETCH(QString, sentToSub);
        QFETCH(QString, sentToHost);
        TCookieJar jar;
        QCOMPARE(jar.SetCookie("b.example.org", "/dir/page.htm", value.toStdString(), kNow), stored);
        QCOMPARE(QString::fromStdString(jar.CookiesFor("a.b.example.org", "/", kNow)), sentToSub);
        QCOMPARE(QString::fromStdString(jar.CookiesFor("b.example.org", "/dir/x", kNow)), sentToHost);
    }

    void publicSuffixes_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("value");
        // The domain column is encoded: "" means refused, "=" before a name means host only,
        // anything else is stored with sub-domains included.
        QTest::addColumn<QString>("stored");  // the domain kept, "" when refused; "=" prefix: host only
        QTest::newRow("co.uk") << "shop.example.co.uk" << "k=v; Domain=co.uk" << "";
        QTest::newRow("CO.UK, leading dot") << "shop.example.co.uk" << "k=v; Domain=.CO.UK" << "";
        QTest::newRow("github.io") << "evil.github.io" << "k=v; Domain=github.io" << "";
        QTest::newRow("registrable domain") << "shop.example.co.uk" << "k=v; Domain=example.co.uk" << "example.co.uk";
        // A host that is itself a public suffix may name itself as Domain, but the cookie is kept
        // as host only.
        QTest::newRow("a suffix's own host, for itself") << "co.uk" << "k=v; Domain=co.uk" << "=co.uk";
        QTest::newRow("no domain") << "shop.example.co.uk" << "k=v" << "=shop.example.co.uk";
    }
    void publicSuffixes() {
        QFETCH(QString, host);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        TCookieJar jar;
        // SetCookie must report success exactly in the rows that expect a stored domain.
        QCOMPARE(jar.SetCookie(host.toStdString(), "/", value.toStdString(), kNow), !stored.isEmpty());
        if (stored.isEmpty()) return;
        QCOMPARE(jar.Cookies().size(), size_t(1));
        const TCookie& c = jar.Cookies().front();
        QCOMPARE(QString::fromStdString(c.Domain), stored.startsWith('=') ? stored.mid(1) : stored);
        QCOMPARE(c.IncludeSubdomains, !stored.startsWith('='));
    }

    void replacingAndDeleting() {
        TCookieJar jar;
        jar.SetCookie("h.org", "/", "a=1", kNow);
        jar.SetCookie("h.org", "/", "b=2", kNow);
        // Setting a name again for the same host and path replaces the old value and keeps its
        // place: "a=3; b=2".
        jar.SetCookie("h.org", "/", "a=3", kNow);
        QCOMPARE(jar.CookiesFor("h.org", "/", kNow), std::string("a=3; b=2"));
        // A negative Max-Age removes the existing "a", and SetCookie reports true here, unlike the
        // Max-Age=0 case in writesTheSameFormat, where no such cookie existed.
        QVERIFY(jar.SetCookie("h.org", "/", "a=x; Max-Age=-1", kNow));
        QCOMPARE(jar.CookiesFor("h.org", "/", kNow), std::string("b=2"));
    }

    // A login session's Cookie line goes first; the store adds only names the session lacks.
    void mergedCookieLines_data() {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("merged");
        QTest::newRow("session only") << "sid=s" << "" << "sid=s";
        QTest::newRow("store only") << "" << "lang=en" << "lang=en";
        QTest::newRow("both") << "sid=s" << "lang=en" << "sid=s; lang=en";
        // The session's names take precedence: the store's "sid=old" is dropped while "lang" is
        // appended after the session's cookies.
        QTest::newRow("the session wins a name") << "sid=s; a=1" << "lang=en; sid=old" << "sid=s; a=1; lang=en";
        // Names are compared whole, so "sidx" is not taken for "sid".
        QTest::newRow("a name is not a prefix") << "sid=s" << "sidx=1" << "sid=s; sidx=1";
    }
    void mergedCookieLines() {
        QFETCH(QString, session);
        QFETCH(QString, store);
        QFETCH(QString, merged);
        QCOMPARE(QString::fromStdString(MergeCookieLines(session.toStdString(), store.toStdString())), merged);
    }

    void mergingJars() {
        TCookieJar jar, other;
        jar.SetCookie("h.org", "/", "a=1", kNow);
        jar.SetCookie("h.org", "/", "b=2", kNow);
        other.SetCookie("h.org", "/", "a=3", kNow);
        other.SetCookie("h.org", "/app", "a=4; Path=/app", kNow);
        jar.Merge(other);
        // Other's a=3 takes the place of jar's a=1 and, among cookies with the same path, is sent
        // after b=2; a=4 comes first for its longer path.
        QCOMPARE(jar.CookiesFor("h.org", "/app/x", kNow), std::string("a=4; b=2; a=3"));
    }

    void hostileServerCannotGrowTheJar() {
        TCookieJar jar;
        // Far more cookies than the per-domain cap, all for one host.
        for (int i = 0; i < 200; ++i) jar.SetCookie("h.org", "/", "c" + std::to_string(i) + "=v", kNow);
        // The per-domain cap holds, and the newest cookie, c199, is the one kept at the end, so
        // older ones made room.
        QCOMPARE(jar.Cookies().size(), kMaxCookiesPerDomain);
        QCOMPARE(jar.Cookies().back().Name, std::string("c199"));
        // A value of kMaxCookieBytes bytes, plus its name, is refused as too large.
        QVERIFY(!jar.SetCookie("h.org", "/", "big=" + std::string(kMaxCookieBytes, 'x'), kNow));
        // Enough distinct domains to exceed the cap on the whole jar.
        for (int i = 0; i < 4000; ++i) jar.SetCookie("h" + std::to_string(i) + ".org", "/", "a=1", kNow);
        QCOMPARE(jar.Cookies().size(), kMaxCookies);
    }

    void cookieDates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("seconds");  // -1: not a date
        // The three usual date forms all give the same instant, 1445412480.
        QTest::newRow("RFC 1123") << "Wed, 21 Oct 2015 07:28:00 GMT" << 1445412480LL;
        QTest::newRow("RFC 850") << "Wednesday, 21-Oct-15 07:28:00 GMT" << 1445412480LL;
        QTest::newRow("asctime") << "Wed Oct 21 07:28:00 2015" << 1445412480LL;
        // A two-digit year of 99 is read as 1999.
        QTest::newRow("two-digit year 99") << "Fri, 31 Dec 99 23:59:59 GMT" << 946684799LL;
        // A date without a time of day is not accepted.
        QTest::newRow("no time") << "Wed, 21 Oct 2015" << -1LL;
        // A day that does not exist in the month is refused rather than rolled over.
        QTest::newRow("31 February") << "31 Feb 2015 00:00:00" << -1LL;
        QTest::newRow("nonsense") << "soon" << -1LL;
    }
    void cookieDates() {
        QFETCH(QString, text);
        QFETCH(qlonglong, seconds);
        int64_t value = 0;
        const bool ok = ParseCookieDate(text.toStdString(), value);
        QCOMPARE(ok, seconds >= 0);
        if (ok) QCOMPARE(static_cast<qlonglong>(value), seconds);
    }

    void systemStoreFile() {
        // TempHome gives the store file a temporary home folder for this test.
        test::TempHome home;
        // The call's return value is expected to match the state requested.
        QVERIFY(!EnableSystemCookies(false));
        QVERIFY(!SystemCookiesEnabled());
        StoreSystemCookie("h.org", "/", "ignored=1");  // store off: nothing is written
        QVERIFY(!QFile::exists(QString::fromStdString(SystemCookieFile())));

        QVERIFY(EnableSystemCookies(true));
        QCOMPARE(SystemCookieFile(), home.file("cookies.txt"));
        StoreSystemCookie("h.org", "/x/y", "id=1; Max-Age=3600");
        QCOMPARE(SystemCookiesFor("h.org", "/x/z"), std::string("id=1"));
        struct stat st {};
        QCOMPARE(::stat(SystemCookieFile().c_str(), &st), 0);
        // The store file may be read and written by its owner only.
        QCOMPARE(st.st_mode & 0777, 0600u);

        // Another program (curl, wget) changes the file: it is read again.
        QByteArray text = test::readAll(SystemCookieFile());
        text += "other.org\tFALSE\t/\tFALSE\t0\tfromcurl\tc\n";
        QVERIFY(test::writeAll(SystemCookieFile(), text));
        // The change another program made to the file is seen by the next lookup.
        QCOMPARE(SystemCookiesFor("other.org", "/"), std::string("fromcurl=c"));

        // A session cookie lives for the run only: it is sent, never written.
        StoreSystemCookie("h.org", "/", "session=s");
        // The session cookie is sent alongside the stored one but never reaches the file, even
        // after a flush.
        QCOMPARE(SystemCookiesFor("h.org", "/x/"), std::string("id=1; session=s"));
        FlushSystemCookies();
        QVERIFY(!test::readAll(SystemCookieFile()).contains("session"));

        // Off and on again: the file is read anew.
        QVERIFY(!EnableSystemCookies(false));
        // With the store off, no cookies are sent.
        QCOMPARE(SystemCookiesFor("h.org", "/x/"), std::string());
        QVERIFY(EnableSystemCookies(true));
        // Turned on again, the store reads the file anew: id=1 is back, and the session cookie,
        // never written, is gone.
        QCOMPARE(SystemCookiesFor("h.org", "/x/"), std::string("id=1"));
        // Leaves the store off so later tests start from that state.
        EnableSystemCookies(false);
    }

    // Replies that set cookies in quick succession write the jar at most
    // once a second; what waits is written by the event loop, or at once by
    // FlushSystemCookies at the end of a run. A change another program made
    // meanwhile stays.
    void jarIsWrittenAtMostOnceASecond() {
        test::TempHome home;
        QVERIFY(EnableSystemCookies(true));
        StoreSystemCookie("h.org", "/", "a=1; Max-Age=3600");  // the first change is written at once
        QVERIFY(test::readAll(SystemCookieFile()).contains("\ta\t1\n"));
        StoreSystemCookie("h.org", "/", "b=2; Max-Age=3600");
        StoreSystemCookie("h.org", "/", "c=3; Max-Age=3600");
        // Changes made within the same second wait, so b is not in the file yet.
        QVERIFY(!test::readAll(SystemCookieFile()).contains("\tb\t2\n"));
        QByteArray text = test::readAll(SystemCookieFile());
        // Another program appends a line while the writes wait; the delayed write must keep it.
        QVERIFY(test::writeAll(SystemCookieFile(), text + "other.org\tFALSE\t/\tFALSE\t1900000000\tfromcurl\tc\n"));
        // Waits, up to 30 seconds, for the event loop to write the waiting changes.
        QTRY_VERIFY_WITH_TIMEOUT(test::readAll(SystemCookieFile()).contains("\tc\t3\n"), 30000);
        text = test::readAll(SystemCookieFile());
        QVERIFY(text.contains("\ta\t1\n") && text.contains("\tb\t2\n") && text.contains("\tfromcurl\tc\n"));
        StoreSystemCookie("h.org", "/", "d=4; Max-Age=3600");
        // Writes the change that is still waiting at once rather than waiting for the event loop.
        FlushSystemCookies();
        QVERIFY(test::readAll(SystemCookieFile()).contains("\td\t4\n"));
        EnableSystemCookies(false);
    }
};

QTEST_GUILESS_MAIN(TestCookieJar)
#include "test_cookie_jar.moc"
