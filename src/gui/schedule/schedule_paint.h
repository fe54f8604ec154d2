#pragma once
// The schedule manager's paint box: the time scale of one kind of schedule
// with a marker for every Project of that kind. Pointing at a marker names
// its Project and time; dragging a marker along the scale moves the
// schedule, dragging it out of the box and letting go removes it; a Project
// dragged in from the Projects tab is scheduled where it is dropped; a
// double-click asks for the Project's properties.
#include "gui/schedule/schedule_scale.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace quarrow {
class TDClass;
}

namespace quarrow::gui {

class ProjectTreeModel;

class SchedulePaint : public QWidget {
    Q_OBJECT
public:
    SchedulePaint(ProjectTreeModel* model, QWidget* parent = nullptr);

    void SetKind(ScaleKind kind);
    ScaleKind Kind() const { return m_kind; }
    // Takes the Projects of the shown kind from the tree again, in tree order.
    void Rebuild();
    const std::vector<TDClass*>& Shown() const { return m_shown; }
    ScaleGeometry Geometry() const;
    // The marker's rectangle in the box.
    QRect MarkerRect(const TDClass& project) const;

    // The Project pointed at (or dragged) and its schedule text, or the
    // drag position's; null and empty when the pointer is over no marker.
    std::function<void(const TDClass* project, const QString& schedule)> Pointing;
    // A Project's schedule was changed or removed here.
    std::function<void(TDClass& project)> Changed;
    // A marker was double-clicked.
    std::function<void(TDClass& project)> OpenProperties;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TDClass* MarkerAt(const QPoint& at) const;
    bool InTree(const TDClass* project) const;
    TDClass* DraggedProject(const QDropEvent* event) const;
    // Moves the drag line to the pointer's x and names the place it means.
    void DragTo(int pointerX);
    void EndDrag();
    void Point(const TDClass* project, const QString& schedule);
    void PaintScale(class QPainter& painter, const ScaleGeometry& g) const;
    void PaintMarker(QPainter& painter, int x, int y, bool removing) const;

    ProjectTreeModel* m_model;
    ScaleKind m_kind = ScaleKind::Daily;
    std::vector<TDClass*> m_shown;
    TDClass* m_dragged = nullptr;  // the marker being dragged, or the Project dragged in
    bool m_fromTree = false;       // the drag came from the Projects tab
    bool m_outside = false;        // the pointer left the box: letting go removes the schedule
    bool m_ignoreRelease = false;  // the release after a double-click
    int m_dragX = -1;              // the dragged marker's left edge, -1 when none is shown
    int m_startX = -1;             // where the dragged marker stood
    int m_offset = 0;              // the pointer's x inside the dragged marker
};

}  // namespace quarrow::gui
