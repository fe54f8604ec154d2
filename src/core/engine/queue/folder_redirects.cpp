// Links to an address that a redirect turned into a folder ("dir" answered
// with a redirect to "dir/"): the address's own name is now the folder that
// holds the default document, so links to it are written to that document.
#include "engine/queue/item_store.h"
#include "engine/queue/parser_thread.h"
#include "engine/queue/queue_manager.h"
#include "store/local_store.h"

#include <unistd.h>

namespace quarrow {

void TQueueManager::ForgetRunPages(const TDClass& project) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_runPages.erase(&project);
}

// Called once a redirected item knows its new local name. When the new name
// lies inside the old one, no stub can be written under the old name: the
// name is remembered instead and the item writes no stub.
void TQueueManager::NoteFolderRedirect(TGetRec& item) {
    if (!item.Project || item.RedirectFrom.empty()) return;
    const std::string folder = item.RedirectFrom + "/";
    if (item.FName.compare(0, folder.size(), folder) != 0) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        TRunPages& pages = m_runPages[item.Project];
        pages.Folders.insert(item.RedirectFrom);
        pages.FixUpCount = pages.Written.size();
        // The pages on the parsers now may have written their links already.
        for (const auto& parser : m_parsers)
            if (parser->Item && parser->Item->Project == item.Project) pages.InFlight.insert(parser->Item->ParseTarget);
    }
    item.RedirectFrom.clear();
}

// Called when an item's file got a name other than the one its address
// promised (a link without an extension to an image, say): the pages
// written so far lead to the promised name and are rewritten at the end of
// the run, when the file is found under its name.
void TQueueManager::NoteUnpromisedName(const TGetRec& item) {
    if (!item.Project) return;
    std::lock_guard<std::mutex> guard(m_lock);
    TRunPages& pages = m_runPages[item.Project];
    pages.FixUpCount = pages.Written.size();
    for (const auto& parser : m_parsers)
        if (parser->Item && parser->Item->Project == item.Project) pages.InFlight.insert(parser->Item->ParseTarget);
}

void TQueueManager::NoteWrittenPage(const TGetRec& item) {
    // A rendered page would be rewritten from its server's copy: it keeps
    // the links it was written with.
    if (!item.Project || item.FixUp || item.Rendered || !item.ParseWrite || item.ParseTarget.empty() || item.JavaClass ||
        !IsPageType(item.ContentType))
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_runPages[item.Project].Written.push_back({item.URL, item.ParseTarget, item.ContentType, item.Depth});
}

// When a Project's run is over, the pages written before one of its
// addresses turned into a folder are parsed again from their server copy
// (or from themselves when they have none), only to rewrite their links.
// True when parses were queued.
bool TQueueManager::StartFixUps(TDClass& project) {
    std::vector<TPageRef> pages;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_runPages.find(&project);
        if (it == m_runPages.end()) return false;
        TRunPages& run = it->second;
        const std::size_t count = std::min(run.FixUpCount, run.Written.size());
        for (std::size_t i = 0; i < run.Written.size(); ++i)
            if (i < count || run.InFlight.count(run.Written[i].FName)) pages.push_back(run.Written[i]);
        run.FixUpCount = 0;
        run.InFlight.clear();
        if (pages.empty()) return false;
    }
    bool queued = false;
    for (TPageRef& page : pages) {
        auto item = std::make_unique<TGetRec>();
        item->URL = std::move(page.URL);
        item->FName = page.FName;
        item->ContentType = std::move(page.ContentType);
        item->Depth = page.Depth;
        item->Project = &project;
        item->FixUp = true;
        const std::string primary = page.FName + kPrimarySuffix;
        item->ParseSource = ::access(primary.c_str(), F_OK) == 0 ? primary : page.FName;
        item->ParseTarget = std::move(page.FName);
        item->ParseWrite = true;
        ++project.ActiveCount;
        m_parseQueue.push_back(std::move(item));
        queued = true;
    }
    if (queued) StartParser();
    return queued;
}

bool TQueueManager::RedirectedToFolder(const TDClass* project, const std::string& localName) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_runPages.find(project);
    return it != m_runPages.end() && it->second.Folders.count(localName) > 0;
}

bool TQueueManager::HasFolderRedirects(const TDClass* project) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_runPages.find(project);
    return it != m_runPages.end() && !it->second.Folders.empty();
}

}  // namespace quarrow
