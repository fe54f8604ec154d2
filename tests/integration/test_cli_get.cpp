// quarrow-cli get and start copying generated sites from nginx on loopback:
// the stored tree with its description files, ".primary" copies, redirect
// stubs and translated links; the update run; the existing-file rules; the
// count and size limits; redirect chains and loops; the options of get
// (servers, link translation, pause, level, progress) and the summary line
// with its exit status.
#include "store/descr_file.h"
#include "support/cli_run.h"
#include "support/server_process.h"
#include "support/servers.h"

#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

using namespace quarrow;
using quarrow::test::CliRun;
using quarrow::test::NginxServer;
using quarrow::test::runCli;

namespace {

struct Request {
    QString path;
    int status = 0;
    QString ifModifiedSince;
};

// The requests nginx logged from line `from` on, once there are `count` of them.
QList<Request> requests(const NginxServer& server, int count, int from = 0) {
    static const QRegularExpression line(R"re("[A-Z]+ (\S+) HTTP/1\.[01]" (\d+) \d+ "[^"]*" "([^"]*)")re");
    QList<Request> out;
    const QStringList log = server.accessLog(from + count);
    for (int i = from; i < log.size(); ++i) {
        const QRegularExpressionMatch m = line.match(log[i]);
        if (m.hasMatch()) out.append({m.captured(1), m.captured(2).toInt(), m.captured(3)});
    }
    return out;
}

QStringList paths(const QList<Request>& list) {
    QStringList out;
    for (const Request& r : list) out << r.path;
    out.sort();
    return out;
}

QByteArray binary(int n, char seed) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>(seed + i * 7);
    return b;
}

// Everything a copy run needs: a data directory, a download directory, a
// private temporary folder and nginx.
struct Site {
    test::TempHome home;
    QTemporaryDir download;
    QTemporaryDir tmp;
    NginxServer nginx;
    QString dl() const { return download.path(); }
    QString root() const { return dl() + "/127.0.0.1+" + QString::number(nginx.port()) + "/"; }
    QString url(const QString& p) const { return nginx.url(p); }
    CliRun cli(QStringList args) const {
        args.prepend(QString::fromStdString(home.path()));
        args.prepend("--home");
        return runCli(args, tmp.path());
    }
    QByteArray stored(const QString& relative) const { return test::readAll((root() + relative).toStdString()); }
    bool has(const QString& relative) const { return QFile::exists(root() + relative); }
};

const char* const kStubStart = "<HTML><HEAD><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=";
const char* const kStubEnd = "\"><TITLE>302 File moved</TITLE></HEAD></HTML>";

}  // namespace

class TestCliGet : public QObject {
    Q_OBJECT

    // A small site: three pages, an image, an archive, a redirect and a dead link.
    static void writeSite(Site& s) {
        const QString port = QString::number(s.nginx.port());
        s.nginx.writeFile("index.html", ("<html><body><a href=\"a.html\">A</a>\n"
                                         "<a href=\"http://127.0.0.1:" + port + "/sub/b.html\">B</a>\n"
                                         "<img src=\"img/pic.gif\"> <a href=\"files/data.zip\">zip</a>\n"
                                         "<a href=\"moved\">moved</a> <a href=\"a.html#top\">A again</a>\n"
                                         "<a href=\"missing.html\">gone</a></body></html>\n").toUtf8());
        s.nginx.writeFile("a.html", "<html><body><a href=\"index.html\">home</a> <a href=\"sub/b.html\">B</a></body></html>");
        s.nginx.writeFile("sub/b.html", "<html><body><a href=\"../a.html\">A</a><img src=\"../img/pic.gif\"></body></html>");
        s.nginx.writeFile("img/pic.gif", "GIF89a" + binary(500, 'p'));
        s.nginx.writeFile("files/data.zip", "PK" + binary(3000, 'z'));
        s.nginx.writeFile("target.html", "<html><body>moved here</body></html>");
    }

private slots:
    void copyThenUpdate() {
        Site s;
        s.nginx.addRedirect("/moved", "/target.html", 302);
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        writeSite(s);
        QVERIFY(test::writeSettings(s.home.path(), s.dl()));
        const QString original = test::readAll((s.nginx.documentRoot() + "/index.html").toStdString());

        // The names of the addresses, as the local store lays them out.
        const CliRun first =
            s.cli({"get", s.url("/index.html"), "-l", "5", "-o", s.dl(), "-c", "3", "--no-adjust-extension"});
        QVERIFY2(first.status == 0, qPrintable(first.out + first.err));
        // The one failure names its address and why.
        QCOMPARE(first.err, "quarrow-cli: Failed: " + s.url("/missing.html") + " - HTTP/1.1 404 Not Found\n");

        // Every address once, however often it is linked.
        const QList<Request> got = requests(s.nginx, 8);
        QCOMPARE(paths(got), (QStringList{"/a.html", "/files/data.zip", "/img/pic.gif", "/index.html",
                                          "/missing.html", "/moved", "/sub/b.html", "/target.html"}));

        // The stored tree, byte for byte where nothing is rewritten.
        QCOMPARE(s.stored("img/pic.gif"), "GIF89a" + binary(500, 'p'));
        QCOMPARE(s.stored("files/data.zip"), "PK" + binary(3000, 'z'));
        QCOMPARE(s.stored("target.html"), QByteArray("<html><body>moved here</body></html>"));
        QVERIFY(!s.has("missing.html"));
        // The absolute link was rewritten, so the server's copy stays beside the page.
        QCOMPARE(s.stored("index.html.primary"), original.toUtf8());
        const QByteArray index = s.stored("index.html");
        QVERIFY2(!index.contains("http://127.0.0.1"), index.constData());
        QVERIFY(index.contains("href=\"../127.0.0.1+" + QByteArray::number(s.nginx.port()) + "/sub/b.html\""));
        // Pages without such a rewrite are their own parse source.
        QVERIFY(s.has("a.html") && !s.has("a.html.primary"));
        // The old name of the redirected address forwards to the new one.
        QCOMPARE(s.stored("moved"), QByteArray(kStubStart) + "../127.0.0.1+" + QByteArray::number(s.nginx.port()) +
                                        "/target.html" + kStubEnd);

        TDescr3Rec entry;
        const std::string root = s.root().toStdString();
        QVERIFY(ReadDescr(root, "index.html", entry));
        QCOMPARE(entry.ContentType, std::string("text/html"));
        QVERIFY(!entry.LastModified.empty());
        QCOMPARE(entry.Unchanged, uint8_t(0));
        QVERIFY(ReadDescr(root, "a.html", entry));
        QCOMPARE(entry.Unchanged, uint8_t(1));
        QVERIFY(ReadDescr(root + "img", "pic.gif", entry));
        QCOMPARE(entry.ContentType, std::string("image/gif"));
        QVERIFY(ReadDescr(root, "moved", entry));
        QCOMPARE(entry.ContentType, std::string("text/html"));
        QVERIFY(entry.LastModified.empty());

        // The database holds the run's statistics and times.
        CliRun list = s.cli({"list"});
        QCOMPARE(list.status, 0);
        QVERIFY2(list.out.contains("Downloaded files: 6  Not modified: 0  Not found: 1  Error while downloading: 0  "
                                   "Aborted/Limited: 0  Parsed files: 4"),
                 qPrintable(list.out));
        QVERIFY2(list.out.contains(QRegularExpression("started: \\d{4}-.*Finished: \\d{4}-")), qPrintable(list.out));

        // The update run asks for every file with its date and loads nothing again.
        const int before = int(s.nginx.accessLog().size());
        const CliRun update = s.cli({"start", "Default/0"});
        QVERIFY2(update.status == 0, qPrintable(update.out + update.err));
        const QList<Request> again = requests(s.nginx, int(got.size()), before);
        QCOMPARE(paths(again), paths(got));
        for (const Request& r : again) {
            if (r.path == "/moved") QCOMPARE(r.status, 302);  // the stub has no date
            else if (r.path == "/missing.html") QCOMPARE(r.status, 404);
            else QVERIFY2(r.status == 304 && !r.ifModifiedSince.isEmpty(), qPrintable(r.path));
        }
        QCOMPARE(s.stored("index.html"), index);
        list = s.cli({"list"});
        QVERIFY2(list.out.contains("Downloaded files: 0  Not modified: 6  Not found: 1"), qPrintable(list.out));
    }

    void existingFileRules_data() {
        QTest::addColumn<int>("fmGroup");
        QTest::addColumn<int>("fm3Lev");
        QTest::addColumn<QStringList>("secondRun");  // "path status" requested by the second run
        const QStringList all = {"/a.html", "/b.html", "/index.html", "/pic.gif"};
        auto with = [&](const QString& status) {
            QStringList out;
            for (const QString& p : all) out << p + " " + status;
            return out;
        };
        QTest::newRow("0 only modified files") << 0 << 0 << with("304");
        QTest::newRow("1 all files") << 1 << 0 << with("200");
        QTest::newRow("2 no existing files") << 2 << 0 << QStringList{};
        QTest::newRow("3 existing files skipped below level 0") << 3 << 0 << QStringList{"/index.html 304"};
        QTest::newRow("3 existing files skipped below level 1")
            << 3 << 1 << QStringList{"/a.html 304", "/index.html 304", "/pic.gif 304"};
    }
    void existingFileRules() {
        QFETCH(int, fmGroup);
        QFETCH(int, fm3Lev);
        QFETCH(QStringList, secondRun);
        Site s;
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        s.nginx.writeFile("index.html", "<a href=\"a.html\">a</a><img src=\"pic.gif\">");
        s.nginx.writeFile("a.html", "<a href=\"b.html\">b</a>");
        s.nginx.writeFile("b.html", "<p>end</p>");
        s.nginx.writeFile("pic.gif", "GIF89a" + binary(100, 'q'));
        QVERIFY(test::writeSettings(s.home.path(), s.dl()));
        QVERIFY(test::writeOneProjectDatabase(s.home.path(), s.dl(),
                                              {"URL=" + s.url("/index.html"), "Lev=5",
                                               "FMGroup=" + QString::number(fmGroup),
                                               "FM3Lev=" + QString::number(fm3Lev)}));
        const CliRun first = s.cli({"start", "sites/all"});
        QVERIFY2(first.status == 0, qPrintable(first.out + first.err));
        QCOMPARE(requests(s.nginx, 4).size(), 4);
        const int before = int(s.nginx.accessLog().size());
        const CliRun second = s.cli({"start", "Sites/Site"});
        QVERIFY2(second.status == 0, qPrintable(second.out + second.err));
        QStringList seen;
        for (const Request& r : requests(s.nginx, int(secondRun.size()), before))
            seen << r.path + " " + QString::number(r.status);
        seen.sort();
        QCOMPARE(seen, secondRun);
        QCOMPARE(s.stored("b.html"), QByteArray("<p>end</p>"));
    }

    void limits_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("count limit 3") << QStringList{"LimBNumber=True", "LimNumber=3"}
                                       << QStringList{"/f1.bin", "/f2.bin", "/index.html"};
        QTest::newRow("404 answers count towards it")
            << QStringList{"LimBNumber=True", "LimNumber=3", "X=missing"}
            << QStringList{"/a-missing1.html", "/a-missing2.html", "/index.html"};
        QTest::newRow("size limit 1 KB") << QStringList{"LimBTSize=True", "LimTSize=1"}
                                         << QStringList{"/f1.bin", "/f2.bin", "/index.html"};
        QTest::newRow("limits off") << QStringList{"LimNumber=3", "LimTSize=1"}
                                    << QStringList{"/f1.bin", "/f2.bin", "/f3.bin", "/f4.bin", "/index.html"};
    }
    void limits() {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, expected);
        Site s;
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        QString index;
        if (keys.contains("X=missing")) index += "<a href=\"a-missing1.html\">1</a><a href=\"a-missing2.html\">2</a>";
        for (int i = 1; i <= 4; ++i) {
            index += QString("<a href=\"f%1.bin\">%1</a>").arg(i);
            s.nginx.writeFile(QString("f%1.bin").arg(i), binary(600, char('a' + i)));
        }
        s.nginx.writeFile("index.html", index.toUtf8());
        QVERIFY(test::writeSettings(s.home.path(), s.dl()));
        QVERIFY(test::writeOneProjectDatabase(s.home.path(), s.dl(),
                                              QStringList{"URL=" + s.url("/index.html"), "Lev=3"} + keys));
        // One connection, so that every start sees the counters of the ones before.
        const CliRun run = s.cli({"start", "0", "-c", "1"});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(paths(requests(s.nginx, int(expected.size()))), expected);
    }

    // A server error is tried three times in all unless --retries says
    // otherwise, and the run ends by itself either way.
    void serverErrorsAreRetriedAFewTimes_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("tries");
        QTest::newRow("default") << QStringList{} << 3;
        QTest::newRow("--retries 1") << QStringList{"--retries", "1"} << 1;
        QTest::newRow("--retries 2") << QStringList{"--retries", "2"} << 2;
    }
    void serverErrorsAreRetriedAFewTimes() {
        QFETCH(QStringList, options);
        QFETCH(int, tries);
        Site s;
        s.nginx.addLocation("= /broken.html", "return 503;");
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        s.nginx.writeFile("index.html", "<a href=\"broken.html\">broken</a>");
        const CliRun run = s.cli(QStringList{"get", s.url("/index.html"), "-o", s.dl(), "-l", "2"} + options);
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        int broken = 0;
        for (const Request& r : requests(s.nginx, 1 + tries)) broken += r.path == "/broken.html" && r.status == 503;
        QCOMPARE(broken, tries);
        QCOMPARE(int(s.nginx.accessLog().size()), 1 + tries);
    }

    void redirectChainAndLoop() {
        Site s;
        // Relative locations, resolved by the client.
        s.nginx.addServerConfig("absolute_redirect off;");
        s.nginx.addRedirect("/r1", "/dir/r2", 302);
        s.nginx.addRedirect("/dir/r2", "r3", 301);
        s.nginx.addRedirect("/dir/r3", "/final.html", 302);
        s.nginx.addRedirect("/loop1", "/loop2", 302);
        s.nginx.addRedirect("/loop2", "/loop1", 302);
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        s.nginx.writeFile("index.html", "<a href=\"r1\">chain</a> <a href=\"loop1\">loop</a>");
        s.nginx.writeFile("final.html", "<p>final</p>");
        const CliRun run = s.cli({"get", s.url("/index.html"), "-o", s.dl(), "-l", "2", "--no-adjust-extension"});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.err.contains("Too many redirects"), qPrintable(run.err));

        QCOMPARE(s.stored("final.html"), QByteArray("<p>final</p>"));
        // The stub is left under the name the chain started from.
        QCOMPARE(s.stored("r1"), QByteArray(kStubStart) + "../127.0.0.1+" + QByteArray::number(s.nginx.port()) +
                                     "/final.html" + kStubEnd);
        QVERIFY(!s.has("dir/r2") && !s.has("dir/r3"));
        int loops = 0;
        // index.html, r1, dir/r2, dir/r3, final.html and the loop.
        for (const Request& r : requests(s.nginx, 5 + 21)) loops += r.path.startsWith("/loop");
        QCOMPARE(loops, 21);  // the first request and twenty redirects
    }

    // get copies the start server unless --span says otherwise. The site
    // links to the same host on another port (the same domain) and to
    // another host, where nothing listens.
    void span_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("sameDomain");  // the other port is copied
        QTest::addColumn<QString>("failures");
        QTest::newRow("default: the start server") << QStringList{} << false << "failures: none";
        QTest::newRow("server") << QStringList{"--span", "server"} << false << "failures: none";
        QTest::newRow("domain") << QStringList{"--span", "domain"} << true << "failures: none";
        QTest::newRow("all") << QStringList{"--span", "all"} << true << "failures: 1 refused";
    }
    void span() {
        QFETCH(QStringList, options);
        QFETCH(bool, sameDomain);
        QFETCH(QString, failures);
        Site s;
        NginxServer other;
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        const QString port = QString::number(other.port());
        s.nginx.writeFile("index.html", ("<a href=\"a.html\">a</a> <a href=\"http://127.0.0.1:" + port +
                                         "/other.html\">same domain</a> <a href=\"http://127.0.0.2:" + port +
                                         "/far.html\">elsewhere</a>").toUtf8());
        s.nginx.writeFile("a.html", "<p>a</p>");
        other.writeFile("other.html", "<p>other</p>");
        const CliRun run = s.cli(QStringList{"get", s.url("/index.html"), "-o", s.dl(), "-l", "2", "-q"} + options);
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(s.stored("a.html"), QByteArray("<p>a</p>"));
        QCOMPARE(QFile::exists(s.dl() + "/127.0.0.1+" + port + "/other.html"), sameDomain);
        QCOMPARE(int(other.accessLog().size()), sameDomain ? 1 : 0);
        const QString summary = run.out.split('\n', Qt::SkipEmptyParts).last();
        QVERIFY2(summary.startsWith("Done: " + QString::number(sameDomain ? 3 : 2) + " files, "), qPrintable(summary));
        QVERIFY2(summary.endsWith(failures), qPrintable(summary));
    }

    // Links of a stored page: to the copy; to the server for what the
    // Project does not load (here another server); or as they were.
    void translate_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("links");  // expected in the stored page; empty: the page as served
        const QString copy = "../127.0.0.1+%1/a.html";
        QTest::newRow("default: online") << QStringList{} << QStringList{copy, "http://127.0.0.2:1/far.html"};
        QTest::newRow("offline") << QStringList{"--translate", "offline"} << QStringList{copy, "../127.0.0.2+1/far.html"};
        QTest::newRow("online") << QStringList{"--translate", "online"} << QStringList{copy, "http://127.0.0.2:1/far.html"};
        QTest::newRow("none") << QStringList{"--translate", "none"} << QStringList{};
    }
    void translate() {
        QFETCH(QStringList, options);
        QFETCH(QStringList, links);
        Site s;
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        const QByteArray page = ("<a href=\"" + s.url("/a.html") + "\">a</a> <a href=\"http://127.0.0.2:1/far.html\">far</a>").toUtf8();
        s.nginx.writeFile("index.html", page);
        s.nginx.writeFile("a.html", "<p>a</p>");
        const CliRun run = s.cli(QStringList{"get", s.url("/index.html"), "-o", s.dl(), "-l", "2", "-q"} + options);
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(s.stored("a.html"), QByteArray("<p>a</p>"));
        const QByteArray stored = s.stored("index.html");
        if (links.isEmpty()) QCOMPARE(stored, page);
        for (const QString& link : links)
            QVERIFY2(stored.contains("href=\"" + link.arg(s.nginx.port()).toUtf8() + "\""), stored.constData());
    }

    // -l and --level; --wait delays every request after the first by its
    // seconds for this run, and the Pause setting stays as it was.
    void levelAndWait_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("count");  // requests
        QTest::addColumn<int>("minimumMs");
        QTest::newRow("-l 0") << QStringList{"-l", "0"} << 1 << 0;
        QTest::newRow("--level 0") << QStringList{"--level", "0"} << 1 << 0;
        QTest::newRow("--level=1") << QStringList{"--level=1"} << 2 << 0;
        QTest::newRow("--level 1 --wait 1") << QStringList{"--level", "1", "--wait", "1"} << 2 << 1000;
    }
    void levelAndWait() {
        QFETCH(QStringList, options);
        QFETCH(int, count);
        QFETCH(int, minimumMs);
        Site s;
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        s.nginx.writeFile("index.html", "<a href=\"a.html\">a</a>");
        s.nginx.writeFile("a.html", "<a href=\"b.html\">b</a>");
        s.nginx.writeFile("b.html", "<p>b</p>");
        QVERIFY(test::writeSettings(s.home.path(), s.dl()));
        QElapsedTimer clock;
        clock.start();
        const CliRun run = s.cli(QStringList{"get", s.url("/index.html"), "-o", s.dl(), "-c", "1"} + options);
        // A lower bound only: the waits cannot be shorter than asked.
        QVERIFY2(clock.elapsed() >= minimumMs, qPrintable(run.out + run.err));
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(int(requests(s.nginx, count).size()), count);
        QCOMPARE(int(s.nginx.accessLog().size()), count);
        const QByteArray settings = test::readAll(s.home.file("registry.reg"));
        QVERIFY2(settings.contains("\"Pause\"=dword:00000000"), settings.constData());
    }

    // A site whose style sheet, program page and image have names that do
    // not tell their type, served with its type by nginx.
    static void writeTypedSite(Site& s) {
        s.nginx.writeFile("index.html", "<html><head><link rel=\"stylesheet\" href=\"style.css?v=1\"></head><body>"
                                        "<a href=\"q.php?a=1\">q</a> <img src=\"pic?id=3\"> "
                                        "<a href=\"old\">moved</a></body></html>");
        s.nginx.writeFile("target.html", "<p>moved here</p>");
        s.nginx.writeFile("style.css", "body { color: black }");
        s.nginx.writeFile("q.php", "<html><body><a href=\"index.html\">back</a></body></html>");
        s.nginx.writeFile("pic", "\x89PNG" + binary(200, 'i'));
    }
    static void serveTypes(Site& s) {
        s.nginx.addLocation("~ \\.css$", "types { } default_type text/css;");
        s.nginx.addLocation("= /q.php", "types { } default_type text/html;");
        s.nginx.addLocation("= /pic", "types { } default_type image/png;");
        s.nginx.addRedirect("/old", "/target.html", 302);
    }
    // The files stored in the server's folder, without its description file
    // and the server's copies of pages.
    static QStringList storedNames(const Site& s) {
        QStringList names = QDir(s.root()).entryList(QDir::Files, QDir::Name);
        names.removeAll("Descr.DV3");
        names.removeIf([](const QString& name) { return name.endsWith(".primary"); });
        return names;
    }
    // The local links of a stored page, each resolved from the page's folder
    // as a browser reading it from disk resolves it.
    static QStringList localLinks(const QByteArray& page) {
        static const QRegularExpression link("(?:href|src)=\"([^\"#]*)\"");
        QStringList out;
        for (auto it = link.globalMatch(QString::fromUtf8(page)); it.hasNext();) out << it.next().captured(1);
        return out;
    }

    // get adds the type's extension to stored names that lack it, and the
    // stored pages' links lead to the new names: the copy opens from disk.
    // --no-adjust-extension keeps the names of the addresses.
    void typeExtensionsAdded_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("names");
        const QStringList adjusted = {"index.html",     "old.html",          "pic@id=3.png",
                                      "q.php@a=1.html", "style.css@v=1.css", "target.html"};
        QTest::newRow("default") << QStringList{} << adjusted;
        QTest::newRow("--adjust-extension") << QStringList{"--adjust-extension"} << adjusted;
        QTest::newRow("--no-adjust-extension")
            << QStringList{"--no-adjust-extension"}
            << QStringList{"index.html", "old", "pic@id=3", "q.php@a=1", "style.css@v=1", "target.html"};
    }
    void typeExtensionsAdded() {
        QFETCH(QStringList, options);
        QFETCH(QStringList, names);
        Site s;
        serveTypes(s);
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        writeTypedSite(s);
        QVERIFY(test::writeSettings(s.home.path(), s.dl()));
        const CliRun run = s.cli(QStringList{"get", s.url("/index.html"), "-o", s.dl(), "-l", "2", "-q"} + options);
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(storedNames(s), names);
        QCOMPARE(s.stored(names[4]), QByteArray("body { color: black }"));
        TDescr3Rec entry;
        QVERIFY(ReadDescr(s.root().toStdString(), names[3].toStdString(), entry));
        QCOMPARE(entry.ContentType, std::string("text/html"));
        // The forwarding page of the redirected address is a page too.
        QVERIFY(s.stored(names[1]).contains("target.html"));
        // Every link of the stored pages names a stored file.
        const QStringList links = localLinks(s.stored("index.html")) + localLinks(s.stored(names[3]));
        QCOMPARE(links.size(), 5);
        for (const QString& link : links) QVERIFY2(s.has(link), qPrintable(link));
    }

    // An update run keeps the names its files have: those stored with the
    // type's extension are found under them, and those stored by a run
    // without it get none.
    void updateRunKeepsStoredNames_data() {
        QTest::addColumn<QString>("firstRun");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("stored with extensions") << "--adjust-extension"
            << QStringList{"index.html", "old.html", "pic@id=3.png", "q.php@a=1.html", "style.css@v=1.css", "target.html"};
        QTest::newRow("stored without, setting turned on") << "--no-adjust-extension"
            << QStringList{"index.html", "old", "pic@id=3", "q.php@a=1", "style.css@v=1", "target.html"};
    }
    void updateRunKeepsStoredNames() {
        QFETCH(QString, firstRun);
        QFETCH(QStringList, names);
        Site s;
        serveTypes(s);
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        writeTypedSite(s);
        QVERIFY(test::writeSettings(s.home.path(), s.dl()));
        const CliRun first = s.cli({"get", s.url("/index.html"), "-o", s.dl(), "-l", "2", "-q", firstRun});
        QVERIFY2(first.status == 0, qPrintable(first.out + first.err));
        QCOMPARE(storedNames(s), names);
        const QByteArray index = s.stored("index.html");
        // The Project adjusts extensions from now on.
        const std::string database = s.home.file("Kelvane.dat");
        QByteArray record = test::readAll(database);
        if (!record.contains("AdjustExt=True")) {
            const int spar = int(record.indexOf("SPar="));
            QVERIFY(spar > 0);
            record.insert(int(record.indexOf('\n', spar)) + 1, "AdjustExt=True\r\n");
            QVERIFY(test::writeAll(database, record));
        }

        const int before = int(s.nginx.accessLog().size());
        const CliRun update = s.cli({"start", "Default/0", "-q"});
        QVERIFY2(update.status == 0, qPrintable(update.out + update.err));
        // Every file was asked for with its date and is unchanged.
        const QList<Request> again = requests(s.nginx, 6, before);
        QCOMPARE(int(again.size()), 6);
        for (const Request& r : again) {
            if (r.path == "/old") QCOMPARE(r.status, 302);
            else QVERIFY2(r.status == 304 && !r.ifModifiedSince.isEmpty(), qPrintable(r.path));
        }
        QCOMPARE(storedNames(s), names);
        QCOMPARE(s.stored("index.html"), index);
    }

    // A manual whose pages name the next one with a link tag is read at
    // level 1 as one whose pages link to it with an anchor: the start page
    // and the next, each with its style sheet.
    void chainOfPagesAtLevel1_data() {
        QTest::addColumn<QString>("next");  // the tag naming the next page, %1 its number
        QTest::newRow("anchor") << "<a href=\"p%1.html\">next</a>";
        QTest::newRow("link tag") << "<link rel=\"next\" href=\"p%1.html\">";
    }
    void chainOfPagesAtLevel1() {
        QFETCH(QString, next);
        Site s;
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        for (int i = 1; i <= 6; ++i) {
            QString page = "<html><head><link rel=\"stylesheet\" href=\"s.css\">";
            if (i < 6) page += next.arg(i + 1);
            s.nginx.writeFile(QString("p%1.html").arg(i), (page + "</head><body>" + QString::number(i) + "</body></html>").toUtf8());
        }
        s.nginx.writeFile("s.css", "body { color: black }");
        QVERIFY(test::writeSettings(s.home.path(), s.dl()));
        const CliRun run = s.cli({"get", s.url("/p1.html"), "-o", s.dl(), "-l", "1", "-c", "1", "-q"});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QStringList stored = QDir(s.root()).entryList({"*.html", "*.css"}, QDir::Files, QDir::Name);
        QCOMPARE(stored, (QStringList{"p1.html", "p2.html", "s.css"}));
        QCOMPARE(paths(requests(s.nginx, 3)), (QStringList{"/p1.html", "/p2.html", "/s.css"}));
    }

    // The run's http requests share one kept connection by default and with
    // --keep-alive (the last two numbers of a log line: the connection and its
    // request count); --no-keep-alive opens one per file. The KeepAlive
    // setting stays off either way.
    void keptConnections_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("connections");
        QTest::newRow("default") << QStringList{} << 1;
        QTest::newRow("--keep-alive") << QStringList{"--keep-alive"} << 1;
        QTest::newRow("--no-keep-alive") << QStringList{"--no-keep-alive"} << 3;
    }
    void keptConnections() {
        QFETCH(QStringList, options);
        QFETCH(int, connections);
        Site s;
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        s.nginx.writeFile("index.html", "<a href=\"a.html\">a</a> <a href=\"b.html\">b</a>");
        s.nginx.writeFile("a.html", "<p>a</p>");
        s.nginx.writeFile("b.html", "<p>b</p>");
        QVERIFY(test::writeSettings(s.home.path(), s.dl()));
        const CliRun run = s.cli(QStringList{"get", s.url("/index.html"), "-o", s.dl(), "-c", "1"} + options);
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(s.stored("b.html"), QByteArray("<p>b</p>"));
        const QStringList log = s.nginx.accessLog(3);
        QCOMPARE(int(log.size()), 3);
        QSet<QString> used;
        for (const QString& line : log) used.insert(line.section(' ', -2, -2));
        QCOMPARE(int(used.size()), connections);
        QVERIFY2(log.last().endsWith(connections == 1 ? " 3" : " 1"), qPrintable(log.join('\n')));
        const QByteArray settings = test::readAll(s.home.file("registry.reg"));
        QVERIFY2(!settings.contains("\"KeepAlive\"=dword:00000001"), settings.constData());
    }

    // The last line sums the run up; the exit status says whether the start
    // page was stored. Errors go to standard error.
    void summaryAndStatus_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("summary");
        QTest::newRow("stored") << "/index.html" << 0 << "Done: 2 files, [0-9.]+ K?B in [0-9.]+ s \\([0-9.]+ K?B/s\\); failures: 1 not found";
        QTest::newRow("start page not found") << "/nothing.html" << 1 << "Done: 0 files, .*failures: 1 not found";
        QTest::newRow("server error") << "/broken.html" << 1 << "Done: 0 files, .*failures: 1 server error";
        QTest::newRow("refused") << "refused" << 1 << "Done: 0 files, .*failures: 1 refused";
        // Another server is outside the Project: the run says why nothing was stored.
        QTest::newRow("start page moved to another server") << "/moved" << 1 << "Done: 0 files, .*failures: 1 other";
        // A host with its port, or with a login, is no scheme: the address is completed with "http://".
        QTest::newRow("host and port") << "%1" << 1 << "Done: 0 files, .*failures: 1 refused";
        QTest::newRow("login, host and port") << "joe:secret@%1" << 1 << "Done: 0 files, .*failures: 1 refused";
    }
    void summaryAndStatus() {
        QFETCH(QString, start);
        QFETCH(int, status);
        QFETCH(QString, summary);
        Site s;
        s.nginx.addLocation("= /broken.html", "return 503;");
        s.nginx.addRedirect("/moved", "http://127.0.0.2:1/index.html", 302);
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        test::RefusingPort refusing;
        s.nginx.writeFile("index.html", "<a href=\"a.bin\">a</a> <a href=\"gone.html\">gone</a>");
        s.nginx.writeFile("a.bin", QByteArray(1000, 'a'));
        const QString refusingAddress = "127.0.0.1:" + QString::number(refusing.port()) + "/";
        const QString url = start.startsWith('/') ? s.url(start) : start == "refused" ? "http://" + refusingAddress
                                                                                  : start.arg(refusingAddress);
        const CliRun run = s.cli({"get", url, "-o", s.dl(), "-l", "2", "--retries", "1", "-q"});
        QVERIFY2(run.status == status, qPrintable(run.out + run.err));
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(QRegularExpression("^" + summary + "$").match(lines.last()).hasMatch(), qPrintable(run.out));
        // A password in the address is not shown.
        const QString shown = "http://" + QString(url).remove(QRegularExpression("^http://")).replace("secret", "****");
        QCOMPARE(run.err.contains("the start page " + shown + " was not stored"), status == 1);
        QVERIFY2(!run.err.contains("secret"), qPrintable(run.err));
        if (start == "/moved")
            QVERIFY2(run.err.contains("Redirect not followed, the Project's filters refuse it: " + url +
                                      " -> http://127.0.0.2:1/index.html"),
                     qPrintable(run.err));
    }

    // A query or a fragment right after the host and port is the root's, as
    // in a browser: the run starts and stores the root's answer.
    void queryOrFragmentRightAfterTheHost_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("stored");
        QTest::newRow("query") << "?x=1" << "/?x=1" << "@x=1.html";
        QTest::newRow("fragment") << "#top" << "/" << "default.htm";
    }
    void queryOrFragmentRightAfterTheHost() {
        QFETCH(QString, suffix);
        QFETCH(QString, request);
        QFETCH(QString, stored);
        Site s;
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        s.nginx.writeFile("index.html", "<p>root</p>");
        QVERIFY(test::writeSettings(s.home.path(), s.dl()));
        const QString address = "http://127.0.0.1:" + QString::number(s.nginx.port()) + suffix;
        const CliRun run = s.cli({"get", address, "-o", s.dl(), "-l", "0"});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        const QList<Request> got = requests(s.nginx, 1);
        QCOMPARE(paths(got), QStringList{request});
        QCOMPARE(s.stored(stored), QByteArray("<p>root</p>"));
    }

    // Every stored file gets the mode of a file the user makes (0666 less the
    // umask), the one finished by a resumed transfer as the plain one.
    void storedFilesTakeTheUmask() {
        Site s;
        // After its first 12 KiB a reply trickles a byte a second: the short
        // time-out cuts it, and the rest is asked for with a range.
        s.nginx.addLocation("/slow/", "limit_rate_after 12k; limit_rate 1;");
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        s.nginx.writeFile("index.html", "<a href=\"plain.bin\">plain</a> <a href=\"slow/cut.bin\">cut</a>");
        s.nginx.writeFile("plain.bin", binary(3000, 'p'));
        s.nginx.writeFile("slow/cut.bin", binary(30000, 'c'));
        QVERIFY(test::writeSettings(s.home.path(), s.dl(), "\"TimeOut\"=dword:000001f4\r\n"));
        const mode_t umaskBefore = ::umask(027);
        const CliRun run = s.cli({"get", s.url("/index.html"), "-o", s.dl(), "-l", "1", "-q"});
        ::umask(umaskBefore);
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QCOMPARE(s.stored("slow/cut.bin"), binary(30000, 'c'));
        QCOMPARE(s.stored("plain.bin"), binary(3000, 'p'));
        const auto resumed = [&] {
            for (const Request& r : requests(s.nginx, 0))
                if (r.path == "/slow/cut.bin" && r.status == 206) return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(resumed(), 60000);
        for (const char* name : {"index.html", "plain.bin", "slow/cut.bin"}) {
            struct stat st {};
            QVERIFY(::stat(qPrintable(s.root() + name), &st) == 0);
            QCOMPARE(st.st_mode & 0777, mode_t(0640));
        }
    }

    // Plain progress lines when the output is not a terminal; -q leaves them out.
    void progressLines_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("progress");
        QTest::newRow("plain lines") << QStringList{} << true;
        QTest::newRow("-q") << QStringList{"-q"} << false;
        QTest::newRow("--quiet") << QStringList{"--quiet"} << false;
    }
    void progressLines() {
        QFETCH(QStringList, options);
        QFETCH(bool, progress);
        Site s;
        QVERIFY2(s.nginx.start(), qPrintable(s.nginx.errorString()));
        s.nginx.writeFile("index.html", "<a href=\"a.html\">a</a>");
        s.nginx.writeFile("a.html", "<p>a</p>");
        const CliRun run = s.cli(QStringList{"get", s.url("/index.html"), "-o", s.dl()} + options);
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        static const QRegularExpression line("^\\d+ done, \\d+ queued, (\\d+ to parse, )?[0-9.]+ K?B, .*/s( .*)?$",
                                             QRegularExpression::MultilineOption);
        QCOMPARE(run.out.contains(line), progress);
        QVERIFY2(!run.out.contains('\r') && !run.out.contains('\x1b'), qPrintable(run.out));
        QVERIFY2(run.out.split('\n', Qt::SkipEmptyParts).last().startsWith("Done: 2 files"), qPrintable(run.out));
    }
};

QTEST_GUILESS_MAIN(TestCliGet)
#include "test_cli_get.moc"
