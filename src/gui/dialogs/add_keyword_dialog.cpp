#include "gui/dialogs/add_keyword_dialog.h"

#include "gui/extras/language_windows.h"
#include "gui/sitemap/dir_tree.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarrow::gui {

bool PickableNode(const TDirNode* node, const TDirNode* root, int mode) {
    if (!node || node == root) return false;
    // root is the model's hidden root: its one child, the Project's caption, is level 0.
    int level = -1;
    for (const TDirNode* up = node; up && up != root; up = up->parent) ++level;
    switch (mode) {
        case TdlgAddR::pmServer: return level == 1;
        // A folder not opened yet has its files still to be placed.
        case TdlgAddR::pmDirectory: return level >= 2 && (!node->children.empty() || (node->folder && !node->listed));
        case TdlgAddR::pmFile: return level >= 2 && !node->folder;
        default: return false;
    }
}

TdlgAddR::TdlgAddR(QWidget* parent) : QDialog(parent), m_tree(new TDirTree(this)) {
    setObjectName("dlgAddR");
    setWindowTitle(tr("Add Keyword"));
    m_tree->setObjectName("DTree");
    m_tree->setAccessibleName(tr("Downloaded files"));
    m_tree->MapMode = 0;

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName("btnOK");
    m_ok->setDefault(true);
    m_ok->setEnabled(false);
    QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addWidget(buttons);
    resize(380, 420);

    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TdlgAddR::DTreeChange);
    // A double-click on a pickable node picks it, as OK does (Enter reaches OK itself).
    connect(m_tree, &QAbstractItemView::doubleClicked, this, [this] {
        if (m_ok->isEnabled()) accept();
    });
    ApplyLanguage(this);
}

QString TdlgAddR::PickedText() const {
    const QModelIndex current = m_tree->currentIndex();
    if (!current.isValid()) return QString();
    QString text = current.data(Qt::DisplayRole).toString();
    if (PickMode == pmServer) text = ServerKeyword(text);
    return text;
}

QString ServerKeyword(const QString& caption) {
    // The server filter tests keywords against an address's host and port
    // ("127.0.0.1:8080"): a caption such as "ftp://127.0.0.1+8080" would never
    // match, so the scheme goes and the folder's "+" turns back into ":".
    QString host = caption;
    const int scheme = host.indexOf(QLatin1String("://"));
    if (scheme >= 0) host.remove(0, scheme + 3);
    host.replace(QLatin1Char('+'), QLatin1Char(':'));
    return host;
}

void TdlgAddR::DTreeChange() {
    m_ok->setEnabled(PickableNode(m_tree->SelectedNode(), m_tree->Model().Root(), PickMode));
}

void TdlgAddR::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_tree->SetActive(true);
    m_tree->setFocus();
    DTreeChange();
}

}  // namespace quarrow::gui
