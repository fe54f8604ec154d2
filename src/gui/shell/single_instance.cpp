/*
 * Lets one running copy per user and data directory take commands from later copies over a local
 * socket. The constructor derives the socket name; the first copy calls Listen, and a later one
 * calls HandOver or ShowText, which connect, send one length-framed message and wait for a
 * one-byte acknowledgement. The listening side reads each connection until the whole frame is in,
 * acknowledges it, then emits the signal for its command.
 */
#include "gui/shell/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace quarrow::gui {

namespace {

constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 10000;
const char kAck = '+';
const char* const kCommandLine = "command-line";
const char* const kShowText = "show-text";

}  // namespace

SingleInstance::SingleInstance(const QString& dataDir, QObject* parent) : QObject(parent) {
    const QByteArray dir = QDir(dataDir).absolutePath().toUtf8();
    // Hashing the absolute path gives one name for a folder however it was written; the user id
    // below keeps users apart.
    const QByteArray hash = QCryptographicHash::hash(dir, QCryptographicHash::Sha1).toHex().left(16);
    m_name = QStringLiteral("quarrow-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

SingleInstance::HandOverResult SingleInstance::HandOver(const QStringList& parameters) {
    return Send(kCommandLine, parameters);
}

SingleInstance::HandOverResult SingleInstance::ShowText(const QString& text) { return Send(kShowText, {text}); }

// One message: its length, then the command and its texts.
SingleInstance::HandOverResult SingleInstance::Send(const QString& command, const QStringList& payload) {
    QLocalSocket socket;
    socket.connectToServer(m_name);
    // No connection within two seconds is taken as no first copy, so the caller becomes the first.
    if (!socket.waitForConnected(kConnectMs)) return HandOverResult::NoneRunning;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    // The message is written into a byte array and that array written again, so the frame starts
    // with its length and the reader knows when all of it has come.
    out << command << payload;
    QByteArray framed;
    QDataStream frame(&framed, QIODevice::WriteOnly);
    frame << message;
    socket.write(framed);
    if (!socket.waitForBytesWritten(kAnswerMs)) return HandOverResult::NoAnswer;
    // The first copy answers once it has the whole command line.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(kAnswerMs)) return HandOverResult::NoAnswer;
    // Any byte other than the acknowledgement counts as no answer.
    return socket.read(1) == QByteArray(1, kAck) ? HandOverResult::Handed : HandOverResult::NoAnswer;
}

bool SingleInstance::Listen(QString* error) {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A name left behind by a copy that crashed: nobody answered HandOver.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) {
            if (error) *error = m_server->errorString();
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
            // Data already buffered when the connection is taken is read at once instead of
            // waiting for another readyRead.
            if (socket->bytesAvailable() > 0) ReadFrom(socket);
        }
    });
    return true;
}

void SingleInstance::ReadFrom(QLocalSocket* socket) {
    QDataStream in(socket);
    in.startTransaction();
    QByteArray message;
    in >> message;
    // A failed commit rolls the stream back, so the next readyRead starts again at the frame's
    // length.
    if (!in.commitTransaction()) return;  // wait for the rest
    QString command;
    QStringList payload;
    QDataStream body(message);
    body >> command >> payload;
    // Every complete message is acknowledged, known command or not, and before the signal runs, so
    // the sender's wait does not depend on the handler.
    socket->write(QByteArray(1, kAck));
    socket->flush();
    if (command == QLatin1String(kCommandLine)) emit CommandLineReceived(payload);
    else if (command == QLatin1String(kShowText)) emit TextReceived(payload.join('\n'));
}

}  // namespace quarrow::gui
