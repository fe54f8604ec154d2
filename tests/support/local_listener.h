#pragma once
// Whether a window of the program listens on its single-instance socket yet.
#include <QLocalSocket>
#include <QString>

namespace quarrow::test {

inline bool listening(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    return socket.waitForConnected(200);
}

}  // namespace quarrow::test
