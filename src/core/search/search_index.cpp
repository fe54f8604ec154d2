#include "search/search_index.h"

#include "search/search_database.h"
#include "search/search_query.h"

#include <QDir>
#include <sqlite3.h>

namespace quarrow {
namespace {

// Words of context around the found words of a snippet.
constexpr int kSnippetTokens = 24;

QString Placeholders(qsizetype count, int first) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?%1").arg(first + i);
    return marks.join(QLatin1Char(','));
}

}  // namespace

QString SearchIndexFileOf(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("search-index.sqlite"));
}

QString MarkSnippet(const QString& snippet, const QString& open, const QString& close,
                    QString (*escape)(const QString&)) {
    QString out;
    QString stretch;
    auto flush = [&] {
        out += escape ? escape(stretch) : stretch;
        stretch.clear();
    };
    for (QChar c : snippet) {
        if (c == SnippetMarkOpen || c == SnippetMarkClose) {
            flush();
            out += c == SnippetMarkOpen ? open : close;
        } else {
            stretch += c;
        }
    }
    flush();
    return out;
}

TSearchIndex::TSearchIndex(const QString& indexFile) {
    QString error;
    Db = OpenSearchDatabase(indexFile, TSearchOpen::Read, &error, &Damaged);
}

TSearchIndex::~TSearchIndex() { sqlite3_close(Db); }

bool TSearchIndex::IsOpen() const { return Db != nullptr; }

TSearchResult TSearchIndex::Search(const TSearchRequest& request) const {
    TSearchResult result;
    const QString expression = SearchExpression(ParseSearchWords(request.Words));
    if (expression.isEmpty()) {
        result.Error = QStringLiteral("Type a word to search for.");
        return result;
    }
    if (!Db || request.Limit <= 0)
        return result;

    // First only the rowids of the page asked for, in ranked order: SQLite
    // would otherwise build every column (snippets included) of every match
    // before sorting. One row more than asked tells whether a page follows.
    QString sql = QStringLiteral("SELECT rowid, rank FROM page_text WHERE page_text MATCH ?1");
    if (!request.Projects.isEmpty())
        sql += QStringLiteral(" AND rowid IN (SELECT id FROM pages WHERE project IN (%1))")
                   .arg(Placeholders(request.Projects.size(), 4));
    sql += QStringLiteral(" ORDER BY rank LIMIT ?2 OFFSET ?3");
    TSearchStatement ranked(Db, sql.toUtf8().constData());
    if (!ranked.ok()) {
        result.Error = QStringLiteral("The search index cannot be read: %1").arg(SearchDatabaseError(Db));
        return result;
    }
    ranked.BindText(1, expression);
    ranked.BindInt64(2, static_cast<long long>(request.Limit) + 1);
    ranked.BindInt64(3, std::max(0, request.Offset));
    for (qsizetype i = 0; i < request.Projects.size(); ++i)
        ranked.BindText(int(4 + i), request.Projects[i]);
    QList<QPair<sqlite3_int64, double>> rows;
    int rc;
    while ((rc = ranked.Step()) == SQLITE_ROW)
        rows.append({sqlite3_column_int64(ranked.get(), 0), sqlite3_column_double(ranked.get(), 1)});
    if (rc != SQLITE_DONE) {
        Damaged = (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
        result.Error = QStringLiteral("The search index cannot be read: %1").arg(SearchDatabaseError(Db));
        return result;
    }
    if (rows.size() > request.Limit) {
        result.More = true;
        rows.resize(request.Limit);
    }

    // Then the columns and the snippet of just those rows.
    const QByteArray detail =
        QStringLiteral("SELECT p.path, p.project, p.url, t.title, snippet(page_text, -1, ?3, ?4, ?5, %1) "
                       "FROM page_text t JOIN pages p ON p.id = t.rowid WHERE page_text MATCH ?1 AND t.rowid = ?2")
            .arg(kSnippetTokens)
            .toUtf8();
    TSearchStatement shown(Db, detail.constData());
    if (!shown.ok()) {
        result.Error = QStringLiteral("The search index cannot be read: %1").arg(SearchDatabaseError(Db));
        return result;
    }
    const QString open(SnippetMarkOpen), close(SnippetMarkClose), ellipsis(QChar(0x2026));
    for (const auto& [rowid, rank] : rows) {
        shown.BindText(1, expression);
        shown.BindInt64(2, rowid);
        shown.BindText(3, open);
        shown.BindText(4, close);
        shown.BindText(5, ellipsis);
        if (shown.Step() == SQLITE_ROW) {
            TSearchHit hit;
            hit.StoredPath = shown.ColumnText(0);
            hit.ProjectIID = shown.ColumnText(1);
            hit.URL = shown.ColumnText(2);
            hit.Title = shown.ColumnText(3);
            hit.Snippet = shown.ColumnText(4);
            hit.Rank = rank;
            result.Hits.append(hit);
        }
        shown.Reset();
    }
    return result;
}

}  // namespace quarrow
