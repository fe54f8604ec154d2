#pragma once
// Turns SIGINT and SIGTERM into a clean end of the Qt event loop: the signal
// handler only writes the signal number into a pipe, and a socket notifier
// on the other end quits the loop on the main thread.
#include <QSocketNotifier>

#include <memory>

namespace quarrow::cli {

class SignalQuit {
public:
    // Installs the handlers; create it after the application object.
    SignalQuit();
    // Restores the previous handlers.
    ~SignalQuit();
    SignalQuit(const SignalQuit&) = delete;
    SignalQuit& operator=(const SignalQuit&) = delete;

    // The signal that ended the loop, 0 when none did.
    int caught() const { return m_caught; }

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_caught = 0;
};

}  // namespace quarrow::cli
