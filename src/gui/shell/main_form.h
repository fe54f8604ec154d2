#pragma once
// The main window: toolbar, address bar, the Projects and Map tabs beside
// the browser pane, the bottom panel where the progress window and the
// message log dock, and the status bar. It owns the download engine, turns
// its events and the Projects' notifications into what it shows, runs the
// timers of the program (first tick, speed, auto-save, "/close" and
// "/shutdown") and saves everything when it closes.
//
// Files by role: main_form.cpp (layout, view switches, window values),
// main_form_download.cpp (download commands and the engine's events),
// main_form_life.cpp (timers, command line, tray, closing),
// main_form_dialogs.cpp (the property, templates and Options dialogs),
// main_form_browser.cpp (the browser pane and the local web server),
// main_form_search.cpp (the search of the stored pages),
// main_form_bookmarks.cpp (the "Import Favorites" sub-menu),
// main_form_language.cpp (the language file and its template command),
// main_form_drop.cpp (links dropped on the window), main_form_tips.cpp
// (the tips window).
#include "gui/shell/main_actions.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolBar;

namespace quarrow {
struct TSearchHit;
class ProgramSession;
class TDContainer;
class TDClass;
class TDVClass;
class THTTPClient;
class TQueueManager;
}

namespace quarrow::gui {

class ProjectCommands;
class TBrowserCommands;
class TLoginCommands;
class ProjectTreeView;
class StatusPanels;
class TLogWindow;
class TMapTab;
class TSearchPagesDialog;
class TOleDrop;
class TTipForm;
class TWndProgress;
class TwndSchedMan;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(ProgramSession& session, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The command line of this copy or of a second one: Projects by name or
    // position, addresses, "/close" and "/shutdown".
    void ProcessCommandLine(const QStringList& parameters);
    // Brings the window (and the tool windows that are switched on) to the front.
    void mpTShowClick();
    // Writes the window values, then the settings, templates, database and
    // site maps. When another process holds the data directory's lock past
    // kLockWaitMs, the log says so once and the save is tried again every
    // kSaveRetryMs until it is done.
    bool SaveChanges();
    // The window's thread never waits longer than this for a lock that
    // another process holds (closing waits kCloseLockWaitMs, its last chance).
    static constexpr int kLockWaitMs = 2000;
    static constexpr int kSaveRetryMs = 3000;
    static constexpr int kCloseLockWaitMs = 20000;
    // Reads the language file "qw.int" of the data directory and applies it
    // to every window made so far; a damaged file is reported in the log.
    void LoadLanguage();
    // Where the language file is read from and the template written to.
    static QString LanguageFilePath();

    // The milliseconds the queue must stay idle before "/close" or
    // "/shutdown" act (a minute; tests shorten it).
    void SetCloseIdleLimit(int ms) { m_idleLimitMs = ms; }
    // The one-minute timer's work: the schedule (when it comes) and the
    // auto-save, which saves on the tick after iAutoSave ticks.
    void SysTimerTimer();
    // The queue files written when the window closed during a download and
    // not resumed yet: "interrupted.dvq", then "interrupted-2.dvq" and so on,
    // so that a second such close never writes over the first one's queue.
    QStringList InterruptedQueueFiles() const;

    TQueueManager& engine() { return *m_engine; }
    const MainActions& actions() const { return m_actions; }
    TWndProgress* progressWindow() const { return m_progress; }
    TLogWindow* logWindow() const { return m_log; }
    TwndSchedMan* schedManWindow() const { return m_schedMan; }
    StatusPanels* panels() const { return m_status; }
    // The Projects tab's commands; the dialogs they open are connected through its hooks.
    ProjectCommands* projectCommands() const { return m_commands; }
    // Browse, the tool menus and the internal browser pane.
    TBrowserCommands* browserCommands() const { return m_browser; }
    TLoginCommands* loginCommands() const { return m_login; }
    // The Map tab; its OpenFile hook is where stored files open.
    TMapTab* mapTab() const { return m_map; }
    // The program's own start asks for the tips window after start-up
    // (when ShowOnStart is on); a window made for any other use does not.
    void SetStartupTips(bool on) { m_startupTips = on; }
    // The tips window while it is open.
    TTipForm* tipsWindow() const;
    // Edit > "Find in Stored Pages..." once it has been opened.
    TSearchPagesDialog* pageSearch() const { return m_pageSearch; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // main_form.cpp
    void CreateMenus();
    void CreateToolbars();
    void CreateWorkArea();
    void CreateDockWindows();
    void ConnectViewSwitches();
    void ApplyWindowValues();
    void ApplyToolbarLook();
    void ApplyTabs();
    void StoreWindowValues();
    void CreateProjectCommands();
    void FillTree();
    void pgcItemChange(int index);

    // main_form_browser.cpp
    void CreateBrowserCommands();
    void StartLocalServer();

    // main_form_search.cpp
    void CreatePageSearch();
    void miEFindPagesClick();
    void OpenFoundPage(const TSearchHit& hit, const QStringList& terms);

    // main_form_schedule.cpp
    void CreateScheduleManager();

    // main_form_language.cpp
    void CreateLanguageCommand();
    void Intl1Click();

    // main_form_download.cpp
    void CreateEngine();
    void HookProject(TDClass& project);
    void OnEngineStatus(THTTPClient* client, const std::string& text, int kind);
    void OnProjectNote(TDClass* project, int code);
    void lpExecuteClick(bool fromScheduler = false);
    void DownloadNode(TDVClass* node, bool fromScheduler);
    bool StartOne(TDClass& project);
    void LogRunStart(const TDClass& project, bool resumed);
    void LogRunEnd(const TDClass& project);
    void ShowOutcome(const TDClass* project);
    void tbStop1Click();
    void miDStopAllClick();
    void miDSuspendClick();
    void miDSuspendFileClick();
    void miDResumeFileClick();
    void btnCreateClick();
    // Null when the address cannot be downloaded: no Project is made, the
    // log says why, and so does refusal when given.
    TDVClass* DownloadAddress(const QString& text, int level, QString* refusal = nullptr);
    // The address bar's server choice as a Project's RSrvsBx.
    int AddressServers() const;
    void UpdateCommands();
    void UpdateProjectIcon(const TDClass* project);
    void UpdateAllIcons();
    void SelectionChanged();
    TDClass* SelectedProject() const;
    void ForgetProject(TDClass& project);
    void Log(const QString& line);
    void ReportProblems();

    // main_form_dialogs.cpp
    void ConnectDialogCommands();

    // main_form_bookmarks.cpp
    void StartBookmarkImport();
    void BookmarksURL(const QString& caption, const QString& url);

    // main_form_drop.cpp
    void CreateDropTarget();
    void TextDropped(const QStringList& addresses);

    // main_form_tips.cpp
    void ConnectTips();
    void miHTipsClick();

    // main_form_help.cpp
    void ConnectHelp();
    void miHContentsClick();

    // main_form_life.cpp
    void CreateTray();
    void CreateTimers();
    void tmrPasteTimer();
    void SysTimer2Timer();
    void FirstShow();
    void About1Click();
    void SuspendRunningDownloads();

    ProgramSession& m_session;
    std::unique_ptr<TQueueManager> m_engine;
    MainActions m_actions{};

    QToolBar* m_tbrMain = nullptr;
    QToolBar* m_addrPanel = nullptr;
    QLineEdit* m_address = nullptr;
    QSpinBox* m_level = nullptr;
    QComboBox* m_servers = nullptr;
    QPushButton* m_btnCreate = nullptr;
    QSplitter* m_pnlBack = nullptr;
    QTabWidget* m_pgcItem = nullptr;
    QWidget* m_tsProjects = nullptr;
    QWidget* m_tsMap = nullptr;
    QWidget* m_pnlIBMain = nullptr;
    TMapTab* m_map = nullptr;
    ProjectTreeView* m_tree = nullptr;
    ProjectCommands* m_commands = nullptr;
    TBrowserCommands* m_browser = nullptr;
    TLoginCommands* m_login = nullptr;
    StatusPanels* m_status = nullptr;
    TWndProgress* m_progress = nullptr;
    TLogWindow* m_log = nullptr;
    TwndSchedMan* m_schedMan = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_trayStopAll = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QTimer* m_tmrPaste = nullptr;
    QTimer* m_sysTimer2 = nullptr;
    QTimer* m_sysTimer = nullptr;
    QTimer* m_saveRetry = nullptr;  // a save waiting for another process's lock

    std::set<TDClass*> m_running;                 // started and not finished yet
    std::map<const TDClass*, int64_t> m_lastBytes;  // bytes seen so far, for the speed samples
    bool m_shownOnce = false;
    bool m_firstTick = false;
    bool m_closeWhenIdle = false;
    bool m_shutdownWhenIdle = false;
    bool m_closing = false;
    bool m_trayMode = false;
    QString m_outcomeHint;  // the failed run's cause shown in the hint area
    const TDClass* m_outcomeShownFor = nullptr;  // the selection it was shown for (compared only)
    int m_idleMs = 0;
    int m_idleLimitMs = 60000;
    int m_autoSaveTicks = 0;
    QStringList m_startParameters;
    QPointer<QDialog> m_about;
    TOleDrop* m_drop = nullptr;
    QPointer<QDialog> m_tips;  // a TTipForm
    TSearchPagesDialog* m_pageSearch = nullptr;  // made on first use, kept until the window goes
    bool m_startupTips = false;
};

}  // namespace quarrow::gui
