/*
 * Reads the user's browser bookmarks on a low-priority worker thread and turns the result into Qt
 * menus. Start gives the worker a shared result object that both the thread's task and the
 * finished handler hold, so neither side can outlive it. The thread's finished signal reaches this
 * object's own thread, where OnRead runs, Done becomes true and Finished is emitted, in that
 * order. BookmarkMenuLimit measures one menu line on the widget's screen to cap a level's entries,
 * and FillBookmarkMenu builds menus recursively from the node tree.
 */
#include "gui/extras/bookmarks_menu.h"

#include "gui/extras/places_sqlite.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QThread>
#include <QWidget>

namespace quarrow::gui {

TBookmarks::TBookmarks(QObject* owner) : QObject(owner) { setObjectName("Bookmarks"); }

TBookmarks::~TBookmarks() {
    // The thread is a child of this object and is deleted with it, and a QThread must not be
    // destroyed while it still runs.
    if (m_thread) m_thread->wait();
}

void TBookmarks::Start(BookmarkPlaces places, int maxItems) {
    // Only one read per object: any later Start is ignored, even after the first read has ended.
    if (m_thread) return;
    m_result = std::make_shared<BookmarkMenu>();
    m_thread = QThread::create([result = m_result, places = std::move(places), maxItems] {
        *result = ReadBookmarkSources(places, ReadPlacesSqlite, maxItems);
    });
    m_thread->setParent(this);
    m_thread->setObjectName("Bookmarker");
    connect(m_thread, &QThread::finished, this, [this] {
        if (OnRead) OnRead(*m_result);
        m_done = true;
        emit Finished();
    });
    m_thread->start(QThread::LowPriority);
}

int BookmarkMenuLimit(const QWidget* widget) {
    const QScreen* screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen) return 0;
    // A throwaway menu gives the real height of one item in the current style; "Xg" has both a
    // tall letter and a descender.
    QMenu probe;
    QAction* line = probe.addAction(QStringLiteral("Xg"));
    // No screen at all yields 0, which callers take as no limit.
    return MenuLevelLimit(screen->availableGeometry().height(), probe.actionGeometry(line).height());
}

void FillBookmarkMenu(QMenu* menu, const std::vector<BookmarkNode>& entries, const BookmarkChosen& chosen) {
    menu->setToolTipsVisible(true);
    for (const BookmarkNode& entry : entries) {
        // A title's "&" is shown, not taken as the item's shortcut letter.
        const QString caption = QString::fromStdString(entry.caption);
        const QString shown = QString(caption).replace('&', "&&");
        switch (entry.kind) {
        case BookmarkNode::Kind::Folder:
        case BookmarkNode::Kind::Overflow: {
            QMenu* sub = menu->addMenu(shown);
            // The accessible name keeps the single "&", so a screen reader hears the title as
            // written.
            sub->setAccessibleName(caption);
            FillBookmarkMenu(sub, entry.children, chosen);
            break;
        }
        case BookmarkNode::Kind::Separator: menu->addSeparator(); break;
        case BookmarkNode::Kind::Bookmark: {
            const QString url = QString::fromStdString(entry.url);
            QAction* item = menu->addAction(shown);
            item->setToolTip(url);
            item->setStatusTip(url);
            // The lambda holds copies of caption and url, so it stays valid after entries is gone;
            // the menu as context drops the connection when the menu is deleted.
            QObject::connect(item, &QAction::triggered, menu, [chosen, caption, url] {
                // Bookmarks without an address, or with no callback, do nothing when chosen.
                if (chosen && !url.isEmpty()) chosen(caption, url);
            });
            break;
        }
        }
    }
}

}  // namespace quarrow::gui
