/*
 * Builds the start-up splash: the program picture at 362 by 227, kept above other windows, with
 * the version caption in light grey at its bottom right.
 */
#include "gui/shell/splash_window.h"

#include "config/ui_strings.h"
#include "gui/shell/about_dialog.h"

namespace quarrow::gui {

SplashWindow::SplashWindow() : QSplashScreen(ProgramPicture(QSize(362, 227)), Qt::WindowStaysOnTopHint) {
    setObjectName("SplashWindow");
    setAccessibleName(QString::fromUtf8(kVersionCaption));
    showMessage(QString::fromUtf8(kVersionCaption), Qt::AlignBottom | Qt::AlignRight, Qt::lightGray);
}

}  // namespace quarrow::gui
