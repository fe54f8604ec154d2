#pragma once
// The main window. For now it shows the Project tree read at start and
// saves everything when it closes; menus, panes and the browser come later.
#include <QMainWindow>

class QTreeWidget;
class QTreeWidgetItem;

namespace quarrow {
class ProgramSession;
class TDContainer;
}

namespace quarrow::gui {

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(ProgramSession& session, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillTree();
    void addFolder(QTreeWidgetItem* parent, const TDContainer& folder);

    ProgramSession& m_session;
    QTreeWidget* m_tree;
};

}  // namespace quarrow::gui
