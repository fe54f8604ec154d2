// The http side of THTTPClient: the connect outcome, the SOCKS4 grant, the
// reply header and body, and the server's close.
#include "net/http_client.h"

#include "net/http_reply.h"
#include "net/http_request.h"
#include "net/net_clock.h"
#include "net/socks4.h"
#include "net/system_cookies.h"
#include "platform/ascii_case.h"

#include <arpa/inet.h>
#include <cstring>
#include <ctime>

namespace quarrow {

namespace {
const char* const kSubstituteHeader = "HTTP/1.0 200 OK\r\n\r\n";
}

void THTTPClient::HttpConnected(int error) {
    if (ControlConnectFailed(error)) return;
    if (ProxyType == 2) {
        Status("Proxy server connected. Waiting for reply.", skConnect);
        SetReceive(hrSocksGrant);
        if (!SendSocksRequest()) return;
    } else if (Secure && ProxyType == 1) {
        Status("Proxy server connected. Asking for a tunnel to " + Host + ".", skConnect);
        SetReceive(hrTunnel);
        m_control.Send(BuildConnectRequest(Host, Port, UserAgent, ProxyUser, ProxyPassword));
    } else if (Secure) {
        BeginTls();
    } else {
        Status("Host " + Host + " connected. Waiting for " + GetURL() + ".", skConnect);
        SendRequest();
    }
    StartTimeOut();
}

void THTTPClient::BeginTls() {
    Status("Host " + Host + " connected. Starting TLS.", skConnect);
    SetReceive(hrTlsHandshake);
    // An IPv6 literal is verified against the certificate without its brackets.
    m_control.StartTls(IsBracketedHost(Host) ? Host.substr(1, Host.size() - 2) : Host, Port, AcceptAnyCertificate);
}

void THTTPClient::TlsReady(const std::string& error) {
    if (!Busy || m_receive != hrTlsHandshake) return;
    if (!error.empty()) {
        // A certificate that fails verification will fail again: not retried.
        if (error.starts_with("certificate verify failed")) {
            ConnectFailure = cfCertificate;
            FailureText = error;
        }
        EndTransfer(false, error, drFailed);
        return;
    }
    Status("Host " + Host + " connected. Waiting for " + GetURL() + ".", skConnect);
    SendRequest();
}

// The proxy's answer to CONNECT: its header, then the tunnel.
void THTTPClient::TunnelReply() {
    char bytes[1024];
    const ssize_t n = m_control.Receive(bytes, sizeof bytes);
    if (n == TSocketNotifier::kWouldBlock) return;
    if (n <= 0) {
        EndTransfer(false, "Proxy server closed the connection instead of a tunnel to " + Host + ".", drFailed);
        return;
    }
    // A proxy sends nothing after its answer until the client speaks, so
    // the answer can be read in whole pieces.
    m_tunnelReply.append(bytes, static_cast<size_t>(n));
    const size_t end = m_tunnelReply.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (m_tunnelReply.size() > kMaxHeaderBytes) EndTransfer(false, "Proxy server answer too long.", drFailed);
        return;
    }
    const std::string statusLine = m_tunnelReply.substr(0, m_tunnelReply.find("\r\n"));
    const size_t space = statusLine.find(' ');
    const bool granted = space != std::string::npos && statusLine.compare(space + 1, 3, "200") == 0;
    if (!granted) {
        EndTransfer(false, "Proxy server refused a tunnel to " + Host + ": " + statusLine, drFailed);
        return;
    }
    BeginTls();
}

void THTTPClient::HttpReadable() {
    RestartTimeOutOnArrival();  // every arrival restarts the time-out
    if (m_receive == hrSocksGrant) {
        SocksReply();
        return;
    }
    if (m_receive == hrTunnel) {
        TunnelReply();
        return;
    }
    const size_t allowed = ReadAllowance(m_control, kClientReadSize, [this] { HttpReadable(); });
    if (allowed == 0) return;
    const ssize_t n = m_control.Receive(m_buffer.data(), allowed);
    if (n == TSocketNotifier::kWouldBlock) return;
    if (n > 0) ReadTaken(static_cast<size_t>(n));
    if (n <= 0) {
        if (m_receive == hrKeptReply) {
            RetryOnNewConnection("closed the kept connection");
            return;
        }
        // Over TLS a reply that runs until the close is whole only when the
        // server closed TLS (close_notify); a reset or a bare close cut it.
        if (n == 0 && m_control.UsesTls() && m_receive == hrBody && m_body.Framing() == THttpBody::bfUntilClose) Remaining = 0;
        ConnectionClosed();
        return;
    }
    m_buffer[static_cast<size_t>(n)] = '\0';
    if (CaptureExchanges) CaptureReply(m_buffer.data(), static_cast<size_t>(n));
    HttpData(static_cast<size_t>(n));
}

// The proxy's 8-byte answer, which may come in pieces (http and ftp).
void THTTPClient::SocksReply() {
    char reply[kSocks4ReplySize];
    const ssize_t n = m_control.Receive(reply, kSocks4ReplySize - m_socksReply.size());
    if (n == TSocketNotifier::kWouldBlock) return;
    if (n <= 0) {
        ConnectionClosed();
        return;
    }
    m_socksReply.append(reply, static_cast<size_t>(n));
    if (m_socksReply.size() < 2) return;
    if (Socks4Granted(m_socksReply.data(), m_socksReply.size())) {
        SocksGranted = true;
        Status("Host " + Host + " connected. Waiting for " + GetURL() + ".", skConnect);
        if (Protocol == prFtp) return;  // an FTP server speaks first
        if (Secure) BeginTls();
        else SendRequest();
        return;
    }
    // A refusal is final: report it now rather than wait for the time-out.
    Status("Connection to host " + Host + " failed.", skConnect);
    KillTimer();
    CloseSockets();
    Busy = false;
    Finish(drFailed);
}

void THTTPClient::EndTransfer(bool completed, const std::string& text, int result) {
    Busy = false;
    KillTimer();
    if (Protocol == prFtp) KeepOrCloseFtpSession(result == drNotFound || (completed && result == drComplete));
    else KeepOrCloseConnection(completed && result == drComplete && m_body.Ended());
    Completed = completed;
    Status(text, skDone);
    Finish(result);
}

// Takes the bytes of one read into the header text. Returns false when the
// transfer waits for more or has ended; otherwise the first bodyCount bytes
// of the buffer are body.
bool THTTPClient::HttpHeaderBytes(size_t& bodyCount) {
    std::string& text = m_receive == hrResumeHeader ? ResumeHeader : Header;
    if (text.empty() && m_buffer[0] != 'H' && m_receive != hrKeptReply) {
        text = kSubstituteHeader;  // a reply without a header: every byte is body
        return true;
    }
    text.append(m_buffer.data(), bodyCount);
    if (m_receive == hrKeptReply) {
        // Bytes left from an earlier answer, or anything but a reply: the
        // kept connection no longer pairs requests with their replies.
        const size_t n = std::min<size_t>(text.size(), 5);
        if (text.compare(0, n, "HTTP/", 0, n) != 0) {
            RetryOnNewConnection("answered the kept connection with bytes that are no reply");
            return false;
        }
        if (n < 5) return false;
        SetReceive(hrHeader);
    }
    if (!MayBeHeader(text)) {
        // It began with "H" but is no header: what came so far is body.
        bodyCount = text.size();
        std::memcpy(m_buffer.data(), text.data(), bodyCount);
        text = kSubstituteHeader;
        return true;
    }
    const size_t end = FindHeaderEnd(text);
    if (end == std::string::npos) {
        if (text.size() > kMaxHeaderBytes) EndTransfer(false, "Reply header too long.", drTooLarge);
        return false;
    }
    bodyCount = text.size() - end;
    std::memmove(m_buffer.data(), text.data() + end, bodyCount);
    text.resize(end);
    Detail(text, false);
    return true;
}

// The bytes of one read, in whichever state the reply is: header bytes until
// a final header has been evaluated, then body.
void THTTPClient::HttpData(size_t count) {
    size_t bodyCount = count;
    if (m_receive != hrBody) Status("Transferring data from " + GetURL() + ".", skProgress);
    while (m_receive == hrKeptReply || m_receive == hrHeader || m_receive == hrResumeHeader) {
        if (!HttpHeaderBytes(bodyCount)) return;
        std::string& evaluated = m_receive == hrResumeHeader ? ResumeHeader : Header;
        const int number = ReplyStatusNumber(evaluated);
        if (number >= 100 && number < 200 && number != 101) {
            // An interim reply (100 Continue, 103 Early Hints) comes before the real one.
            evaluated.clear();
            if (bodyCount == 0) return;
            continue;
        }
        const bool evaluatedWell = m_receive == hrResumeHeader ? ResumedReplyEvaluated() : FirstReplyEvaluated();
        if (!evaluatedWell) return;
    }
    if (Busy && m_receive == hrBody) HttpBody(bodyCount);
}

// The header of the first reply: how its body travels, the validator for a
// resumption, the size limit, cookies, and OnHeader. False when the transfer
// ended (or the owner aborted or restarted it).
bool THTTPClient::FirstReplyEvaluated() {
    if (StatusCode == 0) StatusCode = ReplyStatusNumber(Header);
    BeginBody();
    m_ifRange = ResumeValidator(Header);
    if (SizeLimit >= 1 && static_cast<int64_t>(SizeLimit) * 1024 < ContentLength) {
        EndTransfer(true, "File size limit exceed.", drTooLarge);
        return false;
    }
    // A login session keeps its own cookies, out of the program's store.
    if (SessionCookies)
        for (const std::string& value : SetCookieValues(Header))
            SessionCookies->SetCookie(Host, Path, value, std::time(nullptr));
    else if (SystemCookiesEnabled())
        for (const std::string& value : SetCookieValues(Header)) StoreSystemCookie(Host, Path, value);
    SetReceive(hrBody);
    const uint64_t generation = m_generation;
    if (OnHeader) OnHeader(*this);
    return generation == m_generation;  // else aborted (and perhaps started again)
}

// The header of the reply to a byte-range request. The rest of a file comes
// as the bytes they were, from where they broke off; a range that does not
// go on where the bytes so far end would join bytes of another place (or
// another file). False when the transfer ended or starts over.
bool THTTPClient::ResumedReplyEvaluated() {
    const int number = ReplyStatusNumber(ResumeHeader);
    std::string refusal;
    if (number != 206 || ReplyIsChunked(ResumeHeader) || !ReplyContentCoding(ResumeHeader).empty())
        refusal = "Reget is not supported.";
    else if (!ContentRangeContinues(ResumeHeader, Received, ContentLength))
        refusal = "Reget refused: the reply's range does not go on from byte " + std::to_string(Received) + " of " +
                  std::to_string(ContentLength) + ".";
    if (refusal.empty()) {
        m_keepReply = UsesKeptConnections() && ReplyKeepsConnection(ResumeHeader);
        SetReceive(hrBody);
        return true;
    }
    // A server that ignores the range (or knows the file changed) sends it
    // whole: the bytes after this header are the file's first.
    return FetchWholeAgain(refusal, number == 200 && ResumeHeader != kSubstituteHeader);
}

// A refused resumption: the bytes delivered so far are dropped and the
// whole file comes again, from the reply just read when it is the whole
// file, else from a new request. Once per transfer, and only for an owner
// that can drop what it has; otherwise the transfer ends unfinished. False
// when no body of this connection follows (the transfer ended, or a new
// request went out).
bool THTTPClient::FetchWholeAgain(const std::string& refusal, bool replyIsTheFile) {
    if (m_fetchedWholeAgain || !OnRestart) {
        EndTransfer(false, refusal, drClosed);
        return false;
    }
    Status(refusal + " The whole file is fetched again.", skConnect);
    const uint64_t generation = m_generation;
    OnRestart(*this);
    if (generation != m_generation) return false;  // aborted (and perhaps started again)
    if (!replyIsTheFile) {
        CloseSockets();
        m_fetchedWholeAgain = true;
        if (!StartRequest(rkWholeAgain)) Finish(drFailed);
        return false;
    }
    m_fetchedWholeAgain = true;
    Header = ResumeHeader;
    ResumeHeader.clear();
    Resuming = false;
    ContentLength = 0;
    Remaining = kUnknownRemaining;
    StatusCode = 0;
    Received = 0;
    m_receivedAtStart = 0;
    m_lengthKnown = false;
    m_body.Begin(THttpBody::bfUntilClose, 0, false);
    SetReceive(hrHeader);
    return FirstReplyEvaluated();
}

// How the body of the reply just evaluated travels, what it is decoded
// from, and whether its connection may serve another request.
void THTTPClient::BeginBody() {
    const bool noBody = StatusCode == 204 || StatusCode == 304 || (StatusCode >= 100 && StatusCode < 200);
    const bool chunked = !noBody && ReplyIsChunked(Header);
    int64_t length = 0;
    m_lengthKnown = !chunked && ReplyContentLength(Header, length);
    const bool decode = !noBody && StatusCode < 300 && DecodesReply();
    THttpBody::TFraming framing = THttpBody::bfUntilClose;
    if (chunked) framing = THttpBody::bfChunked;
    else if (m_lengthKnown || noBody) framing = THttpBody::bfLength;
    m_body.Begin(framing, noBody ? 0 : length, decode);
    // Without an announced length nothing is expected to end the reply but
    // the close: Remaining keeps its mark and the body is never cut.
    if (m_lengthKnown) Remaining = length;
    if (m_lengthKnown && !decode) ContentLength = length;
    EndKnown = framing != THttpBody::bfUntilClose || decode || m_control.UsesTls();  // TLS: the close_notify
    m_keepReply = UsesKeptConnections() && framing != THttpBody::bfUntilClose && ReplyKeepsConnection(Header);
}

// A compressed reply is decoded when it was asked for, and otherwise only
// when it is a page or a style sheet; a gzip file whose coding the server
// names stays the file it is.
bool THTTPClient::DecodesReply() const {
    const std::string coding = ReplyContentCoding(Header);
    if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") return false;
    const std::string type = ReplyFieldLower(Header, "content-type:");
    const std::string path = ToLowerAscii(Path.substr(0, Path.find('?')));
    if (type.find("gzip") != std::string::npos || path.ends_with(".gz") || path.ends_with(".tgz")) return false;
    if (UsesKeptConnections()) return true;
    return type.starts_with("text/html") || type.starts_with("text/css");
}

// A compressed body is inflated a piece at a time: each piece is delivered
// and judged by the limits before the next is made.
void THTTPClient::HttpBody(size_t bodyCount) {
    const uint64_t generation = m_generation;
    HttpBodyPiece(bodyCount);
    while (Busy && generation == m_generation && m_body.HasPending()) HttpBodyPiece(0);
}

void THTTPClient::HttpBodyPiece(size_t bodyCount) {
    m_delivered.clear();
    size_t used = 0;
    const bool readable = m_body.Take(m_buffer.data(), bodyCount, m_delivered, used);
    // Bytes past the reply's end answer nothing asked: such a connection is not kept.
    if (used < bodyCount) m_keepReply = false;
    if (StatusCode >= 300) {
        // The body of a redirect or an error is not kept; its connection
        // serves again only when that body came whole with the header.
        EndTransfer(true, "Read Transaction complete. Status: " + StatusText(StatusCode) + ".", drComplete);
        return;
    }
    if (!readable) {
        EndTransfer(false, "Reply damaged: " + m_body.Error() + ".", drClosed);
        return;
    }
    if (m_body.Framing() == THttpBody::bfLength) Remaining = m_body.LengthLeft();
    else if (m_body.Ended()) Remaining = 0;
    const int64_t count = static_cast<int64_t>(m_delivered.size());
    Received += count;
    if (ContentLength != 0) {
        const int64_t percent = 100 - Remaining * 100 / ContentLength;
        Status(std::to_string(percent) + "% of " + std::to_string(ContentLength) + " bytes of " + GetURL() + ".",
               skProgress);
    } else {
        Status(std::to_string(Received) + " bytes of " + GetURL() + ".", skProgress);
    }
    if (count > 0 && OnData) {
        const uint64_t generation = m_generation;
        OnData(*this, m_delivered.data(), static_cast<int>(count));
        if (generation != m_generation) return;
    }
    if (EndIfPastSizeLimit()) return;
    if (m_body.Ended() && Busy) {
        EndTransfer(true, "Read Transaction complete.", drComplete);
        return;
    }
    EndIfUnsizedTooLarge();
}

// The Project's own size limit, judged on what has arrived: a body whose
// length nobody announced (http and ftp alike) ends once it passes it, after
// the read that passed it was delivered.
bool THTTPClient::EndIfPastSizeLimit() {
    if (!Busy || SizeLimit <= 0 || Received <= static_cast<int64_t>(SizeLimit) * 1024) return false;
    EndTransfer(true, "File size limit exceed.", drTooLarge);
    return true;
}

// A body whose length nobody announced (or that grows by decoding) ends at
// UnsizedLimit when the Project sets no limit of its own (http and ftp).
bool THTTPClient::EndIfUnsizedTooLarge() {
    const bool unsized = !m_lengthKnown || m_body.Decoding();
    if (!Busy || !unsized || SizeLimit > 0 || UnsizedLimit <= 0 || Received <= UnsizedLimit) return false;
    EndTransfer(false, "Reply of unknown length ended: it passed " + std::to_string(UnsizedLimit) +
                           " bytes, the bound for replies without a length.",
                drTooLarge);
    return true;
}

// The server closed the connection (for ftp: the control connection, or the
// data connection of anything but the size probe; a kept FTP session stays).
void THTTPClient::ConnectionClosed() {
    KillTimer();
    if (Remaining < 1 || m_body.StreamEnded()) Completed = true;
    if (m_receive != hrKept) CloseSockets();
    if (!Busy) return;
    Busy = false;
    if (!Completed) Status("Connection Reset by Peer. Status: " + StatusText(StatusCode) + ".", skDone);
    if (TryResume()) return;
    if (Completed) Status("Close Transaction complete.", skDone);
    Finish(drClosed);
}

}  // namespace quarrow
