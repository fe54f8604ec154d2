/*
 * Builds the schedule manager dock: a column holding the kind list and the two pointing labels,
 * beside a SchedulePaint that takes the remaining width. The paint box's callbacks are bound to
 * the labels and to this window's own callbacks. Every change signal of the Project tree model
 * triggers Rebuild, which only reaches the paint box while the window is visible. showEvent
 * rebuilds, so a hidden window catches up when it is shown.
 */
#include "gui/schedule/wnd_sched_man.h"

#include "gui/projects/project_tree_model.h"
#include "gui/schedule/schedule_paint.h"
#include "projects/project.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quarrow::gui {

TwndSchedMan::TwndSchedMan(ProjectTreeModel* model, QWidget* parent)
    : QDockWidget(tr("Schedule manager"), parent), m_model(model) {
    setObjectName("wndSchedMan");
    setAccessibleName(windowTitle());
    // The kind and the two labels on the left, the scale beside them: the
    // bottom panel is wide and low.
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(8);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    m_cbWhen = new QComboBox(body);
    m_cbWhen->setObjectName("cbWhen");
    m_cbWhen->setAccessibleName(tr("Kind of schedule"));
    m_cbWhen->addItems({tr("Daily schedule"), tr("Weekly schedule"), tr("Monthly schedule"), tr("Yearly schedule")});
    m_lblPrj = new QLabel(tr("Project name:"), body);
    m_lblPrj->setObjectName("lblPrj");
    m_lblSch = new QLabel(tr("Scheduled to:"), body);
    m_lblSch->setObjectName("lblSch");
    m_prjCaption = m_lblPrj->text() + ' ';
    m_schCaption = m_lblSch->text() + ' ';
    // Sized for the caption plus a long sample schedule, so the labels keep their width as the
    // pointed text changes.
    const int labelWidth = m_lblSch->fontMetrics().horizontalAdvance(m_schCaption + "Wed Day 31, 23:59");
    for (QLabel* label : {m_lblPrj, m_lblSch}) {
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(std::max(labelWidth, m_cbWhen->sizeHint().width()));
    }
    // Matches the labels' fixed width, so the column's three rows line up.
    m_cbWhen->setFixedWidth(m_lblPrj->width());
    column->addWidget(m_cbWhen);
    column->addWidget(m_lblPrj);
    column->addWidget(m_lblSch);
    column->addStretch(1);
    row->addLayout(column);
    m_paint = new SchedulePaint(model, body);
    row->addWidget(m_paint, 1);
    setWidget(body);

    connect(m_cbWhen, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_paint->SetKind(static_cast<ScaleKind>(std::max(0, index))); });
    m_paint->Pointing = [this](const TDClass* project, const QString& schedule) { ShowPointed(project, schedule); };
    m_paint->Changed = [this](TDClass& project) {
        if (ScheduleChanged) ScheduleChanged(project);
    };
    m_paint->OpenProperties = [this](TDClass& project) {
        // Without a handler, the double-click does nothing.
        if (!OpenProperties) return;
        // A floating window would stand over the dialog.
        const bool hide = isFloating() && isVisible();
        // The window is shown again once OpenProperties returns; a docked window is left as it is.
        if (hide) this->hide();
        OpenProperties(project);
        if (hide) show();
    };
    // The tree's changes (Properties, Delete, paste, a started Project that
    // was scheduled once) reach the scale.
    connect(model, &QAbstractItemModel::rowsInserted, this, &TwndSchedMan::Rebuild);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TwndSchedMan::Rebuild);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TwndSchedMan::Rebuild);
    connect(model, &QAbstractItemModel::dataChanged, this, &TwndSchedMan::Rebuild);
    connect(model, &QAbstractItemModel::modelReset, this, &TwndSchedMan::Rebuild);
    // Starts both labels with their bare captions.
    ShowPointed(nullptr, QString());
}

void TwndSchedMan::Rebuild() {
    // Skipped while hidden; showEvent rebuilds on the next show.
    if (isVisible()) m_paint->Rebuild();
}

void TwndSchedMan::ShowPointed(const TDClass* project, const QString& schedule) {
    // A null project leaves the caption alone, as when the pointer is over no marker.
    m_lblPrj->setText(m_prjCaption + (project ? QString::fromStdString(project->Caption) : QString()));
    m_lblSch->setText(m_schCaption + schedule);
}

void TwndSchedMan::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    m_paint->Rebuild();
}

void TwndSchedMan::closeEvent(QCloseEvent* event) {
    QDockWidget::closeEvent(event);
    // Only a close that was accepted reports to the owner.
    if (event->isAccepted() && OnClosedByUser) OnClosedByUser();
}

}  // namespace quarrow::gui
