#include "net/message_window.h"

namespace quarrow {

void TMessageWindow::Post(int message, uint32_t value) {
    QMetaObject::invokeMethod(
        this,
        [this, message, value] {
            if (OnMessage) OnMessage(message, value);
        },
        Qt::QueuedConnection);
}

}  // namespace quarrow
