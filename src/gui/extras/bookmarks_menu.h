#pragma once
// The "Import &Favorites" sub-menu of the File menu: the bookmarks of the
// user's browsers, read once per run on a thread of its own (the core's
// bookmark readers) and turned into menus on the window's thread.
#include "extras/bookmarks/bookmark_places.h"
#include "extras/bookmarks/bookmark_sources.h"

#include <QObject>

#include <functional>
#include <memory>

class QMenu;
class QThread;
class QWidget;

namespace quarrow::gui {

using BookmarkChosen = std::function<void(const QString& caption, const QString& url)>;

// Reads the bookmark sources on its own thread; named "Bookmarks".
class TBookmarks : public QObject {
    Q_OBJECT
public:
    explicit TBookmarks(QObject* owner);
    // Waits for the reading thread: it touches nothing of the window, and
    // reading local files ends soon.
    ~TBookmarks() override;

    // Starts reading the places; OnRead follows on this object's thread.
    void Start(BookmarkPlaces places, int maxItems);
    std::function<void(const BookmarkMenu& menu)> OnRead;
    // True once OnRead has been called.
    bool Done() const { return m_done; }

signals:
    // After OnRead: the reading is over.
    void Finished();

private:
    QThread* m_thread = nullptr;
    std::shared_ptr<BookmarkMenu> m_result;
    bool m_done = false;
};

// The most entries one menu level shows before ">>", for the screen of
// widget (0: no limit).
int BookmarkMenuLimit(const QWidget* widget);

// Fills menu with entries: folders and ">>" become sub-menus, bookmarks
// items whose hint is the address and which call chosen with their caption
// and address, "-" a separator.
void FillBookmarkMenu(QMenu* menu, const std::vector<BookmarkNode>& entries, const BookmarkChosen& chosen);

}  // namespace quarrow::gui
