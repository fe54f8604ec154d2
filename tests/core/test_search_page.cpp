// The local web server's search page over a real index of stored pages:
// the whole page for a title full of markup, paging by 50 with its links,
// the clear pages for an empty query, one without words and a missing
// index, and the links of the results, which lead back to the stored files.
#include "projects/database.h"
#include "projects/folder.h"
#include "search/search_index.h"
#include "search/search_writer.h"
#include "support/test_support.h"
#include "viewer/request_mapping.h"
#include "viewer/search_page.h"
#include "viewer/stored_link.h"
#include "viewer/tree_gate.h"
#include "viewer/web_handler.h"
#include "viewer/web_replies.h"
#include "viewer/web_request.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;

namespace {

// b turns a std::string from the server code into a QByteArray for comparing with replies.
QByteArray b(const std::string& s) { return QByteArray::fromStdString(s); }

// A folder "Sites & "Co"" whose Project 7 stores its pages under files/sites/,
// and the index of the data directory those pages are handed to.
struct Store {
    test::TempHome home;
    QTemporaryDir files;
    ProjectTree tree;
    std::string dir;
    std::unique_ptr<TSearchWriter> writer;

    // dir ends in "/", so page() can append a relative path to it directly. The folder caption
    // holds "&" and quotes and the project caption holds markup, so links and captions on the page
    // must be encoded or escaped. The writer is built after home, whose path it takes.
    Store() {
        dir = files.filePath("sites/").toStdString();
        auto folder = std::make_unique<TDContainer>();
        folder->Caption = "Sites & \"Co\"";
        folder->Dir = dir;
        auto project = std::make_unique<TDClass>();
        project->IID = 7;
        project->Caption = "Notes <b>&</b>";
        project->URL = "http://example.com/";
        folder->AddChild(std::move(project));
        tree.Folders.push_back(std::move(folder));
        writer = std::make_unique<TSearchWriter>(QString::fromStdString(home.path()));
    }
    std::string indexFile() const { return SearchIndexFileOf(QString::fromStdString(home.path())).toStdString(); }
    // Stores html as the page of url at rel (under the Project's root) and hands it to the index.
    void page(const std::string& rel, const std::string& url, const QByteArray& html, const std::string& iid = "7") {
        const std::string path = dir + rel;
        // The relative path may name subdirectories, so the parents are created before the file is
        // written.
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        QVERIFY(test::writeAll(path, html));
        // Each page is handed over with a UTF-8 content type, matching the bytes the tests pass.
        writer->Add({iid, url, path, "text/html; charset=utf-8"});
    }
    // Flushing first makes every page added since the last answer searchable. The default index
    // value is a marker that means the store's own index file; any other value is passed on as the
    // path of the index to read.
    QByteArray answer(const QByteArray& path, const std::string& index = "use the store's") {
        writer->Flush();
        TWebRequest request;
        ParseRequest("GET " + path.toStdString() + " HTTP/1.0\r\n\r\n", request);
        TDirectTreeGate gate(tree);
        TLastGoodDir lastGood;
        // cancel is never set, so AnswerRequest runs to the end and the sink collects every chunk
        // of the reply.
        const std::atomic<bool> cancel{false};
        QByteArray reply;
        AnswerRequest(request, gate, lastGood, cancel,
                      [&](std::string_view data, bool) {
                          reply.append(data.data(), qsizetype(data.size()));
                          return true;
                      },
                      index == "use the store's" ? indexFile() : index);
        // The expected header is built for the body's length, which is everything after the first
        // blank line: a reply of 300 bytes whose "\r\n\r\n" starts at 40 gives 300 - 40 - 4 = 256.
        const QByteArray header = b(PageReplyHeader(reply.size() - reply.indexOf("\r\n\r\n") - 4));
        // Every search answer is a page, never an error.
        if (!reply.startsWith(header)) return "not a page: " + reply.left(200);
        return reply.mid(header.size());
    }
};

// kHead and kFoot are the exact bytes around every page body, so a change to the page's style or
// heading breaks each exact comparison here.
const QByteArray kHead =
    "<html><head><meta charset=\"utf-8\"><title>Mirevon Quarrow 1.1</title></head><style>\r\n"
    "body    { background : white; color : black; margin: 0 }\r\n"
    "body    { font-family: Verdana, Arial Cyr, sans-serif; font-size: 8pt; line-height: 12pt }\r\n"
    "table   { font-family: Verdana, Arial Cyr, sans-serif; font-size: 8pt; line-height: 12pt }\r\n"
    "div.Offscreen     { display:none }\r\n"
    "span.Offscreen    { display:none }\r\n"
    "span.BulletNumber { font-size: x-large; font-weight: bold; color: #66ccff }\r\n"
    "span.BulletText   { font-size: x-small; font-weight: bold; letter-spacing: -1pt; text-align:center}\r\n"
    "div.Results { margin: 0 20px; font-size: 10pt; line-height: 14pt }\r\n"
    "li.Hit      { margin-bottom: 10px }\r\n"
    "a.Title     { font-weight: bold }\r\n"
    "span.Address { color: #2E6B30 }\r\n"
    "span.Project { color: #4E4E4E }\r\n"
    "mark        { background: #FFE066; color: black }\r\n"
    "</style>\r\n<body LINK=#4E4E4E VLINK=#4E4E4E>\r\n"
    "<div style=\"position:relative; left:10; top:10; width:90%; height=+30px;\" id=DivRule>"
    "<a href=\"/\" style=\"text-decoration: none\"><font style=\"font-size: 14pt; font-family: Verdana, Arial, "
    "sans-serif; color: #4E4E4E;  line-height: 14pt\" >Mirevon Quarrow 1.1</font></a></div>\r\n";
const QByteArray kFoot = "</div>\r\n<hr><font size=-2><i><b>Mirevon Quarrow 1.1</b> &middot; Served by Quarrow, the "
                         "offline reader</i></font></body></html>";

// The typed words come back as the escaped value of the field, and the result ends by opening the
// Results div that kFoot closes.
QByteArray form(const QByteArray& value) {
    return "<form action=\"/\" method=\"get\" accept-charset=\"utf-8\" role=\"search\" style=\"margin: 12px 20px\">"
           "<label for=\"search\">Find in stored pages:</label> <input type=\"search\" id=\"search\" name=\"search\" "
           "size=\"40\" value=\"" + value + "\"> <input type=\"submit\" value=\"Find\"></form>\r\n<div class=Results>\r\n";
}

// Hits are counted by the opening of their list item, which linked and unlinked hits share.
int hitCount(const QByteArray& page) { return int(page.count("<li class=Hit>")); }

}  // namespace

class TestSearchPage : public QObject {
    Q_OBJECT
private slots:
    // Title, address, Project and snippet are all text from outside; none becomes markup.
    void pageIsExactAndEscaped() {
        Store store;
        store.page("example.com/a b/tide@x=1.html", "http://example.com/a%20b/tide?x=1&y=\"2\"",
                   "<html><head><title>&lt;script&gt;alert(&quot;t&quot;)&lt;/script&gt; &amp; 'Tides'</title></head>"
                   "<body><p>The lighthouse keeper logs every tide &amp; storm &lt;b&gt;here&lt;/b&gt;.</p></body></html>");
        // "+" decodes to a blank and %3C and %3E to angle brackets, so the words searched and
        // shown are "lighthouse <b>".
        const QByteArray page = store.answer("/?search=lighthouse+%3Cb%3E");
        // The link takes the folder caption and the stored path percent-encoded, then HTML-escaped
        // ("&" becomes &amp;). The decoded title is escaped again, with the apostrophe as &#39;.
        // In the snippet the word "b" from the query is marked inside the page's decoded "<b>"
        // text, and the text around the marks is escaped.
        QCOMPARE(page,
                 kHead + form("lighthouse &lt;b&gt;") +
                     "<p>Results 1&ndash;1 for <b>lighthouse &lt;b&gt;</b>:</p>\r\n<ol class=Hits start=1>\r\n"
                     "<li class=Hit><a class=Title href=\"/Sites%20&amp;%20%22Co%22/example.com/a%20b/tide@x=1.html\">"
                     "&lt;script&gt;alert(&quot;t&quot;)&lt;/script&gt; &amp; &#39;Tides&#39;</a><br>\r\n"
                     "<span class=Address>http://example.com/a%20b/tide?x=1&amp;y=&quot;2&quot;</span> &middot; "
                     "<span class=Project>Notes &lt;b&gt;&amp;&lt;/b&gt;</span><br>\r\n"
                     "<span class=Snippet>The <mark>lighthouse</mark> keeper logs every tide &amp; storm "
                     "&lt;<mark>b</mark>&gt;here&lt;/<mark>b</mark>&gt;.</span></li>\r\n</ol>\r\n" +
                     kFoot);
    }

    // 120 pages hold "harbour" and each result page shows 50: pages 1 to 3 hold 50, 50 and 20
    // hits, and page 4 is past the end.
    void pagesOfFifty() {
        Store store;
        for (int i = 0; i < 120; ++i) {
            const std::string name = QString::asprintf("many/p%03d.html", i).toStdString();
            store.page("example.com/" + name, "http://example.com/" + name,
                       "<html><title>Harbour log " + QByteArray::number(i) + "</title><body>Boats in the harbour.</body></html>");
        }
        const QByteArray first = store.answer("/?search=harbour");
        QCOMPARE(hitCount(first), 50);
        QVERIFY(first.contains("<p>Results 1&ndash;50 for <b>harbour</b>:</p>\r\n<ol class=Hits start=1>"));
        // The first page links only forward, with page=2 in the link.
        QVERIFY(first.contains("<p class=Pager><a href=\"/?search=harbour&amp;page=2\" rel=\"next\">Next &raquo;</a></p>"));
        QVERIFY(!first.contains("rel=\"prev\""));
        const QByteArray second = store.answer("/?search=harbour&page=2");
        QCOMPARE(hitCount(second), 50);
        QVERIFY(second.contains("<p>Results 51&ndash;100 for <b>harbour</b>:</p>\r\n<ol class=Hits start=51>"));
        // The link back to the first page leaves page out of the address altogether.
        QVERIFY(second.contains("<p class=Pager><a href=\"/?search=harbour\" rel=\"prev\">&laquo; Previous</a> &nbsp; "
                                "<a href=\"/?search=harbour&amp;page=3\" rel=\"next\">Next &raquo;</a></p>"));
        const QByteArray third = store.answer("/?search=harbour&page=3");
        QCOMPARE(hitCount(third), 20);
        QVERIFY(third.contains("<p class=Pager><a href=\"/?search=harbour&amp;page=2\" rel=\"prev\">&laquo; Previous</a></p>"));
        QVERIFY(!third.contains("rel=\"next\""));
        const QByteArray past = store.answer("/?search=harbour&page=4");
        // Past the end, the words "No more" set this page apart from a query with no hits at all.
        QVERIFY(past.contains("<p>No more stored pages hold <b>harbour</b>.</p>"));
        QCOMPARE(hitCount(past), 0);
        // The three pages show each stored page once.
        QSet<QByteArray> links;
        const QRegularExpression href("<a class=Title href=\"([^\"]+)\"");
        for (const QByteArray& page : {first, second, third})
            for (const auto& m : href.globalMatch(QString::fromUtf8(page))) links.insert(m.captured(1).toUtf8());
        QCOMPARE(links.size(), 120);
        // A page number that is no number is the first page.
        QCOMPARE(store.answer("/?search=harbour&page=x"), first);
        QCOMPARE(store.answer("/?search=harbour&page=-3"), first);
    }

    // Phrases and prefixes as typed into the field: the form sends "+" for blanks.
    void queriesAsAFormSendsThem_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("shownWords");
        QTest::addColumn<int>("hits");
        QTest::newRow("two words") << QByteArray("/?search=keeper+tide") << QByteArray("keeper tide") << 1;
        // %22 decodes to a quote, which the field's value shows as &quot;.
        QTest::newRow("a phrase") << QByteArray("/?search=%22keeper+logs%22") << QByteArray("&quot;keeper logs&quot;") << 1;
        QTest::newRow("a phrase out of order") << QByteArray("/?search=%22logs+keeper%22")
                                               << QByteArray("&quot;logs keeper&quot;") << 0;
        // "light*" matches both the Lighthouse page and the page of Lights and Light ships.
        QTest::newRow("a prefix") << QByteArray("/?search=light*") << QByteArray("light*") << 2;
        // The percent-encoded UTF-8 bytes are decoded before the search and shown unescaped in the
        // field.
        QTest::newRow("UTF-8") << QByteArray("/?search=caf%C3%A9") << QByteArray("caf\xc3\xa9") << 1;
        // page=1 after the words gives the same as no page at all.
        QTest::newRow("page after the words") << QByteArray("/?search=lighthouse&page=1") << QByteArray("lighthouse") << 1;
    }
    void queriesAsAFormSendsThem() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, shownWords);
        QFETCH(int, hits);
        Store store;
        store.page("example.com/index.html", "http://example.com/",
                   "<html><title>Lighthouse</title><body>The keeper logs every tide.</body></html>");
        store.page("example.com/light.html", "http://example.com/light.html",
                   "<html><title>Lights</title><body>Light ships and the caf\xc3\xa9 by the quay.</body></html>");
        const QByteArray page = store.answer(path);
        QVERIFY2(page.contains(form(shownWords)), page.constData());
        QCOMPARE(hitCount(page), hits);
        // A first page with no hits says that no page holds the words, not "no more".
        if (hits == 0) QVERIFY(page.contains("<p>No stored page holds <b>" + shownWords + "</b>.</p>"));
    }

    // Each a page that says what to do, never an error reply.
    void clearPagesForWhatCannotBeSearched() {
        Store store;
        store.page("example.com/index.html", "http://example.com/", "<html><body>tide</body></html>");
        const QByteArray help = "<p>Type the words to find in the stored pages. A phrase in quotes (&quot;offline "
                                "reader&quot;) finds its words side by side; a word with a star (read*) finds every "
                                "word that begins so.</p>\r\n";
        // An empty value, a key with no "=" and a value of blanks each give the help text, and the
        // blanks are echoed in the field.
        QCOMPARE(store.answer("/?search="), kHead + form("") + help + kFoot);
        QCOMPARE(store.answer("/?search"), kHead + form("") + help + kFoot);
        QCOMPARE(store.answer("/?search=+++"), kHead + form("   ") + help + kFoot);
        // A quoted star holds no word, so the page shows the escaped words and the reason they
        // could not be read.
        QCOMPARE(store.answer("/?search=%22%2A%22"),
                 kHead + form("&quot;*&quot;") +
                     "<p>The words <b>&quot;*&quot;</b> could not be read: Type a word to search for.</p>\r\n" + kFoot);
        const QString missing = store.files.filePath("nowhere/search.db");
        // An index path inside a directory that does not exist gives the not-yet-indexed page, not
        // an error.
        QCOMPARE(store.answer("/?search=tide", missing.toStdString()),
                 kHead + form("tide") +
                     "<p>No stored page has been indexed yet. Pages are indexed as they are stored; &quot;quarrow-cli "
                     "index&quot; indexes the copies made before.</p>\r\n" + kFoot);
    }

    // A hit of a Project this tree does not know (another process made it) is
    // shown without a link, since its folder is unknown here.
    void unknownProjectIsShownUnlinked() {
        Store store;
        // The page is handed over under iid "99", which the store's tree does not hold.
        store.page("example.com/index.html", "http://example.com/", "<html><title>Tide</title><body>tide</body></html>", "99");
        const QByteArray page = store.answer("/?search=tide");
        // Instead of a link the title sits in a span, and no Project span follows the address.
        QVERIFY(page.contains("<li class=Hit><span class=Title>Tide</span><br>\r\n"
                              "<span class=Address>http://example.com/</span><br>\r\n"));
    }

    // The link of a result, asked of the server's own mapping, names the stored file again.
    void linksLeadBackToTheStoredFile_data() {
        // The rows put blanks, "@", "#", "+", brackets and non-ASCII letters into the stored
        // names, each of which must survive encoding into a link and mapping back.
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "example.com/index.html";
        QTest::newRow("blank") << "example.com/a b/c d.html";
        QTest::newRow("query") << "example.com/find@q=a&b=c.html";
        QTest::newRow("hash") << "example.com/no#1.html";
        QTest::newRow("port") << "example.com+8080/p.html";
        QTest::newRow("IPv6 server") << "[++1]+8080/p.html";
        QTest::newRow("non-ASCII") << "example.com/caf\u00e9/\u0434\u043e\u043c.html";
    }
    void linksLeadBackToTheStoredFile() {
        QFETCH(QString, name);
        QTemporaryDir files;
        ProjectTree tree;
        const std::string dir = files.filePath("store/").toStdString();
        auto folder = std::make_unique<TDContainer>();
        folder->Caption = "My Sites #1";
        folder->Dir = dir;
        tree.Folders.push_back(std::move(folder));
        const std::string file = dir + name.toStdString();
        QDir().mkpath(QFileInfo(QString::fromStdString(file)).path());
        QVERIFY(test::writeAll(file, "x"));
        // The folder caption is percent-encoded as the link's first segment, with "#" as %23 and
        // the blanks as %20.
        const std::string link = StoredFileLink(file, "My Sites #1", dir);
        QVERIFY(link.starts_with("/My%20Sites%20%231/"));
        const TServeContext context = ServeContextOf(tree);
        TLastGoodDir lastGood;
        // The link is handed to MapRequestPath without its leading slash, and mapping it through
        // the tree must give back the very file it was built from.
        QCOMPARE(QString::fromStdString(MapRequestPath(link.substr(1), context, TServeRoots(context), lastGood)),
                 QString::fromStdString(file));
        // A file outside the folder's directory has no link.
        QCOMPARE(StoredFileLink(files.filePath("elsewhere.html").toStdString(), "My Sites #1", dir), std::string());
    }
};

QTEST_GUILESS_MAIN(TestSearchPage)
#include "test_search_page.moc"
