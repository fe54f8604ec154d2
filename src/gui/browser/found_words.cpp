#include "gui/browser/found_words.h"

#include "search/search_query.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>

namespace quarrow::gui {

namespace {

// The words are handed in as a JSON array, so no text of the query can end
// the script's own strings. A word is matched whole, as the index splits
// words (no letter, digit or underscore on either side); a word ending in
// "*" is matched with the rest of every word it begins.
constexpr const char* kScript = R"JS((function (words, markClass) {
  if (!document.body || !words.length) return 0;
  var inWord = '[\\p{L}\\p{N}_]';
  var patterns = words.map(function (w) {
    var prefix = w.endsWith('*');
    var quoted = (prefix ? w.slice(0, -1) : w).replace(/[.*+?^${}()|[\]\\\/]/g, '\\$&');
    return quoted + (prefix ? inWord + '*' : '(?!' + inWord + ')');
  });
  var pattern = new RegExp('(?<!' + inWord + ')(?:' + patterns.join('|') + ')', 'giu');
  var skipped = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEXTAREA: 1, SELECT: 1, OPTION: 1, MARK: 1 };
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
    acceptNode: function (node) {
      var parent = node.parentNode;
      return parent && !skipped[parent.nodeName] ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_REJECT;
    }
  });
  var nodes = [];
  while (walker.nextNode()) nodes.push(walker.currentNode);
  var first = null, count = 0;
  nodes.forEach(function (node) {
    var text = node.nodeValue, last = 0, pieces = null, match;
    pattern.lastIndex = 0;
    while ((match = pattern.exec(text)) !== null) {
      if (!match[0].length) { ++pattern.lastIndex; continue; }
      pieces = pieces || document.createDocumentFragment();
      pieces.appendChild(document.createTextNode(text.slice(last, match.index)));
      var mark = document.createElement('mark');
      mark.className = markClass;
      mark.textContent = match[0];
      pieces.appendChild(mark);
      first = first || mark;
      ++count;
      last = match.index + match[0].length;
    }
    if (!pieces) return;
    pieces.appendChild(document.createTextNode(text.slice(last)));
    node.parentNode.replaceChild(pieces, node);
  });
  if (first) first.scrollIntoView({ block: 'center' });
  return count;
}))JS";

// What waits on one view for the load of one address; a new request
// replaces it. Other loads (the page the new address replaced, ended
// unfinished) pass by.
class FoundWordsMarker : public QObject {
public:
    FoundWordsMarker(QWebEngineView* view, const QUrl& address, QString script)
        : QObject(view), m_script(std::move(script)) {
        setObjectName(QStringLiteral("foundWordsMarker"));
        connect(view, &QWebEngineView::loadFinished, this, [this, view, address](bool ok) {
            // Compared decoded: the engine may write the escapes of the address its own way.
            if (m_done || !view->page()->requestedUrl().matches(address, QUrl::RemoveFragment | QUrl::FullyDecoded))
                return;
            m_done = true;
            if (ok) view->page()->runJavaScript(m_script, QWebEngineScript::ApplicationWorld);
            deleteLater();
        });
    }

private:
    QString m_script;
    bool m_done = false;
};

}  // namespace

QStringList DisplayedTerms(const QString& words) {
    QStringList terms;
    for (const TSearchTerm& term : ParseSearchWords(words))
        if (!term.Excluded) terms << term.Text + (term.Prefix ? QStringLiteral("*") : QString());
    return terms;
}

QString FoundWordsScript(const QStringList& terms) {
    QStringList words;
    for (const QString& term : terms) {
        // A phrase's words are marked one by one; its "*" belongs to its last word.
        const QStringList parts = term.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString& word : parts)
            if (word != QLatin1String("*") && !words.contains(word, Qt::CaseInsensitive)) words << word;
    }
    // The longest first, so that "reader" is marked whole where "read*" is asked too.
    std::stable_sort(words.begin(), words.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    const QByteArray list = QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(kScript) + "(" + QString::fromUtf8(list) + ", '" + kFoundWordClass + "')";
}

void MarkFoundWordsOnLoad(QWebEngineView* view, const QUrl& address, const QStringList& terms) {
    for (QObject* waiting : view->findChildren<QObject*>(QStringLiteral("foundWordsMarker"), Qt::FindDirectChildrenOnly))
        delete waiting;
    new FoundWordsMarker(view, address, FoundWordsScript(terms));
}

}  // namespace quarrow::gui
