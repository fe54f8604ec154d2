// Bad input for the scanners: unclosed tags, quotes, comments and scripts,
// NUL and high bytes, 50 MB of one line and inputs built to make a careless
// scanner go quadratic. Each must finish, find the usable links and copy
// the rest of the page unchanged.
#include "engine/scan/flash_scanner.h"
#include "engine/scan/java_class_scanner.h"
#include "engine/scan/page_scanner.h"

#include <QtTest>

using namespace quarrow;

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Every slot scans as if from the same page at Lev and Depth 2 with scripts enabled. Only
// farSearches changes a setting afterwards, switching on WholeScript for one row.
TScanSettings settings(bool write = true) {
    TScanSettings s;
    s.URL = "http://www.site.com/dir/page.html";
    s.Lev = 2;
    s.Depth = 2;
    s.Root = "/store/";
    s.EnableScript = true;
    s.Write = write;
    s.DefaultDoc = "default.htm";
    return s;
}

QStringList urls(const TScanResult& result) {
    QStringList out;
    for (const TFoundLink& link : result.Links) out << q(link.URL);
    return out;
}

// Appends whole copies of unit until totalBytes is reached or passed. The result can run up to one
// unit past totalBytes and always holds a whole number of units, which lets callers get the unit
// count by plain division. The reserve covers that overshoot, so there is one allocation.
std::string repeat(const std::string& unit, std::size_t totalBytes) {
    std::string out;
    out.reserve(totalBytes + unit.size());
    while (out.size() < totalBytes) out += unit;
    return out;
}

constexpr std::size_t kMegabyte = 1024 * 1024;

}  // namespace

class TestScannerRobustness : public QObject {
    Q_OBJECT

private slots:
    // Every page here is copied unchanged: its links need no rewriting.
    void malformed_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("expected");
        const QString d = "http://www.site.com/dir/";
        QTest::newRow("empty") << QByteArray() << QStringList{};
        QTest::newRow("unclosed tag at the end") << QByteArray("<p><a href=\"x.html") << QStringList{d + "x.html"};
        // A quote left open ends at the next >, so x.html is still taken and the img tag after it
        // is read normally.
        QTest::newRow("unclosed quote stops at >") << QByteArray("<a href=\"x.html><img src=\"i.gif\">")
                                                   << QStringList{d + "x.html", d + "i.gif"};
        // An unclosed comment hides everything after it. Comments do not nest: in the next row the
        // first --> closes the comment, and c.html is found.
        QTest::newRow("unclosed comment hides the rest") << QByteArray("<a href=a.html><!-- <a href=b.html>")
                                                         << QStringList{d + "a.html"};
        QTest::newRow("nested comment") << QByteArray("<!-- <!-- --> <a href=c.html> -->") << QStringList{d + "c.html"};
        // Inside an unclosed script no markup counts, so neither the literal nor the anchor is
        // taken. The following rows show that tags cut off before their > yield no link for an
        // onclick, a javascript: href or a base.
        QTest::newRow("unclosed script") << QByteArray("<script>x=\"s.gif\"<a href=c.html>") << QStringList{};
        QTest::newRow("unclosed input") << QByteArray("<input onclick=\"go('x.html')\"") << QStringList{};
        QTest::newRow("javascript link without >") << QByteArray("<a href=\"javascript:go('x.html')\"") << QStringList{};
        QTest::newRow("base without > is kept") << QByteArray("<base href=\"http://o.com/a/\"") << QStringList{};
        // Stray < signs, a tag name, a bare attribute or an open quote at the very end of the text
        // must all end the scan without a link and without reading past the end.
        QTest::newRow("only <") << QByteArray("<<<<<<<<") << QStringList{};
        QTest::newRow("tag name at the end") << QByteArray("text<a") << QStringList{};
        QTest::newRow("attribute at the end") << QByteArray("<a href=") << QStringList{};
        QTest::newRow("open quote at the end") << QByteArray("<a href='") << QStringList{};
        // The explicit length 34 keeps the NUL bytes inside the QByteArray. The scanner must read
        // past NULs in tag and attribute names, so this still gives a.gif and b.html.
        QTest::newRow("NUL bytes") << QByteArray("<im\0g src=a.gif><a\0href\0=\0b.html>", 34)
                                   << QStringList{d + "a.gif", d + "b.html"};
        // Bytes above 0x7F never count as letters of a tag name, so neither tag is read as img or
        // a. The next row shows that inside a value such bytes go into the URL unchanged.
        QTest::newRow("high bytes are no letters") << QByteArray("<\xc9mg src=x.gif><\xc1 href=y.html>") << QStringList{};
        QTest::newRow("high bytes") << QByteArray("\xff\xfe<a href=\xe9t\xe9.html>") << QStringList{d + "\xe9t\xe9.html"};
        // Script literals left open, or longer than the scanner accepts (2000 x's here), give no
        // link. The scan then goes on to the next literal, so ok.gif is still found.
        QTest::newRow("unterminated script literals") << QByteArray("<script>a=\"x.gif;b='y.gif;&quot;z.gif</script>")
                                                      << QStringList{};
        QTest::newRow("script literal too long")
            << QByteArray("<script>a=\"" + QByteArray(2000, 'x') + ".gif\"; b=\"ok.gif\"</script>")
            << QStringList{d + "ok.gif"};
        // A value list or a percent sign cut off at the end of the text still yields the name
        // before it.
        QTest::newRow("value list at the end") << QByteArray("<param value=\"a.gif|") << QStringList{d + "a.gif"};
        QTest::newRow("percent at the end of a value") << QByteArray("<param value=a.gif%") << QStringList{d + "a.gif"};
    }
    void malformed() {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, expected);
        const std::string_view text(page.constData(), std::size_t(page.size()));
        const TScanResult result = ScanPage(text, settings());
        QCOMPARE(urls(result), expected);
        QCOMPARE(QByteArray::fromStdString(result.Output), page);
        QVERIFY(!result.Changed);
    }

    // Capitals are folded wherever they fall in the text, and every byte
    // value is copied as it is.
    void everyByteAtEveryOffset() {
        // The 256 byte values lie between two tags with mixed-case names and attributes. The tags
        // must be found whatever their case, while the URLs keep the case of their values.
        std::string bytes;
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
        // Offsets 0 to 8 put the same text at nine different starting positions in the page.
        for (std::size_t offset = 0; offset < 9; ++offset) {
            const std::string page = std::string(offset, 'x') + "<IMG SRC=A.GIF>" + bytes + "<Td BackGround=\"T.Gif\">";
            const TScanResult result = ScanPage(page, settings());
            QCOMPARE(urls(result), (QStringList{"http://www.site.com/dir/A.GIF", "http://www.site.com/dir/T.Gif"}));
            QCOMPARE(result.Output, page);
        }
    }

    // 50 MB of realistic markup on one line, rewritten.
    void fiftyMegabytesOnOneLine() {
        // Each unit holds three links: a site-absolute anchor, a relative img and a string in a
        // script. Only the anchor is rewritten, as ../articles/... relative to /dir/, which adds
        // three bytes per unit. The output length is therefore the unit count times the translated
        // unit's length.
        const std::string unit =
            "<div class=\"item\"><a href=\"/articles/2024/page-0001.html\" title=\"Article\">Article one</a> "
            "<img src=\"img/thumb.gif\" alt=\"\" width=80><script>show('pics/big.jpg')</script></div>";
        const std::string page = repeat(unit, 50 * kMegabyte);
        // repeat always stops on a whole unit, so this division is exact.
        const std::size_t units = page.size() / unit.size();
        const TScanResult result = ScanPage(page, settings());
        QCOMPARE(result.Links.size(), units * 3);
        QCOMPARE(q(result.Links[0].URL), QString("http://www.site.com/articles/2024/page-0001.html"));
        // Links[2] is the third link of the first unit, the script string, resolved against /dir/.
        QCOMPARE(q(result.Links[2].URL), QString("http://www.site.com/dir/pics/big.jpg"));
        const std::string translated = "<div class=\"item\"><a href=\"../articles/2024/page-0001.html\" title=\"Article\">"
                                       "Article one</a> <img src=\"img/thumb.gif\" alt=\"\" width=80>"
                                       "<script>show('pics/big.jpg')</script></div>";
        QCOMPARE(result.Output.size(), units * translated.size());
        QCOMPARE(q(result.Output.substr(result.Output.size() - translated.size())), q(translated));
        QVERIFY(!result.Changed);
    }

    // Inputs that make every tag look far ahead for something that is
    // missing: each must still be read in one pass.
    void farSearches_data() {
        // Each row repeats its unit up to 8 MB and appends the tail. The expected count is the
        // unit count times linksPerUnit, plus tailLinks. Every unit leaves something open, so a
        // scanner that searched ahead from each unit would cover the whole remaining text each
        // time.
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("linksPerUnit");
        QTest::addColumn<int>("tailLinks");
        QTest::newRow("anchors without > or href") << QByteArray("<a ") << QByteArray("href=\"end.html\"") << 0 << 1;
        QTest::newRow("attribute names inside longer names") << QByteArray("<a xhref <img xsrc ") << QByteArray() << 0 << 0;
        QTest::newRow("attribute without =") << QByteArray("<a href ") << QByteArray(">") << 0 << 0;
        QTest::newRow("empty values") << QByteArray("<a href=\"\"") << QByteArray() << 0 << 0;
        QTest::newRow("input tags without event") << QByteArray("<input ") << QByteArray(">") << 0 << 0;
        QTest::newRow("comment openers") << QByteArray("<!--") << QByteArray() << 0 << 0;
        QTest::newRow("script quotes without end") << QByteArray("<script>\"'") << QByteArray("</script>") << 0 << 0;
        // Only this row scans with WholeScript on, so literals outside any script tag are read
        // here, giving one link per unit.
        QTest::newRow("script literals on one line")
            << QByteArray("\"a.gif\" 'b' &quot;c&quot; ") << QByteArray() << 1 << 0;
        QTest::newRow("javascript links without >") << QByteArray("<a href=javascript:x ") << QByteArray() << 0 << 0;
        // Each applet, and each video tag waiting for one far >, still gives exactly one link per
        // unit.
        QTest::newRow("applets") << QByteArray("<applet codebase=c code=M ") << QByteArray() << 1 << 0;
        QTest::newRow("media tags sharing one far >") << QByteArray("<video src=v.mp4 ") << QByteArray(">") << 1 << 0;
        QTest::newRow("style attributes without their quote") << QByteArray("<b style=\" ") << QByteArray() << 0 << 0;
        QTest::newRow("words that are no attribute") << QByteArray("<td style=\"background:red\" ") << QByteArray(">")
                                                     << 0 << 0;
    }
    void farSearches() {
        QFETCH(QByteArray, unit);
        QFETCH(QByteArray, tail);
        QFETCH(int, linksPerUnit);
        QFETCH(int, tailLinks);
        std::string page = repeat(unit.toStdString(), 8 * kMegabyte);
        const std::size_t units = page.size() / std::size_t(unit.size());
        // The data tag picks out the single row that needs WholeScript.
        const bool wholeScript = QTest::currentDataTag() == QByteArray("script literals on one line");
        page += tail.toStdString();
        TScanSettings s = settings();
        s.WholeScript = wholeScript;
        const TScanResult result = ScanPage(page, s);
        // The first of these can take the tail's link; the rest find none.
        const std::size_t expected = units * std::size_t(linksPerUnit) + std::size_t(tailLinks);
        QCOMPARE(result.Links.size(), expected);
        // The output size is compared only when nothing was rewritten, since a rewrite can change
        // the length.
        if (!result.Changed) QCOMPARE(result.Output.size(), page.size());
    }

    void hugeUnclosedValue() {
        // A 20 MB value with no closing quote still counts as one link, and the output keeps the
        // input's size.
        const std::string page = "<a href=\"" + std::string(20 * kMegabyte, 'x');
        const TScanResult result = ScanPage(page, settings());
        QCOMPARE(result.Links.size(), std::size_t(1));
        QCOMPARE(result.Output.size(), page.size());
    }

    void javaClassWithLyingCount() {
        // The count claims 65535 entries; the data is a run of class entries.
        std::string data("\xCA\xFE\xBA\xBE\0\0\0\x2E\xFF\xFF", 10);
        // The final entry announces a text longer than the bytes left, so the reader must stop
        // there instead of reading past the end. Alpha is still returned.
        data += std::string("\x01\0\x05" "Alpha", 8);
        for (int i = 0; i < 100000; ++i) data += std::string("\x07\0\x01", 3);
        data += std::string("\x01\xFF\xFF", 3);  // a text longer than what is left
        const TJavaClassNames names = ReadJavaClassNames(data);
        QCOMPARE(names.Classes, std::vector<std::string>{"Alpha"});
    }

    // 20 MB of .swf markers, each with a zero byte after it and no name before it, give nothing.
    // The swf run after last.swf has no zero bytes and also gives nothing. Only last.swf, with
    // zero bytes on both sides, comes back. A movie with no zero byte at all yields no names.
    void flashOfMarkersOnly() {
        std::string movie = "FWS";
        movie += repeat(std::string(".swf\0", 5), 20 * kMegabyte);
        movie += std::string("\0last.swf\0", 10);
        movie += repeat("swf", 1000);
        QCOMPARE(ReadFlashMovieNames(movie), std::vector<std::string>{"last.swf"});
        const std::string noZeros = "FWS" + repeat("a.swf", 10 * kMegabyte);
        QVERIFY(ReadFlashMovieNames(noZeros).empty());
    }
};

QTEST_APPLESS_MAIN(TestScannerRobustness)
#include "test_scanner_robustness.moc"
