#pragma once
// THTTPClient fetches one address at a time and hands the reply to its
// owner through four events. It serves http addresses (HTTP/1.0 directly,
// through an HTTP proxy or through a SOCKS4 proxy), https addresses (the
// same over TLS), ftp addresses (the FTP
// dialogue, ftp_client.cpp) and file addresses (a copy of a local file).
//
// Everything runs on the main thread: the control socket is watched by the
// event loop, the client's one timer guards the start delay, the look-ups,
// the connect and the transfer, and look-up answers arrive as posted
// messages. The owner fills in the request fields, calls Start, and receives
// OnHeader, OnData and exactly one OnDone (unless Start returns false);
// status lines go to OnStatus. The owner may call Abort inside OnHeader or
// OnData and may start the client again inside OnDone; it must not destroy
// the client inside one of its events.
//
// A host name may have several addresses (IPv4 and IPv6, in the order the
// resolver gives): a connect that fails (refused, unreachable, timed out)
// goes on to the next address, and only the failure of the last one ends the
// transfer. A SOCKS4 proxy is given the host's first IPv4 address; a host
// with IPv6 addresses only cannot be reached through it.
//
// A transfer passes through the phases below; SetPhase is the one place
// that changes the phase. An interrupted reply of known length is continued
// over a new connection with a byte range ("Reget"), going back through the
// look-up and connect phases with the same reply state and counters.
//
// What the http side reads on the control connection is one state,
// THttpReceive, changed only by SetReceive. A reply to a byte-range request
// that does not go on where the bytes broke off is a refused resumption: the
// owner is told to drop what it has (OnRestart) and the whole file is fetched
// again, once per transfer (from that reply itself when it is a 200).
//
// https, and http with KeepAlive, speak HTTP/1.1: the connection stays open
// after a whole reply and serves the next Start for the same scheme, host,
// port, proxy and certificate trust, when nothing unread waits on it. A kept
// connection that the server closed, or whose reply does not begin with
// "HTTP/", is replaced by a new one once. Those requests ask for gzip; a
// compressed reply is decoded (a page or a style sheet also when it was not
// asked for), and a decoded reply is never continued with a byte range.
//
// An ftp transfer that ended as it should leaves its logged-in control
// connection open for the next ftp transfer to the same server, port, login
// and proxy (not through an HTTP proxy), for FtpSessionIdle ms; a session
// the server closed meanwhile is replaced by a new login, once.
#include "net/bandwidth.h"
#include "net/cookie_jar.h"
#include "net/exchange_capture.h"
#include "net/ftp_session.h"
#include "net/http_body.h"
#include "net/message_window.h"
#include "net/net_types.h"
#include "net/resolver.h"
#include "net/socket_notifier.h"
#include "platform/date_time.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarrow {

// What the client's timer currently guards.
enum TPhase : int {
    phTransfer = 0,      // the transfer (or the start delay, or nothing)
    phLookup = 1,        // looking up ConnectHost
    phSocksLookup = 2,   // looking up the SOCKS4 destination
    phConnecting = 3,    // connecting
    phFailureWait = 4,   // a quick connection failure waiting to be reported
};

// What the http side of the client reads on its control connection.
enum THttpReceive : int {
    hrNone = 0,          // nothing: no connection yet, an ftp or file transfer, or the transfer ended
    hrKept = 1,          // between transfers a kept connection waits for the next request to its
                         // place; a read on it (a close, bytes out of turn) ends it
    hrSocksGrant = 2,    // the SOCKS4 proxy's answer to the connection request
    hrTunnel = 3,        // the HTTP proxy's answer to CONNECT (https through a proxy)
    hrTlsHandshake = 4,  // the TLS handshake; the request goes out when it is done
    hrKeptReply = 5,     // the first bytes of the reply to a request sent on a kept connection: a
                         // close, or bytes that do not begin with "HTTP/", mean the connection no
                         // longer served; the request goes again on a new one
    hrHeader = 6,        // the reply header; interim replies (1xx but 101) are passed over
    hrResumeHeader = 7,  // the header of the reply to a byte-range request: a 206 that goes on
                         // where the bytes broke off, or else the whole file is fetched again
    hrBody = 8,          // the body of the reply whose header was evaluated
};

// Remaining when the reply announced no length.
inline constexpr int64_t kUnknownRemaining = 0x0FFFFFFF;
// The receive buffer and the most one read takes; the buffer keeps room for
// the zero byte put after the data (and for what a folder listing adds).
inline constexpr size_t kClientBufferSize = 131072;
inline constexpr size_t kClientReadSize = 65536;
// A reply header that has not ended after this many bytes ends the transfer.
inline constexpr size_t kMaxHeaderBytes = 128 * 1024;
// A connect that fails sooner than this (in days: 1.0368 s) is reported
// one second after the attempt.
inline constexpr double kQuickFailureDays = 0.000012;

class THTTPClient {
public:
    THTTPClient();
    ~THTTPClient();
    THTTPClient(const THTTPClient&) = delete;
    THTTPClient& operator=(const THTTPClient&) = delete;

    // Request fields, set by the owner before Start.
    int Protocol = prHttp;        // set by SetURL
    std::string Host;             // set by SetURL
    int Port = 80;                // set by SetURL
    std::string Path = "/";       // path with query; for file addresses the local file name
    bool IsFolder = false;        // Path ends with "/"
    bool Secure = false;          // https (set by SetURL): the request goes through TLS
    bool AcceptAnyCertificate = false;  // https: the certificate is not verified (a host the user trusts)
    bool KeepAlive = false;       // http too speaks HTTP/1.1 on a kept connection, with gzip (https always does)
    std::string IfModifiedSince;  // date text of the stored copy; empty for none
    std::string UserName;         // site login; none when empty
    std::string Password;
    int SizeLimit = 0;            // largest acceptable body in kilobytes; 0 for no limit
    int StartDelay = 0;           // seconds to wait before connecting
    int ProxyType = 0;            // 0 none, 1 HTTP, 2 SOCKS4, 3 "USER User@Site" (ftp only)
    std::string ProxyHost;
    int ProxyPort = 0;
    std::string ProxyUser;        // proxy login; none when empty
    std::string ProxyPassword;
    std::string UserAgent = "Quarrow/1.1";  // sent with every http request
    int TimeOut = 0;              // inactivity time-out in ms; 0 or less: none at all
    // The most a whole transfer may take in ms, from the connect on (the
    // start delay not counted, resumptions counted); 0 or less: no
    // deadline. Arrivals do not restart it: a server that trickles a byte
    // at a time ends here.
    int Deadline = 0;
    // The largest body of unknown length (no length announced, or decoded
    // from gzip) in bytes, when SizeLimit sets none; 0 or less: no bound.
    int64_t UnsizedLimit = 0;
    bool Passive = false;         // FTP passive mode
    // A login session's cookies (a Project's, kept by the engine): sent
    // with every http request, ahead of the cookie store's of the same
    // name, and the replies' Set-Cookie lines go into it instead of the
    // store. Null for none; the jar must outlive the transfer.
    TCookieJar* SessionCookies = nullptr;
    // How long (ms) a logged-in FTP session waits after a transfer for the
    // next ftp transfer to the same server and login; 0 or less: every
    // transfer logs in on a control connection of its own.
    int FtpSessionIdle = 15000;
    // Lines "Name: value" added to every http request (the Project's);
    // each replaces a line of the same name the request would carry.
    std::vector<std::string> ExtraHeaders;
    // The ceiling shared by every client of the engine; null or without a
    // rate: reads as fast as the data comes. Must outlive the transfer.
    TBandwidth* Bandwidth = nullptr;
    std::string Referer;          // referring page; empty for none
    std::string PostData;         // form body; makes the request a POST; cleared by Start
    int Index = 0;                // the client's number in the pool
    // Keep every exchange of a transfer byte for byte in Exchanges, for a
    // web archive: each http request as sent with its reply as received, or
    // an ftp file's bytes. Off: nothing is copied.
    bool CaptureExchanges = false;

    // Reply fields, read by the owner.
    int StatusCode = 200;         // 0 after Start until a status line is read
    std::string Header;           // the reply header through the blank line that ends it
    // The announced body length; 0 when none was announced, and for a reply
    // that is decoded from gzip: the length announced is the compressed one,
    // the kept file's length shows only at its end (SizeLimit still judges
    // the decoded bytes as they come).
    int64_t ContentLength = 0;
    int64_t Received = 0;         // body bytes delivered so far (decoded)
    int64_t Remaining = kUnknownRemaining;  // body bytes still expected as they travel
    bool Completed = false;       // the expected body has arrived
    bool EndKnown = false;        // the reply marks its own end (a length, chunks, a compressed stream,
                                  // over TLS the server's close_notify): without Completed it was cut short
    bool HeaderDone = false;      // ftp: the header has been made (http: Receiving() is hrBody)
    bool Busy = false;            // a transfer is under way
    TConnectFailure ConnectFailure = cfNone;  // set with drFailed when no connection could be made
    std::string FailureText;      // with cfCertificate: what verification said; with cfProxyFamily: why
    // Why the transfer ended, for the owner's log: the last connect or end
    // status line; for an ftp transfer that did not complete also what the
    // dialogue waited for and the server's last reply.
    std::string EndReason;

    // With CaptureExchanges: the exchanges of the current transfer, in the
    // order they happened (a resumption, a retry on a new connection and a
    // fetch of the whole file again each add one). Emptied by Start; the
    // owner may move them out in OnDone.
    std::vector<TExchange> Exchanges;

    // Working fields (read-only for the owner).
    std::string Request;          // the request text built by Start
    std::string ResumeHeader;     // header of the reply to a resumed request
    bool Resuming = false;        // the current request asks for the rest of an interrupted transfer
    std::string ConnectHost;      // Host, or ProxyHost when a proxy is used
    bool SocksGranted = false;    // the SOCKS4 proxy has granted the connection
    TPhase Phase = phTransfer;    // what the timer guards; changed only by SetPhase
    TDateTime ConnectStarted = 0; // when connecting to the first address began

    // FTP working fields (the FTP dialogue in ftp_client.cpp).
    TFtpState FtpState = fsGreeting;  // which reply the dialogue waits for
    int64_t FileSize = -1;        // remote file size; -1 unknown, 0 for a folder
    bool Partial = false;         // the server accepted REST
    int ReadyFlags = 0;           // 1 transfer begun, 2 data connection ready
    int Carry = 0;                // listing bytes kept from the previous read

    // Events.
    std::function<void(THTTPClient& client)> OnHeader;
    std::function<void(THTTPClient& client, const char* buffer, int count)> OnData;
    std::function<void(THTTPClient& client, int result)> OnDone;
    std::function<void(THTTPClient& client, const std::string& text, int kind)> OnStatus;
    // A resumption was refused: the body starts again from its first byte and
    // what OnData delivered so far is void (OnHeader follows with the new
    // reply). Without it a refused resumption ends the transfer unfinished.
    std::function<void(THTTPClient& client)> OnRestart;

    // Parses address into Protocol, Host, Port, Path and IsFolder.
    void SetURL(const std::string& address);
    // The address rebuilt from those fields; every message naming the address uses it.
    std::string GetURL() const;

    // Begins a transfer. True when it is under way (or, for a file address,
    // done); false when it failed to begin, and then OnDone is not raised.
    // The owner calls it with resume false; the client itself resumes.
    bool Start(bool resume = false);
    // Ends the transfer with drAborted; cancels pending look-ups.
    void Abort();

    // Closes the connection (or FTP session) kept from the last transfer, if any.
    void CloseKeptConnection();

    // What the http side reads now on the control connection.
    THttpReceive Receiving() const { return m_receive; }

private:
    // Messages posted to the client's window.
    static constexpr int kMsgHostAddress = 0x0401;
    static constexpr int kMsgSocksAddress = 0x0402;

    // What a Start asks for: a new transfer (the owner's), the rest of an
    // interrupted one, or the whole file again after a refused resumption.
    enum TRequestKind { rkNew, rkResume, rkWholeAgain };
    bool StartRequest(TRequestKind kind);

    void SetPhase(TPhase phase);
    void SetReceive(THttpReceive state);
    void Status(const std::string& text, TStatusKind kind);
    std::string FtpEndDetail() const;
    void Detail(const std::string& text, bool isRequest);
    void Finish(int result);
    void StartTimeOut();
    void RestartTimeOutOnArrival();
    void KillTimer();
    void CancelLookups();
    void CloseSockets();
    int PostedMessage(int base) const;
    bool ControlConnectFailed(int error);

    // The steps of a transfer, one handler per event.
    void Connect();
    void SendRequest();
    void Message(int message, const TAddressList& addresses);
    void HostAnswer(const TAddressList& addresses);
    void SocksAnswer(const TAddressList& addresses);
    bool TryNextAddress(const std::string& why);
    bool SendSocksRequest();
    void SocksCannotReach();
    // Archiving: a new exchange for the request about to go out, and the
    // bytes of a read as they came.
    void CaptureRequest();
    void CaptureReply(const char* data, size_t count);
    void CaptureFtpFile(const char* data, size_t count);
    std::string PeerAddressText() const;
    // The address the control connection goes to (None before a connect).
    TNetAddress ConnectedAddress() const;
    void ControlConnected(int error);
    void ControlReadable();
    void TimerFired();
    void DeadlinePassed();
    bool EndIfPastSizeLimit();
    bool EndIfUnsizedTooLarge();
    bool TryResume();
    void LookupFailed();
    // How many of wanted bytes the socket may be read for now under the
    // Bandwidth ceiling; 0 after pausing its read watch until the ceiling
    // lets it read again (then resume runs).
    size_t ReadAllowance(TSocketNotifier& socket, size_t wanted, std::function<void()> resume);
    void ReadTaken(size_t count);

    // http handling (http_receive.cpp).
    void HttpConnected(int error);
    void BeginTls();
    void TlsReady(const std::string& error);
    void TunnelReply();
    void HttpReadable();
    void SocksReply();
    void HttpData(size_t count);
    bool HttpHeaderBytes(size_t& bodyCount);
    bool FirstReplyEvaluated();
    bool ResumedReplyEvaluated();
    bool FetchWholeAgain(const std::string& refusal, bool replyIsTheFile);
    void HttpBody(size_t bodyCount);
    void HttpBodyPiece(size_t bodyCount);
    void ConnectionClosed();
    void EndTransfer(bool completed, const std::string& text, int result);
    void BeginBody();
    bool DecodesReply() const;

    // kept connections (http_keep_alive.cpp).
    bool UsesKeptConnections() const;
    std::string ConnectionKey() const;
    bool ReuseKeptConnection();
    bool KeptConnectionQuiet();
    bool OpenConnection();
    void KeepOrCloseConnection(bool whole);
    void KeptConnectionReadable();
    void RetryOnNewConnection(const std::string& why);

    // ftp handling: the control connection (ftp_client.cpp) and the data
    // connection (ftp_data.cpp).
    bool FtpRequestAcceptable();
    void FtpConnected(int error);
    void FtpReadable();
    bool RunFtpActions(const FtpActions& actions);
    TNetAddress FtpServerAddress() const;
    bool OpenFtpListener();
    bool ConnectFtpData(const FtpDataAddress& address);
    bool MakeFtpHeaderNow();
    void FtpDataSocketReadable();
    void FtpAccept();
    void FtpDataConnected(int error);
    void FtpDataSocksReply();
    void FtpWatchData();
    void FtpDataReadable(TSocketNotifier& socket);
    void FtpProbeBytes(TSocketNotifier& socket);
    void FtpListingBytes(TSocketNotifier& socket);
    void FtpFileBytes(TSocketNotifier& socket);
    void FtpDataClosed();
    void FtpProgress();
    FtpDialogueParams FtpParams() const;

    // kept ftp sessions (ftp_kept_session.cpp).
    bool FtpKeepsSessions() const;
    std::string FtpSessionKey() const;
    bool KeptConnectionIsFtp() const;
    void KeepOrCloseFtpSession(bool ended);
    bool FtpKeptSessionQuiet();
    bool ReuseFtpSession();
    bool BeginKeptFtpDialogue();
    bool FtpSessionGone(const FtpReply& reply) const;

    // file addresses (local_file_fetch.cpp).
    bool FetchLocalFile();

    std::unique_ptr<TMessageWindow> m_window;
    QTimer* m_timer = nullptr;     // owned by m_window
    QTimer* m_deadline = nullptr;  // the transfer's Deadline; owned by m_window
    QTimer* m_idleTimer = nullptr; // closes a kept FTP session nobody used; owned by m_window
    QTimer* m_throttle = nullptr;  // a read paused under the Bandwidth ceiling; owned by m_window
    std::function<void()> m_throttled;  // what the throttle timer resumes
    TSocketNotifier m_control;
    TSocketNotifier m_dataSocket;      // FTP: passive data connection, or the listener
    TSocketNotifier m_acceptedSocket;  // FTP: the accepted active data connection
    TFtpSession m_ftp;                 // FTP: the dialogue of the current control connection
    std::vector<char> m_buffer;
    TAddressList m_connectAddresses;   // of ConnectHost, in the order they are tried
    size_t m_connectIndex = 0;         // the one tried now
    int m_connectPort = 0;
    TAddressList m_socksAddresses;     // of Host, for the SOCKS4 request (its first IPv4 one)
    int m_socksPort = 0;
    TGetHostPtr m_hostLookup;
    TGetHostPtr m_socksLookup;
    std::string m_socksReply;
    THttpReceive m_receive = hrNone;  // changed only by SetReceive
    std::string m_tunnelReply;
    bool m_lengthKnown = false;      // the reply announced its length
    std::string m_ifRange;           // the first reply's validator, sent when resuming
    THttpBody m_body;                // the reply body's framing and coding
    std::string m_delivered;         // what the last read carried, for OnData
    bool m_keepReply = false;        // the server lets this reply's connection serve another request
    std::string m_keptKey;           // with hrKept: what the kept connection leads to (ConnectionKey)
    bool m_fetchedWholeAgain = false;  // this transfer has already started over after a refused resumption
    int64_t m_receivedAtStart = 0;   // Received when the current connection began
    uint64_t m_generation = 0;       // changes at every start and end of a transfer
    QElapsedTimer m_lastArrival;     // when bytes last arrived, while the time-out runs
    bool m_arrivalSinceArmed = false;  // bytes arrived after the time-out was set
};

}  // namespace quarrow
