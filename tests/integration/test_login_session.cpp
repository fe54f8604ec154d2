// Copies of a site behind a form login (tests/fixtures/login_site) with the
// Project's login session: the pages behind the login arrive, the addresses
// that would log out are never asked, the session file keeps the session, and
// a session the server ends mid-copy stops the copy of that server with one
// log line.
#include "engine/queue/project_run.h"
#include "engine/queue/project_session.h"
#include "support/engine_fixture.h"
#include "support/login_site.h"

#include <QtTest>

#include <ctime>
#include <filesystem>

using namespace quarrow;
using quarrow::test::EngineFixture;
using quarrow::test::LoginSite;

namespace {

bool isFile(const std::string& path) { return std::filesystem::is_regular_file(path); }

bool writeSession(const TDClass& project, const std::string& sid) {
    TCookieJar jar;
    jar.Parse("#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\t" + sid + "\n");
    return WriteProjectSession(project.IID, jar);
}

QStringList matching(const QStringList& lines, const QString& word) { return lines.filter(word); }

}  // namespace

class TestLoginSession : public QObject {
    Q_OBJECT

private slots:
    // Every page behind the login arrives; the logout links of every page
    // and "account/sign-out?next=/" of one are never asked; the session file
    // still holds the session afterwards.
    void sessionCopiesThePagesBehindTheLogin() {
        EngineFixture f;
        LoginSite site;
        QVERIFY(site.start());
        const std::string sid = site.login();
        QVERIFY(!sid.empty());
        TDClass& project = f.addProject(site.url("/index.html"), 5);
        QVERIFY(writeSession(project, sid));

        TQueueManager engine(2);
        QVERIFY(engine.StartProject(project));
        QVERIFY(project.HasSession);
        QVERIFY(test::waitIdle(engine));

        for (const char* page : {"/index.html", "/a.html", "/b.html", "/c.html"}) {
            const std::string stored = f.localName(site.url(page));
            QVERIFY2(isFile(stored), page);
            QVERIFY2(test::readAll(stored).contains("<h1>"), page);  // the page, not the login form
        }
        const QStringList requests = site.requests();
        QVERIFY2(matching(requests, "/logout").isEmpty(), qPrintable(requests.join(", ")));
        QVERIFY2(matching(requests, "/account/sign-out").isEmpty(), qPrintable(requests.join(", ")));
        QCOMPARE(matching(requests, "GET /login").size(), 1);  // the test's own login
        QCOMPARE(project.SErr, 0);
        QCOMPARE(ReadProjectSession(project.IID).CookiesFor("127.0.0.1", "/", std::time(nullptr)), "sid=" + sid);
    }

    // The user logs in again while a run goes on: the newer login stays in
    // the session file, over what the run's own session came to.
    void newerLoginDuringTheRunStays() {
        EngineFixture f;
        LoginSite site;
        QVERIFY(site.start());
        const std::string sid = site.login();
        QVERIFY(!sid.empty());
        TDClass& project = f.addProject(site.url("/index.html"), 5);
        QVERIFY(writeSession(project, sid));

        TQueueManager engine(2);
        engine.CommandCookies.Parse("127.0.0.1\tFALSE\t/\tFALSE\t0\tlang\ten\n");  // the run's session changes
        QVERIFY(engine.StartProject(project));
        QVERIFY(writeSession(project, "newer"));
        QVERIFY(test::waitIdle(engine));

        QVERIFY(isFile(f.localName(site.url("/c.html"))));
        QCOMPARE(ReadProjectSession(project.IID).CookiesFor("127.0.0.1", "/", std::time(nullptr)), std::string("sid=newer"));
    }

    // Without a session the site answers with its login page, and nothing
    // behind it is copied.
    void withoutSessionOnlyTheLoginPageArrives() {
        EngineFixture f;
        LoginSite site;
        QVERIFY(site.start());
        TDClass& project = f.addProject(site.url("/index.html"), 5);

        TQueueManager engine(2);
        QVERIFY(engine.StartProject(project));
        QVERIFY(!project.HasSession);
        QVERIFY(test::waitIdle(engine));

        QVERIFY(isFile(f.localName(site.url("/login"))));
        QVERIFY(!isFile(f.localName(site.url("/a.html"))));
        QCOMPARE(site.requests(), (QStringList{"GET /index.html", "GET /login"}));
    }

    // The server ends the session after two pages: the third is redirected to
    // the login page, which is not fetched; the log says so once, the rest of
    // the server is dropped without a request, and the run partly failed.
    void endedSessionStopsTheServer() {
        EngineFixture f;
        LoginSite site;
        QVERIFY(site.start({"--end-after", "2"}));
        const std::string sid = site.login();
        QVERIFY(!sid.empty());
        TDClass& project = f.addProject(site.url("/index.html"), 5);
        QVERIFY(writeSession(project, sid));

        TQueueManager engine(1);
        QStringList log;
        engine.OnStatus = [&log](THTTPClient* client, const std::string& text, int) {
            if (!client) log << QString::fromStdString(text);
        };
        QVERIFY(engine.StartProject(project));
        QVERIFY(test::waitIdle(engine));

        const QString ended = QString("127.0.0.1:%1: the session seems to have ended: log in again").arg(site.port());
        QCOMPARE(log.filter(ended).size(), 1);
        QCOMPARE(log.filter("session").size(), 1);
        QCOMPARE(RunOutcome(project), TRunOutcome::PartlyFailed);
        const QStringList requests = site.requests();
        QCOMPARE(matching(requests, "GET /login").size(), 1);  // the test's own login
        QCOMPARE(matching(requests, ".html").size(), 3);       // two served, the third redirected
        QCOMPARE(project.Run->Failures[static_cast<size_t>(TItemFailure::Other)], 2);  // b and c
    }
};

QTEST_GUILESS_MAIN(TestLoginSession)
#include "test_login_session.moc"
