#pragma once
// Opening the index file and keeping its tables. Every process that stores
// pages writes the same file, so the file runs in WAL mode (readers never
// wait for a writer) and every statement waits for a busy file rather than
// failing: a page is never dropped because another process was writing.
//
// Tables: "pages" keeps one row per stored file (its path, Project and
// address, and the size and time the text was read at); "page_text" is the
// FTS5 table of its title, headings and body, under the same rowid;
// "title_text" the FTS5 table of the titles alone.
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace quarrow {

enum class TSearchOpen {
    Read,    // an existing file only; nothing is created or changed
    Write,   // created with its tables when missing
};

// The opened file, or nullptr with a reason in *error. A file that is not an
// index (or a damaged one) is reported with *damaged set.
sqlite3* OpenSearchDatabase(const QString& file, TSearchOpen mode, QString* error, bool* damaged = nullptr);

// Runs sql (one or more statements without results); false with the
// reason in *error.
bool ExecSearchSql(sqlite3* db, const char* sql, QString* error = nullptr);

// A prepared statement that finalizes itself.
class TSearchStatement {
public:
    TSearchStatement(sqlite3* db, const char* sql);
    ~TSearchStatement();
    TSearchStatement(const TSearchStatement&) = delete;
    TSearchStatement& operator=(const TSearchStatement&) = delete;

    sqlite3_stmt* get() const { return m_stmt; }
    bool ok() const { return m_stmt != nullptr; }
    // Binds text as UTF-8 (the statement keeps its own copy).
    void BindText(int index, const QString& text);
    void BindText(int index, const char* utf8, int size);
    void BindInt64(int index, long long value);
    // sqlite3_step; then sqlite3_reset before the next binding.
    int Step();
    void Reset();
    QString ColumnText(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// The reason SQLite gives for the last failure on db.
QString SearchDatabaseError(sqlite3* db);

}  // namespace quarrow
