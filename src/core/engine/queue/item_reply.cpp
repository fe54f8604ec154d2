// What an item does when its transfer has ended: store the answer and pass
// pages to the parser, confirm the stored copy, follow a redirect, retry, or
// count the failure.
#include "store/descr_file.h"
#include "platform/files.h"
#include "platform/ascii_case.h"
#include "engine/scan/found_link.h"
#include "engine/queue/item_store.h"
#include "engine/queue/logins.h"
#include "engine/queue/project_run.h"
#include "engine/queue/queue_manager.h"
#include "engine/queue/reply_header.h"
#include "net/http_client.h"
#include "config/settings.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quarrow {

namespace {

void removeTemp(TGetRec& item) {
    if (item.Temp.empty()) return;
    ::unlink(item.Temp.c_str());
    item.Temp.clear();
    item.TempLock.reset();
}

// The first line of a reply header ("HTTP/1.1 404 Not Found"), for the log.
std::string StatusLine(const std::string& header) {
    std::string line = header.substr(0, header.find_first_of("\r\n"));
    return line.empty() ? "no status line" : line;
}

TItemFailure failureKind(int result, TConnectFailure failure) {
    if (result == drTimeOut) return TItemFailure::TimedOut;
    if (result == drNotFound) return TItemFailure::NotFound;
    if (failure == cfLookup) return TItemFailure::LookupFailed;
    if (failure == cfRefused) return TItemFailure::Refused;
    if (failure == cfCertificate) return TItemFailure::Certificate;
    return TItemFailure::Other;
}

}  // namespace

// The reply as it was when the transfer ended; the client may start its next
// transfer before the reply has been dealt with.
struct TQueueManager::TReply {
    int Status = 0;
    std::string Header;
    std::string EndReason;  // the client's words for how the transfer ended
};

void TQueueManager::HandleDone(TGetRec& item, TClientSlot* slot, int result) {
    if (!item.Busy) return;
    THTTPClient* client = slot ? slot->Client.get() : item.Client;
    TReply reply;
    bool usable = false;
    TConnectFailure failure = cfNone;
    std::string connectHost;
    std::string cause;  // for a user, when this was the start page
    // What the transfer sent and received goes to the run's web archive
    // before the client can start another.
    if (slot && client && client->CaptureExchanges) {
        if (TWarcWriter* archive = m_archives.Of(item.Project)) {
            for (TExchange& exchange : client->Exchanges) archive->AddExchange(std::move(exchange), item.ContentType);
            m_archives.ReportProblems(item.Project);
        }
        client->Exchanges.clear();
    }
    if (client) {
        failure = client->ConnectFailure;
        // Said once, in the log: the user must decide whether to trust the
        // host, or to reach it without the SOCKS4 proxy.
        if (failure == cfCertificate || failure == cfProxyFamily)
            ReportMessage(client->FailureText + " (" + item.URL + ")", false);
        connectHost = client->ConnectHost;
        if (failure == cfRefused)
            cause = "Connection refused by " + connectHost + ":" +
                    std::to_string(client->ProxyType >= 1 ? client->ProxyPort : client->Port) + ".";
        else if (failure == cfCertificate || failure == cfProxyFamily)
            cause = client->FailureText;
        reply.Status = client->StatusCode;
        reply.Header = client->Header;
        reply.EndReason = client->EndReason;
        // A reply without a length ends with the connection, however it ends;
        // one that marks its own end (chunks, a compressed stream) is whole
        // only when that end came.
        usable = client->Completed ||
                 (client->ContentLength == 0 && !client->EndKnown && reply.Status > 0 && result != drAborted) ||
                 (reply.Status > 0 && (reply.Status < 200 || reply.Status > 255));
    }
    if (result == drTooLarge) usable = false;

    TDClass* project = item.Project;
    if (project) ++project->ActiveCount;
    item.Busy = false;
    if (slot) Disconnect(*slot);
    // The next item starts once this reply has been counted, so that its
    // start sees the limits as they are after this one.
    std::unique_ptr<TGetRec> owned = ItemFinished(item, false);
    struct TStartNext {
        TQueueManager& manager;
        ~TStartNext() { manager.StartNextAfterFinish(); }
    } startNext{*this};
    if (!owned) return;

    bool kept = false;  // re-queued or waiting for the parser
    if (usable) {
        kept = ActOnStatus(owned, reply);
    } else {
        removeTemp(*owned);
        // A file the server says is not there counts as a 404 does, without a retry.
        const bool final = result == drNotFound || (result == drFailed && ConnectFailureIsFinal(connectHost, failure));
        if (result != drAborted && result != drTooLarge && !final) kept = Retry(owned);
        if (result == drNotFound) CountDone(project);
        if (!kept && project)
            ++(result == drAborted ? project->SAbr : result == drNotFound ? project->S400 : project->SErr);
        if (!kept && result != drAborted && result != drTooLarge)
            RaiseItemFailed(*owned, failureKind(result, failure),
                            failure == cfCertificate ? std::string()  // said above, with the address
                            : reply.EndReason.empty() ? "the transfer failed"
                                                      : reply.EndReason,
                            cause);
    }
    if (kept) return;
    removeTemp(*owned);
    if (project) {
        project->ActiveCount = std::max(0, project->ActiveCount - 1);
        FinishedIfIdle(project);
    }
}

bool TQueueManager::ActOnStatus(std::unique_ptr<TGetRec>& item, const TReply& reply) {
    TDClass* project = item->Project;
    const int status = reply.Status;
    auto itemDone = [this](TGetRec& note) { RaiseItemDone(note); };

    if (status == 200) {
        if (project) ++project->S200;
        if (project && project->HasSession) m_sessions.NoteWorked(project, ServerOf(item->URL));
        if (item->FileGroup && item->FileGroup->Exclude &&
            item->ContentType.find("text/html") != std::string::npos) {
            // An excluded page is read for its links and not stored.
            SendToParser(item, item->Temp, item->FName, false);
            return true;
        }
        CountDone(project);
        if (project && project->AdjustExtension && GiveTypeExtension(*item)) NoteUnpromisedName(*item);
        bool page = false;
        if (StoreDownloadedFile(*item, ReplyHeaderValue(reply.Header, "last-modified:", false), page)) {
            if (WantsRendering(*item)) SendToRenderer(item, item->Temp);
            else SendToParser(item, item->Temp, item->FName, true);
            return true;
        }
        RaiseItemDone(*item);
        WriteRedirectStub(*item, false, itemDone);
        return false;
    }
    // Only GET is ever asked, so every kind of redirect means "get it there".
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        return Redirect(item, reply);
    if (status == 304) {
        if (project) ++project->S304;
        CountDone(project);
        WriteRedirectStub(*item, false, itemDone);
        item->RedirectFrom.clear();  // the stub is written
        removeTemp(*item);
        TDescr3Rec entry;
        if (ReadDescr(item->Path, item->RFile, entry)) item->ContentType = entry.ContentType;
        const std::string primary = item->FName + kPrimarySuffix;
        if (PathExists(primary)) {
            // Rewritten again from the server's copy; a page built by its
            // scripts is rendered again, as what they fetch may have changed.
            if (WantsRendering(*item)) SendToRenderer(item, primary);
            else SendToParser(item, primary, item->FName, true);
            return true;
        }
        if (IsParsedType(*item) || item->JavaClass) {
            SendToParser(item, item->FName, item->FName, false);  // read for links only
            return true;
        }
        RaiseItemDone(*item);
        return false;
    }
    if (status >= 500 && status <= 599) {
        if (Retry(item)) return true;
        if (project) ++project->S400;
        RaiseItemFailed(*item, TItemFailure::ServerError, StatusLine(reply.Header));
        return false;
    }
    if (status == 404) {
        if (project) ++project->S400;
        CountDone(project);
        RaiseItemFailed(*item, TItemFailure::NotFound, StatusLine(reply.Header));
        return false;
    }
    if (status >= 400 && status <= 499) {
        if (project) ++project->S400;
    }
    RaiseItemFailed(*item, status == 410 ? TItemFailure::NotFound : TItemFailure::Other, StatusLine(reply.Header));
    return false;
}

// Puts an item whose transfer ended back into the queue; its processing is over.
void TQueueManager::Requeue(std::unique_ptr<TGetRec>& item) {
    TDClass* project = item->Project;
    AddItem(std::move(item), false, true);
    if (project) {
        project->ActiveCount = std::max(0, project->ActiveCount - 1);
        FinishedIfIdle(project);
    }
}

// A transient failure: the item goes back into the queue and waits, longer
// with each retry, so that a struggling server is not asked again at once.
bool TQueueManager::Retry(std::unique_ptr<TGetRec>& item) {
    if (RetryLimit >= 0) {
        if (RetryLimit > 0 && item->RetriesDone + 1 >= RetryLimit) return false;
    } else {
        if (item->RetriesLeft == 1) return false;
        if (item->RetriesLeft > 1) --item->RetriesLeft;
    }
    removeTemp(*item);
    const int64_t wait = std::min<int64_t>(int64_t(RetryDelayMs) << std::min(item->RetriesDone, 16), 60000);
    ++item->RetriesDone;
    item->NotBefore = EngineClockMs() + wait;
    Requeue(item);
    return true;
}

// A host that does not resolve will not resolve on the next try either, and a
// host that refuses a second time in a run is taken to be down: neither is
// asked again, so every run ends.
bool TQueueManager::ConnectFailureIsFinal(const std::string& host, TConnectFailure failure) {
    if (failure == cfLookup || failure == cfCertificate || failure == cfProxyFamily) return true;
    if (failure != cfRefused) return false;
    return !m_refusedHosts.insert(host).second;
}

bool TQueueManager::Redirect(std::unique_ptr<TGetRec>& item, const TReply& reply) {
    std::string target = ReplyHeaderValue(reply.Header, "location:", true);
    if (target.empty()) {
        RaiseItemFailed(*item, TItemFailure::Other, StatusLine(reply.Header) + " without a Location");
        return false;
    }
    if (HasSchemePrefix(target) && !StartsWithNoCase(target, "http://") && !StartsWithNoCase(target, "https://") &&
        !StartsWithNoCase(target, "ftp://")) {
        ReportMessage("Redirect not followed: " + item->URL + " -> " + target, false);
        RaiseItemFailed(*item, TItemFailure::Other, {}, "Redirect not followed: " + target);
        return false;
    }
    target = AbsoluteRedirectTarget(item->URL, target);
    if (SessionEnded(item, target)) return false;
    if (++item->Redirects > kMaxRedirects) {
        ReportMessage("Too many redirects: " + item->URL + " -> " + target, false);
        RaiseItemFailed(*item, TItemFailure::Other, {}, "Too many redirects: " + target);
        return false;
    }
    // The stub goes under the name the chain started from.
    if (item->RedirectFrom.empty()) {
        // Under the name links to the old address lead to.
        const bool promised = item->Project && item->Project->AdjustExtension && !PathExists(item->FName);
        item->RedirectFrom = promised ? PromisedName(*item, item->FName) : item->FName;
        item->RedirectDepth = item->Depth;
    }
    // A login does not follow a redirect to another server.
    if (!SameServer(item->URL, target)) item->URLPsw.clear();
    const std::string from = item->URL;
    item->URL = target;
    removeTemp(*item);

    std::string body;
    if (!Params.LoginURL.empty() && target == Params.LoginURL) {
        // The site's login page: log in with the Project's account instead.
        const TDClass* project = item->Project;
        item->Referer = target;
        item->URL = Params.AuthURL;
        body = "CPUserGroup=&user=" + (project ? project->User : std::string()) +
               "&pwd=" + (project ? project->Psw : std::string()) + "&action=Login";
    }
    TUrlRefusal refusal = TUrlRefusal::None;
    if (!item->PrepareUrl(&refusal)) {
        if (const std::string message = RefusalMessage(refusal, item->URL); !message.empty()) {
            ReportMessage(message, false);
            RaiseItemFailed(*item, TItemFailure::Other, {}, message);
        } else if (refusal == TUrlRefusal::Filtered && item->Referer.empty()) {
            // A start address that leads to another server would otherwise
            // end the run with nothing stored and not a word said.
            const std::string refused = "Redirect not followed, the Project's filters refuse it: ";
            ReportMessage(refused + from + " -> " + target, false);
            RaiseItemFailed(*item, TItemFailure::Other, {}, refused + target);
        }
        return false;
    }
    item->PostData = body;
    NoteFolderRedirect(*item);
    Requeue(item);
    return true;
}

// A server that worked with the Project's session and now sends its login
// page has ended the session (logged the user out, or let it expire): the
// login page is not fetched, nor anything more of that server.
bool TQueueManager::SessionEnded(std::unique_ptr<TGetRec>& item, const std::string& target) {
    TDClass* project = item->Project;
    if (!project || !project->HasSession) return false;
    const std::string server = ServerOf(item->URL);
    if (!m_sessions.Ended(project, server) && !(IsLoginAddress(target) && m_sessions.Worked(project, server)))
        return false;
    const std::string message = server + ": the session seems to have ended: log in again";
    if (m_sessions.NoteEnded(project, server)) ReportMessage(message, false);
    ++project->SErr;
    RaiseItemFailed(*item, TItemFailure::Other, {}, message);
    return true;
}

void TQueueManager::SendToParser(std::unique_ptr<TGetRec>& item, const std::string& source, const std::string& target,
                                 bool write) {
    item->ParseSource = source;
    item->ParseTarget = target;
    item->ParseWrite = write;
    AddToParseQueue(std::move(item));
}

}  // namespace quarrow
