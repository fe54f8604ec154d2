#pragma once
// Showing where the words of a search stand in a page of the browser pane:
// each word is wrapped in <mark class="quarrow-found"> once the page has
// loaded, and the first one is scrolled into view.
#include <QString>
#include <QStringList>

class QUrl;
class QWebEngineView;

namespace quarrow::gui {

// The class of the marks the script adds.
inline constexpr const char* kFoundWordClass = "quarrow-found";

// The script that marks terms in the page it runs in (in any world: it only
// changes the document). Every word of every term (a phrase gives its
// words) is marked where it stands as a whole word, in any letter case, in
// the text of the page outside scripts, styles and form fields; a term
// ending in "*" marks every word it begins (DisplayedTerms gives them so).
// Its value is the number of marks made.
QString FoundWordsScript(const QStringList& terms);

// The terms of a query to mark: its words and phrases, "*" kept after a
// prefix, the words it asks to leave out left out.
QStringList DisplayedTerms(const QString& words);

// Runs FoundWordsScript(terms) when the view's load of address (asked for
// just before; a redirect on the way is followed) finishes well. A later
// call for the same view replaces one still waiting.
void MarkFoundWordsOnLoad(QWebEngineView* view, const QUrl& address, const QStringList& terms);

}  // namespace quarrow::gui
