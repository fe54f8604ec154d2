// IPv6 literals in addresses ("http://[::1]:8080/"): what the client makes of
// them (host, port, the Host line, the address it reports), the local name
// under the server folder named from the literal, and an absolute link to
// them translated to that name. Every column of a row is one address's fate.
#include "config/settings.h"
#include "engine/scan/link_translation.h"
#include "engine/urls/url_mapping.h"
#include "net/client_address.h"

#include <QtTest>

using namespace quarrow;

namespace {

const std::string kRoot = "/dl/";

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

class TestBracketedAddresses : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetDefaultSettings(); }

    void addresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("hostLine");   // the Host header's value (http)
        QTest::addColumn<QString>("clientText"); // the address as the client reports it
        QTest::addColumn<QString>("localName");  // under the root

        QTest::newRow("loopback with a port")
            << "http://[::1]:8080/" << "[::1]" << 8080 << "[::1]:8080" << "http://[::1]:8080/" << "[++1]+8080/default.htm";
        QTest::newRow("default port left out")
            << "http://[::1]/a.html" << "[::1]" << 80 << "[::1]" << "http://[::1]/a.html" << "[++1]/a.html";
        QTest::newRow("default port written") << "http://[::1]:80/a.html" << "[::1]" << 80 << "[::1]"
                                              << "http://[::1]/a.html" << "[++1]/a.html";
        QTest::newRow("query right after the literal")
            << "http://[::1]:8080?x=1" << "[::1]" << 8080 << "[::1]:8080" << "http://[::1]:8080/?x=1"
            << "[++1]+8080/@x=1";
        QTest::newRow("https, letters in either case are one folder")
            << "https://[2001:DB8::5]:8443/x.html?y=1" << "[2001:DB8::5]" << 8443 << "[2001:DB8::5]:8443"
            << "https://[2001:DB8::5]:8443/x.html?y=1" << "[2001+db8++5]+8443/x.html@y=1";
        QTest::newRow("https default port") << "https://[::1]:443/" << "[::1]" << 443 << "[::1]"
                                            << "https://[::1]/" << "[++1]/default.htm";
        QTest::newRow("ftp with a port") << "ftp://[::1]:2121/pub/f.bin" << "[::1]" << 2121 << "[::1]:2121"
                                         << "ftp://[::1]:2121/pub/f.bin" << "ftp@[++1]+2121/pub/f.bin";
        QTest::newRow("ftp folder, default port")
            << "ftp://[::1]:21/pub/" << "[::1]" << 21 << "[::1]:21" << "ftp://[::1]/pub/" << "ftp@[++1]/pub/default.htm";
        QTest::newRow("IPv4 in IPv6") << "http://[::ffff:127.0.0.1]:8080/a" << "[::ffff:127.0.0.1]" << 8080
                                      << "[::ffff:127.0.0.1]:8080" << "http://[::ffff:127.0.0.1]:8080/a"
                                      << "[++ffff+127.0.0.1]+8080/a";
        // A zone's "%" is no escape in a file name: it becomes "_" as everywhere in local names.
        QTest::newRow("zone") << "http://[fe80::1%25eth0]:8080/a" << "[fe80::1%25eth0]" << 8080
                              << "[fe80::1%25eth0]:8080" << "http://[fe80::1%25eth0]:8080/a"
                              << "[fe80++1_25eth0]+8080/a";
        // The colons between the brackets are no port separator, whatever they hold.
        QTest::newRow("a port-like group inside") << "http://[::80]/a" << "[::80]" << 80 << "[::80]"
                                                  << "http://[::80]/a" << "[++80]/a";
    }

    void addresses() {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, hostLine);
        QFETCH(QString, clientText);
        QFETCH(QString, localName);

        TClientAddress parts;
        ParseClientAddress(address.toStdString(), parts);
        QCOMPARE(q(parts.Host), host);
        QCOMPARE(parts.Port, port);
        QCOMPARE(q(HostLineValue(parts.Host, parts.Port, parts.Secure)), hostLine);
        QCOMPARE(q(ClientAddressText(parts)), clientText);

        const TPreparedUrl prepared = PrepareAddress(address.toStdString(), kRoot);
        QCOMPARE(int(prepared.Refusal), int(TUrlRefusal::None));
        QCOMPARE(q(prepared.FName), q(kRoot) + localName);
        // The local server and the site map find the file from its link.
        QCOMPARE(q(LinkToLocalPath(prepared.URL)), localName);

        // An absolute link to it, in a page one folder below the root, leads to the stored file.
        TTranslation t;
        t.Root = kRoot;
        t.DefaultDoc = Params.DefaultDoc;
        t.Depth = 1;
        const std::string link = address.toStdString();
        TLinkToTranslate l;
        l.Original = l.Text = l.Address = link;
        l.Form = TLinkForm::Absolute;
        l.Accepted = true;
        l.Climb = 1;
        std::string out;
        TranslateLink(l, t, nullptr, out);
        QCOMPARE(q(out), "../" + localName);
        // A page scanned again takes the folder back for its server.
        QVERIFY(ServerPartRecoverable(localName.startsWith("ftp@") ? localName.mid(4).toStdString()
                                                                    : localName.toStdString()));
    }

    // Brackets that do not close, or that hold separators, never lead a
    // local name out of the root: it is refused or stays below it.
    void malformedLiteralsStayInside_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("unclosed") << "http://[::1:8080/a";
        QTest::newRow("slash and dots inside") << "http://[::1/../../../etc]/passwd";
        QTest::newRow("only dots") << "http://[..]/../a";
        QTest::newRow("doubled close") << "http://[::1]]:80/a";
        QTest::newRow("backslashes") << "http://[\\..\\..]/a";
    }
    void malformedLiteralsStayInside() {
        QFETCH(QString, address);
        const TPreparedUrl prepared = PrepareAddress(address.toStdString(), kRoot);
        if (prepared.Refusal != TUrlRefusal::None) return;
        QVERIFY2(LocalNameInsideRoot(prepared.FName, kRoot), prepared.FName.c_str());
        QVERIFY2(!q(prepared.FName).split('/').contains(".."), prepared.FName.c_str());
    }
};

QTEST_APPLESS_MAIN(TestBracketedAddresses)
#include "test_bracketed_addresses.moc"
