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

void ForgetProjectPages(const QString& dataDir, const QString& projectIID) {
    DeleteEach(dataDir, "DELETE FROM page_text WHERE rowid IN (SELECT id FROM pages WHERE project = ?1)",
               "DELETE FROM pages WHERE project = ?1", {projectIID});
}

}  // namespace quarrow
