/*
 * Runs searches of the stored pages and lists their hits. FindClick starts a new query, and
 * MoreClick asks for the next page with the offset set to the number of hits already listed. Show
 * appends each page both as model rows and to m_hits in the same order, so a row number is also
 * the index of its hit, which OpenRow relies on. Search, ProjectName and OpenHit are set by the
 * owner; without Search, Find clears the list and searches nothing.
 */
#include "gui/search/search_pages_dialog.h"

#include "gui/browser/found_words.h"
#include "gui/extras/language_windows.h"
#include "gui/search/search_hit_delegate.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace quarrow::gui {

namespace {

// The number of hits asked for per request, by both Find and More.
constexpr int kPageSize = 50;

// Given to MarkSnippet for the copy shown as HTML in the list.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }

QPushButton* button(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Drops the mnemonic marker, so "&Find" is spoken as "Find".
    b->setAccessibleName(QString(caption).remove('&'));
    // Enter belongs to the field and the list, never to a default button.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TSearchPagesDialog::TSearchPagesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("SearchPagesDialog");
    setWindowTitle(tr("Find in Stored Pages"));
    setAccessibleName(windowTitle());
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);

    auto* row = new QHBoxLayout;
    auto* wordsLabel = new QLabel(tr("Find &words:"), this);
    wordsLabel->setObjectName("lblSearchWords");
    m_words = new QLineEdit(this);
    m_words->setObjectName("edtSearchWords");
    m_words->setAccessibleName(tr("Words to find"));
    m_words->setToolTip(tr("Words to find; \"a phrase\" in quotes, read* for every word that begins so"));
    m_words->setClearButtonEnabled(true);
    wordsLabel->setBuddy(m_words);
    m_find = button(tr("&Find"), "btnSearchFind", this);
    row->addWidget(wordsLabel);
    row->addWidget(m_words, 1);
    row->addWidget(m_find);
    layout->addLayout(row);

    m_status = new QLabel(this);
    m_status->setObjectName("lblSearchStatus");
    m_status->setAccessibleName(tr("Search status"));
    m_status->setWordWrap(true);
    // Lets the user select the status, such as an error text.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setText(tr("Type the words to find in every stored page and press Enter. A phrase in quotes finds its "
                         "words side by side; a word with a star (read*) finds every word that begins so."));
    layout->addWidget(m_status);

    auto* listLabel = new QLabel(tr("&Pages found:"), this);
    listLabel->setObjectName("lblSearchResults");
    m_model = new QStandardItemModel(this);
    m_list = new QListView(this);
    m_list->setObjectName("lvSearchResults");
    m_list->setAccessibleName(tr("Pages found"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TSearchHitDelegate(m_list));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);  // the snippets wrap anew when the width changes
    m_list->setWordWrap(true);
    m_list->setAlternatingRowColors(true);
    listLabel->setBuddy(m_list);
    layout->addWidget(listLabel);
    layout->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    m_more = button(tr("&More Results"), "btnSearchMore", this);
    m_more->setEnabled(false);
    m_open = button(tr("&Open"), "btnSearchOpen", this);
    m_open->setEnabled(false);
    QPushButton* close = button(tr("Close"), "btnSearchClose", this);
    buttons->addWidget(m_more);
    buttons->addStretch(1);
    buttons->addWidget(m_open);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(m_words, &QLineEdit::returnPressed, this, &TSearchPagesDialog::FindClick);
    connect(m_find, &QPushButton::clicked, this, &TSearchPagesDialog::FindClick);
    connect(m_more, &QPushButton::clicked, this, &TSearchPagesDialog::MoreClick);
    // Open acts on the current row, the one that Down or a click made current.
    connect(m_open, &QPushButton::clicked, this, [this] { OpenRow(m_list->currentIndex()); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Enter and a double-click (as the platform's style has it) both activate.
    connect(m_list, &QListView::activated, this, &TSearchPagesDialog::OpenRow);
    // Open follows the current row; FindClick also disables it itself when it clears the list.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { m_open->setEnabled(current.isValid()); });
    m_words->installEventFilter(this);
    ApplyLanguage(this);
}

void TSearchPagesDialog::FocusWords() {
    m_words->setFocus(Qt::ShortcutFocusReason);
    m_words->selectAll();
}

bool TSearchPagesDialog::eventFilter(QObject* watched, QEvent* event) {
    // Down from the field goes into the list, at its first page.
    if (watched == m_words && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && m_model->rowCount() > 0) {
        // A row that is already current is kept, so Down returns to where the user left the list.
        m_list->setFocus(Qt::TabFocusReason);
        if (!m_list->currentIndex().isValid()) m_list->setCurrentIndex(m_model->index(0, 0));
        return true;
    }
    // Every other key, and Down while the list is empty, goes on to the field as usual.
    return QDialog::eventFilter(watched, event);
}

void TSearchPagesDialog::FindClick() {
    // The query is kept apart from the field, so More and Open use the words of the listed hits
    // even after the field is edited.
    m_query = m_words->text();
    m_hits.clear();
    // The old hits are removed before the query is checked, so a blank query leaves an empty list.
    m_model->clear();
    m_more->setEnabled(false);
    m_open->setEnabled(false);
    // A query of only spaces also counts as blank, since it trims to empty.
    if (m_query.trimmed().isEmpty()) {
        m_status->setText(tr("Type the words to find first."));
        return;
    }
    // Without Search, the list stays empty and the status keeps its last text.
    if (!Search) return;
    TSearchRequest request;
    request.Words = m_query;
    request.Limit = kPageSize;
    Show(Search(request));
}

void TSearchPagesDialog::MoreClick() {
    if (!Search || m_query.trimmed().isEmpty()) return;
    TSearchRequest request;
    request.Words = m_query;
    // The next page starts after the listed hits: with 50 shown, Offset 50 asks from the 51st on.
    request.Offset = int(m_hits.size());
    request.Limit = kPageSize;
    // Taken before Show appends, so it is the row of the first new hit.
    const int firstNew = int(m_hits.size());
    Show(Search(request));
    // The keyboard goes on at the first page that came in.
    if (m_model->rowCount() > firstNew) {
        m_list->setFocus(Qt::OtherFocusReason);
        m_list->setCurrentIndex(m_model->index(firstNew, 0));
    }
}

void TSearchPagesDialog::Show(const TSearchResult& result) {
    // More stays off after an error, even if the result reports more.
    m_more->setEnabled(result.More && result.Error.isEmpty());
    if (!result.Error.isEmpty()) {
        m_status->setText(result.Error);
        // On an error, the result's hits are not listed and the earlier rows stay.
        return;
    }
    for (const TSearchHit& hit : result.Hits) {
        // A blank title falls back to the address; simplified joins a title's broken lines into
        // one.
        const QString title = hit.Title.trimmed().isEmpty() ? hit.URL : hit.Title.simplified();
        const QString project = ProjectName ? ProjectName(hit.ProjectIID) : QString();
        // A copy with empty marks and no escape function, used only in the spoken text below.
        const QString snippet = MarkSnippet(hit.Snippet, QString(), QString(), nullptr);
        auto* item = new QStandardItem(title);
        item->setData(hit.URL, HitAddressRole);
        item->setData(project, HitProjectRole);
        item->setData(MarkSnippet(hit.Snippet, QStringLiteral("<mark>"), QStringLiteral("</mark>"), &escaped),
                      HitSnippetRole);
        item->setToolTip(hit.URL);
        // What a screen reader says of the row: all that the row shows.
        QStringList spoken{title, hit.URL};
        if (!project.isEmpty()) spoken << tr("Project %1").arg(project);
        spoken << snippet.simplified();
        item->setData(spoken.join(QStringLiteral(", ")), Qt::AccessibleTextRole);
        m_model->appendRow(item);
        // Kept in step with the rows appended above.
        m_hits << hit;
    }
    // Counts every listed hit, not only this page: 50 and then 20 more, with no further page,
    // report 70 pages found.
    const int shown = int(m_hits.size());
    if (shown == 0) m_status->setText(tr("No stored page holds these words."));
    else if (result.More) m_status->setText(tr("The best %1 pages are shown; More Results adds the next ones.").arg(shown));
    else if (shown == 1) m_status->setText(tr("One page found."));
    else m_status->setText(tr("%1 pages found.").arg(shown));
}

void TSearchPagesDialog::OpenRow(const QModelIndex& index) {
    // Nothing happens for an invalid index, a row past m_hits, or when no OpenHit is set.
    if (!index.isValid() || index.row() >= m_hits.size() || !OpenHit) return;
    // The terms come from the stored query, so the words marked are those the hits were found for.
    OpenHit(m_hits.at(index.row()), DisplayedTerms(m_query));
}

}  // namespace quarrow::gui
