#pragma once
// Turns SIGINT and SIGTERM into a call on the main thread: the signal
// handler only writes the signal number into a pipe, and a socket notifier
// on the other end calls the owner's function. One watch at a time.
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace quarrow {

class SignalWatch {
public:
    // Installs the handlers; create it after the application object.
    explicit SignalWatch(std::function<void(int signal)> onSignal);
    // Restores the previous handlers.
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // The last signal caught, 0 when none was.
    int caught() const { return m_caught; }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(int)> m_onSignal;
    int m_caught = 0;
};

}  // namespace quarrow
