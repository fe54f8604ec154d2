#include "net/socket_notifier.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarrow {

TSocketNotifier::TSocketNotifier() : m_guard(std::make_unique<QObject>()) {}

TSocketNotifier::~TSocketNotifier() { Close(); }

bool TSocketNotifier::Create() {
    Close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_fd < 0) return false;
    Watch();
    return true;
}

void TSocketNotifier::Adopt(int fd) {
    Close();
    m_fd = fd;
    if (m_fd < 0) return;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    Watch();
}

void TSocketNotifier::Watch() {
    ++m_generation;
    m_read = new QSocketNotifier(m_fd, QSocketNotifier::Read);
    m_write = new QSocketNotifier(m_fd, QSocketNotifier::Write);
    m_read->setEnabled(false);
    m_write->setEnabled(false);
    QObject::connect(m_read, &QSocketNotifier::activated, m_guard.get(), [this] {
        if (OnRead) OnRead();
    });
    QObject::connect(m_write, &QSocketNotifier::activated, m_guard.get(), [this] { Writable(); });
}

void TSocketNotifier::Connect(uint32_t address, int port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = address;
    in.sin_port = htons(static_cast<uint16_t>(port));
    int rc;
    do {
        rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&in), sizeof in);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0 || errno == EINPROGRESS) {
        m_connecting = true;
        m_write->setEnabled(true);
        return;
    }
    // A refusal known at once still arrives as an event, like any outcome.
    const int error = errno;
    const uint64_t generation = m_generation;
    QMetaObject::invokeMethod(
        m_guard.get(),
        [this, error, generation] {
            if (generation == m_generation && m_fd >= 0 && OnConnect) OnConnect(error);
        },
        Qt::QueuedConnection);
}

void TSocketNotifier::Writable() {
    if (!m_connecting) {
        FlushPending();
        return;
    }
    m_connecting = false;
    m_write->setEnabled(false);
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error == 0) m_read->setEnabled(true);
    if (PendingBytes() > 0) m_write->setEnabled(true);
    if (OnConnect) OnConnect(error);
}

void TSocketNotifier::WatchRead(bool on) {
    if (m_read) m_read->setEnabled(on);
}

bool TSocketNotifier::Send(const char* data, size_t size) {
    if (m_fd < 0) return false;
    if (PendingBytes() == 0) {
        m_pending.clear();
        m_pendingOffset = 0;
        while (size > 0 && !m_connecting) {
            const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
    }
    if (size > 0) {
        m_pending.append(data, size);
        if (!m_connecting) m_write->setEnabled(true);
    }
    return true;
}

void TSocketNotifier::FlushPending() {
    while (PendingBytes() > 0) {
        const ssize_t n = ::send(m_fd, m_pending.data() + m_pendingOffset, PendingBytes(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            break;  // broken: the read side reports the end
        }
        m_pendingOffset += static_cast<size_t>(n);
    }
    m_pending.clear();
    m_pendingOffset = 0;
    m_write->setEnabled(false);
}

ssize_t TSocketNotifier::Receive(char* buffer, size_t max) {
    if (m_fd < 0) return kBroken;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, max, 0);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kBroken;
    }
}

void TSocketNotifier::Close() {
    ++m_generation;
    for (QSocketNotifier** n : {&m_read, &m_write}) {
        if (*n) {
            (*n)->setEnabled(false);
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
