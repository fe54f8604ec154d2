/*
 * Runs a loopback TLS server on its own thread that, for each connection in turn, reads a request
 * head, writes the fixed reply and ends the connection in the chosen way. start loads the
 * certificate and key into a context once and keeps it, makes a wake pipe and a listening socket
 * on a kernel-chosen port, then starts serve. stop writes a byte to the pipe so serve's poll
 * returns, joins the thread and closes the descriptors. The serving thread reads m_reply and m_end
 * as they stand when it answers, and counts each answered connection in m_answered for the test
 * thread.
 */
#include "support/tls_reply_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarrow::test {

namespace {

// Turns the untyped pointer kept in the header back into the OpenSSL context type.
SSL_CTX* context(void* p) { return static_cast<SSL_CTX*>(p); }

// Blocking reads and writes of an accepted connection give up after this long.
void setTimeouts(int fd, int seconds) {
    timeval t{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

}  // namespace

TlsReplyServer::TlsReplyServer(const QString& certificateFile, const QString& keyFile)
    : m_certificate(certificateFile), m_key(keyFile) {}

TlsReplyServer::~TlsReplyServer() {
    stop();
    if (m_context) SSL_CTX_free(context(m_context));
}

QString TlsReplyServer::url(const QString& pathPart) const {
    return "https://127.0.0.1:" + QString::number(m_port) + pathPart;
}

bool TlsReplyServer::start() {
    // A second start first closes the old socket and pipe and joins the old thread before their
    // fields are reused.
    stop();
    // The context outlives restarts and is freed only in the destructor.
    if (!m_context) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, m_certificate.toLocal8Bit().constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, m_key.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1) {
            m_error = "cannot load the certificate " + m_certificate + " and its key";
            if (ctx) SSL_CTX_free(ctx);
            ERR_clear_error();
            return false;
        }
        m_context = ctx;
    }
    // serve polls m_wake[0]; stop writes to m_wake[1] to wake it.
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_error = "cannot make a pipe";
        return false;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then writes
    // back into a.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listenFd, 16) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        m_error = QString("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        // Closes the pipe and any socket already made; no thread is running yet.
        stop();
        return false;
    }
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { serve(); });
    return true;
}

void TlsReplyServer::stop() {
    if (m_wake[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &b, 1);
    }
    if (m_thread.joinable()) m_thread.join();
    for (int* fd : {&m_listenFd, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// One connection at a time: the clients of a test come one after another.
void TlsReplyServer::serve() {
    for (;;) {
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // An interrupted poll leaves every revents at 0, so the loop simply polls again.
        if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
        // Any event on the wake pipe ends the thread, even if a connection is waiting.
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Without these timeouts, a client that goes silent would hold this thread, and stop would
        // wait on it forever.
        setTimeouts(fd, 10);
        answer(fd);
    }
}

void TlsReplyServer::answer(int fd) {
    SSL* ssl = SSL_new(context(m_context));
    SSL_set_fd(ssl, fd);
    QByteArray request;
    bool ok = SSL_accept(ssl) == 1;
    // Reads only up to the blank line that ends the headers; any body is left unread, and EOF or
    // an error stops the loop.
    while (ok && !request.contains("\r\n\r\n")) {
        char buffer[4096];
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        ok = n > 0;
        if (ok) request.append(buffer, n);
    }
    // A short write counts as a failure, so the connection is then reset and not counted.
    ok = ok && SSL_write(ssl, m_reply.constData(), int(m_reply.size())) == int(m_reply.size());
    if (ok) ++m_answered;
    if (ok && m_end == CloseNotify) {
        SSL_shutdown(ssl);
        // FIN after the close_notify; then take what the client still sends
        // (its own close_notify), so that close() does not turn into a reset.
        ::shutdown(fd, SHUT_WR);
        setTimeouts(fd, 2);
        char sink[4096];
        while (::recv(fd, sink, sizeof sink, 0) > 0) {
        }
    } else if (ok && m_end == BareClose) {
        ::shutdown(fd, SHUT_WR);  // FIN, with no close_notify before it
        setTimeouts(fd, 2);
        char sink[4096];
        while (::recv(fd, sink, sizeof sink, 0) > 0) {
        }
    } else {
        // Once the client has every byte (a reset drops what it has not
        // acknowledged), close() sends a reset.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // SIOCOUTQ gives the bytes not yet acknowledged; this waits up to 5 seconds in 1 ms steps.
        // A failed handshake or read skips the wait.
        int unsent = 1;
        while (ok && ::ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Lingering on with a zero timeout makes close send a reset in place of a FIN.
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    // Clearing the error queue keeps this connection's errors out of the next one.
    SSL_free(ssl);
    ERR_clear_error();
    ::close(fd);
}

}  // namespace quarrow::test
