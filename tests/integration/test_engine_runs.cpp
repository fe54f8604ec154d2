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
};

QTEST_GUILESS_MAIN(TestEngineRuns)
#include "test_engine_runs.moc"
