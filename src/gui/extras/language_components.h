#pragma once
// The kinds of component a language file speaks of, played by Qt classes,
// and the texts each kind has:
//
//   kind                         Qt class                           "Caption"     "Hint"   number n
//   label                        QLabel                             text          hint     -
//   menu item                    QAction, QMenu (its title)          text          hint     -
//   tab sheet                    a page of a QTabWidget              tab text      tab tip  -
//   push, radio, check button    QPushButton, QRadioButton, QCheckBox text         hint     -
//   tool button                  QToolButton (with a default action: text          hint     -
//                                the action's toolbar text and hint;
//                                the template lists the hint once,
//                                under the menu item's name)
//   group box                    QGroupBox                          title         hint     -
//   radio group                  QGroupBox holding QRadioButtons    title         hint     choice n
//   combo box                    QComboBox                          edit text(*)  hint     item n
//   tree view                    QTreeWidget                        -             hint     node n (tree order)
//   any other named widget       -                                  -             hint     -
//
// A hint is "tooltip|status text", or one text for both. (*) Only an
// editable combo box has an edit text of its own; a list's shown text is
// its selected item, which the numbered lines translate.
// The template lists a tree's nodes only when it is a category tree (the
// property "Tag" set to kCategoryTreeTag), not trees of the user's data.
#include "config/language_template.h"

#include <QString>

#include <vector>

class QObject;
class QWidget;

namespace quarrow::gui {

inline constexpr int kCategoryTreeTag = 1007;

// Whether object is a component a language file may name: it has an object
// name that is not one of Qt's own ("qt_..."), and it is no window itself.
bool IsLanguageComponent(const QObject* object);

// Whether object is a window of its own: a main window, dialog or tool window.
bool IsLanguageWindow(const QObject* object);

// The components of window in component order (depth first, in creation
// order), leaving out the windows inside it and their components.
std::vector<QObject*> LanguageComponents(QWidget* window);

// The texts of component that the template lists, kind by kind.
std::vector<LanguageText> ComponentTexts(QObject* component);

// Sets the text property names ("Caption", "Hint" or an item number) on
// component, as its kinds take it; anything else changes nothing.
void SetComponentText(QObject* component, const QString& property, const QString& text);

// Gives widget the font face, when the system has a font of that face.
void ApplyLanguageFont(QWidget* widget, const QString& face);

}  // namespace quarrow::gui
