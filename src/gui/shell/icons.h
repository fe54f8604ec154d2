#pragma once
// Icons from the desktop's icon theme (freedesktop names), with the style's
// own pictures where the theme has none.
#include <QIcon>
#include <QStyle>

namespace quarrow::gui {

// Looks in the Adwaita theme for what the desktop's theme lacks (a bare X
// server or the offscreen platform has no theme of its own).
void UseDesktopIcons();

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback);

// The program's own icon, drawn here (a stack of pages and an arrow): for
// desktops where neither the installed icon nor the theme can be read.
QIcon ProgramIcon();

// A Project whose last run did not store its start page: a red disc with a
// white cross, drawn here like the program's icon.
QIcon FailedIcon();
// A Project whose last run stored its start page but not every file: an
// amber triangle with an exclamation mark.
QIcon PartlyFailedIcon();

// The same icon drawn grey, with the colour picture under the pointer.
QIcon GrayedIcon(const QIcon& colour);

}  // namespace quarrow::gui
