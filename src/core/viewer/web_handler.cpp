/*
 * Turns one parsed request into a reply through send: the Project list and statistics pages,
 * search results, the request echo, built-in images, and otherwise a stored file or folder. Each
 * look at the Project tree goes through the gate with the cancel flag, and the error reply goes
 * out whenever the gate gives up. Generated pages go out as a header sent with more set, then the
 * body.
 */
#include "viewer/web_handler.h"

#include "platform/ascii_case.h"
#include "search/search_index.h"
#include "viewer/builtin_images.h"
#include "viewer/project_pages.h"
#include "viewer/request_mapping.h"
#include "viewer/search_page.h"
#include "viewer/tree_gate.h"
#include "viewer/web_replies.h"
#include "viewer/web_request.h"

#include <QFileInfo>

namespace quarrow {

namespace {

constexpr std::string_view kExecPrefix = "/?exec/";

// The body goes out only if the header was sent; once the client is gone, nothing more is written.
void sendPage(const std::string& page, const TSendBytes& send) {
    if (send(PageReplyHeader(page.size()), true)) send(page, false);
}

// The index is opened for each search on the connection's own thread, so
// the window's thread only lends the Project names, and a file that another
// process has just rebuilt is read as it is now.
void answerSearch(const TWebRequest& request, TTreeGate& gate, const std::atomic<bool>& cancel,
                  const TSendBytes& send, const std::string& indexFile) {
    const TSearchQuery query = SearchQueryOf(request.Path);
    TSearchProjects projects;
    // Only the Project names are taken under the gate; the index is searched afterwards, off the
    // tree's thread.
    if (!gate.Read([&](const ProjectTree& tree) { projects = SearchProjectsOf(tree); }, cancel)) {
        send(ErrorReply(), false);
        return;
    }
    TSearchResult result;
    TSearchState state = TSearchState::Searched;
    const QString file = QString::fromStdString(indexFile);
    // A query of blanks alone counts as empty and never opens the index; a missing or unset index
    // file gives NoIndex instead.
    if (QString::fromStdString(query.Words).trimmed().isEmpty()) {
        state = TSearchState::EmptyQuery;
    } else if (file.isEmpty() || !QFileInfo::exists(file)) {
        state = TSearchState::NoIndex;
    } else {
        const TSearchIndex index(file);
        if (index.IsOpen()) {
            TSearchRequest search;
            search.Words = QString::fromStdString(query.Words);
            // Page numbers start at 1, so page 1 starts at offset 0 and page 3 skips two full
            // pages of hits.
            search.Offset = (query.Page - 1) * kSearchPageSize;
            search.Limit = kSearchPageSize;
            result = index.Search(search);
        } else {
            state = TSearchState::Unreadable;
        }
    }
    sendPage(SearchResultsPage(query, state, result, projects), send);
}

}  // namespace

void AnswerRequest(const TWebRequest& request, TTreeGate& gate, TLastGoodDir& lastGoodDir,
                   const std::atomic<bool>& cancel, const TSendBytes& send, const std::string& searchIndexFile) {
    if (!EqualsNoCase(request.Method, "get") || request.Path.empty()) {
        send(ErrorReply(), false);
        return;
    }
    const std::string& path = request.Path;
    // The generated pages, search, echo and images are checked before stored paths, so no stored
    // path can shadow them.
    if (path == "/" || path.compare(0, kExecPrefix.size(), kExecPrefix) == 0) {
        std::string page;
        const bool list = path == "/";
        // A text after "/?exec/" that is no number gives -1, which is passed on to StatisticsPage
        // as it is.
        const int iid = list ? 0 : ExecNumberOf(std::string_view(path).substr(kExecPrefix.size()));
        const bool made = gate.Read(
            [&](const ProjectTree& tree) { page = list ? ProjectsPage(tree) : StatisticsPage(tree, iid); }, cancel);
        if (made) sendPage(page, send);
        else send(ErrorReply(), false);
        return;
    }
    if (IsSearchPath(path)) {
        answerSearch(request, gate, cancel, send, searchIndexFile);
        return;
    }
    if (path == "/?browser") {
        sendPage(RequestEchoPage(request.Text), send);
        return;
    }
    const std::string_view image = BuiltinImage(path);
    if (!image.empty()) {
        if (send(ImageReplyHeader(image.size()), true)) send(image, false);
        return;
    }
    TServeContext context;
    // The serving context is copied out under the gate, so reading the file and sending it happen
    // without holding the tree's thread.
    if (!gate.Read([&](const ProjectTree& tree) { context = ServeContextOf(tree); }, cancel)) {
        send(ErrorReply(), false);
        return;
    }
    ServeStoredPath(request, context, lastGoodDir, send);
}

}  // namespace quarrow
