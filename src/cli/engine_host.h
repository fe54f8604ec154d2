#pragma once
// The download engine of one quarrow-cli run, with what the main window
// does around it in the GUI: the Projects' notifications (a finished
// download sets LastEnd), the site maps, the engine's log lines on standard
// error, a progress display, and the end of the run when everything is idle
// or a signal asks for it.
#include "engine/queue/queue_manager.h"

#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <memory>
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

// The Download command without windows: hooks the Project's OnNotify when
// nothing is hooked yet (a finished download then sets LastEnd), then
// StartProject. False when the engine refused the start.
bool StartProjectCommand(TQueueManager& engine, TDClass& project);

class EngineHost {
public:
    // Sets the run stamp, clears leftover temporary files, makes the engine
    // with clientCount clients and hooks every Project of the session's tree.
    // retries: how often a transient failure is tried in all (0: no limit).
    EngineHost(ProgramSession& session, int clientCount, int retries);
    // Clears the temporary files again.
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    TQueueManager& engine() { return *m_engine; }

    // Starts a Project (hooking it first); false when the engine refused it.
    bool Start(TDClass& project);
    // Resumes a queue file; the Projects it restores are followed like
    // started ones. Raises EInOutError when the file cannot be read; returns
    // what was wrong in it.
    std::vector<std::string> Resume(const std::string& fileName);

    // Runs the event loop until the engine is idle, then saves and returns 0.
    // On SIGINT or SIGTERM a running download is suspended into suspendFile,
    // the database is saved and 130 is returned.
    int RunUntilIdle(const std::string& suspendFile);

private:
    void Hook(TDClass& project);
    void OnProjectNote(TDClass& project, int code);
    void ShowProgress(bool final);
    void PrintSummary();
    void PrintError(const std::string& text);

    ProgramSession& m_session;
    std::unique_ptr<TQueueManager> m_engine;
    std::vector<TDClass*> m_followed;  // started or restored in this run, in order
    std::set<TDClass*> m_running;      // of those, not finished yet
    bool m_tty = false;
    std::string m_lastLine;
    int64_t m_lastBytes = 0;
    QElapsedTimer m_clock;
};

}  // namespace quarrow::cli
