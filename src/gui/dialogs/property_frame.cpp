/*
 * Builds the frame the property dialogs share: a category tree of fixed width, a caption bar with
 * the node's path and hint, a stack of pages that starts with an empty placeholder, and an OK and
 * Cancel row. AddNode appends each node to m_nodes in the order it is added, keeping its hint
 * under Qt::UserRole and its page under kPageRole; the absolute indices that Node, NodeIndex,
 * SelectNode and NodeSelected use are positions in that list. Every change of the current tree
 * item runs selectionChanged, which may move on from a group node to its first child, then updates
 * the caption bar and the page, and finally calls the NodeSelected hook.
 */
#include "gui/dialogs/property_frame.h"

#include "gui/extras/language_components.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quarrow::gui {

namespace {
// One above Qt::UserRole, because UserRole already holds the node's hint text.
constexpr int kPageRole = Qt::UserRole + 1;
}

// Inserting at 0 puts the widget before the stretch, so it sits at the far left and, with stretch
// 1, shares the free width with that stretch. A second call would land left of the first.
void PropertyFrame::AddStatusWidget(QWidget* widget) {
    widget->setParent(this);
    m_bottom->insertWidget(0, widget, 1);
}

// Surrounding blanks are ignored, so NumberOr(" 12 ", 5) gives 12, while NumberOr("12a", 5) gives
// 5.
int NumberOr(const QString& text, int fallback) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

PropertyFrame::PropertyFrame(QWidget* parent, const QString& caption) : QDialog(parent) {
    setWindowTitle(caption);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName("tvCategories");
    m_tree->setAccessibleName("Categories");
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree keeps this width when the dialog is resized; the right column takes the extra width
    // through its stretch factor of 1.
    m_tree->setFixedWidth(180);
    // A category tree: the language template lists its nodes.
    m_tree->setProperty("Tag", kCategoryTreeTag);

    // autoFillBackground is needed for the Window colour to be painted; both colours come from the
    // bar's own palette, so they follow the current style.
    auto* bar = new QWidget(this);
    bar->setObjectName("pnlCaption");
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::BrightText));
    bar->setPalette(pal);
    m_caption = new QLabel(bar);
    m_caption->setObjectName("lblCaption");
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_hint = new QLabel(bar);
    m_hint->setObjectName("lblHint");
    m_hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The path is never cut; a long hint gives way.
    m_caption->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 4, 6, 4);
    barLayout->addWidget(m_caption);
    barLayout->addSpacing(12);
    barLayout->addWidget(m_hint, 1);

    m_pages = new QStackedWidget(this);
    // The placeholder is the first page of the stack. It is shown for nodes that have no page and
    // for a group node reached from one of its children.
    m_emptyPage = new QLabel("Select a subcategory to display", m_pages);
    m_emptyPage->setObjectName("pgEmpty");
    static_cast<QLabel*>(m_emptyPage)->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_emptyPage);

    auto* right = new QVBoxLayout;
    right->addWidget(bar);
    right->addWidget(m_pages, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addLayout(right, 1);

    // accept and reject are virtual in QDialog, so a subclass's accept() override is the one that
    // runs on OK.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The stretch comes first so OK and Cancel stay at the right.
    m_bottom = new QHBoxLayout;
    m_bottom->addStretch(1);
    m_bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(m_bottom);

    // setCurrentItem calls from SelectNode also arrive here, not only clicks.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &PropertyFrame::selectionChanged);
}

QTreeWidgetItem* PropertyFrame::AddNode(QTreeWidgetItem* parent, const QString& text, QWidget* page,
                                        const QString& hint) {
    auto* node = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(m_tree, {text});
    node->setData(0, Qt::UserRole, hint);
    if (page) {
        m_pages->addWidget(page);
        // Only nodes that have a page add one to the stack. The pointer is stored as void* and
        // read back in selectionChanged.
        node->setData(0, kPageRole, QVariant::fromValue(static_cast<void*>(page)));
    }
    // A node's index is its position in this list, so it depends only on the order of AddNode
    // calls.
    m_nodes << node;
    return node;
}

// value() returns nullptr for an index out of range, so SelectNode does nothing for a bad index.
QTreeWidgetItem* PropertyFrame::Node(int index) const { return m_nodes.value(index); }
int PropertyFrame::NodeIndex(const QTreeWidgetItem* node) const {
    // Gives -1 for nullptr or for an item that was not added through AddNode.
    return m_nodes.indexOf(const_cast<QTreeWidgetItem*>(node));
}
int PropertyFrame::CurrentIndex() const { return NodeIndex(m_tree->currentItem()); }
void PropertyFrame::SelectNode(int index) {
    if (QTreeWidgetItem* node = Node(index)) m_tree->setCurrentItem(node);
}
void PropertyFrame::CollapseAll() { m_tree->collapseAll(); }
QWidget* PropertyFrame::currentPage() const { return m_pages->currentWidget(); }

void PropertyFrame::selectionChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    // The setCurrentItem call below fires this slot again; m_redirecting makes that inner call
    // return at once, so the explicit call further down handles the child exactly once.
    if (!current || m_redirecting) return;
    auto* page = static_cast<QWidget*>(current->data(0, kPageRole).value<void*>());
    if (!page && current->childCount() > 0) {
        // A group node: coming up from a child shows the empty page, any
        // other way in goes on to the first child.
        if (!previous || previous->parent() != current) {
            m_redirecting = true;
            current->setExpanded(true);
            m_tree->setCurrentItem(current->child(0));
            m_redirecting = false;
            // Passing the group as previous means that a first child which is itself a group is
            // again redirected to its own first child.
            selectionChanged(current->child(0), current);
            return;
        }
    }
    QStringList path;
    // Prepending while walking up the parents yields root first, so a child Text under File
    // filters shows "  File filters - Text".
    for (QTreeWidgetItem* n = current; n; n = n->parent()) path.prepend(n->text(0));
    m_caption->setText("  " + path.join(" - "));
    m_hint->setText(current->data(0, Qt::UserRole).toString());
    m_pages->setCurrentWidget(page ? page : m_emptyPage);
    // Runs only after the page is visible, with the absolute index, or -1 for an item that was not
    // added through AddNode.
    NodeSelected(NodeIndex(current));
}

}  // namespace quarrow::gui
