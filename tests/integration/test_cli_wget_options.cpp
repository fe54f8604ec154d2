// The wget-style options of "quarrow-cli get": for each, the fields of the
// new Project it sets (read back from the database the run saved) and what
// a copy of a small site from nginx fetches and stores with it (from
// nginx's access log); robots.txt obeyed on a real copy; bad values refused
// with exit status 2 and a message that names the option.
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "projects/project_encodings.h"
#include "support/certificate_authority.h"
#include "support/cli_run.h"
#include "support/servers.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace quarrow;
using quarrow::test::CliRun;
using quarrow::test::NginxServer;

namespace {

// One request as nginx logged it: the path asked for, the status it answered, and the
// If-Modified-Since and User-Agent values sent with it (empty when the quoted log field is empty).
struct Request {
    QString path;
    int status = 0;
    QString ifModifiedSince, userAgent;
};

// Reads the log from index `from` to its end, so a caller passing the log size taken before a run
// sees only that run's requests; a line the pattern does not match is skipped. For example, a line
// holding "GET /docs/a.html HTTP/1.1" 200 27 "-" "" "Probe/9" gives path "/docs/a.html", status
// 200, an empty If-Modified-Since and user agent "Probe/9"; the range field is matched but not
// kept.
QList<Request> parseLog(const QStringList& log, int from) {
    // address "request" status bytes "range" "if-modified-since" "user-agent" ...
    static const QRegularExpression line(QStringLiteral(
        "\"[A-Z]+ (\\S+) HTTP/1\\.[01]\" (\\d+) \\d+ \"[^\"]*\" \"([^\"]*)\" \"([^\"]*)\""));
    QList<Request> out;
    for (int i = from; i < log.size(); ++i) {
        const QRegularExpressionMatch m = line.match(log[i]);
        // The four captures go to the fields in declaration order; capture 2 holds only digits, so
        // toInt does not fail on it.
        if (m.hasMatch()) out.append({m.captured(1), m.captured(2).toInt(), m.captured(3), m.captured(4)});
    }
    return out;
}

// Turns requests into a sorted list of distinct paths, so tests compare which addresses were asked
// for, not how often or in what order: ["/b", "/a", "/b"] gives ["/a", "/b"].
QStringList sortedPaths(const QList<Request>& list) {
    QStringList out;
    for (const Request& r : list) out << r.path;
    out.sort();
    out.removeDuplicates();
    return out;
}

// Builds n bytes cycling through the 23 letters 'a' to 'w' (i % 23 runs 0 to 22), so files of an
// exact, known size can be written; n = 25 gives "abc…w" followed by "ab".
QByteArray filler(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>('a' + i % 23);
    return b;
}

// The fields of the last Project of the folder "Default" as the database
// keeps them: "Key" -> value, with lists joined by "|".
QMap<QString, QString> savedFields(const std::string& home) {
    QMap<QString, QString> out;
    ProjectTree tree;
    std::vector<std::string> problems;
    // Problems found while loading are collected, not thrown, and checked on the next line.
    LoadDatabase(tree, home, &problems);
    // On any load problem, or with no folder, the map comes back empty, so callers get their
    // default value ("(missing)" or an empty string) and their comparison fails.
    if (tree.Folders.empty() || !problems.empty()) return out;
    // Only the first folder is read.
    const TDContainer& folder = *tree.Folders.front();
    const TDClass* project = nullptr;
    // Children that are not projects fail the dynamic_cast and are skipped; the loop keeps
    // overwriting, so the last project among the children is the one read.
    for (const auto& child : folder.Children)
        if (auto* p = dynamic_cast<const TDClass*>(child.get())) project = p;
    if (!project) return out;
    TTextStream stream;
    // WriteTo is called through a non-const pointer, hence the cast; the stream then holds the
    // project in the text form the database stores.
    const_cast<TDClass*>(project)->WriteTo(stream);
    for (const QString& line : QString::fromStdString(stream.Text()).split("\r\n", Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf('=');
        // Lines without '=' carry no field and are skipped.
        if (eq < 0) continue;
        QString value = line.mid(eq + 1);
        // In stored values, QChar(1) separates list items and becomes "|", while QChar(2) is
        // dropped.
        value.replace(QChar(2), "").replace(QChar(1), "|");
        while (value.endsWith('|')) value.chop(1);
        // If a key appears twice, its later value wins.
        out[line.left(eq)] = value;
    }
    return out;
}

}  // namespace

// Shares one nginx server, started once in initTestCase with a small site under /docs, across all
// the test functions; copy() gives each run its own data, download and temporary folders and reads
// back what that run asked nginx for.
class TestCliWgetOptions : public QObject {
    Q_OBJECT

    NginxServer m_nginx;
    // 300 KiB, that is 307200 bytes: larger than both the 100k of the --max-size row and the 50k
    // of the --quota row.
    const int kBigSize = 300 * 1024;

    QString url(const QString& path) const { return m_nginx.url(path); }

    struct Run {
        CliRun cli;
        QList<Request> requests;  // of the last run
        QString root;              // the stored server folder
        std::string home;
    };

    // Runs get (twice when twice: a second run over the first's files) in a
    // fresh data directory and download folder; waits for `expected` lines.
    Run copy(QStringList args, int expected, bool twice = false, const QByteArray& input = {}) {
        // The counter is shared by every call in the fixture, so runs get run1, run2, … under
        // m_work and never share a data directory, download folder or TMPDIR.
        static int serial = 0;
        const QString base = m_work.path() + "/run" + QString::number(++serial);
        QDir().mkpath(base + "/home");
        QDir().mkpath(base + "/dl");
        QDir().mkpath(base + "/tmp");
        Run r;
        r.home = (base + "/home").toStdString();
        r.root = base + "/dl/127.0.0.1+" + QString::number(m_nginx.port()) + "/";
        test::writeSettings(r.home, base + "/dl");
        // The fixed arguments come first and the caller's follow, so a caller's "-l", "0" appears
        // after the default "-l", "5".
        args = QStringList{"--home", base + "/home", "get", url("/docs/index.html"), "-l", "5", "-o", base + "/dl",
                           "--no-adjust-extension"} + args;
        // With twice set, the same arguments run twice over the same folders; cli and requests are
        // overwritten, so only the second run's output and requests are kept.
        for (int i = 0; i < (twice ? 2 : 1); ++i) {
            // The log length before the run; passed to parseLog so requests of earlier runs are
            // left out.
            const int before = m_nginx.accessLog().size();
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TMPDIR", base + "/tmp");
            p.setProcessEnvironment(env);
            p.start(QUARROW_CLI, args);
            // Closing the write channel after the input lets a command that reads standard input
            // (--ask-password) see its end instead of waiting; empty input only closes it.
            p.write(input);
            p.closeWriteChannel();
            // After 120 s the process is killed; it then did not exit normally and status becomes
            // -1.
            if (!p.waitForFinished(120000)) p.kill();
            r.cli.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
            r.cli.out = QString::fromUtf8(p.readAllStandardOutput());
            r.cli.err = QString::fromUtf8(p.readAllStandardError());
            // The count passed is the total length the log should reach: the earlier lines plus
            // the `expected` lines of this run.
            r.requests = parseLog(m_nginx.accessLog(before + expected), before);
        }
        return r;
    }

    // Parent of every run's folders; its files go when the fixture is destroyed.
    QTemporaryDir m_work;

private slots:
    // Authentication and the guarded location are set up before start(); the port is known only
    // after start(), so the pages, whose links name it, are written afterwards.
    void initTestCase() {
        QVERIFY(m_work.isValid());
        // Protected pages, and a folder that answers only requests with the right header line.
        m_nginx.addBasicAuth("/docs/private/", "reader", "s3cret pass");
        // Any request under /docs/guarded/ without the line "X-Probe: yes" gets 403; the --header
        // row is the one that sends it.
        m_nginx.addLocation("^~ /docs/guarded/", "if ($http_x_probe != \"yes\") { return 403; }");
        QVERIFY2(m_nginx.start(), qPrintable(m_nginx.errorString()));
        const QByteArray port = QByteArray::number(m_nginx.port());
        // The links reach a page above /docs (../top.html, for --no-parent), a protected folder, a
        // guarded folder, a subfolder, and the same nginx under the name localhost, which counts
        // as another server.
        m_nginx.writeFile("docs/index.html",
                          "<html><body><a href=\"big.zip\">big</a> <a href=\"small.zip\">small</a>\n"
                          "<a href=\"a.html\">a</a> <img src=\"pic.jpg\"> <img src=\"pic.png\">\n"
                          "<a href=\"movie.mp4\">film</a> <a href=\"private/p.html\">private</a>\n"
                          "<a href=\"../top.html\">up</a> <a href=\"sub/s.html\">sub</a>\n"
                          "<a href=\"guarded/g.html\">guarded</a>\n"
                          "<a href=\"http://localhost:" + port + "/docs/lh.html\">other server</a></body></html>\n");
        m_nginx.writeFile("docs/a.html", "<html><body>A</body></html>");
        m_nginx.writeFile("docs/pic.jpg", "\xFF\xD8\xFF" + filler(900));
        m_nginx.writeFile("docs/pic.png", "\x89PNG" + filler(700));
        m_nginx.writeFile("docs/movie.mp4", filler(5000));
        // "PK" plus kBigSize - 2 filler bytes, so big.zip is exactly kBigSize bytes.
        m_nginx.writeFile("docs/big.zip", "PK" + filler(kBigSize - 2));
        m_nginx.writeFile("docs/small.zip", "PK" + filler(1000));
        m_nginx.writeFile("docs/private/p.html", "<html><body>private</body></html>");
        m_nginx.writeFile("docs/guarded/g.html", "<html><body>guarded</body></html>");
        m_nginx.writeFile("docs/sub/s.html", "<html><body>sub</body></html>");
        m_nginx.writeFile("docs/lh.html", "<html><body>other server</body></html>");
        m_nginx.writeFile("top.html", "<html><body>top</body></html>");
    }

    // What the site gives without options: every address on the start server once.
    void withoutOptions() {
        const Run r = copy({}, 11);
        QVERIFY2(r.cli.status == 0, qPrintable(r.cli.err));
        QCOMPARE(sortedPaths(r.requests),
                 (QStringList{"/docs/a.html", "/docs/big.zip", "/docs/guarded/g.html", "/docs/index.html",
                              "/docs/movie.mp4", "/docs/pic.jpg", "/docs/pic.png", "/docs/private/p.html",
                              "/docs/small.zip", "/docs/sub/s.html", "/top.html"}));
    }

    void optionEffects_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("fields");    // "Key=value" of the saved Project (lists joined by "|")
        QTest::addColumn<QStringList>("fetched");   // the addresses asked for (every one)
        QTest::addColumn<QStringList>("stored");    // files that must be stored
        QTest::addColumn<QStringList>("notStored"); // files that must not
        QTest::addColumn<bool>("twice");            // the effect shows in a second run over the first's files
        QTest::addColumn<QByteArray>("input");      // standard input

        // The same nginx reached by the name localhost.
        const QString lh = "http://localhost:" + QString::number(m_nginx.port());
        // Kept sorted: `without` only removes, so its result stays sorted and can be compared with
        // sortedPaths.
        const QStringList pages = {"/docs/a.html", "/docs/guarded/g.html", "/docs/index.html", "/docs/private/p.html",
                                   "/docs/sub/s.html", "/top.html"};
        auto with = [&](QStringList list, const QStringList& more) {
            list += more;
            list.sort();
            return list;
        };
        // The eleven addresses of withoutOptions.
        const QStringList all = with(pages, {"/docs/big.zip", "/docs/movie.mp4", "/docs/pic.jpg", "/docs/pic.png",
                                             "/docs/small.zip"});
        auto without = [&](QStringList list, const QStringList& gone) {
            for (const QString& g : gone) list.removeAll(g);
            return list;
        };

        QTest::newRow("-A jpg,png: those types stored, pages read for links")
            << QStringList{"-A", "jpg,png"} << QStringList{"FTImages.B=oxooo", "FTText.B=xoooo", "FTOther.B=xoooo",
                                                           "FTVideo.B=xoooo", "FTArchive.B=xoooo"}
            // Links of other types are asked for as possible pages and dropped at their header.
            << all << QStringList{"pic.jpg", "pic.png"}
            << QStringList{"a.html", "sub/s.html", "movie.mp4", "big.zip", "small.zip"} << false << QByteArray();
        QTest::newRow("-R mp4,*.zip: those types left out")
            << QStringList{"--reject", "mp4,*.zip"} << QStringList{"FTVideo.B=oxooo", "FTArchive.B=oxooo", "FTImages.B=ooooo"}
            << without(all, {"/docs/movie.mp4", "/docs/big.zip", "/docs/small.zip"}) << QStringList{"pic.jpg"}
            << QStringList{} << false << QByteArray();
        QTest::newRow("-R pic*: a name pattern")
            << QStringList{"-R", "pic*"} << QStringList{"RFileBx=2", "RFileEx=^pic"}
            << without(all, {"/docs/pic.jpg", "/docs/pic.png"}) << QStringList{"a.html"} << QStringList{} << false
            << QByteArray();
        QTest::newRow("-X: a folder left out")
            << QStringList{"-X", "/docs/private"} << QStringList{"RPathBx=2", "RPathEx=^/docs/private/"}
            << without(all, {"/docs/private/p.html"}) << QStringList{} << QStringList{} << false << QByteArray();
        QTest::newRow("-I: only that folder")
            << QStringList{"-I", "/docs/sub"} << QStringList{"RPathBx=2", "RPathIn=^/docs/sub/"}
            << QStringList{"/docs/index.html", "/docs/sub/s.html"} << QStringList{"sub/s.html"} << QStringList{}
            << false << QByteArray();
        QTest::newRow("--no-parent") << QStringList{"--no-parent"} << QStringList{"RPathBx=1"}
                                     << without(all, {"/top.html"}) << QStringList{} << QStringList{} << false
                                     << QByteArray();
        QTest::newRow("--no-parent with -X")
            << QStringList{"--no-parent", "-X", "/docs/private"}
            << QStringList{"RPathBx=2", "RPathIn=^/docs/", "RPathEx=^/docs/private/"}
            << without(all, {"/top.html", "/docs/private/p.html"}) << QStringList{} << QStringList{} << false
            << QByteArray();
        QTest::newRow("-D: only the servers of a domain")
            << QStringList{"-D", "localhost"}
            << QStringList{"RSrvsBx=2", "RSrvsIn=^localhost$|^localhost:|.localhost$|.localhost:"}
            << QStringList{"/docs/index.html", "/docs/lh.html"} << QStringList{} << QStringList{"a.html"} << false
            << QByteArray();
        QTest::newRow("--exclude-domains within --span all")
            << QStringList{"--span", "all", "--exclude-domains", "localhost"}
            << QStringList{"RSrvsBx=2", "RSrvsEx=^localhost$|^localhost:|.localhost$|.localhost:"} << all
            << QStringList{} << QStringList{} << false << QByteArray();
        // `all` plus lh.html: twelve addresses.
        QTest::newRow("--span all alone reaches the other server")
            << QStringList{"--span", "all"} << QStringList{"RSrvsBx=0"} << with(all, {"/docs/lh.html"})
            << QStringList{} << QStringList{} << false << QByteArray();
        // big.zip, at 300 KiB, is over 100k: it is asked for but not stored, while small.zip is.
        QTest::newRow("--max-size: a larger file is asked for but not kept")
            << QStringList{"--max-size", "100k"} << QStringList{"FTSizes=100,0,100,0,100,0,100,0,100,0,100,0,100,0,0,0,0,0,0,0,0", "FTArchive.B=ooxox"}
            << all << QStringList{"small.zip", "a.html"} << QStringList{"big.zip"} << false << QByteArray();
        // With one connection the queue goes index.html, a.html, big.zip; big.zip's 307200 bytes
        // pass 50k, so movie.mp4 and the rest are never asked for.
        QTest::newRow("--quota: nothing starts past it")
            << QStringList{"--quota", "50k", "-c", "1"} << QStringList{"LimBTSize=True", "LimTSize=50"}
            // Found links queue in the order of their addresses.
            << QStringList{"/docs/a.html", "/docs/big.zip", "/docs/index.html"} << QStringList{"big.zip"}
            << QStringList{"movie.mp4"} << false << QByteArray();
        QTest::newRow("--max-files") << QStringList{"--max-files", "3", "-c", "1"}
                                     << QStringList{"LimBNumber=True", "LimNumber=3"}
                                     << QStringList{"/docs/a.html", "/docs/big.zip", "/docs/index.html"}
                                     << QStringList{"big.zip"} << QStringList{"movie.mp4"} << false << QByteArray();
        // On the second run the protected page (no credentials) and the guarded page (no header
        // line) are the two that failed before, so only those two are asked for.
        QTest::newRow("--no-clobber: stored files are not asked for again")
            << QStringList{"--no-clobber"} << QStringList{"FMGroup=2"}
            // Only what failed the first time is asked for again.
            << QStringList{"/docs/guarded/g.html", "/docs/private/p.html"} << QStringList{"a.html"} << QStringList{}
            << true << QByteArray();
        QTest::newRow("--user and --password: the protected folder")
            << QStringList{"--user", "reader", "--password", "s3cret pass"}
            << QStringList{"User=reader", "Psw=s3cret pass", "pswMethod=0"} << all << QStringList{"private/p.html"}
            << QStringList{} << false << QByteArray();
        // The password comes only from the input line given to copy(), which writes it and closes
        // standard input.
        QTest::newRow("--ask-password from standard input")
            << QStringList{"--user", "reader", "--ask-password"} << QStringList{"User=reader", "Psw=s3cret pass"}
            << all << QStringList{"private/p.html"} << QStringList{} << false << QByteArray("s3cret pass\n");
        QTest::newRow("--header: a folder that wants the line")
            << QStringList{"--header", "X-Probe: yes", "--header", "Accept-Language: de"}
            << QStringList{"Headers=X-Probe: yes|Accept-Language: de"} << all << QStringList{"guarded/g.html"}
            << QStringList{} << false << QByteArray();
        // No fields are checked; both large files must come whole under the rate ceiling with four
        // connections.
        QTest::newRow("--limit-rate: whole files under the ceiling")
            << QStringList{"--limit-rate", "2m", "-c", "4"} << QStringList{} << all
            << QStringList{"big.zip", "movie.mp4"} << QStringList{} << false << QByteArray();
        // The expected list holds no /robots.txt.
        QTest::newRow("--robots off leaves robots.txt unread")
            << QStringList{"--robots", "off"} << QStringList{} << all << QStringList{} << QStringList{} << false
            << QByteArray();
    }
    void optionEffects() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, fetched);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, notStored);
        QFETCH(bool, twice);
        QFETCH(QByteArray, input);
        // The number of expected addresses is the number of log lines copy() waits for.
        const Run r = copy(args, int(fetched.size()), twice, input);
        QVERIFY2(r.cli.status == 0, qPrintable(r.cli.out + r.cli.err));
        QStringList order;
        for (const Request& q : r.requests) order << q.path;
        // On failure the paths are printed in the order they were asked for.
        QVERIFY2(sortedPaths(r.requests) == fetched, qPrintable(order.join(' ')));
        for (const QString& f : stored) QVERIFY2(QFile::exists(r.root + "docs/" + f), qPrintable(f));
        for (const QString& f : notStored) QVERIFY2(!QFile::exists(r.root + "docs/" + f), qPrintable(f));
        const QMap<QString, QString> saved = savedFields(r.home);
        // The key is the text before the first '='; the value may hold more '=' and is compared
        // whole. A key absent from the database shows as "(missing)" in the failure message.
        for (const QString& field : fields) {
            const QString key = field.section('=', 0, 0);
            QCOMPARE(key + "=" + saved.value(key, "(missing)"), field);
        }
        // A password never shows in the log or in list.
        QVERIFY(!r.cli.err.contains("s3cret"));
        const CliRun list = test::runCli({"--home", QString::fromStdString(r.home), "list"});
        QCOMPARE(list.status, 0);
        QVERIFY(!list.out.contains("s3cret"));
        // "start" repeats the copy with the same fields.
        if (!fields.isEmpty() && !twice && args.contains("-D")) {
            const int before = m_nginx.accessLog().size();
            const CliRun again = test::runCli({"--home", QString::fromStdString(r.home), "start", "Default/all"});
            QCOMPARE(again.status, 0);
            // The repeated run must ask for the same addresses as the first.
            QCOMPARE(sortedPaths(parseLog(m_nginx.accessLog(before + int(fetched.size())), before)), fetched);
        }
    }

    // At level 0 only the page and its two img sources are asked for, so three requests each carry
    // the given line.
    void userAgentLine() {
        // Level 0: the page and its two pictures.
        const Run r = copy({"-U", "Probe/9 (test)", "-l", "0"}, 3);
        QCOMPARE(r.cli.status, 0);
        QCOMPARE(r.requests.size(), 3);
        for (const Request& q : r.requests) QCOMPARE(q.userAgent, QString("Probe/9 (test)"));
        QCOMPARE(savedFields(r.home).value("UserAgent"), QString("Probe/9 (test)"));
    }

    void timestampingAsksWithTheStoredDate() {
        // Run twice over the same files; only the second run's three requests are kept.
        const Run r = copy({"-N", "-l", "0"}, 3, true);
        QCOMPARE(r.cli.status, 0);
        QCOMPARE(r.requests.size(), 3);
        for (const Request& q : r.requests) {
            QVERIFY(!q.ifModifiedSince.isEmpty());
            // Each second request carries the stored date and nginx answers 304.
            QCOMPARE(q.status, 304);
        }
        QCOMPARE(savedFields(r.home).value("FMGroup"), QString("0"));
    }

    // robots.txt on a copy: its rules for Quarrow, a missing one, one that
    // fails with a server error, a Crawl-delay; it is asked for first.
    void robotsCopy_data() {
        // Besides the file text, the empty string means no robots.txt, and "503" makes nginx
        // answer that status.
        QTest::addColumn<QString>("robots");  // the file; empty: none; "503": that answer
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("fetched");
        QTest::addColumn<QString>("said");  // on standard error
        // Seven addresses, robots.txt among them.
        const QStringList all = {"/a.html", "/b/b.html", "/b/open.html", "/c.zip", "/d.pdf", "/index.html", "/robots.txt"};
        // The Quarrow group is used instead of the "*" group: /b/b.html and /c.zip are kept out,
        // /b/open.html is allowed, so five addresses are asked for.
        QTest::newRow("rules for Quarrow, not for *")
            << "User-agent: *\nDisallow: /\n\nUser-agent: Quarrow\nDisallow: /b/\nAllow: /b/open.html\n"
               "Disallow: /*.zip$\n"
            << 0 << QStringList{"/a.html", "/b/open.html", "/d.pdf", "/index.html", "/robots.txt"}
            << "Not fetched: robots.txt keeps it from Quarrow: " + QString("http://127.0.0.1:PORT/b/b.html");
        QTest::newRow("missing: all allowed") << "" << 0 << all << "";
        // The command exits 1 and asks for robots.txt only.
        QTest::newRow("server error: nothing fetched")
            << "503" << 1 << QStringList{"/robots.txt"} << "answered 503: nothing is fetched from that server";
        // A 0.2 s delay between requests still lets all seven be asked for.
        QTest::newRow("Crawl-delay") << "User-agent: *\nCrawl-delay: 0.2\n" << 0 << all << "";
    }
    void robotsCopy() {
        QFETCH(QString, robots);
        QFETCH(int, status);
        QFETCH(QStringList, fetched);
        QFETCH(QString, said);
        // A fresh server per row, serving its site from the root, so its log starts empty and
        // parseLog reads from 0.
        NginxServer site;
        if (robots == "503") site.addLocation("= /robots.txt", "return 503;");
        QVERIFY2(site.start(), qPrintable(site.errorString()));
        site.writeFile("index.html", "<html><body><a href=\"a.html\">a</a> <a href=\"b/b.html\">b</a>\n"
                                     "<a href=\"b/open.html\">open</a> <a href=\"c.zip\">c</a> "
                                     "<a href=\"d.pdf\">d</a></body></html>");
        // Each linked file holds a single "x".
        for (const char* f : {"a.html", "b/b.html", "b/open.html", "c.zip", "d.pdf"}) site.writeFile(f, "x");
        if (!robots.isEmpty() && robots != "503") site.writeFile("robots.txt", robots.toUtf8());
        QTemporaryDir home, dl;
        test::writeSettings(home.path().toStdString(), dl.path());
        const CliRun r = test::runCli({"--home", home.path(), "get", site.url("/index.html"), "-o", dl.path(), "-l",
                                       "3", "--robots", "on", "-c", "3"});
        QVERIFY2(r.status == status, qPrintable(r.err));
        const QList<Request> got = parseLog(site.accessLog(int(fetched.size())), 0);
        QVERIFY(!got.isEmpty());
        // robots.txt must be the first request of the run.
        QCOMPARE(got.front().path, QString("/robots.txt"));  // before anything else
        QCOMPARE(sortedPaths(got), fetched);
        // PORT in the expected message is replaced by this server's port.
        QVERIFY2(r.err.contains(QString(said).replace("PORT", QString::number(site.port()))), qPrintable(r.err));
        // Robots=True is stored for every row, the failing one included.
        QCOMPARE(savedFields(home.path().toStdString()).value("Robots"), QString("True"));
    }

    // --no-check-certificate HOST: a server whose certificate nobody issued
    // is refused, and copied once the Project trusts that host.
    void untrustedCertificateOfOneHost() {
        test::CertificateAuthority authority;
        QVERIFY2(authority.ok(), qPrintable(authority.error()));
        // A self-signed certificate, which the command does not accept by default.
        const test::CertificateAuthority::Issued selfSigned = authority.issue(test::CertificateAuthority::SelfSigned);
        NginxServer secure;
        secure.useTls(selfSigned.Certificate, selfSigned.Key);
        QVERIFY2(secure.start(), qPrintable(secure.errorString()));
        secure.writeFile("index.html", "<html><body>secure</body></html>");
        QTemporaryDir home, dl;
        test::writeSettings(home.path().toStdString(), dl.path());
        const QStringList get = {"--home", home.path(), "get", secure.url("/index.html"), "-o", dl.path()};
        const CliRun refused = test::runCli(get);
        // Without the option the run fails with status 1 and a message naming the certificate.
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains("certificate"), qPrintable(refused.err));
        const CliRun trusted = test::runCli(get + QStringList{"--no-check-certificate", "127.0.0.1"});
        QVERIFY2(trusted.status == 0, qPrintable(trusted.err));
        QVERIFY(QFile::exists(dl.path() + "/127.0.0.1+" + QString::number(secure.port()) + "/index.html"));
        QCOMPARE(savedFields(home.path().toStdString()).value("TrustedHosts"), QString("127.0.0.1"));
    }

    // Each row must end with status 2 and a message naming the option given in "named".
    void badValues_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named");
        QTest::newRow("size unit") << QStringList{"--max-size", "5q"} << "--max-size";
        QTest::newRow("negative size") << QStringList{"--quota=-1"} << "--quota";
        QTest::newRow("header with a line feed") << QStringList{"--header", "X-A: 1\nHost: evil"} << "--header";
        QTest::newRow("header with a carriage return") << QStringList{"--header", "X-A: 1\rX: 2"} << "--header";
        QTest::newRow("header without a name") << QStringList{"--header", "just text"} << "--header";
        QTest::newRow("user agent with a line feed") << QStringList{"-U", "a\nb"} << "--user-agent";
        QTest::newRow("rate") << QStringList{"--limit-rate", "fast"} << "--limit-rate";
        QTest::newRow("robots") << QStringList{"--robots", "yes"} << "--robots";
        QTest::newRow("file count") << QStringList{"--max-files", "0"} << "--max-files";
        QTest::newRow("inner wildcard") << QStringList{"-A", "a*b"} << "--accept";
        QTest::newRow("empty list") << QStringList{"-R", ","} << "--reject";
        QTest::newRow("domain") << QStringList{"-D", "exa mple.com"} << "--domains";
        QTest::newRow("folder wildcard") << QStringList{"-X", "/a*b"} << "--exclude-directories";
        QTest::newRow("password alone") << QStringList{"--password", "x"} << "--password";
        // -N and --no-clobber together are refused, named by --no-clobber.
        QTest::newRow("two existing-file rules") << QStringList{"-N", "--no-clobber"} << "--no-clobber";
        QTest::newRow("no-parent with -I") << QStringList{"--no-parent", "-I", "/a"} << "--no-parent";
        QTest::newRow("certificate host") << QStringList{"--no-check-certificate", "a/b"} << "--no-check-certificate";
        // As wget's flag, it takes the address for the host.
        QTest::newRow("certificate host, wget's way") << QStringList{"--no-check-certificate"} << "--no-check-certificate";
    }
    void badValues() {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        QTemporaryDir home;
        // The row's options come before the start address, which the last row depends on.
        QStringList line = QStringList{"--home", home.path(), "get"} + args + QStringList{url("/docs/index.html")};
        const CliRun r = test::runCli(line);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(named), qPrintable(r.err));
        // Nothing was read or written: no database, no request.
        QVERIFY(!QFile::exists(home.filePath("Kelvane.dat")));
    }
};

// Creates a QCoreApplication and runs the slots above in order, initTestCase first.
QTEST_GUILESS_MAIN(TestCliWgetOptions)
#include "test_cli_wget_options.moc"
