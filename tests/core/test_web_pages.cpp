// The pages the local web server makes itself (the Project list, the
// statistics of a Project, the echo of the request), its four built-in
// images, and which reply each request path gets.
#include "platform/date_time.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "viewer/builtin_images.h"
#include "viewer/project_pages.h"
#include "viewer/request_mapping.h"
#include "viewer/tree_gate.h"
#include "viewer/web_handler.h"
#include "viewer/web_replies.h"
#include "viewer/web_request.h"

#include <QLocale>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <utility>

using namespace quarrow;

namespace {

// Turns a std::string page into a QByteArray, so that QCOMPARE shows the bytes of both sides when
// they differ.
QByteArray b(const std::string& s) { return QByteArray::fromStdString(s); }

std::unique_ptr<TDClass> project(int iid, const std::string& caption, const std::string& url = "http://example.com/") {
    auto p = std::make_unique<TDClass>();
    p->IID = iid;
    p->Caption = caption;
    p->URL = url;
    return p;
}

// Builds a folder that carries only a caption; children are added later with AddChild and are
// owned by the folder through unique_ptr.
std::unique_ptr<TDContainer> folder(const std::string& caption) {
    auto f = std::make_unique<TDContainer>();
    f->Caption = caption;
    return f;
}

// Sites (Projects 1 and 2, sub-folder News with Project 3), then Other
// (Project 4).
ProjectTree sampleTree() {
    // News is moved into Sites only after Project 2, so Sites holds One, Two and News in that
    // order, and projectsPage depends on that order.
    ProjectTree tree;
    auto sites = folder("Sites");
    sites->AddChild(project(1, "One", "http://one.example/"));
    sites->AddChild(project(2, "Two"));
    auto news = folder("News");
    news->AddChild(project(3, "Three"));
    sites->AddChild(std::move(news));
    tree.Folders.push_back(std::move(sites));
    auto other = folder("Other");
    other->AddChild(project(4, "Four"));
    tree.Folders.push_back(std::move(other));
    return tree;
}

// The frame that every generated page starts with. projectsPage and the statistics tests build
// their expected bytes from it, so a change to the served head has to be repeated here.
const QByteArray kHead =
    "<html><head><title>Mirevon Quarrow 1.1</title></head><style>\r\n"
    "body    { background : white; color : black; margin: 0 }\r\n"
    "body    { font-family: Verdana, Arial Cyr, sans-serif; font-size: 8pt; line-height: 12pt }\r\n"
    "table   { font-family: Verdana, Arial Cyr, sans-serif; font-size: 8pt; line-height: 12pt }\r\n"
    "div.Offscreen     { display:none }\r\n"
    "span.Offscreen    { display:none }\r\n"
    "span.BulletNumber { font-size: x-large; font-weight: bold; color: #66ccff }\r\n"
    "span.BulletText   { font-size: x-small; font-weight: bold; letter-spacing: -1pt; text-align:center}\r\n"
    "</style>\r\n<body LINK=#4E4E4E VLINK=#4E4E4E>\r\n";
// The heading font that every page opens. Each caller closes the font tag itself: inside a div on
// the Project list, and directly on the statistics page.
const QByteArray kHeading =
    "<font style=\"font-size: 14pt; font-family: Verdana, Arial, sans-serif; color: #4E4E4E;  line-height: 14pt\" >"
    "Mirevon Quarrow 1.1";
// The closing line shared by the generated pages; folderListing in the request tests only looks
// for its served-by text.
const QByteArray kFoot = "\r\n<hr><font size=-2><i><b>Mirevon Quarrow 1.1</b> &middot; Served by Quarrow, the offline "
                         "reader</i></font></body></html>";

// Expected markup for one folder of the outline. The folder picture and the underlined caption
// share the id OutN, and the hidden div OutNdetails holds the folder's children; the page script
// toggles that div by adding "details" to the clicked id, and the caller appends the closing div.
QByteArray block(int n, const QByteArray& caption) {
    const QByteArray id = "Out" + QByteArray::number(n);
    return "\r\n<span id=" + id + " class=Outline style=\"cursor: hand; \"><img src=\"/folder.gif\"> </span><u id=" + id +
           " class=Outline style=\"cursor: hand; \">" + caption + "</u><div id=" + id +
           "details style=\"display:None; position:relative; left:16;\">\r\n";
}

// Expected entry for one Project: the start picture and a link to /?exec/ followed by the Project
// number, which the answers test maps to that Project's statistics page.
QByteArray link(int iid, const QByteArray& caption) {
    return "<img src=/start.gif border=0><a href=\"/?exec/" + QByteArray::number(iid) + "\">" + caption + "</a><br>\r\n";
}

// Walks a GIF block by block and decodes its picture; returns the number of
// pixels decoded, or -1 when the structure is broken.
int gifPixels(std::string_view g, int& width, int& height) {
    // Reads byte i as unsigned and gives 0 past the end, so a truncated image fails the checks
    // below instead of reading outside the view.
    const auto u = [&](std::size_t i) { return i < g.size() ? static_cast<unsigned char>(g[i]) : 0u; };
    // Only the GIF89a signature is accepted; the logical screen width and height follow as
    // little-endian 16-bit values in bytes 6 to 9.
    if (g.substr(0, 6) != "GIF89a") return -1;
    width = int(u(6) | u(7) << 8);
    height = int(u(8) | u(9) << 8);
    // Bytes 0 to 12 are the signature and the logical screen descriptor. If bit 0x80 of the packed
    // byte is set, a global colour table of 3 * 2^(n+1) bytes follows, where n is the low three
    // bits; with n = 7 that is 768 bytes, so the blocks start at byte 781.
    std::size_t i = 13 + ((u(10) & 0x80) ? 3u * (2u << (u(10) & 7)) : 0u);
    // Stays -1 until an image block has been decoded; after several images it holds the count of
    // the last one.
    int pixels = -1;
    while (i < g.size()) {
        // The trailer byte 0x3B must be the very last byte, so trailing data or a missing image
        // both make the result -1.
        if (u(i) == 0x3B) return i + 1 == g.size() ? pixels : -1;
        if (u(i) == 0x21) {  // extension: label, sub-blocks
            // Steps over the introducer and the label, then over each data sub-block by its length
            // byte, up to the zero-length terminator that the ++i passes.
            i += 2;
            while (i < g.size() && u(i) != 0) i += u(i) + 1;
            ++i;
            continue;
        }
        // Anything other than an extension, an image descriptor (0x2C) or the trailer counts as a
        // broken structure.
        if (u(i) != 0x2C) return -1;
        // Steps over the 10-byte image descriptor (separator, position, size, packed byte) to the
        // LZW minimum code size.
        i += 10;
        const int minSize = int(u(i++));
        // Joins the image's data sub-blocks into one bit stream, dropping their length bytes.
        std::string data;
        while (i < g.size() && u(i) != 0) {
            data += g.substr(i + 1, u(i));
            i += u(i) + 1;
        }
        ++i;
        // LZW: codes of growing width, a clear code and an end code.
        const int clear = 1 << minSize, end = clear + 1;
        // Maps each code to the string of pixel indices it stands for; reset refills the
        // single-pixel codes and forgets every learned entry.
        std::map<int, std::string> table;
        int size = minSize + 1, next = end + 1, prev = -1;
        std::size_t bit = 0;
        std::string out;
        const auto reset = [&] {
            table.clear();
            for (int c = 0; c < clear; ++c) table[c] = std::string(1, char(c));
            size = minSize + 1;
            next = end + 1;
            prev = -1;
        };
        reset();
        for (;;) {
            // Running out of bits before the end code means the stream is cut short, so the image
            // counts as broken.
            if (bit + std::size_t(size) > data.size() * 8) return -1;
            int code = 0;
            // GIF packs codes least significant bit first, so bit k of the code is taken from the
            // stream's bit at index bit, counted from the low end of each byte.
            for (int k = 0; k < size; ++k, ++bit)
                code |= ((static_cast<unsigned char>(data[bit / 8]) >> (bit % 8)) & 1) << k;
            if (code == clear) { reset(); continue; }
            if (code == end) break;
            std::string entry;
            // A code that is not in the table yet is valid only when it is the next one to be
            // added. It then stands for the previous string plus that string's first pixel; any
            // other unknown code is an error.
            if (table.count(code)) entry = table[code];
            else if (code == next && prev >= 0) entry = table[prev] + table[prev][0];
            else return -1;
            out += entry;
            // Every code after the first one following a clear adds the previous string plus the
            // first pixel of the current entry; the table stops growing at 4096 entries.
            if (prev >= 0 && next < 4096) {
                table[next++] = table[prev] + entry[0];
                // The code width grows by one once next reaches 2^size, up to 12 bits; with a
                // minimum size of 2, codes become 4 bits wide when entry 8 is about to be added.
                if (next == (1 << size) && size < 12) ++size;
            }
            prev = code;
        }
        // The count of decoded pixel indices, which builtinImages compares with width times
        // height.
        pixels = int(out.size());
    }
    return -1;
}

// Collects everything a reply sink is given. The lambda keeps a pointer to this object, so the
// Reply must outlive every use of the sink.
struct Reply {
    QByteArray bytes;
    TSendBytes sink() {
        // Appends each piece in the order it arrives, ignores the flag, and returns true for every
        // piece.
        return [this](std::string_view data, bool) {
            bytes.append(data.data(), qsizetype(data.size()));
            return true;
        };
    }
};

// Parses the text, answers it with a fresh last-good directory and returns every byte sent. The
// default cancel flag is a temporary that lasts until the full expression of the call ends, which
// covers the whole AnswerRequest call. The parse result is not checked.
QByteArray answer(const QByteArray& text, TTreeGate& gate, const std::atomic<bool>& cancel = std::atomic<bool>{false}) {
    TWebRequest request;
    ParseRequest(text.toStdString(), request);
    TLastGoodDir lastGood;
    Reply reply;
    AnswerRequest(request, gate, lastGood, cancel, reply.sink());
    return reply.bytes;
}

}  // namespace

class TestWebPages : public QObject {
    Q_OBJECT

private slots:
    // Checks the whole Project list byte for byte. The search form comes first, and outline ids
    // are numbered in the depth-first order in which folders are met: Sites is Out0, its
    // sub-folder News Out1 and Other Out2, and the div of News closes before the div of Sites.
    void projectsPage() {
        const ProjectTree tree = sampleTree();
        const QByteArray expected =
            kHead +
            "<div style=\"position:relative; left:10; top:10; width:90%; height=+30px;\" id=DivRule>" + kHeading +
            "</font></div>\r\n"
            "<form action=\"/\" method=\"get\" accept-charset=\"utf-8\" role=\"search\" style=\"margin: 12px 20px\">"
            "<label for=\"search\">Find in stored pages:</label> <input type=\"search\" id=\"search\" name=\"search\" "
            "size=\"40\" value=\"\"> <input type=\"submit\" value=\"Find\"></form>\r\n"
            "<div id=Out0 style=\"position:relative; left:20; top:+5px; width:90%;\" >" +
            block(0, "Sites") + link(1, "One") + link(2, "Two") + block(1, "News") + link(3, "Three") +
            "</div><br>\r\n</div><br>\r\n" + block(2, "Other") + link(4, "Four") + "</div><br>\r\n" +
            "<script language=JavaScript>\r\nfunction clickHandler() {\r\n"
            "  var targetId, srcElement, targetElement;\r\n  srcElement = window.event.srcElement;\r\n"
            "  if (srcElement.className == \"Outline\") {\r\n    targetId = srcElement.id + \"details\";\r\n"
            "    targetElement = document.all(targetId);\r\n    if (targetElement.style.display == \"none\") {\r\n"
            "    targetElement.style.display = \"\";\r\n } else {\r\n    targetElement.style.display = \"none\";\r\n"
            " }\r\n}\r\n}\r\ndocument.onclick = clickHandler;\r\n</script>" +
            kFoot;
        QCOMPARE(b(ProjectsPage(tree)), expected);
    }

    // Folder captions in the outline and Project captions in links must both come out
    // HTML-escaped, so neither the tag nor the script text reaches the page as markup.
    void projectsPageEscapesCaptions() {
        ProjectTree tree;
        auto f = folder("<i>A & B</i>");
        f->AddChild(project(9, "\"><script>alert(1)</script>"));
        tree.Folders.push_back(std::move(f));
        const QByteArray page = b(ProjectsPage(tree));
        QVERIFY(page.contains(">&lt;i&gt;A &amp; B&lt;/i&gt;</u>"));
        QVERIFY(page.contains(">&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;</a>"));
        QVERIFY(!page.contains("<script>alert"));
        QVERIFY(!page.contains("<i>A"));
    }

    void statisticsPage() {
        ProjectTree tree = sampleTree();
        // The cast picks Project One, the first child of Sites; its times are set through
        // ToDateTime from a QDateTime.
        auto* one = dynamic_cast<TDClass*>(tree.Folders[0]->Children[0].get());
        const QDateTime start(QDate(2024, 3, 1), QTime(10, 0, 0));
        one->LastStart = ToDateTime(start);
        // The end is one day, 2 h, 3 min and 4 s after the start, which the page shows as "1 days
        // 02:03:04".
        one->LastEnd = ToDateTime(start.addDays(1).addSecs(2 * 3600 + 3 * 60 + 4));
        one->S200 = 10;
        one->S304 = 4;
        one->SPar = 6;
        one->S400 = 3;
        one->SErr = 2;
        one->SAbr = 1;
        const QByteArray page = b(StatisticsPage(tree, 1));
        // The Project link is the folder caption followed by the host of the Project URL, and the
        // original URL is shown as given, both as href and as text.
        QVERIFY(page.startsWith(kHead + kHeading + "</font>\r\n<p><b>Project name:</b> <a href=\"Sites/one.example/\">One"
                                                   "</a><br>\r\n<b>Original URL:</b> <a href=\"http://one.example/\">"
                                                   "http://one.example/</a><p>\r\n<b>Download last time started:</b> "));
        // The start date is written in the system locale's short format, so the expected text is
        // built the same way instead of being fixed; the time follows as hh:mm:ss.
        QVERIFY(page.contains(QLocale::system().toString(start.date(), QLocale::ShortFormat).toUtf8() + " 10:00:00"));
        QVERIFY(page.contains("<br><b>Finished:</b> "));
        QVERIFY(page.contains("<br><b>Elapsed time:</b> 1 days 02:03:04.<p>"));
        // Each counter fills one table row, in the order S200, S304, SPar, S400, SErr, SAbr.
        QVERIFY(page.endsWith("<b>Last Download statistics:</b><br><table>"
                              "<tr><td><b>Downloaded files:</b></td><td> 10</td></tr>"
                              "<tr><td><b>Not modified:</b></td><td> 4</td></tr>"
                              "<tr><td><b>Parsed files:</b></td><td> 6</td></tr>"
                              "<tr><td><b>Not found:</b></td><td> 3</td></tr>"
                              "<tr><td><b>Error while downloading:</b></td><td> 2</td></tr>"
                              "<tr><td><b>Aborted/Limited:</b></td><td> 1</td></tr></table>" +
                              kFoot));
        // A Project of a sub-folder is found with that folder.
        QVERIFY(b(StatisticsPage(tree, 3)).contains("<a href=\"News/example.com/\">Three</a>"));
    }

    void statisticsStates() {
        ProjectTree tree = sampleTree();
        // Two is the second child of Sites, and no download times have been set for it.
        auto* two = dynamic_cast<TDClass*>(tree.Folders[0]->Children[1].get());
        QVERIFY(b(StatisticsPage(tree, 2)).contains("<b>Project was not downloaded.</b><p>"));
        // Times are TDateTime day numbers whose fraction is the time of day: .5 is noon and .25 is
        // 6:00, so this end lies before the start.
        two->LastStart = 45000.5;
        two->LastEnd = 45000.25;  // earlier than the start
        QVERIFY(b(StatisticsPage(tree, 2)).contains("<br><b>Still downloading...</b><p>"));
        // An unknown number gives the frame alone.
        QCOMPARE(b(StatisticsPage(tree, -1)), kHead + kHeading + "</font>\r\n" + kFoot);
        // Number 99 names no Project in the tree and, like -1, gives the frame with no Project
        // details.
        QCOMPARE(b(StatisticsPage(tree, 99)), kHead + kHeading + "</font>\r\n" + kFoot);
    }

    void statisticsEscapes() {
        ProjectTree tree;
        auto f = folder("A\"B");
        f->AddChild(project(5, "<b>x</b>", "http://e.example/?a=1&b=\"2\""));
        tree.Folders.push_back(std::move(f));
        const QByteArray page = b(StatisticsPage(tree, 5));
        // The caption is one encoded segment of the link; the rest is escaped.
        QVERIFY(page.contains("<a href=\"A%22B/e.example/?a=1&amp;b=&quot;2&quot;\">&lt;b&gt;x&lt;/b&gt;</a>"));
        // The original URL's link escapes the ampersand and the quotes as entities as well, with
        // no percent encoding.
        QVERIFY(page.contains("<a href=\"http://e.example/?a=1&amp;b=&quot;2&quot;\">"));
    }

    void elapsedText_data() {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text");
        // 2 * 3600 + 3 * 60 + 4 = 7384 seconds, added to one day as a fraction of 86400.
        QTest::newRow("one day and a bit") << (1 + (2 * 3600 + 3 * 60 + 4) / 86400.0) << "1 days 02:03:04";
        QTest::newRow("seconds") << 59 / 86400.0 << "0 days 00:00:59";
        // 86399 seconds must show as 23:59:59, not roll over into a whole day.
        QTest::newRow("almost a day") << (86399 / 86400.0) << "0 days 23:59:59";
    }
    void elapsedText() {
        QFETCH(double, days);
        // The start has a fractional part, so the text has to come from the difference between the
        // two times and not from the end time alone.
        const TDateTime start = 45123.375;
        QTEST(QString::fromStdString(ElapsedText(start, start + days)), "text");
    }

    void echoPage() {
        // The whole request text, header lines included, is escaped and put inside pre, with its
        // CR LF pairs kept as they are.
        QCOMPARE(b(RequestEchoPage("GET /?browser HTTP/1.0\r\nX: <b>&</b>\r\n\r\n")),
                 QByteArray("<html><pre>GET /?browser HTTP/1.0\r\nX: &lt;b&gt;&amp;&lt;/b&gt;\r\n\r\n</pre></html>"));
    }

    void builtinImages_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Size is the byte length of the built-in image; width and height are read from its GIF
        // header.
        QTest::newRow("folder") << "/folder.gif" << 145 << 16 << 16;
        QTest::newRow("empty") << "/empty.gif" << 58 << 20 << 20;
        QTest::newRow("start") << "/start.gif" << 147 << 16 << 16;
        QTest::newRow("upfold") << "/upfold.gif" << 151 << 16 << 14;
        // Names match in any case, so these rows must give the same bytes and picture as their
        // lower-case forms.
        QTest::newRow("capital F") << "/Folder.gif" << 145 << 16 << 16;
        QTest::newRow("all capitals") << "/UPFOLD.GIF" << 151 << 16 << 14;
    }
    void builtinImages() {
        QFETCH(QString, path);
        QFETCH(int, size);
        const std::string_view image = BuiltinImage(path.toStdString());
        QCOMPARE(int(image.size()), size);
        int width = 0, height = 0;
        const int pixels = gifPixels(image, width, height);
        QTEST(width, "width");
        QTEST(height, "height");
        // Every pixel of the picture must decode; a short or broken data stream gives fewer pixels
        // or -1.
        QCOMPARE(pixels, width * height);
    }

    void otherPathsAreNoImages() {
        // Only an exact name at the root matches: a trailing slash, a missing leading slash or a
        // sub-folder gives an empty view.
        QVERIFY(BuiltinImage("/folder.gif/").empty());
        QVERIFY(BuiltinImage("folder.gif").empty());
        QVERIFY(BuiltinImage("/x/folder.gif").empty());
    }

    void answers() {
        const ProjectTree tree = sampleTree();
        // Hands the tree to each reader on the calling thread.
        TDirectTreeGate gate(tree);
        const std::string list = ProjectsPage(tree);
        // Every page reply is the page header carrying the page's byte length, followed by the
        // page itself.
        QCOMPARE(answer("GET / HTTP/1.0\r\n\r\n", gate), b(PageReplyHeader(list.size()) + list));
        // The method is matched in any case.
        QCOMPARE(answer("get / HTTP/1.0\r\n\r\n", gate), b(PageReplyHeader(list.size()) + list));
        const std::string stats = StatisticsPage(tree, 3);
        QCOMPARE(answer("GET /?exec/3 HTTP/1.0\r\n\r\n", gate), b(PageReplyHeader(stats.size()) + stats));
        const std::string none = StatisticsPage(tree, -1);
        // A Project number that is not a number is answered like -1, with the bare statistics
        // frame.
        QCOMPARE(answer("GET /?exec/abc HTTP/1.0\r\n\r\n", gate), b(PageReplyHeader(none.size()) + none));
        const QByteArray request = "GET /?browser HTTP/1.0\r\nUser-Agent: <x>\r\n\r\n";
        const std::string echo = RequestEchoPage(request.toStdString());
        // The echo page repeats the request exactly as received, so the expected reply is built
        // from the same text.
        QCOMPARE(answer(request, gate), b(PageReplyHeader(echo.size()) + echo));
        const std::string_view gif = BuiltinImage("/start.gif");
        // The image name is matched in any case, and the GIF bytes follow an image header instead
        // of a page header.
        QCOMPARE(answer("GET /START.gif HTTP/1.0\r\n\r\n", gate), b(ImageReplyHeader(gif.size()) + std::string(gif)));
        // Only GET is served: HEAD and POST both get the fixed error reply.
        QCOMPARE(answer("HEAD / HTTP/1.0\r\n\r\n", gate), b(ErrorReply()));
        QCOMPARE(answer("POST /?browser HTTP/1.0\r\nContent-Length: 1\r\n\r\nx", gate), b(ErrorReply()));
        QCOMPARE(answer("GET /x", gate), b(ErrorReply()));  // no path: the request line never ended
    }

    void gateThatGivesUpGivesTheErrorReply() {
        const ProjectTree tree = sampleTree();
        TDirectTreeGate gate(tree);
        // A cancel flag that is already set makes the gate give up before it reads the tree.
        const std::atomic<bool> stopping{true};
        QCOMPARE(answer("GET / HTTP/1.0\r\n\r\n", gate, stopping), b(ErrorReply()));
        // Stored paths also go through the gate, so they get the error reply as well.
        QCOMPARE(answer("GET /example.com/ HTTP/1.0\r\n\r\n", gate, stopping), b(ErrorReply()));
        // The images need no tree.
        QVERIFY(answer("GET /empty.gif HTTP/1.0\r\n\r\n", gate, stopping).startsWith("HTTP/1.0 200 OK"));
    }

    void mainThreadGateRunsOnTheTreesThread() {
        const ProjectTree tree = sampleTree();
        TMainThreadTreeGate gate(tree);
        std::atomic<bool> cancel{false};
        QThread* ranOn = nullptr;
        // On the tree's own thread the work runs at once.
        QVERIFY(gate.Read([&](const ProjectTree&) { ranOn = QThread::currentThread(); }, cancel));
        QCOMPARE(ranOn, QThread::currentThread());
        // From another thread it runs here, while this thread's event loop turns.
        ranOn = nullptr;
        std::string page;
        std::atomic<bool> done{false};
        // The worker waits in Read until the main thread runs the work. QTRY_VERIFY_WITH_TIMEOUT
        // processes events while it polls, which is what lets the work run.
        std::thread worker([&] {
            gate.Read([&](const ProjectTree& t) { ranOn = QThread::currentThread(); page = ProjectsPage(t); }, cancel);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 60000);
        worker.join();
        QCOMPARE(ranOn, QThread::currentThread());
        QCOMPARE(page, ProjectsPage(tree));
        // A caller that gives up returns, and its work never runs afterwards:
        // the caller gives up while this thread is about to handle its call
        // (in the owner's event, before the call runs).
        struct GiveUpOnCall : QObject {
            // Runs once, inside the owner's event handler for the queued call; std::exchange
            // clears it first, so a later call event does nothing here.
            std::function<void()> onCall;
            bool event(QEvent* e) override {
                // The MetaCall event carries the queued invocation, so onCall runs just before
                // QObject::event dispatches it.
                if (e->type() == QEvent::MetaCall && onCall) std::exchange(onCall, nullptr)();
                return QObject::event(e);
            }
        } owner;
        // This gate delivers its calls to owner, so they pass through GiveUpOnCall::event.
        TMainThreadTreeGate ownersGate(tree, &owner);
        std::atomic<bool> giveUp{false};
        bool ran = false;
        bool result = true;
        // result starts true, so the check below shows that Read really returned false.
        std::thread waiting([&] { result = ownersGate.Read([&](const ProjectTree&) { ran = true; }, giveUp); });
        // If a QTRY check fails, the test returns early. The guard then sets giveUp and joins, so
        // the std::thread is never destroyed while still joinable, which would call
        // std::terminate.
        const auto joinAtEnd = qScopeGuard([&] {
            giveUp = true;
            if (waiting.joinable()) waiting.join();
        });
        bool gaveUp = false;
        // Assigned after the thread starts, which is fine because the call event is only handled
        // while QTRY_VERIFY below turns the event loop. Setting giveUp and joining inside the
        // handler means Read must return while its call is still queued, and the dispatch that
        // follows must not run the work.
        owner.onCall = [&] {
            giveUp = true;
            waiting.join();
            gaveUp = true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(gaveUp, 60000);
        QVERIFY(!result);
        QVERIFY(!ran);
    }
};

// Runs the tests under a QCoreApplication, so the gate tests have an event loop without any GUI.
QTEST_GUILESS_MAIN(TestWebPages)
#include "test_web_pages.moc"
