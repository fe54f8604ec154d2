// quarrow: the desktop program.
#include "config/ui_strings.h"
#include "gui/browser/web_engine_setup.h"
#include "gui/shell/icons.h"
#include "gui/shell/main_form.h"
#include "gui/shell/single_instance.h"
#include "gui/shell/splash_window.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "shell/program_session.h"
#include "shell/signal_watch.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // The engine reads its environment once, when it starts.
    quarrow::gui::PrepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quarrow");
    QApplication::setApplicationDisplayName(QString::fromUtf8(quarrow::kApplicationTitle));
    QApplication::setDesktopFileName("quarrow");
    quarrow::gui::UseDesktopIcons();
    // The icon "cmake --install" puts into the theme, else our own drawn one.
    QApplication::setWindowIcon(QIcon::hasThemeIcon("quarrow") ? QIcon::fromTheme("quarrow")
                                                               : quarrow::gui::ProgramIcon());
    QStringList parameters = QApplication::arguments();
    parameters.removeFirst();

    // A copy already runs on this data directory: it takes the command line.
    using quarrow::gui::SingleInstance;
    SingleInstance instance(QString::fromStdString(quarrow::DataDir()));
    switch (instance.HandOver(parameters)) {
    case SingleInstance::HandOverResult::Handed:
        return 0;
    case SingleInstance::HandOverResult::NoAnswer:
        // Taking its name would make two windows on one data directory.
        std::fprintf(stderr, "quarrow: the Quarrow window already running on %s does not answer\n",
                     quarrow::DataDir().c_str());
        return 1;
    case SingleInstance::HandOverResult::NoneRunning:
        break;
    }
    QString error;
    if (!instance.Listen(&error))
        std::fprintf(stderr, "quarrow: other copies cannot hand over to this one: %s\n", qPrintable(error));

    // The window's thread must not freeze on another process's lock.
    quarrow::SetFileLockWaitLimit(std::chrono::milliseconds(quarrow::gui::TMainForm::kLockWaitMs));
    quarrow::ProgramSession session;
    session.Start();
    std::unique_ptr<quarrow::gui::SplashWindow> splash;
    if (session.window().SplashWindow) {
        splash = std::make_unique<quarrow::gui::SplashWindow>();
        splash->show();
        app.processEvents();
    }
    quarrow::gui::TMainForm form(session);
    // Every window made so far joined the language file on creation.
    form.LoadLanguage();
    form.SetStartupTips(true);
    QObject::connect(&instance, &quarrow::gui::SingleInstance::CommandLineReceived, &form,
                     [&form](const QStringList& handed) {
                         form.mpTShowClick();
                         form.ProcessCommandLine(handed);
                     });
    QObject::connect(&instance, &quarrow::gui::SingleInstance::TextReceived, &form, [](const QString& text) {
        auto* box = new QMessageBox(QMessageBox::NoIcon, "QW Called", text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    });
    // SIGINT and SIGTERM close the window as the user would: nothing is lost.
    quarrow::SignalWatch closeOnSignal([&form](int) { form.close(); });
    form.ProcessCommandLine(parameters);
    if (session.window().Maximized) form.showMaximized();
    else form.show();
    if (splash) QTimer::singleShot(250, splash.get(), [&splash, &form] { splash->finish(&form); });
    return app.exec();
}
