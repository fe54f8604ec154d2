// Reading reply headers: the five separators, the multipart rule, status,
// length, cookies and status texts.
#include "net/http_reply.h"

#include <QtTest>

using namespace quarrow;

class TestHttpReply : public QObject {
    Q_OBJECT
private slots:
    void headerEnd_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("end");  // -1: not arrived yet
        QTest::newRow("crlf crlf") << QByteArray("HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody") << 25;
        QTest::newRow("lf cr lf cr") << QByteArray("HTTP/1.0 200 OK\n\r\n\rbody") << 19;
        QTest::newRow("bare lf lf") << QByteArray("HTTP/1.0 200 OK\nA: b\n\nbody") << 22;
        QTest::newRow("bare cr cr") << QByteArray("HTTP/1.0 200 OK\rA: b\r\rbody") << 22;
        QTest::newRow("lf cr lf") << QByteArray("HTTP/1.0 200 OK\n\r\nbody") << 18;
        QTest::newRow("crlf crlf, not the lf cr lf inside it") << QByteArray("X\r\n\r\n") << 5;
        QTest::newRow("lf cr lf cr wins over lf cr lf") << QByteArray("X\n\r\n\rY") << 5;
        QTest::newRow("earliest wins") << QByteArray("X\n\nY\r\n\r\n") << 3;
        QTest::newRow("single line breaks only") << QByteArray("HTTP/1.0 200 OK\r\nA: b\r\n") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("cut inside the separator") << QByteArray("HTTP/1.0 200 OK\r\n\r") << -1;
    }
    void headerEnd() {
        QFETCH(QByteArray, text);
        QFETCH(int, end);
        std::string t = text.toStdString();
        const size_t found = FindHeaderEnd(t);
        QCOMPARE(found == std::string::npos ? -1 : static_cast<int>(found), end);
        QCOMPARE(QByteArray::fromStdString(t), text);  // nothing multipart: the text stays as it is
    }

    void multipartHeaderTakesInTheFirstPart() {
        std::string text =
            "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n"
            "--frame\r\nContent-Type: text/html\r\n\r\n<html>first</html>\r\n--frame--\r\n";
        const size_t end = FindHeaderEnd(text);
        QVERIFY(end != std::string::npos);
        const std::string header = text.substr(0, end);
        QCOMPARE(header, std::string("HTTP/1.0 200 OK\r\nContent-Type= multipart/x-mixed-replace; boundary=frame--\r\n"
                                     "--frame\r\nContent-Type: text/html\r\n\r\n"));
        QCOMPARE(text.substr(end), std::string("<html>first</html>\r\n--frame--\r\n"));
    }

    void multipartAlteredWhileWaiting() {
        std::string text = "HTTP/1.0 200 OK\ncontent-TYPE:  multipart/mixed; BOUNDARY=\"b\"\n\n--b\nContent-";
        QCOMPARE(FindHeaderEnd(text), std::string::npos);
        // The bare "\n\n" lost its first half; the content type its colon.
        QCOMPARE(text, std::string("HTTP/1.0 200 OK\ncontent-TYPE=  multipart/mixed; BOUNDARY=\"b\"-\n--b\nContent-"));
        text += "Type: image/gif\n\nGIF89a";
        const size_t end = FindHeaderEnd(text);
        QCOMPARE(text.substr(end), std::string("GIF89a"));
    }

    void notMultipart_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("no boundary") << QByteArray("multipart/mixed");
        QTest::newRow("empty boundary") << QByteArray("multipart/mixed; boundary=");
        QTest::newRow("upper-case type") << QByteArray("MULTIPART/mixed; boundary=x");
        QTest::newRow("plain type") << QByteArray("text/html; boundary=x");
    }
    void notMultipart() {
        QFETCH(QByteArray, contentType);
        std::string text = "HTTP/1.0 200 OK\r\nContent-Type: " + contentType.toStdString() + "\r\n\r\nbody";
        const std::string before = text;
        QCOMPARE(FindHeaderEnd(text), before.size() - 4);
        QCOMPARE(text, before);
    }

    void multipartTypeInTheBodyIsNotTheHeaders() {
        std::string text = "HTTP/1.0 200 OK\r\n\r\nContent-Type: multipart/mixed; boundary=x\r\n\r\n";
        QCOMPARE(FindHeaderEnd(text), size_t(19));
    }

    // Random headers built from the pieces that matter: the search always
    // ends, never changes the text's length and never reads past it.
    void randomHeadersNeverMisbehave() {
        static const char* pieces[] = {"\r", "\n", "HTTP/1.0 200 OK", "Content-Type:", "content-type: ", "multipart/",
                                       "mixed", "; boundary=", "b", "-", ":", "Content-Length: ", "12", "Set-Cookie:", " "};
        QRandomGenerator rng(20240611);
        for (int round = 0; round < 5000; ++round) {
            std::string text;
            const int n = rng.bounded(1, 40);
            for (int i = 0; i < n; ++i) text += pieces[rng.bounded(int(std::size(pieces)))];
            const size_t size = text.size();
            const size_t end = FindHeaderEnd(text);
            QCOMPARE(text.size(), size);
            if (end != std::string::npos) {
                QVERIFY(end <= size);
                QVERIFY(FindSeparator(text.substr(0, end)).Pos != std::string::npos);
            }
            int64_t length = -1;
            ReplyContentLength(text, length);
            QVERIFY(length >= -1);
            const int status = ReplyStatusNumber(text);
            QVERIFY(status >= 0 && status <= 999);
            SetCookieValues(text);
        }
    }

    void mayBeHeader_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("may");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("H") << QByteArray("H") << true;
        QTest::newRow("HTT") << QByteArray("HTT") << true;
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200") << true;
        QTest::newRow("Hello") << QByteArray("Hello") << false;
        QTest::newRow("HTML") << QByteArray("HTML") << false;
        QTest::newRow("lower case") << QByteArray("http/1.0") << false;
    }
    void mayBeHeader() {
        QFETCH(QByteArray, text);
        QFETCH(bool, may);
        QCOMPARE(MayBeHeader(text.toStdString()), may);
    }

    void statusNumber_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("status");
        QTest::newRow("1.0") << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << 200;
        QTest::newRow("1.1 404") << QByteArray("HTTP/1.1 404 Not Found\r\n\r\n") << 404;
        QTest::newRow("no text") << QByteArray("HTTP/1.0 304\r\n\r\n") << 304;
        QTest::newRow("two digits") << QByteArray("HTTP/1.0 20 OK\r\n\r\n") << 0;
        QTest::newRow("letters") << QByteArray("HTTP/1.0 abc OK\r\n\r\n") << 0;
        QTest::newRow("not HTTP") << QByteArray("ICY 200 OK\r\n\r\n") << 0;
        QTest::newRow("cut short") << QByteArray("HTTP/1.0 20") << 0;
        QTest::newRow("no space") << QByteArray("HTTP/1.0\r\n\r\n") << 0;
    }
    void statusNumber() {
        QFETCH(QByteArray, header);
        QFETCH(int, status);
        QCOMPARE(ReplyStatusNumber(header.toStdString()), status);
    }

    void contentLength_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("found");
        QTest::addColumn<qlonglong>("length");
        QTest::newRow("plain") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n") << true << 1000LL;
        QTest::newRow("any case") << QByteArray("HTTP/1.0 200 OK\r\ncontent-LENGTH: 7\r\n\r\n") << true << 7LL;
        QTest::newRow("no space after the colon")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length:1000\r\n\r\n") << false << 0LL;
        QTest::newRow("no digits") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\n") << true << 0LL;
        QTest::newRow("zero") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n") << true << 0LL;
        QTest::newRow("over 4 GiB")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 5000000000\r\n\r\n") << true << 5000000000LL;
        QTest::newRow("only a longer name")
            << QByteArray("HTTP/1.0 200 OK\r\nX-Original-Content-Length: 5\r\n\r\n") << false << 0LL;
        QTest::newRow("bare line feeds") << QByteArray("HTTP/1.0 200 OK\nContent-Length: 12\n\n") << true << 12LL;
        QTest::newRow("none") << QByteArray("HTTP/1.0 200 OK\r\n\r\n") << false << 0LL;
    }
    void contentLength() {
        QFETCH(QByteArray, header);
        QFETCH(bool, found);
        QFETCH(qlonglong, length);
        int64_t value = -1;
        QCOMPARE(ReplyContentLength(header.toStdString(), value), found);
        if (found) QCOMPARE(static_cast<qlonglong>(value), length);
    }

    void setCookieLines() {
        const std::string header = "HTTP/1.0 200 OK\r\nSet-Cookie: a=1; Path=/\r\nX-Set-Cookie: no=1\r\n"
                                   "set-cookie:   b=2  \r\nSET-COOKIE:c=3\r\n\r\n";
        const std::vector<std::string> expected = {"a=1; Path=/", "b=2", "c=3"};
        QCOMPARE(SetCookieValues(header), expected);
    }

    void statusText_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("200") << 200 << "200 OK";
        QTest::newRow("206") << 206 << "206 Partial Content";
        QTest::newRow("301") << 301 << "301 Object Moved";
        QTest::newRow("302") << 302 << "302 Object Moved";
        QTest::newRow("304") << 304 << "304 Not Modified";
        QTest::newRow("400") << 400 << "400 Bad Request";
        QTest::newRow("401") << 401 << "401 Unauthorized";
        QTest::newRow("403") << 403 << "403 Forbidden";
        QTest::newRow("404") << 404 << "404 Not Found";
        QTest::newRow("407") << 407 << "407 Proxy Authentication Required";
        QTest::newRow("500") << 500 << "500 Server/Gateway error";
        QTest::newRow("599") << 599 << "599 Server/Gateway error";
        QTest::newRow("303") << 303 << "303 Unknown";
        QTest::newRow("0") << 0 << "0 Unknown";
        QTest::newRow("600") << 600 << "600 Unknown";
    }
    void statusText() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(StatusText(code)), text);
    }
};

QTEST_APPLESS_MAIN(TestHttpReply)
#include "test_http_reply.moc"
