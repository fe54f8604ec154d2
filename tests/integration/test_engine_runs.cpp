// Whole engine runs against nginx: what real sites do to a copy (folders
// reached through a redirect, logins and the servers they go to, a run
// stopped while a page is parsed).
#include "support/engine_fixture.h"
#include "support/scripted_server.h"
#include "support/servers.h"

#include <QRegularExpression>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <filesystem>

using namespace quarrow;
using quarrow::test::ConnectionScript;
using quarrow::test::EngineFixture;
using quarrow::test::NginxServer;
using quarrow::test::ScriptedServer;

namespace {

QByteArray readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isFile(const std::string& path) { return std::filesystem::is_regular_file(path); }

// The href values of a stored page, in order.
QStringList hrefs(const QByteArray& page) {
    QStringList out;
    static const QRegularExpression href("href=\"([^\"]*)\"");
    for (auto it = href.globalMatch(QString::fromUtf8(page)); it.hasNext();) out << it.next().captured(1);
    return out;
}

}  // namespace

class TestEngineRuns : public QObject {
    Q_OBJECT

private slots:
    // nginx answers "/docs" with a redirect to "/docs/": the copy stores the
    // folder's page, and every page that links "docs" (parsed before or
    // after the redirect was seen) leads to that page, not to the folder.
    void linkToFolderFollowsItsRedirect() {
        EngineFixture f;
        NginxServer nginx;
        QVERIFY(nginx.writeFile("index.html", "<a href=\"docs\">Docs</a> <a href=\"b.html\">B</a>"));
        QVERIFY(nginx.writeFile("b.html", "<a href=\"docs#top\">Docs again</a>"));
        QVERIFY(nginx.writeFile("docs/index.html", "<a href=\"../b.html\">back</a>"));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        const std::string start = nginx.url("/").toStdString();
        TDClass& project = f.addProject(start, 3);
        TQueueManager engine(1);
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitIdle(engine));

        const std::string folderPage = f.localName(nginx.url("/docs/").toStdString());
        QVERIFY2(isFile(folderPage), folderPage.c_str());
        QCOMPARE(hrefs(readFile(f.localName(start))), (QStringList{"docs/default.htm", "b.html"}));
        QCOMPARE(hrefs(readFile(f.localName(nginx.url("/b.html").toStdString()))), QStringList{"docs/default.htm#top"});
        QCOMPARE(project.SErr, 0);
    }

    // Every redirect a server may answer a GET with is followed: the target
    // is stored, and the moved address keeps a stub that leads to it.
    void redirectsAreFollowed_data() {
        QTest::addColumn<int>("code");
        for (int code : {301, 302, 303, 307, 308}) QTest::addRow("%d", code) << code;
    }
    void redirectsAreFollowed() {
        QFETCH(int, code);
        EngineFixture f;
        NginxServer nginx;
        QVERIFY(nginx.writeFile("index.html", "<a href=\"old.html\">Old</a>"));
        QVERIFY(nginx.writeFile("new.html", "<p>moved here</p>"));
        nginx.addRedirect("/old.html", "/new.html", code);
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        TDClass& project = f.addProject(nginx.url("/").toStdString(), 2);
        TQueueManager engine(1);
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitIdle(engine));

        QCOMPARE(readFile(f.localName(nginx.url("/new.html").toStdString())), QByteArray("<p>moved here</p>"));
        QCOMPARE(hrefs(readFile(f.localName(nginx.url("/").toStdString()))), QStringList{"old.html"});
        const std::string stubName = f.localName(nginx.url("/old.html").toStdString());
        const QByteArray stub = readFile(stubName);
        static const QRegularExpression refresh("URL=([^\"]*)\"");
        const QString target = refresh.match(QString::fromUtf8(stub)).captured(1);
        QVERIFY2(!target.isEmpty(), stub.constData());
        const QString reached = QFileInfo(QFileInfo(QString::fromStdString(stubName)).dir().filePath(target)).canonicalFilePath();
        QCOMPARE(reached, QFileInfo(QString::fromStdString(f.localName(nginx.url("/new.html").toStdString()))).canonicalFilePath());
        QCOMPARE(project.SErr, 0);
    }

    // A login goes only to the server it was given for: not to another host
    // a link leads to, nor to the one a redirect leads to.
    void loginsStayOnTheirServer_data() {
        QTest::addColumn<bool>("inAddress");
        QTest::newRow("the Project's login") << false;
        QTest::newRow("a login written into the start address") << true;
    }
    void loginsStayOnTheirServer() {
        QFETCH(bool, inAddress);
        EngineFixture f;
        ScriptedServer other;
        other.setScript(ConnectionScript::httpReply("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>other</p>"));
        QVERIFY2(other.start(), qPrintable(other.errorString()));
        NginxServer nginx;
        nginx.addBasicAuth("/", "ann", "secret");
        nginx.addRedirect("/away", other.url("/redirected.html"), 302);
        QVERIFY(nginx.writeFile("a.html", "<a href=\"" + other.url("/linked.html").toUtf8() +
                                              "\">x</a> <a href=\"away\">y</a> <a href=\"b.html\">z</a>"));
        QVERIFY(nginx.writeFile("b.html", "<p>b</p>"));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));

        std::string start = nginx.url("/a.html").toStdString();
        if (inAddress) start.insert(start.find("://") + 3, "ann:secret@");
        TDClass& project = f.addProject(start, 2);
        if (!inAddress) {
            project.User = "ann";
            project.Psw = "secret";
        }
        TQueueManager engine(2);
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitIdle(engine));

        // The login reached nginx: its pages are stored.
        QVERIFY(isFile(f.localName(nginx.url("/a.html").toStdString())));
        QVERIFY(isFile(f.localName(nginx.url("/b.html").toStdString())));
        QCOMPARE(other.connectionCount(), 2);
        for (int i = 0; i < other.connectionCount(); ++i)
            QVERIFY2(!other.received(i).contains("Authorization"), other.received(i).constData());
    }

    // A hostile server redirects to a target that holds a line break or a
    // zero byte (raw, or escaped for an ftp address, whose path is
    // decoded): no request carries a line of the server's making, and the
    // run ends.
    void lineBreaksInARedirectTargetNeverReachARequest_data() {
        QTest::addColumn<QByteArray>("location");  // "PORT" stands for the server's port
        QTest::newRow("bare CR") << QByteArray("/next\rX-Injected: 1");
        QTest::newRow("NUL") << QByteArray("/next\0X-Injected: 1", 20);
        QTest::newRow("escaped CR LF") << QByteArray("/next%0d%0aX-Injected:%201");
        QTest::newRow("escaped CR LF, absolute") << QByteArray("http://127.0.0.1:PORT/n%0D%0AX-Injected: 1");
        QTest::newRow("escaped CR LF in an ftp path") << QByteArray("ftp://127.0.0.1:PORT/a%0d%0aX-Injected%201");
    }
    void lineBreaksInARedirectTargetNeverReachARequest() {
        QFETCH(QByteArray, location);
        EngineFixture f;
        ScriptedServer s;
        s.setScript(ConnectionScript().readRequest().send("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
        QVERIFY2(s.start(), qPrintable(s.errorString()));
        location.replace("PORT", QByteArray::number(s.port()));
        s.addConnectionScript(ConnectionScript::httpReply("HTTP/1.0 302 Found\r\nLocation: " + location +
                                                          "\r\nContent-Length: 0\r\n\r\n"));
        TDClass& project = f.addProject(s.url("/start.html").toStdString(), 2);
        project.Lev = 2;
        TQueueManager engine(1);
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitIdle(engine, 60000));
        for (int i = 0; i < s.connectionCount(); ++i) {
            QVERIFY(s.waitForDone(i, 10000));
            const QByteArray sent = s.received(i);
            QVERIFY2(!sent.contains("\nX-Injected") && !sent.contains("\rX-Injected") && !sent.contains('\0'),
                     sent.constData());
        }
    }

    // A run stopped while its page is on the parser, and started again at
    // once: the stopped parse marks nothing visited, so the new run fetches
    // every linked page.
    void stoppedParseLeavesNothingVisited() {
        EngineFixture f;
        NginxServer nginx;
        QVERIFY(nginx.writeFile("a.html", "<a href=\"b.html\">b</a> <a href=\"c.html\">c</a>"));
        QVERIFY(nginx.writeFile("b.html", "<p>b</p>"));
        QVERIFY(nginx.writeFile("c.html", "<p>c</p>"));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        TDClass& project = f.addProject(nginx.url("/a.html").toStdString(), 2);
        TQueueManager engine(2);
        QSemaphore parsing;
        QSemaphore go;
        std::atomic<int> parses{0};
        engine.BeforeParse = [&](const TGetRec&) {
            if (parses++ != 0) return;
            parsing.release();
            go.tryAcquire(1, 30000);  // held until the run is stopped and started again
        };
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitFor([&] { return parsing.available() > 0; }));
        engine.StopAll();
        QVERIFY(engine.StartProject(project));
        go.release();
        QVERIFY(test::waitIdle(engine));
        QVERIFY(isFile(f.localName(nginx.url("/b.html").toStdString())));
        QVERIFY(isFile(f.localName(nginx.url("/c.html").toStdString())));
    }

    // A file cut mid-way whose server then ignores the range and sends it
    // whole (or refuses the range): the copy stores the whole file as it
    // came the second time, not the cut bytes joined to it, at once and
    // without counting a failure.
    void refusedResumptionStoresTheWholeFile_data() {
        QTest::addColumn<QByteArray>("refusal");  // the reply to the range request, before its body
        QTest::newRow("the whole file instead") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 3000\r\n\r\n");
        QTest::newRow("a range elsewhere")
            << QByteArray("HTTP/1.0 206 Partial Content\r\nContent-Length: 3000\r\nContent-Range: bytes 0-2999/3000\r\n\r\n");
    }
    void refusedResumptionStoresTheWholeFile() {
        QFETCH(QByteArray, refusal);
        EngineFixture f;
        QByteArray data(3000, '\0');
        for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 13) % 251);
        const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 3000\r\n\r\n";
        ScriptedServer s;
        s.addConnectionScript(ConnectionScript::httpReply(
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<img src=\"f.bin\">"));
        s.addConnectionScript(ConnectionScript().readRequest().send(head + data.left(1000)));
        s.addConnectionScript(ConnectionScript::httpReply(refusal + data));
        s.setScript(ConnectionScript::httpReply(head + data));
        QVERIFY2(s.start(), qPrintable(s.errorString()));

        TDClass& project = f.addProject(s.url("/index.html").toStdString(), 2);
        TQueueManager engine(1);
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitIdle(engine));

        QVERIFY(readFile(f.localName(s.url("/f.bin").toStdString())) == data);
        QCOMPARE(project.SErr, 0);
        // The page, the cut file, the refused range, and (unless that reply
        // was the file) one request for the whole file: no retry of the item.
        QCOMPARE(s.connectionCount(), refusal.startsWith("HTTP/1.0 200") ? 3 : 4);
        QVERIFY(s.received(2).contains("\r\nRange: bytes=1000-\r\n"));
    }

    // With KeepAlive one client copies a site over one connection, its pages
    // and style sheet sent compressed: the links of the decoded pages are
    // followed, and the files are stored as the server has them.
    void keptConnectionCopiesCompressedSite() {
        EngineFixture f;
        Params.KeepAlive = true;
        NginxServer nginx;
        nginx.addServerConfig("gzip on; gzip_min_length 1; gzip_types text/css application/octet-stream; "
                              "keepalive_requests 1000;");
        QByteArray index = "<link rel=\"stylesheet\" href=\"site.css\">";
        QList<QPair<QString, QByteArray>> files;
        for (int i = 0; i < 8; ++i) {
            const QString name = QString("p%1.html").arg(i);
            index += "<a href=\"" + name.toUtf8() + "\">" + QByteArray::number(i) + "</a>";
            QVERIFY(nginx.writeFile(name, "<img src=\"i" + QByteArray::number(i) + ".bin\">"));
            QByteArray data(20000 + i, '\0');
            for (int j = 0; j < data.size(); ++j) data[j] = static_cast<char>((j * 31 + i) % 251);
            files.append({QString("i%1.bin").arg(i), data});
        }
        files.append({"site.css", QByteArray("body { color: black; }\n").repeated(500)});
        QVERIFY(nginx.writeFile("index.html", index));
        for (const auto& [name, data] : files) QVERIFY(nginx.writeFile(name, data));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));

        TDClass& project = f.addProject(nginx.url("/index.html").toStdString(), 3);
        TQueueManager engine(1);
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitIdle(engine));

        QCOMPARE(project.SErr, 0);
        for (int i = 0; i < 8; ++i)
            QVERIFY(isFile(f.localName(nginx.url(QString("/p%1.html").arg(i)).toStdString())));
        for (const auto& [name, data] : files)
            QVERIFY2(readFile(f.localName(nginx.url("/" + name).toStdString())) == data, qPrintable(name));
        const QStringList log = nginx.accessLog(1 + 8 + int(files.size()));
        QCOMPARE(log.size(), 1 + 8 + int(files.size()));
        for (int i = 0; i < log.size(); ++i) {
            QVERIFY2(log[i].contains(" HTTP/1.1\" 200 "), qPrintable(log[i]));
            // The i-th request on the one connection.
            QVERIFY2(log[i].endsWith(" " + QString::number(i + 1)), qPrintable(log[i]));
        }
    }
};

QTEST_GUILESS_MAIN(TestEngineRuns)
#include "test_engine_runs.moc"
