#pragma once
// What a person types into a search field, read as a query of the index.
//
// Words are all required; "quoted words" must stand together; a word ending
// in "*" matches every word it begins; OR between two terms takes either;
// a term after "-" must not occur. Every word goes to the index quoted, so
// no text can be read as index syntax (a "NEAR(", a column name, a lone
// quote): anything typed is a valid query.
#include <QString>
#include <QStringList>

namespace quarrow {

struct TSearchTerm {
    QString Text;         // the word or phrase, as typed
    bool Prefix = false;  // "word*"
    bool Excluded = false;// "-word"
    bool OrBefore = false;// "OR" stood between it and the term before
};

QList<TSearchTerm> ParseSearchWords(const QString& words);

// The query in the index's syntax; empty when it holds no word at all.
QString SearchExpression(const QList<TSearchTerm>& terms);

}  // namespace quarrow
