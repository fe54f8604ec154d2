// quarrow: the desktop program.
#include "gui/shell/main_form.h"
#include "shell/program_session.h"
#include "config/ui_strings.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quarrow");
    QApplication::setApplicationDisplayName(QString::fromUtf8(quarrow::kApplicationTitle));

    quarrow::ProgramSession session;
    session.Start();
    quarrow::gui::TMainForm form(session);
    if (session.window().Maximized) form.showMaximized();
    else form.show();
    return app.exec();
}
