// The ftp side of THTTPClient, data connection: the listening socket and the
// accepted connection of active mode, the connect of passive mode, the
// made-up header, and the bytes of a file, of a folder listing (delivered as
// an HTML page) or of the size probe (only collected).
//
// Until the header is made, the data connection is not read: its bytes wait
// in the connection, and its read watch is off so the event loop does not
// spin on them. Making the header turns the watch on, which delivers them.
#include "net/http_client.h"

#include "net/listener.h"
#include "net/socks4.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarrow {

namespace {

// The most reads of a file's data connection in one event.
constexpr int kFtpReadsPerEvent = 8;

// 100 - remaining * 100 / length, to the nearest whole number (a half to the even neighbour).
int64_t RoundedPercent(int64_t remaining, int64_t length) {
    const int64_t numerator = (length - remaining) * 100;
    int64_t q = numerator / length;
    const int64_t r2 = (numerator % length) * 2;
    if (r2 > length || (r2 == length && q % 2 != 0)) ++q;
    return q;
}

}  // namespace

// The FTP server's own address: the one the control connection reaches, or
// behind a SOCKS4 proxy the one the proxy connects to.
TNetAddress THTTPClient::FtpServerAddress() const {
    return ProxyType == 2 ? FirstV4(m_socksAddresses) : ConnectedAddress();
}

// Active mode: a listening socket on any free port of the local address of
// the control connection (the one the server reaches us by), named in PORT
// (EPRT over IPv6).
bool THTTPClient::OpenFtpListener() {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getsockname(m_control.Handle(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) return false;
    const TNetAddress local = TNetAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&storage));
    if (!local.Valid()) return false;
    int bound = 0;
    const int fd = OpenListener(0, 7000, bound, local);
    if (fd < 0) return false;
    const int port = LocalPort(fd);
    if (port <= 0) {
        ::close(fd);
        return false;
    }
    m_dataSocket.Adopt(fd);
    m_dataSocket.WatchRead(true);
    m_ftp.dialogue.ListenerOpened(local, port);
    return true;
}

// Passive mode: connects a new data socket to the address of the PASV reply;
// the next command goes out at once, without waiting for the connection.
// A reply naming another host than the server's own is not followed: it
// would let a server make the client probe hosts of the user's network. A
// server behind NAT names its private address; its own is right there too.
bool THTTPClient::ConnectFtpData(const FtpDataAddress& address) {
    m_ftp.dataOpen = false;
    // After EPSV the reply names no address: the server's own is meant.
    TNetAddress target = address.address;
    const TNetAddress server = FtpServerAddress();
    if (server.Valid() && target.Valid() && target != server) {
        Status("The server named " + address.host + " for the data connection; its own address " + server.Text() +
                   " is used.",
               skConnect);
    }
    if (server.Valid()) target = server;
    if (ProxyType == 2) {
        // Like the control connection: to the proxy, which connects on to the server.
        const TNetAddress proxy = ConnectedAddress();
        if (!target.IsV4() || !proxy.Valid() || !m_dataSocket.Create(proxy.Family)) return false;
        m_ftp.socksRequest = Socks4ConnectRequest(htons(static_cast<uint16_t>(address.port)), target.V4Value());
        m_ftp.socksReply.clear();
        m_dataSocket.Connect(proxy, m_connectPort);
        return true;
    }
    if (!target.Valid() || !m_dataSocket.Create(target.Family)) return false;
    m_dataSocket.Connect(target, address.port);
    return true;
}

// Every field the header depends on has been synchronised from the dialogue.
bool THTTPClient::MakeFtpHeaderNow() {
    FtpHeaderInput in;
    in.isFolder = IsFolder;
    in.url = GetURL();
    in.fileSize = FileSize;
    in.received = Received;
    in.partial = Partial;
    const FtpHeader h = MakeFtpHeader(in);
    ContentLength = h.contentLength;
    Received = h.received;
    m_lengthKnown = h.lengthKnown;
    Remaining = h.lengthKnown ? h.contentLength : kUnknownRemaining;
    StatusCode = h.statusCode;
    Header = h.text;
    HeaderDone = true;
    const uint64_t generation = m_generation;
    if (OnHeader) OnHeader(*this);
    if (generation != m_generation) return false;  // aborted (and perhaps started again)
    FtpWatchData();
    return true;
}

// The open data connection is read while the size probe collects its
// listing and once the header is made; otherwise its bytes wait in it.
void THTTPClient::FtpWatchData() {
    if (m_ftp.dataOpen)
        (m_ftp.dialogue.Params().passive ? m_dataSocket : m_acceptedSocket)
            .WatchRead(m_ftp.dialogue.Probing() || HeaderDone);
}

void THTTPClient::FtpDataSocketReadable() {
    if (m_ftp.socksPending) FtpDataSocksReply();
    else if (m_ftp.dialogue.Params().passive) FtpDataReadable(m_dataSocket);
    else FtpAccept();
}

void THTTPClient::FtpAccept() {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd =
        ::accept4(m_dataSocket.Handle(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return;
        if (Busy) RunFtpActions(m_ftp.dialogue.DataFailed());
        return;
    }
    // Only the connection a PORT asked for, from the server's address, is
    // taken; anyone else who found the listening port is turned away.
    const TNetAddress server = FtpServerAddress();
    const bool fromServer = !server.Valid() || TNetAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&peer)) == server;
    if (!Busy || !m_ftp.dataExpected || m_acceptedSocket.IsOpen() || !fromServer) {
        ::close(fd);
        return;
    }
    m_ftp.dataExpected = false;
    m_ftp.dataOpen = true;
    m_acceptedSocket.Adopt(fd);
    FtpWatchData();
    RunFtpActions(m_ftp.dialogue.DataConnected());
}

void THTTPClient::FtpDataConnected(int error) {
    if (!Busy) return;
    if (error != 0) {
        RunFtpActions(m_ftp.dialogue.DataFailed());
        return;
    }
    if (!m_ftp.socksRequest.empty()) {
        m_ftp.socksPending = true;
        m_dataSocket.Send(m_ftp.socksRequest);
        m_ftp.socksRequest.clear();
        return;
    }
    m_ftp.dataOpen = true;
    FtpWatchData();
    RunFtpActions(m_ftp.dialogue.DataConnected());
}

// The SOCKS4 proxy's 8-byte answer on the data connection, which may come in pieces.
void THTTPClient::FtpDataSocksReply() {
    char reply[kSocks4ReplySize];
    const ssize_t n = m_dataSocket.Receive(reply, kSocks4ReplySize - m_ftp.socksReply.size());
    if (n == TSocketNotifier::kWouldBlock) return;
    if (n > 0) m_ftp.socksReply.append(reply, static_cast<size_t>(n));
    if (n > 0 && m_ftp.socksReply.size() < kSocks4ReplySize) return;
    m_ftp.socksPending = false;
    if (n <= 0 || !Socks4Granted(m_ftp.socksReply.data(), m_ftp.socksReply.size())) {
        Status("The SOCKS4 proxy refused the data connection.", skConnect);
        RunFtpActions(m_ftp.dialogue.DataFailed());
        return;
    }
    m_ftp.dataOpen = true;
    FtpWatchData();
    RunFtpActions(m_ftp.dialogue.DataConnected());
}

void THTTPClient::FtpDataReadable(TSocketNotifier& socket) {
    RestartTimeOutOnArrival();  // every arrival restarts the time-out
    if (m_ftp.dialogue.Probing()) FtpProbeBytes(socket);
    else if (!HeaderDone) socket.WatchRead(false);  // read once the header is made
    else if (IsFolder) FtpListingBytes(socket);
    else FtpFileBytes(socket);
}

// The size probe collects the listing of the file (its first 2048 bytes;
// the rest is read and dropped) until the server closes the connection.
void THTTPClient::FtpProbeBytes(TSocketNotifier& socket) {
    char bytes[kFtpListingRead];
    const size_t room = kFtpListingRead - m_ftp.probe.size();
    const ssize_t n = socket.Receive(bytes, room > 0 ? room : sizeof bytes);
    if (n == TSocketNotifier::kWouldBlock) return;
    if (n > 0) {
        if (room > 0) m_ftp.probe.append(bytes, static_cast<size_t>(n));
        Carry = static_cast<int>(m_ftp.probe.size());
        return;
    }
    KillTimer();
    socket.Close();
    m_ftp.dataOpen = false;
    const std::string listing = std::move(m_ftp.probe);
    m_ftp.probe.clear();
    Carry = 0;
    RunFtpActions(m_ftp.dialogue.ProbeClosed(listing));
}

// A folder listing: the bytes carried from the previous read and the new
// ones are converted line by line; an unfinished last line waits for the
// next read.
void THTTPClient::FtpListingBytes(TSocketNotifier& socket) {
    std::string& carry = m_ftp.carry;
    const size_t kept = carry.size();
    carry.resize(kFtpListingRead);
    const ssize_t n = socket.Receive(carry.data() + kept, kFtpListingRead - kept);
    carry.resize(kept + static_cast<size_t>(n > 0 ? n : 0));
    if (n == TSocketNotifier::kWouldBlock) return;
    if (n <= 0) {
        FtpDataClosed();
        return;
    }
    Received += n;
    FtpProgress();
    const ListingChunk chunk = ListingToHtml(carry, m_ftp.listing);
    carry.erase(0, carry.size() - chunk.tail);
    Carry = static_cast<int>(carry.size());
    if (!chunk.html.empty() && OnData) {
        const uint64_t generation = m_generation;
        OnData(*this, chunk.html.data(), static_cast<int>(chunk.html.size()));
        if (generation != m_generation) return;
    }
    if (EndIfPastSizeLimit() || EndIfUnsizedTooLarge()) return;
    if (Remaining < 1 && Busy) EndTransfer(true, "Read Transaction complete.", drComplete);
}

// A file's data, delivered as it comes. A read that fills the buffer is
// followed by a few more in the same event, while the data keeps coming.
void THTTPClient::FtpFileBytes(TSocketNotifier& socket) {
    const uint64_t generation = m_generation;
    for (int reads = 0; reads < kFtpReadsPerEvent; ++reads) {
        TSocketNotifier* from = &socket;
        const size_t allowed = ReadAllowance(socket, kClientReadSize, [this, from] { FtpDataReadable(*from); });
        if (allowed == 0) return;
        const ssize_t n = socket.Receive(m_buffer.data(), allowed);
        if (n == TSocketNotifier::kWouldBlock) return;
        if (n > 0) ReadTaken(static_cast<size_t>(n));
        if (n <= 0) {
            FtpDataClosed();
            return;
        }
        int64_t count = n;
        // Without a known length only the close or a limit ends the
        // transfer: Remaining keeps its mark and the data is never cut.
        if (m_lengthKnown) {
            count = std::min(count, std::max<int64_t>(Remaining, 0));
            Remaining -= count;
        }
        Received += count;
        FtpProgress();
        if (CaptureExchanges && count > 0) CaptureFtpFile(m_buffer.data(), static_cast<size_t>(count));
        if (count > 0 && OnData) {
            OnData(*this, m_buffer.data(), static_cast<int>(count));
            if (generation != m_generation) return;  // aborted (and perhaps started again)
        }
        if (EndIfPastSizeLimit() || EndIfUnsizedTooLarge()) return;
        if (Remaining < 1 && Busy) {
            EndTransfer(true, "Read Transaction complete.", drComplete);
            return;
        }
        if (static_cast<size_t>(n) < allowed) return;
    }
}

// The server closed the data connection of a file or folder. The last line
// of a listing that has no line break is delivered before the close is
// handled like any other. When the close is the transfer's end (a listing,
// a file of unknown length, or all its bytes came), its session is kept.
void THTTPClient::FtpDataClosed() {
    KillTimer();
    if (IsFolder && Busy && HeaderDone && !m_ftp.carry.empty()) {
        const ListingChunk chunk = ListingToHtml(m_ftp.carry, m_ftp.listing, true);
        m_ftp.carry.clear();
        Carry = 0;
        if (!chunk.html.empty() && OnData) {
            const uint64_t generation = m_generation;
            OnData(*this, chunk.html.data(), static_cast<int>(chunk.html.size()));
            if (generation != m_generation) return;
        }
    }
    if (Busy && HeaderDone && (Remaining < 1 || !m_lengthKnown)) KeepOrCloseFtpSession(true);
    ConnectionClosed();
}

void THTTPClient::FtpProgress() {
    if (ContentLength != 0) {
        Status(std::to_string(RoundedPercent(Remaining, ContentLength)) + "% of " + std::to_string(ContentLength) +
                   " bytes of " + GetURL() + ".",
               skProgress);
    } else {
        Status(std::to_string(Received) + " bytes of " + GetURL() + ".", skProgress);
    }
}

}  // namespace quarrow
