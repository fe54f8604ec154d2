#pragma once
// One non-blocking TCP socket watched by the event loop. Readiness becomes
// the events a client works with: OnConnect with the outcome of a connect
// (0 or an errno value) and OnRead when bytes, the end of the stream or, on
// a listening socket, a connection can be taken. Events always come from
// the event loop, never inside the call that caused them. The owner must
// not destroy the notifier inside one of its events (Close() is fine).
#include "net/net_address.h"

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace quarrow {

class TTlsConnection;

class TSocketNotifier {
public:
    TSocketNotifier();
    ~TSocketNotifier();
    TSocketNotifier(const TSocketNotifier&) = delete;
    TSocketNotifier& operator=(const TSocketNotifier&) = delete;

    // A new TCP socket of the family, IPv4 unless told (any socket held
    // before is closed first).
    bool Create(TNetAddress::TFamily family = TNetAddress::V4);
    // Takes over an open socket (an accepted connection, a listener); it is
    // made non-blocking.
    void Adopt(int fd);
    int Handle() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

    // Starts connecting to address:port on a new socket of the address's
    // family (the socket held before is closed). The outcome arrives as
    // OnConnect, also when no socket of that family can be made; after
    // success the socket is watched for reading.
    void Connect(const TNetAddress& address, int port);

    // Turns the read watch on or off (on for a listener or an adopted
    // connection).
    void WatchRead(bool on);

    // Sends data. What the socket cannot take at once is kept and sent as
    // it drains. False when the connection is broken.
    bool Send(const char* data, size_t size);
    bool Send(const std::string& data) { return Send(data.data(), data.size()); }
    size_t PendingBytes() const { return m_pending.size() - m_pendingOffset; }

    // Reads at most max bytes: the count read, 0 at the end of the stream,
    // kWouldBlock when nothing is there now, kBroken when the connection
    // failed (the owner treats it as the end of the stream).
    static constexpr ssize_t kWouldBlock = -1;
    static constexpr ssize_t kBroken = -2;
    ssize_t Receive(char* buffer, size_t max);

    // Stops watching and closes the socket; events already queued for it
    // are dropped.
    void Close();

    // Starts TLS on the connected socket (tls_connection.h). Its outcome
    // arrives as OnTlsReady: empty when the handshake is done, else what
    // failed. From then on Send and Receive carry plain bytes through TLS;
    // what is sent before the handshake ends waits for it.
    void StartTls(const std::string& host, int port, bool acceptAnyCertificate);
    bool UsesTls() const { return m_tls != nullptr; }

    std::function<void(int error)> OnConnect;
    std::function<void()> OnRead;
    std::function<void(const std::string& error)> OnTlsReady;

private:
    void Watch();
    void Readable();
    void Writable();
    void FlushPending();
    ssize_t SendNow(const char* data, size_t size);
    void ContinueHandshake();
    void PostRead();

    int m_fd = -1;
    bool m_connecting = false;
    uint64_t m_generation = 0;  // counts sockets, so a queued event finds out it is stale
    std::unique_ptr<QObject> m_guard;  // context of the notifiers' handlers and queued events
    QSocketNotifier* m_read = nullptr;
    QSocketNotifier* m_write = nullptr;
    std::string m_pending;
    size_t m_pendingOffset = 0;
    std::unique_ptr<TTlsConnection> m_tls;
    bool m_handshaking = false;
    bool m_readWantsWrite = false;  // a TLS read waits until the socket takes bytes
};

}  // namespace quarrow
