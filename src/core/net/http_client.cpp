#include "net/http_client.h"

#include "net/client_address.h"
#include "net/http_request.h"
#include "net/net_clock.h"
#include "net/socks4.h"
#include "net/system_cookies.h"

#include <QLoggingCategory>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace quarrow {

namespace {
Q_LOGGING_CATEGORY(lcHttpClient, "quarrow.net.client", QtInfoMsg)

const char* phaseName(TPhase phase) {
    switch (phase) {
    case phTransfer: return "transfer";
    case phLookup: return "lookup";
    case phSocksLookup: return "socks-lookup";
    case phConnecting: return "connecting";
    case phFailureWait: return "failure-wait";
    }
    return "?";
}

const char* receiveName(THttpReceive state) {
    switch (state) {
    case hrNone: return "none";
    case hrKept: return "kept";
    case hrSocksGrant: return "socks-grant";
    case hrTunnel: return "tunnel";
    case hrTlsHandshake: return "tls-handshake";
    case hrKeptReply: return "kept-reply";
    case hrHeader: return "header";
    case hrResumeHeader: return "resume-header";
    case hrBody: return "body";
    }
    return "?";
}
}  // namespace

THTTPClient::THTTPClient() : m_window(std::make_unique<TMessageWindow>()), m_buffer(kClientBufferSize) {
    m_timer = new QTimer(m_window.get());
    m_timer->setSingleShot(true);
    // A coarse timer may fire up to 5% early: a start delay or a time-out is
    // never shorter than asked.
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, m_window.get(), [this] { TimerFired(); });
    m_deadline = new QTimer(m_window.get());
    m_deadline->setSingleShot(true);
    QObject::connect(m_deadline, &QTimer::timeout, m_window.get(), [this] { DeadlinePassed(); });
    m_idleTimer = new QTimer(m_window.get());
    m_idleTimer->setSingleShot(true);
    QObject::connect(m_idleTimer, &QTimer::timeout, m_window.get(), [this] { CloseKeptConnection(); });
    m_throttle = new QTimer(m_window.get());
    m_throttle->setSingleShot(true);
    m_throttle->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_throttle, &QTimer::timeout, m_window.get(), [this] {
        if (auto resume = std::move(m_throttled)) resume();
    });
    m_window->OnMessage = [this](int message, const TAddressList& addresses) { Message(message, addresses); };
    m_control.OnConnect = [this](int error) { ControlConnected(error); };
    m_control.OnRead = [this] { ControlReadable(); };
    m_control.OnTlsReady = [this](const std::string& error) { TlsReady(error); };
    m_dataSocket.OnConnect = [this](int error) { FtpDataConnected(error); };
    m_dataSocket.OnRead = [this] { FtpDataSocketReadable(); };
    m_acceptedSocket.OnRead = [this] { FtpDataReadable(m_acceptedSocket); };
}

THTTPClient::~THTTPClient() {
    CancelLookups();
    CloseKeptConnection();
    CloseSockets();
}

void THTTPClient::SetURL(const std::string& address) {
    TClientAddress parts{Protocol, Host, Port, Path, IsFolder, Secure};
    ParseClientAddress(address, parts);
    Protocol = parts.Protocol;
    Host = parts.Host;
    Port = parts.Port;
    Path = parts.Path;
    IsFolder = parts.IsFolder;
    Secure = parts.Secure;
}

std::string THTTPClient::GetURL() const {
    return ClientAddressText({Protocol, Host, Port, Path, IsFolder, Secure && Protocol == prHttp});
}

void THTTPClient::SetPhase(TPhase phase) {
    if (phase == Phase) return;
    qCDebug(lcHttpClient) << "client" << Index << phaseName(Phase) << "->" << phaseName(phase);
    Phase = phase;
}

void THTTPClient::SetReceive(THttpReceive state) {
    if (state == m_receive) return;
    qCDebug(lcHttpClient) << "client" << Index << "reads" << receiveName(m_receive) << "->" << receiveName(state);
    m_receive = state;
}

void THTTPClient::Status(const std::string& text, TStatusKind kind) {
    if (kind == skConnect || kind == skDone) EndReason = text;
    if (OnStatus) OnStatus(*this, text, kind);
}

void THTTPClient::Detail(const std::string& text, bool isRequest) {
    if (!OnStatus) return;
    for (const std::string& line : SafeDetailLines(text, isRequest)) OnStatus(*this, line, skDetail);
}

// Every end of a transfer comes here last; after OnDone the client does not
// touch its state, because the owner may have started it again.
void THTTPClient::Finish(int result) {
    m_deadline->stop();
    // A read paused under the ceiling: the socket, when it is kept for the
    // next transfer, is watched again at once.
    if (m_throttle->isActive()) {
        m_throttle->stop();
        m_throttled = nullptr;
        if (m_control.IsOpen()) m_control.WatchRead(true);
    }
    ++m_generation;
    if (Protocol == prFtp && result != drComplete && !Completed) {
        const std::string detail = FtpEndDetail();
        if (!detail.empty()) EndReason += " (" + detail + ")";
    }
    if (OnDone) OnDone(*this, result);
}

void THTTPClient::StartTimeOut() {
    m_timer->stop();
    m_arrivalSinceArmed = false;
    if (TimeOut > 0) m_timer->start(TimeOut);
}

// The same as StartTimeOut for the many arrivals of a transfer, without
// re-arming the timer each time: when it fires, it first checks whether
// bytes came since and then waits out the rest of the quiet time.
void THTTPClient::RestartTimeOutOnArrival() {
    if (TimeOut <= 0 || !m_timer->isActive()) {
        StartTimeOut();
        return;
    }
    m_lastArrival.start();
    m_arrivalSinceArmed = true;
}

void THTTPClient::KillTimer() {
    m_timer->stop();
    m_arrivalSinceArmed = false;
}

void THTTPClient::CancelLookups() {
    for (TGetHostPtr* lookup : {&m_hostLookup, &m_socksLookup}) {
        if (*lookup) (*lookup)->Terminate();
        lookup->reset();
    }
}

void THTTPClient::CloseSockets() {
    SetReceive(hrNone);
    m_control.Close();
    m_dataSocket.Close();
    m_acceptedSocket.Close();
}

// Posted messages carry the transfer they belong to, so an answer that
// arrives after its transfer ended is recognised and dropped.
int THTTPClient::PostedMessage(int base) const { return base | static_cast<int>((m_generation & 0x7FFFF) << 12); }

bool THTTPClient::Start(bool resume) { return StartRequest(resume ? rkResume : rkNew); }

bool THTTPClient::StartRequest(TRequestKind kind) {
    const bool resume = kind == rkResume;
    KillTimer();
    if (kind == rkNew) m_deadline->stop();
    // A kept connection waits, through a start delay too, for its next request.
    if (m_receive == hrKept) {
        m_dataSocket.Close();
        m_acceptedSocket.Close();
    } else {
        CloseSockets();
    }
    ++m_generation;
    ResumeHeader.clear();
    ConnectFailure = cfNone;
    FailureText.clear();
    EndReason.clear();
    m_ftp.lastReply.clear();
    m_ftp.reused = false;
    HeaderDone = false;
    Busy = true;
    ReadyFlags = 0;
    m_socksReply.clear();
    m_tunnelReply.clear();
    m_keepReply = false;
    if (Protocol == prHttp && ProxyType > 2) ProxyType = 0;
    if (!resume) {
        ContentLength = 0;
        FileSize = IsFolder ? 0 : -1;
        Remaining = kUnknownRemaining;
        StatusCode = 0;
        Completed = false;
        EndKnown = false;
        m_body.Begin(THttpBody::bfUntilClose, 0, false);
        Header.clear();
        CancelLookups();
        Received = 0;
        SocksGranted = false;
        m_lengthKnown = false;
        m_ifRange.clear();
        SetPhase(phTransfer);
    }
    if (kind == rkNew) {
        m_fetchedWholeAgain = false;
        Exchanges.clear();
        if (Protocol == prFile) return FetchLocalFile();
        if (Protocol == prFtp && !FtpRequestAcceptable()) return false;
        if (StartDelay > 0) {
            Status("Delay " + std::to_string(StartDelay) + " seconds before " + GetURL() + ".", skConnect);
            m_timer->start(StartDelay * 1000);
            return true;
        }
    }
    Resuming = resume;
    if (kind == rkNew && Deadline > 0) m_deadline->start(Deadline);
    m_receivedAtStart = Received;
    while (!IfModifiedSince.empty() && (IfModifiedSince.back() == '\r' || IfModifiedSince.back() == '\n'))
        IfModifiedSince.pop_back();

    THttpRequestInput in;
    in.Protocol = Protocol;
    in.Host = Host;
    in.Port = Port;
    in.Path = Path;
    in.Address = GetURL();
    in.IfModifiedSince = IfModifiedSince;
    in.UserName = UserName;
    in.Password = Password;
    in.Referer = Referer;
    in.PostData = PostData;
    in.Resuming = Resuming;
    in.Received = Received;
    in.IfRange = m_ifRange;
    in.UserAgent = UserAgent;
    if (Protocol == prHttp) in.ExtraHeaders = ExtraHeaders;
    // https through an HTTP proxy asks for a tunnel first; the request
    // itself then goes to the server as if directly.
    in.ProxyType = Secure && ProxyType == 1 ? 0 : ProxyType;
    in.Secure = Secure && Protocol == prHttp;
    in.ProxyUser = ProxyUser;
    in.ProxyPassword = ProxyPassword;
    if (Protocol == prHttp) {
        const std::string session =
            SessionCookies ? SessionCookies->CookiesFor(Host, Path, std::time(nullptr), Secure) : std::string();
        in.Cookies = MergeCookieLines(session, SystemCookiesFor(Host, Path, Secure));
    }
    in.Persistent = UsesKeptConnections();
    in.AcceptGzip = !Resuming;  // a byte range continues the bytes as they were
    if (!RequestFieldsSafe(in)) {
        // An address from a hostile page or redirect must not add lines of its own to the request.
        m_deadline->stop();
        Busy = false;
        Status("The address or a request field holds a line break or a zero byte; it is not fetched.", skDone);
        return false;
    }
    Request = BuildHttpRequest(in);
    PostData.clear();

    ConnectHost = ProxyType >= 1 ? ProxyHost : Host;
    if (Protocol == prFtp ? ReuseFtpSession() : ReuseKeptConnection()) return true;
    return OpenConnection();
}

// A new control connection: the look-ups it needs, then the connect. False
// (and not busy) when no socket could be made.
bool THTTPClient::OpenConnection() {
    if (!m_control.Create()) {
        Busy = false;
        return false;
    }
    SocksGranted = false;  // a new connection asks the SOCKS4 proxy again
    m_connectPort = ProxyType >= 1 ? ProxyPort : Port;
    m_socksPort = Port;
    m_connectAddresses = CachedAddresses(ConnectHost);
    m_connectIndex = 0;
    if (ProxyType == 2) {
        m_socksAddresses = CachedAddresses(Host);
        if (m_socksAddresses.empty()) {
            Status("Looking up host " + Host + "...", skConnect);
            SetPhase(phSocksLookup);
            StartTimeOut();
            m_socksLookup = ResolveHost(m_window.get(), PostedMessage(kMsgSocksAddress), Host);
            return true;
        }
    }
    if (m_connectAddresses.empty()) {
        Status("Looking up host " + ConnectHost + "...", skConnect);
        SetPhase(phLookup);
        StartTimeOut();
        m_hostLookup = ResolveHost(m_window.get(), PostedMessage(kMsgHostAddress), ConnectHost);
    } else {
        Connect();
    }
    return true;
}

// Connects to the address m_connectIndex names.
void THTTPClient::Connect() {
    if (m_connectIndex >= m_connectAddresses.size()) {
        LookupFailed();
        return;
    }
    const TNetAddress& address = m_connectAddresses[m_connectIndex];
    if (m_connectIndex == 0) {
        Status(ProxyType != 0 ? "Connecting to Proxy server..." : "Connecting to host " + Host + "...", skConnect);
        ConnectStarted = NetNow();
    } else {
        Status("Connecting to " + address.HostText() + " (next address of " + ConnectHost + ")...", skConnect);
    }
    SetPhase(phConnecting);
    StartTimeOut();
    m_control.Connect(address, m_connectPort);
}

void THTTPClient::CaptureRequest() {
    TExchange& exchange = Exchanges.emplace_back();
    exchange.TargetUri = GetURL();
    exchange.PeerAddress = PeerAddressText();
    std::timespec_get(&exchange.Started, TIME_UTC);
    exchange.Request = Request;
}

void THTTPClient::CaptureReply(const char* data, size_t count) {
    if (!Exchanges.empty() && !Exchanges.back().Ftp) Exchanges.back().Reply.Append(data, count);
}

// An ftp file is one exchange however often it is resumed; a file that
// starts over from its first byte starts its bytes over.
void THTTPClient::CaptureFtpFile(const char* data, size_t count) {
    if (Exchanges.empty()) {
        TExchange& exchange = Exchanges.emplace_back();
        exchange.Ftp = true;
        exchange.TargetUri = GetURL();
        exchange.PeerAddress = PeerAddressText();
        std::timespec_get(&exchange.Started, TIME_UTC);
    }
    TCapturedBytes& bytes = Exchanges.back().Reply;
    if (static_cast<int64_t>(bytes.Size()) > Received - static_cast<int64_t>(count)) bytes.Clear();
    bytes.Append(data, count);
}

// The address at the other end of the control connection as the system
// reports it (a proxy's, when one is used).
std::string THTTPClient::PeerAddressText() const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (!m_control.IsOpen() || ::getpeername(m_control.Handle(), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return ConnectedAddress().Text();
    return TNetAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&peer)).Text();
}

TNetAddress THTTPClient::ConnectedAddress() const {
    return m_connectIndex < m_connectAddresses.size() ? m_connectAddresses[m_connectIndex] : TNetAddress();
}

// A connect that failed goes on to the host's next address, if it has one.
bool THTTPClient::TryNextAddress(const std::string& why) {
    if (m_connectIndex + 1 >= m_connectAddresses.size()) return false;
    Status("Connection to " + m_connectAddresses[m_connectIndex].HostText() + " " + why + ".", skConnect);
    ++m_connectIndex;
    Connect();
    return true;
}

// The outcome of the control connection's connect; true when it failed (the
// failure is reported now, or one second after a quick refusal, once no
// address of the host is left).
bool THTTPClient::ControlConnectFailed(int error) {
    const double elapsed = NetNow() - ConnectStarted;
    SetPhase(phTransfer);
    KillTimer();
    if (error == 0) return false;
    // The system's own words, never translated: log lines are English throughout.
    const char* reason = strerrordesc_np(error);
    if (TryNextAddress(reason ? std::string("failed: ") + reason : "failed (error " + std::to_string(error) + ")"))
        return true;
    if (error == ECONNREFUSED) ConnectFailure = cfRefused;
    if (elapsed < kQuickFailureDays) {
        SetPhase(phFailureWait);
        m_timer->start(1000);
    } else {
        Status("Connection to host " + Host + " failed.", skConnect);
        CloseSockets();
        Busy = false;
        Finish(drFailed);
    }
    return true;
}

// Asks the SOCKS4 proxy for a connection to the host's first IPv4 address;
// false (and the transfer ended) when the host has none.
bool THTTPClient::SendSocksRequest() {
    const TNetAddress target = FirstV4(m_socksAddresses);
    if (!target.Valid()) {
        SocksCannotReach();
        return false;
    }
    m_control.Send(Socks4ConnectRequest(htons(static_cast<uint16_t>(m_socksPort)), target.V4Value()));
    return true;
}

// The SOCKS4 request names an IPv4 address: a host that has none is out of
// the proxy's reach. Final, like a name that does not resolve.
void THTTPClient::SocksCannotReach() {
    ConnectFailure = cfProxyFamily;
    FailureText = "SOCKS4 proxy cannot reach " + Host + ": it has only IPv6 addresses";
    Status(FailureText + ".", skConnect);
    CloseSockets();
    Busy = false;
    SetPhase(phTransfer);
    KillTimer();
    Finish(drFailed);
}

void THTTPClient::LookupFailed() {
    ConnectFailure = cfLookup;
    Status("Host " + Host + " not found.", skConnect);
    CloseSockets();
    Busy = false;
    Finish(drFailed);
}

// Sends the request; what comes back is its reply (on a kept connection
// the reply must first show that the connection still serves).
void THTTPClient::SendRequest() {
    SetReceive(m_receive == hrKept ? hrKeptReply : Resuming ? hrResumeHeader : hrHeader);
    if (CaptureExchanges) CaptureRequest();
    m_control.Send(Request);
    Detail(Request, true);
}

void THTTPClient::Message(int message, const TAddressList& addresses) {
    if (static_cast<uint64_t>(message >> 12) != (m_generation & 0x7FFFF) || !Busy) return;
    const int base = message & 0xFFF;
    if (base == kMsgHostAddress && Phase == phLookup) HostAnswer(addresses);
    if (base == kMsgSocksAddress && Phase == phSocksLookup) SocksAnswer(addresses);
}

void THTTPClient::HostAnswer(const TAddressList& addresses) {
    SetPhase(phTransfer);
    KillTimer();
    m_hostLookup.reset();
    if (addresses.empty()) {
        LookupFailed();
        return;
    }
    m_connectAddresses = addresses;
    m_connectIndex = 0;
    Connect();
}

void THTTPClient::SocksAnswer(const TAddressList& addresses) {
    SetPhase(phTransfer);
    KillTimer();
    m_socksLookup.reset();
    if (addresses.empty()) {
        LookupFailed();
        return;
    }
    m_socksAddresses = addresses;
    if (!FirstV4(m_socksAddresses).Valid()) {
        SocksCannotReach();
        return;
    }
    if (m_connectAddresses.empty()) {
        SetPhase(phLookup);
        StartTimeOut();
        Status("Looking up host " + ProxyHost + "...", skConnect);
        m_hostLookup = ResolveHost(m_window.get(), PostedMessage(kMsgHostAddress), ProxyHost);
    } else {
        Connect();
    }
}

void THTTPClient::ControlConnected(int error) {
    if (Protocol == prFtp) FtpConnected(error);
    else HttpConnected(error);
}

size_t THTTPClient::ReadAllowance(TSocketNotifier& socket, size_t wanted, std::function<void()> resume) {
    if (!Bandwidth || !Bandwidth->Limits()) return wanted;
    const int64_t now = BandwidthClockMs();
    if (const size_t allowed = Bandwidth->Allowance(now, wanted)) return allowed;
    socket.WatchRead(false);
    // The socket may be closed or replaced meanwhile: the read is resumed
    // only for the same transfer on the same socket.
    const uint64_t generation = m_generation;
    TSocketNotifier* watched = &socket;
    m_throttled = [this, generation, watched, resume = std::move(resume)] {
        if (!watched->IsOpen()) return;
        watched->WatchRead(true);
        if (generation == m_generation && Busy) resume();
    };
    m_throttle->start(static_cast<int>(std::min<int64_t>(Bandwidth->WaitMs(now, wanted), 1000)));
    return 0;
}

void THTTPClient::ReadTaken(size_t count) {
    if (Bandwidth && Bandwidth->Limits()) Bandwidth->Consume(BandwidthClockMs(), count);
}

void THTTPClient::ControlReadable() {
    if (m_receive == hrKept) KeptConnectionReadable();
    else if (Protocol == prFtp) FtpReadable();
    else HttpReadable();
}

bool THTTPClient::TryResume() {
    // A connection that brought nothing new is not followed by another one;
    // a body byte also means that the reply's header was evaluated.
    const bool progressed = Received > m_receivedAtStart;
    // Decoded bytes have no place in the bytes the server would count from.
    return !m_body.Decoding() && ContentLength >= 1 && !Completed && Received >= 1 && StatusCode >= 200 &&
           StatusCode <= 255 && progressed && Start(true);
}

void THTTPClient::TimerFired() {
    if (m_arrivalSinceArmed && Phase == phTransfer) {
        const qint64 quiet = m_lastArrival.elapsed();
        if (quiet < TimeOut) {
            m_arrivalSinceArmed = false;
            m_timer->start(static_cast<int>(TimeOut - quiet));
            return;
        }
    }
    KillTimer();
    // A kept FTP session that fell silent before the transfer began is replaced.
    if (Phase == phTransfer && Busy && Protocol == prFtp && m_ftp.reused && !HeaderDone) {
        RetryOnNewConnection("did not answer on the kept session");
        return;
    }
    if (Phase == phFailureWait) {
        SetPhase(phTransfer);
        Status("Connection to host " + Host + " failed.", skConnect);
        CloseSockets();
        Busy = false;
        Finish(drFailed);
        return;
    }
    if (Phase == phConnecting && TryNextAddress("timed out")) return;
    CancelLookups();
    if (StartDelay >= 1) {
        StartDelay = 0;
        if (!Start(false)) {
            Busy = false;
            Finish(drFailed);
        }
        return;
    }
    if (Phase == phTransfer) {
        if (Remaining < 1) Completed = true;
        CloseSockets();
        Busy = false;
        Status(Completed ? "Read Transaction complete." : "Connection Timed out.", skDone);
        if (TryResume()) return;
        Finish(drTimeOut);
        return;
    }
    Busy = false;
    SetPhase(phTransfer);
    CloseSockets();
    Status("Connection Timed out.", skDone);
    Finish(drTimeOut);
}

void THTTPClient::DeadlinePassed() {
    if (!Busy || StartDelay > 0) return;
    KillTimer();
    CancelLookups();
    CloseSockets();
    Busy = false;
    SetPhase(phTransfer);
    Status("Transfer ended: it took longer than the deadline of " + std::to_string((Deadline + 999) / 1000) +
               " seconds (" + std::to_string(Received) + " bytes received).",
           skDone);
    Finish(drTimeOut);
}

void THTTPClient::Abort() {
    CancelLookups();
    if (!Busy) return;
    KillTimer();
    if (Remaining <= 0) Completed = true;
    Busy = false;
    SetPhase(phTransfer);
    CloseSockets();
    Status(Completed ? "Read Transaction complete." : "Aborted.", skDone);
    Finish(drAborted);
}

}  // namespace quarrow
