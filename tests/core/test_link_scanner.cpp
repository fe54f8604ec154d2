// The page scanner's link extraction: which links a page fragment yields,
// with the address, level and kind of each new item. Pure: no files, no
// Project; the hooks accept every item.
#include "engine/scan/page_scanner.h"
#include "engine/scan/tag_table.h"
#include "engine/urls/url_mapping.h"

#include <QtTest>

using namespace quarrow;

namespace {

// Converts a std::string to a QString, so that QCOMPARE can compare results as Qt strings and
// print them readably when a check fails.
QString q(const std::string& s) { return QString::fromStdString(s); }

// Every item made, as "address lev=N" followed by the flags that are set.
QStringList describe(const TScanResult& result) {
    // Adds one line per item, in the order ScanPage listed them, so comparing two QStringLists
    // checks both which items were made and their order.
    QStringList out;
    for (const TFoundLink& link : result.Links) {
        QString line = q(link.URL) + " lev=" + QString::number(link.Lev);
        // Flags are appended in a fixed order: img, then java, then script. An expected line such
        // as "x lev=1 img script" must list them in that order.
        if (link.IsImage) line += " img";
        if (link.JavaClass) line += " java";
        if (link.FromScript) line += " script";
        out << line;
    }
    return out;
}

// Builds settings for a page with the given address, level and depth. Scripts are enabled, the
// store root is /store/, and the folder document is default.htm. Write is not set here, and the
// links slot relies on that when it expects an empty Output.
TScanSettings pageAt(const std::string& url, int lev, int depth) {
    TScanSettings s;
    s.URL = url;
    s.Lev = lev;
    s.Depth = depth;
    s.Root = "/store/";
    s.EnableScript = true;
    s.DefaultDoc = "default.htm";
    return s;
}

const char* const kPage = "http://www.site.com/dir/page.html";

}  // namespace

// QTEST_APPLESS_MAIN runs each private slot as a test. A slot named X_data supplies the rows that
// slot X reads with QFETCH.
class TestLinkScanner : public QObject {
    Q_OBJECT

private slots:
    // Checks the tag table itself: how many entries it has, two of its prefixes, and which entries
    // use up a level.
    void tagTable() {
        // Adding or removing a tag entry must update this expected count.
        QCOMPARE(TagTable.size(), std::size_t(20));
        // Prefixes are short, lowercase tag starts. "<im" covers both <img and <image, as the
        // "image prefix" row of nearestEntry shows.
        QCOMPARE(TagTable[tiImage].Prefix, std::string_view("<im"));
        QCOMPARE(TagTable[tiMeta].Prefix, std::string_view("<meta"));
        // Level rule: frames, inline frames and link tags do not use up a level.
        for (int i = 0; i < kTagCount; ++i) {
            // Only the frame, inline frame and link entries keep the page's level. Every other
            // entry must have ConsumesLevel set.
            const bool keepsLevel = i == tiFrame || i == tiIFrame || i == tiLink;
            QCOMPARE(TagTable[static_cast<std::size_t>(i)].ConsumesLevel, !keepsLevel);
        }
    }

    // Columns: the text searched, the offset to start from, and the expected position and table
    // entry of the hit. An entry of -1 means no hit, and then the position is not checked.
    void nearestEntry_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("entry");
        // At offset 2, both "<a" and "<applet" match. The applet entry is expected, so the longer
        // prefix wins a tie.
        QTest::newRow("applet wins the tie with <a") << "xx<applet code=a>" << 0 << 2 << int(tiApplet);
        // "<area" has no entry of its own. It is reported as the anchor entry because it starts
        // with "<a".
        QTest::newRow("area is <a") << "<area href=x>" << 0 << 0 << int(tiAnchor);
        QTest::newRow("image prefix") << "<p><image src=x>" << 0 << 3 << int(tiImage);
        QTest::newRow("iframe is not frame") << "<iframe src=x>" << 0 << 0 << int(tiIFrame);
        // "<p" is not in the table, so "<table" at offset 3 is the nearest hit, ahead of "<td" and
        // "<a".
        QTest::newRow("nearest of several") << "<p><table><td><a>" << 0 << 3 << int(tiTable);
        // Starting at offset 1 skips the "<a" at 0. The next hit is "<td" at 3, which is the
        // table-data entry.
        QTest::newRow("from skips earlier") << "<a><td>" << 1 << 3 << int(tiTableData);
        // A blank after '<' ("< a") does not start a tag, and neither do <p and <div.
        QTest::newRow("none") << "<p><div>< a>" << 0 << -1 << -1;
        // A '<' as the very last character must give no hit, without reading past the end of the
        // text.
        QTest::newRow("lone < at the end") << "text<" << 0 << -1 << -1;
    }
    void nearestEntry() {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, pos);
        QFETCH(int, entry);
        // FindNextTag expects lowercase text. The rows are written in lowercase, so no case
        // conversion happens here.
        const std::string lower = text.toStdString();
        const TTagHit hit = FindNextTag(lower, std::size_t(from));
        QCOMPARE(hit.Entry, entry);
        // Pos means something only for a hit, so it is compared only when an entry is expected.
        if (entry >= 0) QCOMPARE(int(hit.Pos), pos);
    }

    // Columns: the page fragment, the page's level, whether scripts are read, and the expected
    // lines from describe. d is the page's folder.
    void links_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("lev");
        QTest::addColumn<bool>("scripts");
        QTest::addColumn<QStringList>("expected");
        const QString d = "http://www.site.com/dir/";

        // Tag and attribute names match in any case, but the value keeps its case (Next.HTML).
        // From level 2, a page link gets level 1.
        QTest::newRow("capital tag keeps the value's case")
            << "<A HREF=\"Next.HTML\">next</A>" << 2 << true << QStringList{d + "Next.HTML lev=1"};
        QTest::newRow("anchor without href") << "<a name=\"top\">x</a>" << 2 << true << QStringList{};
        // Tags that only start with "<a", such as abbr and address, are not anchors. They yield
        // nothing, even with an href.
        QTest::newRow("abbreviation and address tags") << "<abbr title=\"a.html\">x</abbr><address href=b.html>" << 2
                                                       << true << QStringList{};
        QTest::newRow("area with href") << "<area shape=rect href=\"map.html\">" << 2 << true
                                        << QStringList{d + "map.html lev=1"};
        // Text between <!-- and --> is skipped, so only the second anchor makes an item.
        QTest::newRow("link in a comment") << "<!-- <a href=\"hidden.html\"> --><a href=\"shown.html\">" << 2 << true
                                           << QStringList{d + "shown.html lev=1"};
        // A comment is also closed by "-!>", so the anchor after it is found.
        QTest::newRow("comment ended by -!>") << "<!-- x -!><a href=\"after.html\">" << 2 << true
                                              << QStringList{d + "after.html lev=1"};
        // With scripts disabled, the literal inside the script block is ignored, but the anchor
        // after the block is still found.
        QTest::newRow("script disabled") << "<script>w=\"pop.html\"</script><a href=x.html>" << 2 << false
                                         << QStringList{d + "x.html lev=1"};
        // Even with scripts disabled, markup quoted inside a script block is not taken as a tag.
        QTest::newRow("tags inside a script block") << "<script>s='<a href=\"no\">'</script>" << 2 << false
                                                    << QStringList{};
        // Both src and lowsrc of one img are taken.
        QTest::newRow("src before lowsrc") << "<img src=\"a.gif\" lowsrc=\"b.gif\">" << 2 << true
                                           << QStringList{d + "a.gif lev=1 img", d + "b.gif lev=1 img"};
        // The two attributes come out in the order they appear in the tag, not in a fixed
        // attribute order.
        QTest::newRow("lowsrc before src: earlier first") << "<img lowsrc=\"b.gif\" src=\"a.gif\">" << 2 << true
                                                          << QStringList{d + "b.gif lev=1 img", d + "a.gif lev=1 img"};
        // dynsrc is treated like src and gives an embedded item.
        QTest::newRow("dynsrc counts as src") << "<img dynsrc=\"clip.avi\">" << 2 << true
                                              << QStringList{d + "clip.avi lev=1 img"};
        // A level-0 page yields only items that keep a level. Embedded images and backgrounds,
        // frames, inline frames and link tags stay at lev=0. The anchor and the option value are
        // dropped.
        QTest::newRow("level 0: only embedded, frames and link tags")
            << "<a href=a.html><img src=i.gif><frame src=f.html><iframe src=if.html><link href=s.css>"
               "<option value=o.html><body background=bg.gif>"
            << 0 << true
            << QStringList{d + "i.gif lev=0 img", d + "f.html lev=0", d + "if.html lev=0", d + "s.css lev=0",
                           d + "bg.gif lev=0 img"};
        // The page is at level 3. The frame keeps level 3, while the image uses one level and gets
        // 2. <frameset> itself yields nothing.
        QTest::newRow("frames keep the level") << "<frameset><frame src=f.html></frameset><img src=i.gif>" << 3 << true
                                               << QStringList{d + "f.html lev=3", d + "i.gif lev=2 img"};
        QTest::newRow("base tag resolves later links")
            << "<a href=a.html><base href=\"http://www.other.org/x/y.html?q\"><a href=b.html><img src=/r.gif>" << 2
            << true
            << QStringList{d + "a.html lev=1", "http://www.other.org/x/b.html lev=1", "http://www.site.com/r.gif lev=1 img"};
        // In a script block, a quoted literal is taken when a short extension follows its dot.
        // img/pic.gif and x.y qualify, but data.toolong (seven characters after the dot) does not.
        // Script literals are flagged both img and script.
        QTest::newRow("script literals") << "<script>a=\"img/pic.gif\"; b=\"data.toolong\"; c=\"x.y\"</script>" << 2
                                         << true << QStringList{d + "img/pic.gif lev=1 img script", d + "x.y lev=1 img script"};
        // 'f.abcde' has five characters after the dot and is taken. 'f.abcdef' has six and is not.
        QTest::newRow("script: five characters after the dot, not six")
            << "<script>a='f.abcde'; b='f.abcdef'</script>" << 2 << true << QStringList{d + "f.abcde lev=1 img script"};
        QTest::newRow("script host name")
            << "<script>u=\"www.other.com/page.html\"</script>" << 2 << true
            << QStringList{d + "www.other.com/page.html lev=1 img script", "http://www.other.com/page.html lev=1 img script"};
        // A literal that starts with ../ is not read as a host, even though a.b.html holds dots.
        // Only the relative item is made.
        QTest::newRow("script: parent folders are no host")
            << "<script>u=\"../a.b.html\"</script>" << 2 << true << QStringList{d + "../a.b.html lev=1 img script"};
        // Inside a literal, the quoted src value is taken on its own. This gives pics/a.gif rather
        // than the whole document.write argument.
        QTest::newRow("script: quoted names inside a literal")
            << "<script>document.write('<img src=\"pics/a.gif\">')</script>" << 2 << true
            << QStringList{d + "pics/a.gif lev=1 img script"};
        // A line end inside "x.gif ends that literal unread, but the next literal 'y.gif' is still
        // found.
        QTest::newRow("script: literal broken by a line end")
            << "<script>a=\"x.gif\nb='y.gif'</script>" << 2 << true << QStringList{d + "y.gif lev=1 img script"};
        // mailto:, news:, fragment-only links and "ftp:/" with a single slash make no item.
        QTest::newRow("mailto, news, anchors") << "<a href=\"mailto:a@b.c\"><a href=\"news:x.y\"><a href=\"#top\">"
                                                  "<a href=\"ftp:/x\">"
                                               << 2 << true << QStringList{};
        // An https link is kept as its own absolute address.
        QTest::newRow("https link") << "<a href=\"https://s.com/\">" << 2 << true << QStringList{"https://s.com/ lev=1"};
        // In a javascript: href, the quoted argument is taken as a script item. It is flagged
        // script but not img, and it uses a level like the anchor it sits in.
        QTest::newRow("javascript link") << "<a href=\"javascript:openWin('pop.html')\">x</a>" << 2 << true
                                         << QStringList{d + "pop.html lev=1 script"};
        // At level 0, the javascript: link would use a level, so no item is made.
        QTest::newRow("javascript link at level 0") << "<a href=\"javascript:go('p.html')\">" << 0 << true
                                                    << QStringList{};
        // An event attribute such as onClick is read as script, so location='go.html' yields
        // go.html flagged img and script. The image input's src yields nothing here.
        QTest::newRow("input onclick") << "<input type=button onClick=\"location='go.html'\"><input type=image src=i.gif>"
                                       << 2 << true << QStringList{d + "go.html lev=1 img script"};
        // &quot; entities delimit a literal the same way quote marks do.
        QTest::newRow("&quot; literal") << "<input onclick=go(&quot;page.html&quot;)>" << 2 << true
                                        << QStringList{d + "page.html lev=1 img script"};
        // A meta refresh yields the url= part of its content as a page link.
        QTest::newRow("meta refresh") << "<meta http-equiv=\"refresh\" content=\"0; url=next.html\">" << 2 << true
                                      << QStringList{d + "next.html lev=1"};
        QTest::newRow("absolute and root-relative")
            << "<a href=\"HTTP://X.com/A\"><img src=\"/i/a.gif\"><img src=\"http:/b.gif\"><a href=\"http:c.html\">" << 2
            << true
            << QStringList{"HTTP://X.com/A lev=1", "http://www.site.com/i/a.gif lev=1 img",
                           "http://www.site.com/b.gif lev=1 img", d + "c.html lev=1"};
        // A link starting with // takes the page's scheme. A script src is flagged img and script.
        QTest::newRow("host-relative to another host") << "<script src=\"//cdn.x.com/a.js\"></script>" << 2 << true
                                                       << QStringList{"http://cdn.x.com/a.js lev=1 img script"};
        // A param value is split at | and *. Only parts that look like file names (a.gif, b.jpg)
        // become items. c, true and the option value 1 do not.
        QTest::newRow("value lists") << "<param name=p value=\"a.gif|b.jpg*c\"><param value=true><option value=\"1\">"
                                     << 2 << true << QStringList{d + "a.gif lev=1 img", d + "b.jpg lev=1 img"};
        // %20 is kept as written in the item's address, not decoded.
        QTest::newRow("value list: escapes stay in the name") << "<param value=\"my%20pic.gif\">" << 2 << true
                                                             << QStringList{d + "my%20pic.gif lev=1 img"};
        // An option value that names a file is an embedded item flagged img, not a page link.
        QTest::newRow("option value") << "<select><option value=\"pages/a.html\">A</select>" << 2 << true
                                      << QStringList{d + "pages/a.html lev=1 img"};
        // background on body, table, td and th, bgsound src and embed src are all embedded items
        // flagged img.
        QTest::newRow("resources") << "<body background=b.gif><table background=t.gif><td background=d.gif>"
                                      "<th background=h.gif><bgsound src=s.wav><embed src=m.mid>"
                                   << 2 << true
                                   << QStringList{d + "b.gif lev=1 img", d + "t.gif lev=1 img", d + "d.gif lev=1 img",
                                                  d + "h.gif lev=1 img", d + "s.wav lev=1 img", d + "m.mid lev=1 img"};
        // A quote right after an unquoted value ends that value, so x.html is taken without it.
        QTest::newRow("unquoted value ending in a quote") << "<a href=x.html\">" << 2 << true
                                                          << QStringList{d + "x.html lev=1"};
        // Blanks around = and inside the quotes before the value are skipped.
        QTest::newRow("blanks around the value") << "<a href = \" y.html\" >" << 2 << true
                                                 << QStringList{d + "y.html lev=1"};
        // Only text before the tag's closing > belongs to the tag. The later href= is plain text.
        QTest::newRow("attribute after the tag is not the tag's") << "<a name=x> href=\"y.html\"" << 2 << true
                                                                 << QStringList{};
        // An attribute name with no = after it has no value, so x.html is not taken.
        QTest::newRow("attribute without =") << "<a href x.html>" << 2 << true << QStringList{};
        // xhref does not count as href. Only the exact name gives an item.
        QTest::newRow("longer attribute name") << "<a xhref=\"no.html\" href=\"yes.html\">" << 2 << true
                                               << QStringList{d + "yes.html lev=1"};
        // Depth 2 puts the store root two climbs above dir/, so "../../" reaches the folders named
        // after servers. A folder with two dots reads back as that server. "+8080" reads back as
        // port 8080, and an "ftp@" prefix as an ftp address.
        QTest::newRow("climb into another server's folder")
            << "<a href=\"../../www.other.com/p.html\"><a href=\"../../www.other.com+8080/q.html\">"
               "<a href=\"../../ftp@ftp.x.org/f.zip\">"
            << 2 << true
            << QStringList{"http://www.other.com/p.html lev=1", "http://www.other.com:8080/q.html lev=1",
                           "ftp://ftp.x.org/f.zip lev=1"};
        // other.com has only one dot, so it is not taken for a host. The link stays under the
        // page's folder with one ../ left in it.
        QTest::newRow("climb: one dot is no host") << "<a href=\"../../other.com/p.html\">" << 2 << true
                                                   << QStringList{d + "../other.com/p.html lev=1"};
        // Climbs beyond the page's depth are dropped. ../../../x.html keeps only one ../, the same
        // as ../y.html.
        QTest::newRow("climb: surplus levels dropped") << "<a href=\"../../../x.html\"><a href=\"../y.html\">" << 2
                                                       << true << QStringList{d + "../x.html lev=1", d + "../y.html lev=1"};
        // An applet item is the code base folder, then code, then .class. It is flagged img and
        // java.
        QTest::newRow("applet with code base and code") << "<applet codebase=\"classes\" code=\"Main\" width=1>" << 2
                                                        << true << QStringList{d + "classes/Main.class lev=1 img java"};
        // A .java ending in code is replaced by .class.
        QTest::newRow("applet code without code base") << "<applet code=\"Main.java\">" << 2 << true
                                                       << QStringList{d + "Main.class lev=1 img java"};
        // A param inside an applet resolves under that applet's code base (cls/), not under the
        // page's folder.
        QTest::newRow("applet parameter under its code base")
            << "<applet code=\"A.class\" codebase=\"cls/\"><param name=img value=\"pics/x.gif\"></applet>" << 2 << true
            << QStringList{d + "cls/A.class lev=1 img java", d + "cls/pics/x.gif lev=1 img"};
        // An object's code base is taken whole, fragment included.
        QTest::newRow("object code base") << "<object codebase=\"http://dl.x.com/p.cab#v=1\">" << 2 << true
                                          << QStringList{"http://dl.x.com/p.cab#v=1 lev=1 img"};

        // Style sheets, candidate lists and media, found beside the table.
        QTest::newRow("style block: imports and url(), not comments or strings")
            << "<style media=\"screen\">@import \"a.css\"; @import url('b.css') print; body{background:url( img/bg.png )}"
               "/* url(no.png) */ p:after{content:\"url(no2.png)\"} b{background:myurl(no3.png)}</style>"
            << 2 << true << QStringList{d + "a.css lev=1 img", d + "b.css lev=1 img", d + "img/bg.png lev=1 img"};
        // A style attribute gives its url() items on any tag, in any case, with &quot; entities,
        // with no blank before it, or with blanks around =.
        QTest::newRow("style attributes on any tag")
            << "<div style=\"background: url(&quot;d.png&quot;)\"><p class=\"x\"style='background:url(\"p.png\")'>"
               "<span STYLE = \"list-style:url(s.png)\">"
            << 2 << true << QStringList{d + "d.png lev=1 img", d + "p.png lev=1 img", d + "s.png lev=1 img"};
        // A style attribute's items keep their place in the tag beside the entry's own attribute.
        // So s.gif comes before t.gif, and x.html before a.png.
        QTest::newRow("style attribute beside a table entry's attributes")
            << "<td style=\"background:url(s.gif)\" background=\"t.gif\"><a href=\"x.html\" style=\"background:url(a.png)\">"
            << 2 << true << QStringList{d + "s.gif lev=1 img", d + "t.gif lev=1 img", d + "x.html lev=1", d + "a.png lev=1 img"};
        // style= and url( outside a tag's attribute list are plain text.
        QTest::newRow("style outside a tag is text") << "<p>the style = url(x.png); a.style=url(y.png)</p>" << 2 << true
                                                     << QStringList{};
        // A style block inside a comment is skipped with the comment.
        QTest::newRow("style block in a comment") << "<!-- <style>@import \"no.css\";</style> -->" << 2 << true
                                                  << QStringList{};
        // Every srcset candidate is taken without its 1x or 2x descriptor, and src is taken as
        // well.
        QTest::newRow("srcset: every candidate, src too")
            << "<img srcset=\"a-1.png 1x, a-2.png 2x\" src=\"a.png\">" << 2 << true
            << QStringList{d + "a-1.png lev=1 img", d + "a-2.png lev=1 img", d + "a.png lev=1 img"};
        // A comma inside a candidate's address (l,1.jpg) does not split it. A candidate ends after
        // its descriptor, and the trailing comma adds nothing.
        QTest::newRow("srcset: widths, a comma inside a name, a trailing comma")
            << "<img src=s.jpg srcset=\"m.jpg 480w,l,1.jpg 1080w , x.jpg,\">" << 2 << true
            << QStringList{d + "s.jpg lev=1 img", d + "m.jpg lev=1 img", d + "l,1.jpg lev=1 img", d + "x.jpg lev=1 img"};
        // A source srcset inside picture gives an item like an img srcset does.
        QTest::newRow("picture sources") << "<picture><source srcset=\"w.webp\" type=\"image/webp\"><img src=\"f.jpg\"></picture>"
                                         << 2 << true << QStringList{d + "w.webp lev=1 img", d + "f.jpg lev=1 img"};
        // src on video, source, track and audio, and a video's poster, are all embedded items.
        QTest::newRow("media tags")
            << "<video src=\"v.mp4\" poster=\"p.jpg\"><source src=\"v.webm\"><track src=\"t.vtt\"></video><audio src=a.ogg>"
            << 2 << true
            << QStringList{d + "v.mp4 lev=1 img", d + "p.jpg lev=1 img", d + "v.webm lev=1 img", d + "t.vtt lev=1 img",
                           d + "a.ogg lev=1 img"};
        // object data is an embedded item.
        QTest::newRow("object data") << "<object data=\"m.svg\" type=\"image/svg+xml\"></object>" << 2 << true
                                     << QStringList{d + "m.svg lev=1 img"};
        // At level 0, style sheets, candidates, media and style attributes still count as items at
        // lev=0. This includes the style attribute of an anchor whose own href is dropped.
        QTest::newRow("level 0: style sheets, candidates and media are still resources")
            << "<a href=a.html><style>@import \"s.css\"; b{background:url(b.png)}</style><video poster=p.jpg>"
               "<img srcset=\"i.png 2x\"><span style=\"background:url(s.png)\"><a href=y.html style=\"background:url(y.png)\">"
            << 0 << true
            << QStringList{d + "s.css lev=0 img", d + "b.png lev=0 img", d + "p.jpg lev=0 img", d + "i.png lev=0 img",
                           d + "s.png lev=0 img", d + "y.png lev=0 img"};
        // Attribute names must match whole: hreflang, xhref and yhref are not href. Only h.html
        // and 3.html are taken.
        QTest::newRow("whole attribute names") << "<a hreflang=en href=h.html><a xhref=1.html yhref=2.html href=3.html>"
                                               << 2 << true << QStringList{d + "h.html lev=1", d + "3.html lev=1"};
    }
    void links() {
        QFETCH(QString, page);
        QFETCH(int, lev);
        QFETCH(bool, scripts);
        QFETCH(QStringList, expected);
        // Depth 2 fits kPage, which sits two folders below the store root. This limits how far ../
        // climbs go.
        TScanSettings s = pageAt(kPage, lev, 2);
        s.EnableScript = scripts;
        const TScanResult result = ScanPage(page.toStdString(), s);
        QCOMPARE(describe(result), expected);
        QVERIFY(result.Output.empty());  // nothing is written unless asked
    }

    // A link tag's rel decides what it names: something the page needs to
    // be shown is fetched with it, without using up a level, even from a
    // page at level 0; another document is a link of the page, like an
    // anchor's.
    void linkTagRel_data() {
        // resource is true when the link tag names something the page needs in order to be shown.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("resource");
        QTest::newRow("stylesheet") << "<link rel=stylesheet href=x.y>" << true;
        // rel values match in any case.
        QTest::newRow("stylesheet in capitals") << "<LINK REL=\"StyleSheet\" HREF=\"x.y\">" << true;
        QTest::newRow("alternate stylesheet") << "<link rel=\"alternate stylesheet\" href=\"x.y\">" << true;
        // Extra blanks between the words of rel are allowed.
        QTest::newRow("shortcut icon") << "<link rel=\"shortcut  icon\" href=\"x.y\">" << true;
        QTest::newRow("apple-touch-icon") << "<link rel='apple-touch-icon' sizes=180x180 href='x.y'>" << true;
        QTest::newRow("mask-icon") << "<link rel=mask-icon href=x.y color=black>" << true;
        QTest::newRow("preload") << "<link rel=preload as=font href=x.y crossorigin>" << true;
        QTest::newRow("modulepreload") << "<link rel=modulepreload href=x.y>" << true;
        QTest::newRow("manifest") << "<link rel=manifest href=x.y>" << true;
        // rel decides even when it comes after href.
        QTest::newRow("href before rel") << "<link href=x.y rel=stylesheet>" << true;
        // A link tag without rel counts as a resource.
        QTest::newRow("no rel") << "<link href=x.y type=text/css>" << true;
        QTest::newRow("next") << "<link rel=next href=x.y>" << false;
        QTest::newRow("prev in capitals") << "<link rel=PREV href=x.y>" << false;
        QTest::newRow("index") << "<link rel=\"index\" title=\"Index\" href=\"x.y\">" << false;
        QTest::newRow("contents") << "<link rel=contents href=x.y>" << false;
        // A rel made only of page relations ("start up") is a link.
        QTest::newRow("start and up") << "<link rel=\"start up\" href=x.y>" << false;
        QTest::newRow("alternate feed") << "<link rel=alternate type=application/rss+xml href=x.y>" << false;
        QTest::newRow("canonical") << "<link rel=canonical href=x.y>" << false;
        // prefetch names a later page, so it is a link, not a resource.
        QTest::newRow("prefetch of a later page") << "<link rel=prefetch href=x.y>" << false;
        QTest::newRow("rel after href") << "<link href=\"x.y\" rel=\"next\">" << false;
        // Words match whole: "iconic" is not "icon".
        QTest::newRow("icon word inside another word") << "<link rel=iconic href=x.y>" << false;
    }
    void linkTagRel() {
        QFETCH(QString, tag);
        QFETCH(bool, resource);
        // Every row links to x.y, which resolves against the page's folder.
        const QString x = "http://www.site.com/dir/x.y";
        // From a page at level 2: a resource keeps the level, a link uses one up.
        QCOMPARE(describe(ScanPage(tag.toStdString(), pageAt(kPage, 2, 2))),
                 QStringList{x + (resource ? " lev=2" : " lev=1")});
        // From a page at level 0 only a resource is fetched.
        QCOMPARE(describe(ScanPage(tag.toStdString(), pageAt(kPage, 0, 2))),
                 resource ? QStringList{x + " lev=0"} : QStringList{});
    }

    // Relative links resolve against the page as in a browser: the
    // canonical address of the item made (empty: no item).
    void resolvesLikeABrowser_data() {
        // Columns: the page address, the link written in an href, and the normalized address of
        // the item, or empty when no item is made.
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("address");
        const QString p = kPage;
        // A query-only link keeps the page's file and replaces its query.
        QTest::newRow("only a query") << p << "?p=2" << "http://www.site.com/dir/page.html?p=2";
        // The old query is replaced whole, even though it holds a slash (/x).
        QTest::newRow("only a query, page with a query") << "http://www.site.com/dir/page.php?p=1&q=/x" << "?p=2"
                                                         << "http://www.site.com/dir/page.php?p=2";
        QTest::newRow("only a query, folder page") << "http://www.site.com/dir/" << "?p=2"
                                                   << "http://www.site.com/dir/?p=2";
        // A fragment-only link makes no item.
        QTest::newRow("only a fragment") << p << "#part" << "";
        QTest::newRow("another host, the page's scheme") << p << "//cdn.site.com/a.js" << "http://cdn.site.com/a.js";
        // A bare host gets / as its path once normalized.
        QTest::newRow("another bare host") << p << "//cdn.site.com" << "http://cdn.site.com/";
        // Climbs above the root stop at the root.
        QTest::newRow("climbs above the root") << p << "../../../x.html" << "http://www.site.com/x.html";
        // This holds even when the extra climbs come after a real folder (a/..).
        QTest::newRow("climbs above the root in the middle") << p << "a/../../../../x.html" << "http://www.site.com/x.html";
        // "." and ".." name folders, ending in /.
        QTest::newRow("this folder") << p << "." << "http://www.site.com/dir/";
        QTest::newRow("the folder above") << p << ".." << "http://www.site.com/";
        QTest::newRow("this folder with a query") << p << "./?a=1" << "http://www.site.com/dir/?a=1";
        // Blanks after the link are trimmed.
        QTest::newRow("blanks after the link") << p << "x.html  " << "http://www.site.com/dir/x.html";
        // ';' and ':' after the first segment are path text, not a scheme.
        QTest::newRow("parameters in a segment") << p << "g;x=1/y" << "http://www.site.com/dir/g;x=1/y";
        QTest::newRow("colon after the first segment") << p << "wiki/Help:Contents" << "http://www.site.com/dir/wiki/Help:Contents";
        // tel: and about: links make no item.
        QTest::newRow("telephone") << p << "tel:+441234" << "";
        QTest::newRow("blank frame") << p << "about:blank" << "";
        // A / is put between a host, or a port, and a query that follows it directly.
        QTest::newRow("query right after a host") << p << "http://www.other.com?x=1" << "http://www.other.com/?x=1";
        QTest::newRow("query right after a port") << p << "http://www.other.com:8080?x=1" << "http://www.other.com:8080/?x=1";
    }
    void resolvesLikeABrowser() {
        QFETCH(QString, page);
        QFETCH(QString, link);
        QFETCH(QString, address);
        // Each link is wrapped in an anchor, so it is scanned as an href.
        const std::string html = "<a href=\"" + link.toStdString() + "\">";
        const TScanResult result = ScanPage(html, pageAt(page.toStdString(), 2, 2));
        QStringList got;
        // Addresses are compared after NormalizeUrl, so remaining ../ segments are collapsed
        // before comparing.
        for (const TFoundLink& l : result.Links) got << q(NormalizeUrl(l.URL).URL);
        QCOMPARE(got, address.isEmpty() ? QStringList{} : QStringList{address});
    }

    // Offset and Length locate a link's text in the scanned buffer, without its quotes. Entry and
    // Kind tell which tag it came from.
    void linkPositions() {
        const std::string page = "<p><a href=\"one.html\"><img src=two.gif></p>";
        const TScanResult result = ScanPage(page, pageAt(kPage, 2, 2));
        QCOMPARE(result.Links.size(), std::size_t(2));
        // Offsets count from the start of the scanned text. <p><a href=" is 12 characters long, so
        // one.html is at offset 12 with length 8.
        QCOMPARE(page.substr(result.Links[0].Offset, result.Links[0].Length), std::string("one.html"));
        QCOMPARE(result.Links[0].Entry, int(tiAnchor));
        QCOMPARE(result.Links[0].Kind, TTagKind::Page);
        // For an unquoted value, Length stops before the closing >.
        QCOMPARE(page.substr(result.Links[1].Offset, result.Links[1].Length), std::string("two.gif"));
        QCOMPARE(result.Links[1].Entry, int(tiImage));
    }

    // Columns: a base tag and the folder expected in Result.Base, or empty when no base is set.
    void baseAddress_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("base");
        // The file and the query are cut, even when the query holds a slash.
        QTest::newRow("file and query cut") << "<base href=\"http://h.com/a/b.html?x=/y\">" << "http://h.com/a/";
        QTest::newRow("port 80 dropped") << "<BASE HREF=\"http://h.com:80/a/\">" << "http://h.com/a/";
        QTest::newRow("bare host") << "<base href=\"http://h.com\">" << "http://h.com/";
        QTest::newRow("root-relative") << "<base href=\"/top/\">" << "http://www.site.com/top/";
        QTest::newRow("relative") << "<base href=\"sub/x.html\">" << "http://www.site.com/dir/sub/";
        // A base tag without href sets no base.
        QTest::newRow("target only: no base") << "<base target=\"_top\">" << "";
    }
    void baseAddress() {
        QFETCH(QString, tag);
        QFETCH(QString, base);
        const TScanResult result = ScanPage(tag.toStdString(), pageAt(kPage, 2, 2));
        QCOMPARE(q(result.Base), base);
    }

    void wholeScriptFile() {
        TScanSettings s = pageAt("http://www.site.com/js/menu.js", 2, 2);
        // WholeScript reads the whole text as script. Links resolve against the script's own
        // folder /js/.
        s.WholeScript = true;
        // Tags mean nothing here: only string literals are looked at.
        const std::string script = "var a = \"pics/a.gif\";\n// <img src=no.gif>\ndocument.write('<a href=\"b.html\">');";
        const TScanResult result = ScanPage(script, s);
        // Only quoted literals count. The commented <img> line has none, while b.html comes from
        // the quoted name inside the write literal.
        QCOMPARE(describe(result), (QStringList{"http://www.site.com/js/pics/a.gif lev=1 img script",
                                                "http://www.site.com/js/b.html lev=1 img script"}));
        // With scripts disabled, a whole script file yields nothing.
        s.EnableScript = false;
        QVERIFY(ScanPage(script, s).Links.empty());
    }

    // A style sheet file: its imports and url() values, against the sheet's
    // own address; markup means nothing in it.
    void wholeStyleSheet() {
        TScanSettings s = pageAt("http://www.site.com/css/main.css", 2, 2);
        // WholeStyleSheet reads the whole text as a style sheet, against its own folder /css/.
        s.WholeStyleSheet = true;
        const std::string sheet =
            "@import url(\"base.css\");\n@import 'theme/dark.css' screen;\n"
            "@font-face{font-family:F;src:url(../fonts/f.woff2) format(\"woff2\"),url('/fonts/f.ttf')}\n"
            ".a{background:url(data:image/png;base64,AAAA)} .b{filter:url(#glow)} /* <img src=no.png> */";
        // ../fonts keeps its ../ in the address, and /fonts/f.ttf goes to the host root. data: and
        // #glow references and the commented img make no item. A media word after an import is
        // ignored.
        QCOMPARE(describe(ScanPage(sheet, s)),
                 (QStringList{"http://www.site.com/css/base.css lev=1 img", "http://www.site.com/css/theme/dark.css lev=1 img",
                              "http://www.site.com/css/../fonts/f.woff2 lev=1 img",
                              "http://www.site.com/fonts/f.ttf lev=1 img"}));
    }

    void ftpPageContext() {
        // The query after the file is dropped, even though it holds a slash.
        const TPageContext ctx = MakePageContext("ftp://ftp.x.org/pub/dir/index.html?a/b");
        QCOMPARE(q(ctx.SchemeText), QString("ftp://"));
        // SchemePrefix is the "ftp@" form that ftp server folders are written with.
        QCOMPARE(q(ctx.SchemePrefix), QString("ftp@"));
        QCOMPARE(q(ctx.BaseDir), QString("ftp.x.org/pub/dir/"));
        QCOMPARE(q(ctx.HostText), QString("ftp.x.org"));
        // With an ftp page at depth 3, root-relative and relative links both keep the ftp scheme
        // and host.
        const TScanResult result = ScanPage("<a href=/top.txt><a href=rel.txt>", pageAt("ftp://ftp.x.org/pub/dir/i.html", 2, 3));
        QCOMPARE(describe(result), (QStringList{"ftp://ftp.x.org/top.txt lev=1", "ftp://ftp.x.org/pub/dir/rel.txt lev=1"}));
    }

    // The hooks' answer is recorded with each item.
    void acceptedAnswer() {
        // Refuses any address containing "no" and reports no local file.
        struct Refuse : TScanHooks {
            bool Found(const TFoundLink& link) override { return link.URL.find("no") == std::string::npos; }
            bool LocalFileExists(const std::string&) override { return false; }
        } hooks;
        const TScanResult result = ScanPage("<a href=yes.html><a href=no.html>", pageAt(kPage, 2, 2), hooks);
        // Refused items are still listed. Accepted records the hook's answer for each one.
        QCOMPARE(result.Links.size(), std::size_t(2));
        QVERIFY(result.Links[0].Accepted);
        QVERIFY(!result.Links[1].Accepted);
    }
};

// Builds a main function that runs the slots without creating a Qt application object.
QTEST_APPLESS_MAIN(TestLinkScanner)
#include "test_link_scanner.moc"
