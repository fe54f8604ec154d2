// The engine's side of rendering pages: pages of a Project that runs their
// scripts go through a page renderer (here a stand-in speaking its protocol,
// which misbehaves on purpose), against nginx.
#include "engine/queue/project_run.h"
#include "engine/queue/render_helper.h"
#include "support/engine_fixture.h"
#include "support/servers.h"

#include <QtTest>

#include <filesystem>

using namespace quarrow;
using quarrow::test::EngineFixture;
using quarrow::test::NginxServer;

namespace {

QByteArray readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QByteArray kServedIndex =
    "<html><body><script>build()</script><a href=\"hang.html\">h</a> <a href=\"crash.html\">c</a> "
    "<a href=\"after.html\">a</a></body></html>";

}  // namespace

class TestRenderEngine : public QObject {
    Q_OBJECT

    struct Site {
        NginxServer nginx;
        std::string start;
        bool start_(QString* error) {
            for (const char* name : {"hang.html", "crash.html", "after.html", "made.html"})
                nginx.writeFile(name, QByteArray("<html><body>served ") + name + "</body></html>");
            nginx.writeFile("index.html", kServedIndex);
            nginx.writeFile("pic.png", "\x89PNG");
            if (!nginx.start()) {
                *error = nginx.errorString();
                return false;
            }
            start = nginx.url("/index.html").toStdString();
            return true;
        }
    };

    // Runs the Project in an engine of its own until nothing is left; log
    // receives the engine's log lines.
    static bool runToTheEnd(TDClass& project, QStringList& log, int timeoutMs) {
        TQueueManager engine(1);
        engine.OnStatus = [&log](THTTPClient*, const std::string& text, int kind) {
            if (kind == skLogLine) log << QString::fromStdString(text);
        };
        return engine.StartProject(project) && test::waitIdle(engine, timeoutMs);
    }

private slots:
    void pagesGoThroughTheRenderer() {
        EngineFixture f;
        Site site;
        QString error;
        QVERIFY2(site.start_(&error), qPrintable(error));
        QTemporaryDir dir;
        const QString askLog = dir.filePath("asks.log");
        qputenv("FAKE_RENDER_LOG", askLog.toUtf8());
        SetRenderProgram(QUARROW_FIXTURES "/render_engine/fake-render");
        Params.RenderHelpers = 1;
        Params.RenderDeadline = 5;  // the least: the hanging page ends after it and the grace

        TDClass& project = f.addProject(site.start, 2);
        project.RenderScripts = true;
        project.RSrvsBx = 1;  // this server only: "localhost" is another
        QStringList log;
        QVERIFY(runToTheEnd(project, log, 60000));

        // The rendered document is stored, without its scripts and handlers;
        // the server copy keeps the served bytes.
        const std::string index = f.localName(site.start);
        const QByteArray stored = readFile(index);
        QVERIFY2(stored.contains("<a href=\"made.html\">made by script</a>"), stored.constData());
        QVERIFY(!stored.contains("<script") && !stored.contains("onload"));
        QCOMPARE(readFile(index + ".primary"), kServedIndex);
        // The rendered page's link and what the page asked for were fetched;
        // the other server was refused before the page could reach it.
        QVERIFY(std::filesystem::exists(f.localName(site.nginx.url("/made.html").toStdString())));
        QVERIFY(std::filesystem::exists(f.localName(site.nginx.url("/pic.png").toStdString())));
        QFile asks(askLog);
        QVERIFY(asks.open(QIODevice::ReadOnly));
        const QString answered = QString::fromUtf8(asks.readAll());
        QVERIFY2(answered.contains(site.nginx.url("/pic.png") + " allow"), qPrintable(answered));
        QVERIFY2(answered.contains("/ad.js refuse"), qPrintable(answered));
        QVERIFY(log.filter("1 request to servers the Project leaves out blocked").size() == 1);
        // The served links of index.html are not followed: the rendered
        // document has none of them.
        QVERIFY(!std::filesystem::exists(f.localName(site.nginx.url("/after.html").toStdString())));

        // Only made.html and index.html were rendered: nothing else was linked.
        QCOMPARE(project.Run->Rendered, 2);
        QCOMPARE(project.Run->RenderFailed, 0);
    }

    // A renderer that hangs or ends without an answer is replaced; its page
    // is stored as served and the run goes on.
    void failingRendererLeavesThePageAsServed() {
        EngineFixture f;
        Site site;
        QString error;
        QVERIFY2(site.start_(&error), qPrintable(error));
        QTemporaryDir dir;
        qputenv("FAKE_RENDER_LOG", dir.filePath("asks.log").toUtf8());
        SetRenderProgram(QUARROW_FIXTURES "/render_engine/fake-render");
        Params.RenderHelpers = 1;
        Params.RenderDeadline = 5;

        // The pages are rendered one after another: the hanging one, the one
        // that crashes, then the next one on a new renderer.
        site.nginx.writeFile("list.html", "<p>the links are made by a script</p>");
        TDClass& project = f.addProject(site.nginx.url("/list.html").toStdString(), 2);
        project.RenderScripts = true;
        QStringList log;
        QVERIFY(runToTheEnd(project, log, 90000));

        for (const char* name : {"hang.html", "crash.html"}) {
            const std::string url = site.nginx.url(QString("/") + name).toStdString();
            QCOMPARE(readFile(f.localName(url)), QByteArray("<html><body>served ") + name + "</body></html>");
            QVERIFY2(log.filter(QString::fromStdString("Stored as served, not rendered: " + url)).size() == 1,
                     qPrintable(log.join('\n')));
        }
        QVERIFY(log.filter("did not answer in time").size() == 1);
        QVERIFY(log.filter("renderer ended").size() == 1);
        QCOMPARE(readFile(f.localName(site.nginx.url("/after.html").toStdString())),
                 QByteArray("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>rendered after.html</body></html>"));
        QCOMPARE(project.Run->RenderFailed, 2);
        QCOMPARE(project.Run->Rendered, 2);  // list.html and after.html
    }

    // Without the renderer program every page is stored as served, and the
    // log says why once.
    void missingRendererStoresPagesAsServed() {
        EngineFixture f;
        Site site;
        QString error;
        QVERIFY2(site.start_(&error), qPrintable(error));
        SetRenderProgram("/nonexistent/quarrow-render");
        TDClass& project = f.addProject(site.start, 1);
        project.RenderScripts = true;
        QStringList log;
        QVERIFY(runToTheEnd(project, log, 30000));
        QVERIFY(std::filesystem::exists(f.localName(site.nginx.url("/after.html").toStdString())));
        QVERIFY(readFile(f.localName(site.start)).contains("<script>build()</script>"));
        QCOMPARE(log.filter("the page renderer cannot be run").size(), 1);
        QCOMPARE(project.Run->Rendered, 0);
        QVERIFY(project.Run->RenderFailed >= 1);
    }
};

QTEST_GUILESS_MAIN(TestRenderEngine)
#include "test_render_engine.moc"
