// Kept connections of THTTPClient: which requests use them, keeping one
// after a whole reply, noticing that the server closed it while it waited,
// and replacing it once when it fails before the first byte of a reply.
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
// goes; any other kept connection is closed.
bool THTTPClient::ReuseKeptConnection() {
    m_reused = false;
    if (!m_idle) return false;
    m_idle = false;
    if (!UsesKeptConnections() || ConnectionKey() != m_idleKey || !m_control.IsOpen()) {
        m_control.Close();
        return false;
    }
    m_reused = true;
    SocksGranted = ProxyType == 2;
    SetPhase(phTransfer);
    Status("Host " + Host + " connected. Waiting for " + GetURL() + ".", skConnect);
    SendRequest();
    StartTimeOut();
    return true;
}

// At the end of a transfer: the control connection is kept when its reply
// came whole and the server lets it serve another request.
void THTTPClient::KeepOrCloseConnection(bool whole) {
    const bool keep = whole && m_keepReply && UsesKeptConnections() && m_control.IsOpen() &&
                      m_control.PendingBytes() == 0;
    const std::string key = keep ? ConnectionKey() : std::string();
    if (!keep) {
        CloseSockets();
        return;
    }
    m_dataSocket.Close();
    m_acceptedSocket.Close();
    m_idle = true;
    m_idleKey = key;
}

// A kept connection that becomes readable was closed by the server (or it
// spoke out of turn): either way it serves no further request.
void THTTPClient::KeptConnectionReadable() {
    char bytes[512];
    const ssize_t n = m_control.Receive(bytes, sizeof bytes);
    if (n == TSocketNotifier::kWouldBlock) return;  // TLS housekeeping (session tickets)
    m_idle = false;
    m_control.Close();
}

// A kept connection that ends before the first byte of its reply: the
// server closed it as the request went out. The request goes again, once,
// on a new connection. False when this is not such a case.
bool THTTPClient::RetryOnNewConnection() {
    if (!m_reused || !Header.empty() || Resuming) return false;
    m_reused = false;
    m_control.Close();
    SocksGranted = false;
    Status("Host " + Host + " closed the kept connection. Connecting again.", skConnect);
    KillTimer();
    if (!OpenConnection()) Finish(drFailed);
    return true;
}

}  // namespace quarrow
