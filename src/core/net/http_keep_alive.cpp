// Kept connections of THTTPClient: which requests use them, keeping one
// after a whole reply, noticing that the server closed it (or left bytes on
// it) while it waited, and replacing it once when its reply does not come.
#include "net/http_client.h"

namespace quarrow {

bool THTTPClient::UsesKeptConnections() const { return Protocol == prHttp && (Secure || KeepAlive); }

// What a kept connection leads to: only a request for the same place may use it.
std::string THTTPClient::ConnectionKey() const {
    std::string key = std::string(Secure ? "https://" : "http://") + Host + ":" + std::to_string(Port);
    if (ProxyType != 0)
        key += " via " + std::to_string(ProxyType) + " " + ProxyHost + ":" + std::to_string(ProxyPort) + " " +
               ProxyUser;
    if (AcceptAnyCertificate) key += " trusted";
    return key;
}

// Sends the request on the kept connection when it leads where the request
// goes and nothing unread waits on it; any other kept connection is closed.
bool THTTPClient::ReuseKeptConnection() {
    if (m_receive != hrKept) return false;
    if (!UsesKeptConnections() || ConnectionKey() != m_keptKey || !m_control.IsOpen() || !KeptConnectionQuiet()) {
        CloseSockets();
        return false;
    }
    SocksGranted = ProxyType == 2;
    SetPhase(phTransfer);
    Status("Host " + Host + " connected. Waiting for " + GetURL() + ".", skConnect);
    SendRequest();
    StartTimeOut();
    return true;
}

// Whether the kept connection holds nothing unread: bytes the server sent
// after its last reply answer no request (they would be taken for the start
// of the next reply), and a close means it serves no more.
bool THTTPClient::KeptConnectionQuiet() {
    char bytes[512];
    return m_control.Receive(bytes, sizeof bytes) == TSocketNotifier::kWouldBlock;
}

// At the end of a transfer: the control connection is kept when its reply
// came whole and the server lets it serve another request.
void THTTPClient::KeepOrCloseConnection(bool whole) {
    const bool keep = whole && m_keepReply && UsesKeptConnections() && m_control.IsOpen() &&
                      m_control.PendingBytes() == 0;
    if (!keep) {
        CloseSockets();
        return;
    }
    m_dataSocket.Close();
    m_acceptedSocket.Close();
    m_keptKey = ConnectionKey();
    SetReceive(hrKept);
}

// A kept connection that becomes readable was closed by the server (or it
// spoke out of turn): either way it serves no further request.
void THTTPClient::KeptConnectionReadable() {
    if (KeptConnectionIsFtp()) {
        if (!FtpKeptSessionQuiet()) CloseSockets();
        return;
    }
    char bytes[512];
    const ssize_t n = m_control.Receive(bytes, sizeof bytes);
    if (n == TSocketNotifier::kWouldBlock) return;  // TLS housekeeping (session tickets)
    CloseSockets();
}

// The request sent on a kept connection found the connection closed, or
// its answer began with something other than a reply: the server had
// closed it as the request went out, or left bytes on it. The request goes
// again, once, on a new connection (whose reply is read as any other).
void THTTPClient::RetryOnNewConnection(const std::string& why) {
    CloseSockets();
    Header.clear();
    Status("Host " + Host + " " + why + ". Connecting again.", skConnect);
    KillTimer();
    if (!OpenConnection()) Finish(drFailed);
}

}  // namespace quarrow
