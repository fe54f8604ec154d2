#pragma once
// Three of the pages the local web server makes itself: the Project list
// ("/", with the search field), the statistics of one Project ("/?exec/" +
// identifier) and the echo of the request ("/?browser"); their head and foot
// serve the search results too (search_page.h). The first two read the
// Project tree and must run where the tree may be read (the web server calls
// them through its tree gate); all put their texts in HTML-escaped.
#include "platform/date_time.h"

#include <string>
#include <string_view>

namespace quarrow {

struct ProjectTree;

// The folders of the tree as collapsible blocks (numbered Out0, Out1, ...
// depth first, each hidden until clicked), every Project a link to its
// statistics page. Projects outside any folder are not listed.
std::string ProjectsPage(const ProjectTree& tree);

// The name (linked to the stored start page), address, times and counters
// of the last download of the Project with identifier iid. Only Projects
// inside a folder are found; for any other number the page has its head,
// title and foot only.
std::string StatisticsPage(const ProjectTree& tree, int iid);

// "<html><pre>" + the request as received, HTML-escaped + "</pre></html>".
std::string RequestEchoPage(std::string_view request);

// The time from start to end as the statistics page shows it: whole days,
// " days ", then the rest as "hh:nn:ss" ("1 days 02:03:04").
std::string ElapsedText(TDateTime start, TDateTime end);

// The head of the generated pages, up to and including the body tag:
// headExtra goes into the head before the title (a character set),
// styleExtra at the end of the style rules.
std::string PageHead(std::string_view headExtra = {}, std::string_view styleExtra = {});

// The program title in the heading's font, left open ("</font>" follows).
std::string HeadingFont();

// The search field of the Project list and the results page, words (as
// the user typed them, UTF-8) filled in. It sends "/?search=" + the words,
// encoded as UTF-8 whatever the page's character set.
std::string SearchForm(std::string_view words);

// The maker's notice in the foot of every generated page.
inline constexpr const char* kMakerNotice = " &middot; Served by Quarrow, the offline reader";

// The foot of the generated pages: the program title and the maker's
// notice, closing the body and the page.
std::string PageFoot();

}  // namespace quarrow
