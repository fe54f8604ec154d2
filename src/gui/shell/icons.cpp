/*
 * Supplies the shell's icons in two ways. Named icons come from the desktop's icon theme, with a
 * style picture as the fallback. Other pictures are painted in code for the program and for failed
 * Project states. Painted icons are drawn once on a 64 by 64 grid and scaled into one pixmap per
 * size, so QIcon can pick the nearest size. GrayedIcon turns any icon into a grey one for the
 * toolbar and keeps the colour picture for the hovered state.
 */
#include "gui/shell/icons.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quarrow::gui {

void UseDesktopIcons() {
    // Only an empty or "hicolor" theme name is replaced, so a theme the desktop chose stays in
    // force.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) QIcon::setThemeName("Adwaita");
}

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
    const QString themeName = QString::fromLatin1(name);
    // A theme icon always wins; the style's picture is used only when the theme lacks the name.
    if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    return QApplication::style()->standardIcon(fallback);
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each size gets a fresh transparent pixmap, and the scale maps the 64 grid onto it. At 16
    // pixels the factor is 0.25, so a 30 by 40 page becomes 7.5 by 10.
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);
        // Three pages, each 7 right and 6 down from the one before, each a little darker, with the
        // arrow painted over them afterwards.
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(QColor(40, 60, 110), 2));
            p.setBrush(QColor(250 - i * 25, 250 - i * 20, 255));
            p.drawRoundedRect(QRectF(6 + i * 7, 4 + i * 6, 30, 40), 3, 3);
        }
        // A downward arrow whose tip reaches (46,60), near the bottom edge of the grid.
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

namespace {

// Draws a picture on a 64 by 64 grid at every size the tree may ask for.
template <typename Draw>
QIcon DrawnIcon(Draw draw) {
    QIcon icon;
    // Also draws a 22-pixel size, which ProgramIcon does not.
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);
        draw(p);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon FailedIcon() {
    return DrawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(130, 20, 20), 3));
        p.setBrush(QColor(210, 45, 40));
        // The disc keeps a 4-unit margin inside the 64 grid so its 3-unit outline is not clipped.
        p.drawEllipse(QRectF(4, 4, 56, 56));
        p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(21, 21), QPointF(43, 43));
        p.drawLine(QPointF(43, 21), QPointF(21, 43));
    });
}

QIcon PartlyFailedIcon() {
    return DrawnIcon([](QPainter& p) {
        QPainterPath triangle;
        triangle.moveTo(32, 4);
        triangle.lineTo(61, 58);
        triangle.lineTo(3, 58);
        triangle.closeSubpath();
        p.setPen(QPen(QColor(140, 90, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(245, 180, 30));
        p.drawPath(triangle);
        p.setPen(QPen(QColor(40, 30, 0), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(32, 22), QPointF(32, 38));
        p.drawPoint(QPointF(32, 49));
    });
}

QIcon GrayedIcon(const QIcon& colour) {
    QIcon out;
    // Only these four toolbar sizes are made; a larger request is scaled up from the 32-pixel
    // picture.
    for (int size : {16, 22, 24, 32}) {
        const QPixmap pixmap = colour.pixmap(size, size);
        // Skips any size the source icon cannot give.
        if (pixmap.isNull()) continue;
        // Converted to ARGB32 so each scanline is an array of 32-bit QRgb values that can be
        // rewritten in place.
        QImage gray = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < gray.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(gray.scanLine(y));
            for (int x = 0; x < gray.width(); ++x) {
                // qGray gives a weighted brightness. Keeping the alpha means transparent edges
                // stay transparent.
                const int g = qGray(line[x]);
                line[x] = qRgba(g, g, g, qAlpha(line[x]));
            }
        }
        // Normal mode shows the grey copy, Active (under the pointer) the colour pixmap, and
        // Disabled the source icon's own disabled rendering.
        out.addPixmap(QPixmap::fromImage(gray), QIcon::Normal);
        out.addPixmap(pixmap, QIcon::Active);
        out.addPixmap(colour.pixmap(size, size, QIcon::Disabled), QIcon::Disabled);
    }
    return out;
}

}  // namespace quarrow::gui
