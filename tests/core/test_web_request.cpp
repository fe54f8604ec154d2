// The local web server without its sockets: request parsing, the fixed
// replies, the mapping of request paths to stored files, and what is sent
// for a path (files, ranges, redirect stubs, folders, and every way out of
// the download directories answered with 404).
#include "support/test_support.h"
#include "viewer/html_text.h"
#include "viewer/not_stored_page.h"
#include "viewer/request_mapping.h"
#include "viewer/stored_reply.h"
#include "viewer/web_replies.h"
#include "viewer/web_request.h"
#include "platform/percent_escapes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>

using namespace quarrow;

// Registers TRequestParse with the meta-type system so that it can be a data column in the parse
// and Host-check tests.
Q_DECLARE_METATYPE(quarrow::TRequestParse)

namespace {

// Turns a std::string reply into a QByteArray so that QCOMPARE can print the bytes when they
// differ.
QByteArray b(const std::string& s) { return QByteArray::fromStdString(s); }

// A store laid out in a temporary folder:
//   dl/                 PathPrefix
//     example.com/index.htm, dir/big.bin (1000 bytes), dir/Descr.DV3, dir/x.primary,
//     moved.htm (redirect stub), dir/default.htm is absent
//   sites/              the folder "My Sites"
//     news.example/default.htm
//   other/              only in DownloadDirs
//     elsewhere.org/page.htm
//   secret.txt          outside every download directory
struct Store {
    // Removed together with its content when the Store is destroyed, so each test starts from a
    // fresh layout.
    QTemporaryDir tmp;
    // Filled by the constructor; tests may change its fields before serving, as urlPrefix and
    // notStoredFileLeadsToTheWeb do.
    TServeContext context;
    // Shared by every mapping and serve call of this Store, so a directory found by one request
    // stays visible to the next.
    TLastGoodDir lastGood;

    Store() {
        const std::string root = tmp.path().toStdString();
        // 18 bytes, the length that servesFiles expects in Content-Length.
        write("dl/example.com/index.htm", "<html>hello</html>");
        QByteArray big;
        // 1000 bytes cycling through a to z, so every slice that the range tests take has distinct
        // content.
        for (int i = 0; i < 1000; ++i) big += char('a' + i % 26);
        write("dl/example.com/dir/big.bin", big);
        // Descr.DV3 and the .primary file exist only so that folderListing can check that they are
        // left out of listings.
        write("dl/example.com/dir/Descr.DV3", "x");
        write("dl/example.com/dir/page.htm.primary", "x");
        // A name holding an ampersand, a blank and angle brackets, to check escaping in listing
        // links and text.
        write("dl/example.com/dir/a&b <c>.htm", "amp");
        // A redirect stub: a small page holding a Refresh meta tag, which redirects expects to be
        // answered with a 302 to its URL.
        write("dl/example.com/moved.htm",
              "<HTML><HEAD><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; URL=http://example.com/new.htm\"></HEAD></HTML>\r\n");
        // Stored names carry @ where the address had ?, which is how servesFiles reaches this file
        // with either form of the address.
        write("dl/example.com/page@q=1", "query page");
        // A name with the type's extension added after the query, which mapping finds from the
        // address s.css?v=1.
        write("dl/example.com/s.css@v=1.css", "adjusted");
        write("sites/news.example/default.htm", "news home");
        write("other/elsewhere.org/page.htm", "elsewhere");
        write("secret.txt", "secret");
        // An empty folder with no default document, used by mapping.
        QDir().mkpath(tmp.filePath("dl/example.com/empty"));
        // All directories end with a slash. Each Folders entry pairs a caption with a directory
        // and a list of start addresses, and "Plain" names the same directory as PathPrefix.
        context.PathPrefix = root + "/dl/";
        context.Folders = {{"My Sites", root + "/sites/", {}}, {"Plain", root + "/dl/", {}}};
        // other/ is reachable only through this list, which is what makes mapping set LastGoodDir.
        context.DownloadDirs = {root + "/other/"};
        context.DefaultDoc = "default.htm";
    }
    // Absolute path of a name under the temporary folder; with an empty name it is the folder
    // itself, which the link tests point at.
    std::string path(const std::string& rel) const { return tmp.filePath(QString::fromStdString(rel)).toStdString(); }
    // Creates the parent folders first. QVERIFY needs a void function, since it returns when it
    // fails.
    void write(const std::string& rel, const QByteArray& data) const {
        QDir().mkpath(QFileInfo(QString::fromStdString(path(rel))).path());
        QVERIFY(test::writeAll(path(rel), data));
    }
    // Everything sent for a GET of path, with the extra header lines given.
    QByteArray serve(const std::string& urlPath, const std::string& headers = {}) {
        TWebRequest request;
        // The head is the request line, the extra header lines, each ending in CR LF, and the
        // blank line.
        const std::string text = "GET " + urlPath + " HTTP/1.0\r\n" + headers + "\r\n";
        // QCOMPARE returns from the function it fails in, so it runs inside an immediately invoked
        // lambda that returns void, while serve itself returns a QByteArray.
        [&] { QCOMPARE(ParseRequest(text, request), TRequestParse::Ok); }();
        QByteArray out;
        // ServeStoredPath gets the whole parsed request, so header lines such as Range take part
        // in the answer; the sink appends every piece and always returns true.
        ServeStoredPath(request, context, lastGood, [&](std::string_view bytes, bool) {
            out.append(bytes.data(), qsizetype(bytes.size()));
            return true;
        });
        return out;
    }
};

// The status line is everything before the first CR LF.
QByteArray statusLine(const QByteArray& reply) { return reply.left(reply.indexOf("\r\n")); }

// Looks only in the head, before the blank line. Splitting on LF leaves a CR at each line end,
// which trimmed removes. The name is matched case-sensitively with ": " after it, and an empty
// array is returned when no line matches.
QByteArray header(const QByteArray& reply, const QByteArray& name) {
    for (const QByteArray& line : reply.left(reply.indexOf("\r\n\r\n")).split('\n'))
        if (line.startsWith(name + ": ")) return line.mid(name.size() + 2).trimmed();
    return {};
}

// The body starts four bytes after the first blank line.
QByteArray body(const QByteArray& reply) { return reply.mid(reply.indexOf("\r\n\r\n") + 4); }

}  // namespace

class TestWebRequest : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TRequestParse>("outcome");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");

        QTest::newRow("complete GET") << QByteArray("GET /a/b.htm HTTP/1.0\r\nHost: x\r\n\r\n") << TRequestParse::Ok
                                      << QByteArray("GET") << QByteArray("/a/b.htm");
        // A bare LF ends lines just as CR LF does.
        QTest::newRow("bare line feeds") << QByteArray("GET / HTTP/1.0\n\n") << TRequestParse::Ok << QByteArray("GET")
                                         << QByteArray("/");
        // Incomplete still reports the method and path read so far.
        QTest::newRow("header not ended yet") << QByteArray("GET /x HTTP/1.0\r\nHost: x\r\n") << TRequestParse::Incomplete
                                              << QByteArray("GET") << QByteArray("/x");
        QTest::newRow("first bytes only") << QByteArray("GE") << TRequestParse::Incomplete << QByteArray()
                                          << QByteArray();
        // Without a space or a line end the path may still grow, so it is left empty.
        QTest::newRow("path not ended yet") << QByteArray("GET /abc") << TRequestParse::Incomplete << QByteArray("GET")
                                            << QByteArray();
        QTest::newRow("leading spaces before the path")
            << QByteArray("GET    /x HTTP/1.0\r\n\r\n") << TRequestParse::Ok << QByteArray("GET") << QByteArray("/x");
        QTest::newRow("path ends at the line end") << QByteArray("GET /x\r\n\r\n") << TRequestParse::Ok
                                                   << QByteArray("GET") << QByteArray("/x");
        QTest::newRow("other method kept") << QByteArray("HEAD / HTTP/1.0\r\n\r\n") << TRequestParse::Ok
                                           << QByteArray("HEAD") << QByteArray("/");
        // Bytes that cannot start a method give BadRequest at once instead of waiting for more.
        QTest::newRow("binary garbage") << QByteArray("\x16\x03\x01\x02\x00\x01", 6) << TRequestParse::BadRequest
                                        << QByteArray() << QByteArray();
        QTest::newRow("line break in the method") << QByteArray("GET\r\n\r\n") << TRequestParse::BadRequest
                                                  << QByteArray() << QByteArray();
        // A space before the method is refused.
        QTest::newRow("leading space") << QByteArray(" GET / HTTP/1.0\r\n\r\n") << TRequestParse::BadRequest
                                       << QByteArray() << QByteArray();
        // A head is read whole or not at all: nothing in it hides a line from the Host check.
        QTest::newRow("a zero byte in the head") << QByteArray("GET /z HTTP/1.0\r\n\0Host: evil\r\n\r\n", 34)
                                                 << TRequestParse::MalformedHead << QByteArray() << QByteArray();
        // A zero byte is refused even before the blank line has arrived, so such a head can never
        // become complete later.
        QTest::newRow("a zero byte before the head ends") << QByteArray("GET /z HTTP/1.0\r\n\0junk", 23)
                                                          << TRequestParse::MalformedHead << QByteArray() << QByteArray();
        // Host lines count as duplicates whatever their case.
        QTest::newRow("two Host lines") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:80\r\nhost: 127.0.0.1:80\r\n\r\n")
                                        << TRequestParse::MalformedHead << QByteArray() << QByteArray();
        QTest::newRow("a second Host line before the end") << QByteArray("GET / HTTP/1.1\r\nHost: a\r\nHOST: b\r\n")
                                                           << TRequestParse::MalformedHead << QByteArray() << QByteArray();
        QTest::newRow("a space before the colon") << QByteArray("GET / HTTP/1.1\r\nHost : evil.example\r\n\r\n")
                                                  << TRequestParse::MalformedHead << QByteArray() << QByteArray();
        // A line that begins with a blank is not joined to the line before it; it makes the whole
        // head malformed.
        QTest::newRow("a folded line") << QByteArray("GET / HTTP/1.1\r\nX: 1\r\n Host: evil.example\r\n\r\n")
                                       << TRequestParse::MalformedHead << QByteArray() << QByteArray();
        QTest::newRow("a line without a colon") << QByteArray("GET / HTTP/1.1\r\nHost evil.example\r\n\r\n")
                                                << TRequestParse::MalformedHead << QByteArray() << QByteArray();
        // A CR that is not followed by LF does not end a line and makes the head malformed.
        QTest::newRow("a lone carriage return") << QByteArray("GET / HTTP/1.1\r\nX: 1\rHost: evil\r\n\r\n")
                                                << TRequestParse::MalformedHead << QByteArray() << QByteArray();
        const QByteArray line = "GET /long HTTP/1.0\r\nX: ";
        // Worked size: the request line, the filler of the X line and the final CR LF CR LF add up
        // to exactly kMaxRequestBytes, and that head is accepted.
        QTest::newRow("a head that just fits") << line + QByteArray(int(kMaxRequestBytes) - line.size() - 4, 'a') + "\r\n\r\n"
                                               << TRequestParse::Ok << QByteArray("GET") << QByteArray("/long");
        // One more filler byte makes the head kMaxRequestBytes + 1 bytes long, so it is refused as
        // too large.
        QTest::newRow("a head one byte too long")
            << line + QByteArray(int(kMaxRequestBytes) - line.size() - 3, 'a') + "\r\n\r\n" << TRequestParse::HeadTooLarge
            << QByteArray() << QByteArray();
        // More than kMaxRequestBytes with no blank line is refused by size rather than reported as
        // incomplete.
        QTest::newRow("a head without an end") << line + QByteArray(int(kMaxRequestBytes), 'a')
                                               << TRequestParse::HeadTooLarge << QByteArray() << QByteArray();
        // A single token of kMaxRequestBytes + 1 bytes with no space is also refused by size.
        QTest::newRow("a token without a space") << QByteArray(int(kMaxRequestBytes) + 1, 'A')
                                                 << TRequestParse::HeadTooLarge << QByteArray() << QByteArray();
    }
    void parse() {
        QFETCH(QByteArray, bytes);
        QFETCH(TRequestParse, outcome);
        TWebRequest r;
        QCOMPARE(ParseRequest(std::string_view(bytes.constData(), size_t(bytes.size())), r), outcome);
        // Method and path are only compared for Ok and Incomplete; rows for the other outcomes
        // leave them empty and they are not read.
        if (outcome != TRequestParse::Ok && outcome != TRequestParse::Incomplete) return;
        QTEST(b(r.Method), "method");
        QTEST(b(r.Path), "path");
    }

    void parseKeepsTheRequestText() {
        TWebRequest r;
        // 24 bytes: the 18-byte head, a zero byte and "after". Text must stop at the blank line,
        // so the bytes after it are not kept.
        const QByteArray withZero("GET / HTTP/1.0\r\n\r\n\0after", 24);
        QCOMPARE(ParseRequest(std::string_view(withZero.constData(), 24), r), TRequestParse::Ok);
        QCOMPARE(b(r.Text), QByteArray("GET / HTTP/1.0\r\n\r\n"));
        // A long head is kept whole.
        const QByteArray longer = "GET / HTTP/1.0\r\nCookie: " + QByteArray(9000, 'b') + "\r\n\r\n";
        // The 9000-byte Cookie value fits within kMaxRequestBytes, so Text holds the whole head.
        QCOMPARE(ParseRequest(longer.toStdString(), r), TRequestParse::Ok);
        QCOMPARE(b(r.Text), longer);
    }

    // The Host check reads every line of the head, however long its request
    // line: a page of another site cannot pad its Host line out of sight.
    void hostCheckReadsTheWholeHead_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TRequestParse>("outcome");
        QTest::addColumn<bool>("local");
        // The request line padded with slashes so that the Host line starts at byte 2046.
        const auto padded = [](const QByteArray& host, int at) {
            // Worked size: "GET /" is 5 bytes, the slashes are at - 16 bytes and " HTTP/1.1\r\n"
            // is 11, so the Host line starts at byte at; for 2046 that is 5 + 2030 + 11.
            QByteArray request = "GET /" + QByteArray(at - 16, '/') + " HTTP/1.1\r\n";
            request += "Host: " + host + "\r\n\r\n";
            return request;
        };
        QTest::newRow("padded, another name") << padded("evil.example:8080", 2046) << TRequestParse::Ok << false;
        QTest::newRow("padded, the server's name") << padded("127.0.0.1:8080", 2046) << TRequestParse::Ok << true;
        // Starting at kMaxRequestBytes - 2, the Host line alone pushes the head past the limit.
        QTest::newRow("padded past the limit") << padded("evil.example:8080", int(kMaxRequestBytes) - 2)
                                               << TRequestParse::HeadTooLarge << false;
        QTest::newRow("a browser's long head")
            << "GET /x HTTP/1.1\r\nHost: localhost:8080\r\nCookie: " + QByteArray(8000, 'c') + "\r\nAccept: */*\r\n\r\n"
            << TRequestParse::Ok << true;
        // A local Host line followed by a second one makes the head malformed, so it never reaches
        // the Host check.
        QTest::newRow("the server's name, then another")
            << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nHost: evil.example:8080\r\n\r\n")
            << TRequestParse::MalformedHead << false;
        QTest::newRow("another name after a zero byte")
            << QByteArray("GET / HTTP/1.1\r\nX: \0\r\nHost: evil.example:8080\r\n\r\n", 50) << TRequestParse::MalformedHead
            << false;
    }
    void hostCheckReadsTheWholeHead() {
        QFETCH(QByteArray, bytes);
        QFETCH(TRequestParse, outcome);
        TWebRequest r;
        QCOMPARE(ParseRequest(std::string_view(bytes.constData(), size_t(bytes.size())), r), outcome);
        // HostIsLocal is only asked about heads that parsed; it reads the kept head text and
        // compares against the server's port.
        if (outcome == TRequestParse::Ok) QTEST(HostIsLocal(r.Text, 8080), "local");
    }

    void rangeOf_data() {
        QTest::addColumn<QByteArray>("range");  // the Range line's value; empty for no line
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        // A last byte of -1 marks the rows where no range is used; First and Last are only
        // compared for partial ranges.
        QTest::newRow("none") << QByteArray() << qint64(1000) << int(rkNone) << qint64(0) << qint64(-1);
        // Example: bytes=100- of 1000 bytes covers bytes 100 to 999.
        QTest::newRow("open end") << QByteArray("bytes=100-") << qint64(1000) << int(rkPartial) << qint64(100) << qint64(999);
        QTest::newRow("with an end") << QByteArray("bytes=100-199") << qint64(1000) << int(rkPartial) << qint64(100)
                                     << qint64(199);
        // An end past the file is cut to the last byte, 999.
        QTest::newRow("end past the file") << QByteArray("bytes=100-5000") << qint64(1000) << int(rkPartial)
                                           << qint64(100) << qint64(999);
        // A suffix of 100 of 1000 bytes is the last 100, bytes 900 to 999.
        QTest::newRow("suffix") << QByteArray("bytes=-100") << qint64(1000) << int(rkPartial) << qint64(900) << qint64(999);
        // A suffix longer than the file covers it from byte 0.
        QTest::newRow("suffix longer than the file") << QByteArray("bytes=-5000") << qint64(1000) << int(rkPartial)
                                                     << qint64(0) << qint64(999);
        // An empty suffix cannot be served, while malformed values make the Range ignored.
        QTest::newRow("suffix of nothing") << QByteArray("bytes=-0") << qint64(1000) << int(rkUnsatisfiable) << qint64(0)
                                           << qint64(-1);
        QTest::newRow("zero") << QByteArray("bytes=0-") << qint64(1000) << int(rkPartial) << qint64(0) << qint64(999);
        // The unit is matched in any case, and blanks around the value, the unit and the equals
        // sign are skipped.
        QTest::newRow("any case, spaces") << QByteArray("  BYTES = 7-8 ") << qint64(1000) << int(rkPartial) << qint64(7)
                                          << qint64(8);
        // A first byte at or past the size is unsatisfiable.
        QTest::newRow("start at the end") << QByteArray("bytes=1000-") << qint64(1000) << int(rkUnsatisfiable)
                                          << qint64(0) << qint64(-1);
        // Digits that overflow count as past the end, not as malformed.
        QTest::newRow("huge") << QByteArray("bytes=99999999999999999999999-") << qint64(1000) << int(rkUnsatisfiable)
                              << qint64(0) << qint64(-1);
        // An end before the start makes the Range ignored, so the whole file is sent.
        QTest::newRow("end before start") << QByteArray("bytes=200-100") << qint64(1000) << int(rkNone) << qint64(0)
                                          << qint64(-1);
        // Only a single range is used; a list of ranges makes the Range ignored.
        QTest::newRow("several ranges") << QByteArray("bytes=0-1,5-6") << qint64(1000) << int(rkNone) << qint64(0)
                                        << qint64(-1);
        QTest::newRow("other unit") << QByteArray("items=1-2") << qint64(1000) << int(rkNone) << qint64(0) << qint64(-1);
        QTest::newRow("no digits") << QByteArray("bytes=") << qint64(1000) << int(rkNone) << qint64(0) << qint64(-1);
        QTest::newRow("no dash") << QByteArray("bytes=100") << qint64(1000) << int(rkNone) << qint64(0) << qint64(-1);
        QTest::newRow("garbage after") << QByteArray("bytes=1-2x") << qint64(1000) << int(rkNone) << qint64(0)
                                       << qint64(-1);
        // For an empty file even bytes=0- gives rkNone, not rkUnsatisfiable.
        QTest::newRow("empty file") << QByteArray("bytes=0-") << qint64(0) << int(rkNone) << qint64(0) << qint64(-1);
    }
    void rangeOf() {
        QFETCH(QByteArray, range);
        QFETCH(qint64, size);
        // Every request carries an If-Range line, so the rows also show that it does not stop a
        // Range from being used; the Range name is written in mixed case because header names
        // match in any case.
        QByteArray request = "GET / HTTP/1.0\r\nIf-Range: \"e1\"\r\n";
        if (!range.isNull()) request += "rAnGe: " + range + "\r\n";
        const TByteRange r = RangeOf((request + "\r\n").toStdString(), size);
        QTEST(int(r.Kind), "kind");
        if (r.Kind == rkPartial) {
            QTEST(qint64(r.First), "first");
            QTEST(qint64(r.Last), "last");
        }
    }

    void localHosts_data() {
        QTest::addColumn<QByteArray>("hostLines");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("local");
        // A request without a Host line counts as local.
        QTest::newRow("no Host") << QByteArray() << 8080 << true;
        QTest::newRow("127.0.0.1") << QByteArray("Host: 127.0.0.1:8080\r\n") << 8080 << true;
        // The name is matched in any case, and blanks around the value are ignored.
        QTest::newRow("localhost, any case") << QByteArray("hOST:  LocalHost:8080 \r\n") << 8080 << true;
        QTest::newRow("[::1]") << QByteArray("Host: [::1]:8080\r\n") << 8080 << true;
        // The port may be left out only when the server listens on 80.
        QTest::newRow("port 80 left out") << QByteArray("Host: 127.0.0.1\r\n") << 80 << true;
        QTest::newRow("another name") << QByteArray("Host: attacker.example:8080\r\n") << 8080 << false;
        // Ending in localhost is not enough; the whole name must match.
        QTest::newRow("a name ending in localhost") << QByteArray("Host: evil.localhost:8080\r\n") << 8080 << false;
        QTest::newRow("another port") << QByteArray("Host: 127.0.0.1:8081\r\n") << 8080 << false;
        QTest::newRow("port left out") << QByteArray("Host: 127.0.0.1\r\n") << 8080 << false;
        QTest::newRow("empty Host") << QByteArray("Host: \r\n") << 8080 << false;
        // One Host line that is not local makes the request non-local, even after a local one.
        QTest::newRow("second Host another") << QByteArray("Host: 127.0.0.1:8080\r\nHost: evil.example:8080\r\n")
                                             << 8080 << false;
    }
    void localHosts() {
        QFETCH(QByteArray, hostLines);
        QFETCH(int, port);
        const QByteArray request = "GET / HTTP/1.1\r\nAccept: */*\r\n" + hostLines + "\r\n";
        QTEST(HostIsLocal(request.toStdString(), port), "local");
    }

    void execNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("number") << "17" << 17;
        // A sign is accepted. Failure also gives -1, so a request for -1 cannot be told apart from
        // text that is not a number.
        QTest::newRow("signed") << "-3" << -3;
        QTest::newRow("letters") << "abc" << -1;
        QTest::newRow("trailing letters") << "12x" << -1;
        QTest::newRow("empty") << "" << -1;
        // Values beyond the int range give -1 rather than wrapping.
        QTest::newRow("too large") << "99999999999" << -1;
    }
    void execNumber() {
        QFETCH(QString, text);
        QTEST(ExecNumberOf(text.toStdString()), "number");
    }

    void decodeAndEscape() {
        // Escapes decode with hex digits in either case, so %2e%2E%2f becomes "../"; the
        // everyWayOutIsNotFound rows rely on that.
        QCOMPARE(DecodePercent("a%20b%2e%2E%2f"), std::string("a b../"));
        // Decoding starts at the given offset: the first escape begins before offset 2 and stays
        // as written, while the second one becomes A.
        QCOMPARE(DecodePercent("%41%41", 2), std::string("%41A"));
        // %00 is not turned into a zero byte, and escapes with bad hex digits or cut short at the
        // end stay as written.
        QCOMPARE(DecodePercent("%00%zz%4"), std::string("%00%zz%4"));
        // HtmlEscape also escapes the single quote, as &#39;.
        QCOMPARE(HtmlEscape("<a href=\"x\">&'</a>"), std::string("&lt;a href=&quot;x&quot;&gt;&amp;&#39;&lt;/a&gt;"));
        // HrefEscape percent-encodes the blank, #, ?, %, ", < and &, so a file name stays one
        // relative link segment; letters and the dot stay.
        QCOMPARE(HrefEscape("a b#c?d%e\"<&.htm"), std::string("a%20b%23c%3Fd%25e%22%3C%26.htm"));
        // @ and = stay, so a link to a stored query name names that name itself.
        QCOMPARE(HrefEscape("page@q=1"), std::string("page@q=1"));
    }

    void fixedReplies() {
        // The error reply has a status line and a Server line only, with no body and no
        // Content-Length.
        QCOMPARE(b(ErrorReply()), QByteArray("HTTP/1.0 500 Error\r\nServer: Drovane 4.1 (Win32)\r\n\r\n"));
        const QByteArray notFound = b(NotFoundReply());
        QCOMPARE(notFound, QByteArray("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 57\r\n\r\n"
                                      "<HTML><BODY><H1>404 Document Not Found</H1></BODY></HTML>\r\n"));
        // The not-found body ends with a CR LF that the Content-Length of 57 does not count.
        QCOMPARE(body(notFound).size() - 2, 57);
        // Content-Length 63 is the length of the HTML body; the address appears in both the
        // Location line and the link.
        QCOMPARE(b(RedirectReply("/a/")),
                 QByteArray("HTTP/1.0 302 Object Moved\r\nServer: Drovane 4.1 (Win32)\r\nContent-Type: text/html\r\n"
                            "Location: /a/\r\nContent-Length: 63\r\n\r\n"
                            "<html><body>Object Moved to <a href=\"/a/\">/a/</a></body></html>"));
        QCOMPARE(b(PageReplyHeader(12)), QByteArray("HTTP/1.0 200 OK\r\nServer: Drovane 4.1 (Win32)\r\n"
                                                    "Content-Type: text/html\r\nContent-Length: 12\r\n\r\n"));
        // The arguments are the content type, the file size, the first byte and whether the reply
        // is partial: from byte 100 of 1000, the length is 900 and the range is 100-999/1000.
        QCOMPARE(b(FileReplyHeader("image/gif", 1000, 100, true)),
                 QByteArray("HTTP/1.0 206 Partial content\r\nServer: Drovane 4.1 (Win32)\r\nContent-Type: image/gif\r\n"
                            "Content-Length: 900\r\nContent-Range: bytes 100-999/1000\r\n\r\n"));
        // When the reply is not partial, the status is 200 with the whole length and there is no
        // Content-Range line.
        QCOMPARE(b(FileReplyHeader("text/html", 10, 0, false)),
                 QByteArray("HTTP/1.0 200 OK\r\nServer: Drovane 4.1 (Win32)\r\nContent-Type: text/html\r\n"
                            "Content-Length: 10\r\n\r\n"));
    }

    void repliesNeverCarryInjectedLines() {
        // CR and LF are dropped from the Location value, so the text after them stays on the
        // Location line and adds no header line.
        const QByteArray r = b(RedirectReply("/x\r\nSet-Cookie: a=b\"><script>"));
        QVERIFY(!r.left(r.indexOf("\r\n\r\n")).contains("\r\nSet-Cookie"));
        QVERIFY(r.contains("Location: /xSet-Cookie: a=b\"><script>\r\n"));
        // In the body the same address is HTML-escaped, so the quote and the tag show as text.
        QVERIFY(r.contains("&quot;&gt;&lt;script&gt;"));
        QVERIFY(!body(r).contains("<script>"));
        // A content type holding CR LF adds no header line either.
        QVERIFY(!b(FileReplyHeader("text/html\r\nX-Evil: 1", 1, 0, false)).contains("\r\nX-Evil"));
    }

    void storedNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "example.com/a/b.htm" << "example.com/a/b.htm";
        // A path ending in a slash gets the default document appended.
        QTest::newRow("folder gets the default document") << "example.com/a/" << "example.com/a/default.htm";
        // The query mark becomes @.
        QTest::newRow("query") << "example.com/p?q=1" << "example.com/p@q=1";
        QTest::newRow("port 80 removed") << "example.com:80/x" << "example.com/x";
        // Port 80 is removed, while any other port is joined to the host with +.
        QTest::newRow("other port") << "example.com:8080/x" << "example.com+8080/x";
        // The bar and the percent sign both become an underscore.
        QTest::newRow("bar and percent") << "h/a|b%c" << "h/a_b_c";
        // Backslashes become slashes.
        QTest::newRow("backslashes") << "h\\a\\b.htm" << "h/a/b.htm";
    }
    void storedNames() {
        QFETCH(QString, path);
        QTEST(QString::fromStdString(StoredNameOf(path.toStdString(), "default.htm")), "name");
    }

    void mapping() {
        Store store;
        // Built from the context; Contains tells whether an absolute path lies inside one of its
        // directories.
        const TServeRoots roots(store.context);
        // A name found under PathPrefix comes back as an absolute path.
        QCOMPARE(MapRequestPath("example.com/index.htm", store.context, roots, store.lastGood),
                 store.path("dl/example.com/index.htm"));
        // A folder caption in any case, encoded blanks decoded.
        QCOMPARE(MapRequestPath("my%20SITES/news.example/", store.context, roots, store.lastGood),
                 store.path("sites/news.example/default.htm"));
        // The caption alone names nothing.
        QCOMPARE(MapRequestPath("My Sites", store.context, roots, store.lastGood), std::string());
        QCOMPARE(MapRequestPath("My Sites/", store.context, roots, store.lastGood), std::string());
        // Found in a download directory of the list, which becomes LastGoodDir.
        QVERIFY(store.lastGood.Get().empty());
        // LastGoodDir starts empty and is set only by this lookup.
        QCOMPARE(MapRequestPath("elsewhere.org/page.htm", store.context, roots, store.lastGood),
                 store.path("other/elsewhere.org/page.htm"));
        // LastGoodDir is the DownloadDirs entry itself, trailing slash included.
        QCOMPARE(store.lastGood.Get(), store.context.DownloadDirs[0]);
        // A folder holds its name without the default document.
        QCOMPARE(MapRequestPath("example.com/empty/", store.context, roots, store.lastGood),
                 store.path("dl/example.com/empty/default.htm"));
        // A file stored with its type's extension added is found by its address.
        QCOMPARE(MapRequestPath("example.com/s.css?v=1", store.context, roots, store.lastGood),
                 store.path("dl/example.com/s.css@v=1.css"));
        // Not held anywhere: the relative name, and LastGoodDir is cleared.
        QCOMPARE(MapRequestPath("nowhere.net/x.htm", store.context, roots, store.lastGood), std::string("nowhere.net/x.htm"));
        QVERIFY(store.lastGood.Get().empty());
        // A folder outside the roots is not held; a file outside is found
        // here and refused once it is open (everyWayOutIsNotFound).
        QCOMPARE(MapRequestPath("../", store.context, roots, store.lastGood), std::string("../default.htm"));
        // The file outside is mapped by name, but Contains refuses it, which is what the serve
        // path checks once the file is open.
        QVERIFY(!roots.Contains(store.path("secret.txt")));
        QVERIFY(roots.Contains(store.path("dl/example.com/index.htm")));
        // A root directory counts as inside itself even without its trailing slash; the folder
        // above the roots and relative paths never count.
        QVERIFY(roots.Contains(store.path("dl")));
        QVERIFY(!roots.Contains(store.path("")));
        QVERIFY(!roots.Contains("dl/example.com/index.htm"));
    }

    // A folder caption becomes one segment of an address whatever it holds,
    // and the server finds the folder from that segment again.
    void captionsAsAddressSegments_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("segment");
        QTest::newRow("plain") << "Sites" << "Sites";
        QTest::newRow("blank") << "My Sites" << "My%20Sites";
        QTest::newRow("slash") << "my/site" << "my%2Fsite";
        QTest::newRow("fragment and percent") << "a b#c%" << "a%20b%23c%25";
        QTest::newRow("query and backslash") << "what?\\why" << "what%3F%5Cwhy";
        // The percent sign itself is encoded as %25, so a caption that looks like an escape comes
        // back unchanged after decoding.
        QTest::newRow("escape lookalike") << "%41%2" << "%2541%252";
        QTest::newRow("sub-delimiters kept") << "R&D (old), v1;2=3+4:@!$'*~_." << "R&D%20(old),%20v1;2=3+4:@!$'*~_.";
        // Letters beyond ASCII are percent-encoded byte by byte in UTF-8.
        QTest::newRow("letters beyond ASCII") << QString::fromUtf8("Caf\u00e9") << "Caf%C3%A9";
    }
    void captionsAsAddressSegments() {
        QFETCH(QString, caption);
        QFETCH(QString, segment);
        // Encodes the caption as one path segment, and then checks below that serving maps it back
        // to the folder.
        QCOMPARE(QString::fromStdString(EncodePathSegment(caption.toStdString())), segment);
        Store store;
        const std::string root = store.tmp.path().toStdString();
        // Replaces the folders so that the caption under test names sites/.
        store.context.Folders = {{caption.toStdString(), root + "/sites/", {}}, {"Plain", root + "/dl/", {}}};
        // The encoded segment must decode back to the caption for the request to reach
        // sites/news.example/default.htm.
        QCOMPARE(body(store.serve("/" + segment.toStdString() + "/news.example/")), QByteArray("news home"));
    }

    void servesFiles() {
        Store store;
        const QByteArray page = store.serve("/example.com/index.htm");
        QCOMPARE(page, QByteArray("HTTP/1.0 200 OK\r\nServer: Drovane 4.1 (Win32)\r\nContent-Type: text/html\r\n"
                                  "Content-Length: 18\r\n\r\n<html>hello</html>"));
        // Both an encoded ? and a literal ? reach the file stored with @ in its name.
        QCOMPARE(body(store.serve("/example.com/page%3Fq=1")), QByteArray("query page"));
        QCOMPARE(body(store.serve("/example.com/page?q=1")), QByteArray("query page"));
        // The caption segment is decoded and matched to "My Sites", and the folder path gets the
        // default document.
        QCOMPARE(body(store.serve("/My%20Sites/news.example/")), QByteArray("news home"));
        // Captions match in any case, and Plain names dl/ as well.
        QCOMPARE(body(store.serve("/plain/example.com/index.htm")), QByteArray("<html>hello</html>"));
        // Found through DownloadDirs, with no caption in the path.
        QCOMPARE(body(store.serve("/elsewhere.org/page.htm")), QByteArray("elsewhere"));
    }

    void ranges() {
        Store store;
        const QByteArray whole = test::readAll(store.path("dl/example.com/dir/big.bin"));
        // Worked range: from byte 100 of the 1000-byte file, 900 bytes are sent with the range
        // 100-999/1000.
        const QByteArray r = store.serve("/example.com/dir/big.bin", "Range: bytes=100-\r\n");
        QCOMPARE(statusLine(r), QByteArray("HTTP/1.0 206 Partial content"));
        QCOMPARE(header(r, "Content-Length"), QByteArray("900"));
        QCOMPARE(header(r, "Content-Range"), QByteArray("bytes 100-999/1000"));
        QCOMPARE(body(r), whole.mid(100));
        // A suffix of 100 bytes is sent as bytes 900 to 999.
        const QByteArray suffix = store.serve("/example.com/dir/big.bin", "Range: bytes=-100\r\n");
        QCOMPARE(header(suffix, "Content-Range"), QByteArray("bytes 900-999/1000"));
        QCOMPARE(body(suffix), whole.mid(900));
        // The closed range 10-19 is 10 bytes long.
        const QByteArray closed = store.serve("/example.com/dir/big.bin", "Range: bytes=10-19\r\n");
        QCOMPARE(header(closed, "Content-Length"), QByteArray("10"));
        QCOMPARE(header(closed, "Content-Range"), QByteArray("bytes 10-19/1000"));
        QCOMPARE(body(closed), whole.mid(10, 10));
        // bytes=0- is still answered with 206, even though it covers the whole file.
        const QByteArray zero = store.serve("/example.com/dir/big.bin", "Range: bytes=0-\r\n");
        QCOMPARE(statusLine(zero), QByteArray("HTTP/1.0 206 Partial content"));
        QCOMPARE(body(zero), whole);
        const QByteArray beyond = store.serve("/example.com/dir/big.bin", "Range: bytes=1000-\r\n");
        QCOMPARE(statusLine(beyond), QByteArray("HTTP/1.0 416 Requested range not satisfiable"));
        QCOMPARE(header(beyond, "Content-Range"), QByteArray("bytes */1000"));
        QCOMPARE(statusLine(store.serve("/example.com/dir/big.bin")), QByteArray("HTTP/1.0 200 OK"));
    }

    void redirects() {
        Store store;
        // A stub holding a Refresh meta is answered with a redirect to its URL, not with its own
        // bytes.
        QCOMPARE(store.serve("/example.com/moved.htm"), b(RedirectReply("http://example.com/new.htm")));
        // A folder named without a trailing slash is redirected to the form with the slash.
        QCOMPARE(store.serve("/example.com/dir"), b(RedirectReply("/example.com/dir/")));
        // A caption alone is redirected to the Project list at /.
        QCOMPARE(store.serve("/My%20Sites"), b(RedirectReply("/")));
    }

    // A folder's redirect never names another host, however the path begins.
    void redirectsStayOnThisServer_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("location");
        // A run of leading slashes collapses to one, and the trailing slash of the folder is
        // added.
        QTest::newRow("two slashes") << "//example.com" << "/example.com/";
        QTest::newRow("many slashes") << "////example.com/dir" << "/example.com/dir/";
        QTest::newRow("a slash and a backslash") << "/\\example.com" << "/example.com/";
        // The tab is percent-encoded in Location, so the slashes around it stay apart.
        QTest::newRow("a tab between the slashes") << "/\t/example.com" << "/%09/example.com/";
        QTest::newRow("slashes further on stay") << "/example.com//dir" << "/example.com//dir/";
    }
    void redirectsStayOnThisServer() {
        QFETCH(QString, path);
        QFETCH(QString, location);
        Store store;
        // Creates a folder named with a tab, so that the tab row names a real folder and gets a
        // redirect.
        QVERIFY(QDir().mkpath(QString::fromStdString(store.path("dl/\t/example.com"))));
        // Each row names a folder without a trailing slash, so the reply is always the folder
        // redirect.
        const QByteArray reply = store.serve(path.toStdString());
        QCOMPARE(statusLine(reply), QByteArray("HTTP/1.0 302 Object Moved"));
        QCOMPARE(header(reply, "Location"), location.toUtf8());
    }

    void folderListing() {
        Store store;
        const QByteArray r = store.serve("/example.com/dir/");
        QCOMPARE(statusLine(r), QByteArray("HTTP/1.0 200 OK"));
        // Content-Length matches the listing body that is sent.
        QCOMPARE(header(r, "Content-Length").toInt(), body(r).size());
        const QByteArray page = body(r);
        QVERIFY(page.startsWith("<html><head><title>/example.com/dir/</title></head><body><h3>Directory of "
                                "/example.com/dir/</h3><p><hr><table>\r\n"));
        // The parent entry shows the UpFold picture, a size of 0 and a link to "..".
        QVERIFY(page.contains("<tr><td><img src=\"/UpFold.gif\" valign=middle></td><td><tt>0</td><td><tt>"
                              "<a href=\"..\">..</a></td></tr>\r\n"));
        // File entries have no picture and show their byte size.
        QVERIFY(page.contains("<tr><td></td><td><tt>1000</td><td><tt><a href=\"big.bin\">big.bin</a></td></tr>\r\n"));
        // The name is percent-encoded in the link and HTML-escaped in the text.
        QVERIFY(page.contains("<a href=\"a%26b%20%3Cc%3E.htm\">a&amp;b &lt;c&gt;.htm</a>"));
        // Descr.DV3 and files ending in .primary are left out, and so is an entry for the folder
        // itself.
        QVERIFY(!page.contains("Descr.DV3"));
        QVERIFY(!page.contains(".primary"));
        QVERIFY(!page.contains("href=\".\""));
        QVERIFY(page.contains("Served by Quarrow"));
        // A folder entry carries the folder picture; the listing named by the default document is the same.
        QVERIFY(body(store.serve("/example.com/")).contains("<img src=\"/Folder.gif\" valign=middle></td><td><tt>0</td>"
                                                            "<td><tt><a href=\"dir\">dir</a>"));
        // Asking for the default document of a folder that has none gives the listing, with 200.
        QCOMPARE(statusLine(store.serve("/example.com/dir/default.htm")), QByteArray("HTTP/1.0 200 OK"));
        // The title escapes the request path as received.
        QVERIFY(QDir().mkpath(QString::fromStdString(store.path("dl/example.com/<b>"))));
        // The folder named <b> exists, so the angle brackets reach the listing title as received.
        const QByteArray escaped = store.serve("/example.com/<b>/");
        QCOMPARE(statusLine(escaped), QByteArray("HTTP/1.0 200 OK"));
        QVERIFY(body(escaped).startsWith("<html><head><title>/example.com/&lt;b&gt;/</title>"));
        QVERIFY(!body(escaped).contains("/<b>/"));
    }

    void urlPrefix() {
        Store store;
        store.context.URLPrefix = "/offline/";
        // The prefix is matched in any case and stripped, and paths without it are still served.
        QCOMPARE(body(store.serve("/OFFLINE/example.com/index.htm")), QByteArray("<html>hello</html>"));
        QCOMPARE(body(store.serve("/example.com/index.htm")), QByteArray("<html>hello</html>"));
    }

    void everyWayOutIsNotFound_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("dot dot") << "/example.com/../../secret.txt";
        QTest::newRow("dot dot at the start") << "/../secret.txt";
        QTest::newRow("encoded dot dot") << "/example.com/%2e%2e/%2e%2e/secret.txt";
        QTest::newRow("encoded slashes") << "/example.com%2f..%2f..%2fsecret.txt";
        QTest::newRow("caption then dot dot") << "/My%20Sites/../secret.txt";
        QTest::newRow("symbolic link to a file outside") << "/example.com/link.txt";
        QTest::newRow("symbolic link to a folder outside") << "/example.com/linkdir/secret.txt";
        QTest::newRow("listing through a folder link") << "/example.com/linkdir/";
        QTest::newRow("drive form") << "/c%/etc/passwd";
        QTest::newRow("drive form to the store") << "/c%/tmp/secret.txt";
        QTest::newRow("absolute path") << "//etc/passwd";
        QTest::newRow("missing file") << "/example.com/none.htm";
    }
    void everyWayOutIsNotFound() {
        QFETCH(QString, path);
        Store store;
        // A link inside the store that points at the file outside every download directory.
        QVERIFY(QFile::link(QString::fromStdString(store.path("secret.txt")),
                            QString::fromStdString(store.path("dl/example.com/link.txt"))));
        // A link inside the store that points at the temporary folder, the parent of every root.
        QVERIFY(QFile::link(QString::fromStdString(store.path("")),
                            QString::fromStdString(store.path("dl/example.com/linkdir"))));
        // Every row must get exactly the plain not-found reply, the same one a missing file gets.
        QCOMPARE(store.serve(path.toStdString()), b(NotFoundReply()));
    }

    // A file a Project did not store, asked for under its folder and a
    // server folder: a page that leads to the file's address on the web.
    // Anything else that is not found keeps the bare reply.
    void notStoredFileLeadsToTheWeb_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("address");  // empty: the bare not-found reply
        // Rows hold stored names under a folder caption and the web address the page must lead to.
        QTest::newRow("another server, the scheme of the folder's Project")
            << "/My%20Sites/www.python.org/3/library/os.html" << "https://www.python.org/3/library/os.html";
        QTest::newRow("the Project's own server") << "/My%20Sites/news.example/gone.htm" << "http://news.example/gone.htm";
        QTest::newRow("a folder's default document") << "/My%20Sites/www.python.org/3/default.htm"
                                                     << "https://www.python.org/3/";
        // The stored +8080 becomes :8080 and the stored @ becomes the query mark.
        QTest::newRow("a port and a query") << "/Plain/127.0.0.1+8080/a/page@q=1&b=2"
                                            << "http://127.0.0.1:8080/a/page?q=1&b=2";
        // In the bracketed server name, + stands for the colon.
        QTest::newRow("an IPv6 server") << "/Plain/[++1]+8080/x.htm" << "http://[::1]:8080/x.htm";
        // The ftp@ before the server gives the ftp scheme, and the later @ in the file name stays.
        QTest::newRow("an FTP server") << "/Plain/ftp@ftp.example.org/pub/f@1.tgz" << "ftp://ftp.example.org/pub/f@1.tgz";
        QTest::newRow("no folder caption") << "/example.com/none.htm" << "";
        // A stored name needs a server segment after the caption; a file directly under the
        // caption gets the bare reply.
        QTest::newRow("a caption alone with a file") << "/Plain/none.htm" << "";
        QTest::newRow("local files") << "/Plain/Local%20Files/etc/passwd" << "";
        QTest::newRow("climbing out") << "/Plain/example.com/../../secret.txt" << "";
        QTest::newRow("climbing out, encoded") << "/Plain/example.com/%2e%2e/%2e%2e/secret.txt" << "";
        // A port segment that is not all digits gives the bare reply.
        QTest::newRow("a port that is none") << "/Plain/example.com+80a/x" << "";
    }
    void notStoredFileLeadsToTheWeb() {
        QFETCH(QString, path);
        QFETCH(QString, address);
        Store store;
        // In these rows, servers not among the start addresses get https, while news.example keeps
        // the http of its own start address; Plain has no start addresses and gives http.
        store.context.Folders[0].StartAddresses = {"https://docs.example/", "http://news.example/"};
        const QByteArray reply = store.serve(path.toStdString());
        // An empty address marks the rows that must get the plain not-found reply byte for byte.
        if (address.isEmpty()) {
            QCOMPARE(reply, b(NotFoundReply()));
            return;
        }
        QCOMPARE(statusLine(reply), QByteArray("HTTP/1.0 404 Not Found"));
        QCOMPARE(header(reply, "Content-Length").toInt(), body(reply).size());
        // The page's length is checked against its header, and the link holds the HTML-escaped
        // address; on failure the body is printed.
        QVERIFY2(body(reply).contains("<p>not in the copy: <a href=\"" + b(HtmlEscape(address.toStdString())) + "\">open it online</a></p>"),
                 body(reply).constData());
    }

    // The address is the request's own text: it shows as text and stays inside its attribute.
    void notStoredPageIsEscaped() {
        Store store;
        // The path holds encoded quote and angle brackets and a literal single quote.
        const QByteArray page = body(store.serve("/Plain/example.com/%22%3E%3Cscript%3Ex%3C/script%3E'.htm"));
        QVERIFY2(!page.contains("<script>"), page.constData());
        // The link keeps the percent escapes as received; only the single quote becomes &#39;.
        QVERIFY2(page.contains("<a href=\"http://example.com/%22%3E%3Cscript%3Ex%3C/script%3E&#39;.htm\">"),
                 page.constData());
        // The visible address is decoded and then HTML-escaped.
        QVERIFY2(page.contains("<p>http://example.com/&quot;&gt;&lt;script&gt;x&lt;/script&gt;&#39;.htm</p>"),
                 page.constData());
    }

    void linksInsideTheStoreAreServed() {
        Store store;
        // A link whose target lies inside the store, which must be served like the file it names.
        QVERIFY(QFile::link(QString::fromStdString(store.path("dl/example.com/index.htm")),
                            QString::fromStdString(store.path("dl/example.com/alias.htm"))));
        QCOMPARE(body(store.serve("/example.com/alias.htm")), QByteArray("<html>hello</html>"));
    }
};

// Runs the tests under a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(TestWebRequest)
#include "test_web_request.moc"
