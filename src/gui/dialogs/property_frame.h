#pragma once
// The frame the property dialogs share: a category tree on the left, a
// caption bar (the node's path and, at its right, the page's hint) over one
// page per category, and OK and Cancel. Group nodes without a page of their
// own show their first child, or an empty page when the user came up to
// them from one of their children.
#include <QDialog>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace quarrow::gui {

class PropertyFrame : public QDialog {
    Q_OBJECT
public:
    explicit PropertyFrame(QWidget* parent, const QString& caption);

    // Adds a node under parent (nullptr: top level). page null makes a group
    // node; hint is shown at the right of the caption bar.
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, QWidget* page, const QString& hint);
    // The node at an absolute index (depth first, as added).
    QTreeWidgetItem* Node(int index) const;
    int NodeIndex(const QTreeWidgetItem* node) const;
    int CurrentIndex() const;
    void SelectNode(int index);
    void CollapseAll();

    QTreeWidget* tree() const { return m_tree; }
    QLabel* captionBar() const { return m_caption; }
    QLabel* hintLabel() const { return m_hint; }
    QWidget* currentPage() const;
    // Puts widget left of OK and Cancel (a gauge, a status line).
    void AddStatusWidget(QWidget* widget);

protected:
    // Called after a node has been selected and its page shown.
    virtual void NodeSelected(int index) { (void)index; }

private:
    void selectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);

    QTreeWidget* m_tree;
    QLabel* m_caption;
    QLabel* m_hint;
    QStackedWidget* m_pages;
    QWidget* m_emptyPage;
    QHBoxLayout* m_bottom;
    QList<QTreeWidgetItem*> m_nodes;
    bool m_redirecting = false;
};

// Numbers typed into fields: the value, or fallback when the text is not a number.
int NumberOr(const QString& text, int fallback);

}  // namespace quarrow::gui
