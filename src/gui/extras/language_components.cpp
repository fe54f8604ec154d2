/*
 * Maps a window's named Qt widgets and actions onto the components of a language file: it finds
 * them, reads out the texts the template lists and writes translated texts back. ComponentTexts
 * and SetComponentText test the kinds in the same order and use the same property names
 * ("Caption", "Hint", item numbers), so a text read from one place is written back to the same
 * place. A hint travels as "tooltip|status" and is split again when set. A control whose
 * accessible name equals its plain caption has that name renamed along with the caption.
 */
#include "gui/extras/language_components.h"

#include "config/language_lines.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace quarrow::gui {

namespace {

// A caption as a name reads it: no "&" marks, no "..." and no ":" at the end.
QString Plain(QString text) {
    // "..." is removed wherever it occurs, not only at the end.
    text.remove(QStringLiteral("..."));
    // Removing a "&" slides the next character into position i, which the loop then steps past, so
    // of "&&" the second survives.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text.at(i) == '&') text.remove(i, 1);  // "&&" keeps one "&"
    if (text.endsWith(':')) text.chop(1);
    // Example: "&Save as...:" becomes "&Save as:", then "Save as:", then "Save as".
    return text.trimmed();
}

// A control named after its caption is renamed with it, so that a
// translated window reads the same to a screen reader as on the screen.
void FollowName(QWidget* widget, const QString& oldText, const QString& newText) {
    // A name set independently of the caption is left alone; a null widget, such as a label
    // without a buddy, is skipped.
    if (widget && widget->accessibleName() == Plain(oldText)) widget->setAccessibleName(Plain(newText));
}

QString JoinHint(const QString& tip, const QString& status) {
    // Example: tip "Open" with status "" or "Open" gives "Open"; with status "Open a file" it
    // gives "Open|Open a file".
    return status.isEmpty() || status == tip ? tip : tip + '|' + status;
}

void SplitHint(const QString& hint, QString& tip, QString& status) {
    const qsizetype bar = hint.indexOf('|');
    tip = bar < 0 ? hint : hint.left(bar);
    // Only the first bar splits: "A|B|C" gives tip "A" and status "B|C"; with no bar both take the
    // whole hint.
    status = bar < 0 ? hint : hint.mid(bar + 1);
}

QString WidgetHint(const QWidget* widget) { return JoinHint(widget->toolTip(), widget->statusTip()); }

void SetWidgetHint(QWidget* widget, const QString& hint) {
    QString tip, status;
    SplitHint(hint, tip, status);
    widget->setToolTip(tip);
    widget->setStatusTip(status);
}

// An action's tooltip defaults to its caption; that is no hint of its own.
QString ActionHint(const QAction* action) {
    // Example: an action "&Open..." whose tooltip is still "Open" and which has no status text
    // yields an empty hint.
    if (action->statusTip().isEmpty() && action->toolTip() == Plain(action->text())) return {};
    return JoinHint(action->toolTip(), action->statusTip());
}

void SetActionHint(QAction* action, const QString& hint) {
    QString tip, status;
    SplitHint(hint, tip, status);
    action->setToolTip(tip);
    action->setStatusTip(status);
}

// The tab widget whose page widget is, with the page's index.
QTabWidget* TabsOf(const QObject* object, int* index) {
    const auto* page = qobject_cast<const QWidget*>(object);
    auto* stack = page ? qobject_cast<QStackedWidget*>(page->parentWidget()) : nullptr;
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    *index = tabs ? tabs->indexOf(const_cast<QWidget*>(page)) : -1;
    // A tab page's parent is the stacked widget inside the tab widget; anything else, including a
    // page of a stack outside a tab widget, gives nullptr and index -1.
    return *index >= 0 ? tabs : nullptr;
}

// A radio group's choices: the radio buttons in the box, when none of them
// has a name of its own (named buttons are components in their own right).
QList<QRadioButton*> RadioChoices(const QGroupBox* box) {
    // Only direct children count, so buttons inside a nested container are not choices of this
    // box.
    const QList<QRadioButton*> buttons = box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    for (const QRadioButton* button : buttons)
        if (!button->objectName().isEmpty()) return {};
    return buttons;
}

// Every node of a tree in tree order: each node before its children.
QList<QTreeWidgetItem*> TreeNodes(const QTreeWidget* tree) {
    QList<QTreeWidgetItem*> nodes;
    // A std::function lets the lambda call itself. Example: A with children B and C, B with child
    // D, gives A, B, D, C, numbered 0 to 3.
    std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* node) {
        nodes << node;
        for (int i = 0; i < node->childCount(); ++i) visit(node->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) visit(tree->topLevelItem(i));
    return nodes;
}

void Add(std::vector<LanguageText>& texts, const QObject* component, const QString& property, const QString& text) {
    texts.push_back({component->objectName().toStdString(), property.toStdString(), text.toStdString()});
}

void AddItems(std::vector<LanguageText>& texts, const QObject* component, const QStringList& items) {
    // Items are numbered from 0, and the number is the property name: "0", "1" and so on.
    for (int i = 0; i < items.size(); ++i) Add(texts, component, QString::number(i), items[i]);
}

void CollectComponents(QObject* parent, std::vector<QObject*>& out) {
    for (QObject* child : parent->children()) {
        // A window inside is skipped together with its whole subtree, since the continue comes
        // before the recursion.
        if (IsLanguageWindow(child)) continue;
        if (IsLanguageComponent(child)) out.push_back(child);
        // Unnamed containers are still searched, so named controls inside them are found.
        CollectComponents(child, out);
    }
}

}  // namespace

bool IsLanguageWindow(const QObject* object) {
    return qobject_cast<const QMainWindow*>(object) || qobject_cast<const QDialog*>(object) ||
           qobject_cast<const QDockWidget*>(object);
}

bool IsLanguageComponent(const QObject* object) {
    const QString name = object->objectName();
    // Unnamed objects, Qt's internal "qt_" objects and windows are never components.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || IsLanguageWindow(object)) return false;
    return object->isWidgetType() || qobject_cast<const QAction*>(object);
}

std::vector<QObject*> LanguageComponents(QWidget* window) {
    std::vector<QObject*> components;
    CollectComponents(window, components);
    return components;
}

std::vector<LanguageText> ComponentTexts(QObject* component) {
    std::vector<LanguageText> texts;
    const auto captionAndHint = [&](const QString& caption, const QString& hint) {
        Add(texts, component, "Caption", caption);
        Add(texts, component, "Hint", hint);
    };
    // known records whether any kind matched; an unmatched widget still gets its hint listed at
    // the end.
    bool known = true;
    int page = -1;
    if (auto* label = qobject_cast<QLabel*>(component)) captionAndHint(label->text(), WidgetHint(label));
    else if (auto* menu = qobject_cast<QMenu*>(component)) captionAndHint(menu->title(), ActionHint(menu->menuAction()));
    else if (auto* action = qobject_cast<QAction*>(component)) captionAndHint(action->text(), ActionHint(action));
    else if (auto* tool = qobject_cast<QToolButton*>(component); tool && tool->defaultAction())
        // The hint is its command's, listed once under the menu item's name.
        Add(texts, component, "Caption", tool->defaultAction()->iconText());
    else if (auto* button = qobject_cast<QAbstractButton*>(component)) captionAndHint(button->text(), WidgetHint(button));
    else if (auto* box = qobject_cast<QGroupBox*>(component)) {
        captionAndHint(box->title(), WidgetHint(box));
        QStringList choices;
        for (const QRadioButton* choice : RadioChoices(box)) choices << choice->text();
        AddItems(texts, component, choices);
    } else if (auto* combo = qobject_cast<QComboBox*>(component)) {
        // Only an editable combo box lists a Caption line.
        if (combo->isEditable()) Add(texts, component, "Caption", combo->currentText());
        Add(texts, component, "Hint", WidgetHint(combo));
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        AddItems(texts, component, items);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(component)) {
        Add(texts, component, "Hint", WidgetHint(tree));
        // Other trees list only their hint, so the user's data never enters the template.
        if (tree->property("Tag").toInt() == kCategoryTreeTag) {
            QStringList nodes;
            for (const QTreeWidgetItem* node : TreeNodes(tree)) nodes << node->text(0);
            AddItems(texts, component, nodes);
        }
    } else {
        known = false;
    }
    // A tab page is a tab sheet whatever else it is.
    if (QTabWidget* tabs = TabsOf(component, &page)) {
        captionAndHint(tabs->tabText(page), tabs->tabToolTip(page));
        known = true;
    }
    // QAction is the only component that is not a widget, and it is always handled above.
    if (!known && component->isWidgetType()) Add(texts, component, "Hint", WidgetHint(static_cast<QWidget*>(component)));
    return texts;
}

void SetComponentText(QObject* component, const QString& property, const QString& text) {
    const bool caption = property == QLatin1String("Caption");
    const bool hint = property == QLatin1String("Hint");
    // A negative or out-of-range item number changes nothing in any of the lists below.
    const int item = LanguageItemNumber(property.toStdString());
    bool known = true;
    int page = -1;
    if (auto* label = qobject_cast<QLabel*>(component)) {
        if (caption) {
            // FollowName compares against the old text, so it must run before setText.
            FollowName(label, label->text(), text);
            // The buddy control, whose accessible name may have come from this label's caption, is
            // renamed with it.
            FollowName(label->buddy(), label->text(), text);
            label->setText(text);
        }
        if (hint) SetWidgetHint(label, text);
    } else if (auto* menu = qobject_cast<QMenu*>(component)) {
        if (caption) {
            FollowName(menu, menu->title(), text);
            menu->setTitle(text);
        }
        if (hint) SetActionHint(menu->menuAction(), text);
    } else if (auto* action = qobject_cast<QAction*>(component)) {
        // An action is no widget and has no accessible name to follow.
        if (caption) action->setText(text);
        if (hint) SetActionHint(action, text);
    } else if (auto* tool = qobject_cast<QToolButton*>(component); tool && tool->defaultAction()) {
        // The button shows its action's toolbar text and hint, and takes them again whenever the action changes.
        if (caption) {
            FollowName(tool, tool->defaultAction()->iconText(), text);
            // Only the action's toolbar text changes; its menu text stays with the menu item's own
            // line.
            tool->defaultAction()->setIconText(text);
        }
        if (hint) SetActionHint(tool->defaultAction(), text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(component)) {
        if (caption) {
            FollowName(button, button->text(), text);
            button->setText(text);
        }
        if (hint) SetWidgetHint(button, text);
    } else if (auto* box = qobject_cast<QGroupBox*>(component)) {
        if (caption) {
            FollowName(box, box->title(), text);
            box->setTitle(text);
        }
        if (hint) SetWidgetHint(box, text);
        const QList<QRadioButton*> choices = RadioChoices(box);
        // The choices are the list ComponentTexts numbered, so the numbers line up.
        if (item >= 0 && item < choices.size()) choices[item]->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(component)) {
        // A list-style combo box ignores Caption; its shown text is its selected item.
        if (caption && combo->isEditable()) combo->setEditText(text);
        if (hint) SetWidgetHint(combo, text);
        if (item >= 0 && item < combo->count()) combo->setItemText(item, text);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(component)) {
        if (hint) SetWidgetHint(tree, text);
        const QList<QTreeWidgetItem*> nodes = TreeNodes(tree);
        // Nodes are numbered in the same tree order as ComponentTexts uses, and any tree takes
        // them, not only category trees.
        if (item >= 0 && item < nodes.size()) nodes[item]->setText(0, text);
    } else {
        known = false;
    }
    if (QTabWidget* tabs = TabsOf(component, &page)) {
        if (caption) tabs->setTabText(page, text);
        if (hint) tabs->setTabToolTip(page, text);
        known = true;
    }
    // Any other named widget takes only a hint.
    if (!known && hint && component->isWidgetType()) SetWidgetHint(static_cast<QWidget*>(component), text);
}

void ApplyLanguageFont(QWidget* widget, const QString& face) {
    // A null widget, an empty face or a face the system lacks leaves the font unchanged.
    if (!widget || face.isEmpty() || !QFontDatabase::hasFamily(face)) return;
    // The widget's font is copied, so only the family changes and size and style stay.
    QFont font = widget->font();
    font.setFamily(face);
    widget->setFont(font);
}

}  // namespace quarrow::gui
