#pragma once
// The find dialog of the Projects tab: the text to find and "Match case";
// each "Find Next" asks for the next node after the selected one. It stays
// open beside the window until closed.
#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace quarrow::gui {

class ProjectFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProjectFindDialog(QWidget* parent = nullptr);

    std::function<void(const QString& text, bool matchCase)> FindNext;

private:
    QLineEdit* m_text;
    QCheckBox* m_matchCase;
    QPushButton* m_findNext;
};

}  // namespace quarrow::gui
