#include "gui/progress/wnd_progress.h"

#include "config/ui_strings.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QStringListModel>

namespace quarrow::gui {

TWndProgress::TWndProgress(QWidget* parent)
    : QDockWidget(tr("Download Progress"), parent),
      m_lines(new QStringListModel(this)),
      m_view(new QListView(this)),
      m_popup(new QMenu(this)) {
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
    while (m_lines->rowCount() <= slot) ClientsChanged(m_lines->rowCount(), 1);
    m_lines->setData(m_lines->index(slot), Prefix(slot) + text);
}

void TWndProgress::ClientsChanged(int slot, int change) {
    if (change == 1) {
        const int row = m_lines->rowCount();
        m_lines->insertRows(row, 1);
        m_lines->setData(m_lines->index(row), Prefix(slot) + QString::fromStdString(UIString(1)));
    } else if (change == 2 && slot >= 0 && slot < m_lines->rowCount()) {
        m_lines->removeRows(slot, m_lines->rowCount() - slot);
    }
}

int TWndProgress::LineCount() const { return m_lines->rowCount(); }

QString TWndProgress::Line(int slot) const { return m_lines->data(m_lines->index(slot)).toString(); }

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
