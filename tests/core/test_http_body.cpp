// Reply bodies from the bytes that travel to the bytes that are kept: chunks
// (with extensions and trailers), lengths, gzip, in whatever pieces they
// arrive, and where the body ends in the stream.
#include "support/gzip_data.h"
#include "net/http_body.h"

#include <QtTest>

#include <zlib.h>

using namespace quarrow;

namespace {

// The body as chunks of the given sizes, with an extension on the first
// size line and a trailer.
QByteArray chunked(const QByteArray& data, int size) {
    QByteArray out;
    for (int at = 0; at < data.size(); at += size) {
        const QByteArray piece = data.mid(at, size);
        out += QByteArray::number(piece.size(), 16).toUpper() + (at == 0 ? ";name=value" : "") + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\nX-Trailer: 1\r\n\r\n";
}

}  // namespace

class TestHttpBody : public QObject {
    Q_OBJECT
private slots:
    void body_data() {
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("decode");
        QTest::addColumn<QByteArray>("wire");      // the body, then bytes of no reply
        QTest::addColumn<QByteArray>("expected");  // empty with ok false: damaged
        QTest::addColumn<bool>("ok");
        QByteArray text;
        for (int i = 0; text.size() < 70000; ++i) text += "line " + QByteArray::number(i) + "\n";
        const QByteArray zipped = test::gzipped(text, 9);
        QTest::newRow("chunks") << int(THttpBody::bfChunked) << 0 << false << chunked(text, 1000) + "HTTP/1.1"
                                << text << true;
        QTest::newRow("gzip in chunks") << int(THttpBody::bfChunked) << 0 << true << chunked(zipped, 777) + "HTTP"
                                        << text << true;
        QTest::newRow("gzip with a length") << int(THttpBody::bfLength) << int(zipped.size()) << true
                                            << zipped + "HTTP/1.1" << text << true;
        QTest::newRow("length") << int(THttpBody::bfLength) << 5 << false << QByteArray("helloHTTP") << QByteArray("hello")
                                << true;
        QTest::newRow("a size line that is no number") << int(THttpBody::bfChunked) << 0 << false
                                                       << QByteArray("zz\r\nabc\r\n0\r\n\r\n") << QByteArray() << false;
        QTest::newRow("chunk data longer than its size") << int(THttpBody::bfChunked) << 0 << false
                                                         << QByteArray("2\r\nabc\r\n0\r\n\r\n") << QByteArray() << false;
        QByteArray bad = zipped;
        bad[20] = static_cast<char>(bad[20] ^ 0x55);
        bad[21] = static_cast<char>(bad[21] ^ 0x55);
        QTest::newRow("gzip damaged") << int(THttpBody::bfLength) << int(bad.size()) << true << bad << QByteArray()
                                      << false;
        QTest::newRow("gzip cut short by its length") << int(THttpBody::bfLength) << 100 << true << zipped.left(100)
                                                      << QByteArray() << false;
    }
    void body() {
        QFETCH(int, framing);
        QFETCH(int, length);
        QFETCH(bool, decode);
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, expected);
        QFETCH(bool, ok);
        // Whole, in pieces of a few bytes, and byte by byte.
        for (int piece : {int(wire.size()), 7, 1}) {
            THttpBody body;
            body.Begin(THttpBody::TFraming(framing), length, decode);
            std::string out;
            int consumed = 0;
            bool readable = true;
            for (int at = 0; at < wire.size() && readable && !body.Ended(); at += piece) {
                const int n = std::min<int>(piece, wire.size() - at);
                size_t used = 0;
                readable = body.Take(wire.constData() + at, static_cast<size_t>(n), out, used);
                consumed += static_cast<int>(used);
                while (readable && body.HasPending()) readable = body.Take(wire.constData(), 0, out, used);
            }
            QCOMPARE(readable && body.Ended(), ok);
            if (!ok) {
                QVERIFY(body.Damaged());
                QVERIFY(!body.Error().empty());
                continue;
            }
            QVERIFY(QByteArray::fromStdString(out) == expected);
            // What follows the body is left for whatever comes next.
            QVERIFY(wire.mid(consumed).startsWith("HTTP"));
        }
    }

    // A run of zeros inflates a thousandfold: however it travels, no call
    // gives more than one piece, so an owner that judges its limit after
    // each piece stops with the rest never inflated; one that goes on gets
    // every byte.
    void compressedBodyComesInBoundedPieces_data() {
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("read");  // the most bytes one arrival carries
        const QByteArray zipped = test::gzipped(QByteArray(kBomb, '\0'), 9);
        QTest::newRow("a length, in one read") << int(THttpBody::bfLength) << int(zipped.size());
        QTest::newRow("chunks, in reads of 64 KB") << int(THttpBody::bfChunked) << 65536;
        QTest::newRow("until the close, in reads of 1000 bytes") << int(THttpBody::bfUntilClose) << 1000;
    }
    void compressedBodyComesInBoundedPieces() {
        QFETCH(int, framing);
        QFETCH(int, read);
        const QByteArray zipped = test::gzipped(QByteArray(kBomb, '\0'), 9);
        const QByteArray wire = framing == THttpBody::bfChunked ? chunked(zipped, 16000) : zipped;
        const int64_t limit = 1 << 20;
        for (bool stopAtLimit : {true, false}) {
            THttpBody body;
            body.Begin(THttpBody::TFraming(framing), zipped.size(), true);
            int64_t total = 0;
            size_t largest = 0;
            bool stopped = false;
            for (int at = 0; at < wire.size() && !body.Ended() && !stopped; at += read) {
                std::string out;
                size_t used = 0;
                QVERIFY(body.Take(wire.constData() + at, size_t(std::min<int>(read, wire.size() - at)), out, used));
                for (;;) {
                    largest = std::max(largest, out.size());
                    total += int64_t(out.size());
                    QVERIFY(out.find_first_not_of('\0') == std::string::npos);
                    if (stopAtLimit && total > limit) {
                        stopped = true;
                        break;
                    }
                    if (!body.HasPending()) break;
                    out.clear();
                    QVERIFY(body.Take(wire.constData(), 0, out, used));
                }
            }
            QVERIFY2(largest <= THttpBody::kMaxPiece, qPrintable(QString::number(largest)));
            if (stopAtLimit) {
                QVERIFY(stopped);
                QVERIFY2(total <= limit + int64_t(THttpBody::kMaxPiece), qPrintable(QString::number(total)));
                QVERIFY(!body.StreamEnded());
            } else {
                QCOMPARE(total, int64_t(kBomb));
                QVERIFY(body.StreamEnded());
            }
        }
    }

private:
    static constexpr int kBomb = 32 << 20;
};

QTEST_GUILESS_MAIN(TestHttpBody)
#include "test_http_body.moc"
