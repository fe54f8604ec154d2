#pragma once
// The Projects tab's tree. It shows ProjectTreeModel and hands what the
// user does with the mouse and keys to its owner: drags inside the tree are
// judged and carried out by CanDrop and Drop (a drop never copies and never
// removes anything by itself), the Del key asks for Delete, and a
// double-click on a Project asks for the pop-up menu's default command.
#include <QTreeView>

#include <functional>

namespace quarrow {
class TDVClass;
}

namespace quarrow::gui {

class ProjectTreeModel;

class ProjectTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit ProjectTreeView(QWidget* parent = nullptr);

    ProjectTreeModel* projectModel() const;
    quarrow::TDVClass* CurrentNode() const;
    void SelectNode(const quarrow::TDVClass* node);

    // Whether the dragged nodes may be dropped on target; ctrl: the Ctrl key is down.
    std::function<bool(const QList<TDVClass*>& dragged, TDVClass* target, bool ctrl)> CanDrop;
    std::function<void(const QList<TDVClass*>& dragged, TDVClass* target, bool ctrl)> Drop;
    std::function<void()> DeletePressed;
    std::function<void(TDVClass* node)> NodeDoubleClicked;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

signals:
    void FocusChanged();

private:
    // The node under the pointer and the nodes dragged, when the drop is allowed.
    TDVClass* DropTarget(const QDropEvent* event, QList<TDVClass*>& dragged) const;
};

}  // namespace quarrow::gui
