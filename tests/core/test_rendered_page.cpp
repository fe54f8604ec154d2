// A rendered page is stored without what would run its scripts again.
#include "engine/scan/rendered_page.h"

#include <QtTest>

using namespace quarrow;

class RenderedPageTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a page's text with the text expected to be stored. When the input has a head
    // element, the expected text puts a UTF-8 charset meta right after the opening head tag.
    void scriptsGo_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("stored");
        // This prefix is shared by every row whose input has a head. When the head held only
        // scripts or charset metas, "</head>" follows it directly.
        const QString head = "<html><head><meta charset=\"utf-8\">";
        // The body script holds "<" and "</p>" in its text. The whole element up to "</script>"
        // goes, so none of that text is kept as markup.
        QTest::newRow("script elements, any case and with attributes")
            << "<html><head><SCRIPT src=\"a.js\"></SCRIPT></head><body><p>x</p><script>if (a < b) "
               "document.write('</p>')</script></body></html>"
            << head + "</head><body><p>x</p></body></html>";
        QTest::newRow("noscript text never shown with scripts on")
            << "<html><head></head><body><noscript><p>Turn on JavaScript</p></noscript><p>ok</p></body></html>"
            << head + "</head><body><p>ok</p></body></html>";
        // Any attribute whose name starts with "on" and goes on is removed, in any case, along
        // with the space before it. Bare "on" is kept. A ">" inside quotes does not end the tag.
        QTest::newRow("event handlers, quoted, unquoted and bare; other attributes kept")
            << "<html><head></head><body onload=\"init()\"><a href=\"p.html\" onclick='go(\"x>y\")' "
               "class=x onmouseover=f>l</a><img src=a.png on=1 one=\"2\" ONERROR=\"x\"></body></html>"
            << head + "</head><body><a href=\"p.html\" class=x>l</a><img src=a.png on=1></body></html>";
        // Here no space separates the removed handler's closing quote from href. The stored tag
        // still has exactly one space before href.
        QTest::newRow("an attribute right after a removed handler's quote")
            << "<html><head></head><a onx=\"1\"href=\"p.html\">l</a></html>"
            << head + "</head><a href=\"p.html\">l</a></html>";
        // Both ways of naming a character set are removed. A meta that names none stays in place
        // after the inserted UTF-8 one.
        QTest::newRow("the page's own character set gives way to UTF-8")
            << "<html><head><meta charset=\"windows-1252\"><meta http-equiv=\"Content-Type\" "
               "content=\"text/html; charset=iso-8859-1\"><meta name=\"x\" content=\"y\"><title>t</title></head></html>"
            << head + "<meta name=\"x\" content=\"y\"><title>t</title></head></html>";
        QTest::newRow("comments and style text are left as they are")
            << "<html><head><style>a > b { content: \"<script>\" }</style></head><!-- <script>x</script> --></html>"
            << head + "<style>a > b { content: \"<script>\" }</style></head><!-- <script>x</script> --></html>";
        // With no "</script>" before the end, everything from the opening tag onward is gone.
        QTest::newRow("a script cut off at the end of the text is dropped")
            << "<html><head></head><body><script>var a = 1;"
            << head + "</head><body>";
        // With no head element, no meta is inserted. The header's handler still goes, since the
        // handler rule holds on every tag.
        QTest::newRow("names that only begin like script or head are kept")
            << "<html><header onclick=x><scripts>a</scripts></header></html>"
            << "<html><header><scripts>a</scripts></header></html>";
    }
    void scriptsGo() {
        QFETCH(QString, html);
        QFETCH(QString, stored);
        // Both sides pass through std::string, so the page text travels as UTF-8.
        QCOMPARE(QString::fromStdString(ScriptFreeDocument(html.toStdString())), stored);
    }
};

QTEST_GUILESS_MAIN(RenderedPageTest)
#include "test_rendered_page.moc"
