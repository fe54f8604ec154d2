#pragma once
// A list of entries, each switched on or off, as the extension lists and
// keyword lists keep them: one entry per line and, after them, a state line
// of a space and one "x" (on) or "o" (off) per entry. Without a state line
// every entry is on. The editor shows such a list as a check list with a
// field and Add and Remove buttons beside it.
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quarrow::gui {

struct CheckedEntries {
    QStringList texts;
    QList<bool> on;
};

CheckedEntries ReadCheckedLines(const std::vector<std::string>& lines);
// The entries, then (when there is at least one) the state line.
std::vector<std::string> WriteCheckedLines(const CheckedEntries& entries);
// The same for a text with CR LF between lines (the extension lists).
CheckedEntries ReadCheckedText(const std::string& text);
std::string WriteCheckedText(const CheckedEntries& entries);

class CheckListEditor : public QWidget {
    Q_OBJECT
public:
    // fieldLeft: the keyword pages put the field left of the list
    // ("&Add        >>"), the file-type page right of it ("<<        &Add").
    // names: the list, field, Add and Remove buttons' object names.
    CheckListEditor(QWidget* parent, bool fieldLeft, const QStringList& names, const QString& addCaption,
                    const QString& removeCaption, const QString& fieldName);

    void SetEntries(const CheckedEntries& entries);
    // Puts button right of the field (the keyword pages' "...").
    void AddFieldButton(QWidget* button);
    CheckedEntries Entries() const;
    // Called after every add, remove or check change the user makes.
    std::function<void()> OnChange;

    QListWidget* list() const { return m_list; }
    QLineEdit* field() const { return m_field; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* removeButton() const { return m_remove; }

private:
    void add();
    void remove();
    void updateButtons();
    void changed();

    QListWidget* m_list;
    QLineEdit* m_field;
    QHBoxLayout* m_fieldRow;
    QPushButton* m_add;
    QPushButton* m_remove;
    bool m_filling = false;
};

}  // namespace quarrow::gui
