// Web archives written by quarrow-cli get and start (--warc-file), read back
// with warcio.js, an outside reader: every file indexes without error, every
// record's block digest matches its bytes, and the records are the exchanges
// nginx (plain and https) and vsftpd saw. One page is replayed from the
// archive by warcio's reader and compared with the original, with its image.
// Update runs add files and leave the old ones as they were; a torn record
// left by a killed run is cut off when the next run starts; the copy on disk
// is the same with and without an archive.
#include "support/certificate_authority.h"
#include "support/cli_run.h"
#include "support/servers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

using namespace quarrow;
using quarrow::test::CertificateAuthority;
using quarrow::test::CliRun;
using quarrow::test::NginxServer;
using quarrow::test::VsftpdServer;

namespace {

// Where tools/install-deps puts warcio.js.
QString nodeDir() {
    const QString dir = qEnvironmentVariable("QUARROW_TEST_NODE");
    return dir.isEmpty() ? "/opt/quarrow-test-node" : dir;
}

struct NodeRun {
    int status = -1;
    QByteArray out, err;
};

NodeRun node(const QStringList& args) {
    QProcess p;
    p.start("node", args);
    NodeRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// warcio's own command line ("index", "cdx-index").
NodeRun warcio(const QString& command, const QStringList& files) {
    return node(QStringList{nodeDir() + "/node_modules/warcio/dist/cli.js", command} + files);
}

// The reader script beside the test support.
NodeRun reader(const QStringList& args) {
    return node(QStringList{QString(QUARROW_FIXTURES) + "/../support/warc_reader.mjs", nodeDir()} + args);
}

QStringList warcFiles(const QString& folder, const QString& stem) {
    QStringList files;
    for (const QString& name : QDir(folder).entryList({stem + "-*.warc.gz"}, QDir::Files, QDir::Name))
        files << folder + "/" + name;
    return files;
}

QByteArray fileBytes(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An http message's body as a replay serves it: chunks joined, gzip decoded.
QByteArray decodedBody(const QByteArray& message) {
    const qsizetype end = message.indexOf("\r\n\r\n");
    const QByteArray header = message.left(end).toLower();
    QByteArray body = message.mid(end + 4);
    if (header.contains("transfer-encoding: chunked")) {
        QByteArray joined;
        qsizetype at = 0;
        for (;;) {
            const qsizetype lineEnd = body.indexOf("\r\n", at);
            const qsizetype size = body.mid(at, lineEnd - at).toLongLong(nullptr, 16);
            if (lineEnd < 0 || size == 0) break;
            joined += body.mid(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
        body = joined;
    }
    if (header.contains("content-encoding: gzip")) {
        z_stream z{};
        inflateInit2(&z, 16 + 15);
        QByteArray out(1 << 20, '\0');
        z.next_in = reinterpret_cast<Bytef*>(body.data());
        z.avail_in = static_cast<uInt>(body.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        inflate(&z, Z_FINISH);
        out.resize(static_cast<qsizetype>(z.total_out));
        inflateEnd(&z);
        body = out;
    }
    return body;
}

// Every record of the files as warcio reads them. Fails the test when warcio
// cannot index a file or a record's block digest does not match its bytes.
QList<QJsonObject> checkedRecords(const QStringList& files) {
    QList<QJsonObject> out;
    [&] {
        QVERIFY2(!files.isEmpty(), "no archive files");
        for (const char* command : {"index", "cdx-index"}) {
            const NodeRun run = warcio(command, files);
            QVERIFY2(run.status == 0 && run.err.isEmpty(), qPrintable(command + (": " + run.err)));
            QVERIFY2(!run.out.isEmpty(), command);
        }
        const NodeRun run = reader(QStringList{"records"} + files);
        QVERIFY2(run.status == 0, run.err.constData());
        for (const QByteArray& line : run.out.split('\n'))
            if (!line.isEmpty()) out << QJsonDocument::fromJson(line).object();
        for (const QJsonObject& r : out) {
            const QString where = r["file"].toString() + "@" + QString::number(r["offset"].toInteger()) + " " +
                                  r["type"].toString() + " " + r["uri"].toString();
            QVERIFY2(r["blockDigest"].toString().startsWith("sha1:"), qPrintable(where));
            QVERIFY2(r["blockDigest"] == r["computedBlockDigest"], qPrintable(where));
        }
    }();
    return out;
}

QList<QJsonObject> ofType(const QList<QJsonObject>& records, const QString& type, const QString& uri = {}) {
    QList<QJsonObject> out;
    for (const QJsonObject& r : records)
        if (r["type"] == type && (uri.isEmpty() || r["uri"] == uri)) out << r;
    return out;
}

QByteArray block(const QJsonObject& record) { return QByteArray::fromBase64(record["block"].toString().toLatin1()); }

// Every stored file under root with its bytes, by relative name.
QMap<QString, QByteArray> tree(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        files[QDir(root).relativeFilePath(name)] = fileBytes(name);
    }
    return files;
}

QByteArray picture() {
    QByteArray bytes = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 31 + 7);
    return bytes;
}

}  // namespace

class TestWebArchive : public QObject {
    Q_OBJECT

    CertificateAuthority m_authority;
    CertificateAuthority::Issued m_certificate;
    NginxServer m_plain;
    NginxServer m_secure;
    VsftpdServer m_ftp;
    QTemporaryDir m_home, m_out, m_warcs, m_tmp;
    QList<QJsonObject> m_first, m_update;  // the records of the first run and the update run
    QByteArray m_firstFileBefore;          // the first run's file as that run left it
    QString m_firstFile;
    QByteArray m_longPage;

    CliRun cli(QStringList args) const {
        args.prepend(m_home.path());
        args.prepend("--home");
        return test::runCli(args, m_tmp.path(), 120000);
    }
    QString stem() const { return m_warcs.path() + "/site"; }

private slots:
    // One site on three servers, copied once and updated once with an archive.
    void initTestCase() {
        QVERIFY2(QFile::exists(nodeDir() + "/node_modules/warcio/package.json"),
                 "warcio.js is missing: run tools/install-deps");
        QVERIFY2(m_authority.ok(), qPrintable(m_authority.error()));
        m_certificate = m_authority.issue(CertificateAuthority::Valid);
        qputenv("SSL_CERT_FILE", m_authority.certificateFile().toUtf8());

        m_secure.useTls(m_certificate.Certificate, m_certificate.Key);
        QVERIFY2(m_secure.start(), qPrintable(m_secure.errorString()));
        QVERIFY(m_secure.writeFile("secure.html", "<html><body>over TLS</body></html>"));
        QVERIFY2(m_ftp.start(), qPrintable(m_ftp.errorString()));
        QVERIFY(m_ftp.writeFile("file.bin", QByteArray(5000, 'f') + "end"));

        // gzip for pages (asked for by --keep-alive); server-side includes
        // leave the reply's length unknown, so it comes in chunks.
        m_plain.addLocation("/gz/", "gzip on; gzip_min_length 1; gzip_types text/html;");
        m_plain.addLocation("/chunked/", "ssi on;");
        m_plain.addRedirect("/moved", "/target.html", 302);
        QVERIFY2(m_plain.start(), qPrintable(m_plain.errorString()));
        for (int i = 0; i < 200; ++i) m_longPage += "<p>line " + QByteArray::number(i) + " of a long page</p>\n";
        QVERIFY(m_plain.writeFile("index.html", ("<html><body><img src=\"img/pic.png\">\n"
                                                 "<a href=\"gz/page.html\">gz</a> <a href=\"chunked/page.html\">c</a>\n"
                                                 "<a href=\"moved\">moved</a>\n"
                                                 "<a href=\"" + m_secure.url("/secure.html") + "\">tls</a>\n"
                                                 "<a href=\"" + m_ftp.url("/file.bin") + "\">ftp</a>\n"
                                                 "</body></html>\n").toUtf8()));
        QVERIFY(m_plain.writeFile("img/pic.png", picture()));
        QVERIFY(m_plain.writeFile("gz/page.html", "<html><body>" + m_longPage + "</body></html>"));
        QVERIFY(m_plain.writeFile("chunked/page.html", "<html><body>" + m_longPage + "</body></html>"));
        QVERIFY(m_plain.writeFile("target.html", "<html><body>moved here</body></html>"));
        QVERIFY(test::writeSettings(m_home.path().toStdString(), m_out.path()));

        const CliRun first = cli({"get", m_plain.url("/index.html"), "-l", "2", "--span", "all", "--keep-alive",
                                  "-o", m_out.path(), "--warc-file", stem(), "--warc-cdx", "-q"});
        QVERIFY2(first.status == 0, qPrintable(first.out + first.err));
        QVERIFY2(first.err.contains("Web archive: writing " + stem() + "-00000.warc.gz"), qPrintable(first.err));
        QCOMPARE(warcFiles(m_warcs.path(), "site").size(), 1);
        m_firstFile = warcFiles(m_warcs.path(), "site").front();
        m_firstFileBefore = fileBytes(m_firstFile);
        m_first = checkedRecords({m_firstFile});
        QVERIFY(!QTest::currentTestFailed());

        // The update: the Project archives again, into a file of its own.
        const CliRun update = cli({"start", "Default/0", "--keep-alive", "-q"});
        QVERIFY2(update.status == 0, qPrintable(update.out + update.err));
        const QStringList files = warcFiles(m_warcs.path(), "site");
        QCOMPARE(files.size(), 2);
        QCOMPARE(fileBytes(m_firstFile), m_firstFileBefore);
        m_update = checkedRecords({files[1]});
        QVERIFY(!QTest::currentTestFailed());
    }

    // Each exchange the servers saw, and its records.
    void recordsMatchTheExchanges_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("update");     // look in the update run's file
        QTest::addColumn<QString>("type");    // of the record that answers the request
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("header");  // a line its reply header holds
        QTest::addColumn<QByteArray>("body");    // the body as a reader decodes it; empty: not compared
        const QByteArray longPage = "<html><body>" + m_longPage + "</body></html>";
        QTest::newRow("a page") << m_plain.url("/index.html") << false << "response" << 200 << QByteArray()
                                << fileBytes(m_plain.documentRoot() + "/index.html");
        QTest::newRow("an image") << m_plain.url("/img/pic.png") << false << "response" << 200
                                  << QByteArray("content-type: image/png") << picture();
        QTest::newRow("a gzip-compressed reply") << m_plain.url("/gz/page.html") << false << "response" << 200
                                                 << QByteArray("content-encoding: gzip") << longPage;
        QTest::newRow("a chunked reply") << m_plain.url("/chunked/page.html") << false << "response" << 200
                                         << QByteArray("transfer-encoding: chunked") << longPage;
        QTest::newRow("a redirect") << m_plain.url("/moved") << false << "response" << 302
                                    << QByteArray("location: " + m_plain.url("/target.html").toUtf8()) << QByteArray();
        QTest::newRow("an https page") << m_secure.url("/secure.html") << false << "response" << 200 << QByteArray()
                                       << QByteArray("<html><body>over TLS</body></html>");
        QTest::newRow("an ftp file") << m_ftp.url("/file.bin") << false << "resource" << 0 << QByteArray()
                                     << QByteArray(5000, 'f') + "end";
        QTest::newRow("a 304 on update") << m_plain.url("/img/pic.png") << true << "revisit" << 304
                                         << QByteArray() << QByteArray();
    }

    void recordsMatchTheExchanges() {
        QFETCH(QString, uri);
        QFETCH(bool, update);
        QFETCH(QString, type);
        QFETCH(int, status);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, body);
        const QList<QJsonObject>& records = update ? m_update : m_first;
        const QList<QJsonObject> answers = ofType(records, type, uri);
        QVERIFY2(answers.size() == 1, qPrintable(QString::number(answers.size()) + " " + type + " records"));
        const QJsonObject answer = answers.front();
        QCOMPARE(answer["ip"].toString(), QString("127.0.0.1"));
        if (type == "resource") {
            QCOMPARE(block(answer), body);
            QCOMPARE(answer["payloadDigest"], answer["blockDigest"]);
            // Each time vsftpd sent the file, a record of it.
            QCOMPARE(m_ftp.commands().filter(QRegularExpression("RETR .*file\\.bin$")).size(),
                     ofType(m_first, "resource").size() + ofType(m_update, "resource").size());
            return;
        }
        const QByteArray message = block(answer);
        QVERIFY2(message.startsWith("HTTP/1.1 " + QByteArray::number(status) + " "), message.left(40).constData());
        QCOMPARE(answer["contentType"].toString(), QString("application/http; msgtype=response"));
        if (!header.isEmpty()) QVERIFY2(message.toLower().contains("\r\n" + header + "\r\n"), message.left(400).constData());
        if (!body.isEmpty()) QCOMPARE(decodedBody(message), body);
        if (type == "revisit") {
            QCOMPARE(answer["profile"].toString(), QString("http://netpreserve.org/warc/1.1/revisit/server-not-modified"));
            QCOMPARE(answer["refersToUri"].toString(), uri);
        }

        // Its request, as the server logged it, joined to it both ways.
        const QList<QJsonObject> requests = ofType(records, "request", uri);
        QCOMPARE(requests.size(), 1);
        const QJsonObject request = requests.front();
        QCOMPARE(request["concurrentTo"], answer["id"]);
        QCOMPARE(answer["concurrentTo"], request["id"]);
        QCOMPARE(request["contentType"].toString(), QString("application/http; msgtype=request"));
        const QString requestLine = request["firstLine"].toString();
        NginxServer& server = uri.startsWith("https:") ? m_secure : m_plain;
        const QString logged = "\"" + requestLine + "\" " + QString::number(status) + " ";
        QVERIFY2(server.accessLog().filter(logged).size() >= 1, qPrintable(logged));
        if (update) QVERIFY2(block(request).toLower().contains("\r\nif-modified-since: "), block(request).constData());
    }

    // Each file starts with its warcinfo, pages have their links as metadata,
    // the index names every answer where it lies.
    void warcinfoMetadataAndIndex() {
        QCOMPARE(m_first.front()["type"].toString(), QString("warcinfo"));
        QVERIFY(block(m_first.front()).contains("software: Quarrow/"));
        QVERIFY(block(m_first.front()).contains("start-url: " + m_plain.url("/index.html").toUtf8()));
        QCOMPARE(m_update.front()["type"].toString(), QString("warcinfo"));

        const QList<QJsonObject> metadata = ofType(m_first, "metadata", m_plain.url("/index.html"));
        QCOMPARE(metadata.size(), 1);
        QVERIFY(block(metadata.front()).contains("outlink: " + m_plain.url("/img/pic.png").toUtf8() + "\r\n"));
        QCOMPARE(metadata.front()["concurrentTo"], ofType(m_first, "response", m_plain.url("/index.html")).front()["id"]);

        // Sorted lines; each names a record warcio finds at that offset.
        QFile index(stem() + ".cdxj");
        QVERIFY(index.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = index.readAll().trimmed().split('\n');
        QVERIFY(std::is_sorted(lines.begin(), lines.end()));
        const int answers = int(ofType(m_first, "response").size() + ofType(m_first, "resource").size() +
                                ofType(m_update, "response").size() + ofType(m_update, "revisit").size() +
                                ofType(m_update, "resource").size());
        QCOMPARE(lines.size(), answers);
        for (const QByteArray& line : lines) {
            const QJsonObject json = QJsonDocument::fromJson(line.mid(line.indexOf('{'))).object();
            bool found = false;
            for (const QJsonObject& r : m_first + m_update)
                found |= r["file"] == json["filename"] && QString::number(r["offset"].toInteger()) == json["offset"] &&
                         QString::number(r["length"].toInteger()) == json["length"] && r["uri"] == json["url"];
            QVERIFY2(found, line.constData());
        }
    }

    // A replay tool's view: warcio's reader gives the page and its image as they were.
    void replaysAPageAndItsImage() {
        for (const char* path : {"/index.html", "/img/pic.png"}) {
            const QString out = m_tmp.path() + "/replayed";
            const NodeRun run = reader({"replay", m_plain.url(path), out, m_firstFile});
            QVERIFY2(run.status == 0, run.err.constData());
            QCOMPARE(fileBytes(out), fileBytes(m_plain.documentRoot() + path));
        }
    }

    // The copy is the same files, names and links with and without an archive.
    void copyIsTheSameWithout() {
        QTemporaryDir home, out;
        QVERIFY(test::writeSettings(home.path().toStdString(), out.path()));
        const CliRun plain = test::runCli({"--home", home.path(), "get", m_plain.url("/index.html"), "-l", "2",
                                           "--span", "all", "--keep-alive", "-o", out.path(), "-q"},
                                          m_tmp.path(), 120000);
        QVERIFY2(plain.status == 0, qPrintable(plain.out + plain.err));
        const QMap<QString, QByteArray> with = tree(m_out.path()), without = tree(out.path());
        QCOMPARE(with.keys(), without.keys());
        // The update run above stored nothing new: its files are those of the first run.
        for (const QString& name : with.keys()) QVERIFY2(with[name] == without[name], qPrintable(name));
    }

    // A run killed inside a record leaves it half-written: the next run cuts
    // it off (and says so) and writes a file of its own.
    void tornRecordIsCutOffByTheNextRun() {
        QTemporaryDir home, out, warcs;
        QVERIFY(test::writeSettings(home.path().toStdString(), out.path()));
        const QString torn = warcs.path() + "/t";
        auto get = [&] {
            return test::runCli({"--home", home.path(), "get", m_plain.url("/gz/page.html"), "-l", "0", "-o",
                                 out.path(), "--warc-file", torn, "-q"},
                                m_tmp.path(), 120000);
        };
        const CliRun first = get();
        QVERIFY2(first.status == 0, qPrintable(first.err));
        const QString file = torn + "-00000.warc.gz";
        const QByteArray whole = fileBytes(file);
        // The first half of the file's last member again, as a write cut short leaves it.
        const QList<QJsonObject> records = checkedRecords({file});
        QVERIFY(!records.isEmpty());
        const qint64 lastOffset = records.back()["offset"].toInteger();
        const QByteArray half = whole.mid(lastOffset, (whole.size() - lastOffset) / 2);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::Append));
            QCOMPARE(f.write(half), half.size());
        }
        // gzip itself finds the file cut short; after the next run it finds it whole.
        auto gzipTests = [&] { return QProcess::execute("gzip", {"-t", file}) == 0; };
        QVERIFY(!gzipTests());

        const CliRun second = get();
        QVERIFY2(second.status == 0, qPrintable(second.err));
        QVERIFY2(second.err.contains("Web archive " + file + ": a half-written record at its end (" +
                                     QString::number(half.size()) + " bytes) was cut off"),
                 qPrintable(second.err));
        QCOMPARE(fileBytes(file), whole);
        QVERIFY(gzipTests());
        checkedRecords(warcFiles(warcs.path(), "t"));
        QCOMPARE(warcFiles(warcs.path(), "t").size(), 2);
    }

    // A new file begins once one reaches the size limit; each is readable alone.
    void rollsOverAtTheSizeLimit() {
        QTemporaryDir home, out, warcs;
        QVERIFY(test::writeSettings(home.path().toStdString(), out.path()));
        const CliRun run = test::runCli({"--home", home.path(), "get", m_plain.url("/index.html"), "-l", "1", "-o",
                                         out.path(), "--warc-file", warcs.path() + "/r", "--warc-max-size", "1K", "-q"},
                                        m_tmp.path(), 120000);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QStringList files = warcFiles(warcs.path(), "r");
        QVERIFY2(files.size() >= 3, qPrintable(files.join(' ')));
        for (const QString& file : files) {
            const QList<QJsonObject> records = checkedRecords({file});
            QVERIFY(!QTest::currentTestFailed());
            QCOMPARE(records.front()["type"].toString(), QString("warcinfo"));
        }
        QVERIFY(!QFile::exists(warcs.path() + "/r.cdxj"));  // no index without --warc-cdx
    }

    // Two runs at once on one stem: each writes a file of its own, and the
    // shared index keeps the lines of both.
    void twoRunsShareAStem() {
        QTemporaryDir warcs;
        const QString stem = warcs.path() + "/both";
        QList<QProcess*> runs;
        QList<QTemporaryDir*> dirs;
        for (const char* path : {"/index.html", "/gz/page.html"}) {
            auto* home = new QTemporaryDir;
            dirs << home;
            QVERIFY(test::writeSettings(home->path().toStdString(), home->path() + "/out"));
            auto* run = new QProcess;
            runs << run;
            run->start(QUARROW_CLI, {"--home", home->path(), "get", m_plain.url(path), "-l", "1", "-o",
                                     home->path() + "/out", "--warc-file", stem, "--warc-cdx", "-q"});
        }
        for (QProcess* run : runs) {
            QVERIFY(run->waitForFinished(120000));
            QVERIFY2(run->exitCode() == 0, run->readAllStandardError().constData());
        }
        qDeleteAll(runs);
        qDeleteAll(dirs);
        const QStringList files = warcFiles(warcs.path(), "both");
        QCOMPARE(files.size(), 2);
        const QList<QJsonObject> records = checkedRecords(files);
        QVERIFY(!QTest::currentTestFailed());
        QFile index(stem + ".cdxj");
        QVERIFY(index.open(QIODevice::ReadOnly));
        const QByteArray lines = index.readAll();
        QCOMPARE(lines.count('\n'), ofType(records, "response").size() + ofType(records, "revisit").size());
        for (const char* path : {"/index.html", "/gz/page.html"})
            QVERIFY2(lines.contains("\"url\":\"" + m_plain.url(path).toUtf8() + "\""), path);
    }

    void badArchiveOptionsAreUsageErrors_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("message");
        QTest::newRow("size without a file") << QStringList{"--warc-max-size", "1G"} << "need --warc-file";
        QTest::newRow("no size") << QStringList{"--warc-file", "x", "--warc-max-size", "big"}
                                 << "--warc-max-size needs a size";
        QTest::newRow("a folder for a stem") << QStringList{"--warc-file", "dir/"} << "--warc-file needs a file name stem";
    }
    void badArchiveOptionsAreUsageErrors() {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        QTemporaryDir home;
        const CliRun run = test::runCli(QStringList{"--home", home.path(), "get", m_plain.url("/index.html")} + options);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestWebArchive)
#include "test_web_archive.moc"
