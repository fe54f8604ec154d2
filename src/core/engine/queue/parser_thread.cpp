#include "engine/queue/parser_thread.h"
#include "platform/files.h"

#include "store/descr_file.h"
#include "engine/queue/item_store.h"
#include "engine/queue/parse_file.h"
#include "engine/queue/parser_pool.h"
#include "engine/queue/queue_manager.h"
#include "engine/urls/run_limits.h"

#include <QMetaObject>

#include <filesystem>
#include <system_error>

namespace quarrow {

namespace {

namespace fs = std::filesystem;

void removeFile(const std::string& path) {
    std::error_code ec;
    if (!path.empty()) fs::remove(fs::path(path), ec);
}

}  // namespace

void LookUpExistingFile(THandBackItem& entry) {
    const TGetRec& item = *entry.Item;
    if (!item.Project || item.FName.empty()) return;
    entry.NotFetched = ExistingFileNotFetched(*item.Project, item, PathExists(item.FName));
    if (!entry.NotFetched) return;
    TDescr3Rec descr;
    if (ReadDescr(item.Path, item.RFile, descr)) {
        entry.HasEntry = true;
        entry.EntryType = descr.ContentType;
    }
    entry.PrimaryExists = PathExists(item.FName + kPrimarySuffix);
}

TParser::TParser(TQueueManager& manager, std::unique_ptr<TGetRec> item) : Item(std::move(item)), m_manager(manager) {
    Item->Parser = this;
}

TParser::~TParser() { Join(); }

void TParser::Start(const std::shared_ptr<TParser>& self, TParserPool& pool, int maxThreads) {
    {
        std::lock_guard<std::mutex> guard(m_doneLock);
        m_running = true;
    }
    try {
        pool.Run(
            [this, self] {
                Run();
                // The hand-back call keeps the parser alive until the main thread
                // has taken its results (or the manager is gone and drops the call).
                TQueueManager* manager = &m_manager;
                std::shared_ptr<TParser> keep = self;
                QMetaObject::invokeMethod(
                    manager->m_context.get(), [manager, keep] { manager->HandParseResult(keep); },
                    Qt::QueuedConnection);
                {
                    std::lock_guard<std::mutex> guard(m_doneLock);
                    m_running = false;
                }
                m_doneSignal.notify_all();
            },
            maxThreads);
    } catch (...) {
        std::lock_guard<std::mutex> guard(m_doneLock);
        m_running = false;
        throw;
    }
}

void TParser::Join() {
    std::unique_lock<std::mutex> guard(m_doneLock);
    m_doneSignal.wait(guard, [this] { return !m_running; });
}

void TParser::Run() {
    // Collects what the parse finds. Runs on this thread: the visited set is
    // read and extended under the engine lock, messages that do not stop
    // anything are shown at once through a queued call.
    class TSink final : public TParseSink {
    public:
        explicit TSink(TParser& parser) : m_parser(parser) {}
        void FoundItem(std::unique_ptr<TGetRec> item) override {
            TQueueManager& manager = m_parser.m_manager;
            if (m_parser.Item->FixUp || manager.m_stopping.load()) return;
            if (m_parser.CollectLinks) m_parser.FoundLinks.push_back(item->URL);
            {
                // A stopped parse hands nothing back, so it must not mark
                // anything visited either: a restarted run would skip it.
                std::lock_guard<std::mutex> guard(manager.m_lock);
                if (m_parser.StopRequested) return;
                if (item->Project && !manager.VisitOnce(*item->Project, item->URL)) return;
            }
            if (!item->Project && m_parser.HandBack.count(item->URL)) return;
            THandBackItem entry;
            std::string url = item->URL;
            entry.Item = std::move(item);
            m_parser.HandBack.emplace(std::move(url), std::move(entry));
        }
        bool HasFolderRedirects() override { return m_parser.m_manager.HasFolderRedirects(m_parser.Item->Project); }
        bool RedirectedToFolder(const std::string& localName) override {
            return m_parser.m_manager.RedirectedToFolder(m_parser.Item->Project, localName);
        }
        void ItemDoneNote(std::unique_ptr<TGetRec> note) override {
            note->NotifyOnly = true;
            m_parser.Notes.push_back(std::move(note));
        }
        void Message(const std::string& text, bool stop) override {
            if (stop) {
                if (m_parser.HeldMessage.empty()) m_parser.HeldMessage = text;
                return;
            }
            TQueueManager* manager = &m_parser.m_manager;
            QMetaObject::invokeMethod(
                manager->m_context.get(), [manager, text] { manager->ReportMessage(text, false); },
                Qt::QueuedConnection);
        }

    private:
        TParser& m_parser;
    };

    TSink sink(*this);
    TGetRec& item = *Item;
    if (m_manager.BeforeParse) m_manager.BeforeParse(item);
    ParseFile(item, item.ParseSource, item.ParseTarget, item.ParseWrite, sink);
    // The transfer's temporary file is done with: it was either written out
    // as the page or only read for links.
    if (!item.Temp.empty() && (item.ParseWrite || item.ParseSource == item.Temp)) {
        removeFile(item.Temp);
        item.Temp.clear();
        item.TempLock.reset();
    }
    CheckExistingFiles();
}

void TParser::CheckExistingFiles() {
    {
        std::lock_guard<std::mutex> guard(m_manager.m_lock);
        if (StopRequested) return;
    }
    for (auto& [url, entry] : HandBack) LookUpExistingFile(entry);
}

}  // namespace quarrow
