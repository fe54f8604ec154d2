#pragma once
// Edit > "Find in Stored Pages..." (Ctrl+K): a field for the words, the
// stored pages that hold them (best first, 50 at a time, "More Results"
// adds the next 50), and a line that says what was found. Enter or a
// double-click on a page, or Open, opens it; the window opens it in the
// browser pane with the words marked. The dialog stays open beside the
// window until closed. From the keyboard: type, Enter, Down into the list,
// Enter.
#include "search/search_index.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QStandardItemModel;

namespace quarrow::gui {

class TSearchPagesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSearchPagesDialog(QWidget* parent = nullptr);

    // Asks the index for one page of hits (set by the window).
    std::function<TSearchResult(const TSearchRequest&)> Search;
    // The caption of the Project with that identifier; empty when unknown.
    std::function<QString(const QString& projectIID)> ProjectName;
    // Opens a hit; terms are the words to mark in it (DisplayedTerms of the query).
    std::function<void(const TSearchHit& hit, const QStringList& terms)> OpenHit;

    // The words field focused with its text selected, for a new query.
    void FocusWords();
    // Searches for the words in the field (Enter in it, or Find).
    void FindClick();
    // The next page of hits of the same query, added below.
    void MoreClick();

    QLineEdit* wordsField() const { return m_words; }
    QListView* resultList() const { return m_list; }
    QLabel* statusLine() const { return m_status; }
    const QList<TSearchHit>& hits() const { return m_hits; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(const TSearchResult& result);
    void OpenRow(const QModelIndex& index);

    QLineEdit* m_words = nullptr;
    QPushButton* m_find = nullptr;
    QLabel* m_status = nullptr;
    QListView* m_list = nullptr;
    QStandardItemModel* m_model = nullptr;
    QPushButton* m_more = nullptr;
    QPushButton* m_open = nullptr;
    QString m_query;  // the words of the hits shown
    QList<TSearchHit> m_hits;
};

}  // namespace quarrow::gui
