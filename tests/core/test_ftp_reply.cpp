// FTP replies without sockets: codes, classes, replies collected across reads,
// the PASV address and the PORT argument.
#include "net/ftp_reply.h"

#include <QtTest>

#include <arpa/inet.h>

using namespace quarrow;

namespace {

// Converts reply text to QByteArray so it can be compared and printed byte for byte.
QByteArray B(const std::string& s) { return QByteArray::fromStdString(s); }

// Feeds the chunks in order; each reply as "code|text".
QStringList Collect(const QStringList& chunks) {
    // A single reader takes every chunk, so a reply split across reads is assembled before Next
    // returns it.
    FtpReplyReader reader;
    QStringList out;
    for (const QString& chunk : chunks) {
        reader.Feed(chunk.toStdString());
        FtpReply r;
        // Every complete reply is drained after each feed, so one read holding two replies gives
        // two entries.
        while (reader.Next(&r)) {
            // The class must be the code's hundreds digit. On a mismatch the whole result becomes
            // a one-item list that no expected list equals.
            if (r.replyClass != r.code / 100) return {"class does not match the code"};
            // The text is the whole raw reply with its line breaks, including any noise before it.
            out << QString::number(r.code) + "|" + QString::fromStdString(r.text);
        }
    }
    return out;
}

}  // namespace

class TestFtpReply : public QObject {
    Q_OBJECT
private slots:
    // A code is read only from three digits at the very start, the first not zero, followed by the
    // end, a space, a dash or a break; anything else gives 0.
    void replyCode_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("code");
        QTest::newRow("final") << "220 Ready" << 220;
        QTest::newRow("first of several") << "220-Welcome" << 220;
        QTest::newRow("code alone") << "230" << 230;
        QTest::newRow("code and break") << "250\r\n" << 250;
        // Any first digit from 1 to 9 is accepted, so 999 passes.
        QTest::newRow("highest") << "999 x" << 999;
        QTest::newRow("leading zero") << "022 x" << 0;
        QTest::newRow("two digits") << "22 x" << 0;
        QTest::newRow("four digits") << "2200 x" << 0;
        QTest::newRow("text") << "abc" << 0;
        QTest::newRow("indented") << " 220 x" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void replyCode() {
        QFETCH(QString, line);
        QFETCH(int, code);
        QCOMPARE(FtpReplyCode(line.toStdString()), code);
    }

    // ReplyClass gives the hundreds digit of the first complete reply in the text, and 0 when
    // there is none.
    void replyClass_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("replyClass");
        QTest::newRow("one line") << "220 Ready\r\n" << 2;
        QTest::newRow("preliminary") << "150 Opening\r\n" << 1;
        QTest::newRow("intermediate") << "331 Password\r\n" << 3;
        QTest::newRow("refused") << "530 No\r\n" << 5;
        QTest::newRow("bare line feeds") << "226 Done\n" << 2;
        QTest::newRow("multi-line complete") << "220-Hello\r\n220-More\r\n220 Ready\r\n" << 2;
        // Middle lines are not read as codes; only a line starting "211 " with the opening code
        // closes the reply.
        QTest::newRow("multi-line, odd middle lines") << "211-Features:\r\n SIZE\r\n999 looks final\r\n211 End\r\n" << 2;
        QTest::newRow("multi-line unfinished") << "220-Hello\r\n220-More\r\n" << 0;
        // A final line with a different code does not close the reply.
        QTest::newRow("other code does not end it") << "220-Hello\r\n230 x\r\n" << 0;
        // The opening code alone on a line, followed by a break, closes it.
        QTest::newRow("code alone ends it") << "220-Hello\r\n220\r\n" << 2;
        // A final line counts only once its line break has arrived.
        QTest::newRow("final line without break") << "220 Ready" << 0;
        // Lines before the first reply line are skipped.
        QTest::newRow("noise, then a reply") << "hello\r\n421 Busy\r\n" << 4;
        QTest::newRow("noise only") << "hello\r\n" << 0;
        // When two replies are present, the class of the first is returned.
        QTest::newRow("first of two") << "150 Go\r\n226 Done\r\n" << 1;
        QTest::newRow("empty") << "" << 0;
    }
    void replyClass() {
        QFETCH(QString, text);
        QFETCH(int, replyClass);
        QCOMPARE(ReplyClass(text.toStdString()), replyClass);
    }

    void readerAcrossReads_data() {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QStringList>("replies");
        QTest::newRow("greeting in three reads, split inside the final line")
            << QStringList{"220-Welcome\r\n22", "0-Second\r\n220 Rea", "dy\r\n"}
            << QStringList{"220|220-Welcome\r\n220-Second\r\n220 Ready\r\n"};
        QTest::newRow("split inside the line break") << QStringList{"213 4096\r", "\n"} << QStringList{"213|213 4096\r\n"};
        QTest::newRow("two replies in one read") << QStringList{"150 Opening\r\n226 Done\r\n"}
                                                 << QStringList{"150|150 Opening\r\n", "226|226 Done\r\n"};
        // Noise is not dropped; it is kept at the front of the next reply's text.
        QTest::newRow("noise kept with the next reply") << QStringList{"garbage\r\n", "200 OK\r\n"}
                                                        << QStringList{"200|garbage\r\n200 OK\r\n"};
        // Splitting on the empty string with SkipEmptyParts gives one chunk per character.
        QTest::newRow("one byte at a time") << QString("331-a\r\n331 b\r\n").split("", Qt::SkipEmptyParts)
                                            << QStringList{"331|331-a\r\n331 b\r\n"};
        // A reply that never gets its final line yields nothing.
        QTest::newRow("unfinished reply waits") << QStringList{"220-a\r\n", "220-b\r\n"} << QStringList{};
    }
    void readerAcrossReads() {
        QFETCH(QStringList, chunks);
        QFETCH(QStringList, replies);
        QCOMPARE(Collect(chunks), replies);
    }

    // Checks that held text is capped at kMaxLine per line and kMaxText per reply, and that Clear
    // throws away an unfinished reply.
    void readerStaysBounded() {
        FtpReplyReader reader;
        // A line without end, then a long multi-line reply: what is held stays bounded, and the reply still ends.
        reader.Feed(std::string(1 << 20, 'x'));
        reader.Feed("\r\n220-start\r\n");
        // This adds 20000 middle lines of 66 bytes each, about 1.3 MB in all.
        for (int i = 0; i < 20000; ++i) reader.Feed("220-" + std::string(60, 'y') + "\r\n");
        FtpReply r;
        QVERIFY(!reader.Next(&r));
        // HasPartial is true while a multi-line reply is still open.
        QVERIFY(reader.HasPartial());
        reader.Feed("220 end\r\n");
        QVERIFY(reader.Next(&r));
        QCOMPARE(r.code, 220);
        QVERIFY(r.text.size() <= FtpReplyReader::kMaxText);
        // The reply begins with the long line cut to kMaxLine bytes, then its break and the
        // opening line.
        QVERIFY(B(r.text).startsWith(QByteArray(int(FtpReplyReader::kMaxLine), 'x') + "\r\n220-start\r\n"));
        QVERIFY(!reader.HasPartial());
        reader.Feed("500 x");
        // Clear drops the unfinished "500 x", so the next feed starts fresh. The leading break is
        // then kept as noise in front of "200 y".
        reader.Clear();
        reader.Feed("\r\n200 y\r\n");
        QVERIFY(reader.Next(&r));
        QCOMPARE(B(r.text), QByteArray("\r\n200 y\r\n"));
    }

    // The port is the fifth number times 256 plus the sixth: 4·256+1 = 1025 and 200·256+10 =
    // 51210.
    void pasv_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("error");  // a piece of the failure text
        QTest::newRow("usual") << "227 Entering Passive Mode (10,0,0,5,4,1).\r\n" << "10.0.0.5" << 1025 << "";
        QTest::newRow("loopback, high port") << "227 ok (127,0,0,1,255,255)\r\n" << "127.0.0.1" << 65535 << "";
        QTest::newRow("spaces") << "227 ok ( 127, 0, 0, 1, 200, 10 )\r\n" << "127.0.0.1" << 51210 << "";
        // Only the first parenthesised group is read.
        QTest::newRow("first parenthesis counts") << "227 (1,2,3,4,0,21) (9,9,9,9,9,9)\r\n" << "1.2.3.4" << 21 << "";
        QTest::newRow("no address") << "227 Entering Passive Mode.\r\n" << "" << 0 << "names no address: \"227 Entering Passive Mode.\"";
        QTest::newRow("five numbers") << "227 (10,0,0,5,4)\r\n" << "" << 0 << "no valid address: \"(10,0,0,5,4)\"";
        QTest::newRow("seven numbers") << "227 (10,0,0,5,4,1,2)\r\n" << "" << 0 << "no valid address";
        QTest::newRow("above 255") << "227 (10,0,0,256,4,1)\r\n" << "" << 0 << "no valid address";
        // Each number must be at most three digits and at most 255.
        QTest::newRow("four digits") << "227 (10,0,0,0005,4,1)\r\n" << "" << 0 << "no valid address";
        QTest::newRow("letters") << "227 (a,b,c,d,e,f)\r\n" << "" << 0 << "no valid address";
        QTest::newRow("negative") << "227 (10,0,0,5,-4,1)\r\n" << "" << 0 << "no valid address";
        QTest::newRow("unclosed") << "227 (10,0,0,5,4,1\r\n" << "" << 0 << "no valid address";
        QTest::newRow("empty parentheses") << "227 ()\r\n" << "" << 0 << "no valid address";
        // Numbers that parse but give port 0 are refused with their own message.
        QTest::newRow("port 0") << "227 (10,0,0,5,0,0)\r\n" << "" << 0 << "names port 0";
        QTest::newRow("nothing") << "" << "" << 0 << "names no address";
    }
    void pasv() {
        QFETCH(QString, reply);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, error);
        FtpDataAddress a;
        std::string why;
        const bool ok = ParsePasvReply(reply.toStdString(), &a, &why);
        // Success is expected exactly when the error column is empty. On failure, `why` must
        // contain that piece of text, and it is printed if it does not.
        QCOMPARE(ok, error.isEmpty());
        if (!ok) {
            QVERIFY2(QString::fromStdString(why).contains(error), why.c_str());
            return;
        }
        QCOMPARE(QString::fromStdString(a.host), host);
        QCOMPARE(a.port, port);
        // The parsed address must equal the address built from the host text.
        QCOMPARE(a.address, TNetAddress::FromText(host.toStdString()));
    }

    // The argument is the four address bytes, then the port divided by 256, then the remainder:
    // 7000 = 27·256 + 88.
    void portArgument_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("argument");
        QTest::newRow("example") << "10.0.0.5" << 1025 << "10,0,0,5,4,1";
        QTest::newRow("low port") << "127.0.0.1" << 7000 << "127,0,0,1,27,88";
        QTest::newRow("highest port") << "192.168.1.20" << 65535 << "192,168,1,20,255,255";
        // A port outside 1 to 65535 gives an empty argument.
        QTest::newRow("port 0") << "10.0.0.5" << 0 << "";
        QTest::newRow("port too big") << "10.0.0.5" << 65536 << "";
        QTest::newRow("three parts") << "10.0.0" << 1025 << "";
        QTest::newRow("five parts") << "10.0.0.5.6" << 1025 << "";
        QTest::newRow("part above 255") << "10.0.0.256" << 1025 << "";
        // Host names are not resolved; only a dotted four-part address with no extra characters is
        // accepted.
        QTest::newRow("name") << "localhost" << 1025 << "";
        QTest::newRow("trailing space") << "10.0.0.5 " << 1025 << "";
    }
    void portArgument() {
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, argument);
        QCOMPARE(QString::fromStdString(FtpPortArgument(address.toStdString(), port)), argument);
        // The overload that takes a TNetAddress must give the same argument as the one that takes
        // text.
        if (!argument.isEmpty())
            QCOMPARE(QString::fromStdString(FtpPortArgument(TNetAddress::FromText(address.toStdString()), port)),
                     argument);
    }

    // The reply must hold three equal delimiters, the port, and the same delimiter again, inside
    // parentheses.
    void epsv_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("error");
        QTest::newRow("usual") << "229 Entering Extended Passive Mode (|||6446|)\r\n" << 6446 << "";
        // The delimiter can be any non-digit character, as long as all four are the same.
        QTest::newRow("another delimiter") << "229 ok (!!!21!)\r\n" << 21 << "";
        QTest::newRow("highest port") << "229 (|||65535|)\r\n" << 65535 << "";
        QTest::newRow("above the highest port") << "229 (|||65536|)\r\n" << 0 << "no valid port";
        QTest::newRow("six digits") << "229 (|||100000|)\r\n" << 0 << "no valid port";
        QTest::newRow("mixed delimiters") << "229 (||!6446|)\r\n" << 0 << "no valid port";
        QTest::newRow("a digit for a delimiter") << "229 (11164461)\r\n" << 0 << "no valid port";
        // The address field must be empty.
        QTest::newRow("address given") << "229 (|2|::1|6446|)\r\n" << 0 << "no valid port";
        QTest::newRow("no port") << "229 (||||)\r\n" << 0 << "no valid port";
        QTest::newRow("unclosed") << "229 (|||6446|\r\n" << 0 << "no valid port";
        // A PASV-style reply is not read as an EPSV reply.
        QTest::newRow("a PASV reply") << "227 (127,0,0,1,4,1)\r\n" << 0 << "no valid port";
        QTest::newRow("port 0") << "229 (|||0|)\r\n" << 0 << "names port 0";
        QTest::newRow("no parenthesis") << "229 Extended Passive Mode\r\n" << 0 << "names no port";
    }
    void epsv() {
        QFETCH(QString, reply);
        QFETCH(int, port);
        QFETCH(QString, error);
        int parsed = -1;
        std::string why;
        const bool ok = ParseEpsvReply(reply.toStdString(), &parsed, &why);
        QCOMPARE(ok, error.isEmpty());
        if (ok) QCOMPARE(parsed, port);
        else QVERIFY2(QString::fromStdString(why).contains(error), why.c_str());
    }

    // The argument is |1| for IPv4 or |2| for IPv6, then the address in shortened form, then the
    // port.
    void eprtArgument_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("argument");
        QTest::newRow("ipv6 loopback") << "::1" << 1025 << "|2|::1|1025|";
        QTest::newRow("ipv6 shortened") << "2001:db8:0:0:0:0:0:5" << 65535 << "|2|2001:db8::5|65535|";
        QTest::newRow("ipv4") << "10.0.0.5" << 21 << "|1|10.0.0.5|21|";
        QTest::newRow("port 0") << "::1" << 0 << "";
        // An empty address gives an empty argument.
        QTest::newRow("no address") << "" << 1025 << "";
    }
    void eprtArgument() {
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, argument);
        QCOMPARE(QString::fromStdString(FtpEprtArgument(TNetAddress::FromText(address.toStdString()), port)), argument);
        // PORT cannot name an IPv6 address.
        if (address.contains(':')) QVERIFY(FtpPortArgument(TNetAddress::FromText(address.toStdString()), port).empty());
    }
};

QTEST_GUILESS_MAIN(TestFtpReply)
#include "test_ftp_reply.moc"
