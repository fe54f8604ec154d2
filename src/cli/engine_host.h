#pragma once
// The download engine of one quarrow-cli run, with what the main window
// does around it in the GUI: the Projects' notifications (a finished
// download sets LastEnd), the site maps, the engine's log lines on standard
// error, a progress display, the end of the run when everything is idle or
// a signal asks for it, and the summary with the run's exit status.
#include "cli/progress_line.h"
#include "engine/queue/run_summary.h"
#include "engine/queue/queue_manager.h"
#include "net/cookie_jar.h"

#include <QElapsedTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarrow {
class ProgramSession;
}

namespace quarrow::cli {

// A user at a terminal, or a machine without one, expects every run to end:
// transient failures are tried three times in all unless --retries says
// otherwise (0: no limit, the window's ConnRetries default).
inline constexpr int kCliRetries = 3;

// How one run downloads; the settings stay as they are.
struct RunOptions {
    int connections = 0;        // 1 to 100; 0: the HTTPCount setting
    int retries = kCliRetries;  // tries of a transient failure in all (0: no limit)
    int pauseSeconds = -1;      // before each request; -1: the Pause setting
    bool quiet = false;         // no progress display
    bool keepAlive = true;      // kept connections for http too (the KeepAlive setting stays as it is)
    int deadlineHours = -1;     // the longest one transfer may take (0: none); -1: the TransferDeadline setting
    int unsizedLimitMB = -1;    // the bound of a reply without a length (0: none); -1: the UnsizedLimit setting
    int64_t rateLimit = -1;     // bytes per second of the whole run (0: none); -1: the LimitRate setting
    TCookieJar loadedCookies{};  // --load-cookies: joins every Project's login session
    std::string saveCookies{};  // --save-cookies: the file the sessions' cookies go to at the end; empty: none
    bool keepSessionCookies = false;  // that file gets session cookies too
    bool noIndex = false;       // stored pages stay out of the search index
    std::optional<TArchiveChoice> archive{};  // --warc-file: every Project of the run writes this web archive
};

// The Download command without windows: hooks the Project's OnNotify when
// nothing is hooked yet (a finished download then sets LastEnd), then
// StartProject. False when the engine refused the start.
bool StartProjectCommand(TQueueManager& engine, TDClass& project);

class EngineHost {
public:
    // Sets the run stamp, clears leftover temporary files, makes the engine
    // for the options and hooks every Project of the session's tree.
    EngineHost(ProgramSession& session, const RunOptions& options);
    // Clears the temporary files again.
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    TQueueManager& engine() { return *m_engine; }

    // Starts a Project (hooking it first); false when the engine refused it.
    bool Start(TDClass& project);
    // Notes a Project that could not be started: the run then ends with 1.
    void NoteRefusedStart() { m_refusedStarts = true; }
    // Resumes a queue file; the Projects it restores are followed like
    // started ones. Raises EInOutError when the file cannot be read; returns
    // what was wrong in it.
    std::vector<std::string> Resume(const std::string& fileName);

    // Runs the event loop until the engine is idle, then prints the summary,
    // saves and returns 0 when every start page was stored, else 1. On SIGINT
    // or SIGTERM a running download is suspended into suspendFile, the
    // database is saved and 130 is returned.
    int RunUntilIdle(const std::string& suspendFile);

private:
    void Hook(TDClass& project);
    void Follow(TDClass& project);
    void OnProjectNote(TDClass& project, int code, int64_t value);
    ProgressFigures Figures() const;
    void ShowProgress();
    void PrintSummary(bool interrupted);
    void PrintError(const std::string& text);
    bool SaveCookies();

    ProgramSession& m_session;
    std::unique_ptr<TQueueManager> m_engine;
    bool m_quiet = false;
    std::string m_saveCookies;
    bool m_keepSessionCookies = false;
    std::vector<TDClass*> m_followed;  // started or restored in this run, in order
    std::set<TDClass*> m_running;      // of those, not finished yet
    bool m_refusedStarts = false;
    int64_t m_bytes = 0;  // body bytes of this run, for the progress display
    ProgressLine m_progress;
    QElapsedTimer m_clock;
};

}  // namespace quarrow::cli
