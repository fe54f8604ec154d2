#pragma once
// Records everything a THTTPClient tells its owner: status lines with their
// kinds, header events, body bytes (dropped at a restart) and the OnDone
// results.
#include "net/http_client.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QStringList>

#include <functional>
#include <vector>

namespace quarrow::test {

class ClientProbe {
public:
    explicit ClientProbe(THTTPClient& client) {
        client.OnStatus = [this](THTTPClient&, const std::string& text, int kind) {
            lines.append(QString::number(kind) + "|" + QString::fromStdString(text));
            if (afterStatus) afterStatus(kind);
        };
        client.OnHeader = [this](THTTPClient& c) {
            ++headers;
            headerAtEvent = QByteArray::fromStdString(c.Header);
            statusAtHeader = c.StatusCode;
            if (afterHeader) afterHeader(c);
        };
        client.OnData = [this](THTTPClient& c, const char* buffer, int count) {
            ++dataEvents;
            body.append(buffer, count);
            if (afterData) afterData(c);
        };
        client.OnRestart = [this](THTTPClient&) {
            ++restarts;
            body.clear();
        };
        client.OnDone = [this](THTTPClient& c, int result) {
            results.push_back(result);
            completedAtDone = c.Completed;
            if (afterDone) afterDone(c, result);
        };
    }

    // Runs the event loop until OnDone has been raised count times in all.
    bool waitDone(int timeoutMs = 10000, size_t count = 1) {
        QDeadlineTimer deadline(timeoutMs);
        QTimer wake;  // the loop sleeps between events; the timer wakes it to look again
        wake.start(20);
        while (results.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        return results.size() >= count;
    }
    // Runs the event loop for ms milliseconds.
    static void spin(int ms) {
        QDeadlineTimer deadline(ms);
        QTimer wake;
        wake.start(10);
        while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    // The status lines of one kind, without the kind.
    QStringList texts(int kind) const {
        QStringList out;
        const QString prefix = QString::number(kind) + "|";
        for (const QString& l : lines)
            if (l.startsWith(prefix)) out << l.mid(prefix.size());
        return out;
    }
    // The status lines of kinds 0 and 2 (connection steps and endings) in order.
    QStringList steps() const {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith("0|") || l.startsWith("2|")) out << l;
        return out;
    }
    int result() const { return results.empty() ? -1 : results.back(); }

    QStringList lines;
    int headers = 0;
    QByteArray headerAtEvent;
    int statusAtHeader = -1;
    int dataEvents = 0;
    QByteArray body;  // what OnData delivered since the last OnRestart
    int restarts = 0;
    std::vector<int> results;
    bool completedAtDone = false;
    std::function<void(int kind)> afterStatus;
    std::function<void(THTTPClient&)> afterHeader;
    std::function<void(THTTPClient&)> afterData;
    std::function<void(THTTPClient&, int)> afterDone;
};

}  // namespace quarrow::test
