#pragma once
// TLS on a connected non-blocking socket, with OpenSSL. The server's
// certificate is verified against the system's trust store (OpenSSL's
// default paths, so SSL_CERT_FILE and SSL_CERT_DIR override it as they do
// for curl and wget) and must name the host; the host goes out as SNI;
// only TLS 1.2 and 1.3 are spoken; a server's session is kept for the next
// connection to it (resumption).
#include <sys/types.h>

#include <memory>
#include <string>

namespace quarrow {

class TTlsConnection {
public:
    enum TStep { tsDone, tsWantRead, tsWantWrite, tsFailed };

    // fd stays owned by the caller. acceptAnyCertificate: the certificate is
    // not verified (the user named the host as one to trust anyway).
    TTlsConnection(int fd, const std::string& host, int port, bool acceptAnyCertificate);
    ~TTlsConnection();
    TTlsConnection(const TTlsConnection&) = delete;
    TTlsConnection& operator=(const TTlsConnection&) = delete;

    // Runs the handshake as far as the socket allows.
    TStep Handshake();
    // After tsFailed: "certificate verify failed: <reason> for <host>", or
    // the handshake's own failure.
    const std::string& Error() const { return m_error; }

    // Decrypted bytes: the count, 0 at the end of the stream (the server's
    // close_notify), -1 when none are there now (wantsWrite: the socket must
    // take bytes first), -2 when the connection failed or ended without a
    // close_notify.
    ssize_t Read(char* buffer, size_t max, bool& wantsWrite);
    // Bytes taken for sending (0: none now, wait until the socket is
    // writable or readable), -1 when the connection failed.
    ssize_t Write(const char* data, size_t size);
    // Decrypted bytes held inside, which no socket event will announce.
    bool HasBuffered() const;

private:
    struct TState;
    std::unique_ptr<TState> m_state;
    std::string m_host;
    std::string m_error;
};

}  // namespace quarrow
