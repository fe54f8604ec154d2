// SOCKS4 packets and the content type of stored files.
#include "store/descr_file.h"
#include "store/content_type.h"
#include "net/socks4.h"
#include "support/test_support.h"

#include <QtTest>

#include <arpa/inet.h>

using namespace quarrow;

class TestSocks4ContentType : public QObject {
    Q_OBJECT
private slots:
    void socksRequest() {
        const std::string packet = Socks4ConnectRequest(htons(8080), inet_addr("10.1.2.3"));
        // The length 12 is passed because the literal holds null bytes, at which the plain char
        // pointer constructor would stop.
        QCOMPARE(QByteArray::fromStdString(packet), QByteArray("\x04\x01\x1f\x90\x0a\x01\x02\x03SSL\x00", 12));
    }

    void socksReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("granted");
        // Only the second byte decides: 0x5A grants and 0x5B rejects, so two bytes are enough and
        // anything shorter counts as refused.
        QTest::newRow("granted") << QByteArray("\x00\x5a\x00\x00\x00\x00\x00\x00", 8) << true;
        QTest::newRow("granted, first two bytes") << QByteArray("\x00\x5a", 2) << true;
        QTest::newRow("rejected") << QByteArray("\x00\x5b\x00\x00\x00\x00\x00\x00", 8) << false;
        QTest::newRow("one byte") << QByteArray("\x5a", 1) << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void socksReply() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, granted);
        QCOMPARE(Socks4Granted(reply.constData(), static_cast<size_t>(reply.size())), granted);
    }

    void byExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("htm") << "a.htm" << "text/html";
        // Extensions match ignoring case and only as the whole text after the last dot of the last
        // path part; an unknown or missing one gives an empty type.
        QTest::newRow("HTML upper case") << "A.HTML" << "text/html";
        QTest::newRow("shtml") << "a.shtml" << "text/html";
        QTest::newRow("stm") << "a.stm" << "text/html";
        QTest::newRow("jpg") << "a.jpg" << "image/jpeg";
        QTest::newRow("jpeg") << "a.jpeg" << "image/jpeg";
        QTest::newRow("gif") << "a.gif" << "image/gif";
        QTest::newRow("asp") << "a.asp" << "text/html";
        QTest::newRow("idc") << "a.idc" << "text/html";
        QTest::newRow("class") << "A.class" << "";
        QTest::newRow("js") << "a.js" << "application/x-javascript";
        QTest::newRow("png") << "a.png" << "";
        QTest::newRow("no extension") << "README" << "";
        QTest::newRow("dot in a folder name") << "/site.htm/readme" << "";
        QTest::newRow("jpg inside a longer extension") << "a.jpgx" << "";
    }
    void byExtension() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(QString::fromStdString(ContentTypeOfExtension(name.toStdString())), type);
        QCOMPARE(QString::fromStdString(ContentTypeOf(name.toStdString())), type);  // no description file there
    }

    void descriptionFileWins() {
        test::TempHome home;
        TDescr3Rec entry;
        entry.Name = "page.gif";
        entry.ContentType = "text/plain";
        // The stored description record overrides the extension only for the file it names; the
        // other file still gets its type from the .gif extension.
        WriteDescr(home.path(), entry);
        QCOMPARE(ContentTypeOf(home.file("page.gif")), std::string("text/plain"));
        QCOMPARE(ContentTypeOf(home.file("other.gif")), std::string("image/gif"));
    }
};

QTEST_APPLESS_MAIN(TestSocks4ContentType)
#include "test_socks4_content_type.moc"
