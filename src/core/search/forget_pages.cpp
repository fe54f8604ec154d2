#include "search/forget_pages.h"

#include "search/search_database.h"
#include "search/search_index.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace quarrow {
namespace {

// Runs the text rows' delete, then the page rows' delete, for each value
// inside one write transaction. A file that does not exist yet has nothing
// to forget.
void DeleteEach(const QString& dataDir, const char* textSql, const char* pageSql, const QStringList& values) {
    const QString file = SearchIndexFileOf(dataDir);
    if (values.isEmpty() || !QFileInfo(file).isFile())
        return;
    QString error;
    sqlite3* db = OpenSearchDatabase(file, TSearchOpen::Write, &error);
    if (!db)
        return;
    if (ExecSearchSql(db, "BEGIN IMMEDIATE")) {
        TSearchStatement text(db, textSql);
        TSearchStatement page(db, pageSql);
        bool ok = text.ok() && page.ok();
        for (const QString& value : values) {
            if (!ok)
                break;
            text.BindText(1, value);
            page.BindText(1, value);
            ok = text.Step() == SQLITE_DONE && page.Step() == SQLITE_DONE;
            text.Reset();
            page.Reset();
        }
        ExecSearchSql(db, ok ? "COMMIT" : "ROLLBACK");
    }
    sqlite3_close(db);
}

}  // namespace

void ForgetStoredPages(const QString& dataDir, const QStringList& storedPaths) {
    DeleteEach(dataDir, "DELETE FROM page_text WHERE rowid = (SELECT id FROM pages WHERE path = ?1)",
               "DELETE FROM pages WHERE path = ?1", storedPaths);
}

void ForgetStoredPagesUnder(const QString& dataDir, const QString& folder) {
    QString prefix = folder;
    while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
    if (prefix.isEmpty()) return;
    // Paths that begin with "folder/": from "folder/" up to "folder0" ("0" follows "/").
    DeleteEach(dataDir,
               "DELETE FROM page_text WHERE rowid IN (SELECT id FROM pages WHERE path >= ?1 || '/' AND path < ?1 || '0')",
               "DELETE FROM pages WHERE path >= ?1 || '/' AND path < ?1 || '0'", {prefix});
}

void ForgetProjectPages(const QString& dataDir, const QString& projectIID) {
    DeleteEach(dataDir, "DELETE FROM page_text WHERE rowid IN (SELECT id FROM pages WHERE project = ?1)",
               "DELETE FROM pages WHERE project = ?1", {projectIID});
}

bool ForgetIndexedPages(const QString& dataDir, const QStringList& projectIIDs, QString* error) {
    const QString file = SearchIndexFileOf(dataDir);
    if (!QFileInfo(file).isFile()) return true;
    bool damaged = false;
    sqlite3* db = OpenSearchDatabase(file, TSearchOpen::Write, error, &damaged);
    if (!db) return damaged;  // the next write sets it aside and begins anew
    bool ok = ExecSearchSql(db, "BEGIN IMMEDIATE", error);
    if (ok && projectIIDs.isEmpty()) {
        ok = ExecSearchSql(db, "DELETE FROM page_text; DELETE FROM pages", error);
    } else if (ok) {
        TSearchStatement text(db, "DELETE FROM page_text WHERE rowid IN (SELECT id FROM pages WHERE project = ?1)");
        TSearchStatement pages(db, "DELETE FROM pages WHERE project = ?1");
        ok = text.ok() && pages.ok();
        for (const QString& iid : projectIIDs) {
            if (!ok) break;
            text.BindText(1, iid);
            pages.BindText(1, iid);
            ok = text.Step() == SQLITE_DONE && pages.Step() == SQLITE_DONE;
            text.Reset();
            pages.Reset();
        }
        if (!ok) *error = SearchDatabaseError(db);
    }
    ok = ok && ExecSearchSql(db, "COMMIT", error);
    if (!ok) ExecSearchSql(db, "ROLLBACK");
    sqlite3_close(db);
    return ok;
}

}  // namespace quarrow
