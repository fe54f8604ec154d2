#pragma once
// A requester's message window: the object that answers and socket events
// are delivered to on the main thread. Post() never calls OnMessage inside
// the call; the message arrives later from the event loop, in posting order,
// and is dropped when the window is destroyed first.
#include "net/net_address.h"

#include <QObject>

#include <functional>

namespace quarrow {

class TMessageWindow : public QObject {
public:
    using QObject::QObject;

    // Receives each posted message with its addresses (the resolver's
    // answers; empty when the name was not found).
    std::function<void(int message, const TAddressList& addresses)> OnMessage;

    // Queues message for this window. Safe to call from any thread.
    void Post(int message, TAddressList addresses);
};

}  // namespace quarrow
