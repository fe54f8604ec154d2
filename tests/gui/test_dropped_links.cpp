// Links dragged from other programs onto the main window: which drags are
// taken, and the Projects a drop makes, in the selected folder and without
// starting them.
#include "support/project_tree_window.h"

#include "config/settings.h"
#include "engine/queue/queue_manager.h"
#include "gui/shell/ole_drop.h"
#include "gui/shell/status_panels.h"
#include "projects/project.h"

#include <QDropEvent>
#include <QMimeData>
#include <QStatusBar>

using namespace quarrow;
using test::ProjectTreeWindow;

namespace {

// Two folders with one Project each: Alpha holds One and Beta holds Two, so a drop's Project can
// be told apart from what the tree already had.
const std::vector<test::ProjectSpec> kTree = {{"Alpha", "One"}, {"Beta", "Two"}};

// Firefox's form: UTF-16 text, the address then the link's title.
QByteArray MozUrl(const QString& text) {
    // The UTF-16 code units are copied as they lie in memory, two bytes each, in the machine's
    // byte order; size() counts code units, so "ab" gives 4 bytes.
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Ownership goes to the caller; refusedDrags releases it into its own unique_ptr so that both of
// its branches end up owned the same way.
std::unique_ptr<QMimeData> Mime(const QString& type, const QByteArray& bytes) {
    auto data = std::make_unique<QMimeData>();
    data->setData(type, bytes);
    return data;
}

// The three answers a drag gets: whether the enter event and the drop event were accepted, and the
// action the window chose for the drop.
struct DropResult {
    bool enterAccepted = false;
    bool dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag from another program over target, dropped at its middle whatever
// the window answered (a user may let go over the no-drop cursor).
DropResult DropOn(QWidget* target, const QMimeData* data) {
    // The point is in the target's own coordinates, and the same point is used for all three
    // events.
    const QPoint at = target->rect().center();
    // Both copy and link are offered, so the window's choice of LinkAction can be checked.
    const Qt::DropActions offered = Qt::CopyAction | Qt::LinkAction;
    DropResult result;
    // The enter event goes first, and its acceptance is kept apart from the drop's; the move
    // event's answer is not looked at.
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    result.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(at, offered, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    // The drop is sent even when the enter event was refused, so a refused drag must also make
    // nothing when it is let go.
    QDropEvent drop(QPointF(at), offered, data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    result.dropAccepted = drop.isAccepted();
    // Whatever action the window set on the drop event; it stays IgnoreAction when the window set
    // none.
    result.action = drop.dropAction();
    return result;
}

}  // namespace

class TestDroppedLinks : public QObject {
    Q_OBJECT
private slots:
    // Params is global and refusedDrags turns AcceptDrop off in one row, so it is set on again
    // before every test function.
    void init() { Params.AcceptDrop = true; }

    // Each row is a drag's MIME type and raw bytes and the addresses expected from it, in their
    // order.
    void addressesOfADrag_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("uri-list") << "text/uri-list" << QByteArray("http://example.org/a.html\r\n")
                                  << QStringList{"http://example.org/a.html"};
        // The line starting with "#" is skipped and each of the other lines gives one address.
        QTest::newRow("uri-list, comment and two links")
            << "text/uri-list" << QByteArray("# from a page\r\nhttps://a.example/\r\nftp://b.example/pub/\r\n")
            << QStringList{"https://a.example/", "ftp://b.example/pub/"};
        QTest::newRow("uri-list, a mail link passed over")
            << "text/uri-list" << QByteArray("mailto:me@example.org\nhttp://c.example/\n")
            << QStringList{"http://c.example/"};
        // The file URL comes back with %20 decoded to a space.
        QTest::newRow("uri-list, a local file") << "text/uri-list" << QByteArray("file:///tmp/my%20site/index.html\n")
                                                << QStringList{"file:///tmp/my site/index.html"};
        QTest::newRow("uri-list, only a mail link") << "text/uri-list" << QByteArray("mailto:me@example.org\n")
                                                    << QStringList{};
        QTest::newRow("x-moz-url") << "text/x-moz-url" << MozUrl("http://example.org/b?x=1\nThe B page")
                                   << QStringList{"http://example.org/b?x=1"};
        // The lines alternate between an address and its title, so only the first and third lines
        // are kept.
        QTest::newRow("x-moz-url, two links") << "text/x-moz-url"
                                              << MozUrl("http://one.example/\nOne\nhttp://two.example/\nTwo")
                                              << QStringList{"http://one.example/", "http://two.example/"};
        // The spaces and the line end around the address are trimmed away.
        QTest::newRow("plain address") << "text/plain" << QByteArray("  http://example.org/c  \n")
                                       << QStringList{"http://example.org/c"};
        QTest::newRow("plain host and path") << "text/plain" << QByteArray("www.example.com/docs/")
                                             << QStringList{"www.example.com/docs/"};
        QTest::newRow("plain addresses, one a line") << "text/plain" << QByteArray("a.example\r\n\r\n10.0.0.1:8080/x\r\n")
                                                     << QStringList{"a.example", "10.0.0.1:8080/x"};
        QTest::newRow("plain IPv6") << "text/plain" << QByteArray("[::1]:8080/") << QStringList{"[::1]:8080/"};
        QTest::newRow("prose") << "text/plain" << QByteArray("Have a look at example.org") << QStringList{};
        // One line that is not an address refuses the whole text, even though the first line is a
        // good address.
        QTest::newRow("an address among prose") << "text/plain" << QByteArray("http://a.example/\nsee above")
                                                << QStringList{};
        QTest::newRow("a single word") << "text/plain" << QByteArray("hello") << QStringList{};
        QTest::newRow("mail address") << "text/plain" << QByteArray("mailto:me@example.org") << QStringList{};
        QTest::newRow("another scheme") << "text/plain" << QByteArray("javascript://alert(1)") << QStringList{};
        // 300 is out of range for a part of an IPv4 address, so this text is not taken as a host.
        QTest::newRow("not an IPv4 address") << "text/plain" << QByteArray("300.1.2.3") << QStringList{};
        QTest::newRow("object text") << "text/plain" << QByteArray("[Object]\r\nType=0\r\nURL=http://a.example/\r\n")
                                     << QStringList{};
        QTest::newRow("nothing") << "text/plain" << QByteArray("  \n") << QStringList{};
    }
    // The static parser is called directly, with no window and no data directory.
    void addressesOfADrag() {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, addresses);
        QCOMPARE(gui::TOleDrop::DroppedAddresses(Mime(type, bytes).get()), addresses);
    }

    // A link from each kind of drag, dropped on the Projects tree, becomes a
    // Project of the selected folder, captioned with its address, not started.
    void dropMakesAProject_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("address");
        QTest::newRow("uri-list") << "text/uri-list" << QByteArray("http://example.org/dropped.html\r\n")
                                  << "http://example.org/dropped.html";
        QTest::newRow("x-moz-url") << "text/x-moz-url" << MozUrl("https://example.org/moz/\nA title")
                                   << "https://example.org/moz/";
        QTest::newRow("plain text") << "text/plain" << QByteArray("www.example.org/plain") << "http://www.example.org/plain";
        QTest::newRow("a file") << "text/uri-list" << QByteArray("file:///srv/pages/index.html")
                                << "file:///srv/pages/index.html";
    }
    void dropMakesAProject() {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, address);
        test::TempHome home;
        test::WriteProjectTree(kTree);
        ProjectTreeWindow w;
        // With a Project selected, its parent folder Beta receives the new Project, and the
        // Project is added after Two.
        w.click("Two");  // a Project selected: its folder receives
        const auto data = Mime(type, bytes);
        const DropResult result = DropOn(w.tree->viewport(), data.get());
        QVERIFY(result.enterAccepted);
        QVERIFY(result.dropAccepted);
        // The window answers the offer of copy and link with the link action.
        QCOMPARE(result.action, Qt::LinkAction);
        QCOMPARE(w.children("Beta"), (QStringList{"Two", address}));
        QCOMPARE(w.children("Alpha"), QStringList{"One"});
        TDClass* project = w.project(address);
        QVERIFY(project);
        QCOMPARE(QString::fromStdString(project->URL), address);
        // The new Project becomes the tree's current node.
        QCOMPARE(w.tree->CurrentNode(), project);
        QVERIFY(w.form->engine().Idle());  // nothing started
        // The tree is saved first, so the saved file can show the new Project under its folder.
        QVERIFY(w.form->SaveChanges());
        QVERIFY(test::SavedTree().contains("Beta/" + address));
    }

    // Links dropped on the status bar while the Map tab is in front land in
    // the selected folder too, with the default template's settings, and
    // the Projects tab comes to the front.
    void dropElsewhereOnTheWindow() {
        test::TempHome home;
        test::WriteProjectTree(kTree);
        ProjectTreeWindow w;
        QVERIFY(DefaultTemplate);
        // Changing the template's level shows that the dropped Projects take their settings from
        // it: each one gets level 7.
        DefaultTemplate->Lev = 7;
        // A folder is selected this time, so the drop goes into that folder itself.
        w.click("Alpha");
        auto* tabs = w.form->findChild<QTabWidget*>("pgcItem");
        // Tab 1 is put in front; after the drop the tree's tab must be in front again.
        tabs->setCurrentIndex(1);
        const auto data = Mime("text/uri-list", "http://a.example/\nhttp://b.example/\n");
        QVERIFY(DropOn(w.form->panels(), data.get()).dropAccepted);
        QCOMPARE(w.children("Alpha"), (QStringList{"One", "http://a.example/", "http://b.example/"}));
        QCOMPARE(w.project("http://b.example/")->Lev, 7);
        // The tree widget is itself the page of its tab, so it can be compared with currentWidget.
        QCOMPARE(tabs->currentWidget(), w.tree);
    }

    // Prose, a Project dragged out of the tree and, with AcceptDrop off,
    // any link show the no-drop cursor; letting go creates nothing.
    void refusedDrags_data() {
        QTest::addColumn<bool>("acceptDrop");
        QTest::addColumn<bool>("treeNode");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("prose") << true << false << "text/plain" << QByteArray("Copy this site tonight");
        QTest::newRow("mail link") << true << false << "text/uri-list" << QByteArray("mailto:me@example.org");
        QTest::newRow("a picture") << true << false << "image/png" << QByteArray("\x89PNG\r\n");
        // This row's type and bytes are empty, because the MIME data is taken from the tree's
        // model.
        QTest::newRow("a Project of the tree") << true << true << QString() << QByteArray();
        QTest::newRow("AcceptDrop off") << false << false << "text/uri-list" << QByteArray("http://example.org/");
    }
    void refusedDrags() {
        QFETCH(bool, acceptDrop);
        QFETCH(bool, treeNode);
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        test::TempHome home;
        test::WriteProjectTree(kTree);
        ProjectTreeWindow w;
        // This is set after the window is made and overrides the value set by init.
        Params.AcceptDrop = acceptDrop;
        w.click("One");
        // Both branches give a raw pointer to the same unique_ptr, which then owns and frees the
        // data.
        std::unique_ptr<QMimeData> data(treeNode ? w.model()->mimeData({w.model()->IndexOf(w.find("Two"))})
                                                 : Mime(type, bytes).release());
        // Over the status bar: the tree is not there to take its own node.
        const DropResult result = DropOn(w.form->panels(), data.get());
        // The enter event and the drop are both refused, and the two checks below show the tree
        // unchanged.
        QVERIFY(!result.enterAccepted);
        QVERIFY(!result.dropAccepted);
        QCOMPARE(w.children("Alpha"), QStringList{"One"});
        QCOMPARE(w.children("Beta"), QStringList{"Two"});
    }
};

QTEST_MAIN(TestDroppedLinks)
#include "test_dropped_links.moc"
