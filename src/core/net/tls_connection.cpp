/*
 * Wraps one OpenSSL client connection on a socket the caller owns. All connections share one
 * context, rebuilt when SSL_CERT_FILE or SSL_CERT_DIR change, and a map of kept sessions by host
 * and port, both guarded by one mutex. The constructor sets up verification, SNI and any kept
 * session. Handshake is called again until tsDone or tsFailed, and Read and Write turn OpenSSL's
 * want-read and want-write results into small return codes. The destructor keeps the last session
 * of a verified connection for resumption.
 */
#include "net/tls_connection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace quarrow {

namespace {

// One client context per trust store: SSL_CERT_FILE and SSL_CERT_DIR are
// read when a context is made, so a change of either makes a new one.
struct TContextCache {
    // Held around clientContext and every access to Sessions, in both the constructor and the
    // destructor.
    std::mutex Lock;
    SSL_CTX* Context = nullptr;
    std::string Key;
    std::map<std::string, SSL_SESSION*> Sessions;  // by "host:port"

    ~TContextCache() {
        for (auto& [server, session] : Sessions) SSL_SESSION_free(session);
        if (Context) SSL_CTX_free(Context);
    }
};

TContextCache& cache() {
    static TContextCache instance;
    return instance;
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

SSL_CTX* clientContext() {
    TContextCache& c = cache();
    // Example: with only SSL_CERT_FILE set, the key is its value, a newline and nothing; a change
    // of either variable misses the cache.
    const std::string key = environmentValue("SSL_CERT_FILE") + '\n' + environmentValue("SSL_CERT_DIR");
    if (c.Context && c.Key == key) return c.Context;
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(context);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // OpenSSL's internal store is off; the Sessions map holds the client's sessions instead,
    // filled by the destructor.
    SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    // Partial writes let Write report how many bytes were taken, and a moving buffer lets a retry
    // after a want pass a different pointer to the same bytes.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Sessions made under the old trust store go with the old context, so none of them is offered
    // to a new connection.
    if (c.Context) SSL_CTX_free(c.Context);
    for (auto& [server, session] : c.Sessions) SSL_SESSION_free(session);
    c.Sessions.clear();
    c.Context = context;
    c.Key = key;
    return context;
}

bool isAddressLiteral(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

std::string lastErrorText() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "the connection was closed";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace

struct TTlsConnection::TState {
    SSL* Ssl = nullptr;
    std::string Server;  // "host:port", the key of its kept session
    bool Verify = true;
    bool Connected = false;
};

TTlsConnection::TTlsConnection(int fd, const std::string& host, int port, bool acceptAnyCertificate)
    : m_state(std::make_unique<TState>()), m_host(host) {
    std::lock_guard<std::mutex> guard(cache().Lock);
    SSL_CTX* context = clientContext();
    if (!context) return;
    SSL* ssl = SSL_new(context);
    if (!ssl) return;
    m_state->Ssl = ssl;
    m_state->Server = host + ":" + std::to_string(port);
    m_state->Verify = !acceptAnyCertificate;
    SSL_set_fd(ssl, fd);
    if (acceptAnyCertificate) {
        SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
    } else if (isAddressLiteral(host)) {
        // An address literal is matched against the certificate's IP entries rather than its host
        // names.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
    } else {
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        SSL_set1_host(ssl, host.c_str());
    }
    // SNI (what SSL_set_tlsext_host_name does, without its C cast).
    if (!isAddressLiteral(host))
        SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host.c_str()));
    // SSL_set_session takes its own reference; the map keeps its reference until the destructor
    // replaces it.
    auto kept = cache().Sessions.find(m_state->Server);
    if (kept != cache().Sessions.end()) SSL_set_session(ssl, kept->second);
}

TTlsConnection::~TTlsConnection() {
    SSL* ssl = m_state->Ssl;
    if (!ssl) return;
    // The latest session (TLS 1.3 sends its tickets after the handshake) is
    // kept for the next connection to the same server.
    if (m_state->Connected && m_state->Verify) {
        // Only connections that finished a verified handshake store a session; SSL_get1_session
        // adds a reference, so the map's copy outlives the SSL_free below.
        if (SSL_SESSION* session = SSL_get1_session(ssl)) {
            std::lock_guard<std::mutex> guard(cache().Lock);
            SSL_SESSION*& slot = cache().Sessions[m_state->Server];
            if (slot) SSL_SESSION_free(slot);
            slot = session;
        }
    }
    SSL_free(ssl);
    ERR_clear_error();
}

TTlsConnection::TStep TTlsConnection::Handshake() {
    SSL* ssl = m_state->Ssl;
    if (!ssl) {
        m_error = "TLS could not be set up for " + m_host;
        return tsFailed;
    }
    const int rc = SSL_connect(ssl);
    if (rc == 1) {
        m_state->Connected = true;
        return tsDone;
    }
    switch (SSL_get_error(ssl, rc)) {
    case SSL_ERROR_WANT_READ: return tsWantRead;
    case SSL_ERROR_WANT_WRITE: return tsWantWrite;
    default: break;
    }
    // The verify result is checked first so a certificate failure is reported by its reason; the
    // error queue is cleared so it does not linger into the next call.
    const long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
        ERR_clear_error();
        m_error = std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify) + " for " + m_host;
    } else {
        m_error = "TLS handshake failed: " + lastErrorText() + " for " + m_host;
    }
    return tsFailed;
}

ssize_t TTlsConnection::Read(char* buffer, size_t max, bool& wantsWrite) {
    wantsWrite = false;
    SSL* ssl = m_state->Ssl;
    if (!ssl) return -2;
    size_t count = 0;
    if (SSL_read_ex(ssl, buffer, max, &count) == 1) return static_cast<ssize_t>(count);
    // 0 is what SSL_read_ex returned on failure, the value SSL_get_error is given here.
    switch (SSL_get_error(ssl, 0)) {
    case SSL_ERROR_WANT_READ: return -1;
    // wantsWrite tells the caller to wait until the socket takes bytes before reading again; -1
    // alone would look like an ordinary empty read.
    case SSL_ERROR_WANT_WRITE: wantsWrite = true; return -1;
    case SSL_ERROR_ZERO_RETURN: return 0;  // the server's close_notify: the stream ended as it meant to
    default:
        // A reset, or a close without close_notify, is a broken connection:
        // anyone on the way can cut the stream so. A reply with its own
        // length still tells the owner whether anything is missing.
        ERR_clear_error();
        return -2;
    }
}

ssize_t TTlsConnection::Write(const char* data, size_t size) {
    SSL* ssl = m_state->Ssl;
    if (!ssl) return -1;
    size_t count = 0;
    if (SSL_write_ex(ssl, data, size, &count) == 1) return static_cast<ssize_t>(count);
    switch (SSL_get_error(ssl, 0)) {
    case SSL_ERROR_WANT_READ:
    // Either want means nothing was taken now; the caller keeps the bytes and tries again on the
    // next socket event.
    case SSL_ERROR_WANT_WRITE: return 0;
    default: ERR_clear_error(); return -1;
    }
}

bool TTlsConnection::HasBuffered() const { return m_state->Ssl && SSL_pending(m_state->Ssl) > 0; }

}  // namespace quarrow
