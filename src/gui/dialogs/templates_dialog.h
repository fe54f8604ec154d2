#pragma once
// The templates dialog. In New mode it is the chooser of the "New" command
// (a Project, a folder or a Project from one of the templates); in editor
// mode ("Templates Editor") it creates, renames, edits, removes, copies and
// pastes templates and chooses the default one. It changes the program's
// template list in place.
#include <QDialog>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTabWidget;

namespace quarrow {
class TDClass;
struct MainWindowValues;
}

namespace quarrow::gui {

class TdlgTemplates : public QDialog {
    Q_OBJECT
public:
    TdlgTemplates(QWidget* parent, MainWindowValues& window, bool newMode);

    // After closing: the chosen template, or nullptr (a folder, or nothing).
    TDClass* Result() const { return m_result; }

    // Editor commands, also reached through the buttons and the pop-up menu.
    void NewTemplate();
    void EditSelected();
    void RemoveSelected();
    void MakeDefault();
    void ResetSelected();
    void CopySelected();
    void PasteTemplates();

    void done(int result) override;

private:
    void FillTemplates();
    void UpdateButtons();
    void ApplyIconSize();
    int SelectedIndex() const;
    void SelectTemplate(int index);

    MainWindowValues& m_window;
    bool m_newMode;
    TDClass* m_result = nullptr;
    QTabWidget* m_pages;
    QWidget* m_standardPage;
    QWidget* m_templatesPage;
    QListWidget* lvStandard;
    QListWidget* lvTemplates;
    QCheckBox* cbSmallIcons;
    QPushButton *btnNew, *btnProperties, *btnRemove, *btnDefault, *btnReset;
    QPushButton *btnOK, *btnCancel, *btnClose;
    QMenu* m_popup;
    QAction *miCut, *miCopy, *miPaste;
};

// New mode: false on Cancel; on OK true, with *chosen the template to make a
// Project from, or nullptr for a new folder.
bool ChooseNewItem(QWidget* parent, MainWindowValues& window, TDClass** chosen);
// Editor mode; the template list and the default template change in place.
void EditTemplates(QWidget* parent, MainWindowValues& window);

}  // namespace quarrow::gui
