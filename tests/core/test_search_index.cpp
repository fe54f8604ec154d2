// The search index over a small store of known pages: what the text reading
// keeps and leaves out, what queries find and in which order, and how
// updated, deleted and damaged pages leave it.
#include "search/forget_pages.h"
#include "search/page_text.h"
#include "search/search_index.h"
#include "search/search_writer.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

using namespace quarrow;

namespace {

// The store: name, content type the server sent, bytes.
struct TPage {
    const char* Name;
    const char* ContentType;
    QByteArray Bytes;
};

QByteArray Cp1251Page() {
    // "Привет мир" and the title "Новости" in windows-1251, declared by a meta.
    return QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                      "<title>\xCD\xEE\xE2\xEE\xF1\xF2\xE8</title></head><body><p>\xCF\xF0\xE8\xE2\xE5\xF2 "
                      "\xEC\xE8\xF0</p></body></html>");
}

QList<TPage> StorePages() {
    return {
        {"title.html", "text/html",
         "<html><head><title>Lighthouse keeping</title></head><body><p>A guide to the coast.</p></body></html>"},
        {"body.html", "text/html; charset=utf-8",
         "<html><head><title>Coast notes</title><style>.lighthouse { color: red }</style></head><body>"
         "<h2>Storms</h2><p>Every lighthouse has a keeper. The quick brown fox is extraordinary.</p>"
         "<script>var hiddenscriptword = 1; if (a < b) document.write('<p>scriptpara</p>');</script>"
         "<p>Fish &amp; chips at the caf&eacute;, &copy 2024 &#x263A; &#8212; x&lt;y</p>"
         "<p>Sep<b>arate</b>ly joined; block<div>split</div></p></body></html>"},
        {"cyrillic.html", "text/html", Cp1251Page()},
        {"latin1.html", "text/html; charset=ISO-8859-1", "<title>Na\xEFve</title><p>r\xE9sum\xE9 of d\xE9j\xE0 vu</p>"},
        {"nodecl.html", "", "<title>Plain</title><p>caf\xC3\xA9 without a declared set</p>"},
    };
}

// Each TStore gets its own temporary directories, one for the index home and one for the page
// files, so no two tests share an index. Files and Writer are built from the paths of Home and
// Folder, and the declaration order makes those two exist first.
class TStore {
public:
    // Flush is what makes the added pages searchable. A test that Puts more pages must Flush again
    // before it searches, as pagesAndProjects and updatedPageLosesItsOldWords do.
    TStore() {
        for (const TPage& page : StorePages()) Put(page.Name, page.Bytes, page.ContentType);
        Writer.Flush();
    }
    QString Path(const QString& name) const { return Files.filePath(name); }
    // The file is written before it is handed to the writer, because the writer reads the page
    // from its stored path; deletedPagesLeave shows that a file gone at read time leaves the
    // index. The address is built from the name, and putting a name that is already stored
    // replaces that page's words.
    void Put(const QString& name, const QByteArray& bytes, const char* type = "text/html", const char* iid = "1") {
        QFile f(Path(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        Writer.Add({iid, "http://example.com/" + name.toStdString(), Path(name).toStdString(), type});
    }
    // A new TSearchIndex is opened on every call, so each search sees exactly what has been
    // flushed so far. An empty Projects list searches every project; deletedPagesLeave finds pages
    // of iid "1" and "3" that way. Limit and Offset page through the ranked hits.
    TSearchResult Search(const QString& words, QStringList projects = {}, int limit = 50, int offset = 0) const {
        TSearchIndex index(SearchIndexFileOf(Home.path()));
        TSearchRequest request;
        request.Words = words;
        request.Projects = projects;
        request.Limit = limit;
        request.Offset = offset;
        return index.Search(request);
    }
    // Found reduces the hits to bare file names and keeps the index's order, so a caller comparing
    // a list of two or more names depends on the rank order.
    QStringList Found(const QString& words) const {
        QStringList names;
        for (const TSearchHit& hit : Search(words).Hits) names << QFileInfo(hit.StoredPath).fileName();
        return names;
    }

    // Home holds the index file that SearchIndexFileOf names, and it is the directory the Forget
    // functions take. Folder holds the stored pages.
    QTemporaryDir Home;
    QTemporaryDir Folder;
    QDir Files{Folder.path()};
    TSearchWriter Writer{Home.path()};
};

}  // namespace

class TestSearchIndex : public QObject {
    Q_OBJECT
private slots:
    // Each row runs against a fresh TStore built from StorePages, so adding a page that holds one
    // of these words changes the rows' expected results.
    void queries_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QStringList>("found");  // in rank order where the tag says "first"
        // "lighthouse" is in title.html's title and in body.html's text and its style rule. Style
        // text is not indexed, so body.html matches through its paragraph, and the title hit must
        // come first.
        QTest::newRow("title word ranks first") << "lighthouse" << QStringList{"title.html", "body.html"};
        QTest::newRow("body word") << "keeper" << QStringList{"body.html"};
        QTest::newRow("heading") << "storms" << QStringList{"body.html"};
        // Upper case matches lower case, and every word is required; "keeping" occurs only in
        // title.html.
        QTest::newRow("letter case") << "LIGHTHOUSE keeping" << QStringList{"title.html"};
        // The script's own words and the tag-like text inside its string literal are both left out
        // of the index.
        QTest::newRow("script text") << "hiddenscriptword" << QStringList{};
        QTest::newRow("markup inside script") << "scriptpara" << QStringList{};
        QTest::newRow("style text") << "color" << QStringList{};
        // body.html holds the word through the &eacute; reference and nodecl.html through UTF-8
        // bytes with no declared charset; the next row shows that the plain form finds the same
        // two pages.
        QTest::newRow("named reference") << "café" << QStringList{"body.html", "nodecl.html"};
        QTest::newRow("accents folded") << "cafe" << QStringList{"body.html", "nodecl.html"};
        // The &copy reference has no semicolon, yet it still decodes and the page is found by the
        // quoted phrase.
        QTest::newRow("reference without semicolon") << "\"© 2024\"" << QStringList{"body.html"};
        // The decoded ampersand does not stand as a word between "fish" and "chips", so the phrase
        // matches.
        QTest::newRow("amp") << "\"fish chips\"" << QStringList{"body.html"};
        // Once a reference is decoded, its name is not kept as a word, so none of these
        // alternatives matches.
        QTest::newRow("decoded references leave no names") << "copy OR amp OR eacute" << QStringList{};
        QTest::newRow("windows-1251 title") << "Новости" << QStringList{"cyrillic.html"};
        QTest::newRow("windows-1251 text") << "привет" << QStringList{"cyrillic.html"};
        // windows-1252 agrees with ISO-8859-1 on every printable character, so reading the
        // declared set as windows-1252 still decodes the accented letters.
        QTest::newRow("ISO-8859-1 as windows-1252") << "résumé" << QStringList{"latin1.html"};
        QTest::newRow("phrase") << "\"quick brown fox\"" << QStringList{"body.html"};
        // The words of a phrase must occur in the order typed.
        QTest::newRow("phrase out of order") << "\"brown quick\"" << QStringList{};
        QTest::newRow("words apart") << "keeper extraordinary" << QStringList{"body.html"};
        // Both words are required, and no page holds both "keeper" and "naive".
        QTest::newRow("every word must occur") << "keeper naive" << QStringList{};
        QTest::newRow("prefix") << "extraord*" << QStringList{"body.html"};
        // OR takes pages holding either word. The tag has no "first", so the order is not checked.
        QTest::newRow("OR") << "naive OR привет" << QStringList{"latin1.html", "cyrillic.html"};
        // A minus sign excludes the pages holding that word, which removes body.html.
        QTest::newRow("excluded word") << "lighthouse -keeper" << QStringList{"title.html"};
        // The inline <b> inside "Separately" keeps the word whole, while the <div> between "block"
        // and "split" parts them, so the joined form finds nothing.
        QTest::newRow("inline tags keep a word whole") << "separately" << QStringList{"body.html"};
        QTest::newRow("blocks part words") << "blocksplit" << QStringList{};
        // The index's own operator and field syntax is read as plain words. No page holds them
        // all, so nothing matches, and queries also checks that no error comes back.
        QTest::newRow("index syntax is plain text") << "NEAR(lighthouse keeper) title:coast" << QStringList{};
        // An unclosed quote does not fail the search; the word after it still finds body.html.
        QTest::newRow("a lone quote") << "\"keeper" << QStringList{"body.html"};
    }
    void queries() {
        QFETCH(QString, words);
        QFETCH(QStringList, found);
        TStore store;
        const TSearchResult result = store.Search(words);
        // Every row must search without an error, including the rows with odd syntax.
        QVERIFY2(result.Error.isEmpty(), qPrintable(result.Error));
        QStringList names;
        for (const TSearchHit& hit : result.Hits) names << QFileInfo(hit.StoredPath).fileName();
        // Only rows whose tag contains "first" check the rank order. The others sort both lists,
        // so ties in rank cannot fail them.
        if (!QByteArray(QTest::currentDataTag()).contains("first")) {
            names.sort();
            found.sort();
        }
        QCOMPARE(names, found);
    }

    void hitCarriesItsPageAndMarkedSnippet() {
        TStore store;
        const TSearchResult result = store.Search("keeper");
        QCOMPARE(result.Hits.size(), 1);
        const TSearchHit& hit = result.Hits[0];
        QCOMPARE(hit.Title, QString("Coast notes"));
        QCOMPARE(hit.URL, QString("http://example.com/body.html"));
        QCOMPARE(hit.ProjectIID, QString("1"));
        QCOMPARE(hit.StoredPath, store.Path("body.html"));
        // Matched words come back between SnippetMarkOpen and SnippetMarkClose, and the snippet is
        // drawn only from the indexed text, so script words never appear in it.
        QVERIFY2(hit.Snippet.contains(QString(SnippetMarkOpen) + "keeper" + SnippetMarkClose), qPrintable(hit.Snippet));
        QVERIFY(!hit.Snippet.contains("hiddenscriptword"));
        // The words of a phrase are marked as one stretch.
        const TSearchResult phrase = store.Search("\"quick brown fox\"");
        QCOMPARE(phrase.Hits.size(), 1);
        QVERIFY2(phrase.Hits[0].Snippet.contains(QString(SnippetMarkOpen) + "quick brown fox" + SnippetMarkClose),
                 qPrintable(phrase.Hits[0].Snippet));
        // Marks and escaping for a page: the text escaped, the marks replaced.
        const auto escape = [](const QString& s) { return s.toHtmlEscaped(); };
        // The escape function runs on the text only, so "<" and "&" in the text are escaped while
        // the tags passed in for the marks come through as given.
        QCOMPARE(MarkSnippet(QString("a<b ") + SnippetMarkOpen + "x&y" + SnippetMarkClose, "<mark>", "</mark>", escape),
                 QString("a&lt;b <mark>x&amp;y</mark>"));
        // Empty tags and no escape function leave just the bare text between the marks.
        QCOMPARE(MarkSnippet(QString(SnippetMarkOpen) + "w" + SnippetMarkClose, {}, {}, nullptr), QString("w"));
    }

    void searchTermsForHighlighting() {
        // SearchTerms gives the strings to highlight. Phrases stay whole and the star of a prefix
        // is stripped. OR and the excluded word are dropped, and an unclosed phrase runs to the
        // end of the query.
        QCOMPARE(SearchTerms("\"quick brown\" fox* OR -dog \"unclosed phrase"),
                 (QStringList{"quick brown", "fox", "unclosed phrase"}));
        // Blanks, quotes, stars and OR alone yield no terms.
        QCOMPARE(SearchTerms("  \" \" * OR "), QStringList{});
        TStore store;
        // A query with no word in it comes back from Search as an error, not as an empty result.
        QVERIFY(!store.Search("  * \"\" ").Error.isEmpty());
    }

    // Seven pages of project "2" with a limit of 5: offset 0 gives 5 hits with More set, and
    // offset 5 gives the last 2 with More clear.
    void pagesAndProjects() {
        TStore store;
        for (int i = 0; i < 7; ++i)
            store.Put(QString("many%1.html").arg(i), "<title>Tide table</title><p>tide</p>", "text/html", "2");
        store.Writer.Flush();
        const TSearchResult first = store.Search("tide", {"2"}, 5);
        QCOMPARE(first.Hits.size(), 5);
        QVERIFY(first.More);
        const TSearchResult second = store.Search("tide", {"2"}, 5, 5);
        QCOMPARE(second.Hits.size(), 2);
        QVERIFY(!second.More);
        QVERIFY(store.Search("tide", {"1"}).Hits.isEmpty());
        // Naming both projects finds title.html and body.html from project "1"; the project "2"
        // pages do not hold "lighthouse".
        QCOMPARE(store.Search("lighthouse", {"1", "2"}).Hits.size(), 2);
    }

    void commonWordsTitlesFirstThenEveryPageOnce() {
        // More pages than are weighed one by one hold the word.
        QTemporaryDir home, folder;
        // all is the set of pages the query must return, and titled is the subset that must come
        // before every other hit.
        std::set<QString> all, titled;
        {
            // No Flush is called. The writer leaving the scope at the closing brace must leave all
            // 2100 pages in the index before it is opened below.
            TSearchWriter writer(home.path());
            for (int i = 0; i < 2100; ++i) {
                const QString name = folder.path() + QString("/p%1.html").arg(i);
                // i % 700 == 5 picks i = 5, 705 and 1405, so three pages have "Tide" in the title.
                const bool inTitle = i % 700 == 5;
                const QByteArray page = inTitle ? "<title>Tide</title><p>tide</p>"
                                                : (i == 9 ? "<p>tide storm</p>" : "<title>Other</title><p>tide</p>");
                QVERIFY(test::writeAll(name.toStdString(), page));
                writer.Add({"1", "http://example.com/", name.toStdString(), "text/html"});
                // Page 9 holds "storm", so "-storm" excludes it: 2099 pages are expected.
                if (i != 9) all.insert(name);
                if (inTitle) titled.insert(name);
            }
        }
        TSearchIndex index(SearchIndexFileOf(home.path()));
        TSearchRequest request;
        request.Words = "tide -storm";
        request.Limit = 400;
        std::set<QString> seen;
        // Pages of 400 are read until More is false. The 2099 hits take six requests, the last one
        // holding 99.
        for (bool more = true; more; request.Offset += request.Limit) {
            const TSearchResult result = index.Search(request);
            QVERIFY2(result.Error.isEmpty(), qPrintable(result.Error));
            for (const TSearchHit& hit : result.Hits) {
                // While fewer hits have been seen than there are titled pages, each hit must be a
                // titled one, so the three title matches lead the whole result.
                if (seen.size() < titled.size()) QVERIFY2(titled.count(hit.StoredPath), qPrintable(hit.StoredPath));
                // insert reports false for a path already seen, so no page may appear on two
                // different pages of results.
                QVERIFY2(seen.insert(hit.StoredPath).second, qPrintable(hit.StoredPath));
            }
            more = result.More;
        }
        QCOMPARE(seen, all);
    }

    void updatedPageLosesItsOldWords() {
        TStore store;
        // The same name means the same address and stored path, so the new content replaces the
        // old words instead of adding a second page.
        store.Put("title.html", "<title>Harbour master</title><p>moorings</p>");
        store.Writer.Flush();
        QCOMPARE(store.Found("keeping"), QStringList{});
        QCOMPARE(store.Found("moorings"), QStringList{"title.html"});
        QCOMPARE(store.Found("lighthouse"), QStringList{"body.html"});
    }

    void deletedPagesLeave() {
        TStore store;
        // ForgetStoredPages drops pages by their stored file path.
        ForgetStoredPages(store.Home.path(), {store.Path("title.html")});
        QCOMPARE(store.Found("lighthouse"), QStringList{"body.html"});
        // A file gone by the time its page is read leaves the index too.
        QFile::remove(store.Path("body.html"));
        // Handing over a page whose file is already gone removes the page that was indexed from
        // that path.
        store.Writer.Add({"1", "http://example.com/body.html", store.Path("body.html").toStdString(), "text/html"});
        store.Writer.Flush();
        QCOMPARE(store.Found("lighthouse"), QStringList{});
        // A folder's pages, and a Project's.
        QDir(store.Folder.path()).mkpath("sub");
        store.Put("sub/a.html", "<p>anchor</p>");
        store.Put("sub/b.html", "<p>anchor</p>", "text/html", "3");
        store.Writer.Flush();
        QCOMPARE(store.Found("anchor").size(), 2);
        // ForgetProjectPages drops only project "3", so b.html goes and a.html stays.
        ForgetProjectPages(store.Home.path(), "3");
        QCOMPARE(store.Found("anchor"), QStringList{"a.html"});
        // ForgetStoredPagesUnder drops every page whose file lies under the given directory, and
        // pages outside it stay, as the last check shows.
        ForgetStoredPagesUnder(store.Home.path(), store.Path("sub"));
        QCOMPARE(store.Found("anchor"), QStringList{});
        QCOMPARE(store.Found("привет"), QStringList{"cyrillic.html"});
    }

    void damagedIndexIsSetAsideAndBegunAnew() {
        QTemporaryDir home, files;
        const QString file = SearchIndexFileOf(home.path());
        // The file is filled with text that is no index, 20 bytes repeated 500 times.
        QVERIFY(test::writeAll(file.toStdString(), QByteArray("not an index at all ").repeated(500)));
        QVERIFY(test::writeAll((files.path() + "/p.html").toStdString(), "<title>Buoy</title>"));
        QStringList log;
        int replaced = 0;
        {
            TSearchWriter writer(home.path());
            // The callbacks are set after construction and still see the replacement, so the
            // damaged file is dealt with after the writer is constructed, not by its constructor.
            writer.OnLog = [&](const std::string& line) { log << QString::fromStdString(line); };
            writer.OnIndexReplaced = [&] { ++replaced; };
            writer.Add({"1", "http://example.com/p.html", (files.path() + "/p.html").toStdString(), "text/html"});
            writer.Flush();
            // The set-aside file is replaced by a new index, and the one page handed over is
            // written into it.
            QCOMPARE(writer.PagesWritten(), 1);
        }
        QCOMPARE(replaced, 1);
        QCOMPARE(log.size(), 1);
        // The log names the path that the damaged file was renamed to: the index file name with
        // ".damaged" added.
        QVERIFY2(log[0].contains("set aside as " + file + ".damaged"), qPrintable(log[0]));
        // The old bytes are kept in the renamed file rather than thrown away.
        QVERIFY(test::readAll((file + ".damaged").toStdString()).startsWith("not an index"));
        TSearchIndex index(file);
        QVERIFY(index.IsOpen());
        TSearchRequest request;
        request.Words = "buoy";
        QCOMPARE(index.Search(request).Hits.size(), 1);
    }

    void readingAbsentIndexFindsNothing() {
        QTemporaryDir home;
        TSearchIndex index(SearchIndexFileOf(home.path()));
        // An index file that does not exist counts as neither open nor damaged.
        QVERIFY(!index.IsOpen());
        QVERIFY(!index.IsDamaged());
        TSearchRequest request;
        request.Words = "anything";
        const TSearchResult result = index.Search(request);
        QVERIFY(result.Hits.isEmpty());
        QVERIFY(result.Error.isEmpty());
        // Searching does not create the index file.
        QVERIFY(!QFileInfo::exists(SearchIndexFileOf(home.path())));
    }

    void pageText_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("headings");
        QTest::addColumn<QString>("body");
        // The title keeps the markup inside it as text, with blanks trimmed and collapsed.
        // Headings gathers the h1 and h3 text joined by a blank, and the body joins the newline
        // and the text after the last heading into single-blank text.
        QTest::newRow("parts") << QByteArray("<title> A  <b>x</b> </title><h1>Top</h1><p>one\n two</p><h3>Sub</h3>end")
                               << "" << "A <b>x</b>" << "Top Sub" << "one two end";
        // The doctype, the comment and the processing instruction add no text.
        QTest::newRow("comments and doctype") << QByteArray("<!DOCTYPE html><!-- hidden --><p>shown</p><?pi x?>")
                                              << "" << "" << "" << "shown";
        QTest::newRow("noscript and template") << QByteArray("<noscript>turn on</noscript><template>t</template>ok")
                                               << "" << "" << "" << "ok";
        // &nbsp; becomes an ordinary blank, and the two three-byte sequences that the row calls
        // marks are dropped from the body.
        QTest::newRow("no-break space, marks dropped")
            << QByteArray("a&nbsp;b \xEE\x80\x80z\xEE\x80\x81") << "" << "" << "" << "a b z";
        // Numeric references from 128 to 159 are read as windows-1252 characters instead of
        // control codes.
        QTest::newRow("numbers 128-159 read as windows-1252") << QByteArray("&#150;&#x80;") << "" << "" << ""
                                                              << QString::fromUtf8("\xE2\x80\x93\xE2\x82\xAC");
        // A query string's "&lang" and an unknown named reference are left exactly as typed.
        QTest::newRow("unknown reference stays") << QByteArray("?a=1&lang=en &bogus;") << "" << "" << ""
                                                 << "?a=1&lang=en &bogus;";
        // A charset in quotes within the content type is honoured.
        QTest::newRow("content type charset") << QByteArray("<p>\xC4\xE0</p>") << "text/html; charset=\"windows-1251\""
                                              << "" << "" << QString::fromUtf8("Да");
        // The page's meta charset overrides the server's charset, so the bytes are read as UTF-8.
        QTest::newRow("meta charset wins over the server's") << QByteArray("<meta charset=utf-8><p>\xC3\xA9</p>")
                                                              << "text/html; charset=windows-1251" << "" << ""
                                                              << QString::fromUtf8("\xC3\xA9");
        // The length is given because the data holds zero bytes, which would end a C string. The
        // leading byte order mark makes the page read as UTF-16.
        QTest::newRow("UTF-16 with its mark")
            << QByteArray("\xFF\xFE<\0p\0>\0h\0i\0", 12) << "" << "" << "" << "hi";
        // A tag cut off by the end of the data adds nothing, and the text before it stays.
        QTest::newRow("cut tag") << QByteArray("text <p class=\"x") << "" << "" << "" << "text";
    }
    void pageText() {
        QFETCH(QByteArray, page);
        QFETCH(QString, type);
        // The string_view spans the whole QByteArray, so pages containing zero bytes are passed
        // whole.
        const TPageText text = ReadPageText(std::string_view(page.constData(), page.size()), type.toStdString());
        QTEST(QString::fromStdString(text.Title), "title");
        QTEST(QString::fromStdString(text.Headings), "headings");
        QTEST(QString::fromStdString(text.Body), "body");
    }
};

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "test_search_index.moc"
