/*
 * Builds the About window and paints the program picture it shows. ProgramPicture fills a
 * gradient, draws three overlapping page shapes and then two lines of text, each shrunk until it
 * fits its box; every measure comes from the height asked for. TdlgAbout stacks a 420 by 110 copy
 * of that picture over a tab widget. The Application tab has buttons that hand the home page and a
 * mail link to the desktop, and the other two tabs are read-only HTML pages built from the
 * constants below. ApplyLanguage runs last, once every widget exists.
 */
#include "gui/shell/about_dialog.h"

#include "gui/extras/language_windows.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace quarrow::gui {

// Kept outside the anonymous namespace because the header declares it extern, and the main
// window's Web Site command opens the same page.
const char* const kHomePage = "https://quarrow.example.org/";

namespace {

// Serves twice: as the bold version label and as the subject of the mail link.
const char* const kVersionLabel = "Quarrow 1.1.147 Beta 2";
const char* const kMail = "mailto:quarrow@example.org";

// Rich text for a QTextBrowser, kept as plain bytes and read as UTF-8 when the tab is built.
const char* const kReleaseNotes =
    "<h3>Quarrow 1.1 Beta 2</h3><ul>"
    "<li>Copies web and FTP sites with their pages, pictures and files, following links to the level you choose.</li>"
    "<li>Rewrites the links of stored pages so the copy reads offline.</li>"
    "<li>Updates a copy by asking the servers only for changed files.</li>"
    "<li>A running download can be suspended into a queue file and resumed later.</li>"
    "<li>Shares its data directory with <tt>quarrow-cli</tt> for scripts and servers.</li></ul>";

const char* const kLicense =
    "<p>Quarrow is free software: you may use, copy, change and pass it on.</p>"
    "<p>It comes without any warranty, to the extent permitted by law. Copy only sites you are allowed to "
    "copy, and respect the wishes of their owners.</p>";

}  // namespace

// Every measure scales with the height, so callers can ask for any size and get the same layout.
QPixmap ProgramPicture(const QSize& size) {
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(20, 40, 80));
    sky.setColorAt(1, QColor(0, 0, 0));
    // The gradient covers every pixel, so the pixmap's uninitialised contents never show and no
    // transparent fill is needed.
    p.fillRect(pixmap.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    // A stack of pages arriving on a disk: what the program does.
    const int unit = size.height() / 8;
    // With unit = height / 8, a 110-pixel picture gives unit 13. The pages are then 26 by 39, at
    // (13,13), (19,19) and (26,26), each one 6 pixels further down and right because unit / 2
    // rounds down.
    for (int i = 0; i < 3; ++i) {
        const QRect page(unit + i * unit / 2, unit + i * unit / 2, unit * 2, unit * 3);
        // Each later page is drawn 20 darker in red and green, so the front page stands apart from
        // the ones behind it.
        p.setBrush(QColor(230 - i * 20, 235 - i * 20, 245));
        p.setPen(QColor(90, 110, 150));
        p.drawRoundedRect(page, 3, 3);
    }
    p.setPen(Qt::white);
    // Each text as large as its place allows.
    auto drawFitted = [&p](const QRect& box, const QString& text, int pixelSize, bool bold) {
        QFont font = p.font();
        font.setBold(bold);
        font.setPixelSize(pixelSize);
        // The font shrinks one pixel at a time while the text is wider than the box. It stops at 8
        // pixels even if the text is still too wide; the box height is never checked.
        while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(text) > box.width())
            font.setPixelSize(font.pixelSize() - 1);
        p.setFont(font);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    const int left = unit * 5;
    // At 420 by 110 the title box starts at x 65, is 349 wide and 26 high, and the title starts at
    // 19 pixels.
    drawFitted(QRect(left, unit, size.width() - left - unit / 2, unit * 2), "Quarrow", unit * 3 / 2, true);
    drawFitted(QRect(left, unit * 3, size.width() - left - unit / 2, unit),
               QObject::tr("Web sites, copied for offline reading"), std::max(10, unit / 2), false);
    return pixmap;
}

// Object names follow the component names used elsewhere for these widgets, and each widget gets
// an accessible name for screen readers.
TdlgAbout::TdlgAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("dlgAbout");
    setWindowTitle(tr("About Quarrow"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName("imgAbout");
    picture->setAccessibleName(tr("Quarrow"));
    picture->setPixmap(ProgramPicture(QSize(420, 110)));
    layout->addWidget(picture);

    auto* pages = new QTabWidget(this);
    pages->setObjectName("pgcAbout");
    pages->setAccessibleName(tr("About"));
    // Created without a parent; addTab makes the tab widget its parent.
    auto* application = new QWidget;
    application->setObjectName("tsApplication");
    auto* appLayout = new QVBoxLayout(application);
    auto* version = new QLabel(QString::fromLatin1(kVersionLabel), application);
    version->setObjectName("lblVersion");
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    auto* description = new QLabel(tr("Quarrow allows you to quickly copy web sites and then view them offline using "
                                      "an internal or external browser, or publish them on your Web server."),
                                   application);
    description->setObjectName("lblDescription");
    description->setWordWrap(true);
    auto* links = new QHBoxLayout;
    auto* web = new QPushButton(tr("&Web site"), application);
    web->setObjectName("btnWebSite");
    web->setAccessibleName(tr("Web site"));
    auto* mail = new QPushButton(tr("&E-mail"), application);
    mail->setObjectName("btnEMail");
    mail->setAccessibleName(tr("E-mail"));
    // The lambdas capture nothing, because the addresses are file constants.
    connect(web, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(QUrl(kHomePage)); });
    connect(mail, &QPushButton::clicked, this, [] {
        // The subject is the raw version label, so every mail names the build it was sent from.
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMail) + "?subject=" + kVersionLabel));
    });
    links->addWidget(web);
    links->addWidget(mail);
    links->addStretch();
    appLayout->addWidget(version);
    appLayout->addWidget(description);
    appLayout->addLayout(links);
    appLayout->addStretch();
    pages->addTab(application, tr("Application"));
    // The two text tabs share one setup. Each tuple gives the object name, the translated tab
    // title and the HTML to show.
    for (auto [name, title, text] : {std::tuple{"tsReleaseNotes", tr("Release Notes"), kReleaseNotes},
                                     std::tuple{"tsLicense", tr("License"), kLicense}}) {
        auto* page = new QTextBrowser;
        page->setObjectName(name);
        page->setAccessibleName(title);
        page->setHtml(QString::fromUtf8(text));
        pages->addTab(page, title);
    }
    layout->addWidget(pages);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName("btnsAbout");
    // The dialog has only an OK button, and accepting it closes the dialog through
    // QDialog::accept.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Runs after every widget is built, so the language pass reaches all of them.
    ApplyLanguage(this);
}

}  // namespace quarrow::gui
