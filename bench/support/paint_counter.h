#pragma once
// Counts the paints of a widget, so a benchmark can time "until it shows".
#include <QApplication>
#include <QEvent>
#include <QObject>

namespace quarrow::bench {

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Turns the event loop until the counted widget has painted once more.
inline void waitForPaint(PaintCounter& counter) {
    const int before = counter.paints;
    while (counter.paints == before) QApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace quarrow::bench
