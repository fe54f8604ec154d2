#pragma once
// A TLS server on loopback that answers every connection with one reply and
// then ends it the way a test asks: with a close_notify (TLS closed as it
// should be), or without one, by a TCP reset or a bare close (how a stream
// is cut on the way). Real servers do not cut their own replies on demand.
//
//   TlsReplyServer s(issued.Certificate, issued.Key);
//   s.setReply("HTTP/1.1 200 OK\r\n\r\nhi", TlsReplyServer::Reset);
//   QVERIFY2(s.start(), qPrintable(s.errorString()));
//   ... a client fetches s.url("/x") ...
#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace quarrow::test {

class TlsReplyServer {
public:
    enum TEnd { CloseNotify, Reset, BareClose };

    TlsReplyServer(const QString& certificateFile, const QString& keyFile);
    ~TlsReplyServer();
    TlsReplyServer(const TlsReplyServer&) = delete;
    TlsReplyServer& operator=(const TlsReplyServer&) = delete;

    void setReply(const QByteArray& reply, TEnd end) {
        m_reply = reply;
        m_end = end;
    }
    // Listens on a free port of 127.0.0.1.
    bool start();
    void stop();
    quint16 port() const { return m_port; }
    QString url(const QString& pathPart = "/") const;
    QString errorString() const { return m_error; }
    // Connections whose request was read and answered.
    int answered() const { return m_answered; }

private:
    void serve();
    void answer(int fd);

    QString m_certificate, m_key;
    QByteArray m_reply;
    TEnd m_end = CloseNotify;
    void* m_context = nullptr;  // SSL_CTX
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    QString m_error;
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

}  // namespace quarrow::test
