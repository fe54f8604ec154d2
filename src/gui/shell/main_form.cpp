#include "gui/shell/main_form.h"

#include "projects/folder.h"
#include "projects/project.h"
#include "shell/program_session.h"
#include "config/ui_strings.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTreeWidget>

namespace quarrow::gui {

TMainForm::TMainForm(ProgramSession& session, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_tree(new QTreeWidget(this)) {
    setObjectName("MainForm");
    setWindowTitle(QString::fromUtf8(kMainWindowCaption));
    m_tree->setObjectName("PrTree");
    m_tree->setHeaderLabels({"Project", "Address"});
    m_tree->header()->setStretchLastSection(true);
    setCentralWidget(m_tree);

    const MainWindowValues& v = m_session.window();
    setGeometry(v.Left, v.Top, v.Width, v.Height);
    fillTree();
}

void TMainForm::addFolder(QTreeWidgetItem* parent, const TDContainer& folder) {
    auto* item = new QTreeWidgetItem(parent, {QString::fromStdString(folder.Caption)});
    for (const auto& child : folder.Children) {
        if (auto* sub = dynamic_cast<const TDContainer*>(child.get())) addFolder(item, *sub);
        else if (auto* p = dynamic_cast<const TDClass*>(child.get()))
            new QTreeWidgetItem(item, {QString::fromStdString(p->Caption), QString::fromStdString(p->URL)});
    }
}

void TMainForm::fillTree() {
    m_tree->clear();
    auto* root = m_tree->invisibleRootItem();
    for (const auto& folder : m_session.tree().Folders) addFolder(root, *folder);
    m_tree->expandAll();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    MainWindowValues& v = m_session.window();
    const QRect r = normalGeometry();
    v.Left = r.left();
    v.Top = r.top();
    v.Width = r.width();
    v.Height = r.height();
    v.Maximized = isMaximized();
    m_session.SaveChanges();
    event->accept();
}

}  // namespace quarrow::gui
