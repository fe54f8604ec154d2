#pragma once
// One window per user and data directory: the first copy listens on a local
// socket named after both; a second copy connects, hands over its command
// line and ends. The first copy comes to the front and acts on it. A second
// command on the same socket asks the first copy to show a text (for other
// programs; Quarrow itself never sends it).
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace quarrow::gui {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataDir, QObject* parent = nullptr);

    enum class HandOverResult {
        Handed,       // a first copy took the command line: this copy ends
        NoneRunning,  // nobody listens: this copy is the first
        NoAnswer,     // a first copy took the connection but did not answer
    };
    HandOverResult HandOver(const QStringList& parameters);
    // Asks the first copy to show text in a message box.
    HandOverResult ShowText(const QString& text);
    // Starts listening; false (with the reason in *error) when the name cannot be taken.
    bool Listen(QString* error);
    QString ServerName() const { return m_name; }

signals:
    // A second copy started with these parameters.
    void CommandLineReceived(const QStringList& parameters);
    // Another program asked to show this text.
    void TextReceived(const QString& text);

private:
    HandOverResult Send(const QString& command, const QStringList& payload);
    void ReadFrom(QLocalSocket* socket);

    QString m_name;
    QLocalServer* m_server = nullptr;
};

}  // namespace quarrow::gui
