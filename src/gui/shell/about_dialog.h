#pragma once
// The About window: the program's picture, and three pages: the version
// with a short description and the links to the web site and e-mail, the
// release notes and the licence.
#include <QDialog>

namespace quarrow::gui {

class TdlgAbout : public QDialog {
    Q_OBJECT
public:
    explicit TdlgAbout(QWidget* parent = nullptr);
};

// Quarrow's home page (Help > Web Site, the About window's button).
extern const char* const kHomePage;

// The picture at the top of the About window and on the splash window.
QPixmap ProgramPicture(const QSize& size);

}  // namespace quarrow::gui
