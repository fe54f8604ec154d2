#pragma once
// The full-text index of the stored pages of every Project of a data
// directory: one SQLite file beside the database, written by every process
// that stores pages and read by the window, the local web server and the
// command line.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace quarrow {

// The index file of a data directory: DATADIR/"search.db".
QString SearchIndexFileOf(const QString& dataDir);

// One page of results for the words of a query.
struct TSearchRequest {
    QString Words;         // as typed: words, "quoted phrases", word* prefixes
    QStringList Projects;  // Project IIDs; empty = all
    int Offset = 0;
    int Limit = 50;
};

struct TSearchHit {
    QString StoredPath;  // absolute path of the stored file
    QString ProjectIID;
    QString URL;
    QString Title;
    QString Snippet;  // plain text; found words wrapped in SnippetMarkOpen/Close
    double Rank = 0;  // smaller is better (bm25)
};

struct TSearchResult {
    QList<TSearchHit> Hits;
    bool More = false;  // another page follows
    QString Error;      // a query the index cannot read, said for a person
};

// Private-use characters around the found words of a snippet; no page text
// keeps them (the text extraction drops them), so a reader can find them again.
inline constexpr QChar SnippetMarkOpen{0xE000}, SnippetMarkClose{0xE001};

// The snippet for a page: every stretch of text passed through escape (when
// given), the marks replaced by open and close (say "<mark>" and "</mark>").
QString MarkSnippet(const QString& snippet, const QString& open, const QString& close,
                    QString (*escape)(const QString&));

// The plain words and phrases of a query (quotes, operators and the "*" of a
// prefix taken away), for highlighting them in a page.
QStringList SearchTerms(const QString& words);

// Reading the index. A missing or unreadable file gives a closed index whose
// searches find nothing.
class TSearchIndex {
public:
    explicit TSearchIndex(const QString& indexFile);
    ~TSearchIndex();
    TSearchIndex(const TSearchIndex&) = delete;
    TSearchIndex& operator=(const TSearchIndex&) = delete;

    TSearchResult Search(const TSearchRequest& request) const;
    bool IsOpen() const;
    // The file could not be read as an index, or a search met damage in it:
    // it is to be set aside and rebuilt (index_repair.h).
    bool IsDamaged() const { return Damaged; }

private:
    sqlite3* Db = nullptr;
    mutable bool Damaged = false;
};

// A deleted Project's rows leave the index of its data directory.
void ForgetProjectPages(const QString& dataDir, const QString& projectIID);

}  // namespace quarrow
