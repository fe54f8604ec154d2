#include "search/search_database.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace quarrow {
namespace {

// How long a statement waits for another process's write before it gives
// up; the writer then tries its batch again (search_writer.cpp).
constexpr int kBusyWaitMs = 10000;

// The layout of the tables; a file of another version is rebuilt.
constexpr int kSchemaVersion = 2;

// Title words weigh most in the ranking, then headings, then the body. The
// titles have a small index of their own as well: it finds the pages whose
// title holds a common word without reading that word's whole page list.
constexpr const char* kCreateTables = R"sql(
CREATE TABLE pages(
    id INTEGER PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    project TEXT NOT NULL,
    url TEXT NOT NULL,
    size INTEGER NOT NULL DEFAULT 0,
    mtime INTEGER NOT NULL DEFAULT 0);
CREATE INDEX pages_project ON pages(project);
CREATE VIRTUAL TABLE page_text USING fts5(title, headings, body,
    tokenize = 'unicode61 remove_diacritics 2');
INSERT INTO page_text(page_text, rank) VALUES('rank', 'bm25(10.0, 4.0, 1.0)');
CREATE VIRTUAL TABLE title_text USING fts5(title, tokenize = 'unicode61 remove_diacritics 2');
)sql";

bool IsDamage(int code) {
    code &= 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

int UserVersion(sqlite3* db, int* rc) {
    TSearchStatement st(db, "PRAGMA user_version");
    if (!st.ok()) {
        *rc = sqlite3_errcode(db);
        return -1;
    }
    *rc = st.Step();
    if (*rc != SQLITE_ROW)
        return -1;
    *rc = SQLITE_OK;
    return sqlite3_column_int(st.get(), 0);
}

// Creates the tables in an empty file; a file that holds another layout
// is reported as damaged, to be set aside and rebuilt.
bool EnsureTables(sqlite3* db, QString* error, bool* damaged) {
    int rc = SQLITE_OK;
    int version = UserVersion(db, &rc);
    if (rc != SQLITE_OK) {
        *damaged = IsDamage(rc);
        *error = SearchDatabaseError(db);
        return false;
    }
    if (version == kSchemaVersion)
        return true;
    if (!ExecSearchSql(db, "BEGIN IMMEDIATE", error))
        return false;
    version = UserVersion(db, &rc);  // another process may have created them meanwhile
    bool ok = rc == SQLITE_OK;
    if (ok && version == 0) {
        TSearchStatement tables(db, "SELECT count(*) FROM sqlite_schema");
        bool empty = tables.ok() && tables.Step() == SQLITE_ROW && sqlite3_column_int(tables.get(), 0) == 0;
        if (!empty) {
            *damaged = true;
            *error = QStringLiteral("the file holds tables of another program");
            ok = false;
        } else {
            ok = ExecSearchSql(db, kCreateTables, error) &&
                 ExecSearchSql(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion).toUtf8().constData(), error);
        }
    } else if (ok && version != kSchemaVersion) {
        *damaged = true;
        *error = QStringLiteral("the file is of another version (%1)").arg(version);
        ok = false;
    }
    if (!ok) {
        if (error->isEmpty())
            *error = SearchDatabaseError(db);
        *damaged = *damaged || IsDamage(sqlite3_errcode(db));
        ExecSearchSql(db, "ROLLBACK");
        return false;
    }
    return ExecSearchSql(db, "COMMIT", error);
}

}  // namespace

QString SearchDatabaseError(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

bool ExecSearchSql(sqlite3* db, const char* sql, QString* error) {
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK && error)
        *error = message ? QString::fromUtf8(message) : SearchDatabaseError(db);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

sqlite3* OpenSearchDatabase(const QString& file, TSearchOpen mode, QString* error, bool* damaged) {
    bool damagedHere = false;
    bool& isDamaged = damaged ? *damaged : damagedHere;
    isDamaged = false;
    if (mode == TSearchOpen::Read && !QFileInfo(file).isFile()) {
        *error = QStringLiteral("no index yet");
        return nullptr;
    }
    sqlite3* db = nullptr;
    // Read-write even for reading: a WAL file's readers write its shared-memory index.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (mode == TSearchOpen::Write ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        *error = SearchDatabaseError(db);
        isDamaged = IsDamage(rc);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyWaitMs);
    bool ok = true;
    if (mode == TSearchOpen::Write) {
        // WAL lets the window search while a copy writes; NORMAL sync is safe
        // in WAL mode (a crash loses at most the last batch, never the file).
        ok = ExecSearchSql(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", error) &&
             EnsureTables(db, error, &isDamaged);
        if (!ok && error->isEmpty())
            *error = SearchDatabaseError(db);
        if (!ok)
            isDamaged = isDamaged || IsDamage(sqlite3_errcode(db));
    } else {
        int code = SQLITE_OK;
        int version = UserVersion(db, &code);
        if (code != SQLITE_OK) {
            *error = SearchDatabaseError(db);
            isDamaged = IsDamage(code);
            ok = false;
        } else if (version != kSchemaVersion) {
            *error = version == 0 ? QStringLiteral("no index yet") : QStringLiteral("the index is of another version");
            ok = false;
        }
    }
    if (!ok) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

TSearchStatement::TSearchStatement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

TSearchStatement::~TSearchStatement() { sqlite3_finalize(m_stmt); }

void TSearchStatement::BindText(int index, const QString& text) {
    QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void TSearchStatement::BindText(int index, const char* utf8, int size) {
    sqlite3_bind_text(m_stmt, index, utf8, size, SQLITE_TRANSIENT);
}

void TSearchStatement::BindInt64(int index, long long value) { sqlite3_bind_int64(m_stmt, index, value); }

int TSearchStatement::Step() { return sqlite3_step(m_stmt); }

void TSearchStatement::Reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

QString TSearchStatement::ColumnText(int column) const {
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text), sqlite3_column_bytes(m_stmt, column)) : QString();
}

}  // namespace quarrow
