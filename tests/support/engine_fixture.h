#pragma once
// A download engine in a test: settings with short time-outs and few
// retries, a private data directory, download directory and temporary
// folder, and one folder of Projects.
#include "engine/queue/queue_manager.h"
#include "engine/urls/url_mapping.h"
#include "projects/database.h"
#include "projects/folder.h"
#include "config/settings.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <string>

namespace quarrow::test {

class EngineFixture {
public:
    EngineFixture() : m_oldTmp(qgetenv("TMPDIR")), m_hadTmp(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        SetDefaultSettings();
        Params.PathPrefix = m_download.path().toStdString() + "/";
        Params.ConnRetries = 2;
        Params.TimeOut = 5000;
        Params.Pause = 0;
        auto folder = std::make_unique<TDContainer>();
        folder->Caption = "Sites";
        folder->Dir = Params.PathPrefix;
        m_folder = folder.get();
        tree.Folders.push_back(std::move(folder));
    }
    ~EngineFixture() {
        if (m_hadTmp) qputenv("TMPDIR", m_oldTmp);
        else qunsetenv("TMPDIR");
    }
    EngineFixture(const EngineFixture&) = delete;
    EngineFixture& operator=(const EngineFixture&) = delete;

    // A Project with the factory settings in the folder.
    TDClass& addProject(const std::string& url, int lev = 0) {
        auto project = std::make_unique<TDClass>();
        project->ResetToDefaults();
        project->URL = url;
        project->Caption = url;
        project->Lev = lev;
        project->IID = AllocateIID();
        return *static_cast<TDClass*>(m_folder->AddChild(std::move(project)));
    }

    // A prepared item of project for url (nullptr when refused).
    static std::unique_ptr<TGetRec> item(TDClass& project, const std::string& url, int lev = 0) {
        auto i = std::make_unique<TGetRec>();
        i->URL = url;
        i->Img = true;
        i->Lev = lev;
        i->Project = &project;
        if (!i->PrepareUrl()) return nullptr;
        return i;
    }

    std::string root() const { return Params.PathPrefix; }
    std::string tempDir() const { return m_tmp.path().toStdString(); }
    // The full local name of an address.
    std::string localName(const std::string& url) const { return PrepareAddress(url, root()).FName; }

    ProjectTree tree;

private:
    TempHome m_home;
    QTemporaryDir m_download;
    QTemporaryDir m_tmp;
    QByteArray m_oldTmp;
    bool m_hadTmp;
    TDContainer* m_folder = nullptr;
};

// Runs the event loop until done() holds; false after timeoutMs. The loop
// sleeps between events (processEvents with a time bound never waits, so a
// bound alone would keep a core busy): a timer wakes it to look again.
template <class F>
bool waitFor(F done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(20);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

// Runs the event loop until the engine is idle; false after timeoutMs.
inline bool waitIdle(const TQueueManager& engine, int timeoutMs = 15000) {
    return waitFor([&engine] { return engine.Idle(); }, timeoutMs);
}

}  // namespace quarrow::test
