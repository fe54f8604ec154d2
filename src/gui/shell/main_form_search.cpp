// The main window's part in the search of the stored pages: Edit > "Find in
// Stored Pages..." opens the search dialog over the data directory's index,
// and a page found opens in the browser pane with the words marked.
#include "gui/browser/browse_address.h"
#include "gui/browser/browser_commands.h"
#include "gui/browser/browser_pane.h"
#include "gui/browser/found_words.h"
#include "gui/search/search_pages_dialog.h"
#include "gui/shell/main_form.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "search/search_index.h"
#include "shell/program_session.h"

#include <QFileInfo>
#include <QUrl>
#include <QWebEngineView>

namespace quarrow::gui {

namespace {

TDClass* projectOf(const ProjectTree& tree, const QString& iid) {
    bool number = false;
    const int id = iid.toInt(&number);
    if (!number) return nullptr;
    for (const auto& folder : tree.Folders)
        if (TDClass* project = folder->FindProject(id)) return project;
    return nullptr;
}

}  // namespace

void TMainForm::CreatePageSearch() {
    connect(m_actions.miEFindPages, &QAction::triggered, this, &TMainForm::miEFindPagesClick);
}

void TMainForm::miEFindPagesClick() {
    if (!m_pageSearch) {
        m_pageSearch = new TSearchPagesDialog(this);
        // The index is opened for each search, so pages stored meanwhile (by
        // this window or another process) are found at once.
        m_pageSearch->Search = [this](const TSearchRequest& request) {
            const QString file = SearchIndexFileOf(QString::fromStdString(m_session.dataDir()));
            TSearchResult result;
            if (!QFileInfo::exists(file)) {
                result.Error = tr("No stored page has been indexed yet. Pages are indexed as they are stored; "
                                  "\"quarrow-cli index\" indexes the copies made before.");
                return result;
            }
            const TSearchIndex index(file);
            if (!index.IsOpen()) {
                result.Error = tr("The index of the stored pages cannot be read now; try again in a moment.");
                return result;
            }
            return index.Search(request);
        };
        m_pageSearch->ProjectName = [this](const QString& iid) {
            const TDClass* project = projectOf(m_session.tree(), iid);
            return project ? QString::fromStdString(project->Caption) : QString();
        };
        m_pageSearch->OpenHit = [this](const TSearchHit& hit, const QStringList& terms) { OpenFoundPage(hit, terms); };
    }
    m_pageSearch->show();
    m_pageSearch->raise();
    m_pageSearch->activateWindow();
    m_pageSearch->FocusWords();
}

void TMainForm::OpenFoundPage(const TSearchHit& hit, const QStringList& terms) {
    TBrowserPane* pane = m_browser->ShowPane();
    if (!pane) return;
    if (!QFileInfo::exists(hit.StoredPath)) {
        pane->ShowNotice(tr("The stored copy of %1 is no longer there: %2").arg(hit.URL, hit.StoredPath));
        return;
    }
    const TDClass* project = projectOf(m_session.tree(), hit.ProjectIID);
    const QString address = QString::fromStdString(
        StoredPageAddress(hit.StoredPath.toStdString(), project ? project->FolderNode : nullptr));
    MarkFoundWordsOnLoad(pane->view(), QUrl(address), terms);
    pane->Navigate(address);
}

}  // namespace quarrow::gui
