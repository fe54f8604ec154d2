/*
 * Defers each message through a queued Qt invocation on this window, so OnMessage runs later from
 * the window's event loop and never inside Post.
 */
#include "net/message_window.h"

namespace quarrow {

void TMessageWindow::Post(int message, TAddressList addresses) {
    QMetaObject::invokeMethod(
        this,
        [this, message, addresses = std::move(addresses)] {
            if (OnMessage) OnMessage(message, addresses);
        },
        Qt::QueuedConnection);
}

}  // namespace quarrow
