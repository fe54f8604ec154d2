// Splitting client addresses into protocol, host, port and path, and
// rebuilding them.
#include "net/client_address.h"

#include <QtTest>

using namespace quarrow;

// Each row of parse_data is one address, checked field by field after ParseClientAddress and then
// turned back into text with ClientAddressText, so every row pins both the split and the rebuilt
// form.
class TestClientAddress : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<QString>("rebuilt");

        QTest::newRow("http") << "http://example.org/a/b.htm" << int(prHttp) << "example.org" << 80 << "/a/b.htm"
                              << false << "http://example.org/a/b.htm";
        // The surrounding spaces are dropped, a missing scheme means http, and an http path's
        // space becomes %20 in both Path and the rebuilt text.
        QTest::newRow("no scheme, space in the path")
            << "  example.org/a b.htm " << int(prHttp) << "example.org" << 80 << "/a%20b.htm" << false
            << "http://example.org/a%20b.htm";
        QTest::newRow("port 8080") << "http://example.org:8080/x/" << int(prHttp) << "example.org" << 8080 << "/x/"
                                   << true << "http://example.org:8080/x/";
        // The scheme is lowered in the rebuilt text while the host keeps its letter case; a
        // missing path becomes "/" and counts as a folder.
        QTest::newRow("no path") << "HTTP://Example.org" << int(prHttp) << "Example.org" << 80 << "/" << true
                                 << "http://Example.org/";
        // A port that does not parse falls back to 80, and the rebuilt http text then leaves the
        // port out.
        QTest::newRow("port that is not a number")
            << "http://h:abc/p" << int(prHttp) << "h" << 80 << "/p" << false << "http://h/p";
        // A port too large to be valid, such as 99999, is treated like an unreadable one: port 80,
        // no port in the rebuilt text.
        QTest::newRow("port out of range") << "http://h:99999/p" << int(prHttp) << "h" << 80 << "/p" << false
                                           << "http://h/p";
        QTest::newRow("colon after the first slash is path")
            << "http://h/a:b" << int(prHttp) << "h" << 80 << "/a:b" << false << "http://h/a:b";
        QTest::newRow("scheme anywhere in the text")
            << "see http://h/x" << int(prHttp) << "h" << 80 << "/x" << false << "http://h/x";
        QTest::newRow("login stays in the host") << "http://u@h/x" << int(prHttp) << "u@h" << 80 << "/x" << false
                                                 << "http://u@h/x";
        // The first colon after the host start is taken as the port separator, so "p@h" fails as a
        // port: the host ends up "u" and the port falls back to 80.
        QTest::newRow("login with a password: its colon reads as the port")
            << "http://u:p@h/x" << int(prHttp) << "u" << 80 << "/x" << false << "http://u/x";
        // With no slash before it, the path starts at "?" and gains a leading "/"; a slash inside
        // the query that follows does not end the host.
        QTest::newRow("query right after the host") << "http://h?x=1" << int(prHttp) << "h" << 80 << "/?x=1" << false
                                                    << "http://h/?x=1";
        QTest::newRow("query right after the port") << "http://h:8080?x=/1" << int(prHttp) << "h" << 8080
                                                    << "/?x=/1" << false << "http://h:8080/?x=/1";
        QTest::newRow("ftp default port") << "ftp://ftp.example.org/pub/" << int(prFtp) << "ftp.example.org" << 21
                                          << "/pub/" << true << "ftp://ftp.example.org/pub/";
        // The fallback for a bad port is 80 even for ftp, so the rebuilt text spells ":80", since
        // that differs from ftp's 21.
        QTest::newRow("ftp with port, bad port is 80")
            << "ftp://h:x/f" << int(prFtp) << "h" << 80 << "/f" << false << "ftp://h:80/f";
        // Escapes are decoded once: "%20" gives a space and "%2541" gives "%41", not "A"; "%00",
        // "%zz" and the truncated "%4" stay as written.
        QTest::newRow("ftp escapes decoded once")
            << "ftp://h/a%20b%2541%00%zz%4" << int(prFtp) << "h" << 21 << "/a b%41%00%zz%4" << false
            << "ftp://h/a b%41%00%zz%4";
        QTest::newRow("ftp keeps spaces") << "ftp://h/a b" << int(prFtp) << "h" << 21 << "/a b" << false
                                          << "ftp://h/a b";
        // A file address has an empty host and reports port 80.
        QTest::newRow("file") << "file:///home/u/a b.htm" << int(prFile) << "" << 80 << "/home/u/a b.htm" << false
                              << "file:///home/u/a b.htm";
        QTest::newRow("file folder") << "FILE:///srv/site/" << int(prFile) << "" << 80 << "/srv/site/" << true
                                     << "file:///srv/site/";
    }
    void parse() {
        QFETCH(QString, address);
        QFETCH(int, protocol);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, path);
        QFETCH(bool, isFolder);
        QFETCH(QString, rebuilt);
        TClientAddress parts;
        // Emptied first because parsing a file address leaves Host untouched (see
        // fileAddressKeepsHostAndPort), so the file rows can expect "".
        parts.Host.clear();
        ParseClientAddress(address.toStdString(), parts);
        QCOMPARE(parts.Protocol, protocol);
        QCOMPARE(QString::fromStdString(parts.Host), host);
        QCOMPARE(parts.Port, port);
        QCOMPARE(QString::fromStdString(parts.Path), path);
        QCOMPARE(parts.IsFolder, isFolder);
        QCOMPARE(QString::fromStdString(ClientAddressText(parts)), rebuilt);
    }

    // A file address changes the protocol but keeps the host and port the previous parse left in
    // the same TClientAddress.
    void fileAddressKeepsHostAndPort() {
        TClientAddress parts;
        ParseClientAddress("http://h:81/x", parts);
        ParseClientAddress("file:///tmp/a.htm", parts);
        QCOMPARE(parts.Host, std::string("h"));
        QCOMPARE(parts.Port, 81);
        QCOMPARE(parts.Protocol, int(prFile));
    }

    // Only port 80 is left out of the Host value; 21 is written even though it is ftp's default
    // port.
    void hostLine() {
        QCOMPARE(HostLineValue("h", 80), std::string("h"));
        QCOMPARE(HostLineValue("h", 21), std::string("h:21"));
        QCOMPARE(HostLineValue("h", 8080), std::string("h:8080"));
    }
};

QTEST_APPLESS_MAIN(TestClientAddress)
#include "test_client_address.moc"
