/*
 * A dock window that shows one line per engine client slot, followed by one line per page
 * renderer. SetLine, SetRenderLine, ClientsChanged and ShowIdle edit the text lists m_texts and
 * m_renderTexts. SetLine and SetRenderLine only start a 100 ms single-shot timer, while
 * ClientsChanged and ShowIdle call Show at once. Show copies both lists, connections first, into
 * the list model. Cancelling goes through the owner's SlotBusy and AbortSlot callbacks, from the
 * pop-up item or the Del key.
 */
#include "gui/progress/wnd_progress.h"

#include "config/ui_strings.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QStringListModel>
#include <QTimer>

namespace quarrow::gui {

TWndProgress::TWndProgress(QWidget* parent)
    : QDockWidget(tr("Download Progress"), parent),
      m_lines(new QStringListModel(this)),
      m_view(new QListView(this)),
      m_popup(new QMenu(this)),
      m_refresh(new QTimer(this)) {
    m_refresh->setObjectName("displayRefresh");  // tests wait for these before a screenshot
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(100);
    connect(m_refresh, &QTimer::timeout, this, &TWndProgress::Show);
    setObjectName("WndProgress");
    setAccessibleName(windowTitle());
    m_view->setObjectName("lbProgress");
    m_view->setAccessibleName(tr("Connections"));
    m_view->setModel(m_lines);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setUniformItemSizes(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // eventFilter takes the Del key pressed in the list.
    m_view->installEventFilter(this);
    setWidget(m_view);

    m_cancel = m_popup->addAction(tr("Cancel"));
    m_cancel->setObjectName("pmiCancel");
    connect(m_cancel, &QAction::triggered, this, [this] {
        // m_popupSlot was fixed when the menu opened, so Cancel acts on the row that was clicked.
        // Unlike Del, it asks for no confirmation and does not consult SlotBusy.
        if (m_popupSlot >= 0 && AbortSlot) AbortSlot(m_popupSlot);
    });
    connect(m_view, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        // A click on empty space gives an invalid index, which clears the current row and leaves
        // m_popupSlot at -1, so Cancel does nothing.
        const QModelIndex index = m_view->indexAt(at);
        m_view->setCurrentIndex(index);
        m_popupSlot = index.isValid() && index.row() < m_texts.size() ? index.row() : -1;  // renderers: no transfer
        m_popup->popup(m_view->viewport()->mapToGlobal(at));
    });
}

QString TWndProgress::Prefix(int slot) { return QStringLiteral("HTTP%1: ").arg(slot); }

QString TWndProgress::RenderPrefix(int index) { return QStringLiteral("Render %1: ").arg(index + 1); }

void TWndProgress::SetLine(int slot, const QString& text) {
    if (slot < 0) return;
    while (m_texts.size() <= slot) ClientsChanged(static_cast<int>(m_texts.size()), 1);
    m_texts[slot] = Prefix(slot) + text;
    if (!m_refresh->isActive()) m_refresh->start();
}

void TWndProgress::SetRenderLine(int index, const QString& address) {
    if (index < 0) return;
    const QString idle = QString::fromStdString(UIString(1));
    // Renderers between the known ones and index get idle lines with their own numbers.
    while (m_renderTexts.size() <= index)
        m_renderTexts.append(RenderPrefix(static_cast<int>(m_renderTexts.size())) + idle);
    m_renderTexts[index] = RenderPrefix(index) + (address.isEmpty() ? idle : address);
    if (!m_refresh->isActive()) m_refresh->start();
}

// Change 1 appends a line numbered with slot, whatever slot's position, so callers pass the
// current count. Change 2 keeps only the first slot lines. Any other value, or an out-of-range
// slot, changes nothing but still refreshes the list.
void TWndProgress::ClientsChanged(int slot, int change) {
    if (change == 1) m_texts.append(Prefix(slot) + QString::fromStdString(UIString(1)));
    else if (change == 2 && slot >= 0 && slot < m_texts.size()) m_texts.resize(slot);
    Show();
}

void TWndProgress::ShowIdle() {
    const QString idle = QString::fromStdString(UIString(1));
    for (int slot = 0; slot < m_texts.size(); ++slot) m_texts[slot] = Prefix(slot) + idle;
    for (int index = 0; index < m_renderTexts.size(); ++index) m_renderTexts[index] = RenderPrefix(index) + idle;
    Show();
}

void TWndProgress::Show() {
    m_refresh->stop();
    const QStringList shown = m_texts + m_renderTexts;
    // A new row count replaces the whole list. Otherwise only rows whose text differs are set, so
    // unchanged rows send no change signal and the selection stays.
    if (m_lines->rowCount() != shown.size()) {
        m_lines->setStringList(shown);
        return;
    }
    for (int row = 0; row < shown.size(); ++row) {
        const QModelIndex index = m_lines->index(row);
        if (m_lines->data(index).toString() != shown[row]) m_lines->setData(index, shown[row]);
    }
}

int TWndProgress::LineCount() const { return static_cast<int>(m_texts.size()); }

QString TWndProgress::Line(int slot) const { return slot >= 0 && slot < m_texts.size() ? m_texts[slot] : QString(); }

void TWndProgress::CancelSelected() {
    const QModelIndex index = m_view->currentIndex();
    // Only a connection row whose slot the owner reports busy leads to a question. Renderer rows,
    // idle slots and an unset SlotBusy do nothing.
    if (!index.isValid() || index.row() >= m_texts.size() || !SlotBusy || !SlotBusy(index.row())) return;
    const auto answer = QMessageBox::question(this, QString::fromStdString(UIString(6)),
                                              QString::fromStdString(UIString(59)));
    // The row number is the slot number, because connection rows come first and in slot order.
    if (answer == QMessageBox::Yes && AbortSlot) AbortSlot(index.row());
}

bool TWndProgress::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        CancelSelected();
        // Del is consumed even when nothing is cancelled, so the list never sees it.
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

void TWndProgress::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    // The callback runs only when the event is still accepted after the base handler.
    if (event->isAccepted() && OnClosedByUser) OnClosedByUser();
}

}  // namespace quarrow::gui
