// Link translation: the exact rewritten copy of page fragments under the
// Project's three translation modes, which rewrites count as changes, and
// that a page rewritten without a counted change reads back to the same
// links.
#include "engine/scan/link_translation.h"
#include "engine/scan/page_scanner.h"
#include "engine/urls/url_mapping.h"
#include "config/settings.h"

#include <QtTest>
#include <set>

using namespace quarrow;

namespace {

// Converts a std::string to a QString so results can be compared and printed by QtTest.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Hooks that accept every item or none, and know a set of stored files.
class Hooks : public TScanHooks {
public:
    Hooks(bool refuse, const QStringList& stored) : m_refuse(refuse) {
        for (const QString& s : stored) m_stored.insert(s.toStdString());
    }
    // With refuse set, every item is refused. The on-line rows use this to test the fallback to
    // stored files.
    bool Found(const TFoundLink&) override { return !m_refuse; }
    bool LocalFileExists(const std::string& path) override { return m_stored.count(path) > 0; }

private:
    bool m_refuse;
    std::set<std::string> m_stored;
};

// Like the scanner test's settings, but with Write set so Output holds the rewritten copy. lev
// defaults to 2, so page links get level 1.
TScanSettings writing(const std::string& url, int depth, int lev = 2) {
    TScanSettings s;
    s.URL = url;
    s.Depth = depth;
    s.Lev = lev;
    s.Root = "/store/";
    s.EnableScript = true;
    s.Write = true;
    s.DefaultDoc = "default.htm";
    return s;
}

const QString kPage = "http://www.site.com/dir/page.html";  // two folders below the root

}  // namespace

class TestLinkTranslation : public QObject {
    Q_OBJECT

private slots:
    // Runs SetDefaultSettings once, before any test slot.
    void initTestCase() { SetDefaultSettings(); }

    // method 0 is offline translation and 1 is on-line, going by the section comments below.
    // changed is the expected Result.Changed.
    void page_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("lev");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("refuse");       // the URL filter refuses every item
        QTest::addColumn<QStringList>("stored");  // files stored under the root
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("changed");
        const QStringList none;
        // Shorthand for the common case: kPage at depth 2 and level 2, translation on, offline,
        // nothing refused, nothing stored.
        auto row = [&](const char* name, const QString& page, const QString& expected, bool changed) {
            QTest::newRow(name) << kPage << 2 << 2 << true << 0 << false << none << page << expected << changed;
        };

        // Offline translation, every item accepted.
        row("absolute link to another server", "<a href=\"http://www.other.com/x/y.html\">",
            "<a href=\"../../www.other.com/x/y.html\">", false);
        // Dropping port 80 is counted as a change, while the plain host link above is not.
        row("port 80 left out", "<a href=\"http://www.other.com:80/y.html\">", "<a href=\"../../www.other.com/y.html\">", true);
        // A port other than 80 is written as "+8080" after the host's folder name.
        row("port 8080 as +8080", "<a href=\"http://www.other.com:8080/y.html\">",
            "<a href=\"../../www.other.com+8080/y.html\">", true);
        // An ftp server's folder is the host with an "ftp@" prefix.
        row("ftp link", "<a href=\"ftp://ftp.other.com/pub/f.zip\">", "<a href=\"../../ftp@ftp.other.com/pub/f.zip\">", false);
        // ftp's port 21 is dropped, and that counts as a change.
        row("ftp port 21 left out", "<a href=\"ftp://ftp.other.com:21/f.zip\">", "<a href=\"../../ftp@ftp.other.com/f.zip\">",
            true);
        // User information is dropped, and that counts as a change.
        row("user information left out", "<a href=\"http://me:pw@www.other.com/y.html\">",
            "<a href=\"../../www.other.com/y.html\">", true);
        // The link is rewritten as usual. Because a one-dot folder name is not read back as a
        // server, this is counted as a change.
        row("host with one dot is not read back", "<a href=\"http://other.com/y.html\">", "<a href=\"../../other.com/y.html\">",
            true);
        // A bare host gets the folder document default.htm.
        row("bare host", "<a href=\"http://www.other.com\">", "<a href=\"../../www.other.com/default.htm\">", true);
        row("host-relative link", "<img src=\"//cdn.other.com/a.gif\">", "<img src=\"../../cdn.other.com/a.gif\">", false);
        // In the file name, ? becomes @ and | becomes _, while &amp; stays as written.
        row("query and bar", "<a href=\"list.php?id=3&amp;p=a|b\">", "<a href=\"list.php@id=3&amp;p=a_b\">", true);
        // % becomes _ in the file name.
        row("percent escape", "<img src=\"a%20b.gif\">", "<img src=\"a_20b.gif\">", true);
        // : becomes + in the file name.
        row("colon in a name", "<img src=\"x/a:b.gif\">", "<img src=\"x/a+b.gif\">", true);
        // A query-only link takes the page's own file name, so ?p=2 becomes page.html@p=2. The
        // fragment is kept.
        row("only a query: the page's own file", "<a href=\"?p=2#r\">", "<a href=\"page.html@p=2#r\">", true);
        // A / is put between the host, or the +8080 port, and a query that follows it directly.
        row("query right after a host", "<a href=\"http://www.other.com?x=1\"><a href=\"http://www.other.com:8080?x=1#f\">",
            "<a href=\"../../www.other.com/@x=1\"><a href=\"../../www.other.com+8080/@x=1#f\">", true);
        // A fragment right after a host gets the folder document before the fragment.
        row("fragment right after a host", "<a href=\"http://www.other.com#top\">",
            "<a href=\"../../www.other.com/default.htm#top\">", true);
        // The last @ separates the user information from the host.
        row("password holding an @", "<a href=\"http://me:p@ss@www.other.com/y.html\">",
            "<a href=\"../../www.other.com/y.html\">", true);
        // "../.." would climb above the server's root, where a browser stops.
        row("dot segments name folders", "<a href=\".\"><a href=\"..\"><a href=\"../..\">",
            "<a href=\"./default.htm\"><a href=\"../default.htm\"><a href=\"../default.htm\">", true);
        // Extra climbs in the middle stop at the server's root, as they do in a browser. This is
        // not a change.
        row("climb past the server's root in the middle", "<a href=\"a/../../../x.html\">", "<a href=\"../x.html\">",
            false);
        // tel: and about: links are copied unchanged.
        row("other schemes stay", "<a href=\"tel:+441234\"><iframe src=\"about:blank\">",
            "<a href=\"tel:+441234\"><iframe src=\"about:blank\">", false);
        // In a style block, root-relative url() values get the climb, and queries become @. The
        // @import containing a blank stays as written.
        row("style block", "<style>@import \"a b.css\"; body{background:url(/i/bg.png)} p{background:url(i.php?x=1)}</style>",
            "<style>@import \"a b.css\"; body{background:url(../i/bg.png)} p{background:url(i.php@x=1)}</style>", true);
        // Quotes inside url() are kept. The leading / becomes ../ because the page is one folder
        // below its server's folder.
        row("style attribute", "<div style=\"background:url('/x.png')\">", "<div style=\"background:url('../x.png')\">",
            false);
        // Each srcset candidate is rewritten on its own, and the descriptors are kept.
        row("srcset candidates", "<img srcset=\"http://www.other.com/a.png 1x, b.png?v=2 2x\" src=\"c.png\">",
            "<img srcset=\"../../www.other.com/a.png 1x, b.png@v=2 2x\" src=\"c.png\">", true);
        // Poster, media src and object data are rewritten like other embedded links.
        row("media and object data", "<video poster=\"http://www.other.com/p.jpg\" src=\"/v.mp4\"><object data=\"/m.svg\">",
            "<video poster=\"../../www.other.com/p.jpg\" src=\"../v.mp4\"><object data=\"../m.svg\">", false);
        // A folder link gets default.htm, and blanks after the link stay after it.
        row("blanks after a link stay after it", "<a href=\"sub/ \">", "<a href=\"sub/default.htm \">", true);
        row("folder link", "<a href=\"sub/\">", "<a href=\"sub/default.htm\">", true);
        row("folder link with a fragment", "<a href=\"sub/#top\">", "<a href=\"sub/default.htm#top\">", true);
        // The fragment is copied as it stands, even when it holds '?'.
        row("fragment kept as it is", "<a href=\"p.html#a?b\">", "<a href=\"p.html#a?b\">", false);
        row("anchor", "<a href=\"#top\">", "<a href=\"#top\">", false);
        row("mail link", "<a href=\"mailto:a@b.c\">", "<a href=\"mailto:a@b.c\">", false);
        // https files share the server folder of http.
        row("secure link", "<a href=\"https://s.com/?q\">", "<a href=\"../../s.com/@q\">", true);
        // An https port is written as "+8443", like an http port.
        row("secure link on another port", "<a href=\"https://s.com:8443/a.html\">", "<a href=\"../../s.com+8443/a.html\">",
            true);
        // A root-relative link climbs once, to the server's folder.
        row("root-relative", "<img src=\"/i/a.gif\">", "<img src=\"../i/a.gif\">", false);
        // "http:/" with one slash is root-relative, and the scheme text is dropped.
        row("http:/ root-relative", "<img src=\"http:/i/a.gif\">", "<img src=\"../i/a.gif\">", false);
        // "http:" before a relative link is dropped.
        row("http: before a relative link", "<a href=\"http:x.html\">", "<a href=\"x.html\">", false);
        // Surplus climbs are cut to one, matching where the scanner reads them.
        row("surplus climbs", "<a href=\"../../../x.html\">", "<a href=\"../x.html\">", false);
        // A climb into a server folder is already local and stays as written.
        row("climb into another server's folder", "<a href=\"../../www.other.com/p.html\">",
            "<a href=\"../../www.other.com/p.html\">", false);
        // A script literal's file name gets % turned into _. The literal "x", which has no dot, is
        // copied as it stands.
        row("script literal", "<script>img=\"pics/a%20b.gif\"; n=\"x\"</script>",
            "<script>img=\"pics/a_20b.gif\"; n=\"x\"</script>", true);
        // A script literal that starts like a host name is copied as it stands.
        row("script host name", "<script>u='www.other.com/p.html'</script>", "<script>u='www.other.com/p.html'</script>",
            false);
        // The quoted absolute address inside a javascript: href is rewritten in place.
        row("javascript link", "<a href=\"javascript:go('http://www.other.com/p.html')\">",
            "<a href=\"javascript:go('../../www.other.com/p.html')\">", false);
        // A param list containing a word and a trailing % is copied as it stands.
        row("parameter list", "<param name=p value=\"a.gif|true*b%.gif\">", "<param name=p value=\"a.gif|true*b%.gif\">",
            false);
        // Option values that are words or percentages stay as written.
        row("option words stay", "<option value=\"50%\">x<option value=yes>", "<option value=\"50%\">x<option value=yes>",
            false);
        // The base tag is removed from the copy. Links after it are written relative to the base's
        // server folder.
        row("base tag left out", "<p><base href=\"http://www.other.com/x/\"><a href=\"p.html\">",
            "<p><a href=\"../../www.other.com/x/p.html\">", false);
        // A query after a base also becomes @, which counts as a change.
        row("base tag and query", "<base href=\"http://www.other.com/x/\"><a href=\"p.php?a\">",
            "<a href=\"../../www.other.com/x/p.php@a\">", true);
        // A base tag without href is copied.
        row("base tag without address stays", "<base target=\"_top\"><a href=\"p.html\">",
            "<base target=\"_top\"><a href=\"p.html\">", false);
        // A relative code base and code are not rewritten.
        row("applet code base stays a folder", "<applet codebase=\"classes/\" code=\"Main\">",
            "<applet codebase=\"classes/\" code=\"Main\">", false);
        row("applet parameter climbs from its code base",
            "<applet codebase=\"http://www.site.com/dir/cls/\" code=\"A\"><param value=\"http://www.other.com/i.gif\">",
            "<applet codebase=\"../../www.site.com/dir/cls/\" code=\"A\"><param value=\"../../../www.other.com/i.gif\">",
            true);
        // The copy keeps every byte, NUL included. The explicit length of 19 keeps the NUL inside
        // the QString.
        row("NUL byte copied, read as a blank", QString::fromLatin1("<a\0href=\"x y.html\">", 19),
            QString::fromLatin1("<a\0href=\"x y.html\">", 19), false);

        // Depth decides the climbs.
        QTest::newRow("root-relative in the server folder")
            << "http://www.site.com/index.html" << 1 << 2 << true << 0 << false << none << "<img src=\"/i/a.gif\">"
            << "<img src=\"./i/a.gif\">" << false;
        // A page at depth 3 climbs ../.. to its server's folder. The link's own backslashes are
        // kept.
        QTest::newRow("root-relative three folders down")
            << "http://www.site.com/a/b/p.html" << 3 << 2 << true << 0 << false << none << "<img src=\"\\i\\a.gif\">"
            << "<img src=\"../..\\i\\a.gif\">" << false;
        // At depth 1, one ../ reaches the store root.
        QTest::newRow("absolute from the server folder")
            << "http://www.site.com/index.html" << 1 << 2 << true << 0 << false << none
            << "<a href=\"http://www.other.com/\">" << "<a href=\"../www.other.com/default.htm\">" << true;

        // On-line translation.
        const QStringList stored{"/store/www.site.com/dir/x.html", "/store/www.other.com/y.html",
                                 "/store/www.site.com/r.html"};
        // Refused items with no stored file become absolute addresses against the page. The
        // fragment-only link stays as it is.
        QTest::newRow("on-line: refused, not stored")
            << kPage << 2 << 2 << true << 1 << true << none
            << "<a href=\"http://www.other.com/y.html\"><a href=\"x.html\"><a href=\"/r.html\"><a href=\"#t\">"
            << "<a href=\"http://www.other.com/y.html\"><a href=\"http://www.site.com/dir/x.html\">"
               "<a href=\"http://www.site.com/r.html\"><a href=\"#t\">"
            << false;
        // A refused item whose file is stored under the root is written as a local link.
        QTest::newRow("on-line: refused but stored")
            << kPage << 2 << 2 << true << 1 << true << stored
            << "<a href=\"http://www.other.com/y.html\"><a href=\"x.html\"><a href=\"/r.html\">"
            << "<a href=\"../../www.other.com/y.html\"><a href=\"x.html\"><a href=\"../r.html\">" << false;
        // Accepted items are written locally, and the query turned into @ counts as a change.
        QTest::newRow("on-line: accepted") << kPage << 2 << 2 << true << 1 << false << none
                                           << "<a href=\"http://www.other.com/y.html\"><a href=\"x.html?a\">"
                                           << "<a href=\"../../www.other.com/y.html\"><a href=\"x.html@a\">" << true;
        // Refused with a base tag: the link after the base becomes an absolute address on the
        // base's server.
        QTest::newRow("on-line: refused with a base tag")
            << kPage << 2 << 2 << true << 1 << true << none << "<base href=\"http://www.other.com/x/\"><a href=\"p.html\">"
            << "<a href=\"http://www.other.com/x/p.html\">" << false;
        // On a level-0 page, the anchor would use a level, so it becomes absolute. The image stays
        // local.
        QTest::newRow("on-line: level 0 hyperlink") << kPage << 2 << 0 << true << 1 << false << none
                                                    << "<a href=\"x.html\"><img src=\"i.gif\">"
                                                    << "<a href=\"http://www.site.com/dir/x.html\"><img src=\"i.gif\">"
                                                    << false;
        // Offline mode writes refused links locally too.
        QTest::newRow("offline: refused links are local too")
            << kPage << 2 << 2 << true << 0 << true << none << "<a href=\"http://www.other.com/y.html\"><a href=\"a?b\">"
            << "<a href=\"../../www.other.com/y.html\"><a href=\"a@b\">" << true;

        // No translation: links stay, the base tag still goes.
        QTest::newRow("no translation") << kPage << 2 << 2 << false << 0 << false << none
                                        << "<a href=\"http://www.other.com:8080/y.html\"><img src=\"/i/a%20.gif\">"
                                           "<a href=\"sub/?x|y\"><a href=\"http:/r.html\">"
                                        << "<a href=\"http://www.other.com:8080/y.html\"><img src=\"/i/a%20.gif\">"
                                           "<a href=\"sub/?x|y\"><a href=\"http:/r.html\">"
                                        << false;
        // Without translation the base tag still goes. The link after it is written against the
        // base's server folder, with its query kept as ?.
        QTest::newRow("no translation with a base tag")
            << kPage << 2 << 2 << false << 0 << false << none
            << "<base href=\"http://www.other.com/x/\"><a href=\"p.html?a\">"
            << "<a href=\"../../www.other.com/x/p.html?a\">" << false;
        // Refused, with no translation and a base tag: the link becomes the absolute address
        // through the base.
        QTest::newRow("no translation, base tag, refused")
            << kPage << 2 << 2 << false << 0 << true << none << "<base href=\"http://www.other.com/x/\"><a href=\"p.html\">"
            << "<a href=\"http://www.other.com/x/p.html\">" << false;
    }
    void page() {
        QFETCH(QString, url);
        QFETCH(int, depth);
        QFETCH(int, lev);
        QFETCH(bool, translate);
        QFETCH(int, method);
        QFETCH(bool, refuse);
        QFETCH(QStringList, stored);
        QFETCH(QString, page);
        QFETCH(QString, expected);
        QFETCH(bool, changed);
        TScanSettings s = writing(url.toStdString(), depth, lev);
        s.Translate = translate;
        s.Method = method;
        Hooks hooks(refuse, stored);
        // The page goes in as UTF-8 bytes with an explicit length, so the NUL in the NUL-byte row
        // reaches the scanner.
        const QByteArray bytes = page.toUtf8();
        const TScanResult result = ScanPage(std::string_view(bytes.constData(), std::size_t(bytes.size())), s, hooks);
        QCOMPARE(q(result.Output), expected);
        QCOMPARE(result.Changed, changed);
    }

    // With extensions adjusted, a local link is written with the extension
    // its file's stored name has, or will have by the type its address or
    // tag promise; a file stored under its own name keeps it.
    void adjustedExtensions_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        const QStringList none;
        const QString d = "/store/www.site.com/dir/";
        // The type's extension goes after the name built from the query and before the fragment:
        // s.css@v=1.css#x.
        QTest::newRow("style sheet with a query") << none << "<link rel=stylesheet href=\"s.css?v=1#x\">"
                                                  << "<link rel=stylesheet href=\"s.css@v=1.css#x\">";
        // A program's page is promised as a page, so .html is added.
        QTest::newRow("page of a program") << none << "<a href=\"q.php?a=1\">" << "<a href=\"q.php@a=1.html\">";
        QTest::newRow("root-relative page without extension")
            << none << "<a href=\"/docs/intro\">" << "<a href=\"../docs/intro.html\">";
        QTest::newRow("absolute link to a query after the host")
            << none << "<a href=\"http://www.other.com?x=1\">" << "<a href=\"../../www.other.com/@x=1.html\">";
        // A name that already ends in its type's extension is left alone.
        QTest::newRow("page name ending in its type") << none << "<a href=\"a.html\">" << "<a href=\"a.html\">";
        QTest::newRow("folder") << none << "<a href=\"sub/\">" << "<a href=\"sub/default.htm\">";
        // An image address with no stored file gives no type, so no extension is added.
        QTest::newRow("image without type information") << none << "<img src=\"pic?id=3\">" << "<img src=\"pic@id=3\">";
        // When the file is stored with .png, that name is used.
        QTest::newRow("image stored with its type") << QStringList{d + "pic@id=3.png"} << "<img src=\"pic?id=3\">"
                                                    << "<img src=\"pic@id=3.png\">";
        // A stored file's extension wins over the one the link's tag promises.
        QTest::newRow("download stored with another type than promised")
            << QStringList{d + "get.zip"} << "<a href=\"get\">" << "<a href=\"get.zip\">";
        // When the file is stored under the plain name, no extension is added.
        QTest::newRow("file stored under its own name keeps it")
            << QStringList{d + "s.css@v=1"} << "<link rel=stylesheet href=\"s.css?v=1\">"
            << "<link rel=stylesheet href=\"s.css@v=1\">";
        QTest::newRow("mailto left alone") << none << "<a href=\"mailto:a@b.c\">" << "<a href=\"mailto:a@b.c\">";
    }
    void adjustedExtensions() {
        QFETCH(QStringList, stored);
        QFETCH(QString, page);
        QFETCH(QString, expected);
        TScanSettings s = writing(kPage.toStdString(), 2);
        // AdjustExtension turns on the extension rules these rows check.
        s.AdjustExtension = true;
        Hooks hooks(false, stored);
        QCOMPARE(q(ScanPage(page.toStdString(), s, hooks).Output), expected);
    }

    // On-line translation when a run writes a page again (no item is made
    // for its links): a file stored with its type's extension added is
    // stored, and its link leads to it; one not stored keeps its address.
    void onlineLinkToFileWithAddedExtension_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("expected");
        const QString d = "/store/www.site.com/dir/";
        QTest::newRow("stored with the extension") << QStringList{d + "q.php@a=1.html"} << "<a href=\"q.php@a=1.html\">";
        QTest::newRow("not stored") << QStringList{} << "<a href=\"http://www.site.com/dir/q.php?a=1\">";
    }
    void onlineLinkToFileWithAddedExtension() {
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        TScanSettings s = writing(kPage.toStdString(), 2);
        s.AdjustExtension = true;
        // Method 1 is on-line translation, and refuse makes the hooks accept no item. So only the
        // stored file decides whether the link goes local.
        s.Method = 1;
        Hooks hooks(true, stored);
        QCOMPARE(q(ScanPage("<a href=\"q.php?a=1\">", s, hooks).Output), expected);
    }

    // An absolute link, translated in a page two folders below the root,
    // leads to the very file its address is stored under.
    void absoluteLinkLeadsToStoredFile_data() {
        // Each row is an address whose written link is opened from the page's folder and compared
        // with the stored file name.
        QTest::addColumn<QString>("address");
        QTest::newRow("query right after the host") << "http://www.other.com?x=1";
        QTest::newRow("query right after a port") << "http://www.other.com:8080?x=1&y=/2";
        QTest::newRow("query right after port 80") << "http://www.other.com:80?x=1";
        QTest::newRow("fragment right after the host") << "http://www.other.com#top";
        QTest::newRow("password holding an @") << "http://me:p@ss@www.other.com:8080/a/b.html";
        QTest::newRow("path ending in ..") << "http://www.other.com/a/b/..";
        QTest::newRow("ftp bare host") << "ftp://ftp.other.com";
    }
    void absoluteLinkLeadsToStoredFile() {
        QFETCH(QString, address);
        const TScanResult result = ScanPage("<a href=\"" + address.toStdString() + "\">", writing(kPage.toStdString(), 2));
        QVERIFY(result.Output.starts_with("<a href=\"") && result.Output.ends_with("\">"));
        // Strips the leading <a href=" (9 characters) and the closing "> (2 characters), leaving
        // only the written link.
        QString link = q(result.Output.substr(9, result.Output.size() - 11));
        // The fragment is not part of the file that is opened.
        link = link.left(link.indexOf('#') < 0 ? link.size() : link.indexOf('#'));
        // A '?' left in the written link would not name a stored file.
        QVERIFY2(!link.contains('?'), qPrintable(link));
        // cleanPath resolves the ../ climbs from the page's folder to the path a browser would
        // open.
        const QString opened = QDir::cleanPath("/store/www.site.com/dir/" + link);
        // PrepareAddress gives the file name the address is stored under, below the root /store/.
        QCOMPARE(opened, q(PrepareAddress(address.toStdString(), "/store/").FName));
    }

    // A style sheet is translated like a page, from its own folder.
    void styleSheet() {
        TScanSettings s = writing("http://www.site.com/css/main.css", 2);
        // The sheet is translated from /css/, the same depth as kPage's folder.
        s.WholeStyleSheet = true;
        const TScanResult result =
            ScanPage("@import url(http://www.other.com/x.css);\na{background:url(\"/i/b.png\")} b{background:url(c.png)}", s);
        // Only the absolute and root-relative addresses change. c.png stays, and no change is
        // counted.
        QCOMPARE(q(result.Output),
                 QString("@import url(../../www.other.com/x.css);\na{background:url(\"../i/b.png\")} b{background:url(c.png)}"));
        QVERIFY(!result.Changed);
    }

    // Scripts disabled: a "javascript:" link and script blocks are copied.
    void scriptsDisabled() {
        TScanSettings s = writing(kPage.toStdString(), 2);
        // With scripts disabled, script text is not looked at.
        s.EnableScript = false;
        const std::string page = "<a href=\"javascript:go('a%20.html')\"><script>x='b%.gif'</script>";
        const TScanResult result = ScanPage(page, s);
        // The page is copied unchanged, the %20 and % included, and no items are made.
        QCOMPARE(q(result.Output), q(page));
        QVERIFY(!result.Changed);
        QVERIFY(result.Links.empty());
    }

    // Rows for ServerPartRecoverable. Dots after the first / do not count. One dot is not enough
    // unless it ends the name (host./a).
    void recoverableServerPart_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("recoverable");
        QTest::newRow("two dots") << "www.x.com/a" << true;
        QTest::newRow("ftp folder") << "ftp@ftp.x.org/f" << true;
        QTest::newRow("one dot") << "x.com/a" << false;
        QTest::newRow("dot before the separator") << "host./a" << true;
        QTest::newRow("no separator") << "www.x.com" << true;
        QTest::newRow("dots only after the separator") << "x/a.b.c" << false;
    }
    void recoverableServerPart() {
        QFETCH(QString, part);
        QFETCH(bool, recoverable);
        QCOMPARE(ServerPartRecoverable(part.toStdString()), recoverable);
    }

    // A page whose only rewrites are the climbs to the root reads back to the
    // same items when the stored copy is scanned again.
    void translatedPageReadsBack() {
        // Holds one of each link form, plus a frame on port 8080 whose rewrite counts as a change.
        const std::string page =
            "<a href=\"http://www.other.com/a/b.html\"><img src=\"/i/top.gif\"><a href=\"sub/c.html\">"
            "<a href=\"ftp://ftp.files.org/pub/f.zip\"><a href=\"../up.html\"><script>s='js/m.js'</script>"
            "<frame src=\"http://www.other.com:8080/f.html\">";
        TScanSettings s = writing(kPage.toStdString(), 2);
        const TScanResult first = ScanPage(page, s);
        QVERIFY(first.Changed);  // the port
        // Cuts the frame off, so the rest holds only rewrites that read back.
        const std::string withoutPort = page.substr(0, page.find("<frame"));
        const TScanResult clean = ScanPage(withoutPort, s);
        QVERIFY(!clean.Changed);

        TScanSettings again = s;
        // With Write off, the scan only collects items.
        again.Write = false;
        const TScanResult reread = ScanPage(clean.Output, again);
        auto canonical = [](const TScanResult& r) {
            QStringList out;
            for (const TFoundLink& l : r.Links) out << q(NormalizeUrl(l.URL).URL);
            return out;
        };
        // The stored copy, scanned again from the same page address, yields the same normalized
        // addresses as the original fragment.
        QCOMPARE(canonical(reread), canonical(ScanPage(withoutPort, again)));
        // The server's copy is read as it came: no climb is taken for a host.
        again.PrimarySource = true;
        QVERIFY(!canonical(ScanPage(clean.Output, again)).contains("http://www.other.com/a/b.html"));
    }

    void singleLink_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("climb");
        QTest::addColumn<QString>("expected");
        // An absolute link with climb 0 is written as host and path, with the scheme dropped.
        QTest::newRow("absolute, climb 0") << int(TLinkForm::Absolute) << "http://h.x.com/a" << 0 << "h.x.com/a";
        // A root-relative link with climb 4 comes out as three ../ before a, and ? becomes @.
        QTest::newRow("root-relative, climb 4") << int(TLinkForm::RootRelative) << "/a?b" << 4 << "../../../a@b";
        // Text that is not a link is copied as it stands, whatever the climb.
        QTest::newRow("not a link") << int(TLinkForm::NotALink) << "50%" << 2 << "50%";
    }
    void singleLink() {
        QFETCH(int, form);
        QFETCH(QString, text);
        QFETCH(int, climb);
        QFETCH(QString, expected);
        TTranslation t;
        t.DefaultDoc = "index.html";
        t.Depth = 2;
        const std::string link = text.toStdString();
        // Original, Text and Address are all the raw link, so only Form, Accepted and Climb steer
        // the rewrite.
        TLinkToTranslate l;
        l.Original = link;
        l.Text = link;
        l.Address = link;
        l.Form = TLinkForm(form);
        l.Accepted = true;
        l.Climb = climb;
        std::string out;
        // The rewritten link is written into out.
        TranslateLink(l, t, nullptr, out);
        QCOMPARE(q(out), expected);
    }
};

QTEST_APPLESS_MAIN(TestLinkTranslation)
#include "test_link_translation.moc"
