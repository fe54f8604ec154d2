// The main window's life: first show, the timers (first tick, speed,
// auto-save, "/close" and "/shutdown"), the command line, the tray and the
// closing order.
#include "gui/shell/main_form.h"

#include "config/settings.h"
#include "config/ui_strings.h"
#include "engine/queue/queue_manager.h"
#include "gui/log/log_window.h"
#include "gui/progress/wnd_progress.h"
#include "gui/schedule/wnd_sched_man.h"
#include "gui/projects/project_commands.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/about_dialog.h"
#include "gui/shell/icons.h"
#include "gui/shell/status_panels.h"
#include "platform/date_time.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "projects/folder.h"
#include "shell/command_line_projects.h"
#include "shell/plugins.h"
#include "shell/power_off.h"
#include "shell/program_session.h"
#include "store/local_store.h"
#include "viewer/web_server.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QToolBar>

namespace quarrow::gui {

namespace {

// Each tick of tmrPasteTimer lasts this long, and the idle counter grows by this amount per idle
// tick.
constexpr int kPasteTickMs = 250;
constexpr int kSpeedTickMs = 1000;
// The auto-save timer ticks once a minute; tmrPasteTimer starts it only during seconds 1 to 4 of a
// minute, so its ticks fall near the start of each minute.
constexpr int kMinuteMs = 60000;

// Turns a numbered UI string into a QString; closeEvent builds its confirmation texts with it.
QString S(int n) { return QString::fromStdString(UIString(n)); }

}  // namespace

// Teardown order: plugins go first, the timers are stopped so no tick runs mid-teardown, and the
// engine is stopped with its callbacks cleared before it is destroyed.
TMainForm::~TMainForm() {
    UnloadPlugins([this](const std::string& line) { Log(QString::fromStdString(line)); });
    for (QTimer* timer : {m_sysTimer, m_sysTimer2, m_tmrPaste, m_saveRetry})
        if (timer) timer->stop();
    if (m_engine) {
        m_engine->StopAll();
        // The engine's last words during its destruction find no window.
        m_engine->OnStatus = nullptr;
        m_engine->OnClientsChanged = nullptr;
        m_engine->OnRenderChanged = nullptr;
        m_engine->OnItemDone = nullptr;
        m_engine->OnQueueChanged = nullptr;
    }
    // Each Project's OnNotify is cleared too, so nothing a Project reports during teardown reaches
    // this window.
    for (const auto& folder : m_session.tree().Folders)
        folder->ForEachNode([](TDVClass& node) {
            if (auto* project = dynamic_cast<TDClass*>(&node)) project->OnNotify = nullptr;
        });
    m_engine.reset();
    ClearTempFiles();
    // Its connections read the Project tree, which goes with the session.
    StopWebServer();
}

namespace {

// Caps the interrupted queue files at the names numbered 1 to 100.
constexpr int kMaxInterruptedFiles = 100;

// For example, n = 1 gives "interrupted.dvq" and n = 3 gives "interrupted-3.dvq", joined to the
// data directory.
QString InterruptedQueueFile(const std::string& dataDir, int n) {
    const std::string name = n == 1 ? "interrupted.dvq" : "interrupted-" + std::to_string(n) + ".dvq";
    return QString::fromStdString(JoinPath(dataDir, name));
}

}  // namespace

// Every number from 1 to 100 is checked, so gaps are allowed: if only files 1 and 3 exist, both
// are listed.
QStringList TMainForm::InterruptedQueueFiles() const {
    QStringList files;
    for (int n = 1; n <= kMaxInterruptedFiles; ++n)
        if (QFile::exists(InterruptedQueueFile(m_session.dataDir(), n))) files << InterruptedQueueFile(m_session.dataDir(), n);
    return files;
}

// No timer is started here: FirstShow starts the paste and speed timers, tmrPasteTimer starts the
// minute timer, and SaveChanges starts the retry.
void TMainForm::CreateTimers() {
    m_tmrPaste = new QTimer(this);
    m_tmrPaste->setInterval(kPasteTickMs);
    connect(m_tmrPaste, &QTimer::timeout, this, &TMainForm::tmrPasteTimer);
    m_sysTimer2 = new QTimer(this);
    m_sysTimer2->setInterval(kSpeedTickMs);
    connect(m_sysTimer2, &QTimer::timeout, this, &TMainForm::SysTimer2Timer);
    m_sysTimer = new QTimer(this);
    m_sysTimer->setInterval(kMinuteMs);
    connect(m_sysTimer, &QTimer::timeout, this, &TMainForm::SysTimerTimer);
    // A single shot: when the session still has a save waiting, one more SaveChanges runs after
    // kSaveRetryMs.
    m_saveRetry = new QTimer(this);
    m_saveRetry->setSingleShot(true);
    m_saveRetry->setInterval(kSaveRetryMs);
    connect(m_saveRetry, &QTimer::timeout, this, &TMainForm::SaveChanges);
}

// Tray mode needs a tray: on a desktop without one the window stays where
// the user can reach it.
void TMainForm::CreateTray() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        if (Params.SysTray)
            Log(tr("This desktop has no system tray: Quarrow keeps its window instead of the tray icon."));
        return;
    }
    // Tray mode is taken from the settings only once a tray is known to exist.
    m_trayMode = Params.SysTray;
    m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
    m_tray->setObjectName("TrayIcon");
    m_tray->setToolTip(windowTitle());
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName("pmTray");
    QAction* show = m_trayMenu->addAction(tr("&Show"), this, &TMainForm::mpTShowClick);
    show->setObjectName("mpTShow");
    m_trayMenu->setDefaultAction(show);
    m_trayStopAll = m_trayMenu->addAction(tr("&Stop downloading..."), this, &TMainForm::miDStopAllClick);
    m_trayStopAll->setObjectName("mpTStopAll");
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_actions.miFExit);
    // This runs each time the menu opens, so Stop downloading is enabled only while the queue
    // holds something.
    connect(m_trayMenu, &QMenu::aboutToShow, this,
            [this] { m_trayStopAll->setEnabled(!m_engine->Queue().empty()); });
    m_tray->setContextMenu(m_trayMenu);
    // A single click or a double click on the icon brings the window back.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) mpTShowClick();
    });
}

// Only the first show leads to FirstShow, and it is queued so that it runs after this show event
// has finished.
void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        QTimer::singleShot(0, this, &TMainForm::FirstShow);
    }
}

void TMainForm::FirstShow() {
    StartLocalServer();
    StartBookmarkImport();
    // A selection kept from the last run is where the user left off: the tree
    // takes the focus, and the selection's commands are enabled now that the
    // tabs are on screen.
    const bool restored = m_session.window().TreeSelected >= 0 && m_tree->CurrentNode();
    if (m_addrPanel->isVisible() && !restored) m_address->setFocus();
    else m_tree->setFocus();
    UpdateCommands();
    for (const QString& file : InterruptedQueueFiles())
        Log(tr("The downloads running when Quarrow closed were saved to %1: Download > Resume From File "
               "continues them.")
                .arg(file));
    // The stored parameters are taken and cleared; m_shownOnce is already true, so
    // ProcessCommandLine handles them now instead of queuing them again.
    const QStringList parameters = m_startParameters;
    m_startParameters.clear();
    ProcessCommandLine(parameters);
    // In tray mode the window and its tool windows are hidden only after the command line has run,
    // and the icon becomes the way back.
    if (m_trayMode) {
        hide();
        m_progress->hide();
        m_log->hide();
        m_schedMan->hide();
        if (m_tray) m_tray->show();
    }
    m_tmrPaste->start();
    m_sysTimer2->start();
}

// Before the first show, parameters accumulate with +=, so several calls are all handled later by
// FirstShow.
void TMainForm::ProcessCommandLine(const QStringList& parameters) {
    if (!m_shownOnce) {
        m_startParameters += parameters;
        return;
    }
    std::vector<std::string> names;
    for (const QString& p : parameters) {
        const QString lower = p.toLower();
        // The switches are matched in any case. Arguments with "://" are downloaded at once, at
        // the default template's Lev clamped to 0..100, or at 0 when there is no template. Every
        // other argument names a Project.
        if (lower == "/close") m_closeWhenIdle = true;
        else if (lower == "/shutdown") m_shutdownWhenIdle = true;
        else if (p.contains("://")) DownloadAddress(p, DefaultTemplate ? std::clamp(DefaultTemplate->Lev, 0, 100) : 0);
        else names.push_back(p.toStdString());
    }
    if (names.empty()) return;
    // The names are split into matched nodes and unmatched names; each matched node is selected
    // before it is downloaded.
    const TCommandLineStarts starts = ResolveCommandLine(m_session.tree(), names);
    for (const std::string& name : starts.Unmatched)
        Log(tr("The command line's \"%1\" names no Project.").arg(QString::fromStdString(name)));
    for (TDVClass* node : starts.Nodes) {
        m_tree->SelectNode(node);
        DownloadNode(node, false);
    }
}

void TMainForm::tmrPasteTimer() {
    // The one-time first tick waits while m_about is set.
    if (!m_firstTick && !m_about) {
        m_firstTick = true;
        if (!m_trayMode && !isVisible()) show();
        if (m_startupTips && m_session.window().ShowOnStart) miHTipsClick();
    }
    m_commands->UpdatePaste();
    m_commands->ReleaseDeleted();
    // With 250 ms ticks, the four-second window cannot be missed.
    const int second = QTime::currentTime().second();
    if (!m_sysTimer->isActive() && second >= 1 && second <= 4) m_sysTimer->start();

    // The idle counter: how long the queue and the parser have had nothing to do.
    const bool busy = !m_engine->Idle();
    // Not busy with the counter at 0 happens only on the first idle tick after work, so ShowIdle
    // runs once per idle spell. If m_idleLimitMs is 1000, the counter reads 250, 500, 750 and then
    // 1000, so the fourth idle tick acts.
    if (!busy && m_idleMs == 0) m_progress->ShowIdle();  // the queue has just emptied
    if (busy) m_idleMs = 0;
    else if (m_idleMs < m_idleLimitMs) m_idleMs += kPasteTickMs;
    // m_closing stops a second close once closing has begun; /shutdown takes precedence over
    // /close.
    if (busy || m_idleMs < m_idleLimitMs || m_closing) return;
    if (m_shutdownWhenIdle) {
        // The power-off command is split into a program and its arguments. An empty command
        // launches nothing, but the window still closes.
        QStringList command = QProcess::splitCommand(QString::fromStdString(PowerOffCommand()));
        if (!command.isEmpty()) {
            const QString program = command.takeFirst();
            if (!QProcess::startDetached(program, command))
                Log(tr("The power-off command \"%1\" could not be started.")
                        .arg(QString::fromStdString(PowerOffCommand())));
        }
        close();
    } else if (m_closeWhenIdle) {
        close();
    }
}

// Every second the status bar ticks, and panel 3 shows the selected Project's size only while it
// has queued or active items; otherwise the panel is cleared.
void TMainForm::SysTimer2Timer() {
    m_status->Tick();
    if (TDClass* project = SelectedProject())
        m_status->SetPanel(3, project->QueuedCount > 0 || project->ActiveCount > 0 ? StatusPanels::SizeText(*project)
                                                                                  : QString());
}

void TMainForm::SysTimerTimer() {
    // The counter counts minutes: with iAutoSave = 5 a save happens on the sixth tick. The counter
    // resets even when auto-save is off.
    if (++m_autoSaveTicks > m_session.window().iAutoSave) {
        m_autoSaveTicks = 0;
        if (m_session.window().bAutoSave) SaveChanges();
    }
}

void TMainForm::mpTShowClick() {
    // Nothing happens while the About dialog is open.
    if (m_about) return;
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
    // Each tool window comes back only if its View item is checked, since tray mode hid them all.
    if (m_actions.miVLog->isChecked()) m_log->show();
    if (m_actions.miVMPanel->isChecked()) m_progress->show();
    if (m_actions.miVSchedMan->isChecked()) m_schedMan->show();
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimising in tray mode hides the window; the hide is queued so that the state change
    // finishes first.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayMode && m_tray)
        QTimer::singleShot(0, this, &QWidget::hide);
}

// Returns the session's result. While a save is still waiting the retry is re-armed, except when
// closing; in every other case it is stopped, so a save that completes cancels any pending retry.
bool TMainForm::SaveChanges() {
    StoreWindowValues();
    const bool saved = m_session.SaveChanges();
    ReportProblems();
    if (m_session.SaveWaiting() && !m_closing) m_saveRetry->start();
    else m_saveRetry->stop();
    return saved;
}

// Downloads still running when the window closes are written to the queue
// file, so that Resume From File continues them; nothing is lost.
void TMainForm::SuspendRunningDownloads() {
    if (m_engine->Idle()) return;
    // Picks the first free number; the loop stops at 100, so with 1 to 99 taken, the 100th name is
    // used whether it exists or not.
    int n = 1;
    while (n < kMaxInterruptedFiles && QFile::exists(InterruptedQueueFile(m_session.dataDir(), n))) ++n;
    const QString file = InterruptedQueueFile(m_session.dataDir(), n);
    // A failure is only logged: closing goes on.
    try {
        m_engine->SuspendToFile(file.toStdString());
    } catch (const std::exception& e) {
        Log(tr("The running downloads could not be saved to %1: %2").arg(file, QString::fromUtf8(e.what())));
    }
    // Each running Project gets the current time as LastEnd, and then the running set is emptied.
    for (TDClass* project : std::vector<TDClass*>(m_running.begin(), m_running.end())) project->LastEnd = NowDateTime();
    m_running.clear();
}

// A close that comes after closing has begun is accepted without asking again.
void TMainForm::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->accept();
        return;
    }
    if (m_session.window().ConfirmExit &&
        QMessageBox::question(this, S(6), S(21) + "?") != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    // m_closing is set first, so the idle close and the save retry stand down. Downloads are
    // suspended before StopAll, so they are written while they are still running, and the normal
    // lock wait is restored after the final save.
    m_closing = true;
    SuspendRunningDownloads();
    m_engine->StopAll();
    // No later save will come: the last one may wait longer for another process.
    SetFileLockWaitLimit(std::chrono::milliseconds(kCloseLockWaitMs));
    SaveChanges();
    SetFileLockWaitLimit(std::chrono::milliseconds(kLockWaitMs));
    if (m_tray) m_tray->hide();
    event->accept();
}

// The modal dialog lives on the stack; setting m_about holds back the tray's Show and the first
// tick while it is open.
void TMainForm::About1Click() {
    if (m_about) return;
    TdlgAbout about(this);
    m_about = &about;
    about.exec();
}

}  // namespace quarrow::gui
