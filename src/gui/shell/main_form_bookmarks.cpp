// The "Import &Favorites" sub-menu: read once per run, when the window is
// first shown, on a thread of its own; put into the File menu (second place)
// only when it is complete, and never once the window is closing.
#include "gui/shell/main_form.h"

#include "config/ui_strings.h"
#include "extras/bookmarks/bookmark_places.h"
#include "gui/extras/bookmarks_menu.h"
#include "gui/projects/project_commands.h"
#include "shell/program_session.h"

#include <QMenu>
#include <QMenuBar>

namespace quarrow::gui {

void TMainForm::StartBookmarkImport() {
    if (findChild<TBookmarks*>("Bookmarks")) return;
    auto* bookmarks = new TBookmarks(this);
    bookmarks->OnRead = [this](const BookmarkMenu& read) {
        if (m_closing) return;
        for (const std::string& line : read.log) Log(QString::fromStdString(line));
        QMenu* file = menuBar()->findChild<QMenu*>("miFile");
        if (!file) return;
        auto* ifav = new QMenu(QString::fromStdString(UIString(52)), file);
        ifav->setObjectName("IFav");
        ifav->setAccessibleName(ifav->title().remove('&'));
        FillBookmarkMenu(ifav, read.sources,
                         [this](const QString& caption, const QString& url) { BookmarksURL(caption, url); });
        // Nothing found: the item is there, greyed, so the user sees it was looked for.
        ifav->menuAction()->setEnabled(!read.sources.empty());
        file->insertMenu(file->actions().value(1), ifav);
    };
    // The settings store belongs to this thread: the places are found here.
    bookmarks->Start(LocateBookmarkPlaces(m_session.registry()), BookmarkMenuLimit(this));
}

void TMainForm::BookmarksURL(const QString& caption, const QString& url) { m_commands->AddBookmarkProject(caption, url); }

}  // namespace quarrow::gui
