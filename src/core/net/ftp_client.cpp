// The ftp side of THTTPClient, control connection: the connect outcome, the
// replies read from the server, and the actions the dialogue (ftp_dialogue)
// answers them with, carried out in order. The data connection is in
// ftp_data.cpp.
//
// The owner sees an ftp transfer like an http one: a made-up header before
// the first data, then OnData and one OnDone. The server speaks first, so
// nothing is sent when the control connection is up. A transfer that ended
// as it should keeps its logged-in session for the next one
// (ftp_kept_session.cpp); otherwise the control connection is closed.
#include "net/http_client.h"

#include "net/http_request.h"
#include "net/socks4.h"

#include <arpa/inet.h>

namespace quarrow {

namespace {

bool HoldsLineBreak(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

}  // namespace

// A command line ends at its line break: a path or login that held one would
// let the address send commands of its own, so such a transfer never begins.
bool THTTPClient::FtpRequestAcceptable() {
    if (!HoldsLineBreak(Path) && !HoldsLineBreak(UserName) && !HoldsLineBreak(Password) && !HoldsLineBreak(Host))
        return true;
    Busy = false;
    Status("The FTP address or login holds a line break; it is not fetched.", skDone);
    return false;
}

void THTTPClient::FtpConnected(int error) {
    FtpState = fsGreeting;
    Partial = false;
    if (ControlConnectFailed(error)) return;
    m_ftp.Reset(FtpParams());
    ReadyFlags = 0;
    Carry = 0;
    if (ProxyType == 2) {
        Status("Proxy server connected. Waiting for reply.", skConnect);
        if (!SendSocksRequest()) return;
    } else {
        Status(FtpConnectedText(ProxyType, Host, GetURL()), skConnect);
    }
    if (ProxyType == 2 && !Passive)
        Status("The data connection goes through the SOCKS4 proxy: passive mode is used.", skConnect);
    StartTimeOut();
}

// What the dialogue of this transfer starts from.
FtpDialogueParams THTTPClient::FtpParams() const {
    FtpDialogueParams p;
    p.host = Host;
    p.port = Port;
    p.path = Path;
    p.isFolder = IsFolder;
    p.userName = UserName;
    p.password = Password;
    p.proxyType = ProxyType;
    // Through a SOCKS4 proxy the data connection goes through the proxy too,
    // which only connects outward: passive mode.
    p.passive = Passive || ProxyType == 2;
    // A server reached over IPv6 is asked for EPSV and EPRT; through SOCKS4 it is always IPv4.
    p.extended = ProxyType != 2 && ConnectedAddress().IsV6();
    p.resuming = Resuming;
    p.received = Received;
    p.fileSize = FileSize;
    p.sizeLimit = SizeLimit;
    return p;
}

void THTTPClient::FtpReadable() {
    RestartTimeOutOnArrival();  // every arrival restarts the time-out
    if (ProxyType == 2 && !SocksGranted) {
        SocksReply();
        return;
    }
    char bytes[kFtpControlRead];
    const ssize_t n = m_control.Receive(bytes, sizeof bytes);
    if (n == TSocketNotifier::kWouldBlock) return;
    if (n <= 0) {
        if (Busy && m_ftp.reused && !HeaderDone) RetryOnNewConnection("closed the kept session");
        else ConnectionClosed();
        return;
    }
    // Replies are collected across reads: one split over several reads (a
    // multi-line greeting, say) counts once its final line has arrived.
    m_ftp.replies.Feed(std::string_view(bytes, static_cast<size_t>(n)));
    const uint64_t generation = m_generation;
    FtpReply reply;
    while (generation == m_generation && m_ftp.replies.Next(&reply)) {
        for (const std::string& line : DetailLines(reply.text)) Status(line, skDetail);
        m_ftp.lastReply = reply.text.substr(0, reply.text.find_first_of("\r\n"));
        if (generation != m_generation) return;
        if (FtpSessionGone(reply)) {
            RetryOnNewConnection("closed the kept session");
            return;
        }
        if (m_ftp.owed > 0) {
            // The end of the kept session's previous transfer; then this one begins.
            if (--m_ftp.owed == 0 && !BeginKeptFtpDialogue()) return;
            continue;
        }
        if (!RunFtpActions(m_ftp.dialogue.Reply(reply))) return;
    }
}

// What an ftp transfer that did not complete waited for, and what the
// server said last; empty when the control connection never came up.
std::string THTTPClient::FtpEndDetail() const {
    // A file that is not there is told by the server's reply itself.
    if (m_ftp.lastReply.empty() || m_ftp.dialogue.NotFound()) return {};
    std::string detail;
    if (m_ftp.dataExpected) detail = "the server did not open the data connection; ";
    else if (FtpState != fsTransferring) detail = std::string("step: ") + FtpStateName(FtpState) + "; ";
    return detail + "last reply: " + m_ftp.lastReply;
}

// Carries out the dialogue's actions in order. False when the transfer has
// ended (or the owner started the client again) on the way: then nothing of
// the client may be touched any more by the caller.
bool THTTPClient::RunFtpActions(const FtpActions& actions) {
    const TFtpDialogue& d = m_ftp.dialogue;
    FtpState = d.State();
    FileSize = d.FileSize();
    Partial = d.Partial();
    ReadyFlags = d.ReadyFlags();
    const uint64_t generation = m_generation;
    for (const FtpAction& a : actions) {
        switch (a.kind) {
        case FtpAction::Status:
            Status(a.text, static_cast<TStatusKind>(a.statusKind));
            break;
        case FtpAction::Send:
            if (a.text.starts_with("PORT ") || a.text.starts_with("EPRT ")) m_ftp.dataExpected = true;
            m_control.Send(a.text);
            for (const std::string& line : DetailLines(a.logText)) Status(line, skDetail);
            break;
        case FtpAction::OpenListener:
            if (!OpenFtpListener()) {
                RunFtpActions(m_ftp.dialogue.DataSocketFailed());
                return false;
            }
            break;
        case FtpAction::ConnectData:
            if (!ConnectFtpData(a.data)) {
                RunFtpActions(m_ftp.dialogue.DataSocketFailed());
                return false;
            }
            break;
        case FtpAction::MakeHeader:
            if (!MakeFtpHeaderNow()) return false;
            break;
        case FtpAction::RestartTimer:
            StartTimeOut();
            break;
        case FtpAction::Finish:
            EndTransfer(a.completed, a.text, a.result);
            return false;
        }
        if (generation != m_generation) return false;
    }
    FtpWatchData();  // the size probe may have begun on a connection that is already open
    return true;
}

}  // namespace quarrow
