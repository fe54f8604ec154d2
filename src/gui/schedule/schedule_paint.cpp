/*
 * Draws one time scale, chosen by SetKind, with a pin for each Project whose When belongs to that
 * scale, and lets the user reschedule by dragging. A pin can be pressed and dragged along the
 * scale, or one Project can be dragged in from the project tree. During either drag, m_dragged,
 * m_fromTree, m_outside and m_dragX hold the state, paintEvent draws from it, and EndDrag clears
 * it. A release or drop stores the place with StorePlace, reports the Project through Changed and
 * rebuilds the pin list. Releasing a pin outside the widget sets When to manual.
 */
#include "gui/schedule/schedule_paint.h"

#include "gui/projects/project_tree_model.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "schedule/schedule_rules.h"

#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace quarrow::gui {

namespace {

constexpr int kMarkerTop = 20;  // above the axis
constexpr int kTickHeight = 5;

}  // namespace

SchedulePaint::SchedulePaint(ProjectTreeModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName("Paint");
    setAccessibleName(tr("Time scale"));
    setMouseTracking(true);
    setAcceptDrops(true);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setMinimumSize(320, fontMetrics().height() + 2 + kMarkerTop + 16);
}

void SchedulePaint::SetKind(ScaleKind kind) {
    m_kind = kind;
    Rebuild();
}

void SchedulePaint::Rebuild() {
    m_shown.clear();
    for (const auto& folder : m_model->tree().Folders) {
        folder->ForEachNode([&](TDVClass& node) {
            auto* project = dynamic_cast<TDClass*>(&node);
            // When holds the scale kind plus one; for example, kind value 0 shows Projects whose
            // When is 1.
            if (project && project->When == static_cast<int>(m_kind) + 1) m_shown.push_back(project);
        });
    }
    // A dragged Project that left the tree meanwhile is no longer dragged.
    if (m_dragged && !InTree(m_dragged)) EndDrag();
    update();
}

ScaleGeometry SchedulePaint::Geometry() const {
    // Recomputed from the current size and font on each call, so markers follow resizes.
    return ScaleGeometry(m_kind, width(), height(), fontMetrics().height());
}

QRect SchedulePaint::MarkerRect(const TDClass& project) const {
    const ScaleGeometry g = Geometry();
    return QRect(g.MarkerX(PlaceOf(project, m_kind)), g.Baseline - kMarkerTop, kMarkerWidth, kMarkerHeight);
}

TDClass* SchedulePaint::MarkerAt(const QPoint& at) const {
    // When pins overlap, the first one in m_shown order whose rectangle holds the point wins.
    for (TDClass* project : m_shown)
        if (MarkerRect(*project).contains(at)) return project;
    return nullptr;
}

void SchedulePaint::Point(const TDClass* project, const QString& schedule) {
    setToolTip(project ? QString::fromStdString(project->Caption) + '\n' + schedule : QString());
    if (Pointing) Pointing(project, schedule);
}

void SchedulePaint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ScaleGeometry g = Geometry();
    PaintScale(painter, g);
    for (const TDClass* project : m_shown) {
        if (project == m_dragged && !m_fromTree) continue;  // drawn at the drag position below
        const QRect r = MarkerRect(*project);
        PaintMarker(painter, r.x(), r.y(), false);
    }
    if (!m_dragged) return;
    if (m_outside) {
        // Still drawn where it was, as a schedule about to go.
        if (!m_fromTree) PaintMarker(painter, MarkerRect(*m_dragged).x(), g.Baseline - kMarkerTop, true);
        return;
    }
    // -1 means no position on the scale has been computed yet, so nothing is drawn.
    if (m_dragX < 0) return;
    PaintMarker(painter, m_dragX, g.Baseline - kMarkerTop, false);
    // The dotted line runs from above the pin down to just below the axis at the pin's centre. The
    // rectangle outlines the dragged pin.
    const int lineX = m_dragX + kMarkerWidth / 2;
    painter.setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
    painter.drawLine(lineX, g.Baseline - 25, lineX, g.Baseline + 2);
    painter.drawRect(QRect(m_dragX - 2, g.Baseline - kMarkerTop - 2, kMarkerWidth + 3, kMarkerHeight + 3));
}

void SchedulePaint::PaintScale(QPainter& painter, const ScaleGeometry& g) const {
    painter.setPen(palette().color(QPalette::Text));
    painter.drawLine(g.AxisLeft(), g.Baseline, g.AxisRight(), g.Baseline);
    const QFontMetrics metrics = fontMetrics();
    // Numbers are measured as two digits so that 1 to 9 are skipped like 10 to 99.
    const bool numbers = m_kind == ScaleKind::Daily || m_kind == ScaleKind::Monthly;
    // Starts far to the left so that the first label is not taken as overlapping an earlier one.
    int lastRight = -1000;
    for (int tick = 0; tick < g.Ticks; ++tick) {
        const int x = g.AxisLeft() + g.Spacing * tick;
        painter.drawLine(x, g.Baseline, x, g.Baseline - kTickHeight);
        // Ticks from Slots() onward get a mark but no label.
        if (tick >= g.Slots()) continue;
        const QString label = TickLabel(m_kind, tick);
        const int measured = metrics.horizontalAdvance(numbers ? QStringLiteral("00") : label);
        const int left = x - measured / 2;
        // A label is skipped if it would start within 2 pixels of the right edge of the last label
        // drawn. For example, daily labels 1 and 2 are both measured as "00", so they are spaced
        // like 10 and 11.
        if (left <= lastRight + 2) continue;
        lastRight = left + measured;
        const QRect box(left, g.Baseline + 1, measured, metrics.height());
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, label);
    }
}

// A pin: a stem on the axis under a round head; red when letting go removes it.
void SchedulePaint::PaintMarker(QPainter& painter, int x, int y, bool removing) const {
    // save and restore keep the antialiasing, pen and brush from carrying over into the scale and
    // the other pins.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = removing ? QColor(200, 40, 40) : palette().color(QPalette::Highlight);
    const qreal mid = x + kMarkerWidth / 2.0;
    painter.setPen(QPen(colour.darker(130), 1.5));
    painter.drawLine(QPointF(mid, y + kMarkerWidth - 1), QPointF(mid, y + kMarkerHeight));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(x + 0.5, y + 0.5, kMarkerWidth - 1, kMarkerWidth - 1));
    if (removing) {
        painter.setPen(QPen(Qt::white, 1.2));
        painter.drawLine(QPointF(x + 2, y + 2), QPointF(x + kMarkerWidth - 2, y + kMarkerWidth - 2));
        painter.drawLine(QPointF(x + kMarkerWidth - 2, y + 2), QPointF(x + 2, y + kMarkerWidth - 2));
    }
    painter.restore();
}

void SchedulePaint::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    TDClass* project = MarkerAt(event->position().toPoint());
    if (!project) return;
    m_dragged = project;
    m_fromTree = false;
    m_outside = false;
    // m_startX keeps where the pin began, so a release that did not move it can be recognised.
    m_dragX = m_startX = MarkerRect(*project).x();
    // m_offset keeps the grabbed point under the pointer. For example, a press 3 pixels right of
    // the pin's left edge keeps that 3-pixel gap while dragging.
    m_offset = event->position().toPoint().x() - m_dragX;
    Point(project, ScheduleText(*project, m_kind));
    update();
}

void SchedulePaint::DragTo(int pointerX) {
    const ScaleGeometry g = Geometry();
    // ClampX keeps the pin on the axis, and PlaceAt turns that pixel into a place on the scale.
    m_dragX = g.ClampX(pointerX - m_offset);
    const ScalePlace place = g.PlaceAt(m_dragX);
    // Dropped in from the tree, the fields the scale cannot show become 0.
    const int hour = m_fromTree ? 0 : m_dragged->Hour, minute = m_fromTree ? 0 : m_dragged->Minute;
    Point(m_dragged, ScheduleText(m_kind, place, hour, minute));
    update();
}

void SchedulePaint::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Handles only a pin drag started by a press, while the left button is still held. Drags from
    // the tree arrive through the drag events instead.
    if (m_dragged && !m_fromTree && (event->buttons() & Qt::LeftButton)) {
        m_outside = !rect().contains(at);
        if (m_outside) {
            // -1 means the pin has no position on the scale; paintEvent and mouseReleaseEvent both
            // check for it.
            m_dragX = -1;
            Point(m_dragged, QString());
            update();
        } else {
            DragTo(at.x());
        }
        return;
    }
    TDClass* project = MarkerAt(at);
    Point(project, project ? ScheduleText(*project, m_kind) : QString());
}

void SchedulePaint::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A double-click sets this flag so that the release ending that click neither stores nor moves
    // anything.
    if (m_ignoreRelease) {
        m_ignoreRelease = false;
        return;
    }
    // Drags from the tree finish in dropEvent, not here.
    if (!m_dragged || m_fromTree) return;
    TDClass* project = m_dragged;
    // A click that moved nothing leaves the schedule as it was (the pixel
    // may stand for more than one minute).
    if (m_outside) project->When = kWhenManually;
    else if (m_dragX >= 0 && m_dragX != m_startX) StorePlace(*project, m_kind, Geometry().PlaceAt(m_dragX), false);
    // The drag state is cleared before Changed runs, so the callback sees no drag in progress.
    EndDrag();
    if (Changed) Changed(*project);
    Rebuild();
    Point(nullptr, QString());
}

void SchedulePaint::mouseDoubleClickEvent(QMouseEvent* event) {
    TDClass* project = MarkerAt(event->position().toPoint());
    // A double-click ends any drag that its first press started.
    EndDrag();
    if (!project) return;
    m_ignoreRelease = true;
    // After the click has ended: a dialog opened inside it would get its release.
    QTimer::singleShot(0, this, [this, project] {
        m_ignoreRelease = false;
        // The Project is checked against the tree again, because it may have been removed before
        // this deferred call runs.
        if (OpenProperties && InTree(project)) OpenProperties(*project);
        Rebuild();
    });
}

// Compares addresses only and visits every node of every folder. A null project is never found.
bool SchedulePaint::InTree(const TDClass* project) const {
    bool found = false;
    for (const auto& folder : m_model->tree().Folders)
        folder->ForEachNode([&](TDVClass& node) { found = found || &node == project; });
    return found;
}

void SchedulePaint::EndDrag() {
    m_dragged = nullptr;
    m_fromTree = false;
    m_outside = false;
    m_dragX = -1;
    update();
}

TDClass* SchedulePaint::DraggedProject(const QDropEvent* event) const {
    const QList<TDVClass*> nodes = m_model->DraggedNodes(event->mimeData());
    // Exactly one dragged node is accepted, and it must be a Project. Several nodes, or a folder,
    // give null.
    return nodes.size() == 1 ? dynamic_cast<TDClass*>(nodes.front()) : nullptr;
}

// Only one Project of this window's own tree is taken; folders and other
// programs' drags are refused.
void SchedulePaint::dragEnterEvent(QDragEnterEvent* event) {
    TDClass* project = DraggedProject(event);
    if (!project) return event->ignore();
    m_dragged = project;
    m_fromTree = true;
    m_outside = false;
    // A drag from the tree has no grab point, so the pin is centred on the pointer.
    m_offset = kMarkerWidth / 2;
    event->acceptProposedAction();
    DragTo(event->position().toPoint().x());
}

void SchedulePaint::dragMoveEvent(QDragMoveEvent* event) {
    // Refuses the move when the enter event turned the drag down or when a pin drag is under way.
    if (!m_dragged || !m_fromTree) return event->ignore();
    event->acceptProposedAction();
    DragTo(event->position().toPoint().x());
}

void SchedulePaint::dragLeaveEvent(QDragLeaveEvent*) {
    EndDrag();
    Point(nullptr, QString());
}

void SchedulePaint::dropEvent(QDropEvent* event) {
    TDClass* project = DraggedProject(event);
    // The drop must carry the same Project that was accepted on enter; anything else ends the drag
    // with nothing changed.
    if (!project || project != m_dragged) {
        EndDrag();
        return event->ignore();
    }
    // The position is recomputed from the drop point first, so the place stored is where the
    // pointer let go.
    DragTo(event->position().toPoint().x());
    // The last argument is true only here, for a drop from the tree, and false for a pin dragged
    // along the scale.
    StorePlace(*project, m_kind, Geometry().PlaceAt(m_dragX), true);
    // The tree's model removes no rows when a drag ends, so the node stays.
    event->acceptProposedAction();
    EndDrag();
    if (Changed) Changed(*project);
    Rebuild();
    Point(nullptr, QString());
}

}  // namespace quarrow::gui
