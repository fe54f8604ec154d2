// The engine's robots.txt gate against nginx: items wait while a server's
// robots.txt is fetched (once, redirects followed), are let go or refused by
// its rules, and a Crawl-delay spaces the starts to that server; Projects
// that do not obey robots.txt pass untouched. Times are given to the gate,
// so no check depends on the clock.
#include "engine/queue/robots_gate.h"
#include "engine/urls/get_rec.h"
#include "net/http_client.h"
#include "projects/project.h"
#include "support/servers.h"

#include <QtTest>

using namespace quarrow;
using quarrow::test::NginxServer;

namespace {

std::unique_ptr<TGetRec> itemOf(TDClass& project, const QString& url) {
    auto item = std::make_unique<TGetRec>();
    item->URL = url.toStdString();
    item->Project = &project;
    return item;
}

}  // namespace

class TestRobotsGate : public QObject {
    Q_OBJECT
private slots:
    void rulesAndCrawlDelay() {
        NginxServer site;
        site.addRedirect("/robots.txt", "/rules/robots.txt", 301);
        QVERIFY2(site.start(), qPrintable(site.errorString()));
        site.writeFile("rules/robots.txt", "User-agent: *\nDisallow: /private/\nCrawl-delay: 2\n");

        TDClass project;
        project.Robots = true;
        TRobotsGate gate;
        int settled = 0;
        std::vector<std::string> log;
        gate.OnSettled = [&] { ++settled; };
        gate.OnLog = [&](const std::string& text) { log.push_back(text); };
        gate.PrepareClient = [](THTTPClient& client, const TDClass*) { client.TimeOut = 10000; };

        auto page = itemOf(project, site.url("/a.html"));
        auto other = itemOf(project, site.url("/b.html"));
        auto hidden = itemOf(project, site.url("/private/p.html"));
        int64_t notBefore = -1;
        // Nothing goes before robots.txt is read, and it is asked for once.
        QCOMPARE(gate.Check(*page, 0, notBefore), TRobotsGate::rvWait);
        QCOMPARE(notBefore, int64_t(0));
        QCOMPARE(gate.Check(*other, 0, notBefore), TRobotsGate::rvWait);
        QTRY_COMPARE(settled, 1);
        QVERIFY(log.empty());

        QCOMPARE(gate.Check(*hidden, 1000, notBefore), TRobotsGate::rvRefuse);
        QCOMPARE(gate.RefusalText(*hidden), "Not fetched: robots.txt keeps it from Quarrow: " + hidden->URL);
        QCOMPARE(gate.Check(*page, 1000, notBefore), TRobotsGate::rvGo);
        gate.NoteStart(*page, 1000);
        // The next start to that server waits its Crawl-delay.
        QCOMPARE(gate.Check(*other, 1500, notBefore), TRobotsGate::rvWait);
        QCOMPARE(notBefore, int64_t(3000));
        QCOMPARE(gate.Check(*other, 3000, notBefore), TRobotsGate::rvGo);
        const QStringList asked = site.accessLog(2);
        QCOMPARE(asked.size(), 2);  // the redirect and the file it leads to
        QVERIFY(asked[0].contains("GET /robots.txt ") && asked[1].contains("GET /rules/robots.txt "));

        // A Project that does not obey robots.txt is not held at all.
        TDClass careless;
        auto item = itemOf(careless, site.url("/private/p.html"));
        QCOMPARE(gate.Check(*item, 1500, notBefore), TRobotsGate::rvGo);
        // Nor are ftp addresses.
        auto ftp = itemOf(project, "ftp://127.0.0.1/x");
        QCOMPARE(gate.Check(*ftp, 1500, notBefore), TRobotsGate::rvGo);
    }

    void serverThatCannotBeReached() {
        NginxServer site;
        QVERIFY2(site.start(), qPrintable(site.errorString()));
        const QString url = site.url("/a.html");
        site.stop();  // its port now refuses
        TDClass project;
        project.Robots = true;
        TRobotsGate gate;
        int settled = 0;
        std::vector<std::string> log;
        gate.OnSettled = [&] { ++settled; };
        gate.OnLog = [&](const std::string& text) { log.push_back(text); };
        auto item = itemOf(project, url);
        int64_t notBefore = 0;
        QCOMPARE(gate.Check(*item, 0, notBefore), TRobotsGate::rvWait);
        QTRY_COMPARE(settled, 1);
        QCOMPARE(gate.Check(*item, 10, notBefore), TRobotsGate::rvRefuse);
        QCOMPARE(log.size(), size_t(1));
        QVERIFY2(QString::fromStdString(log.front()).endsWith("nothing is fetched from that server."), log.front().c_str());
    }
};

QTEST_GUILESS_MAIN(TestRobotsGate)
#include "test_robots_gate.moc"
