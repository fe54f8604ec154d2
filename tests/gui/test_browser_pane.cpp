// The internal browser pane in the main window: a stored site read through
// the local web server and from its files, the pane's toolbar and keys, the
// completion of typed addresses and the external tools of the tool lists.
#include "config/settings.h"
#include "gui/browser/browser_commands.h"
#include "gui/browser/browser_pane.h"
#include "gui/browser/normalize_address.h"
#include "gui/browser/web_engine_setup.h"
#include "gui/projects/project_tree_model.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/main_form.h"
#include "gui/sitemap/dir_tree.h"
#include "gui/sitemap/map_tab.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "shell/program_session.h"
#include "support/screenshot.h"
#include "support/test_support.h"
#include "viewer/tree_gate.h"
#include "viewer/web_server.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QWebEngineView>
#include <QtTest>

using namespace quarrow;

namespace {

// The link fills the top of the page, so a click there follows it.
const QByteArray kIndexPage =
    "<html><head><title>Stored start page</title></head><body style=\"margin:0;font-family:sans-serif\">"
    "<a href=\"second%20page.htm\" style=\"display:block;height:120px;padding:20px;background:#2a5d8f;"
    "color:white;font-size:28px\">Example Field Notes &rarr; read on</a>"
    "<div style=\"padding:20px\"><h2>Offline copy</h2><p>This page was stored by Quarrow and is read here "
    "from the local web server, with its links leading to the other stored pages.</p></div></body></html>";
const QByteArray kSecondPage = "<html><head><title>The second page</title></head><body>Two</body></html>";

// One window over a folder (by default "My Sites") whose Project's pages are stored under sites/.
struct Window {
    test::TempHome home;
    QTemporaryDir files;
    ProgramSession session;
    std::unique_ptr<gui::TMainForm> form;
    TDClass* project = nullptr;

    explicit Window(const std::string& caption = "My Sites") {
        session.Start();
        QDir().mkpath(files.filePath("sites/example.com"));
        test::writeAll(files.filePath("sites/example.com/index.htm").toStdString(), kIndexPage);
        test::writeAll(files.filePath("sites/example.com/second page.htm").toStdString(), kSecondPage);
        auto folder = std::make_unique<TDContainer>();
        folder->Caption = caption;
        folder->Dir = files.filePath("sites/").toStdString();
        auto made = std::make_unique<TDClass>();
        made->IID = 7;
        made->Caption = "Example";
        made->URL = "http://example.com/index.htm";
        project = made.get();
        folder->AddChild(std::move(made));
        session.tree().Folders.push_back(std::move(folder));
        // A port of the system's choosing: the window leaves a running server alone.
        TWebServerOptions options;
        options.Port = 0;
        options.FallbackPort = 0;
        options.Gate = std::make_shared<TMainThreadTreeGate>(session.tree());
        StartWebServer(options);
        form = std::make_unique<gui::TMainForm>(session);
        form->resize(1000, 700);
        form->show();
    }
    ~Window() {
        form.reset();
        StopWebServer();
    }

    gui::TBrowserPane* pane() const { return form->browserCommands()->pane(); }
    QWebEngineView* view() const { return pane()->view(); }
    QString url() const { return view()->url().toString(QUrl::FullyEncoded); }
    void selectProject() {
        auto* tree = form->findChild<gui::ProjectTreeView*>("PrTree");
        tree->setCurrentIndex(tree->projectModel()->IndexOf(project));
    }
    bool pageLoaded(const QString& title) {
        return QTest::qWaitFor([&] { return view()->title() == title; }, 60000);
    }
};

QModelIndex childNamed(QAbstractItemModel* model, const QModelIndex& parent, const QString& caption) {
    for (int row = 0; row < model->rowCount(parent); ++row)
        if (model->index(row, 0, parent).data().toString() == caption) return model->index(row, 0, parent);
    return {};
}

}  // namespace

class TestBrowserPane : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }

    void readsTheStoredSiteThroughTheServer() {
        Window w;
        QVERIFY(ServerRunning());
        QVERIFY(w.pane() && w.pane()->isVisible());
        w.selectProject();
        w.form->actions().tbBrowse->trigger();
        QVERIFY2(w.pageLoaded("Stored start page"), qPrintable(w.view()->title()));
        const QString start = QString::fromStdString(ServerAddress("My%20Sites/example.com/index.htm"));
        QCOMPARE(w.url(), start);
        QCOMPARE(w.pane()->addressField()->text(), QUrl(start).toString());
        // Stop is on only while a page loads; Back has nowhere to go yet.
        QTRY_VERIFY_WITH_TIMEOUT(!w.pane()->findChild<QAction*>("tbWBStop1")->isEnabled(), 60000);
        QVERIFY(!w.pane()->findChild<QAction*>("tbWBBack1")->isEnabled());
        test::saveScreenshot(w.form.get(), "browser-pane");

        // A click on the link, as the user makes it, goes to the stored second page.
        QWidget* surface = w.view()->focusProxy();
        QVERIFY(surface);
        QTRY_VERIFY_WITH_TIMEOUT(surface->isVisible(), 20000);
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(40, 40));
        QVERIFY2(w.pageLoaded("The second page"), qPrintable(w.view()->title()));
        QCOMPARE(w.url(), QString::fromStdString(ServerAddress("My%20Sites/example.com/second%20page.htm")));
        QTRY_VERIFY(w.pane()->findChild<QAction*>("tbWBBack1")->isEnabled());

        // Alt+Left in the Projects tree still goes back in the pane, Alt+Right forward again.
        auto* tree = w.form->findChild<gui::ProjectTreeView*>("PrTree");
        QTest::keyClick(tree, Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(w.url(), start, 60000);
        QVERIFY(w.pageLoaded("Stored start page"));
        QTest::keyClick(w.pane()->addressField(), Qt::Key_Right, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(w.url(), QString::fromStdString(ServerAddress("My%20Sites/example.com/second%20page.htm")), 60000);
        QVERIFY(w.pageLoaded("The second page"));

        // Home is the Project list of the local server.
        w.pane()->findChild<QAction*>("tbWBHome")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w.url(), QString::fromStdString(ServerAddress()), 60000);
        QVERIFY(QTest::qWaitFor([&] { return !w.view()->title().isEmpty(); }, 60000));
    }

    // A folder caption that holds what an address reserves ("#" starts a
    // fragment, "%" an escape) is carried as one encoded segment.
    void browsesAFolderWhoseCaptionAddressesReserve() {
        Window w("a b#c%");
        w.selectProject();
        w.form->actions().tbBrowse->trigger();
        QVERIFY2(w.pageLoaded("Stored start page"), qPrintable(w.view()->title()));
        QCOMPARE(w.url(), QString::fromStdString(ServerAddress("a%20b%23c%25/example.com/index.htm")));
    }

    // Enter on a stored file of the Map tab opens it through the local web
    // server at the address Browse makes on the Projects tab; without the
    // server it opens as a file.
    void mapTabOpensStoredFilesThroughTheServer() {
        Window w;
        w.session.window().MapMode = 1;  // every site under the folder's directory
        w.selectProject();
        auto* tabs = w.form->findChild<QTabWidget*>("pgcItem");
        tabs->setCurrentIndex(1);
        gui::TDirTree* map = w.form->mapTab()->SiteMap();
        QAbstractItemModel* model = map->model();
        map->expand(model->index(0, 0));
        QModelIndex site;
        QTRY_VERIFY((site = childNamed(model, model->index(0, 0), "example.com")).isValid());
        map->expand(site);
        QModelIndex page;
        QTRY_VERIFY((page = childNamed(model, site, "index.htm")).isValid());
        map->setFocus();
        map->setCurrentIndex(page);
        QTest::keyClick(map, Qt::Key_Return);
        QVERIFY2(w.pageLoaded("Stored start page"), qPrintable(w.view()->title()));
        QCOMPARE(w.url(), QString::fromStdString(ServerAddress("My%20Sites/example.com/index.htm")));

        Params.HTTPStart = false;
        map->setCurrentIndex(childNamed(model, site, "second page.htm"));
        QTest::keyClick(map, Qt::Key_Return);
        Params.HTTPStart = true;
        QVERIFY2(w.pageLoaded("The second page"), qPrintable(w.view()->title()));
        QCOMPARE(w.url(), "file://" + QDir(w.files.filePath("sites/example.com")).absolutePath() + "/second%20page.htm");
    }

    // Help > Contents is on and shows the user guide installed with the
    // program in the pane.
    void helpContentsShowsTheUserGuide() {
        Window w;
        QAction* contents = w.form->actions().miHContents;
        QVERIFY(contents->isEnabled());
        contents->trigger();
        QVERIFY2(w.pageLoaded("Quarrow User Guide"), qPrintable(w.view()->title()));
        QVERIFY2(w.url().startsWith("file:///") && w.url().endsWith("/user-guide.html"), qPrintable(w.url()));
        QString text;
        w.view()->page()->toPlainText([&](const QString& plain) { text = plain; });
        QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 20000);
        QVERIFY2(text.contains("Reading a copy offline"), qPrintable(text.left(200)));
        test::saveScreenshot(w.form.get(), "user-guide");
    }

    void readsTheStoredFilesWithoutTheServer() {
        Window w;
        Params.HTTPStart = false;
        w.selectProject();
        w.form->actions().tbBrowse->trigger();
        Params.HTTPStart = true;
        QVERIFY2(w.pageLoaded("Stored start page"), qPrintable(w.view()->title()));
        const QString dir = QDir(w.files.filePath("sites/example.com")).absolutePath();
        QCOMPARE(w.url(), "file://" + dir + "/index.htm");
        QTest::mouseClick(w.view()->focusProxy(), Qt::LeftButton, {}, QPoint(40, 40));
        QVERIFY2(w.pageLoaded("The second page"), qPrintable(w.view()->title()));
        QCOMPARE(w.url(), "file://" + dir + "/second%20page.htm");

        // An address typed with one slash too many still opens the file.
        QLineEdit* field = w.pane()->addressField();
        field->setFocus();
        field->setText("file:////" + dir.mid(1) + "/index.htm");
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(w.pageLoaded("Stored start page"));
        QCOMPARE(w.url(), "file://" + dir + "/index.htm");
    }

    // Expanding hides everything but the pane; restoring brings back what was on.
    void expandAndRestore() {
        Window w;
        w.form->actions().miVTAddressBar->setChecked(false);
        auto* tabs = w.form->findChild<QTabWidget*>("pgcItem");
        auto* toolbar = w.form->findChild<QToolBar*>("tbrMain");
        QAction* expand = w.pane()->expandAction();
        const QString maximise = expand->toolTip();
        expand->trigger();
        QVERIFY(!tabs->isVisible() && !toolbar->isVisible());
        QVERIFY(w.pane()->isVisible());
        QVERIFY(expand->toolTip() != maximise);
        expand->trigger();
        QVERIFY(tabs->isVisible() && toolbar->isVisible());
        QVERIFY(!w.form->findChild<QToolBar*>("AddrPanel")->isVisible());
        QCOMPARE(expand->toolTip(), maximise);

        // Switched off, the pane goes; Browse then would open a browser outside.
        w.form->actions().miVInternalBrowser->setChecked(false);
        QVERIFY(!w.form->findChild<QWidget*>("pnlIBMain")->isVisible());
        w.form->actions().miVInternalBrowser->setChecked(true);
        QVERIFY(w.pane()->isVisible());
    }

    // The engine shows page content to screen readers only with this set;
    // a value the user set is kept.
    void pageContentReachesScreenReaders_data() {
        QTest::addColumn<bool>("userSet");
        QTest::addColumn<QByteArray>("userValue");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("not set") << false << QByteArray() << QByteArray("1");
        QTest::newRow("user's 0") << true << QByteArray("0") << QByteArray("0");
        QTest::newRow("user's empty") << true << QByteArray() << QByteArray();
    }
    void pageContentReachesScreenReaders() {
        QFETCH(bool, userSet);
        QFETCH(QByteArray, userValue);
        QFETCH(QByteArray, expected);
        const char* name = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";
        const bool wasSet = qEnvironmentVariableIsSet(name);
        const QByteArray was = qgetenv(name);
        if (userSet) qputenv(name, userValue);
        else qunsetenv(name);
        gui::PrepareWebEngine();
        const bool set = qEnvironmentVariableIsSet(name);
        const QByteArray value = qgetenv(name);
        if (wasSet) qputenv(name, was);
        else qunsetenv(name);
        QVERIFY(set);
        QCOMPARE(value, expected);
    }

    void normalizeAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("completed");
        QTest::newRow("no scheme") << "example.com/a" << "http://example.com/a";
        QTest::newRow("http") << "http://example.com/" << "http://example.com/";
        QTest::newRow("HTTP capitals") << "HTTP://Example.com/" << "HTTP://Example.com/";
        QTest::newRow("ftp capitals") << "FTP://files.example.com/" << "FTP://files.example.com/";
        QTest::newRow("file") << "file:///home/a.htm" << "file:///home/a.htm";
        QTest::newRow("file four slashes") << "file:////home/a.htm" << "file:///home/a.htm";
        QTest::newRow("FILE many slashes") << "FILE://///home/a.htm" << "FILE:///home/a.htm";
        QTest::newRow("https") << "https://example.com/" << "https://example.com/";
        QTest::newRow("host and port") << "localhost:8080/a" << "http://localhost:8080/a";
        QTest::newRow("link in the query") << "example.com/?to=http://b/" << "http://example.com/?to=http://b/";
    }
    void normalizeAddress() {
        QFETCH(QString, typed);
        QFETCH(QString, completed);
        std::string text = typed.toStdString();
        gui::NormalizeAddress(text);
        QCOMPARE(QString::fromStdString(text), completed);
    }

    // A file name with spaces and quotes reaches a listed tool as one
    // argument, and so does the address given to a listed browser.
    void toolsGetTheirArgumentWhole() {
        Window w;
        const QString recorder = w.files.filePath("record args.sh");
        const QString out = w.files.filePath("args.txt");
        QVERIFY(test::writeAll(recorder.toStdString(),
                               ("#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + out + ".tmp'\n"
                                "mv '" + out + ".tmp' '" + out + "'\n").toUtf8()));
        QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        w.session.window().Editors = {"Recorder=" + recorder.toStdString() + "x", "Hidden=/bin/falseo"};
        w.session.window().Browsers = {"Recording browser=" + recorder.toStdString() + "x"};
        const QString odd = w.files.filePath("it's a \"quoted\" name; $HOME.htm");
        w.form->browserCommands()->SelectedStoredFile = [odd] { return odd; };

        auto* view = w.form->findChild<QMenu*>("miView");
        emit view->aboutToShow();
        auto* editIn = w.form->findChild<QMenu*>("miVEditIn");
        QCOMPARE(editIn->actions().size(), 1);
        QCOMPARE(editIn->actions()[0]->text(), QString("Recorder"));
        editIn->actions()[0]->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
        QCOMPARE(QString::fromUtf8(test::readAll(out.toStdString())), "[" + odd + "]\n");
        QFile::remove(out);

        // Back on the Projects tab no stored file is selected: Browse With
        // takes the selected Project.
        w.form->browserCommands()->SelectedStoredFile = [] { return QString(); };
        w.selectProject();
        auto* browseWith = w.form->findChild<QMenu*>("miVBrowseWith");
        QVERIFY(browseWith->isEnabled());
        browseWith->actions()[0]->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
        QCOMPARE(QString::fromUtf8(test::readAll(out.toStdString())),
                 "[" + QString::fromStdString(ServerAddress("My%20Sites/example.com/index.htm")) + "]\n");

        // No offered viewer: the View In menu is off.
        QVERIFY(!w.form->findChild<QMenu*>("miVViewIn")->isEnabled());
    }
};

QTEST_MAIN(TestBrowserPane)
#include "test_browser_pane.moc"
