#pragma once
// Pictures of windows for a person to look at: saved only when
// QUARROW_SCREENSHOTS names a folder, once the lists and panels, which are
// painted a tenth of a second late ("displayRefresh" timers), have caught up.
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace quarrow::test {

inline void saveScreenshot(QWidget* widget, const char* name) {
    const QByteArray dir = qgetenv("QUARROW_SCREENSHOTS");
    if (dir.isEmpty()) return;
    const bool settled = QTest::qWaitFor([widget] {
        for (const QTimer* timer : widget->findChildren<QTimer*>("displayRefresh"))
            if (timer->isActive()) return false;
        return true;
    });
    if (!settled) qWarning("screenshot %s: the display kept changing", name);
    widget->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

}  // namespace quarrow::test
