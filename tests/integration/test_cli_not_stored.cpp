// Links to what a copy did not store, on a small site served by nginx whose
// pages link to another server (the same nginx under the name "localhost",
// which a copy limited to the start server does not fetch). 'get' with its
// defaults keeps such links' addresses, as wget -k does; with offline
// translation they lead to where the file would be stored, and the local
// web server answers there with a page that names the address to open.
#include "support/cli_run.h"
#include "support/servers.h"

#include <QProcess>
#include <QtTest>

#include <signal.h>

using namespace quarrow;
using quarrow::test::CliRun;
using quarrow::test::NginxServer;
using quarrow::test::runCli;

namespace {

QByteArray curl(const QString& url) {
    QProcess p;
    p.start("curl", {"-s", "-i", "--max-time", "20", url});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

}  // namespace

class TestCliNotStored : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    QTemporaryDir m_download, m_tmp;
    NginxServer m_nginx;

    QString other() const { return "http://localhost:" + QString::number(m_nginx.port()) + "/other.html"; }
    QString stored(const QString& folder, const QString& file) const {
        return m_download.filePath(folder + "/127.0.0.1+" + QString::number(m_nginx.port()) + "/" + file);
    }
    CliRun cli(const QStringList& args) const {
        return runCli(QStringList{"--home", QString::fromStdString(m_home.path())} + args, m_tmp.path());
    }
    void copy(const QString& folder, const QStringList& options) {
        const CliRun run = cli(QStringList{"get", m_nginx.url("/index.html"), "--folder", folder, "-o",
                                           m_download.filePath(folder), "-q"} + options);
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_nginx.start(), qPrintable(m_nginx.errorString()));
        m_nginx.writeFile("index.html", ("<html><body><a href=\"a.html\">stored</a>\n"
                                         "<a href=\"" + other() + "\">elsewhere</a></body></html>").toUtf8());
        m_nginx.writeFile("a.html", "<p>a</p>");
        m_nginx.writeFile("other.html", "<p>the page online</p>");
        QVERIFY(test::writeSettings(m_home.path(), m_download.path()));
    }

    // The defaults: the stored page links its stored file locally and the
    // one it did not store by its address.
    void getKeepsTheAddressOfWhatItDidNotStore() {
        copy("Plain", {});
        const QByteArray page = test::readAll(stored("Plain", "index.html").toStdString());
        QVERIFY2(page.contains("href=\"a.html\"") || page.contains("href=\"../127.0.0.1+"), page.constData());
        QVERIFY2(page.contains("href=\"" + other().toUtf8() + "\""), page.constData());
        const CliRun show = cli({"show", "Plain/0", "translate"});
        QCOMPARE(show.out, QString("translate = online\n"));
    }

    // Offline translation links a file that was not stored: the link leads
    // to no file, and the local web server answers it with the address.
    void notStoredPageLeadsOnline() {
        copy("Offline", {"--translate", "offline"});
        const QByteArray page = test::readAll(stored("Offline", "index.html").toStdString());
        const QByteArray link = "../localhost+" + QByteArray::number(m_nginx.port()) + "/other.html";
        QVERIFY2(page.contains("href=\"" + link + "\""), page.constData());
        QVERIFY(!QFile::exists(QFileInfo(stored("Offline", "index.html")).dir().filePath(QString(link))));

        QProcess serve;
        serve.start(QUARROW_CLI, {"--home", QString::fromStdString(m_home.path()), "serve", "--port", "0"});
        QVERIFY(serve.waitForReadyRead(30000));
        const QString server = QString::fromUtf8(serve.readLine()).trimmed();
        QVERIFY2(server.startsWith("http://127.0.0.1:") && server.endsWith('/'), qPrintable(server));
        // The link as a browser resolves it from the stored page.
        const QByteArray reply =
            curl(server + "Offline/localhost+" + QString::number(m_nginx.port()) + "/other.html");
        QVERIFY2(reply.startsWith("HTTP/1.0 404 Not Found\r\n"), reply.constData());
        QVERIFY2(reply.contains("not in the copy: <a href=\"" + other().toUtf8() + "\">open it online</a>"),
                 reply.constData());
        // The page's own server still serves what was stored.
        QVERIFY(curl(server + "Offline/127.0.0.1+" + QString::number(m_nginx.port()) + "/a.html").endsWith("<p>a</p>"));
        ::kill(pid_t(serve.processId()), SIGTERM);
        QVERIFY(serve.waitForFinished(30000));
        // The address it names is the file online.
        QVERIFY(curl(other()).endsWith("<p>the page online</p>"));
    }
};

QTEST_GUILESS_MAIN(TestCliNotStored)
#include "test_cli_not_stored.moc"
