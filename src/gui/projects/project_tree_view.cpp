#include "gui/projects/project_tree_view.h"

#include "gui/projects/project_tree_model.h"
#include "projects/project.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quarrow::gui {

ProjectTreeView::ProjectTreeView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setUniformRowHeights(true);  // keeps large trees quick to lay out
    // A long caption loses its middle, so a download's counts at the end stay in sight.
    setTextElideMode(Qt::ElideMiddle);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragEnabled(true);
    setAcceptDrops(true);
    // A drop lands on a node, never between two: no line between rows.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

ProjectTreeModel* ProjectTreeView::projectModel() const { return qobject_cast<ProjectTreeModel*>(model()); }

TDVClass* ProjectTreeView::CurrentNode() const {
    return projectModel() && currentIndex().isValid() ? projectModel()->NodeOf(currentIndex()) : nullptr;
}

void ProjectTreeView::SelectNode(const TDVClass* node) {
    const QModelIndex index = projectModel() ? projectModel()->IndexOf(node) : QModelIndex();
    if (!index.isValid()) {
        setCurrentIndex({});
        clearSelection();
        return;
    }
    setCurrentIndex(index);
    scrollTo(index);
}

TDVClass* ProjectTreeView::DropTarget(const QDropEvent* event, QList<TDVClass*>& dragged) const {
    if (!projectModel()) return nullptr;
    dragged = projectModel()->DraggedNodes(event->mimeData());
    const QModelIndex over = indexAt(event->position().toPoint());
    TDVClass* target = projectModel()->NodeOf(over);
    if (dragged.isEmpty() || !target) return nullptr;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    return CanDrop && CanDrop(dragged, target, ctrl) ? target : nullptr;
}

void ProjectTreeView::dragEnterEvent(QDragEnterEvent* event) {
    // Only nodes of this tree come in (the drag names this process and this
    // tree); where they may land is judged on the move.
    if (projectModel() && !projectModel()->DraggedNodes(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ProjectTreeView::dragMoveEvent(QDragMoveEvent* event) {
    QTreeView::dragMoveEvent(event);  // scrolls near the edges; the rule below decides
    QList<TDVClass*> dragged;
    if (DropTarget(event, dragged)) {
        event->setDropAction(Qt::MoveAction);
        event->accept(visualRect(indexAt(event->position().toPoint())));
    } else {
        event->ignore();
    }
}

void ProjectTreeView::dropEvent(QDropEvent* event) {
    stopAutoScroll();
    setState(NoState);
    QList<TDVClass*> dragged;
    TDVClass* target = DropTarget(event, dragged);
    if (!target) {
        event->ignore();
        return;
    }
    Drop(dragged, target, event->modifiers() & Qt::ControlModifier);
    // The drop has moved the nodes; the drag must not remove anything after it.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void ProjectTreeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && state() != EditingState && DeletePressed) {
        DeletePressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ProjectTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    TDVClass* node = projectModel() ? projectModel()->NodeOf(indexAt(event->position().toPoint())) : nullptr;
    if (node && node->Kind == kKindProject && NodeDoubleClicked) {
        NodeDoubleClicked(node);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void ProjectTreeView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    emit FocusChanged();
}

void ProjectTreeView::focusOutEvent(QFocusEvent* event) {
    QTreeView::focusOutEvent(event);
    emit FocusChanged();
}

}  // namespace quarrow::gui
