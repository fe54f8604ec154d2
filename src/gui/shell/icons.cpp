#include "gui/shell/icons.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quarrow::gui {

void UseDesktopIcons() {
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) QIcon::setThemeName("Adwaita");
}

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
    const QString themeName = QString::fromLatin1(name);
    if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    return QApplication::style()->standardIcon(fallback);
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(QColor(40, 60, 110), 2));
            p.setBrush(QColor(250 - i * 25, 250 - i * 20, 255));
            p.drawRoundedRect(QRectF(6 + i * 7, 4 + i * 6, 30, 40), 3, 3);
        }
        QPainterPath arrow;
        arrow.moveTo(40, 30);
        arrow.lineTo(52, 30);
        arrow.lineTo(52, 44);
        arrow.lineTo(60, 44);
        arrow.lineTo(46, 60);
        arrow.lineTo(32, 44);
        arrow.lineTo(40, 44);
        arrow.closeSubpath();
        p.setPen(QPen(QColor(20, 90, 40), 2));
        p.setBrush(QColor(60, 170, 90));
        p.drawPath(arrow);
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon GrayedIcon(const QIcon& colour) {
    QIcon out;
    for (int size : {16, 22, 24, 32}) {
        const QPixmap pixmap = colour.pixmap(size, size);
        if (pixmap.isNull()) continue;
        QImage gray = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < gray.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(gray.scanLine(y));
            for (int x = 0; x < gray.width(); ++x) {
                const int g = qGray(line[x]);
                line[x] = qRgba(g, g, g, qAlpha(line[x]));
            }
        }
        out.addPixmap(QPixmap::fromImage(gray), QIcon::Normal);
        out.addPixmap(pixmap, QIcon::Active);
        out.addPixmap(colour.pixmap(size, size, QIcon::Disabled), QIcon::Disabled);
    }
    return out;
}

}  // namespace quarrow::gui
