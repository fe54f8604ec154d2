/*
 * Builds the server's Project pages. PageHead, HeadingFont and PageFoot frame every page.
 * ProjectsPage writes each folder tree as nested blocks through folderBlocks and adds a script
 * that shows or hides a block on click. StatisticsPage finds a Project by IID and shows its
 * addresses, last run times and counters. The counter n is shared across all folderBlocks calls of
 * one page so that element ids differ.
 */
#include "viewer/project_pages.h"

#include "platform/ascii_case.h"
#include "platform/percent_escapes.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "config/ui_strings.h"
#include "viewer/html_text.h"

#include <QLocale>

#include <cmath>
#include <cstdio>

namespace quarrow {

std::string PageHead(std::string_view headExtra, std::string_view styleExtra) {
    // headExtra goes into the head before the title; styleExtra is appended to the built-in style
    // rules.
    return std::string("<html><head>") + std::string(headExtra) + "<title>" + kApplicationTitle +
           "</title></head><style>\r\n"
           "body    { background : white; color : black; margin: 0 }\r\n"
           "body    { font-family: Verdana, Arial Cyr, sans-serif; font-size: 8pt; line-height: 12pt }\r\n"
           "table   { font-family: Verdana, Arial Cyr, sans-serif; font-size: 8pt; line-height: 12pt }\r\n"
           "div.Offscreen     { display:none }\r\n"
           "span.Offscreen    { display:none }\r\n"
           "span.BulletNumber { font-size: x-large; font-weight: bold; color: #66ccff }\r\n"
           "span.BulletText   { font-size: x-small; font-weight: bold; letter-spacing: -1pt; text-align:center}\r\n" +
           std::string(styleExtra) + "</style>\r\n<body LINK=#4E4E4E VLINK=#4E4E4E>\r\n";
}

std::string HeadingFont() {
    // The font element is left open; callers close it with "</font>".
    return std::string("<font style=\"font-size: 14pt; font-family: Verdana, Arial, sans-serif; color: #4E4E4E;  "
                       "line-height: 14pt\" >") +
           kApplicationTitle;
}

std::string SearchForm(std::string_view words) {
    // The form sends a GET to "/" with field search; words are escaped so a query shown again
    // stays an attribute value.
    return "<form action=\"/\" method=\"get\" accept-charset=\"utf-8\" role=\"search\" style=\"margin: 12px 20px\">"
           "<label for=\"search\">Find in stored pages:</label> "
           "<input type=\"search\" id=\"search\" name=\"search\" size=\"40\" value=\"" +
           HtmlEscape(words) + "\"> <input type=\"submit\" value=\"Find\"></form>\r\n";
}

namespace {

// A click on an element of class Outline shows or hides the element whose id
// is the clicked one's followed by "details".
constexpr const char* kOutlineScript =
    "<script language=JavaScript>\r\n"
    "function clickHandler() {\r\n"
    "  var targetId, srcElement, targetElement;\r\n"
    "  srcElement = window.event.srcElement;\r\n"
    "  if (srcElement.className == \"Outline\") {\r\n"
    "    targetId = srcElement.id + \"details\";\r\n"
    "    targetElement = document.all(targetId);\r\n"
    "    if (targetElement.style.display == \"none\") {\r\n"
    "    targetElement.style.display = \"\";\r\n"
    " } else {\r\n"
    "    targetElement.style.display = \"none\";\r\n"
    " }\r\n"
    "}\r\n"
    "}\r\n"
    "document.onclick = clickHandler;\r\n"
    "</script>";

// Writes the block of folder and, inside it, the blocks of its sub-folders.
// Deep trees are walked with an explicit stack.
void folderBlocks(const TDContainer& top, int& n, std::string& page) {
    // Each frame keeps its folder and the index of the next child to write.
    struct Frame {
        const TDContainer* Folder;
        std::size_t Next;
    };
    const auto open = [&](const TDContainer& folder) {
        // The span, the u and the div share the id prefix, so a click on the picture or the
        // caption toggles the div whose id ends in "details".
        const std::string id = "Out" + std::to_string(n++);
        page += "\r\n<span id=" + id + " class=Outline style=\"cursor: hand; \"><img src=\"/folder.gif\"> </span><u id=" +
                id + " class=Outline style=\"cursor: hand; \">" + HtmlEscape(folder.Caption) + "</u><div id=" + id +
                "details style=\"display:None; position:relative; left:16;\">\r\n";
    };
    std::vector<Frame> stack;
    open(top);
    stack.push_back({&top, 0});
    // Children come out depth first, as recursion would give, but without call-stack depth; a
    // frame with no children left closes its div and is popped.
    while (!stack.empty()) {
        // frame is not used after the push_back below, which may move the stack's elements.
        Frame& frame = stack.back();
        if (frame.Next >= frame.Folder->Children.size()) {
            page += "</div><br>\r\n";
            stack.pop_back();
            continue;
        }
        const TDVClass* child = frame.Folder->Children[frame.Next++].get();
        // Children that are neither TDContainer nor TDClass are skipped.
        if (const auto* sub = dynamic_cast<const TDContainer*>(child)) {
            open(*sub);
            stack.push_back({sub, 0});
        } else if (const auto* project = dynamic_cast<const TDClass*>(child)) {
            page += "<img src=/start.gif border=0><a href=\"/?exec/" + std::to_string(project->IID) + "\">" +
                    HtmlEscape(project->Caption) + "</a><br>\r\n";
        }
    }
}

// The start page of a Project as seen from its statistics page: the folder
// caption (encoded, as one segment), then the address as the store lays it out.
std::string storedStartLink(const std::string& caption, const std::string& url) {
    std::string stored;
    if (StartsWithNoCase(url, "ftp://"))
        stored = "ftp@" + url.substr(6);
    else
        stored = url.size() > 7 ? url.substr(7) : std::string();
    // The caption is encoded as a single path segment so its own "/" cannot split it.
    return EncodePathSegment(caption) + "/" + stored;
}

std::string dateTimeText(TDateTime value) {
    const QDateTime dt = FromDateTime(value);
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // QString::remove drops every "t" in the format, the Qt letter for the time zone.
    timeFormat.remove(QLatin1Char('t'));  // no time zone: stored times are local times without one
    return (locale.toString(dt.date(), QLocale::ShortFormat) + " " + locale.toString(dt.time(), timeFormat.trimmed()))
        .toStdString();
}

}  // namespace

std::string PageFoot() {
    return std::string("\r\n<hr><font size=-2><i><b>") + kApplicationTitle + "</b>" + kMakerNotice +
           "</i></font></body></html>";
}

std::string ElapsedText(TDateTime start, TDateTime end) {
    // TDateTime counts days, so the difference times 86400000 is milliseconds. Example: 1.25 days
    // gives 108000000 ms, 1 day and 21600 s, "1 days 06:00:00".
    const long long ms = std::llround((end - start) * 86400000.0);
    const long long days = ms / 86400000;
    const long long rest = (ms % 86400000) / 1000;
    char clock[16];
    // Hours stay below 24 after the days are taken out, so 16 bytes hold "hh:mm:ss".
    std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", rest / 3600, rest / 60 % 60, rest % 60);
    return std::to_string(days) + " days " + clock;
}

std::string ProjectsPage(const ProjectTree& tree) {
    std::string page = PageHead();
    page += "<div style=\"position:relative; left:10; top:10; width:90%; height=+30px;\" id=DivRule>" + HeadingFont() +
            "</font></div>\r\n";
    page += SearchForm({});
    page += "<div id=Out0 style=\"position:relative; left:20; top:+5px; width:90%;\" >";
    int n = 0;
    // n carries on across top folders, keeping every block id unique within the page.
    for (const auto& folder : tree.Folders) folderBlocks(*folder, n, page);
    page += kOutlineScript;
    page += PageFoot();
    return page;
}

std::string StatisticsPage(const ProjectTree& tree, int iid) {
    std::string page = PageHead() + HeadingFont() + "</font>\r\n";
    const TDClass* found = nullptr;
    const TDContainer* folderOf = nullptr;
    // lookIn checks only a folder's direct children and does nothing once a match is found.
    const auto lookIn = [&](const TDContainer& folder) {
        if (found) return;
        for (const auto& child : folder.Children) {
            const auto* p = dynamic_cast<const TDClass*>(child.get());
            if (p && p->IID == iid) {
                found = p;
                folderOf = &folder;
                return;
            }
        }
    };
    for (const auto& top : tree.Folders) {
        lookIn(*top);
        // Every container below top is searched through ForEachNode; the first match wins.
        top->ForEachNode([&](TDVClass& node) {
            if (const auto* sub = dynamic_cast<const TDContainer*>(&node)) lookIn(*sub);
        });
        if (found) break;
    }
    // An unknown IID gives a page with only the heading and the footer.
    if (found) {
        const TDClass& p = *found;
        page += "<p><b>Project name:</b> <a href=\"" + HtmlEscape(storedStartLink(folderOf->Caption, p.URL)) + "\">" +
                HtmlEscape(p.Caption) + "</a><br>\r\n";
        page += "<b>Original URL:</b> <a href=\"" + HtmlEscape(p.URL) + "\">" + HtmlEscape(p.URL) + "</a><p>\r\n";
        // LastStart 0 means the Project never ran; a LastEnd not after LastStart is shown as a run
        // still in progress.
        if (p.LastStart != 0) {
            page += "<b>Download last time started:</b> " + HtmlEscape(dateTimeText(p.LastStart)) + "<br>";
            if (p.LastEnd > p.LastStart)
                page += "<b>Finished:</b> " + HtmlEscape(dateTimeText(p.LastEnd)) + "<br><b>Elapsed time:</b> " +
                        ElapsedText(p.LastStart, p.LastEnd) + ".<p>";
            else
                page += "<b>Still downloading...</b><p>";
        } else {
            page += "<b>Project was not downloaded.</b><p>";
        }
        const auto row = [](const char* label, int value) {
            return std::string("<tr><td><b>") + label + "</b></td><td> " + std::to_string(value) + "</td></tr>";
        };
        // The six counters come straight from the Project's S200, S304, SPar, S400, SErr and SAbr
        // fields.
        page += "<b>Last Download statistics:</b><br><table>" + row("Downloaded files:", p.S200) +
                row("Not modified:", p.S304) + row("Parsed files:", p.SPar) + row("Not found:", p.S400) +
                row("Error while downloading:", p.SErr) + row("Aborted/Limited:", p.SAbr) + "</table>";
    }
    page += PageFoot();
    return page;
}

std::string RequestEchoPage(std::string_view request) {
    // The request is escaped so that it shows as plain text inside the pre element.
    return "<html><pre>" + HtmlEscape(request) + "</pre></html>";
}

}  // namespace quarrow
