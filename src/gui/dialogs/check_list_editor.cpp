/*
 * Converts stored on/off entry lists to and from CheckedEntries, and edits them in a
 * CheckListEditor that keeps one checkable list item per entry. SetEntries fills the list and
 * Entries reads it back. User edits go through changed(), which refreshes the buttons and calls
 * OnChange. m_filling stops the list's own itemChanged signals during programmatic filling from
 * counting as user edits.
 */
#include "gui/dialogs/check_list_editor.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace quarrow::gui {

CheckedEntries ReadCheckedLines(const std::vector<std::string>& lines) {
    CheckedEntries e;
    std::vector<std::string> items = lines;
    std::string state;
    // Only a last line beginning with a space is a state line: the lines "jpg", "gif" and " xo"
    // give jpg on and gif off.
    if (!items.empty() && !items.back().empty() && items.back()[0] == ' ') {
        state = items.back().substr(1);
        items.pop_back();
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        e.texts << QString::fromStdString(items[i]);
        // Entries past the end of the state line are on, and any character other than 'x' means
        // off.
        e.on << (i >= state.size() || state[i] == 'x');
    }
    return e;
}

std::vector<std::string> WriteCheckedLines(const CheckedEntries& entries) {
    std::vector<std::string> lines;
    std::string state = " ";
    for (int i = 0; i < entries.texts.size(); ++i) {
        lines.push_back(entries.texts[i].toStdString());
        // An entry with no flag in on counts as on, matching the default used when reading.
        state += entries.on.value(i, true) ? 'x' : 'o';
    }
    // No entries give no lines at all, not a lone state line.
    if (!lines.empty()) lines.push_back(state);
    return lines;
}

CheckedEntries ReadCheckedText(const std::string& text) {
    std::vector<std::string> lines;
    // Only CR LF splits lines; a lone LF stays inside an entry.
    const QStringList split = QString::fromStdString(text).split("\r\n");
    for (const QString& line : split) lines.push_back(line.toStdString());
    // Line ends after the last line leave empty lines, which are no entries.
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return ReadCheckedLines(lines);
}

std::string WriteCheckedText(const CheckedEntries& entries) {
    std::string text;
    for (const std::string& line : WriteCheckedLines(entries)) {
        // Separators go between lines only, so the text ends without a line end.
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

CheckListEditor::CheckListEditor(QWidget* parent, bool fieldLeft, const QStringList& names,
                                 const QString& addCaption, const QString& removeCaption, const QString& fieldName)
    : QWidget(parent) {
    m_list = new QListWidget(this);
    // A name missing from names gives an empty object name.
    m_list->setObjectName(names.value(0));
    m_list->setAccessibleName(fieldName + " list");
    m_field = new QLineEdit(this);
    m_field->setObjectName(names.value(1));
    m_add = new QPushButton(addCaption, this);
    m_add->setObjectName(names.value(2));
    m_remove = new QPushButton(removeCaption, this);
    m_remove->setObjectName(names.value(3));
    auto* label = new QLabel(fieldName + ":", this);
    label->setBuddy(m_field);

    auto* side = new QVBoxLayout;
    side->addWidget(label);
    m_fieldRow = new QHBoxLayout;
    m_fieldRow->addWidget(m_field, 1);
    side->addLayout(m_fieldRow);
    side->addWidget(m_add);
    side->addWidget(m_remove);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (fieldLeft) {
        layout->addLayout(side);
        layout->addWidget(m_list, 1);
    } else {
        layout->addWidget(m_list, 1);
        layout->addLayout(side);
    }

    connect(m_add, &QPushButton::clicked, this, &CheckListEditor::add);
    connect(m_remove, &QPushButton::clicked, this, &CheckListEditor::remove);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_add->isEnabled()) add();
    });
    connect(m_field, &QLineEdit::textChanged, this, &CheckListEditor::updateButtons);
    connect(m_list, &QListWidget::currentRowChanged, this, &CheckListEditor::updateButtons);
    // Setting check states while filling emits itemChanged too; m_filling lets only the user's own
    // check changes call changed().
    connect(m_list, &QListWidget::itemChanged, this, [this] {
        if (!m_filling) changed();
    });
    updateButtons();
}

void CheckListEditor::AddFieldButton(QWidget* button) {
    button->setParent(this);
    m_fieldRow->addWidget(button);
}

void CheckListEditor::SetEntries(const CheckedEntries& entries) {
    m_filling = true;
    m_list->clear();
    for (int i = 0; i < entries.texts.size(); ++i) {
        auto* item = new QListWidgetItem(entries.texts[i], m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(entries.on.value(i, true) ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
    updateButtons();
}

CheckedEntries CheckListEditor::Entries() const {
    CheckedEntries e;
    for (int i = 0; i < m_list->count(); ++i) {
        e.texts << m_list->item(i)->text();
        e.on << (m_list->item(i)->checkState() == Qt::Checked);
    }
    return e;
}

void CheckListEditor::add() {
    const QString text = m_field->text().trimmed();
    // Add is enabled for any non-empty text, but text made only of spaces adds nothing and stays
    // in the field.
    if (text.isEmpty()) return;
    m_filling = true;
    auto* item = new QListWidgetItem(text, m_list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    m_filling = false;
    m_field->clear();
    m_field->setFocus();
    changed();
}

void CheckListEditor::remove() {
    const int row = m_list->currentRow();
    if (row < 0) return;
    // takeItem hands the item over, so it is deleted here after its text goes back into the field
    // for editing.
    QListWidgetItem* item = m_list->takeItem(row);
    m_field->setText(item->text());
    delete item;
    changed();
}

void CheckListEditor::updateButtons() {
    m_add->setEnabled(!m_field->text().isEmpty());
    m_remove->setEnabled(m_list->currentRow() >= 0);
}

void CheckListEditor::changed() {
    updateButtons();
    if (OnChange) OnChange();
}

}  // namespace quarrow::gui
