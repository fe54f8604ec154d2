/*
 * Gives each PanelLabel an accessible object that answers as static text and also offers the text
 * interface over the label's current text. A factory, installed once, builds that object for
 * PanelLabels and returns null for every other object, leaving them their default objects. The
 * text interface reports no caret and no selection, and its edit and scroll calls do nothing.
 */
#include "gui/shell/panel_label.h"

#include <QAccessibleWidget>

namespace quarrow::gui {

namespace {

// Read-only text: no caret, no selection; offsets count UTF-16 units, as
// the other text objects of the toolkit do.
class PanelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PanelAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    // Returning this object for TextInterface is what lets a screen reader ask for the text; other
    // interfaces come from the widget base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return label()->text();
        return QAccessibleWidget::text(kind);
    }

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Offsets are clamped, not rejected, and a negative end means the end: on "Ready", (2, -1)
    // gives "ady" and (3, 1) gives "".
    QString text(int start, int end) const override {
        const QString all = label()->text();
        start = std::clamp(start, 0, int(all.size()));
        end = std::clamp(end < 0 ? int(all.size()) : end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(label()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = offset;
        *end = offset;
        return {};
    }

private:
    // The cast holds because panelFactory builds this class only for PanelLabel objects.
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

QAccessibleInterface* panelFactory(const QString&, QObject* object) {
    if (auto* panel = qobject_cast<PanelLabel*>(object)) return new PanelAccessible(panel);
    return nullptr;
}

}  // namespace

PanelLabel::PanelLabel(QWidget* parent) : QLabel(parent) { InstallPanelAccessibility(); }

void InstallPanelAccessibility() {
    // A function-local static is initialised once, so the factory is installed a single time
    // however many PanelLabels are made.
    static const bool installed = [] {
        QAccessible::installFactory(panelFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace quarrow::gui
