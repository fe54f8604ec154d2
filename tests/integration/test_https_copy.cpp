// Copies of https sites with quarrow-cli get: pages, absolute and
// protocol-relative links, and a redirect from http to https, stored in one
// tree whose links lead to the stored files.
#include "support/certificate_authority.h"
#include "support/cli_run.h"
#include "support/servers.h"
#include "support/stored_links.h"
#include "support/tls_reply_server.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;
using quarrow::test::CertificateAuthority;
using quarrow::test::NginxServer;
using quarrow::test::TlsReplyServer;

// Runs quarrow-cli as a child process against local TLS servers and checks the files it stores.
// The shared Valid certificate is issued once in initTestCase. Tests that need a failing
// certificate issue their own.
class TestHttpsCopy : public QObject {
    Q_OBJECT

    CertificateAuthority m_authority;
    CertificateAuthority::Issued m_certificate;

private slots:
    void initTestCase() {
        QVERIFY2(m_authority.ok(), qPrintable(m_authority.error()));
        m_certificate = m_authority.issue(CertificateAuthority::Valid);
        QVERIFY2(!m_certificate.Certificate.isEmpty(), qPrintable(m_authority.error()));
        qputenv("SSL_CERT_FILE", m_authority.certificateFile().toUtf8());  // inherited by quarrow-cli
    }

    // index.html links to page.html relatively, to abs.html by an absolute https URL, and to
    // proto.html by a protocol-relative "//host:port" one, and it has an image. Each page links
    // back to index. All five must be stored, the stored index must have no broken links, and the
    // summary must count exactly 5 files, so a link that was followed twice would show.
    void copiesAnHttpsSite() {
        NginxServer secure;
        secure.useTls(m_certificate.Certificate, m_certificate.Key);
        QVERIFY2(secure.start(), qPrintable(secure.errorString()));
        // The links are built on host:port, so the absolute and protocol-relative links lead back
        // to this same server.
        const QString self = "127.0.0.1:" + QString::number(secure.port());
        QVERIFY(secure.writeFile("index.html", ("<a href=\"page.html\">p</a> <a href=\"https://" + self +
                                                "/abs.html\">a</a> <a href=\"//" + self +
                                                "/proto.html\">r</a> <img src=\"img/x.png\">")
                                                   .toUtf8()));
        for (const char* name : {"page.html", "abs.html", "proto.html"})
            QVERIFY(secure.writeFile(name, "<a href=\"index.html\">home</a>"));
        QVERIFY(secure.writeFile("img/x.png", QByteArray(3000, 'x')));

        QTemporaryDir home;
        QTemporaryDir out;
        const test::CliRun run = test::runCli({"--home", home.path(), "get", secure.url("/index.html"), "-l", "3",
                                               "-o", out.path(), "-q"});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        const QString server = out.path() + "/127.0.0.1+" + QString::number(secure.port());
        for (const char* name : {"index.html", "page.html", "abs.html", "proto.html", "img/x.png"})
            QVERIFY2(QFileInfo(server + "/" + name).isFile(), name);
        QCOMPARE(test::brokenLinks(server + "/index.html"), QStringList{});
        QVERIFY2(run.out.contains("Done: 5 files"), qPrintable(run.out));
    }

    // An http page whose link is redirected to https: the copy keeps both
    // servers' files and the link leads to the https page through the stub.
    void followsARedirectToHttps() {
        // plain redirects go.html to secure's moved.html, which is on another server, so "--span
        // all" is needed to follow it. "-l 2" covers start.html, then go.html, then moved.html.
        NginxServer secure;
        secure.useTls(m_certificate.Certificate, m_certificate.Key);
        QVERIFY(secure.writeFile("moved.html", "<p>moved</p>"));
        QVERIFY2(secure.start(), qPrintable(secure.errorString()));
        NginxServer plain;
        plain.addRedirect("/go.html", secure.url("/moved.html"));
        QVERIFY(plain.writeFile("start.html", "<a href=\"go.html\">go</a>"));
        QVERIFY2(plain.start(), qPrintable(plain.errorString()));

        QTemporaryDir home;
        QTemporaryDir out;
        const test::CliRun run = test::runCli(
            {"--home", home.path(), "get", plain.url("/start.html"), "-l", "2", "--span", "all", "-o", out.path(), "-q"});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        // The https file goes under the secure server's own "host+port" folder, next to the plain
        // server's folder.
        const QString moved = out.path() + "/127.0.0.1+" + QString::number(secure.port()) + "/moved.html";
        QCOMPARE(test::readStored(moved), QByteArray("<p>moved</p>"));
        const QString start = out.path() + "/127.0.0.1+" + QString::number(plain.port()) + "/start.html";
        QCOMPARE(test::brokenLinks(start), QStringList{});
        // go.html is stored as a stub in the plain server's folder, and its text must point on to
        // moved.html.
        QVERIFY2(test::readStored(QFileInfo(start).dir().filePath("go.html")).contains("moved.html"),
                 "the stub leads to the https page");
    }

    // A certificate that fails ends the start page with the reason, once.
    void untrustedCertificateIsNotRetried() {
        // A self-signed certificate makes the run exit with 1. The error line names the reason and
        // then the URL in parentheses, and the summary counts one refused certificate.
        const CertificateAuthority::Issued selfSigned = m_authority.issue(CertificateAuthority::SelfSigned);
        NginxServer secure;
        secure.useTls(selfSigned.Certificate, selfSigned.Key);
        QVERIFY(secure.writeFile("index.html", "<p>x</p>"));
        QVERIFY2(secure.start(), qPrintable(secure.errorString()));
        QTemporaryDir home;
        QTemporaryDir out;
        const test::CliRun run =
            test::runCli({"--home", home.path(), "get", secure.url("/index.html"), "-o", out.path(), "-q"});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("certificate verify failed: self-signed certificate for 127.0.0.1 (" +
                                  secure.url("/index.html") + ")"),
                 qPrintable(run.err));
        QVERIFY2(run.out.contains("failures: 1 certificate refused"), qPrintable(run.out));
        QCOMPARE(secure.accessLog().size(), 0);  // the handshake failed: no request reached nginx

        // Once the user names the host as trusted, the copy is made.
        QVERIFY(test::writeSettings(home.path().toStdString(), out.path(), "\"TrustedHosts\"=\"127.0.0.1\"\r\n"));
        const test::CliRun trusted =
            test::runCli({"--home", home.path(), "get", secure.url("/index.html"), "-o", out.path(), "-q"});
        QVERIFY2(trusted.status == 0, qPrintable(trusted.out + trusted.err));
        QCOMPARE(test::readStored(out.path() + "/127.0.0.1+" + QString::number(secure.port()) + "/index.html"),
                 QByteArray("<p>x</p>"));
    }

    // A page without a length runs until the close, and over TLS only the
    // server's close_notify ends it: a reset without one (how a page is
    // cut on the way) is a broken transfer, tried again and counted as
    // failed, and nothing is stored.
    void pageWithoutLengthEndsOnlyWithTheTlsClose_data() {
        // The end column is the way TlsReplyServer finishes the reply after sending it in full.
        QTest::addColumn<int>("end");
        QTest::newRow("close_notify") << int(TlsReplyServer::CloseNotify);
        QTest::newRow("reset without close_notify") << int(TlsReplyServer::Reset);
        QTest::newRow("close without close_notify") << int(TlsReplyServer::BareClose);
    }
    // The page is 12 + 20000 + 14 = 20026 bytes. The reply has no Content-Length and says
    // "Connection: close", so only the way the connection ends tells whether the page arrived
    // whole.
    void pageWithoutLengthEndsOnlyWithTheTlsClose() {
        QFETCH(int, end);
        const QByteArray page = "<html><body>" + QByteArray(20000, 'p') + "</body></html>";
        TlsReplyServer server(m_certificate.Certificate, m_certificate.Key);
        server.setReply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + page,
                        TlsReplyServer::TEnd(end));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QTemporaryDir home;
        QTemporaryDir out;
        const test::CliRun run = test::runCli({"--home", home.path(), "get", server.url("/page.html"), "--retries", // X
                                               "2", "-o", out.path(), "-q"});
        const QString stored = out.path() + "/127.0.0.1+" + QString::number(server.port()) + "/page.html";
        // A close_notify ends the page correctly: it is stored whole after a single answer.
        if (end == TlsReplyServer::CloseNotify) {
            QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
            QCOMPARE(test::readStored(stored), page);
            QCOMPARE(server.answered(), 1);
        } else {
            QCOMPARE(run.status, 1);
            QVERIFY2(run.out.contains("failures: 1 other"), qPrintable(run.out));
            // The failure line still reports "Status: 200 OK", because the headers had arrived
            // before the connection broke.
            QVERIFY2(run.err.contains("Failed: " + server.url("/page.html") + " - Connection Reset by Peer. Status: 200 OK."),
                     qPrintable(run.err));
            QVERIFY(!QFileInfo::exists(stored));
            // With "--retries 2" the server answers exactly twice before the page is counted as
            // failed.
            QCOMPARE(server.answered(), 2);
        }
    }

    // A Project's own trusted hosts let its runs take a failing certificate;
    // the program's setting stays empty, and a Project without the list is refused.
    void projectTrustedHostsTakeFailingCertificate_data() {
        // trustedHosts goes into the Project's record, and status is the exit code expected from
        // the run.
        QTest::addColumn<QString>("trustedHosts");
        QTest::addColumn<int>("status");
        QTest::newRow("not named") << QString() << 1;
        QTest::newRow("named among others, other case") << QString("example.org, 127.0.0.1;LOCALHOST") << 0;
        QTest::newRow("another host only") << QString("127.0.0.2") << 1;
    }

    void projectTrustedHostsTakeFailingCertificate() {
        QFETCH(QString, trustedHosts);
        QFETCH(int, status);
        const CertificateAuthority::Issued selfSigned = m_authority.issue(CertificateAuthority::SelfSigned);
        NginxServer secure;
        secure.useTls(selfSigned.Certificate, selfSigned.Key);
        QVERIFY(secure.writeFile("index.html", "<p>x</p>"));
        QVERIFY2(secure.start(), qPrintable(secure.errorString()));
        QTemporaryDir home;
        QTemporaryDir out;
        // The program settings are written without TrustedHosts, so only the Project's list can
        // let the certificate through.
        QVERIFY(test::writeSettings(home.path().toStdString(), out.path()));
        // The TrustedHosts key is added only when the row gives a list, so the "not named" row has
        // no such key at all.
        QStringList keys{"URL=" + secure.url("/index.html"), "Lev=1"};
        if (!trustedHosts.isEmpty()) keys << "TrustedHosts=" + trustedHosts;
        QVERIFY(test::writeOneProjectDatabase(home.path().toStdString(), out.path(), keys));
        // "start Sites/0" runs the single Project just written to the database.
        const test::CliRun run = test::runCli({"--home", home.path(), "start", "Sites/0", "-q"});
        QVERIFY2(run.status == status, qPrintable(run.out + run.err));
        const QString stored = out.path() + "/127.0.0.1+" + QString::number(secure.port()) + "/index.html";
        // On refusal nothing is stored, and an empty read is what is expected.
        QCOMPARE(test::readStored(stored), status == 0 ? QByteArray("<p>x</p>") : QByteArray());
        // The list survives the run's save under its own key.
        const QByteArray database = test::readStored(home.path() + "/Kelvane.dat");
        QCOMPARE(database.contains("TrustedHosts="), !trustedHosts.isEmpty());
    }
};

// This main creates no GUI application, since the tests only need the event loop and child
// processes.
QTEST_GUILESS_MAIN(TestHttpsCopy)
#include "test_https_copy.moc"
