// Kept FTP sessions of THTTPClient. Logging in costs an FTP server far more
// than a transfer of a small file (a server may start processes for every
// session), so a transfer that ended as it should leaves its logged-in
// control connection open, and the client's next ftp transfer to the same
// server, port, login and proxy goes on it: the TYPE in force is not sent
// again, and the dialogue begins after the login. The final reply to the
// previous RETR or LIST may still be on its way; it is read first.
//
// The server may end a session at any time (its idle time-out, a restart):
// a close, or a 421 or 530 reply, before the new transfer's data began means
// the session is gone, and the transfer goes again on a new connection with
// a new login, once. A session nobody used for FtpSessionIdle ms is closed.
#include "net/http_client.h"

namespace quarrow {

// Through an HTTP proxy the other end is no FTP server at all: nothing is kept.
bool THTTPClient::FtpKeepsSessions() const { return Protocol == prFtp && ProxyType != 1 && FtpSessionIdle > 0; }

// What a kept session leads to: only a transfer to the same place with the same login may use it.
std::string THTTPClient::FtpSessionKey() const {
    std::string key = "ftp://" + UserName + ":" + Password + "@" + Host + ":" + std::to_string(Port);
    if (ProxyType != 0) key += " via " + std::to_string(ProxyType) + " " + ProxyHost + ":" + std::to_string(ProxyPort);
    return key;
}

bool THTTPClient::KeptConnectionIsFtp() const { return m_receive == hrKept && m_keptKey.starts_with("ftp://"); }

// At the end of an ftp transfer: the session is kept when the transfer ended
// as it should (ended) and the server owes nothing but the transfer's final
// reply; otherwise every connection is closed.
void THTTPClient::KeepOrCloseFtpSession(bool ended) {
    const int owed = m_ftp.dialogue.RepliesOwed();
    const bool keep = ended && FtpKeepsSessions() && m_control.IsOpen() && m_control.PendingBytes() == 0 &&
                      owed >= 0 && m_ftp.owed == 0 && (ProxyType != 2 || SocksGranted);
    if (!keep) {
        CloseSockets();
        return;
    }
    m_dataSocket.Close();
    m_acceptedSocket.Close();
    m_ftp.owed = owed;
    m_ftp.type = m_ftp.dialogue.Type();
    m_keptKey = FtpSessionKey();
    SetReceive(hrKept);
    m_idleTimer->start(FtpSessionIdle);
}

// Reads what waits on the kept session. True while it still serves: the
// final reply it owed is taken; a close, or any other reply (a 421 at the
// server's idle time-out), ends it.
bool THTTPClient::FtpKeptSessionQuiet() {
    char bytes[kFtpControlRead];
    for (;;) {
        const ssize_t n = m_control.Receive(bytes, sizeof bytes);
        if (n == TSocketNotifier::kWouldBlock) return true;
        if (n <= 0) return false;
        m_ftp.replies.Feed(std::string_view(bytes, static_cast<size_t>(n)));
        FtpReply reply;
        while (m_ftp.replies.Next(&reply)) {
            if (m_ftp.owed == 0 || reply.code == 421) return false;
            --m_ftp.owed;
        }
    }
}

// Begins the transfer on the kept session when it leads where the transfer
// goes and the server has not closed it; any other kept connection is closed.
bool THTTPClient::ReuseFtpSession() {
    if (m_receive != hrKept) return false;
    m_idleTimer->stop();
    if (!KeptConnectionIsFtp() || !FtpKeepsSessions() || FtpSessionKey() != m_keptKey || !m_control.IsOpen() ||
        !FtpKeptSessionQuiet()) {
        CloseSockets();
        return false;
    }
    SetReceive(hrNone);
    SocksGranted = ProxyType == 2;
    SetPhase(phTransfer);
    FtpDialogueParams params = FtpParams();
    params.kept = true;
    params.type = m_ftp.type;
    m_ftp.Continue(std::move(params));
    m_ftp.reused = true;
    FtpState = m_ftp.dialogue.State();
    Partial = false;
    ReadyFlags = 0;
    Carry = 0;
    Status("Session with host " + Host + " kept from the last transfer. Waiting for " + GetURL() + ".", skConnect);
    StartTimeOut();
    if (m_ftp.owed == 0) BeginKeptFtpDialogue();
    return true;
}

// The dialogue of a transfer on a kept session, from after the login (active
// mode: with a new listening socket for PORT). False when the transfer ended.
bool THTTPClient::BeginKeptFtpDialogue() {
    if (!m_ftp.dialogue.Params().passive && !OpenFtpListener()) {
        RunFtpActions(m_ftp.dialogue.DataSocketFailed());
        return false;
    }
    return RunFtpActions(m_ftp.dialogue.BeginLoggedIn());
}

// A reply that says the kept session no longer serves: 421 (the server
// closes it) or 530 (it no longer counts the login), before any data came.
bool THTTPClient::FtpSessionGone(const FtpReply& reply) const {
    return Busy && m_ftp.reused && !HeaderDone && (reply.code == 421 || reply.code == 530);
}

void THTTPClient::CloseKeptConnection() {
    m_idleTimer->stop();
    if (m_receive != hrKept) return;
    // A server counts sessions: the polite end frees this one at once.
    if (KeptConnectionIsFtp()) m_control.Send("QUIT\r\n");
    CloseSockets();
}

}  // namespace quarrow
