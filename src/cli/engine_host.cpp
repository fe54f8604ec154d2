/*
 * Runs the download engine for one command-line invocation and turns its events into terminal
 * output and an exit status. The constructor configures a TQueueManager from RunOptions and routes
 * every Project's OnNotify to OnProjectNote, which counts bytes and keeps m_followed and m_running
 * current. Start and Resume feed Projects in, then RunUntilIdle is called once to run the Qt event
 * loop, which ends when the engine is idle or a signal arrives. Afterwards the host closes out
 * unfinished Projects, flushes the search index, prints the summary, writes cookies and saves the
 * session, folding each failure into the status.
 */
#include "cli/engine_host.h"
#include "cli/shown_address.h"

#include "cli/session_report.h"
#include "engine/queue/project_run.h"
#include "shell/signal_watch.h"
#include "config/settings.h"
#include "store/local_store.h"
#include "net/http_client.h"
#include "net/system_cookies.h"
#include "platform/files.h"
#include "platform/date_time.h"
#include "projects/folder.h"
#include "shell/program_session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>

namespace quarrow::cli {

namespace {

// The end of the run is noticed this soon: a copy of a small site takes well
// under a second, and a check is only a look at three containers.
constexpr int kIdleCheckMs = 10;

// Width of the terminal behind standard output; 80 when stdout is not a terminal or reports zero
// columns.
int terminalColumns() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Flushed at once so that a progress redraw without a newline shows up immediately; empty text
// writes nothing.
void writeOut(const std::string& text) {
    if (text.empty()) return;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

// Only an unset OnNotify is filled, so a hook already placed by EngineHost::Hook is kept; with
// this default a finished download still gets its LastEnd.
bool StartProjectCommand(TQueueManager& engine, TDClass& project) {
    if (!project.OnNotify) {
        project.OnNotify = [](TDClass* p, int code, int64_t) {
            if (p && code == pnFinished) p->LastEnd = NowDateTime();
        };
    }
    return StartProject(engine, project);
}

EngineHost::EngineHost(ProgramSession& session, const RunOptions& options)
    : m_session(session), m_quiet(options.quiet), m_saveCookies(options.saveCookies),
      m_keepSessionCookies(options.keepSessionCookies), m_progress(::isatty(STDOUT_FILENO) == 1) {
    SetRunStamp(NowDateTime());
    ClearTempFiles();
    // -c 5 gives a five-connection engine; without -c, connections is 0 and the engine gets the
    // HTTPCount setting.
    m_engine = std::make_unique<TQueueManager>(options.connections > 0 ? options.connections : Params.HTTPCount);
    m_engine->SetProjectTree(&session.tree());
    m_engine->RetryLimit = options.retries;
    m_engine->PauseSeconds = options.pauseSeconds;
    m_engine->KeepAlive = options.keepAlive;
    m_engine->IndexPages = !options.noIndex;
    m_engine->ArchiveOverride = options.archive;
    // Hours become seconds, e.g. 2 gives 7200; -1 leaves the engine's own value, whereas the
    // unsized and rate limits below are passed on even when -1.
    if (options.deadlineHours >= 0) m_engine->TransferDeadline = options.deadlineHours * 3600;
    m_engine->UnsizedLimit = options.unsizedLimitMB;
    m_engine->RateLimit = options.rateLimit;
    m_engine->CommandCookies = options.loadedCookies;
    // Only log lines not tied to a client are printed; per-connection status text is dropped.
    m_engine->OnStatus = [this](THTTPClient* client, const std::string& text, int kind) {
        if (!client && kind == skLogLine) PrintError(text);
    };
    // Each item stored under a file name is added to its Project's site map.
    m_engine->OnItemDone = [](TGetRec& item) {
        if (item.Project && !item.FName.empty()) item.Project->AddToSiteMap(item.FName);
    };
    // Every Project in the tree is hooked, not just those started, since resuming a queue file can
    // restore any of them.
    for (const auto& folder : session.tree().Folders) {
        folder->ForEachNode([this](TDVClass& node) {
            if (auto* project = dynamic_cast<TDClass*>(&node)) Hook(*project);
        });
    }
    m_clock.start();
}

// The engine is destroyed first, then temporary files are cleared a second time after it.
EngineHost::~EngineHost() {
    m_engine.reset();
    ClearTempFiles();
}

void EngineHost::Hook(TDClass& project) {
    project.OnNotify = [this](TDClass* p, int code, int64_t value) {
        if (p) OnProjectNote(*p, code, value);
    };
}

// Keeps first-seen order and skips a Project already followed, so a start and a later restore
// count once.
void EngineHost::Follow(TDClass& project) {
    if (std::find(m_followed.begin(), m_followed.end(), &project) == m_followed.end()) m_followed.push_back(&project);
}

void EngineHost::OnProjectNote(TDClass& project, int code, int64_t value) {
    if (code == pnBytes) m_bytes += value;
    // A restored Project is counted as running and followed only the first time it is restored.
    if (code == pnRestored && !m_running.count(&project)) {
        m_running.insert(&project);
        Follow(project);
    }
    // The engine may say "finished" more than once for one download.
    if (code == pnFinished && m_running.erase(&project)) project.LastEnd = NowDateTime();
}

bool EngineHost::Start(TDClass& project) {
    Hook(project);
    // Hook runs first, so StartProjectCommand finds OnNotify set and leaves it alone.
    if (!StartProjectCommand(*m_engine, project)) return false;
    Follow(project);
    // A start whose item already ended (a limit, a refused local file) has
    // raised its finished event before this point.
    if (project.QueuedCount > 0 || project.ActiveCount > 0) m_running.insert(&project);
    else project.LastEnd = NowDateTime();
    return true;
}

std::vector<std::string> EngineHost::Resume(const std::string& fileName) {
    return m_engine->ResumeFromFile(fileName);
}

int EngineHost::RunUntilIdle(const std::string& suspendFile) {
    // The signal and the idle timer both just quit the event loop; which one ended it is read
    // afterwards from caught().
    SignalWatch quitOnSignal([](int) { QCoreApplication::quit(); });
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, [this] {
        if (m_engine->Idle()) QCoreApplication::quit();
    });
    idle.start(kIdleCheckMs);
    QTimer progress;
    if (!m_quiet) {
        QObject::connect(&progress, &QTimer::timeout, [this] { ShowProgress(); });
        progress.start(static_cast<int>(ProgressLine::kTerminalIntervalMs));
        ShowProgress();
    }

    // Skipped when the engine is idle from the start, e.g. when every start ended at once.
    if (!m_engine->Idle()) QCoreApplication::exec();
    idle.stop();
    progress.stop();

    int status = 0;
    // 130 on any caught signal, even if the engine went idle meanwhile; only a still-busy engine
    // has its queue saved, and StopAll is the fallback when saving throws.
    if (quitOnSignal.caught() != 0) {
        status = 130;
        if (!m_engine->Idle()) {
            try {
                m_engine->SuspendToFile(suspendFile);
                PrintError("interrupted; the queue was saved to " + suspendFile +
                           " (continue with: quarrow-cli resume " + suspendFile + ")");
            } catch (const std::exception& e) {
                PrintError(std::string("interrupted; the queue could not be saved: ") + e.what());
                m_engine->StopAll();
            }
        }
    }
    // Everything that is still running has ended now.
    for (TDClass* project : std::vector<TDClass*>(m_running.begin(), m_running.end())) {
        m_running.erase(project);
        project->LastEnd = NowDateTime();
    }
    // The stored pages into the search index, and what its writer had to say.
    m_engine->FlushIndex();
    PrintSummary(status == 130);
    // Cookie, start-page and save failures turn only a 0 into 1, so 130 survives them.
    if (!SaveCookies() && status == 0) status = 1;
    if (status == 0) {
        for (TDClass* project : m_followed) {
            // A followed Project without a Run, or whose Run did not store its start page, makes
            // the status 1.
            if (project->Run && project->Run->StartStored) continue;
            PrintError("the start page " + ShownAddress(project->URL) + " was not stored");
            status = 1;
        }
        if (m_refusedStarts) status = 1;
    }
    // The session is saved even after an interrupt; PrintProblems comes last.
    if (!m_session.SaveChanges() && status == 0) status = 1;
    PrintProblems(m_session);
    return status;
}

ProgressFigures EngineHost::Figures() const {
    ProgressFigures f;
    for (const TDClass* project : m_followed) {
        f.done += project->DoneCount;
        f.queued += project->QueuedCount;
    }
    f.bytes = m_bytes;
    // Parsing counts the waiting queue plus one for the parser at work.
    f.parsing = static_cast<int>(m_engine->ParseQueue().size()) + (m_engine->ParserRunning() ? 1 : 0);
    f.rendering = m_engine->RenderingCount() + m_engine->RenderWaitingCount();
    // The address shown is that of the first client slot holding an item.
    for (int i = 0; i < m_engine->ClientCount(); ++i) {
        if (const TGetRec* item = m_engine->ClientItem(i)) {
            f.address = item->URL;
            break;
        }
    }
    return f;
}

void EngineHost::ShowProgress() {
    // Columns are re-read on each tick so a resized terminal is followed.
    m_progress.SetColumns(terminalColumns());
    writeOut(m_progress.Update(Figures(), m_clock.elapsed()));
}

void EngineHost::PrintSummary(bool interrupted) {
    writeOut(m_progress.Clear());
    RunSummary summary;
    summary.interrupted = interrupted;
    for (TDClass* p : m_followed) {
        std::printf("%d  %s  <%s>\n   Downloaded files: %d  Not modified: %d  Not found: %d  "
                    "Error while downloading: %d  Aborted/Limited: %d  Parsed files: %d\n",
                    p->IID, ShownAddress(p->Caption).c_str(), ShownAddress(p->URL).c_str(), p->S200, p->S304, p->S400, p->SErr, p->SAbr,
                    p->SPar);
        AddFigures(summary, RunFigures(*p));
    }
    summary.elapsedMs = m_clock.elapsed();
    std::printf("%s\n", FormatSummary(summary).c_str());
    std::fflush(stdout);
}

// --save-cookies: the cookies of every followed Project's session, then the
// store's of names the sessions do not hold.
bool EngineHost::SaveCookies() {
    // Without --save-cookies there is nothing to write and the result is success. Otherwise the
    // jar is written with mode 0600; on failure the errno text is reported and false lowers the
    // status to 1.
    if (m_saveCookies.empty()) return true;
    TCookieJar jar;
    for (const TCookie& c : SystemCookieList()) jar.Add(c);
    for (TDClass* project : m_followed)
        if (const TCookieJar* session = m_engine->SessionCookies(*project)) jar.Merge(*session);
    const std::string text = jar.Serialize(QDateTime::currentSecsSinceEpoch(), m_keepSessionCookies);
    if (WriteFileAtomically(m_saveCookies, text, 0600)) return true;
    PrintError("cannot write the cookies to " + m_saveCookies + ": " + std::strerror(errno));
    return false;
}

void EngineHost::PrintError(const std::string& text) {
    // Clears the progress line first so the message does not land in the middle of it.
    writeOut(m_progress.Clear());
    std::fprintf(stderr, "quarrow-cli: %s\n", text.c_str());
}

}  // namespace quarrow::cli
