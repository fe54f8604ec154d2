#pragma once
// The local web server's search: "/?search=WORDS[&page=N]" answers a page of
// the stored pages that hold the words, 50 a page, best first, each with its
// title linked to the stored copy on this server, its address, its Project
// and the found words marked in a snippet of its text.
#include <map>
#include <string>
#include <string_view>

namespace quarrow {

struct ProjectTree;
struct TSearchResult;

// The query of a search path, as a form sends it ("+" for a blank, "%xx"
// for other bytes): the words (UTF-8) and the page, counted from 1 (a
// missing, unreadable or out-of-range number is page 1).
struct TSearchQuery {
    std::string Words;
    int Page = 1;
};

// Results on one page.
inline constexpr int kSearchPageSize = 50;
// Pages past this one are never asked of the index.
inline constexpr int kMaxSearchPage = 10000;

// True for the paths of the search: "/?search=..." and "/?search".
bool IsSearchPath(std::string_view path);
TSearchQuery SearchQueryOf(std::string_view path);

// "/?search=" + the words as a form encodes them (+ "&page=" + page when
// page is not 1); not yet HTML-escaped.
std::string SearchPath(std::string_view words, int page = 1);

// What the results page shows of a Project, by its identifier (decimal):
// its caption, and the caption and download directory of its folder.
struct TSearchProject {
    std::string Caption;
    std::string FolderCaption;
    std::string FolderDir;
};
using TSearchProjects = std::map<std::string, TSearchProject>;

// Every Project of the tree that lies in a folder. Must run where the tree
// may be read (through the server's tree gate).
TSearchProjects SearchProjectsOf(const ProjectTree& tree);

// What the index said, for the page.
enum class TSearchState {
    Searched,    // result holds a page of hits (or none)
    NoIndex,     // there is no index file yet
    Unreadable,  // the index file could not be opened
    EmptyQuery,  // no words were given: nothing was searched
};

// The whole results page: the search field with the words, a line that
// says what was found, the hits in order (title linked to the stored copy,
// or shown unlinked when its Project or file is unknown here; address;
// Project; snippet with the words in <mark>), and links to the previous and
// next page. A query the index could not read (result.Error) says why.
// Every text is HTML-escaped.
std::string SearchResultsPage(const TSearchQuery& query, TSearchState state, const TSearchResult& result,
                              const TSearchProjects& projects);

}  // namespace quarrow
