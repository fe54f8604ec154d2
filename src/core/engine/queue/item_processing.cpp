// Starting one item on a client and receiving its reply header and body.
#include "store/descr_file.h"
#include "engine/queue/item_store.h"
#include "store/local_store.h"
#include "engine/queue/parse_file.h"
#include "engine/queue/logins.h"
#include "engine/queue/project_run.h"
#include "engine/queue/queue_manager.h"
#include "engine/queue/reply_header.h"
#include "engine/urls/run_limits.h"
#include "net/http_client.h"
#include "platform/files.h"
#include "config/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quarrow {

namespace {

namespace fs = std::filesystem;

}  // namespace
void TQueueManager::StartItem(TGetRec& item, TClientSlot& slot, int startDelay) {
    THTTPClient& client = *slot.Client;
    TDClass* project = item.Project;
    item.Busy = true;
    item.ContentType.clear();
    item.Base.clear();
    // An item read back from a queue file may come without local names.
    if (item.FName.empty() && !item.PrepareUrl()) {
        ItemFinished(item);
        return;
    }

    if (project && LimitReached(*project)) {
        ItemFinished(item);  // silently, like the rest of the Project's queue
        return;
    }

    // The start loop let the item go only once its server's robots.txt was read.
    int64_t notBefore = 0;
    if (m_robots.Check(item, EngineClockMs(), notBefore) == TRobotsGate::rvRefuse) {
        const std::string text = m_robots.RefusalText(item);
        ReportMessage(text, false);
        // A refused start page tells the user why nothing was copied.
        if (item.Referer.empty() && project && project->Run && !project->Run->StartStored)
            project->Run->StartCause = text.substr(0, text.rfind(": "));
        ItemFinished(item);
        return;
    }
    m_robots.NoteStart(item, EngineClockMs());

    // A server whose session ended is not asked again: it would only send
    // its login page (said once in the log, when it was noticed).
    if (project && project->HasSession && m_sessions.Ended(project, ServerOf(item.URL))) {
        ++project->SErr;
        RaiseItemFailed(item, TItemFailure::Other, {}, "The session seems to have ended: log in again.");
        ItemFinished(item);
        return;
    }

    client.IfModifiedSince.clear();
    item.Client = &client;
    item.Temp.clear();

    // A Project that adjusts extensions finds the file under the name it
    // was stored with.
    const bool exists = project && project->AdjustExtension ? TakeStoredName(item) : PathExists(item.FName);
    if (project && ExistingFileNotFetched(*project, item, exists)) {
        client.StatusCode = 304;
        HandleDone(item, nullptr, drComplete);
        return;
    }

    if (!HasEnoughDiskSpace(item.FName)) {
        const std::string name = item.FName;
        ItemFinished(item);
        ReportMessage(std::string(kDiskSpaceText) + name, true);
        return;
    }

    // The item keeps the file locked until it is done with it, past the
    // transfer: the parser may read it much later.
    item.TempLock = OpenTempFile(item.Temp);
    slot.TempFd = item.TempLock ? item.TempLock->Fd() : -1;
    if (slot.TempFd < 0) {
        ItemFinished(item);
        ReportMessage(std::string(kCreateErrorText) + TempDir() + "/" + kTempFilePrefix + "*" + kTempFileExtension,
                      false);
        return;
    }

    if (project && ExistingFileConditional(*project, item, exists)) {
        TDescr3Rec entry;
        if (ReadDescr(item.Path, item.RFile, entry)) {
            // A rewritten page can only be parsed again from the server's
            // copy: without it, a "not modified" answer would lose its links.
            if (entry.ContentType != "text/html" || entry.Unchanged == 1 ||
                PathExists(item.FName + kPrimarySuffix))
                client.IfModifiedSince = entry.LastModified;
        }
    }

    client.SetURL(item.URL);
    client.ProxyType = 0;
    if (client.Protocol == prHttp) {
        client.ProxyType = Params.ProxyType;
        client.ProxyHost = Params.ProxyAddr;
        client.ProxyPort = Params.ProxyPort;
    } else if (client.Protocol == prFtp) {
        client.ProxyType = Params.FTPProxy;
        client.ProxyHost = Params.FTPPrxAddr;
        client.ProxyPort = Params.FTPPrxPort;
    }
    client.ProxyUser = HTTPUser;
    client.ProxyPassword = HTTPPass;
    client.UserAgent = project && !project->UserAgent.empty() ? project->UserAgent : UAgent;
    client.ExtraHeaders = project ? project->Headers : std::vector<std::string>{};
    const int64_t rate = RateLimit >= 0 ? RateLimit : int64_t(std::max(Params.LimitRate, 0)) * 1024;
    if (rate != m_bandwidth.Rate()) m_bandwidth.SetRate(rate);
    client.Bandwidth = &m_bandwidth;
    client.SessionCookies = m_sessions.JarOf(project);
    client.TimeOut = Params.TimeOut;
    const int deadline = TransferDeadline >= 0 ? TransferDeadline : Params.TransferDeadline;
    const int unsizedLimit = UnsizedLimit >= 0 ? UnsizedLimit : Params.UnsizedLimit;
    client.Deadline = static_cast<int>(std::clamp<int64_t>(int64_t(deadline) * 1000, 0, INT_MAX));
    client.UnsizedLimit = int64_t(std::max(unsizedLimit, 0)) * 1024 * 1024;
    client.KeepAlive = Params.KeepAlive || KeepAlive;
    client.CaptureExchanges = m_archives.Of(project) != nullptr;
    client.Passive = Params.FTPPasv;
    // Trusted for every run by the settings, or for this Project's runs by its own list.
    client.AcceptAnyCertificate =
        client.Secure && (CertificateTrusted(client.Host) || (project && ProjectTrustsHost(*project, client.Host)));

    ChooseLogin(item, client.UserName, client.Password);
    client.SizeLimit = project ? ClientSizeLimitKB(*project, item) : 0;

    slot.Item = &item;
    TClientSlot* s = &slot;
    client.OnHeader = [this, &item](THTTPClient& c) { HandleHeader(item, c); };
    client.OnData = [this, &item, s](THTTPClient&, const char* buffer, int count) {
        HandleData(item, *s, buffer, count);
    };
    client.OnDone = [this, &item, s](THTTPClient&, int result) { HandleDone(item, s, result); };
    client.OnRestart = [this, &item, s](THTTPClient&) { HandleRestart(item, *s); };
    client.Referer = item.Referer;
    client.PostData = item.PostData;
    client.StartDelay = startDelay;

    // A local file is fetched inside Start, and the item may be finished
    // when it returns: it is not touched after a successful start.
    if (client.Start(false)) return;
    const std::string temp = item.Temp;
    Disconnect(slot);
    // A local file that is not there answers 404.
    const bool missing = client.StatusCode == 404;
    const std::string reason = missing                     ? "not found"
                               : !client.EndReason.empty() ? client.EndReason
                                                           : "the transfer could not begin";
    RaiseItemFailed(item, missing ? TItemFailure::NotFound : TItemFailure::Other, reason, client.EndReason);
    std::unique_ptr<TGetRec> taken = ItemFinished(item);
    if (!temp.empty()) ::unlink(temp.c_str());
}

void TQueueManager::Disconnect(TClientSlot& slot) {
    THTTPClient& client = *slot.Client;
    client.OnHeader = nullptr;
    client.OnData = nullptr;
    client.OnDone = nullptr;
    client.OnRestart = nullptr;
    slot.TempFd = -1;  // the file stays open and locked with the item
    slot.Item = nullptr;
}

void TQueueManager::HandleHeader(TGetRec& item, THTTPClient& client) {
    item.ContentType = ReplyHeaderValue(client.Header, "content-type:", true);
    if (client.StatusCode != 200) return;
    const bool notHtml = item.ContentType.find("text/html") == std::string::npos;
    if (notHtml && !item.Img) {
        client.Abort();
        return;
    }
    if (!item.FileGroup) return;
    if (SizeFilterVerdict(item.FileGroup, client.ContentLength) != TSizeVerdict::Pass ||
        ExcludedContentAbort(item.FileGroup, item.ContentType))
        client.Abort();
}

void TQueueManager::HandleData(TGetRec& item, TClientSlot& slot, const char* buffer, int count) {
    if (count <= 0) return;
    if (slot.TempFd < 0 || !WriteAll(slot.TempFd, std::string_view(buffer, static_cast<size_t>(count)))) {
        // A body that cannot be kept whole is not stored at all.
        ReportMessage(std::string(kWriteErrorText) + item.Temp, false);
        slot.Client->Abort();
        return;
    }
    if (!item.Project) return;
    item.Project->BytesLoaded += count;
    if (item.Project->Run) item.Project->Run->Bytes += count;
    NotifyProject(*item.Project, pnBytes, count);
}

// The server refused to continue the file where it broke off: it comes
// again whole, and the bytes kept so far go.
void TQueueManager::HandleRestart(TGetRec& item, TClientSlot& slot) {
    if (slot.TempFd >= 0 && ::ftruncate(slot.TempFd, 0) == 0 && ::lseek(slot.TempFd, 0, SEEK_SET) == 0) return;
    ReportMessage(std::string(kWriteErrorText) + item.Temp, false);
    slot.Client->Abort();
}

}  // namespace quarrow
