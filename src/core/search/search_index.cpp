#include "search/search_index.h"

#include "search/lead_snippet.h"
#include "search/search_database.h"
#include "search/search_query.h"

#include <QDir>
#include <QHash>
#include <algorithm>
#include <sqlite3.h>

namespace quarrow {
namespace {

// Words of context around the found words of a snippet.
constexpr int kSnippetTokens = 24;

// The pages holding a query's words are weighed (bm25, title words first)
// when at most this many hold them; weighing costs a few microseconds a
// page, so this bounds a search to a few milliseconds however common its
// words are.
constexpr int kRankedMatches = 2000;

QList<TSearchTerm> PositiveTerms(const QList<TSearchTerm>& terms) {
    QList<TSearchTerm> out;
    for (const TSearchTerm& term : terms)
        if (!term.Excluded) out.append(term);
    return out;
}

// Any of the excluded terms, as one expression; empty when there are none.
QString ExcludedExpression(const QList<TSearchTerm>& terms) {
    QList<TSearchTerm> any;
    for (TSearchTerm term : terms) {
        if (!term.Excluded) continue;
        term.Excluded = false;
        term.OrBefore = !any.isEmpty();
        any.append(term);
    }
    return SearchExpression(any);
}

struct TRankedRow {
    sqlite3_int64 Rowid = 0;
    double Rank = 0;
};

// A match: the FTS5 table asked (page_text, title_text), its expression,
// and a further condition on rowid with its own texts (?20, ?21).
struct TMatch {
    const char* Table = "page_text";
    QString Expression;
    QString Condition;  // " AND rowid ..." or empty
    QStringList Texts;
};

// The rowids a match finds, limited to some Projects.
class TRankedRows {
public:
    TRankedRows(sqlite3* db, const QStringList& projects) : m_db(db), m_projects(projects) {}

    // How many pages the match finds, counting no further than cap.
    int Count(const TMatch& match, int cap) {
        TSearchStatement st(m_db, Sql(match, QStringLiteral("SELECT count(*) FROM (SELECT rowid FROM %1 WHERE %1 "
                                                            "MATCH ?1%2 LIMIT ?2)")).constData());
        if (!st.ok()) return Fail(sqlite3_errcode(m_db));
        Bind(st, match);
        st.BindInt64(2, cap);
        const int rc = st.Step();
        if (rc != SQLITE_ROW) return Fail(rc);
        return sqlite3_column_int(st.get(), 0);
    }

    // Appends rows [offset, offset + limit) in rank or stored order.
    bool Fetch(const TMatch& match, bool byRank, int offset, int limit, QList<TRankedRow>& rows) {
        // No weight is asked for in stored order: bm25 would read every
        // match of a phrase or prefix to weigh the first one.
        TSearchStatement st(m_db, Sql(match, byRank ? QStringLiteral("SELECT rowid, rank FROM %1 WHERE %1 MATCH ?1%2 "
                                                                     "ORDER BY rank LIMIT ?2 OFFSET ?3")
                                                    : QStringLiteral("SELECT rowid, 0 FROM %1 WHERE %1 MATCH ?1%2 "
                                                                     "ORDER BY rowid LIMIT ?2 OFFSET ?3"))
                                      .constData());
        if (!st.ok()) return Fail(sqlite3_errcode(m_db)) >= 0;
        Bind(st, match);
        st.BindInt64(2, limit);
        st.BindInt64(3, offset);
        int rc;
        while ((rc = st.Step()) == SQLITE_ROW)
            rows.append({sqlite3_column_int64(st.get(), 0), sqlite3_column_double(st.get(), 1)});
        return rc == SQLITE_DONE || Fail(rc) >= 0;
    }

    int Code = SQLITE_OK;  // the failure met, if any

private:
    QByteArray Sql(const TMatch& match, const QString& pattern) const {
        QString filter = match.Condition;
        if (!m_projects.isEmpty()) {
            QStringList marks;
            for (qsizetype i = 0; i < m_projects.size(); ++i) marks << QStringLiteral("?%1").arg(30 + i);
            // "+rowid": a plain filter. Given to the index as a constraint,
            // the list would run the whole match once for every id in it.
            filter += QStringLiteral(" AND +rowid IN (SELECT id FROM pages WHERE project IN (%1))").arg(marks.join(','));
        }
        return pattern.arg(QLatin1String(match.Table), filter).toUtf8();
    }
    void Bind(TSearchStatement& st, const TMatch& match) const {
        st.BindText(1, match.Expression);
        for (qsizetype i = 0; i < match.Texts.size(); ++i) st.BindText(int(20 + i), match.Texts[i]);
        for (qsizetype i = 0; i < m_projects.size(); ++i) st.BindText(int(30 + i), m_projects[i]);
    }
    int Fail(int code) {
        Code = code;
        return -1;
    }

    sqlite3* m_db;
    QStringList m_projects;
};

}  // namespace

QString SearchIndexFileOf(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("search.db"));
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
    if (Db && !AddLeadSnippetFunction(Db)) {
        sqlite3_close(Db);
        Db = nullptr;
    }
}

TSearchIndex::~TSearchIndex() { sqlite3_close(Db); }

bool TSearchIndex::IsOpen() const { return Db != nullptr; }

TSearchResult TSearchIndex::Search(const TSearchRequest& request) const {
    TSearchResult result;
    const QList<TSearchTerm> terms = ParseSearchWords(request.Words);
    const QString expression = SearchExpression(terms);
    if (expression.isEmpty()) {
        result.Error = QStringLiteral("Type a word to search for.");
        return result;
    }
    if (!Db || request.Limit <= 0)
        return result;
    const auto failed = [&](int code) {
        Damaged = Damaged || (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
        result.Error = QStringLiteral("The search index cannot be read: %1").arg(SearchDatabaseError(Db));
        result.Hits.clear();
        result.More = false;
        return result;
    };

    // The page's rows in order: rowids first, the snippets after (below).
    TRankedRows ranked(Db, request.Projects);
    const int offset = std::max(0, request.Offset);
    const int wanted = request.Limit + 1;  // one more tells whether a page follows
    QList<TRankedRow> rows;
    // Counting first costs no weighing: bm25 reads every match of a phrase
    // or prefix for its weight, so it runs only where the matches are few.
    const TMatch all{"page_text", expression, {}, {}};
    if (ranked.Count(all, kRankedMatches + 1) <= kRankedMatches) {
        if (!ranked.Fetch(all, true, offset, wanted, rows)) return failed(ranked.Code);
    } else {
        // Too many pages hold the words for all to be weighed within the
        // time a search may take: those whose title holds them come first
        // (weighed when few enough), found in the titles' own index, then
        // the others in the order they were stored.
        const QString inTitle = SearchExpression(PositiveTerms(terms));
        TMatch titled{"title_text", inTitle, {}, {}};
        const QString excluded = ExcludedExpression(terms);
        if (!excluded.isEmpty()) {
            titled.Condition = QStringLiteral(" AND rowid NOT IN (SELECT rowid FROM page_text WHERE page_text MATCH ?20)");
            titled.Texts = {excluded};
        }
        const TMatch untitled{"page_text", expression,
                              QStringLiteral(" AND rowid NOT IN (SELECT rowid FROM title_text WHERE title_text MATCH ?20)"),
                              {inTitle}};
        const int titledCount = ranked.Count(titled, std::max(offset + wanted, kRankedMatches + 1));
        if (offset < titledCount && !ranked.Fetch(titled, titledCount <= kRankedMatches, offset, wanted, rows))
            return failed(ranked.Code);
        if (rows.size() < wanted &&
            !ranked.Fetch(untitled, false, std::max(0, offset - std::max(0, titledCount)), wanted - int(rows.size()),
                          rows))
            return failed(ranked.Code);
    }
    if (ranked.Code != SQLITE_OK && ranked.Code != SQLITE_DONE) return failed(ranked.Code);
    if (rows.size() > request.Limit) {
        result.More = true;
        rows.resize(request.Limit);
    }
    if (rows.isEmpty()) return result;

    // Then the columns and the snippet of just those rows: one by one (the
    // index finds a row's words at once), or for a query with a prefix,
    // whose words the index gathers anew for every statement, in one pass
    // over the matches between the first and the last of them.
    const bool prefix = std::any_of(terms.begin(), terms.end(), [](const TSearchTerm& t) { return t.Prefix; });
    sqlite3_int64 low = rows.front().Rowid, high = low;
    QStringList ids;
    for (const TRankedRow& row : rows) {
        low = std::min(low, row.Rowid);
        high = std::max(high, row.Rowid);
        ids << QString::number(row.Rowid);
    }
    const QByteArray detail =
        QStringLiteral("SELECT t.rowid, p.path, p.project, p.url, t.title, lead_snippet(page_text, ?4, ?5, ?6, %1) "
                       "FROM page_text t JOIN pages p ON p.id = t.rowid WHERE page_text MATCH ?1 "
                       "AND t.rowid >= ?2 AND t.rowid <= ?3%2")
            .arg(kSnippetTokens)
            .arg(prefix ? QStringLiteral(" AND +t.rowid IN (%1)").arg(ids.join(QLatin1Char(','))) : QString())
            .toUtf8();
    TSearchStatement shown(Db, detail.constData());
    if (!shown.ok()) return failed(sqlite3_errcode(Db));
    QHash<sqlite3_int64, TSearchHit> found;
    const auto read = [&](sqlite3_int64 first, sqlite3_int64 last) {
        shown.BindText(1, expression);
        shown.BindInt64(2, first);
        shown.BindInt64(3, last);
        shown.BindText(4, QString(SnippetMarkOpen));
        shown.BindText(5, QString(SnippetMarkClose));
        shown.BindText(6, QString(QChar(0x2026)));
        int rc;
        while ((rc = shown.Step()) == SQLITE_ROW) {
            TSearchHit hit;
            hit.StoredPath = shown.ColumnText(1);
            hit.ProjectIID = shown.ColumnText(2);
            hit.URL = shown.ColumnText(3);
            hit.Title = shown.ColumnText(4);
            hit.Snippet = shown.ColumnText(5);
            found.insert(sqlite3_column_int64(shown.get(), 0), hit);
        }
        shown.Reset();
        return rc;
    };
    if (prefix) {
        if (const int rc = read(low, high); rc != SQLITE_DONE) return failed(rc);
    } else {
        for (const TRankedRow& row : rows)
            if (const int rc = read(row.Rowid, row.Rowid); rc != SQLITE_DONE) return failed(rc);
    }
    for (const TRankedRow& row : rows) {
        auto it = found.find(row.Rowid);
        if (it == found.end()) continue;  // gone meanwhile (another process wrote)
        it->Rank = row.Rank;
        result.Hits.append(*it);
    }
    return result;
}

}  // namespace quarrow
