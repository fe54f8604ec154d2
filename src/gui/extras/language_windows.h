#pragma once
// The windows' side of the language file "qw.int" (config/language_file.h):
// which windows the file speaks of, applying its lines to them, and
// gathering their texts for the template.
//
// How a window joins: a main window, dialog or tool window whose objectName
// is its component name calls
//
//     ApplyLanguage(this);
//
// once, at the end of its constructor, after it has made its controls and
// before it fills them with data (so that a combo box's translated edit text
// never takes the place of a value). The call joins the window to the
// application's windows (in creation order; a destroyed window leaves by
// itself) and applies the file's lines to it. Windows made before the file
// is read (at start-up) join the same way; LoadLanguageFile then applies
// the file to all of them. A window's controls are found by objectName
// among its children, leaving out the windows inside it.
//
// The template (the main window's hidden command "Intl", Ctrl+Alt+I) lists
// every joined window that exists at that moment.
#include <QList>
#include <QString>

class QWidget;

namespace quarrow::gui {

// Joins window (once) and applies the language file's lines to it alone:
// its caption, its controls' texts and the UI strings.
void ApplyLanguage(QWidget* window);

// Applies the lines to every joined window and to the UI strings.
void ApplyLanguageToAll();

// Reads the language file at path into the lines kept for the run and
// applies them to every joined window. Returns what went wrong, naming the
// file and the line where reading stopped (empty when nothing did; a
// missing file is no problem). The lines before a damaged one still apply.
QString LoadLanguageFile(const QString& path);

// The joined windows that still exist, in the order they joined.
QList<QWidget*> LanguageWindowList();

// Writes the template language file with the current texts of every joined
// window and the UI strings to path (an existing file is kept as path +
// ".bak"). False with the reason in *error when it cannot be written.
bool WriteLanguageTemplateFile(const QString& path, QString* error);

}  // namespace quarrow::gui
