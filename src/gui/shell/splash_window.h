#pragma once
// The splash window shown while the program starts, unless "Splash Window"
// is off; the main window closes it on its first tick.
#include <QSplashScreen>

namespace quarrow::gui {

class SplashWindow : public QSplashScreen {
    Q_OBJECT
public:
    SplashWindow();
};

}  // namespace quarrow::gui
