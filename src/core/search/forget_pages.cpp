#include "search/forget_pages.h"

#include "search/search_database.h"
#include "search/search_index.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace quarrow {
namespace {

// The rows of the pages that `which` (a condition on pages, with ?1)
// selects leave the three tables, for each value inside one write
// transaction. A file that does not exist yet has nothing to forget.
bool DeleteEach(const QString& dataDir, const char* which, const QStringList& values, QString* error = nullptr) {
    const QString file = SearchIndexFileOf(dataDir);
    if (values.isEmpty() || !QFileInfo(file).isFile())
        return true;
    QString reason;
    bool damaged = false;
    sqlite3* db = OpenSearchDatabase(file, TSearchOpen::Write, &reason, &damaged);
    if (!db) {
        if (error) *error = reason;
        return damaged;  // a damaged file is set aside and rebuilt by its next writer
    }
    bool ok = false;
    const QByteArray ids = QByteArray("(SELECT id FROM pages WHERE ") + which + ")";
    const QByteArray text = "DELETE FROM page_text WHERE rowid IN " + ids;
    const QByteArray titles = "DELETE FROM title_text WHERE rowid IN " + ids;
    const QByteArray pages = QByteArray("DELETE FROM pages WHERE ") + which;
    if (ExecSearchSql(db, "BEGIN IMMEDIATE", error)) {
        TSearchStatement a(db, text.constData()), b(db, titles.constData()), c(db, pages.constData());
        ok = a.ok() && b.ok() && c.ok();
        for (const QString& value : values) {
            for (TSearchStatement* st : {&a, &b, &c}) {
                if (!ok) break;
                st->BindText(1, value);
                ok = st->Step() == SQLITE_DONE;
                st->Reset();
            }
        }
        if (!ok && error) *error = SearchDatabaseError(db);
        if (ok) ok = ExecSearchSql(db, "COMMIT", error);
        if (!ok) ExecSearchSql(db, "ROLLBACK");
    }
    sqlite3_close(db);
    return ok;
}

}  // namespace

void ForgetStoredPages(const QString& dataDir, const QStringList& storedPaths) {
    DeleteEach(dataDir, "path = ?1", storedPaths);
}

void ForgetStoredPagesUnder(const QString& dataDir, const QString& folder) {
    QString prefix = folder;
    while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
    if (prefix.isEmpty()) return;
    // Paths that begin with "folder/": from "folder/" up to "folder0" ("0" follows "/").
    DeleteEach(dataDir, "path >= ?1 || '/' AND path < ?1 || '0'", {prefix});
}

void ForgetProjectPages(const QString& dataDir, const QString& projectIID) {
    DeleteEach(dataDir, "project = ?1", {projectIID});
}

bool ForgetIndexedPages(const QString& dataDir, const QStringList& projectIIDs, QString* error) {
    const QString file = SearchIndexFileOf(dataDir);
    if (!QFileInfo(file).isFile()) return true;
    bool damaged = false;
    sqlite3* db = OpenSearchDatabase(file, TSearchOpen::Write, error, &damaged);
    if (!db) return damaged;  // the next write sets it aside and begins anew
    bool ok = ExecSearchSql(db, "BEGIN IMMEDIATE", error);
    if (ok && projectIIDs.isEmpty()) {
        ok = ExecSearchSql(db, "DELETE FROM page_text; DELETE FROM title_text; DELETE FROM pages", error);
        ok = ok && ExecSearchSql(db, "COMMIT", error);
        if (!ok) ExecSearchSql(db, "ROLLBACK");
        sqlite3_close(db);
        return ok;
    }
    ExecSearchSql(db, "ROLLBACK");
    sqlite3_close(db);
    return DeleteEach(dataDir, "project = ?1", projectIIDs, error);
}

}  // namespace quarrow
