/*
 * Wraps a non-blocking TCP socket in two Qt socket notifiers and turns their readiness into
 * OnConnect, OnRead and OnTlsReady callbacks, with optional TLS through TTlsConnection. Connect
 * creates the socket and waits for it to become writable; Writable then reads SO_ERROR and turns
 * reading on. Send writes what it can at once and queues the rest in m_pending, which FlushPending
 * sends on later write events. Watch and Close raise m_generation, and each queued callback
 * compares it, so events meant for a closed or replaced socket are dropped.
 */
#include "net/socket_notifier.h"

#include "net/tls_connection.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarrow {

// m_guard is the context of every connection and queued call, so destroying it with this object
// stops all of them.
TSocketNotifier::TSocketNotifier() : m_guard(std::make_unique<QObject>()) {}

TSocketNotifier::~TSocketNotifier() { Close(); }

// Close first releases any earlier socket and its notifiers; the new notifiers start disabled.
bool TSocketNotifier::Create(TNetAddress::TFamily family) {
    Close();
    m_fd = ::socket(family == TNetAddress::V6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_fd < 0) return false;
    Watch();
    return true;
}

// The socket takes ownership of fd and closes it in Close; a negative fd leaves the socket closed.
void TSocketNotifier::Adopt(int fd) {
    Close();
    m_fd = fd;
    if (m_fd < 0) return;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    Watch();
}

void TSocketNotifier::Watch() {
    // Raising the generation makes calls queued for the previous socket do nothing.
    ++m_generation;
    m_read = new QSocketNotifier(m_fd, QSocketNotifier::Read);
    m_write = new QSocketNotifier(m_fd, QSocketNotifier::Write);
    m_read->setEnabled(false);
    m_write->setEnabled(false);
    QObject::connect(m_read, &QSocketNotifier::activated, m_guard.get(), [this] { Readable(); });
    QObject::connect(m_write, &QSocketNotifier::activated, m_guard.get(), [this] { Writable(); });
}

void TSocketNotifier::Connect(const TNetAddress& address, int port) {
    sockaddr_storage storage{};
    const socklen_t length = address.ToSockaddr(port, storage);
    int rc = -1;
    // errno is preset so that a None address, whose length is 0, reports EAFNOSUPPORT; a failing
    // socket() sets its own errno.
    errno = EAFNOSUPPORT;
    if (length > 0 && Create(address.Family)) {
        do {
            rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&storage), length);
        } while (rc != 0 && errno == EINTR);
        // Both immediate success and EINPROGRESS wait for the write event, so the outcome always
        // arrives through Writable and OnConnect.
        if (rc == 0 || errno == EINPROGRESS) {
            m_connecting = true;
            m_write->setEnabled(true);
            return;
        }
    }
    // A refusal known at once (or a family this machine lacks) still arrives
    // as an event, like any outcome.
    const int error = errno;
    // A Close or a new Connect before the event loop runs changes the generation and drops this
    // report.
    const uint64_t generation = m_generation;
    QMetaObject::invokeMethod(
        m_guard.get(),
        [this, error, generation] {
            if (generation == m_generation && OnConnect) OnConnect(error);
        },
        Qt::QueuedConnection);
}

void TSocketNotifier::Readable() {
    if (m_handshaking) {
        ContinueHandshake();
        return;
    }
    if (OnRead) OnRead();
}

void TSocketNotifier::Writable() {
    if (m_handshaking) {
        ContinueHandshake();
        return;
    }
    // A TLS read asked for the socket to be writable; the read is retried now, and write events
    // stay on only while data is queued.
    if (m_readWantsWrite) {
        m_readWantsWrite = false;
        if (PendingBytes() == 0) m_write->setEnabled(false);
        const uint64_t generation = m_generation;
        if (OnRead) OnRead();
        if (generation != m_generation || m_fd < 0) return;  // closed (or replaced) by the owner
    }
    if (!m_connecting) {
        FlushPending();
        return;
    }
    m_connecting = false;
    m_write->setEnabled(false);
    int error = 0;
    socklen_t len = sizeof error;
    // SO_ERROR holds the outcome of the connect: 0 on success, or a code such as ECONNREFUSED.
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error == 0) m_read->setEnabled(true);
    // Data that Send queued during the connect goes out on the next write event.
    if (PendingBytes() > 0) m_write->setEnabled(true);
    if (OnConnect) OnConnect(error);
}

void TSocketNotifier::WatchRead(bool on) {
    if (m_read) m_read->setEnabled(on);
}

bool TSocketNotifier::Send(const char* data, size_t size) {
    if (m_fd < 0) return false;
    // Writing directly only when nothing is queued keeps bytes in order. During a connect or a
    // handshake nothing is written, and all the data is queued.
    if (PendingBytes() == 0) {
        m_pending.clear();
        m_pendingOffset = 0;
        while (size > 0 && !m_connecting && !m_handshaking) {
            const ssize_t n = SendNow(data, size);
            // A broken connection returns false, and the rest of the data is not queued.
            if (n < 0) return false;
            if (n == 0) break;
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
    if (size > 0) {
        m_pending.append(data, size);
        // During a connect or a handshake the write notifier is managed by Writable and
        // ContinueHandshake.
        if (!m_connecting && !m_handshaking) m_write->setEnabled(true);
    }
    return true;
}

// Bytes the socket (or TLS) took now: 0 when it takes none at the moment,
// -1 when the connection is broken.
ssize_t TSocketNotifier::SendNow(const char* data, size_t size) {
    if (m_tls) return m_tls->Write(data, size);
    for (;;) {
        const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        // A full socket buffer gives 0, so the caller queues the rest.
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

void TSocketNotifier::FlushPending() {
    while (PendingBytes() > 0) {
        const ssize_t n = SendNow(m_pending.data() + m_pendingOffset, PendingBytes());
        if (n == 0) return;
        if (n < 0) break;  // broken: the read side reports the end
        m_pendingOffset += static_cast<size_t>(n);
    }
    // Reached when everything is sent or the connection broke: the queue is emptied either way and
    // write events stop.
    m_pending.clear();
    m_pendingOffset = 0;
    m_write->setEnabled(false);
}

ssize_t TSocketNotifier::Receive(char* buffer, size_t max) {
    if (m_fd < 0) return kBroken;
    if (m_tls) {
        // No application data is read until the handshake has ended.
        if (m_handshaking) return kWouldBlock;
        bool wantsWrite = false;
        const ssize_t n = m_tls->Read(buffer, max, wantsWrite);
        if (wantsWrite) {
            m_readWantsWrite = true;
            m_write->setEnabled(true);
        }
        // TLS may hold decrypted bytes that no socket event will announce, so another read is
        // posted.
        if (n > 0 && m_tls->HasBuffered()) PostRead();
        // TLS results are mapped: -1 becomes kWouldBlock and -2 becomes kBroken.
        return n == -1 ? kWouldBlock : n == -2 ? kBroken : n;
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, max, 0);
        // 0 means the peer closed the connection and is returned as it is.
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kBroken;
    }
}

void TSocketNotifier::StartTls(const std::string& host, int port, bool acceptAnyCertificate) {
    if (m_fd < 0) return;
    // m_tls works on this socket's fd; Close resets it before closing the fd.
    m_tls = std::make_unique<TTlsConnection>(m_fd, host, port, acceptAnyCertificate);
    m_handshaking = true;
    ContinueHandshake();
}

void TSocketNotifier::ContinueHandshake() {
    const TTlsConnection::TStep step = m_tls->Handshake();
    if (step == TTlsConnection::tsWantRead || step == TTlsConnection::tsWantWrite) {
        // Only the notifier for the direction TLS waits on stays enabled.
        m_read->setEnabled(step == TTlsConnection::tsWantRead);
        m_write->setEnabled(step == TTlsConnection::tsWantWrite);
        return;
    }
    m_handshaking = false;
    const std::string error = step == TTlsConnection::tsDone ? std::string() : m_tls->Error();
    // After success, reading is on and writing only if data is queued; after a failure, both are
    // off.
    m_read->setEnabled(error.empty());
    m_write->setEnabled(error.empty() && PendingBytes() > 0);
    // The outcome comes from the event loop, like every other event.
    const uint64_t generation = m_generation;
    QMetaObject::invokeMethod(
        m_guard.get(),
        [this, error, generation] {
            if (generation == m_generation && m_fd >= 0 && OnTlsReady) OnTlsReady(error);
        },
        Qt::QueuedConnection);
}

// Decrypted bytes wait inside TLS where the socket cannot announce them.
void TSocketNotifier::PostRead() {
    const uint64_t generation = m_generation;
    QMetaObject::invokeMethod(
        m_guard.get(),
        [this, generation] {
            if (generation == m_generation && m_fd >= 0 && !m_handshaking && OnRead) OnRead();
        },
        Qt::QueuedConnection);
}

void TSocketNotifier::Close() {
    ++m_generation;
    // TLS is released before the fd it uses is closed.
    m_tls.reset();
    m_handshaking = false;
    m_readWantsWrite = false;
    for (QSocketNotifier** n : {&m_read, &m_write}) {
        if (*n) {
            (*n)->setEnabled(false);
            // Disconnecting before deleteLater stops an activation already queued from reaching
            // Readable or Writable.
            QObject::disconnect(*n, nullptr, m_guard.get(), nullptr);
            (*n)->deleteLater();
            *n = nullptr;
        }
    }
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_connecting = false;
    m_pending.clear();
    m_pendingOffset = 0;
}

}  // namespace quarrow
