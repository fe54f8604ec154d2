// Suspending the queue into a queue file and resuming it from one.
#include "engine/urls/get_rec_stream.h"
#include "engine/queue/parser_thread.h"
#include "engine/queue/project_run.h"
#include "engine/queue/queue_manager.h"
#include "engine/urls/url_filter.h"
#include "engine/urls/url_mapping.h"
#include "projects/object_stream.h"

namespace quarrow {

namespace {

// Leaves the suspended state (and lets parsing start again) however the
// file work ends.
class TSuspendScope {
public:
    TSuspendScope(TQueueManager& manager, bool& holdParser) : m_manager(manager), m_hold(holdParser) {
        m_manager.SetSuspended(true);
    }
    ~TSuspendScope() {
        m_hold = false;
        m_manager.SetSuspended(false);
    }
    TSuspendScope(const TSuspendScope&) = delete;
    TSuspendScope& operator=(const TSuspendScope&) = delete;

private:
    TQueueManager& m_manager;
    bool& m_hold;
};

// The local names of a resumed item come from its address and its Project's
// folder as they are now, never from the file, so that a damaged or foreign
// file cannot make the engine write outside the download directory.
bool prepareResumedItem(TGetRec& item, std::vector<std::string>& problems) {
    const std::string root = FolderDir(item.Project->FolderNode);
    TPreparedUrl prepared = PrepareAddress(item.URL, root);
    if (prepared.Refusal != TUrlRefusal::None) {
        problems.push_back("queued address refused: " + item.URL);
        return false;
    }
    item.URL = std::move(prepared.URL);
    if (!prepared.URLPsw.empty()) item.URLPsw = std::move(prepared.URLPsw);
    item.FName = std::move(prepared.FName);
    item.Path = std::move(prepared.Path);
    item.RFile = std::move(prepared.RFile);
    item.Depth = prepared.Depth;
    item.Temp.clear();  // a new one is made when the item starts
    UrlFilter(*item.Project, item);  // only for its file-type category
    return true;
}

}  // namespace

void TQueueManager::SuspendToFile(const std::string& fileName) {
    TSuspendScope suspended(*this, m_holdParser);
    // The pages being parsed and every waiting page give their links first.
    m_holdParser = true;
    while (ParserRunning()) WaitForParser();
    // Pages waiting for a renderer are fetched and rendered again on resuming.
    DropRenders(nullptr, true);
    ParseAllNow();

    TNewStream stream(fileName, true);
    stream.WriteCount(static_cast<int>(m_queue.size()));
    for (auto& item : m_queue) stream.WriteObject(*item);
    if (!stream.Close()) throw EInOutError("Error writing to file: " + fileName);
    StopAll();
}

std::vector<std::string> TQueueManager::ResumeFromFile(const std::string& fileName) {
    RegisterGetRecType();
    TItemProjectScope projects(m_tree);
    TSuspendScope suspended(*this, m_holdParser);
    m_holdParser = false;

    TNewStream stream(fileName, false);
    stream.SetLenientIntegers(true);
    std::vector<std::string> problems;
    while (!stream.AtEnd()) {
        std::unique_ptr<TClass> object = stream.ReadObject();
        std::unique_ptr<TGetRec> item = TakeAs<TGetRec>(object);
        if (!item || !item->Project) continue;  // its Project was deleted since
        // A file cut inside its last object (the disk filled up, the
        // program was killed) may hold half an address: that one is left out.
        if (stream.AtEnd() && (!item->Whole || stream.EndsInsideLine())) {
            problems.push_back("queued address cut off, left out: " + item->URL);
            continue;
        }
        if (!prepareResumedItem(*item, problems)) continue;
        TDClass* project = item->Project;
        // The first item of a Project that is not running begins its run.
        if (project->QueuedCount == 0 && project->ActiveCount == 0) {
            BeginRun(*project, true);
            m_sessions.Begin(*project, CommandCookies);
            m_archives.Begin(*project, ArchiveOverride);
        }
        // Only the start item has no referring page: it is still to be stored.
        if (item->Referer.empty() && project->Run) project->Run->StartStored = false;
        AddItem(std::move(item), false, true);
        NotifyProject(*project, pnRestored, 0);
    }
    problems.insert(problems.begin(), stream.Problems().begin(), stream.Problems().end());
    return problems;
}

}  // namespace quarrow
