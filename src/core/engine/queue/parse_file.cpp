/*
 * Reads a stored item's source file and hands each link found in it to the queue through a
 * TParseSink, which also receives messages and a redirect stub's item-done note. Java classes and
 * Flash files go to their own scanners and are copied to the target unchanged. Every other file
 * goes through ScanPage, whose output is written to the target. The returned TParseOutcome counts
 * links found and accepted, and records whether the source was read, the target written and the
 * ".primary" copy removed.
 */
#include "engine/queue/parse_file.h"

#include "store/descr_file.h"
#include "engine/scan/flash_scanner.h"
#include "engine/queue/item_store.h"
#include "engine/queue/logins.h"
#include "engine/scan/java_class_scanner.h"
#include "store/local_store.h"
#include "engine/scan/link_translation.h"
#include "engine/scan/page_scanner.h"
#include "engine/urls/url_mapping.h"
#include "config/settings.h"
#include "platform/files.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace quarrow {

namespace {

namespace fs = std::filesystem;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool readWholeFile(const std::string& path, std::string& data) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(fs::path(path), ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const auto size = fs::file_size(fs::path(path), ec);
    if (ec) return false;
    // The buffer is sized from file_size, then cut to the bytes actually read, so a file shorter
    // than reported still yields what was read.
    data.resize(static_cast<std::size_t>(size));
    in.read(data.data(), static_cast<std::streamsize>(size));
    data.resize(static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

// Makes the item for one link and hands it to the sink; true when accepted.
bool handOver(const TGetRec& parent, const TFoundLink& link, TParseSink& sink, TParseOutcome& outcome) {
    // Found is counted before the item is made and Accepted only after, so their difference is the
    // number of refused links.
    ++outcome.Found;
    TUrlRefusal refusal = TUrlRefusal::None;
    std::unique_ptr<TGetRec> item = CreateFoundItem(parent, link, &refusal);
    if (!item) {
        // A refusal with no message is dropped silently.
        if (const std::string message = RefusalMessage(refusal, link.URL); !message.empty()) sink.Message(message, false);
        return false;
    }
    ++outcome.Accepted;
    sink.FoundItem(std::move(item));
    return true;
}

// Routes ScanPage's callbacks back into this parse; it holds references, so it is valid only while
// ScanPage runs.
class TItemHooks final : public TScanHooks {
public:
    TItemHooks(const TGetRec& parent, const std::string& root, TParseSink& sink, TParseOutcome& outcome)
        : m_parent(parent), m_root(root), m_sink(sink), m_outcome(outcome) {}
    bool Found(const TFoundLink& link) override { return handOver(m_parent, link, m_sink, m_outcome); }
    bool LocalFileExists(const std::string& path) override {
        std::error_code ec;
        return fs::exists(fs::path(path), ec);
    }
    bool RedirectsToFolder(const std::string& address) override {
        // Without any folder redirects, no address is mapped to a local file.
        if (!m_sink.HasFolderRedirects()) return false;
        const std::string local = LocalFileOfAddress(address, m_root);
        return !local.empty() && m_sink.RedirectedToFolder(local);
    }

private:
    const TGetRec& m_parent;
    const std::string& m_root;
    TParseSink& m_sink;
    TParseOutcome& m_outcome;
};

void writeStub(TGetRec& item, TParseSink& sink) {
    // The item is being parsed: its notification is raised when the parse
    // has been handed back.
    std::unique_ptr<TGetRec> note = WriteRedirectStub(item, true, [](TGetRec&) {});
    if (note) sink.ItemDoneNote(std::move(note));
}

// The stored page is its own parse source now: its server copy goes, and
// its description entry says so.
bool dropPrimaryCopy(const std::string& target) {
    const std::string primary = target + kPrimarySuffix;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(fs::path(primary), ec))) return false;
    if (!fs::remove(fs::path(primary), ec)) return false;
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    TDescr3Rec entry;
    if (ReadDescr(folder, name, entry)) {
        entry.Unchanged = 1;
        WriteDescr(folder, entry);
    }
    return true;
}

TScanSettings scanSettings(const TGetRec& item, const std::string& source, bool write) {
    const TDClass* project = item.Project;
    TScanSettings s;
    s.URL = item.URL;
    s.Base = item.Base;
    s.Lev = item.Lev;
    s.Depth = item.Depth;
    s.Root = CleanLocalRoot(FolderDir(project ? project->FolderNode : nullptr));
    s.EnableScript = project && project->EnableScript;
    s.WholeScript = item.ContentType.find("x-javascript") != std::string::npos;
    // A script is never treated as a style sheet as well.
    s.WholeStyleSheet = !s.WholeScript && IsStyleSheet(item.ContentType, item.FName);
    s.PrimarySource = endsWith(source, kPrimarySuffix);
    s.Write = write;
    // Translate is on when the Project's LTranslate is off, and also for an item without a
    // Project.
    s.Translate = !(project && project->LTranslate);
    s.Method = project ? project->LTMethod : 0;
    s.DefaultDoc = Params.DefaultDoc;
    s.AdjustExtension = project && project->AdjustExtension;
    return s;
}

}  // namespace

std::unique_ptr<TGetRec> CreateFoundItem(const TGetRec& parent, const TFoundLink& link, TUrlRefusal* refusal) {
    auto item = std::make_unique<TGetRec>();
    item->URL = link.URL;
    item->IsImage = link.IsImage;
    item->JavaClass = link.JavaClass;
    item->Lev = link.Lev;
    item->Img = parent.Img;
    item->Srv = parent.Srv;
    item->InitWay = parent.InitWay;
    item->Referer = parent.URL;
    item->Project = parent.Project;
    TUrlRefusal why = TUrlRefusal::None;
    const bool accepted = item->PrepareUrl(&why);
    // The reason is written even on acceptance, where it stays None.
    if (refusal) *refusal = why;
    if (!accepted) return nullptr;
    // User information of the link's own address wins; otherwise the
    // parent's is inherited, on the parent's server only.
    if (item->URLPsw.empty() && SameServer(item->URL, parent.URL)) item->URLPsw = parent.URLPsw;
    return item;
}

TParseOutcome ParseFile(TGetRec& item, const std::string& source, const std::string& target, bool write,
                        TParseSink& sink) {
    TParseOutcome outcome;
    std::string data;
    if (!readWholeFile(source, data)) {
        // On a read failure Read stays false, and neither a target nor a stub is written.
        sink.Message(kReadErrorText + source, false);
        return outcome;
    }
    outcome.Read = true;

    // Both tests must hold; a ".swf" file that does not start with "FWS" is scanned as a page.
    const bool flash = endsWith(target, ".swf") && data.starts_with("FWS");
    if (item.JavaClass || flash) {
        const TPageContext context = MakePageContext(item.URL);
        const std::vector<TFoundLink> links =
            item.JavaClass ? ParseJavaClass(data, context, item.Lev) : ParseFlash(data, context, item.Lev);
        for (const TFoundLink& link : links) handOver(item, link, sink, outcome);
        if (write) {
            std::error_code ec;
            // When source and target are the same nothing is copied, and Written is true because
            // ec stays clear.
            if (source != target &&
                fs::copy_file(fs::path(source), fs::path(target), fs::copy_options::overwrite_existing, ec))
                GiveNewFileMode(target);  // not the private mode of the temporary file
            outcome.Written = !ec;
            writeStub(item, sink);
        }
        return outcome;
    }

    std::ofstream out;
    if (write) {
        // Space is checked before the target is opened, so an existing target is not truncated
        // when the disk is too full; no stub is written in that case.
        if (!HasEnoughDiskSpace(target, TranslatedPageReserve(static_cast<int64_t>(data.size())))) {
            sink.Message(kDiskSpaceText + target, true);
            return outcome;
        }
        out.open(target, std::ios::binary | std::ios::trunc);
        if (!out) {
            sink.Message(kCreateErrorText + target, false);
            // The stub is written even when the target cannot be created.
            writeStub(item, sink);
            return outcome;
        }
        writeStub(item, sink);
    }

    const TScanSettings settings = scanSettings(item, source, write);
    TItemHooks hooks(item, settings.Root, sink, outcome);
    TScanResult result = ScanPage(data, settings, hooks);
    // Base is taken from the scan even on a read-only parse, which returns just below without
    // writing.
    item.Base = std::move(result.Base);
    outcome.Changed = result.Changed;
    if (!write) return outcome;

    out.write(result.Output.data(), static_cast<std::streamsize>(result.Output.size()));
    out.close();
    if (!out) {
        // The server's copy stays: the page can be rewritten again later.
        sink.Message(kWriteErrorText + target, false);
        return outcome;
    }
    outcome.Written = true;
    // A Project that renders its pages keeps every page's server copy: the
    // stored page is what the page's scripts made of it.
    const bool rendering = item.Project && item.Project->RenderScripts && item.ContentType.find("text/html") != std::string::npos;
    // The server copy goes only when the scan changed nothing and the item was neither rendered
    // nor due to be rendered; a failed removal leaves Written true.
    if (!result.Changed && !item.Rendered && !rendering) outcome.PrimaryRemoved = dropPrimaryCopy(target);
    return outcome;
}

}  // namespace quarrow
