#pragma once
// "Add Keyword": the stored files of one Project as a site map, from which
// the filter pages of the Project properties dialog pick a server, a folder
// or a file name as a keyword. The owner sets up the tree (Project mode)
// before the first showing; showing fills it, and it stays filled for the
// next pick until the owner switches it off.
#include <QDialog>

class QPushButton;

namespace quarrow::gui {

class TDirTree;
struct TDirNode;

class TdlgAddR : public QDialog {
    Q_OBJECT
public:
    // What the user picks: the button of the filter page that opened it.
    enum TPickMode { pmServer = 0, pmDirectory = 1, pmFile = 2 };

    explicit TdlgAddR(QWidget* parent = nullptr);

    TDirTree* DTree() const { return m_tree; }
    QPushButton* OkButton() const { return m_ok; }
    int PickMode = pmServer;

    // The keyword the selected node gives: a server as the server filter
    // sees it (host and port), a folder or a file by its own name.
    QString PickedText() const;
    // OK is enabled when the selected node is of the kind PickMode asks for.
    void DTreeChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDirTree* m_tree;
    QPushButton* m_ok;
};

// Whether node may be picked in mode: a server directly under the top node,
// a folder (a node with children) inside a server, or a file inside a server.
bool PickableNode(const TDirNode* node, const TDirNode* root, int mode);

// A server node's caption ("ftp://host+port") as a server keyword ("host:port").
QString ServerKeyword(const QString& caption);

}  // namespace quarrow::gui
