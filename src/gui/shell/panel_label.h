#pragma once
// A status bar panel: a label whose accessible object also offers the text
// interface, so a screen reader can read, spell and move through "Ready" or
// "Downloaded: 12 file(s)" as it does any other text on screen (a plain
// label offers only its name).
#include <QLabel>

namespace quarrow::gui {

class PanelLabel : public QLabel {
    Q_OBJECT
public:
    explicit PanelLabel(QWidget* parent = nullptr);
};

// Makes the accessibility layer build PanelLabel's objects; called once by
// each PanelLabel's constructor, installs the factory the first time only.
void InstallPanelAccessibility();

}  // namespace quarrow::gui
