/*
 * A dock window that collects log lines. Connection lines pass the pause and per-kind filters in
 * Params; plain lines are always taken. Every line first waits in m_waiting. Append starts a 100
 * ms single-shot timer, and Show moves all waiting lines into the list model in one insertion and,
 * when m_follow is set, selects the newest line. Lines, SaveToFile and Find read the model
 * together with the waiting lines, so a line that has arrived is never missed. The Settings menu
 * writes its check states straight into Params.
 */
#include "gui/log/log_window.h"

#include "config/settings.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

namespace quarrow::gui {

TLogWindow::TLogWindow(QWidget* parent)
    : QDockWidget(tr("Messages Window"), parent),
      m_lines(new QStringListModel(this)),
      m_view(new QListView(this)),
      m_menu(new QMenu(tr("&Settings"), this)),
      m_refresh(new QTimer(this)) {
    m_refresh->setObjectName("displayRefresh");  // tests wait for these before a screenshot
    // The timer is not restarted while it runs, so the first line of a burst sets the time: lines
    // at 0, 40 and 90 ms all appear together at 100 ms.
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(100);
    connect(m_refresh, &QTimer::timeout, this, &TLogWindow::Show);
    setObjectName("LogWindow");
    setAccessibleName(windowTitle());
    m_view->setObjectName("lbLog");
    m_view->setAccessibleName(tr("Messages"));
    m_view->setModel(m_lines);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setUniformItemSizes(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The pop-up shows the same menu that the menu bar holds.
    connect(m_view, &QListView::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_view->viewport()->mapToGlobal(at)); });

    m_menu->setObjectName("miLSettings");
    // The check marks come from the settings; setting them here changes nothing.
    AddCheck(m_menu, "miLTrack", tr("&Track"), Params.TrackLog, &Params.TrackLog);
    QAction* pause = m_menu->addAction(tr("&Pause"));
    pause->setObjectName("miLPause");
    pause->setCheckable(true);
    // Pause is the inverse of Params.UseLog: while it is checked, connection lines are dropped.
    pause->setChecked(!Params.UseLog);
    connect(pause, &QAction::toggled, this, [](bool on) { Params.UseLog = !on; });
    QMenu* filter = m_menu->addMenu(tr("Fi&lter"));
    filter->setObjectName("miLFilter");
    AddCheck(filter, "miLFConnect", tr("&Connect status"), Params.FConnect, &Params.FConnect);
    AddCheck(filter, "miLFProgress", tr("&Download progress"), Params.FProgress, &Params.FProgress);
    AddCheck(filter, "miLFDisconnect", tr("D&isconnect status"), Params.FDisconnect, &Params.FDisconnect);
    AddCheck(filter, "miLFDetails", tr("Detai&ls"), Params.FDetails, &Params.FDetails);
    m_menu->addSeparator();
    QAction* clear = m_menu->addAction(tr("Clea&r"), this, &TLogWindow::Clear);
    clear->setObjectName("miLClear");
    clear->setShortcut(Qt::Key_F8);
    QAction* save = m_menu->addAction(tr("&Save to file..."), this, &TLogWindow::SaveCommand);
    save->setObjectName("miLSave");
    QAction* find = m_menu->addAction(tr("&Find..."), this, [this] { FindCommand(false); });
    find->setObjectName("miLFind");
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    m_findNext = m_menu->addAction(tr("Find &Next"), this, [this] { FindCommand(true); });
    m_findNext->setObjectName("miLFindNext");
    m_findNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    m_findNext->setEnabled(false);
    m_menu->addSeparator();
    QAction* closeItem = m_menu->addAction(tr("&Close"), this, &QWidget::close);
    closeItem->setObjectName("miLClose");
    // These actions are also added to the dock itself with a widget-with-children context, so
    // their shortcuts work wherever focus is inside this window, and only there.
    for (QAction* a : {clear, save, find, m_findNext, closeItem}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }

    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar(body);
    bar->setObjectName("mmLog");
    // A non-native bar keeps the menu inside the dock instead of moving it to a platform menu bar.
    bar->setNativeMenuBar(false);
    bar->addMenu(m_menu);
    layout->setMenuBar(bar);
    layout->addWidget(m_view);
    setWidget(body);
}

// A checkable item whose toggles write straight into *setting; the pointer must stay valid as long
// as the action exists.
QAction* TLogWindow::AddCheck(QMenu* menu, const char* name, const QString& text, bool checked, bool* setting) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    a->setCheckable(true);
    a->setChecked(checked);
    connect(a, &QAction::toggled, this, [setting](bool on) { *setting = on; });
    return a;
}

void TLogWindow::AddConnectionLine(int slot, int kind, const QString& text) {
    // Kind 0 to 3 selects a filter flag by member pointer, so kind 1 checks Params.FProgress.
    static constexpr bool TParams::*kFilters[] = {&TParams::FConnect, &TParams::FProgress, &TParams::FDisconnect,
                                                  &TParams::FDetails};
    // Out-of-range kinds return before the table is indexed.
    if (!Params.UseLog || kind < 0 || kind > 3 || !(Params.*kFilters[kind])) return;
    Append(QStringLiteral("HTTP%1: ").arg(slot) + text);
    // The wish to follow is kept until the next Show, so a batch selects its last line once.
    m_follow = m_follow || Params.TrackLog;
    // The count includes the waiting lines and the line just added, and reaching the limit empties
    // everything, including that line. With LogLimit 1000 and 999 lines held, the new line makes
    // 1000 and the log is cleared.
    if (m_lines->rowCount() + m_waiting.size() >= Params.LogLimit) Clear();
}

void TLogWindow::AddPlainLine(const QString& text) { Append(text); }

void TLogWindow::Append(const QString& line) {
    m_waiting.append(line);
    if (!m_refresh->isActive()) m_refresh->start();
}

void TLogWindow::Show() {
    // Stopping the timer first means a direct call, from SelectedLine or Find, also cancels the
    // pending delayed one.
    m_refresh->stop();
    if (!m_waiting.isEmpty()) {
        const int row = m_lines->rowCount();
        // One insertRows call for the whole batch, then one setData per row.
        m_lines->insertRows(row, static_cast<int>(m_waiting.size()));
        for (int i = 0; i < m_waiting.size(); ++i) m_lines->setData(m_lines->index(row + i), m_waiting[i]);
        m_waiting.clear();
    }
    if (m_follow && m_lines->rowCount() > 0) m_view->setCurrentIndex(m_lines->index(m_lines->rowCount() - 1));
    m_follow = false;
}

QStringList TLogWindow::Lines() const { return m_lines->stringList() + m_waiting; }

int TLogWindow::SelectedLine() const {
    // Waiting lines go in first, so the row number refers to the list as shown.
    const_cast<TLogWindow*>(this)->Show();
    const QModelIndex index = m_view->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void TLogWindow::Clear() {
    // Dropping the waiting lines too means a timer that is still pending shows nothing.
    m_waiting.clear();
    m_follow = false;
    m_lines->setStringList({});
}

bool TLogWindow::SaveToFile(const QString& fileName, QString* error) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = file.errorString();
        return false;
    }
    QByteArray text;
    // Lines are encoded as UTF-8, and each one, the last included, ends with CR LF.
    for (const QString& line : Lines()) text += line.toUtf8() + "\r\n";
    // A short write or a failed flush both fail, with QFile's error text.
    if (file.write(text) != text.size() || !file.flush()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool TLogWindow::Find(const QString& text, bool next) {
    if (text.isEmpty()) return false;
    Show();
    // With nothing selected SelectedLine is -1, so the search starts at row 0; next moves past a
    // selection only when there is one. With row 5 selected, Find starts at 5 and Find Next at 6.
    int from = std::max(0, SelectedLine());
    if (next && SelectedLine() >= 0) from = SelectedLine() + 1;
    // After Show nothing is waiting, so these rows match the model's indexes.
    const QStringList lines = Lines();
    for (int i = from; i < lines.size(); ++i) {
        if (lines[i].contains(text, Qt::CaseInsensitive)) {
            m_view->setCurrentIndex(m_lines->index(i));
            m_view->scrollTo(m_lines->index(i));
            return true;
        }
    }
    return false;
}

// The dialog offers the last search text; Cancel keeps it. An empty text disables Find Next, and
// Find returns false for it.
void TLogWindow::FindCommand(bool next) {
    if (!next) {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, tr("Find in Log"), tr("Text to Find:"), QLineEdit::Normal, m_searchText, &ok);
        if (!ok) return;
        m_searchText = text;
        m_findNext->setEnabled(!m_searchText.isEmpty());
    }
    Find(m_searchText, next);
}

void TLogWindow::SaveCommand() {
    QFileDialog dialog(this, tr("Save log"), QString(), tr("Log files (*.log);;All files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("log");
    // Returns silently when the dialog is cancelled or gives no file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString error;
    if (!SaveToFile(dialog.selectedFiles().first(), &error))
        QMessageBox::warning(this, tr("Save log"),
                             tr("The log could not be saved to %1: %2").arg(dialog.selectedFiles().first(), error));
}

void TLogWindow::closeEvent(QCloseEvent* event) {
    // The callback runs only when the event is still accepted after the base handler.
    QDockWidget::closeEvent(event);
    if (event->isAccepted() && OnClosedByUser) OnClosedByUser();
}

}  // namespace quarrow::gui
