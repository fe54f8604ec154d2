/*
 * Turns what a person types into a search field into a list of terms, then into a query for the
 * index, and lists the plain words for highlighting. ParseSearchWords walks the text once and
 * picks out phrases, bare words, prefix stars, a leading minus and OR. SearchExpression quotes
 * every term, puts OR-joined terms in parentheses, joins the groups with AND and appends excluded
 * terms with NOT. SearchTerms reuses the parser, so highlighting sees the same words the query
 * does.
 */
#include "search/search_query.h"

#include "search/search_index.h"

namespace quarrow {
namespace {

// A term the index can find: one with a letter or a digit (the index keeps
// nothing else).
bool HasWordCharacter(const QString& text) {
    for (QChar c : text)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

QString Quoted(const QString& text) {
    QString out = text;
    // Inside a quoted string the index reads a doubled quote as one literal quote, so a typed
    // quote cannot end the string early.
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

QList<TSearchTerm> ParseSearchWords(const QString& words) {
    QList<TSearchTerm> terms;
    bool orPending = false;
    int i = 0;
    const int n = int(words.size());
    while (i < n) {
        if (words[i].isSpace()) {
            ++i;
            continue;
        }
        TSearchTerm term;
        // A minus counts only when text follows it directly: "-foo" excludes foo, while the lone
        // "-" in "a - b" is read as a word and then dropped for having no letter.
        if (words[i] == QLatin1Char('-') && i + 1 < n && !words[i + 1].isSpace()) {
            term.Excluded = true;
            ++i;
        }
        bool quoted = words[i] == QLatin1Char('"');
        if (quoted) {
            // A phrase runs to the next quote, or to the end when none follows.
            int close = int(words.indexOf(QLatin1Char('"'), i + 1));
            int end = close < 0 ? n : close;
            term.Text = words.mid(i + 1, end - i - 1).simplified();
            // An unclosed quote takes the rest of the text, so `"new york` becomes the phrase "new
            // york".
            i = close < 0 ? n : close + 1;
            if (i < n && words[i] == QLatin1Char('*')) {
                term.Prefix = true;
                ++i;
            }
        } else {
            int start = i;
            // A quote ends a bare word, so `foo"bar"` gives foo and then the phrase bar.
            while (i < n && !words[i].isSpace() && words[i] != QLatin1Char('"'))
                ++i;
            term.Text = words.mid(start, i - start);
            // Only an uppercase bare OR is the operator. An OR with no term before it is dropped.
            if (!term.Excluded && term.Text == QLatin1String("OR")) {
                orPending = !terms.isEmpty();
                continue;
            }
            // Every trailing star goes, so "foo**" is the prefix foo. A lone "*" is left empty and
            // dropped below.
            while (term.Text.endsWith(QLatin1Char('*'))) {
                term.Prefix = true;
                term.Text.chop(1);
            }
        }
        if (!HasWordCharacter(term.Text))
            continue;
        // An excluded term never joins an OR group: in "a OR -b" the pending OR is discarded.
        term.OrBefore = orPending && !term.Excluded;
        orPending = false;
        terms.append(term);
    }
    return terms;
}

QString SearchExpression(const QList<TSearchTerm>& terms) {
    // The index cannot take "NOT" first: excluded terms follow the others.
    QStringList groups;  // terms joined by OR stay one group
    for (const TSearchTerm& term : terms) {
        if (term.Excluded)
            continue;
        QString text = Quoted(term.Text) + (term.Prefix ? QLatin1String("*") : QLatin1String(""));
        // "a OR b c" gives the groups `"a" OR "b"` and `"c"`, and so the query `("a" OR "b") AND
        // "c"`.
        if (term.OrBefore && !groups.isEmpty())
            groups.last() += QLatin1String(" OR ") + text;
        else
            groups.append(text);
    }
    // A query of excluded terms alone yields nothing, since NOT cannot come first.
    if (groups.isEmpty())
        return {};
    QString expression;
    for (const QString& group : groups)
        expression += (expression.isEmpty() ? QString() : QStringLiteral(" AND ")) +
                      (group.contains(QLatin1String(" OR ")) ? QLatin1Char('(') + group + QLatin1Char(')') : group);
    for (const TSearchTerm& term : terms)
        if (term.Excluded)
            expression += QLatin1String(" NOT ") + Quoted(term.Text) + (term.Prefix ? QLatin1String("*") : QLatin1String(""));
    return expression;
}

// Excluded terms are left out and exact duplicates kept once. The comparison keeps case, so "Foo"
// and "foo" both stay.
QStringList SearchTerms(const QString& words) {
    QStringList out;
    for (const TSearchTerm& term : ParseSearchWords(words))
        if (!term.Excluded && !out.contains(term.Text))
            out.append(term.Text);
    return out;
}

}  // namespace quarrow
