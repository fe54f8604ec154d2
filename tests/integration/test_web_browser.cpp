// The local web server as a browser sees it: headless Chromium opens the
// Project list, a stored page with its script and a built-in image, and
// clicks a folder of the list open.
#include "support/headless_chromium.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "config/settings.h"
#include "support/test_support.h"
#include "viewer/tree_gate.h"
#include "viewer/web_server.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;

namespace {

// The page's script runs on load; the picture is the server's own, so its
// load handler only fires when Chromium could decode the GIF.
const QByteArray kStoredPage =
    "<html><head><title>Stored</title><script src=\"app.js\"></script></head><body>"
    "<p id=\"out\">waiting</p>"
    "<img src=\"/folder.gif\" onload=\"document.getElementById('out').dataset.img = this.naturalWidth + 'x' + "
    "this.naturalHeight\"></body></html>";
// The page loads this script in its head before the body is parsed, so the listener is in place
// when DOMContentLoaded fires and replaces "waiting".
const QByteArray kScript =
    "window.addEventListener('DOMContentLoaded', function () {"
    " document.getElementById('out').textContent = 'script ran'; });";
// Opens the Project list in a frame and clicks the first folder's caption.
const QByteArray kClickPage =
    "<html><body><p id=\"state\">not loaded</p><iframe id=\"list\" src=\"/\" onload=\""
    "var d = this.contentDocument; var details = d.getElementById('Out0details');"
    "var before = details.style.display; d.querySelector('u.Outline').click();"
    "document.getElementById('state').textContent = before + ' then [' + details.style.display + ']';"
    "\"></iframe></body></html>";

}  // namespace

// Sets up one server over a temporary store and a one-project tree, then checks in headless
// Chromium what the browser ends up with, after scripts have run, for the list, a statistics page,
// a stored page and a click.
class TestWebBrowser : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Destroyed after m_server, since members go in reverse order, so the running server never
    // outlives the tree it was given.
    ProjectTree m_tree;
    std::unique_ptr<TWebServer> m_server;
    QString m_chromium;

    // Asks Chromium for the DOM as it stands after loading, with a 90 s ceiling; a run that does
    // not finish yields a marker text, which the QVERIFY2 messages then print.
    QString dumpDom(const QString& path) {
        const auto out = test::runHeadlessChromium(
            m_chromium, {"--dump-dom", "http://127.0.0.1:" + QString::number(m_server->Port()) + path}, 90000);
        return out ? QString::fromUtf8(*out) : QString("chromium did not finish");
    }

    // The parent directories are made first because the target sits several levels deep below the
    // temporary directory.
    void write(const QString& rel, const QByteArray& data) {
        QDir().mkpath(QFileInfo(m_tmp.filePath(rel)).path());
        QVERIFY(test::writeAll(m_tmp.filePath(rel).toStdString(), data));
    }

private slots:
    void initTestCase() {
        m_chromium = test::chromiumProgram();
        QVERIFY2(!m_chromium.isEmpty(), "chromium is needed (tools/install-deps)");
        SetDefaultSettings();
        // The stored site sits under "sites/", not under this prefix, so it can only be reached
        // through the folder's Dir below.
        Params.PathPrefix = m_tmp.filePath("default/").toStdString();
        QDir().mkpath(m_tmp.filePath("default"));
        write("sites/example.com/index.htm", kStoredPage);
        write("sites/example.com/app.js", kScript);
        write("sites/example.com/click.htm", kClickPage);
        auto folder = std::make_unique<TDContainer>();
        folder->Caption = "My Sites";
        folder->Dir = m_tmp.filePath("sites/").toStdString();
        auto project = std::make_unique<TDClass>();
        project->IID = 7;
        // The angle brackets make the list and the statistics page show escaped text, as
        // projectList and statisticsPage check.
        project->Caption = "Example <site>";
        project->URL = "http://example.com/index.htm";
        folder->AddChild(std::move(project));
        m_tree.Folders.push_back(std::move(folder));
        TWebServerOptions options;
        // Port 0 lets the system pick a free port; dumpDom reads it back through Port().
        options.Port = 0;
        options.FallbackPort = 0;
        options.Gate = std::make_shared<TDirectTreeGate>(m_tree);
        m_server = std::make_unique<TWebServer>(options);
        QVERIFY(m_server->Start());
    }

    // Stops the server while the tree and the temporary directory still exist.
    void cleanupTestCase() { m_server.reset(); }

    void projectList() {
        const QString dom = dumpDom("/");
        QVERIFY2(dom.contains("<u id=\"Out0\" class=\"Outline\" style=\"cursor: hand; \">My Sites</u>"), qPrintable(dom));
        QVERIFY(dom.contains("<div id=\"Out0details\" style=\"display:None; position:relative; left:16;\">"));
        QVERIFY(dom.contains("<a href=\"/?exec/7\">Example &lt;site&gt;</a>"));
        QVERIFY(dom.contains("Served by Quarrow"));
    }

    void statisticsPage() {
        // Project 7's link joins the folder caption, percent-encoded, with the host and path of
        // its URL.
        const QString dom = dumpDom("/?exec/7");
        QVERIFY2(dom.contains("<b>Project name:</b> <a href=\"My%20Sites/example.com/index.htm\">Example &lt;site&gt;</a>"),
                 qPrintable(dom));
        QVERIFY(dom.contains("<b>Project was not downloaded.</b>"));
    }

    void storedPage() {
        // The address the statistics page links to, as the browser sends it.
        const QString dom = dumpDom("/My%20Sites/example.com/index.htm");
        // "16x16" appears only if the image's onload ran, and "script ran" only if app.js was
        // served and ran.
        QVERIFY2(dom.contains("<p id=\"out\" data-img=\"16x16\">script ran</p>"), qPrintable(dom));
    }

    void foldersOpenOnClick() {
        const QString dom = dumpDom("/My%20Sites/example.com/click.htm");
        // Before the click the details read "none", from the served "display:None"; after it the
        // brackets are empty because the inline display was cleared.
        QVERIFY2(dom.contains("<p id=\"state\">none then []</p>"), qPrintable(dom));
    }
};

// Runs the tests with a core application and no GUI, since Chromium runs as a separate process.
QTEST_GUILESS_MAIN(TestWebBrowser)
#include "test_web_browser.moc"
