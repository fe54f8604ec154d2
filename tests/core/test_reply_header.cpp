// Reading reply header lines and making redirect targets absolute.
#include "engine/queue/reply_header.h"

#include <QtTest>

using namespace quarrow;

class TestReplyHeader : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the address that was fetched, the Location value it answered with, and the
    // absolute target expected.
    void redirectTargets_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");
        // The folder comes from the path up to its last slash. The "/" inside the query is
        // ignored.
        QTest::newRow("relative: the old address's folder") << "http://h/a/b/page.html?q=/x" << "c.html"
                                                            << "http://h/a/b/c.html";
        // A location starting with one slash keeps the scheme, host and port and replaces the
        // whole path.
        QTest::newRow("/x: the old address's host") << "http://h:81/a/b.html" << "/x/y" << "http://h:81/x/y";
        QTest::newRow("/x on a bare host") << "http://h" << "/x" << "http://h/x";
        QTest::newRow("relative on a bare host") << "http://h" << "x" << "http://h/x";
        // A query straight after the host is dropped: "?x=1" does not survive into the new path.
        QTest::newRow("/x on a host with a query") << "http://h:8080?x=1" << "/y" << "http://h:8080/y";
        QTest::newRow("relative on a host with a query") << "http://h?x=1" << "y" << "http://h/y";
        // A location starting with "//" takes only the old address's scheme, here "http:".
        QTest::newRow("protocol-relative keeps its host") << "http://h/a/b" << "//cdn.example/x" << "http://cdn.example/x";
        QTest::newRow("protocol-relative from ftp") << "ftp://f/a" << "//g/z" << "ftp://g/z";
        // An absolute location is returned as it stands, scheme capitals included.
        QTest::newRow("absolute stays") << "http://h/a" << "HTTP://other/z" << "HTTP://other/z";
        QTest::newRow("ftp stays") << "http://h/a" << "ftp://f/z" << "ftp://f/z";
    }
    void redirectTargets() {
        QFETCH(QString, address);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdString(AbsoluteRedirectTarget(address.toStdString(), location.toStdString())),
                 expected);
    }

    void headerValues() {
        const std::string header = "HTTP/1.0 302 Found\r\nX-Location: wrong\r\nLOCATION:  /next \r\n"
                                   "Last-Modified: Sat, 01 Jan 2000\r\n\r\n";
        // "X-Location" is not matched although it contains "location:", while "LOCATION:" is, so
        // the name is compared without case at the start of a line. True trims the spaces around
        // the value.
        QCOMPARE(ReplyHeaderValue(header, "location:", true), std::string("/next"));
        // With false the space after the colon is kept.
        QCOMPARE(ReplyHeaderValue(header, "last-modified:", false), std::string(" Sat, 01 Jan 2000"));
        // A header that is absent gives an empty string.
        QCOMPARE(ReplyHeaderValue(header, "content-type:", true), std::string());
    }
};

QTEST_GUILESS_MAIN(TestReplyHeader)
#include "test_reply_header.moc"
