#include "cli/engine_host.h"

#include "cli/session_report.h"
#include "cli/signal_quit.h"
#include "store/local_store.h"
#include "net/http_client.h"
#include "platform/date_time.h"
#include "projects/folder.h"
#include "shell/program_session.h"

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace quarrow::cli {

namespace {

// The end of the run is noticed this soon: a copy of a small site takes well
// under a second, and a check is only a look at three containers.
constexpr int kIdleCheckMs = 10;
constexpr int kTerminalRefreshMs = 250;
constexpr int kPlainRefreshMs = 1000;

}  // namespace

bool StartProjectCommand(TQueueManager& engine, TDClass& project) {
    if (!project.OnNotify) {
        project.OnNotify = [](TDClass* p, int code) {
            if (p && code == pnFinished) p->LastEnd = NowDateTime();
        };
    }
    return StartProject(engine, project);
}

EngineHost::EngineHost(ProgramSession& session, int clientCount, int retries) : m_session(session) {
    SetRunStamp(NowDateTime());
    ClearTempFiles();
    m_engine = std::make_unique<TQueueManager>(clientCount);
    m_engine->SetProjectTree(&session.tree());
    m_engine->RetryLimit = retries;
    m_engine->OnStatus = [this](THTTPClient* client, const std::string& text, int kind) {
        if (!client && kind == skLogLine) PrintError(text);
    };
    m_engine->OnItemDone = [](TGetRec& item) {
        if (item.Project && !item.FName.empty()) item.Project->AddToSiteMap(item.FName);
    };
    for (const auto& folder : session.tree().Folders) {
        folder->ForEachNode([this](TDVClass& node) {
            if (auto* project = dynamic_cast<TDClass*>(&node)) Hook(*project);
        });
    }
    m_tty = ::isatty(STDOUT_FILENO) == 1;
    m_clock.start();
}

EngineHost::~EngineHost() {
    m_engine.reset();
    ClearTempFiles();
}

void EngineHost::Hook(TDClass& project) {
    project.OnNotify = [this](TDClass* p, int code) {
        if (p) OnProjectNote(*p, code);
    };
}

void EngineHost::OnProjectNote(TDClass& project, int code) {
    if (code == pnRestored && !m_running.count(&project)) {
        m_running.insert(&project);
        if (std::find(m_followed.begin(), m_followed.end(), &project) == m_followed.end())
            m_followed.push_back(&project);
    }
    // The engine may say "finished" more than once for one download.
    if (code == pnFinished && m_running.erase(&project)) project.LastEnd = NowDateTime();
}

bool EngineHost::Start(TDClass& project) {
    Hook(project);
    if (!StartProjectCommand(*m_engine, project)) return false;
    if (std::find(m_followed.begin(), m_followed.end(), &project) == m_followed.end()) m_followed.push_back(&project);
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
    SignalQuit quitOnSignal;
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, [this] {
        if (m_engine->Idle()) QCoreApplication::quit();
    });
    idle.start(kIdleCheckMs);
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [this] { ShowProgress(false); });
    progress.start(m_tty ? kTerminalRefreshMs : kPlainRefreshMs);

    if (!m_engine->Idle()) QCoreApplication::exec();
    idle.stop();
    progress.stop();

    int status = 0;
    if (quitOnSignal.caught() != 0) {
        status = 130;
        if (!m_engine->Idle()) {
            try {
                m_engine->SuspendToFile(suspendFile);
                ShowProgress(true);
                std::fprintf(stderr, "quarrow-cli: interrupted; the queue was saved to %s (continue with: quarrow-cli resume %s)\n",
                             suspendFile.c_str(), suspendFile.c_str());
            } catch (const std::exception& e) {
                ShowProgress(true);
                std::fprintf(stderr, "quarrow-cli: interrupted; the queue could not be saved: %s\n", e.what());
                m_engine->StopAll();
            }
        } else {
            ShowProgress(true);
        }
    } else {
        ShowProgress(true);
    }
    // Everything that is still running has ended now.
    for (TDClass* project : std::vector<TDClass*>(m_running.begin(), m_running.end())) {
        m_running.erase(project);
        project->LastEnd = NowDateTime();
    }
    PrintSummary();
    if (!m_session.SaveChanges() && status == 0) status = 1;
    PrintProblems(m_session);
    return status;
}

void EngineHost::ShowProgress(bool final) {
    int done = 0;
    int queued = 0;
    int64_t bytes = 0;
    for (const TDClass* project : m_followed) {
        done += project->DoneCount;
        queued += project->QueuedCount;
        bytes += project->BytesLoaded;
    }
    const double seconds = std::max(0.001, m_clock.restart() / 1000.0);
    const int64_t speed = static_cast<int64_t>(static_cast<double>(std::max<int64_t>(0, bytes - m_lastBytes)) / seconds);
    m_lastBytes = bytes;
    std::string line = m_engine->StateText();
    if (m_engine->ParserRunning()) line = m_engine->ParsingText + " (" + std::to_string(m_engine->ParseQueue().size()) + ")";
    line += "  files: " + std::to_string(done) + " / " + std::to_string(queued) + " queued  " +
            std::to_string(bytes / 1024) + " KB";
    if (m_tty) {
        line += "  " + std::to_string(speed / 1024) + " KB/s";
        std::printf("\r%s\x1b[K%s", line.c_str(), final ? "\n" : "");
    } else {
        const std::string figures = line;
        if (figures != m_lastLine || final) std::printf("%s\n", line.c_str());
        m_lastLine = figures;
    }
    std::fflush(stdout);
}

void EngineHost::PrintSummary() {
    for (const TDClass* p : m_followed) {
        std::printf("%d  %s  <%s>\n   Downloaded files: %d  Not modified: %d  Not found: %d  "
                    "Error while downloading: %d  Aborted/Limited: %d  Parsed files: %d\n",
                    p->IID, p->Caption.c_str(), p->URL.c_str(), p->S200, p->S304, p->S400, p->SErr, p->SAbr,
                    p->SPar);
    }
    std::fflush(stdout);
}

void EngineHost::PrintError(const std::string& text) {
    if (m_tty) std::printf("\r\x1b[K");
    std::fflush(stdout);
    std::fprintf(stderr, "quarrow-cli: %s\n", text.c_str());
}

}  // namespace quarrow::cli
