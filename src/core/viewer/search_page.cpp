/*
 * Parses and builds the search paths of the local web server and renders its results page.
 * SearchQueryOf turns a path accepted by IsSearchPath into words and a page. SearchPath builds
 * such a path back for the pager. SearchProjectsOf snapshots the tree's Projects by identifier.
 * SearchResultsPage joins that snapshot with the hits to link each one to its stored copy, inside
 * the head, search field and foot of the Project pages.
 */
#include "viewer/search_page.h"

#include "platform/percent_escapes.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "engine/urls/url_mapping.h"
#include "search/search_index.h"
#include "viewer/html_text.h"
#include "viewer/project_pages.h"
#include "viewer/stored_link.h"

#include <algorithm>
#include <charconv>

namespace quarrow {

namespace {

constexpr std::string_view kSearchPrefix = "/?search";

// A form's value: "+" is a blank, then "%xx" escapes.
std::string formDecode(std::string_view text) {
    std::string plain(text);
    // Plus signs are replaced before decoding, so "%2B" survives as a literal plus: "a+b%2Bc"
    // gives "a b+c".
    for (char& c : plain)
        if (c == '+') c = ' ';
    return DecodePercent(plain);
}

int pageNumberOf(std::string_view text) {
    int page = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
    // The whole text must be a number from 1 to kMaxSearchPage. "3x", "0", "-2" and an overflowing
    // value all give page 1.
    if (error != std::errc() || end != text.data() + text.size() || page < 1 || page > kMaxSearchPage) return 1;
    return page;
}

// This is the escaper MarkSnippet applies to snippet text, reusing HtmlEscape through UTF-8.
QString htmlEscaped(const QString& text) { return QString::fromStdString(HtmlEscape(text.toStdString())); }

constexpr const char* kSearchStyle =
    "div.Results { margin: 0 20px; font-size: 10pt; line-height: 14pt }\r\n"
    "li.Hit      { margin-bottom: 10px }\r\n"
    "a.Title     { font-weight: bold }\r\n"
    "span.Address { color: #2E6B30 }\r\n"
    "span.Project { color: #4E4E4E }\r\n"
    "mark        { background: #FFE066; color: black }\r\n";

std::string hitItem(const TSearchHit& hit, const TSearchProjects& projects) {
    const std::string url = hit.URL.toStdString();
    const std::string title = hit.Title.trimmed().isEmpty() ? url : hit.Title.toStdString();
    const auto project = projects.find(hit.ProjectIID.toStdString());
    std::string link;
    // A Project missing from the snapshot, or a path outside its folder's directory
    // (StoredFileLink gives ""), leaves the title unlinked.
    if (project != projects.end())
        link = StoredFileLink(hit.StoredPath.toStdString(), project->second.FolderCaption, project->second.FolderDir);
    std::string item = "<li class=Hit>";
    if (link.empty()) item += "<span class=Title>" + HtmlEscape(title) + "</span>";
    else item += "<a class=Title href=\"" + HtmlEscape(link) + "\">" + HtmlEscape(title) + "</a>";
    item += "<br>\r\n<span class=Address>" + HtmlEscape(url) + "</span>";
    if (project != projects.end()) item += " &middot; <span class=Project>" + HtmlEscape(project->second.Caption) + "</span>";
    item += "<br>\r\n<span class=Snippet>" +
            MarkSnippet(hit.Snippet, QStringLiteral("<mark>"), QStringLiteral("</mark>"), &htmlEscaped).toStdString() +
            "</span></li>\r\n";
    return item;
}

std::string pager(const TSearchQuery& query, bool more) {
    std::string links;
    // Previous appears only past page 1, and Next only when the index reported more hits. Escaping
    // turns the "&" before page into "&amp;" for the attribute.
    if (query.Page > 1)
        links += "<a href=\"" + HtmlEscape(SearchPath(query.Words, query.Page - 1)) + "\" rel=\"prev\">&laquo; Previous</a>";
    if (more) {
        if (!links.empty()) links += " &nbsp; ";
        links += "<a href=\"" + HtmlEscape(SearchPath(query.Words, query.Page + 1)) + "\" rel=\"next\">Next &raquo;</a>";
    }
    return links.empty() ? std::string() : "<p class=Pager>" + links + "</p>\r\n";
}

}  // namespace

bool IsSearchPath(std::string_view path) {
    // The prefix must end the path or be followed by "=" or "&", so "/?searching" is not a search.
    return path.starts_with(kSearchPrefix) &&
           (path.size() == kSearchPrefix.size() || path[kSearchPrefix.size()] == '=' || path[kSearchPrefix.size()] == '&');
}

TSearchQuery SearchQueryOf(std::string_view path) {
    TSearchQuery query;
    bool wordsSeen = false, pageSeen = false;
    // min guards a path shorter than the "/?" it skips.
    std::string_view rest = path.substr(std::min<std::size_t>(2, path.size()));  // after "/?"
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        const std::string key = formDecode(pair.substr(0, equals));
        // A pair without "=" has an empty value; keys other than search and page are ignored.
        const std::string_view value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
        // The first of each counts, as a form never sends two.
        if (key == "search" && !wordsSeen) {
            query.Words = formDecode(value);
            wordsSeen = true;
        } else if (key == "page" && !pageSeen) {
            query.Page = pageNumberOf(formDecode(value));
            pageSeen = true;
        }
    }
    return query;
}

std::string SearchPath(std::string_view words, int page) {
    // Blanks pass the encoding and then become "+". A typed "+" is not in the kept set, so it is
    // escaped and reads back as a plus.
    std::string path = "/?search=" + PercentEncode(words, "-._~ ");
    for (char& c : path)
        if (c == ' ') c = '+';
    // Page 1 is left out, so the path matches what the search form sends.
    if (page != 1) path += "&page=" + std::to_string(page);
    return path;
}

TSearchProjects SearchProjectsOf(const ProjectTree& tree) {
    TSearchProjects projects;
    const auto add = [&](const TDContainer& folder) {
        for (const auto& child : folder.Children)
            if (const auto* project = dynamic_cast<const TDClass*>(child.get()))
                projects[std::to_string(project->IID)] = {project->Caption, folder.Caption, FolderDir(&folder)};
    };
    for (const auto& top : tree.Folders) {
        add(*top);
        top->ForEachNode([&](TDVClass& node) {
            if (const auto* sub = dynamic_cast<const TDContainer*>(&node)) add(*sub);
        });
    }
    return projects;
}

std::string SearchResultsPage(const TSearchQuery& query, TSearchState state, const TSearchResult& result,
                              const TSearchProjects& projects) {
    std::string page = PageHead("<meta charset=\"utf-8\">", kSearchStyle);
    page += "<div style=\"position:relative; left:10; top:10; width:90%; height=+30px;\" id=DivRule>"
            "<a href=\"/\" style=\"text-decoration: none\">" +
            HeadingFont() + "</font></a></div>\r\n";
    page += SearchForm(query.Words);
    page += "<div class=Results>\r\n";
    const std::string words = "<b>" + HtmlEscape(query.Words) + "</b>";
    // The index states are checked first; result is read only when a search ran.
    if (state == TSearchState::EmptyQuery) {
        page += "<p>Type the words to find in the stored pages. A phrase in quotes (&quot;offline reader&quot;) "
                "finds its words side by side; a word with a star (read*) finds every word that begins so.</p>\r\n";
    } else if (state == TSearchState::NoIndex) {
        page += "<p>No stored page has been indexed yet. Pages are indexed as they are stored; "
                "&quot;quarrow-cli index&quot; indexes the copies made before.</p>\r\n";
    } else if (state == TSearchState::Unreadable) {
        page += "<p>The index of the stored pages cannot be read now; try again in a moment.</p>\r\n";
    } else if (!result.Error.isEmpty()) {
        page += "<p>The words " + words + " could not be read: " + HtmlEscape(result.Error.toStdString()) + "</p>\r\n";
    } else if (result.Hits.isEmpty()) {
        // An empty later page says "No more" and still links back to the previous one.
        page += (query.Page > 1 ? "<p>No more stored pages hold " : "<p>No stored page holds ") + words + ".</p>\r\n";
        page += pager(query, false);
    } else {
        // Numbering continues across pages: page 3 with 20 hits shows 101–120, and the list starts
        // at 101.
        const long long first = static_cast<long long>(query.Page - 1) * kSearchPageSize + 1;
        const long long last = first + result.Hits.size() - 1;
        page += "<p>Results " + std::to_string(first) + "&ndash;" + std::to_string(last) + " for " + words + ":</p>\r\n";
        page += "<ol class=Hits start=" + std::to_string(first) + ">\r\n";
        for (const TSearchHit& hit : result.Hits) page += hitItem(hit, projects);
        page += "</ol>\r\n";
        page += pager(query, result.More);
    }
    page += "</div>";
    page += PageFoot();
    return page;
}

}  // namespace quarrow
