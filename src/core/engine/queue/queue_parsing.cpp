// The parse queue: starting the parser thread, taking its results back on
// the main thread, and parsing everything at once before a suspend.
#include "engine/queue/item_store.h"
#include "engine/queue/parse_file.h"
#include "engine/queue/parser_thread.h"
#include "engine/queue/queue_manager.h"
#include "engine/urls/run_limits.h"
#include "config/settings.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace quarrow {

namespace {

constexpr int kMaxParserThreads = 4;

// The transfer's temporary file of a parsed item, once the parse is done.
void removeParsedTemp(TGetRec& item) {
    if (item.Temp.empty() || !(item.ParseWrite || item.ParseSource == item.Temp)) return;
    ::unlink(item.Temp.c_str());
    item.Temp.clear();
    item.TempLock.reset();
}

}  // namespace

void TQueueManager::AddToParseQueue(std::unique_ptr<TGetRec> item) {
    m_parseQueue.push_back(std::move(item));
    StartParser();
}

int TQueueManager::DefaultMaxParsers() {
    // A parse spends much of its time in file calls: one more thread than
    // there are cores keeps them busy.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores + 1, 2, kMaxParserThreads);
}

void TQueueManager::StartParser() {
    while (!m_parseQueue.empty() && static_cast<int>(m_parsers.size()) < std::max(1, MaxParsers) && !m_holdParser &&
           !m_destroying) {
        if (Params.LowMemory && m_queue.size() >= kLowMemoryQueueLimit) return;
        std::unique_ptr<TGetRec> item = std::move(m_parseQueue.front());
        m_parseQueue.pop_front();
        if (item->Project && !item->FixUp) ++item->Project->SPar;
        auto parser = std::make_shared<TParser>(*this, std::move(item));
        parser->CollectLinks = m_archives.Of(parser->Item->Project) != nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_parsers.push_back(parser);
        }
        try {
            parser->Start(parser, *m_parserPool, std::max(1, MaxParsers));
        } catch (const std::system_error&) {
            // No thread to be had: the pages are parsed here instead.
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_parsers.pop_back();
            }
            parser->Item->Parser = nullptr;
            if (parser->Item->Project && !parser->Item->FixUp) --parser->Item->Project->SPar;
            m_parseQueue.push_front(std::move(parser->Item));
            ParseAllNow();
            return;
        }
        StatusWord(ParsingText + " (" + std::to_string(m_parseQueue.size()) + ")");
    }
}

void TQueueManager::WaitForParser() {
    // Only the parses running now: those started by the hand-backs below
    // are left running.
    const std::vector<std::shared_ptr<TParser>> running = m_parsers;
    for (const std::shared_ptr<TParser>& parser : running) {
        parser->Join();
        HandParseResult(parser);
    }
}

void TQueueManager::HandParseResult(const std::shared_ptr<TParser>& result) {
    std::shared_ptr<TParser> parser = result;
    if (parser->Handled || m_destroying) return;
    parser->Handled = true;
    parser->Join();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_parsers.erase(std::remove(m_parsers.begin(), m_parsers.end(), parser), m_parsers.end());
    }
    // A message that stops everything (the disk is full) stops before the
    // found items are queued, so that they are dropped with the rest.
    if (!parser->HeldMessage.empty()) {
        ReportMessage(parser->HeldMessage, true);
        std::lock_guard<std::mutex> guard(m_lock);
        parser->StopRequested = true;
    }
    if (TWarcWriter* archive = parser->Item ? m_archives.Of(parser->Item->Project) : nullptr)
        archive->AddLinks(parser->Item->URL, std::move(parser->FoundLinks));
    HandBack(parser);
    ParseDone(std::move(parser->Item));
    StatusWord(StateText());
    StartParser();
}

void TQueueManager::HandBack(const std::shared_ptr<TParser>& parser) {
    bool stopped = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        stopped = parser->StopRequested;
    }
    for (auto& note : parser->Notes) RaiseItemDone(*note);
    parser->Notes.clear();
    auto itemDone = [this](TGetRec& note) { RaiseItemDone(note); };

    const uint64_t stops = m_stops;
    for (auto& [url, entry] : parser->HandBack) {
        // A start below may stop everything (the disk is full): the rest
        // is then dropped, not queued into the stopped engine.
        if (stopped || m_stops != stops) break;
        std::unique_ptr<TGetRec>& item = entry.Item;
        TDClass* project = item->Project;
        if (project && LimitReached(*project)) continue;  // dropped silently
        if (!entry.NotFetched || !project) {
            AddItem(std::move(item), false, true);
            continue;
        }
        // The stored copy counts as not modified: its links come from it.
        item->Busy = false;
        item->Temp.clear();
        item->ContentType.clear();
        item->Base.clear();
        ++project->ActiveCount;
        ++project->S304;
        CountDone(project);
        WriteRedirectStub(*item, false, itemDone);
        if (entry.HasEntry) item->ContentType = entry.EntryType;
        if (entry.PrimaryExists) {
            if (WantsRendering(*item)) SendToRenderer(item, item->FName + kPrimarySuffix);
            else SendToParser(item, item->FName + kPrimarySuffix, item->FName, true);
        } else if (IsParsedType(*item) || item->JavaClass) {
            SendToParser(item, item->FName, item->FName, false);
        } else {
            RaiseItemDone(*item);
            project->ActiveCount = std::max(0, project->ActiveCount - 1);
            FinishedIfIdle(project);
        }
    }
    parser->HandBack.clear();
    if (parser->Item) FinishedIfIdle(parser->Item->Project);
}

void TQueueManager::ParseDone(std::unique_ptr<TGetRec> item) {
    if (!item) return;
    item->Parser = nullptr;
    NoteWrittenPage(*item);
    if (TDClass* project = item->Project) {
        project->ActiveCount = std::max(0, project->ActiveCount - 1);
        FinishedIfIdle(project);
    }
    if (!item->FixUp) RaiseItemDone(*item);
}

void TQueueManager::ParseAllNow() {
    // Found items are queued at once, checked against the visited set.
    class TSink final : public TParseSink {
    public:
        TSink(TQueueManager& manager, const TGetRec& page) : m_manager(manager), m_page(page) {}
        void FoundItem(std::unique_ptr<TGetRec> item) override {
            if (!m_page.FixUp) m_manager.AddItem(std::move(item), true, true);
        }
        bool HasFolderRedirects() override { return m_manager.HasFolderRedirects(m_page.Project); }
        bool RedirectedToFolder(const std::string& localName) override {
            return m_manager.RedirectedToFolder(m_page.Project, localName);
        }
        void ItemDoneNote(std::unique_ptr<TGetRec> note) override { m_manager.RaiseItemDone(*note); }
        void Message(const std::string& text, bool stop) override {
            if (!stop) m_manager.ReportMessage(text, false);
            else if (Held.empty()) Held = text;
        }
        std::string Held;

    private:
        TQueueManager& m_manager;
        const TGetRec& m_page;
    };

    while (!m_parseQueue.empty()) {
        std::unique_ptr<TGetRec> item = std::move(m_parseQueue.front());
        m_parseQueue.pop_front();
        StatusWord(ParsingText + " (" + std::to_string(m_parseQueue.size()) + ")");
        TSink sink(*this, *item);
        ParseFile(*item, item->ParseSource, item->ParseTarget, item->ParseWrite, sink);
        removeParsedTemp(*item);
        ParseDone(std::move(item));
        if (!sink.Held.empty()) ReportMessage(sink.Held, true);
    }
    StatusWord(StateText());
}

}  // namespace quarrow
