// The "Import Favorites" sub-menu in the window: read after the window is
// first shown, put second into the File menu, and a bookmark chosen from it
// becomes a Project; a window closed before the reading ends never gets it.
#include "gui/extras/bookmarks_menu.h"
#include "gui/log/log_window.h"
#include "engine/queue/queue_manager.h"
#include "gui/shell/main_form.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "shell/program_session.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;

namespace {

// $HOME and $XDG_CONFIG_HOME in a temporary folder, so that only the
// bookmarks made here are found.
class BrowserHome {
public:
    BrowserHome() : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(".config").toUtf8());
    }
    // Runs even when a QVERIFY returns early from a test, so later tests see the caller's
    // environment again.
    ~BrowserHome() {
        qputenv("HOME", m_home);
        // A variable that was unset before is unset again rather than set to an empty value.
        if (m_config.isNull()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", m_config);
    }
    // Makes the parent directories of the relative path, then writes the data. A failure fails the
    // running test, though QVERIFY in a void function only returns from write and the test goes
    // on.
    void write(const QString& relative, const QByteArray& data) const {
        QVERIFY(QDir().mkpath(QFileInfo(m_dir.filePath(relative)).path()));
        QVERIFY(test::writeAll(m_dir.filePath(relative).toStdString(), data));
    }

private:
    // Declared first so the folder exists before the constructor body points HOME at it, and is
    // removed only after the destructor body has put the variables back.
    QTemporaryDir m_dir;
    // Hold the caller's values; qgetenv gives a null array for a variable that is not set, and the
    // destructor relies on that.
    QByteArray m_home, m_config;
};

// Compares the menu text, so a caption holding "&" must be given doubled, as "Reading && news" is
// below; returns nullptr when no action matches.
QAction* ActionNamed(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Clicks an item of an open menu and waits for what it opens.
void Click(QMenu* menu, QAction* action) {
    QVERIFY(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    // Only an action with a sub-menu opens anything; QTRY_VERIFY polls until that sub-menu is on
    // screen.
    if (QMenu* sub = action->menu()) QTRY_VERIFY(sub->isVisible());
}

// The window with the open menus painted over it where they are on the
// screen, the last opened on top, for a person to look at (QUARROW_SCREENSHOTS).
void SaveMenuScreenshot(QWidget* window, const QList<QMenu*>& open, const char* name) {
    // Does nothing unless QUARROW_SCREENSHOTS names a directory.
    const QByteArray dir = qgetenv("QUARROW_SCREENSHOTS");
    if (dir.isEmpty()) return;
    const QPixmap picture = window->grab();
    QRect area(QPoint(0, 0), picture.size());
    // Grows the window's own rectangle to cover every menu, mapped from screen to window
    // coordinates. A menu at window point (-20, 30), 100 by 50, over an 800 by 560 window gives an
    // area from (-20, 0), 820 by 560.
    for (QMenu* m : open) area |= QRect(window->mapFromGlobal(m->pos()), m->size());
    QPixmap whole(area.size());
    whole.fill(Qt::darkGray);
    QPainter painter(&whole);
    // Shifting by minus the area's corner puts that corner at the picture's origin, so in the
    // example the window lands at (20, 0).
    painter.drawPixmap(-area.topLeft(), picture);
    // Menus are drawn in list order, so the last one opened paints over the rest.
    for (QMenu* m : open) painter.drawPixmap(window->mapFromGlobal(m->pos()) - area.topLeft(), m->grab());
    painter.end();
    whole.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Walks every node of every folder and keeps the last Project whose Caption matches; nodes that
// are not TDClass fail the dynamic_cast and are skipped, and nullptr means no match.
TDClass* ProjectCaptioned(ProgramSession& session, const std::string& caption) {
    TDClass* found = nullptr;
    for (const auto& folder : session.tree().Folders)
        folder->ForEachNode([&](TDVClass& node) {
            if (auto* p = dynamic_cast<TDClass*>(&node); p && p->Caption == caption) found = p;
        });
    return found;
}

}  // namespace

class TestBookmarksMenu : public QObject {
    Q_OBJECT
private slots:
    void chosenBookmarkBecomesProject() {
        test::TempHome data;
        BrowserHome browsers;
        // One folder with two links, a rule and a loose link; the &amp; entities must come out as
        // plain "&" in the captions.
        browsers.write(".netscape/bookmarks.html",
                       "<DL><p>\n<DT><H3>Reading &amp; news</H3>\n<DL><p>\n"
                       "<DT><A HREF=\"http://news.example/today\">News of the day</A>\n"
                       "<DT><A HREF=\"http://quarrow.example/docs/\">Quarrow &amp; friends: the manual</A>\n"
                       "</DL><p>\n<HR>\n<DT><A HREF=\"http://example.org/\">Example</A>\n</DL>\n");
        // A whole Chromium file with one link in the bookmark bar.
        browsers.write(".config/chromium/Default/Bookmarks",
                       "{\"roots\": {\"bookmark_bar\": {\"name\": \"Bookmarks bar\", \"type\": \"folder\", \"children\": ["
                       "{\"type\": \"url\", \"name\": \"Chromium\", \"url\": \"https://www.chromium.org/\"}]}}}");
        browsers.write(".config/google-chrome/Default/Bookmarks", "{\"roots\": {");  // cut off: left out, logged
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.resize(800, 560);
        auto* file = form.menuBar()->findChild<QMenu*>("miFile");
        QVERIFY(file);
        QVERIFY(!form.findChild<QMenu*>("IFav"));  // read only once the window is shown
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        gui::TBookmarks* bookmarks = nullptr;
        // The reader object is made only after the show, so its appearance is polled for.
        QTRY_VERIFY((bookmarks = form.findChild<gui::TBookmarks*>("Bookmarks")));
        QSignalSpy finished(bookmarks, &gui::TBookmarks::Finished);
        // Done() covers a reader that finished before the spy was connected; only one still
        // running is waited for.
        QVERIFY(bookmarks->Done() || finished.wait(60000));
        auto* ifav = form.findChild<QMenu*>("IFav");
        QVERIFY(ifav);
        QCOMPARE(ifav->title(), QString("Import &Favorites"));
        // Index 1 is the second place in the File menu.
        QCOMPARE(file->actions().indexOf(ifav->menuAction()), 1);
        QVERIFY(ifav->menuAction()->isEnabled());
        QStringList sources;
        for (QAction* action : ifav->actions()) sources << action->text();
        // Only the two sources read whole are listed, in this order; the cut-off Chrome file has
        // no entry.
        QCOMPARE(sources, QStringList({"Navigator Bookmarks", "Chromium Bookmarks"}));
        const QStringList logged = form.logWindow()->Lines().filter("Import Favorites:");
        // The damaged file gives exactly one log line.
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged[0].contains("google-chrome/Default/Bookmarks\" is damaged"), qPrintable(logged[0]));

        // File > Import Favorites > Navigator Bookmarks > Reading & news.
        QTest::mouseClick(form.menuBar(), Qt::LeftButton, {}, form.menuBar()->actionGeometry(file->menuAction()).center());
        QTRY_VERIFY(file->isVisible());
        Click(file, ifav->menuAction());
        QAction* navigator = ActionNamed(ifav, "Navigator Bookmarks");
        Click(ifav, navigator);
        QAction* reading = ActionNamed(navigator->menu(), "Reading && news");
        QVERIFY(reading);
        Click(navigator->menu(), reading);
        QMenu* folder = reading->menu();
        QAction* manual = ActionNamed(folder, "Quarrow && friends: the manual");
        QVERIFY(manual);
        // A bookmark carries its URL as both tool tip and status tip.
        QCOMPARE(manual->toolTip(), QString("http://quarrow.example/docs/"));
        QCOMPARE(manual->statusTip(), QString("http://quarrow.example/docs/"));
        SaveMenuScreenshot(&form, {file, ifav, navigator->menu(), folder}, "bookmarks_menu");

        QTest::mouseClick(folder, Qt::LeftButton, {}, folder->actionGeometry(manual).center());
        // Choosing a bookmark closes the whole chain of menus, File menu included.
        QTRY_VERIFY(!file->isVisible());
        TDClass* project = ProjectCaptioned(session, "Quarrow & friends: the manual");
        QVERIFY(project);
        QCOMPARE(project->URL, std::string("http://quarrow.example/docs/"));
        // The new Project is put into the first folder of the tree.
        QCOMPARE(project->FolderNode, session.tree().Folders.front().get());
        // The item tabs stay on their first page.
        QCOMPARE(form.findChild<QTabWidget*>("pgcItem")->currentIndex(), 0);
        QVERIFY(form.engine().Idle());  // made, not started
        QVERIFY(form.close());
    }

    void closedWindowNeverGetsTheMenu() {
        test::TempHome data;
        BrowserHome browsers;
        browsers.write(".netscape/bookmarks.html", "<DL><p>\n<DT><A HREF=\"http://a.example/\">A</A>\n</DL>\n");
        ProgramSession session;
        session.Start();
        gui::TMainForm form(session);
        form.show();
        QVERIFY(form.close());  // before the first show's work runs
        gui::TBookmarks* bookmarks = nullptr;
        // The reader is still made and run to its end; what is checked is that its menu then is
        // not added to the closed window.
        QTRY_VERIFY((bookmarks = form.findChild<gui::TBookmarks*>("Bookmarks")));
        QSignalSpy finished(bookmarks, &gui::TBookmarks::Finished);
        QVERIFY(bookmarks->Done() || finished.wait(60000));
        QVERIFY(!form.findChild<QMenu*>("IFav"));
    }
};

// QTEST_MAIN makes the main function, which creates the application object and runs each private
// slot as a test.
QTEST_MAIN(TestBookmarksMenu)
#include "test_bookmarks_menu.moc"
