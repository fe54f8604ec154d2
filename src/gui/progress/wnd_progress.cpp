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
    m_view->installEventFilter(this);
    setWidget(m_view);

    m_cancel = m_popup->addAction(tr("Cancel"));
    m_cancel->setObjectName("pmiCancel");
    connect(m_cancel, &QAction::triggered, this, [this] {
        if (m_popupSlot >= 0 && AbortSlot) AbortSlot(m_popupSlot);
    });
    connect(m_view, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_view->indexAt(at);
        m_view->setCurrentIndex(index);
        m_popupSlot = index.isValid() ? index.row() : -1;
        m_popup->popup(m_view->viewport()->mapToGlobal(at));
    });
}

QString TWndProgress::Prefix(int slot) { return QStringLiteral("HTTP%1: ").arg(slot); }

void TWndProgress::SetLine(int slot, const QString& text) {
    if (slot < 0) return;
    while (m_texts.size() <= slot) ClientsChanged(static_cast<int>(m_texts.size()), 1);
    m_texts[slot] = Prefix(slot) + text;
    if (!m_refresh->isActive()) m_refresh->start();
}

void TWndProgress::ClientsChanged(int slot, int change) {
    if (change == 1) m_texts.append(Prefix(slot) + QString::fromStdString(UIString(1)));
    else if (change == 2 && slot >= 0 && slot < m_texts.size()) m_texts.resize(slot);
    Show();
}

void TWndProgress::ShowIdle() {
    const QString idle = QString::fromStdString(UIString(1));
    for (int slot = 0; slot < m_texts.size(); ++slot) m_texts[slot] = Prefix(slot) + idle;
    Show();
}

void TWndProgress::Show() {
    m_refresh->stop();
    if (m_lines->rowCount() != m_texts.size()) {
        m_lines->setStringList(m_texts);
        return;
    }
    for (int row = 0; row < m_texts.size(); ++row) {
        const QModelIndex index = m_lines->index(row);
        if (m_lines->data(index).toString() != m_texts[row]) m_lines->setData(index, m_texts[row]);
    }
}

int TWndProgress::LineCount() const { return static_cast<int>(m_texts.size()); }

QString TWndProgress::Line(int slot) const { return slot >= 0 && slot < m_texts.size() ? m_texts[slot] : QString(); }

void TWndProgress::CancelSelected() {
    const QModelIndex index = m_view->currentIndex();
    if (!index.isValid() || !SlotBusy || !SlotBusy(index.row())) return;
    const auto answer = QMessageBox::question(this, QString::fromStdString(UIString(6)),
                                              QString::fromStdString(UIString(59)));
    if (answer == QMessageBox::Yes && AbortSlot) AbortSlot(index.row());
}

bool TWndProgress::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        CancelSelected();
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

void TWndProgress::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    if (event->isAccepted() && OnClosedByUser) OnClosedByUser();
}

}  // namespace quarrow::gui
