// The request text of the HTTP client, line for line, Base64 and the safe
// form of logged requests and replies.
#include "net/http_request.h"
#include "net/net_types.h"

#include <QtTest>

using namespace quarrow;

namespace {

THttpRequestInput plain() {
    THttpRequestInput in;
    in.Host = "example.org";
    in.Port = 80;
    in.Path = "/dir/page.htm?q=1";
    in.Address = "http://example.org/dir/page.htm?q=1";
    in.UserAgent = "Quarrow/1.1";
    return in;
}

}  // namespace

Q_DECLARE_METATYPE(THttpRequestInput)

class TestHttpRequest : public QObject {
    Q_OBJECT
private slots:
    void requestText_data() {
        QTest::addColumn<THttpRequestInput>("input");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("direct, plain") << plain()
                                       << QByteArray("GET /dir/page.htm?q=1 HTTP/1.0\r\n"
                                                     "Accept: */*\r\n"
                                                     "User-Agent: Quarrow/1.1\r\n"
                                                     "Host: example.org\r\n"
                                                     "Connection: Keep-Alive\r\n"
                                                     "Pragma: no-cache\r\n\r\n");
        {
            THttpRequestInput in = plain();
            in.Port = 8080;
            in.UserAgent.clear();
            in.IfModifiedSince = "Sat, 01 Jan 2000 00:00:00 GMT";
            in.UserName = "Aladdin";
            in.Password = "open sesame";
            in.Referer = "http://example.org/";
            in.Resuming = true;
            in.Received = 400;
            in.Cookies = "a=1; b=2";
            QTest::newRow("direct, every optional line")
                << in
                << QByteArray("GET /dir/page.htm?q=1 HTTP/1.0\r\n"
                              "If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n"
                              "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
                              "Accept: */*\r\n"
                              "Referer: http://example.org/\r\n"
                              "Range: bytes=400-\r\n"
                              "Host: example.org:8080\r\n"
                              "Connection: Keep-Alive\r\n"
                              "Cookie: a=1; b=2\r\n"
                              "Pragma: no-cache\r\n\r\n");
        }
        {
            THttpRequestInput in = plain();
            in.PostData = "user=a&pass=b";
            QTest::newRow("direct, post") << in
                                          << QByteArray("POST /dir/page.htm?q=1 HTTP/1.0\r\n"
                                                        "Accept: */*\r\n"
                                                        "User-Agent: Quarrow/1.1\r\n"
                                                        "Host: example.org\r\n"
                                                        "Content-Type: application/x-www-form-urlencoded\r\n"
                                                        "Content-Length: 13\r\n"
                                                        "Connection: Keep-Alive\r\n"
                                                        "Pragma: no-cache\r\n\r\n"
                                                        "user=a&pass=b");
        }
        {
            THttpRequestInput in = plain();
            in.Persistent = true;
            in.AcceptGzip = true;
            QTest::newRow("kept connection") << in
                                             << QByteArray("GET /dir/page.htm?q=1 HTTP/1.1\r\n"
                                                           "Accept: */*\r\n"
                                                           "Accept-Encoding: gzip\r\n"
                                                           "User-Agent: Quarrow/1.1\r\n"
                                                           "Host: example.org\r\n"
                                                           "Connection: Keep-Alive\r\n"
                                                           "Pragma: no-cache\r\n\r\n");
            in.Resuming = true;
            in.Received = 9;
            in.AcceptGzip = false;
            QTest::newRow("kept connection, a byte range asks for the bytes as they are")
                << in
                << QByteArray("GET /dir/page.htm?q=1 HTTP/1.1\r\n"
                              "Accept: */*\r\n"
                              "Range: bytes=9-\r\n"
                              "User-Agent: Quarrow/1.1\r\n"
                              "Host: example.org\r\n"
                              "Connection: Keep-Alive\r\n"
                              "Pragma: no-cache\r\n\r\n");
            in = plain();
            in.ProxyType = 1;
            in.Persistent = true;
            in.AcceptGzip = true;
            QTest::newRow("kept connection to a proxy")
                << in
                << QByteArray("GET http://example.org/dir/page.htm?q=1 HTTP/1.1\r\n"
                              "Proxy-Connection: Keep-Alive\r\n"
                              "User-Agent: Quarrow/1.1\r\n"
                              "Host: example.org\r\n"
                              "Accept: */*\r\n"
                              "Accept-Encoding: gzip\r\n"
                              "Pragma: no-cache\r\n\r\n");
        }
        {
            THttpRequestInput in = plain();
            in.ProxyType = 2;  // SOCKS4 sends the direct form
            in.ProxyUser = "proxyuser";
            QTest::newRow("socks uses the direct form") << in
                                                        << QByteArray("GET /dir/page.htm?q=1 HTTP/1.0\r\n"
                                                                      "Accept: */*\r\n"
                                                                      "User-Agent: Quarrow/1.1\r\n"
                                                                      "Host: example.org\r\n"
                                                                      "Connection: Keep-Alive\r\n"
                                                                      "Pragma: no-cache\r\n\r\n");
        }
        {
            THttpRequestInput in = plain();
            in.ProxyType = 1;
            QTest::newRow("proxy, plain") << in
                                          << QByteArray("GET http://example.org/dir/page.htm?q=1 HTTP/1.0\r\n"
                                                        "Proxy-Connection: Keep-Alive\r\n"
                                                        "User-Agent: Quarrow/1.1\r\n"
                                                        "Host: example.org\r\n"
                                                        "Accept: */*\r\n"
                                                        "Pragma: no-cache\r\n\r\n");
        }
        {
            THttpRequestInput in = plain();
            in.ProxyType = 1;
            in.IfModifiedSince = "X";
            in.UserName = "u";
            in.Password = "p";
            in.Referer = "http://r/";
            in.Resuming = true;
            in.Received = 7;
            in.ProxyUser = "pu";
            in.ProxyPassword = "pp";
            in.PostData = "a=b";
            in.Cookies = "c=d";
            QTest::newRow("proxy, every optional line")
                << in
                << QByteArray("POST http://example.org/dir/page.htm?q=1 HTTP/1.0\r\n"
                              "If-Modified-Since: X\r\n"
                              "Authorization: Basic dTpw\r\n"
                              "Proxy-Connection: Keep-Alive\r\n"
                              "User-Agent: Quarrow/1.1\r\n"
                              "Referer: http://r/\r\n"
                              "Range: bytes=7-\r\n"
                              "Host: example.org\r\n"
                              "Accept: */*\r\n"
                              "Proxy-Authorization: Basic cHU6cHA=\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: 3\r\n"
                              "Cookie: c=d\r\n"
                              "Pragma: no-cache\r\n\r\n"
                              "a=b");
        }
        {
            THttpRequestInput in = plain();
            in.Protocol = prFtp;
            in.Port = 21;
            in.Address = "ftp://example.org/f.zip";
            in.ProxyType = 3;
            in.ProxyUser = "pu";  // only an HTTP proxy gets the proxy login
            QTest::newRow("ftp through a USER proxy uses the proxy form, port 21 stays in Host")
                << in
                << QByteArray("GET ftp://example.org/f.zip HTTP/1.0\r\n"
                              "Proxy-Connection: Keep-Alive\r\n"
                              "User-Agent: Quarrow/1.1\r\n"
                              "Host: example.org:21\r\n"
                              "Accept: */*\r\n"
                              "Pragma: no-cache\r\n\r\n");
        }
        {
            THttpRequestInput in = plain();
            in.ExtraHeaders = {"X-Token: abc", "user-agent: Probe/2", "Accept-Language:  de"};
            in.PostData = "a=1";
            QTest::newRow("added lines replace those of their name and go last, before the body")
                << in
                << QByteArray("POST /dir/page.htm?q=1 HTTP/1.0\r\n"
                              "Accept: */*\r\n"
                              "Host: example.org\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: 3\r\n"
                              "Connection: Keep-Alive\r\n"
                              "Pragma: no-cache\r\n"
                              "X-Token: abc\r\n"
                              "user-agent: Probe/2\r\n"
                              "Accept-Language:  de\r\n\r\n"
                              "a=1");
        }
    }
    void addedLinesMustBeHeaderLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("safe");
        QTest::newRow("name and value") << "X-A: 1" << true;
        QTest::newRow("empty value") << "X-A:" << true;
        QTest::newRow("line feed") << "X-A: 1\nHost: evil" << false;
        QTest::newRow("carriage return") << "X-A: 1\rX-B: 2" << false;
        QTest::newRow("no colon") << "X-A 1" << false;
        QTest::newRow("blank in the name") << "X A: 1" << false;
        QTest::newRow("no name") << ": 1" << false;
    }
    void addedLinesMustBeHeaderLines() {
        QFETCH(QString, line);
        QFETCH(bool, safe);
        THttpRequestInput in = plain();
        in.ExtraHeaders = {line.toStdString()};
        QCOMPARE(RequestFieldsSafe(in), safe);
    }
    void requestText() {
        QFETCH(THttpRequestInput, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(BuildHttpRequest(input)), expected);
    }

    void base64_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("one byte") << QByteArray("f") << QByteArray("Zg==");
        QTest::newRow("two bytes") << QByteArray("fo") << QByteArray("Zm8=");
        QTest::newRow("three bytes") << QByteArray("foo") << QByteArray("Zm9v");
        QTest::newRow("login") << QByteArray("Aladdin:open sesame") << QByteArray("QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
        QTest::newRow("high bytes") << QByteArray("\xff\xfe\x00\x80", 4) << QByteArray("//4AgA==");
    }
    void base64() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(QByteArray::fromStdString(Base64Encode(text.toStdString())), encoded);
        QCOMPARE(QByteArray::fromBase64(encoded), text);
    }

    void detailLinesSplitAtEveryBreak() {
        const std::vector<std::string> expected = {"a", "b", "c", "d"};
        QCOMPARE(DetailLines("a\r\nb\n\nc\rd\r\n"), expected);
        QVERIFY(DetailLines("\r\n\r\n").empty());
    }

    void loggedRequestHidesSecrets() {
        THttpRequestInput in = plain();
        in.ProxyType = 1;
        in.UserName = "user";
        in.Password = "site-secret";
        in.ProxyUser = "proxyuser";
        in.ProxyPassword = "proxy-secret";
        in.Cookies = "session=cookie-secret";
        in.PostData = "name=me&password=form-secret";
        const std::string request = BuildHttpRequest(in);
        const std::vector<std::string> lines = SafeDetailLines(request, true);
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        for (const char* secret : {"site-secret", "proxy-secret", "cookie-secret", "form-secret", "dXNlcjpzaXRlLXNlY3JldA==",
                                   "cHJveHl1c2VyOnByb3h5LXNlY3JldA=="})
            QVERIFY2(all.find(secret) == std::string::npos, secret);
        QVERIFY(all.find("Authorization: ****\n") != std::string::npos);
        QVERIFY(all.find("Proxy-Authorization: ****\n") != std::string::npos);
        QVERIFY(all.find("Cookie: ****\n") != std::string::npos);
        QCOMPARE(lines.front(), std::string("POST http://example.org/dir/page.htm?q=1 HTTP/1.0"));
        QCOMPARE(lines.back(), std::string("****"));
        QVERIFY(all.find("User-Agent: Quarrow/1.1\n") != std::string::npos);
    }

    void loggedReplyHidesSetCookie() {
        const std::string header = "HTTP/1.0 200 OK\r\nSET-COOKIE: id=secret; Path=/\r\nContent-Length: 3\r\n\r\n";
        const std::vector<std::string> expected = {"HTTP/1.0 200 OK", "SET-COOKIE: ****", "Content-Length: 3"};
        QCOMPARE(SafeDetailLines(header, false), expected);
    }
};

QTEST_APPLESS_MAIN(TestHttpRequest)
#include "test_http_request.moc"
