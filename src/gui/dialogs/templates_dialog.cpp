/*
 * Picks or manages the project templates held in the global Templates list, where DTemplateIndex
 * marks the default. ChooseNewItem opens it in new mode: a Standard tab (Project, Folder) and a
 * Custom tab of templates, with OK and Cancel. EditTemplates opens it in manage mode: only the
 * templates tab, with command buttons, a context menu for cut, copy and paste, in-place renaming
 * and Close. Rows of lvTemplates match indices in Templates, so each command that changes the
 * vector refills the list, then reselects a row and updates the buttons. done() records the chosen
 * template and writes the small-icons choice back to the main window values.
 */
#include "gui/dialogs/templates_dialog.h"

#include "config/main_window_values.h"
#include "config/ui_strings.h"
#include "gui/dialogs/project_properties_dialog.h"
#include "gui/extras/language_windows.h"
#include "projects/object_stream.h"
#include "projects/project.h"
#include "projects/templates.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

namespace quarrow::gui {

namespace {

// The default template gets the apply icon; all others get a plain file icon.
QIcon TemplateIcon(bool isDefault) {
    return QApplication::style()->standardIcon(isDefault ? QStyle::SP_DialogApplyButton : QStyle::SP_FileIcon);
}

QListWidget* MakeList(QWidget* owner, const QString& name, const QString& accessible) {
    auto* list = new QListWidget(owner);
    list->setObjectName(name);
    list->setAccessibleName(accessible);
    // Static keeps items from being dragged around in icon mode.
    list->setMovement(QListView::Static);
    list->setWordWrap(true);
    return list;
}

}  // namespace

TdlgTemplates::TdlgTemplates(QWidget* parent, MainWindowValues& window, bool newMode)
    : QDialog(parent), m_window(window), m_newMode(newMode) {
    setObjectName("dlgTemplates");
    setWindowTitle(newMode ? QString("New") : QString::fromStdString(UIString(58)));
    // Templates without a name are named after their place once.
    for (size_t i = 0; i < Templates.size(); ++i)
        if (Templates[i]->Caption.empty()) Templates[i]->Caption = "Template " + std::to_string(i);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName("pgcTemplates");
    m_standardPage = new QWidget;
    // Row 0 is Project and row 1 is Folder. done() turns row 0 into DefaultTemplate and the Folder
    // row into nullptr.
    lvStandard = MakeList(m_standardPage, "lvStandard", "Standard items");
    lvStandard->addItem(new QListWidgetItem(QApplication::style()->standardIcon(QStyle::SP_FileIcon), "Project"));
    lvStandard->addItem(new QListWidgetItem(QApplication::style()->standardIcon(QStyle::SP_DirIcon), "Folder"));
    (new QVBoxLayout(m_standardPage))->addWidget(lvStandard);

    m_templatesPage = new QWidget;
    lvTemplates = MakeList(m_templatesPage, "lvTemplates", "Templates");
    auto* tplLayout = new QHBoxLayout(m_templatesPage);
    tplLayout->addWidget(lvTemplates, 1);
    auto* commands = new QVBoxLayout;
    // Each command button goes onto the templates page and into the right-hand column.
    auto button = [this, commands](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, m_templatesPage);
        b->setObjectName(name);
        commands->addWidget(b);
        return b;
    };
    btnNew = button("btnNew", "&New...");
    btnProperties = button("btnProperties", "&Properties...");
    btnRemove = button("btnRemove", "&Remove");
    btnDefault = button("btnDefault", "&Default");
    btnReset = button("btnReset", "Re&set");
    commands->addStretch(1);
    tplLayout->addLayout(commands);
    // In new mode the templates are only chosen from, so the command buttons are hidden and
    // Standard comes first.
    if (newMode) {
        for (QPushButton* b : {btnNew, btnProperties, btnRemove, btnDefault, btnReset}) b->hide();
        m_pages->addTab(m_standardPage, "Standard");
        m_pages->addTab(m_templatesPage, "Custom");
    } else {
        m_standardPage->hide();
        m_pages->addTab(m_templatesPage, "Templates");
    }

    cbSmallIcons = new QCheckBox("Show small &icons", this);
    cbSmallIcons->setObjectName("cbSmallIcons");
    cbSmallIcons->setChecked(window.SmallIcons);
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbSmallIcons);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(bottom);
    // OK and Cancel appear only in new mode and Close only in manage mode; all three end the
    // dialog through done().
    btnOK->setVisible(newMode);
    btnCancel->setVisible(newMode);
    btnClose->setVisible(!newMode);
    (newMode ? btnOK : btnProperties)->setDefault(true);

    m_popup = new QMenu(this);
    m_popup->setObjectName("pmTemplates");
    // Cut is enabled only when Remove is, so the copy is never made without the removal.
    miCut = m_popup->addAction("Cu&t", this, [this] {
        CopySelected();
        RemoveSelected();
    });
    miCut->setObjectName("miCut");
    miCopy = m_popup->addAction("&Copy", this, &TdlgTemplates::CopySelected);
    miCopy->setObjectName("miCopy");
    miPaste = m_popup->addAction("&Paste", this, &TdlgTemplates::PasteTemplates);
    miPaste->setObjectName("miPaste");
    // Only manage mode offers the context menu and renaming.
    if (!newMode) {
        lvTemplates->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(lvTemplates, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            UpdateButtons();
            m_popup->popup(lvTemplates->viewport()->mapToGlobal(at));
        });
        // F2, or a click on the already selected row, starts renaming; the itemChanged handler
        // below stores the new text.
        lvTemplates->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    }

    // Cancel and Close both reject.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnNew, &QPushButton::clicked, this, &TdlgTemplates::NewTemplate);
    connect(btnProperties, &QPushButton::clicked, this, &TdlgTemplates::EditSelected);
    connect(btnRemove, &QPushButton::clicked, this, &TdlgTemplates::RemoveSelected);
    connect(btnDefault, &QPushButton::clicked, this, &TdlgTemplates::MakeDefault);
    connect(btnReset, &QPushButton::clicked, this, &TdlgTemplates::ResetSelected);
    connect(cbSmallIcons, &QCheckBox::toggled, this, &TdlgTemplates::ApplyIconSize);
    // Switching tabs changes what OK depends on, so the buttons are re-checked.
    connect(m_pages, &QTabWidget::currentChanged, this, &TdlgTemplates::UpdateButtons);
    for (QListWidget* list : {lvStandard, lvTemplates}) {
        connect(list, &QListWidget::currentRowChanged, this, &TdlgTemplates::UpdateButtons);
        // Double-click opens the properties in manage mode; in new mode it acts as OK, but only
        // when OK is enabled.
        connect(list, &QListWidget::itemDoubleClicked, this, [this] {
            if (!m_newMode) EditSelected();
            else if (btnOK->isEnabled()) accept();
        });
    }
    // The row number is the index into Templates. FillTemplates and EditSelected block signals, so
    // only the user's renaming reaches this handler.
    connect(lvTemplates, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = lvTemplates->row(item);
        if (row >= 0 && row < static_cast<int>(Templates.size()))
            Templates[static_cast<size_t>(row)]->Caption = item->text().toStdString();
    });

    ApplyLanguage(this);  // before the templates go in
    FillTemplates();
    ApplyIconSize();
    // New mode starts on Standard with Project selected; SelectTemplate(0) still gives the Custom
    // tab a selection.
    if (newMode) {
        m_pages->setCurrentWidget(m_standardPage);
        lvStandard->setCurrentRow(0);
    }
    SelectTemplate(0);
    UpdateButtons();
    resize(560, 380);
}

void TdlgTemplates::FillTemplates() {
    // Without the blocker, creating rows would fire itemChanged and write captions back into
    // Templates.
    const QSignalBlocker block(lvTemplates);
    lvTemplates->clear();
    for (size_t i = 0; i < Templates.size(); ++i) {
        const bool isDefault = static_cast<int>(i) == DTemplateIndex;
        auto* item = new QListWidgetItem(TemplateIcon(isDefault), QString::fromStdString(Templates[i]->Caption));
        // Rows are editable in manage mode only.
        if (!m_newMode) item->setFlags(item->flags() | Qt::ItemIsEditable);
        QFont font = item->font();
        font.setBold(isDefault);
        item->setFont(font);
        lvTemplates->addItem(item);
    }
}

void TdlgTemplates::ApplyIconSize() {
    const bool small = cbSmallIcons->isChecked();
    for (QListWidget* list : {lvStandard, lvTemplates}) {
        list->setViewMode(small ? QListView::ListMode : QListView::IconMode);
        list->setIconSize(small ? QSize(16, 16) : QSize(32, 32));
        // An empty grid size in list mode lets the rows take their natural height.
        list->setGridSize(small ? QSize() : QSize(96, 64));
        list->setMovement(QListView::Static);
    }
}

// Returns -1 when no row is current, and every command checks for that.
int TdlgTemplates::SelectedIndex() const { return lvTemplates->currentRow(); }

void TdlgTemplates::SelectTemplate(int index) {
    if (lvTemplates->count() == 0) return;
    // Clamping keeps a valid row after a removal: with three rows left, SelectTemplate(3) selects
    // row 2.
    lvTemplates->setCurrentRow(std::clamp(index, 0, lvTemplates->count() - 1));
}

void TdlgTemplates::UpdateButtons() {
    const int selected = SelectedIndex();
    const bool any = selected >= 0;
    btnProperties->setEnabled(any);
    btnReset->setEnabled(any);
    // At least one template must remain, and RemoveSelected enforces the same rule.
    btnRemove->setEnabled(any && Templates.size() > 1);
    btnDefault->setEnabled(any && selected != DTemplateIndex);
    const bool onStandard = m_pages->currentWidget() == m_standardPage;
    // On the Standard tab OK needs a standard row; on Custom it needs a selected template.
    btnOK->setEnabled(onStandard ? lvStandard->currentRow() >= 0 : any);
    miCut->setEnabled(btnRemove->isEnabled());
    miCopy->setEnabled(any);
    // Paste is offered when the clipboard text starts with "[Object]", the first 8 characters that
    // object text written by CopySelected is tested for here.
    miPaste->setEnabled(QApplication::clipboard()->text().left(8) == "[Object]");
}

void TdlgTemplates::NewTemplate() {
    // The new template starts as a copy of DefaultTemplate when there is one. It joins Templates
    // only on OK; otherwise the unique_ptr frees it.
    auto made = std::make_unique<TDClass>();
    if (DefaultTemplate) made->Assign(*DefaultTemplate);
    made->Caption = "New Template";
    // Mode: template editing, not opened at the scheduling page, with caption UIString(22).
    if (!EditProjectProperties(this, *made, {true, false, QString::fromStdString(UIString(22))})) return;
    Templates.push_back(std::move(made));
    FillTemplates();
    SelectTemplate(static_cast<int>(Templates.size()) - 1);
}

void TdlgTemplates::EditSelected() {
    const int index = SelectedIndex();
    if (index < 0) return;
    TDClass& edited = *Templates[static_cast<size_t>(index)];
    // EditProjectProperties writes into the stored template only on OK, so Cancel changes nothing.
    // Only the row text is refreshed, with signals blocked so itemChanged does not store the
    // caption again.
    if (!EditProjectProperties(this, edited, {true, false, QString::fromStdString(UIString(22))})) return;
    const QSignalBlocker block(lvTemplates);
    lvTemplates->item(index)->setText(QString::fromStdString(edited.Caption));
}

void TdlgTemplates::RemoveSelected() {
    const int index = SelectedIndex();
    if (index < 0 || Templates.size() <= 1) return;
    Templates.erase(Templates.begin() + index);
    // The default keeps pointing at the same template where possible. With four templates and
    // default 2, removing 1 makes the default 1; removing 3 while the default is 3 gives 3, which
    // is not below the size 3, so the default becomes 2.
    int def = DTemplateIndex;
    if (index < def) --def;
    if (def >= static_cast<int>(Templates.size())) --def;
    SetDefaultTemplate(def);
    FillTemplates();
    SelectTemplate(index);
    UpdateButtons();
}

void TdlgTemplates::MakeDefault() {
    const int index = SelectedIndex();
    if (index < 0) return;
    SetDefaultTemplate(index);
    FillTemplates();
    SelectTemplate(index);
    UpdateButtons();
}

void TdlgTemplates::ResetSelected() {
    const int index = SelectedIndex();
    if (index >= 0) Templates[static_cast<size_t>(index)]->ResetToDefaults();
}

void TdlgTemplates::CopySelected() {
    const int index = SelectedIndex();
    if (index < 0) return;
    // The selected template is written as text and placed on the clipboard, where PasteTemplates
    // can read it back.
    TClpStream stream;
    stream.WriteObject(*Templates[static_cast<size_t>(index)]);
    QApplication::clipboard()->setText(QString::fromStdString(stream.Text()));
}

void TdlgTemplates::PasteTemplates() {
    const std::string text = QApplication::clipboard()->text().toStdString();
    // A cheap test runs before parsing so that unrelated clipboard text is ignored.
    if (!TClpStream::LooksLikeObjectText(text)) return;
    try {
        TClpStream stream(text);
        // Objects are read until the stream ends; an object for which TakeAs<TDClass> yields
        // nothing is skipped.
        while (!stream.AtEnd()) {
            std::unique_ptr<TClass> object = stream.ReadObject();
            if (auto project = TakeAs<TDClass>(object)) Templates.push_back(std::move(project));
        }
    } catch (const std::exception&) {
        // What the clipboard held up to the fault is kept; the rest is passed over.
    }
    // Selects the last template, which is the last pasted one if anything was added.
    FillTemplates();
    SelectTemplate(static_cast<int>(Templates.size()) - 1);
    UpdateButtons();
}

void TdlgTemplates::done(int result) {
    const int index = SelectedIndex();
    // The result points into Templates or at DefaultTemplate and is not owned by the dialog. The
    // Folder row, or no selection, gives nullptr.
    if (m_pages->currentWidget() == m_templatesPage && index >= 0) m_result = Templates[static_cast<size_t>(index)].get();
    else if (m_pages->currentWidget() == m_standardPage && lvStandard->currentRow() == 0) m_result = DefaultTemplate;
    else m_result = nullptr;
    // The icon-size choice is saved however the dialog closes, Cancel included.
    m_window.SmallIcons = cbSmallIcons->isChecked();
    QDialog::done(result);
}

bool ChooseNewItem(QWidget* parent, MainWindowValues& window, TDClass** chosen) {
    TdlgTemplates dialog(parent, window, true);
    const bool ok = dialog.exec() == QDialog::Accepted;
    *chosen = ok ? dialog.Result() : nullptr;
    return ok;
}

void EditTemplates(QWidget* parent, MainWindowValues& window) {
    TdlgTemplates dialog(parent, window, false);
    // There is no result to return: every command changes Templates in place as it runs.
    dialog.exec();
}

}  // namespace quarrow::gui
