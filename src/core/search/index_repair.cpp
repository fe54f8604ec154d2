/*
 * Detects a damaged search index file and renames it aside under an exclusive lock file, so that
 * the next writer begins a new index. The inode records which file was found damaged. A second
 * process that saw the same damage then leaves alone a file that another process has already
 * replaced.
 */
#include "search/index_repair.h"

#include "platform/file_lock.h"
#include "search/search_database.h"

#include <QFile>
#include <sqlite3.h>
#include <sys/stat.h>

namespace quarrow {
namespace {

// Whether file fails to open as an index or fails SQLite's quick check of
// its pages; reason says how.
bool FoundDamaged(const QString& file, QString& reason) {
    bool damaged = false;
    sqlite3* db = OpenSearchDatabase(file, TSearchOpen::Write, &reason, &damaged);
    // When the open fails, the answer is whatever OpenSearchDatabase reported as damage.
    if (!db) return damaged;
    TSearchStatement check(db, "PRAGMA quick_check(1)");
    if (check.ok() && check.Step() == SQLITE_ROW) {
        const QString result = check.ColumnText(0);
        if (result != QLatin1String("ok")) {
            reason = result;
            damaged = true;
        }
    } else if ((sqlite3_errcode(db) & 0xff) == SQLITE_CORRUPT || (sqlite3_errcode(db) & 0xff) == SQLITE_NOTADB) {
        reason = SearchDatabaseError(db);
        damaged = true;
    }
    sqlite3_close(db);
    return damaged;
}

}  // namespace

uint64_t SearchIndexInode(const QString& file) {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

std::string SetAsideSearchIndex(const QString& file, uint64_t seenInode) {
    // The lock is held until return, so only one process at a time checks and renames.
    FileLock lock = FileLock::Exclusive(QFile::encodeName(file).toStdString() + ".lock");
    const uint64_t now = SearchIndexInode(file);
    // Returns without acting when there is no file, or when the file is no longer the one found
    // damaged.
    if (now == 0 || (seenInode != 0 && now != seenInode)) return {};
    QString reason = QStringLiteral("it cannot be read");
    if (seenInode == 0 && !FoundDamaged(file, reason)) return {};
    const QString aside = file + QStringLiteral(".damaged");
    // Clears any earlier copy so that the rename has a free name.
    QFile::remove(aside);
    if (!QFile::rename(file, aside)) return {};
    // The WAL and shared-memory files belong to the renamed database and are removed so that a new
    // index does not inherit them.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    return "Search index damaged (" + reason.toStdString() + "): set aside as " + aside.toStdString() +
           "; it is rebuilt from the stored files";
}

}  // namespace quarrow
