#pragma once
// A requester's message window: the object that answers and socket events
// are delivered to on the main thread. Post() never calls OnMessage inside
// the call; the message arrives later from the event loop, in posting order,
// and is dropped when the window is destroyed first.
#include <QObject>

#include <cstdint>
#include <functional>

namespace quarrow {

class TMessageWindow : public QObject {
public:
    using QObject::QObject;

    // Receives each posted message with its value (an address for the
    // resolver's answers).
    std::function<void(int message, uint32_t value)> OnMessage;

    // Queues message for this window. Safe to call from any thread.
    void Post(int message, uint32_t value);
};

}  // namespace quarrow
