// The search index from the command line, as a user meets it: copies made
// by quarrow-cli get from nginx are found by quarrow-cli search; index adds
// copies made before the index and rebuilds it; two copies storing at once
// lose no page; a damaged index is set aside and rebuilt, never stopping a
// download.
#include "search/search_index.h"
#include "support/cli_run.h"
#include "support/servers.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace quarrow;
using quarrow::test::CliRun;
using quarrow::test::NginxServer;
using quarrow::test::runCli;

namespace {

// Each test makes its own data directory, download folder and nginx site with writeSite, then runs
// quarrow-cli as a child process with withHome's arguments. It checks the command's status and
// text, and also the index file itself. indexedPages counts rows by opening that file read-only
// through SQLite, so the counts do not depend on quarrow's own search. searchJson runs search with
// --json and parses its standard output, and can hand back the whole run so that status and error
// text can be checked too. kTimeoutMs, five minutes, bounds every command, including each
// concurrent get that stores 301 pages.
constexpr int kTimeoutMs = 300000;

// --home goes first so that settings and the search index come from the test's temporary home.
QStringList withHome(const test::TempHome& home, const QStringList& args) {
    return QStringList{"--home", QString::fromStdString(home.path())} + args;
}

// A site under prefix: an index page linking `pages` pages, page i holding
// the word "marker<prefix><i>" and the words every page shares.
void writeSite(NginxServer& site, const QString& prefix, int pages) {
    // With prefix "s" and 12 pages this writes s/p0.html to s/p11.html plus s/index.html, 13 HTML
    // files in all. Page 7 holds the word "markers7", which is "marker" then the prefix then the
    // number. The word "scriptonly" appears only inside a script element.
    QByteArray index = "<html><head><title>Harbour index</title></head><body>";
    for (int i = 0; i < pages; ++i) {
        const QByteArray n = QByteArray::number(i);
        index += "<a href=\"p" + n + ".html\">page " + n + "</a>\n";
        site.writeFile(prefix + "/p" + n + ".html",
                       "<html><head><title>Tide table " + n + "</title></head><body><h1>Moorings</h1><p>marker" +
                           prefix.toUtf8() + n + " lighthouse keeper</p><script>var scriptonly = 1;</script></body></html>");
    }
    site.writeFile(prefix + "/index.html", index + "</body></html>");
}

// Counts files by name pattern through every subdirectory; a 300-page site stored whole gives 301.
int htmlFilesUnder(const QString& dir) {
    int n = 0;
    QDirIterator it(dir, {"*.html"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// Rows of the index, read with SQLite itself.
int indexedPages(const test::TempHome& home, const QString& project = {}) {
    // count stays -1 when the file cannot be opened or the query fails, so a comparison fails with
    // a value no real index gives.
    sqlite3* db = nullptr;
    int count = -1;
    const QByteArray file = QFile::encodeName(SearchIndexFileOf(QString::fromStdString(home.path())));
    // The close sits outside this branch because sqlite3_open_v2 can hand back a handle even when
    // opening fails, and that handle must still be released.
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = project.isEmpty() ? "SELECT count(*) FROM pages"
                                                 : "SELECT count(*) FROM pages WHERE project = '" + project.toUtf8() + "'";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            count = sqlite3_column_int(st, 0);
        // Finalizing a statement that was never prepared, still null, does nothing.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
}

// Output that is empty or not JSON yields an empty object, whose "hits" is then an empty array.
QJsonObject searchJson(const test::TempHome& home, const QStringList& words, CliRun* run = nullptr) {
    const CliRun r = runCli(withHome(home, QStringList{"search", "--json"} + words), {}, kTimeoutMs);
    if (run) *run = r;
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

}  // namespace

class TestCliSearch : public QObject {
    Q_OBJECT

private slots:
    void copiesAreFoundAndIndexRebuildsThem() {
        test::TempHome home;
        QTemporaryDir store;
        NginxServer site;
        writeSite(site, "s", 12);
        QVERIFY2(site.start(), qPrintable(site.errorString()));
        QVERIFY(test::writeSettings(home.path(), store.path()));
        const CliRun get = runCli(withHome(home, {"get", site.url("/s/index.html"), "-q"}), {}, kTimeoutMs);
        QVERIFY2(get.status == 0, qPrintable(get.err));
        // Thirteen rows, the index page plus 12 pages, are written during get itself, with no
        // separate index command.
        QCOMPARE(indexedPages(home), 13);

        // JSON: the page, its address, its stored file and Project, the words marked.
        CliRun r;
        QJsonObject found = searchJson(home, {"markers7"}, &r);
        QCOMPARE(r.status, 0);
        QJsonArray hits = found["hits"].toArray();
        QCOMPARE(hits.size(), 1);
        QJsonObject hit = hits[0].toObject();
        QCOMPARE(hit["title"].toString(), QString("Tide table 7"));
        QCOMPARE(hit["url"].toString(), site.url("/s/p7.html"));
        QVERIFY(QFileInfo(hit["file"].toString()).isFile());
        QVERIFY(hit["file"].toString().startsWith(store.path() + "/"));
        QVERIFY2(hit["projectName"].toString().startsWith("Default/"), qPrintable(hit["projectName"].toString()));
        // The snippet wraps the found word in mark and keeps the text after it, but not the
        // heading or the script.
        QCOMPARE(hit["snippetHtml"].toString(), QString("<mark>markers7</mark> lighthouse keeper"));
        QCOMPARE(found["more"].toBool(), false);

        // Plain lines, found words in brackets; a page at a time; words nowhere; no words.
        r = runCli(withHome(home, {"search", "markers3"}), {}, kTimeoutMs);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith("1. Tide table 3\n   " + site.url("/s/p3.html") + "\n"), qPrintable(r.out));
        QVERIFY2(r.out.contains("[markers3] lighthouse keeper"), qPrintable(r.out));
        r = runCli(withHome(home, {"search", "lighthouse", "--limit", "5"}), {}, kTimeoutMs);
        // Counts the numbered first lines of results. With --limit 5 there are exactly five, and
        // the hint offers the next size up, 10.
        QCOMPARE(r.out.count(QRegularExpression("^\\d+\\. ", QRegularExpression::MultilineOption)), 5);
        QVERIFY2(r.out.contains("--limit 10 shows more"), qPrintable(r.out));
        // Status 1 means no hits: a word found only inside a script is not indexed. Status 2 below
        // marks a bad request: an unknown Project, no words, or a zero limit.
        QCOMPARE(runCli(withHome(home, {"search", "scriptonly"}), {}, kTimeoutMs).status, 1);
        QCOMPARE(runCli(withHome(home, {"search", "lighthouse", "--project", "Default/0"}), {}, kTimeoutMs).status, 0);
        r = runCli(withHome(home, {"search", "lighthouse", "--project", "Nowhere/x"}), {}, kTimeoutMs);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("\"Nowhere/x\" names no Project"), qPrintable(r.err));
        QCOMPARE(runCli(withHome(home, {"search"}), {}, kTimeoutMs).status, 2);
        QCOMPARE(runCli(withHome(home, {"search", "lighthouse", "--limit", "0"}), {}, kTimeoutMs).status, 2);

        // A copy made before the index: index reads its stored pages back,
        // with their addresses; a second run finds nothing changed.
        QVERIFY(QFile::remove(SearchIndexFileOf(QString::fromStdString(home.path()))));
        QFile::remove(SearchIndexFileOf(QString::fromStdString(home.path())) + "-wal");
        QFile::remove(SearchIndexFileOf(QString::fromStdString(home.path())) + "-shm");
        r = runCli(withHome(home, {"index"}), {}, kTimeoutMs);
        QCOMPARE(r.status, 0);
        // Progress goes to standard error and the summary to standard output.
        QVERIFY2(r.err.contains("Indexing: 13 of 13 pages (100%)"), qPrintable(r.err));
        QVERIFY2(r.out.startsWith("Indexed 13 of 13 stored pages"), qPrintable(r.out));
        hits = searchJson(home, {"\"tide table 7\""})["hits"].toArray();
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].toObject()["url"].toString(), site.url("/s/p7.html"));
        // Nothing changed since the last run, so 0 pages are indexed, and -q leaves standard error
        // empty.
        r = runCli(withHome(home, {"index", "-q"}), {}, kTimeoutMs);
        QVERIFY2(r.out.startsWith("Indexed 0 of 13 stored pages"), qPrintable(r.out));
        QVERIFY(r.err.isEmpty());
        // --rebuild reindexes every stored page of the named Project, even unchanged ones.
        r = runCli(withHome(home, {"index", "--rebuild", "Default/0"}), {}, kTimeoutMs);
        QVERIFY2(r.out.startsWith("Indexed 13 of 13 stored pages"), qPrintable(r.out));
        QCOMPARE(runCli(withHome(home, {"index", "Nowhere/x"}), {}, kTimeoutMs).status, 2);
    }

    // Both gets share one home, so they share one index file, but they store into separate
    // folders.
    void twoCopiesStoringAtOnceLoseNoPage() {
        test::TempHome home;
        QTemporaryDir storeA, storeB, tmp;
        NginxServer site;
        writeSite(site, "a", 300);
        writeSite(site, "b", 300);
        QVERIFY2(site.start(), qPrintable(site.errorString()));
        QVERIFY(test::writeSettings(home.path(), storeA.path()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp.path());
        QProcess getA, getB;
        for (QProcess* get : {&getA, &getB}) get->setProcessEnvironment(env);
        getA.start(QUARROW_CLI, withHome(home, {"get", site.url("/a/index.html"), "--folder", "A", "-o", storeA.path(), "-q"}));
        getB.start(QUARROW_CLI, withHome(home, {"get", site.url("/b/index.html"), "--folder", "B", "-o", storeB.path(), "-q"}));
        for (QProcess* get : {&getA, &getB}) {
            QVERIFY(get->waitForFinished(kTimeoutMs));
            QVERIFY2(get->exitStatus() == QProcess::NormalExit && get->exitCode() == 0,
                     get->readAllStandardError().constData());
        }
        // 300 pages plus the index page in each folder.
        QCOMPARE(htmlFilesUnder(storeA.path()), 301);
        QCOMPARE(htmlFilesUnder(storeB.path()), 301);
        // The shared index must hold every page of both copies: 301 + 301.
        QCOMPARE(indexedPages(home), 602);
        // The first, last and a middle page stand for the whole run.
        for (const QString& word : {QString("markera0"), QString("markera299"), QString("markerb150")})
            QCOMPARE(searchJson(home, {word})["hits"].toArray().size(), 1);
    }

    void damagedIndexNeverStopsACopy() {
        test::TempHome home;
        QTemporaryDir store;
        NginxServer site;
        writeSite(site, "one", 5);
        writeSite(site, "two", 5);
        QVERIFY2(site.start(), qPrintable(site.errorString()));
        QVERIFY(test::writeSettings(home.path(), store.path()));
        QVERIFY(runCli(withHome(home, {"get", site.url("/one/index.html"), "-q"}), {}, kTimeoutMs).status == 0);
        const std::string index = SearchIndexFileOf(QString::fromStdString(home.path())).toStdString();
        // 17 bytes repeated 1,000 times, text that does not begin like a SQLite database.
        const QByteArray garbage = QByteArray("this is no index ").repeated(1000);
        QVERIFY(test::writeAll(index, garbage));

        // The next copy sets it aside, says so, and the index holds both copies again.
        CliRun r = runCli(withHome(home, {"get", site.url("/two/index.html"), "-q"}), {}, kTimeoutMs);
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains("Search index damaged") && r.err.contains("set aside as " + QString::fromStdString(index) + ".damaged"),
                 qPrintable(r.err));
        // The set-aside file keeps the damaged bytes exactly as they were.
        QCOMPARE(test::readAll(index + ".damaged"), garbage);
        // 12 is 6 pages from each copy, so the first copy's pages were read back from disk into
        // the new index.
        QCOMPARE(indexedPages(home), 12);

        // A search meeting a damaged index does the same before it answers.
        QVERIFY(test::writeAll(index, garbage));
        // The side files of the rebuilt index are removed so that SQLite meets the damaged file
        // alone.
        QFile::remove(QString::fromStdString(index) + "-wal");
        QFile::remove(QString::fromStdString(index) + "-shm");
        const QJsonObject found = searchJson(home, {"markerone3"}, &r);
        QVERIFY2(r.err.contains("Search index damaged"), qPrintable(r.err));
        // The search rebuilt the index before answering, so a page from the first copy is still
        // found.
        QCOMPARE(found["hits"].toArray().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCliSearch)
#include "test_cli_search.moc"
