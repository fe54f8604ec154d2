#include "gui/shell/icons.h"

#include <QApplication>
#include <QImage>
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
