// Addresses as users type them into the address bar: completed with
// "http://" only when they have no scheme, "\" turned into "/" before the
// query only, line breaks dropped.
#include "shell/typed_address.h"

#include <QtTest>

using namespace quarrow;

// Each row pairs what a user types with the exact address CompleteTypedAddress must return.
class TestTypedAddress : public QObject {
    Q_OBJECT
private slots:
    void completes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address");
        QTest::newRow("host only") << "example.com" << "http://example.com";
        QTest::newRow("host and port") << "127.0.0.1:8080/a.html" << "http://127.0.0.1:8080/a.html";
        QTest::newRow("http kept") << "http://example.com/" << "http://example.com/";
        QTest::newRow("scheme in capitals") << "FTP://example.com/pub/" << "FTP://example.com/pub/";
        QTest::newRow("file") << "file:///home/me/site/index.html" << "file:///home/me/site/index.html";
        QTest::newRow("other scheme kept for the engine to refuse") << "https://example.com/" << "https://example.com/";
        // Only backslashes before '?' become '/', so the one in the query value survives.
        QTest::newRow("backslashes before the query") << "example.com\\a\\b.html?x=\\y" << "http://example.com/a/b.html?x=\\y";
        QTest::newRow("line breaks") << "exam\r\nple.com/" << "http://example.com/";
        QTest::newRow("no scheme before a later ://") << "example.com/?u=http://x" << "http://example.com/?u=http://x";
        QTest::newRow("not a scheme") << "1ab://x" << "http://1ab://x";
        QTest::newRow("IPv6 in brackets with a port") << "[::1]:8080/a.html" << "http://[::1]:8080/a.html";
        // A bare IPv6 address is wrapped in brackets so its colons cannot be read as a port
        // separator, while "example.com:8080" further down is left alone.
        QTest::newRow("bare IPv6 gets its brackets") << "2001:db8::5/a.html" << "http://[2001:db8::5]/a.html";
        QTest::newRow("bare IPv6 alone") << "::1" << "http://[::1]";
        QTest::newRow("host and port are no IPv6") << "example.com:8080" << "http://example.com:8080";
        // A query or fragment right after the host gets "/" inserted before it, with or without a
        // typed scheme; the file row keeps its query as typed.
        QTest::newRow("query right after the port") << "http://127.0.0.1:8080?x=1" << "http://127.0.0.1:8080/?x=1";
        QTest::newRow("query right after a typed host") << "example.com?x=/1" << "http://example.com/?x=/1";
        QTest::newRow("fragment right after the host") << "https://example.com#top" << "https://example.com/#top";
        QTest::newRow("query of a file address kept") << "file:///home/me/a.html?x" << "file:///home/me/a.html?x";
    }

    void completes() {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        // Converts through std::string both ways, so the comparison is on the exact text.
        QCOMPARE(QString::fromStdString(CompleteTypedAddress(typed.toStdString())), address);
    }
};

QTEST_MAIN(TestTypedAddress)
#include "test_typed_address.moc"
