// A whole ftp tree copied by quarrow-cli get with ten connections from the
// real FTP server (pyftpdlib), in active and in passive mode: every file
// arrives byte for byte (names with spaces, empty files, a file larger than
// one read, a symbolic link), and the one entry that cannot be fetched (a
// link that points nowhere) is counted as not found, with a line naming its
// address and the server's reply.
#include "support/cli_run.h"
#include "support/servers.h"

#include <QDirIterator>
#include <QtTest>

using namespace quarrow;
using quarrow::test::CliRun;

namespace {

// Distinct bytes for each file, so that two files mixed up would show.
QByteArray content(int seed, int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 31 + seed * 7 + i / 97) & 0xFF);
    return b;
}

}  // namespace

class TestFtpTreeCopy : public QObject {
    Q_OBJECT

    test::FtpServer m_ftp;
    QMap<QString, QByteArray> m_files;  // path under the root -> content

private slots:
    void initTestCase() {
        m_ftp.setUser("joe", "pw secret");
        const QStringList sections{"guide", "api", "release notes", "faq", "examples", "images"};
        int n = 0;
        for (const QString& section : sections) {
            for (int chapter = 0; chapter < 5; ++chapter) {
                for (int f = 0; f < 10; ++f, ++n) {
                    const QString name = f == 3 ? "page " + QString::number(f) + ".html" : "file-" + QString::number(f) + ".txt";
                    const int size = n % 37 == 0 ? 0 : n % 50 == 1 ? 200000 : 100 + (n * 131) % 6000;
                    m_files["docs/" + section + "/chapter-" + QString::number(chapter) + "/" + name] = content(n, size);
                }
            }
        }
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) QVERIFY(m_ftp.writeFile(it.key(), it.value()));
        // A link to a file arrives as the file; one that points nowhere cannot arrive.
        const QString root = m_ftp.rootDir() + "/docs/";
        QVERIFY(QFile::link("guide/chapter-0/file-1.txt", root + "latest.txt"));
        m_files["docs/latest.txt"] = m_files["docs/guide/chapter-0/file-1.txt"];
        QVERIFY(QFile::link("nowhere.txt", root + "broken.txt"));
        QVERIFY2(m_ftp.start(), qPrintable(m_ftp.errorString()));
    }

    void copy_data() {
        QTest::addColumn<bool>("passive");
        QTest::newRow("active") << false;
        QTest::newRow("passive") << true;
    }
    void copy() {
        QFETCH(bool, passive);
        test::TempHome home;
        QTemporaryDir dl, tmp;
        QVERIFY(test::writeSettings(home.path(), dl.path(),
                                    QString("\"FTPPasv\"=dword:0000000%1\r\n").arg(passive ? 1 : 0)));
        const CliRun r = test::runCli({"--home", QString::fromStdString(home.path()), "get", m_ftp.url("/docs/"),
                                       "-l", "10", "-c", "10", "-q", "-o", dl.path()},
                                      tmp.path(), 300000);
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));

        const QString site = dl.path() + "/ftp@127.0.0.1+" + QString::number(m_ftp.port()) + "/";
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            const QByteArray stored = test::readAll((site + it.key()).toStdString());
            QVERIFY2(stored == it.value(), qPrintable(it.key() + " differs or is missing"));
        }

        // The one failure names its address and what the server said; the login stays out of it.
        const QStringList failures = r.err.split('\n').filter("Failed: ");
        QCOMPARE(failures.size(), 1);
        const QString address = "ftp://127.0.0.1:" + QString::number(m_ftp.port()) + "/docs/broken.txt";
        QCOMPARE(failures[0], "quarrow-cli: Failed: " + address + " - 550 No such file or directory.");
        QVERIFY(!r.err.contains("pw secret"));
        QVERIFY2(r.out.contains("failures: 1 not found"), qPrintable(r.out));
        QVERIFY2(r.out.contains("Not found: 1  Error while downloading: 0"), qPrintable(r.out));
    }
};

QTEST_GUILESS_MAIN(TestFtpTreeCopy)
#include "test_ftp_tree_copy.moc"
