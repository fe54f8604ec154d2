#pragma once
// The names a folder may be given in the window: the Projects tree's
// in-place rename and the folder properties dialog refuse the same ones,
// with the same message.
#include <QString>

class QWidget;

namespace quarrow::gui {

// True when name may name a folder; otherwise tells the user why, in a
// message box over parent, and returns false.
bool AcceptFolderName(QWidget* parent, const QString& name);

// That message box alone, for a name already found wrong.
void ShowFolderNameRefused(QWidget* parent);

// The text of that message.
QString FolderNameRefusedText();

}  // namespace quarrow::gui
