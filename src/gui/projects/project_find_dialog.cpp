/*
 * Builds the find dialog for the Projects tab. It has a text field with a labelled shortcut, a
 * Match case box, and a Find Next button that is disabled while the field is empty. Each Find Next
 * click passes the current text and the case flag to the FindNext callback, if one is set. The
 * dialog does no searching itself.
 */
#include "gui/projects/project_find_dialog.h"

#include "gui/extras/language_windows.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarrow::gui {

ProjectFindDialog::ProjectFindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("FindDialog");
    setWindowTitle(tr("Find"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* row = new QFormLayout;
    m_text = new QLineEdit(this);
    m_text->setObjectName("edtFindWhat");
    m_text->setAccessibleName(tr("Find what"));
    m_text->setMinimumWidth(240);
    auto* label = new QLabel(tr("Fi&nd what:"), this);
    label->setObjectName("lblFindWhat");
    label->setBuddy(m_text);
    row->addRow(label, m_text);
    layout->addLayout(row);
    m_matchCase = new QCheckBox(tr("Match &case"), this);
    m_matchCase->setObjectName("cbMatchCase");
    m_matchCase->setAccessibleName(tr("Match case"));
    layout->addWidget(m_matchCase);
    auto* buttons = new QDialogButtonBox(this);
    m_findNext = buttons->addButton(tr("&Find Next"), QDialogButtonBox::AcceptRole);
    m_findNext->setObjectName("btnFindNext");
    m_findNext->setAccessibleName(tr("Find Next"));
    m_findNext->setDefault(true);
    // The field starts empty, so the button starts disabled. The textChanged handler below turns
    // it on as soon as any text is typed.
    m_findNext->setEnabled(false);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("btnCancel");
    cancel->setAccessibleName(tr("Cancel"));
    layout->addWidget(buttons);
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString& text) { m_findNext->setEnabled(!text.isEmpty()); });
    connect(m_findNext, &QPushButton::clicked, this, [this] {
        // The button has AcceptRole, but the box's accepted signal is never connected. A click
        // therefore only runs this search and the dialog stays open. Nothing happens if FindNext
        // is unset.
        if (FindNext) FindNext(m_text->text(), m_matchCase->isChecked());
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    ApplyLanguage(this);
}

}  // namespace quarrow::gui
