/*
 * Builds the tip-of-the-day dialog: a sunken field with a picture strip, a heading, a rule and the
 * tip label, over a start-up check box and Next Tip and Close buttons. The tips are kept in the
 * hidden list Box, which TipText reads with "||" turned into line breaks. Before the dialog is
 * shown, setVisible sizes the tip label for the longest tip. showEvent then picks a random tip,
 * and Next Tip steps through them in order, wrapping round. An empty Box gets the label's own text
 * as its one tip, so a tip can always be picked.
 */
#include "gui/tips/tip_form.h"

#include "gui/extras/language_windows.h"
#include "gui/shell/icons.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <algorithm>

namespace quarrow::gui {

namespace {

// In the order of Box; "||" in a tip is a line break. Each names only
// menus, buttons and pages this window has.
const char* const kTips[] = {
    "Right-clicking your mouse on a web site in the Projects or Map tab will display a context menu that will assist you in editing, viewing or browsing your web sites.",
    "To stop downloading a file, right-click your mouse on the file in the Messages Panel and select \"Cancel\".",
    "You can download a web site quickly by just entering the web address in the Address Bar and pressing Enter, just like you would do in a web browser. You can also click on the Download button.",
    "If you want to change the depth of the search, then you can change the depth by entering the number levels on the right of the Address Bar.",
    "You can launch Quarrow's Internal Browser (IB) by turning on the View | Explorer Bar | Internal Browser toggle. Once the IB is displayed, you can double-click on any Project and it will be displayed in the IB.",
    "You can download multiple web sites by selecting each one in turn in the Projects tab and clicking on the Download button of the toolbar (or pressing F5), or you can select a folder containing a number of web sites and click Download. All web sites in the folder will then be downloaded.",
    "The URL Filters in the Properties section allows you to selectively download any server, directory or file you want by using keywords. Each server, directory or file can be either included or excluded from a download according to these keywords. See Help | Contents for more details.",
    "If you want to download only gif images, go to the Properties | File Filters | Images section and select \"Load only the selected file types\". Next, uncheck all Image file types except the gif extension, uncheck every category except Images in the tree on the left, and start your download.",
    "Use command line parameters to integrate Quarrow with third-party schedulers and to perform some specific actions, like shutting down your computer after downloading. Help | Contents describes them all.",
    "To download an exact copy of a Web site, choose \"No Translation\" in the Properties | Advanced | Link Translation section.",
    "Visit our Web site often to know about recent updates, news, plugins, etc.",
    "You can browse, view or edit any downloaded Web page or file by adding special programs to our Tools panel in the Options | Tools section.  These tools can be accessed from our View menu or from our Project and Map tabs.",
    "You can view a log of your download by selecting View | Messages | Panel or Window.  If you select Messages | Panel a resizable panel appears just above your status bar.  If you select Messages | Window a resizable window is created, allowing you to Track, Pause, Clear, Save, Filter or search through your log.",
    "You can cancel the download of URLs in the View | Messages | Panel by right-clicking on any entry in the Panel and clicking on \"Cancel\".",
    "Download one of your favorite Web sites by importing a URL from your browser.  Quarrow can import URLs from Firefox, Chromium, Chrome, Netscape and Opera.  To import a URL, click on File | Import Favorites.",
    "You can set up the properties every new Project starts with by editing the default template in File | Templates.  The arrow beside the New button offers your other templates.",
    "You can temporarily suspend and resume a download at a later date using the \"Suspend To File\" and \"Resume From file\" menu entries under the Download main menu entry.",
    "You can temporarily suspend a download and then resume it using the \"Suspend\" and \"Resume\" menu entries under the Download main menu entry.  (Note: The \"Suspend\" menu entry will change into the \"Resume\" menu entry when you click on \"Suspend\".)",
    "You can schedule your downloads at any time by using our Scheduling panel under our Properties | Advanced | Scheduling section.",
    "Download password protected site by using our Password panel under Properties | Advanced Passwords section.",
    "In the Internal Browser, Alt+Left and Alt+Right go back and forward from anywhere in the main window, and the Home button shows the list of your Projects with their statistics.",
    "You may have nested Projects folders once \"ExtendX\"=dword:00000001 is set under the Parameters key of registry.reg: hold the Ctrl key pressed while adding a new Folder or while dropping a folder on a folder.",
};

// The window was drawn for an 11-pixel font: the heading is 19 pixels, the
// tip 13, the tip's place 355 pixels wide. These keep those proportions at
// the desktop's font.
constexpr double kHeadingScale = 19.0 / 11.0;
// The tip's size relative to the base font.
constexpr double kTipScale = 13.0 / 11.0;
// The tip's place is measured in average characters of its font, so it widens with larger fonts.
constexpr int kTipWidthInChars = 58;

// A frame that paints its own background in the palette colour given by colour.
QFrame* Panel(const char* name, QWidget* parent, QPalette::ColorRole colour) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    // Without auto-fill the frame would show its parent's background instead of its own colour.
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    // The background is painted in the Window role, so the chosen role's colour is copied into it.
    palette.setColor(QPalette::Window, palette.color(colour));
    panel->setPalette(palette);
    return panel;
}

// font is taken by value, so the caller's font is left as it is.
QFont ScaledFont(QFont font, const char* family, double scale) {
    font.setFamilies({QString::fromLatin1(family)});
    // A font sized in pixels reports no point size, and 10 points are scaled instead. A 9-point
    // font with kHeadingScale gives about 15.5 points; a pixel-sized one gives 10 × 19/11, about
    // 17.3.
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * scale : 10 * scale);
    return font;
}

}  // namespace

TTipForm::TTipForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TipForm");
    setWindowTitle(tr("Tip of the Day"));
    setAccessibleName(windowTitle());

    // Panel1: the sunken white field with the shaded strip, the heading and the tip.
    QFrame* panel1 = Panel("Panel1", this, QPalette::Base);
    // Panel1 alone has the sunken border; the field layout keeps its contents 1 pixel inside it.
    panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFrame* panel2 = Panel("Panel2", panel1, QPalette::Mid);
    auto* image1 = new QLabel(panel2);
    image1->setObjectName("Image1");
    // Themes without a 32-pixel picture would give a smaller one: a large one is scaled down instead.
    const QPixmap picture = ThemeIcon("dialog-information", QStyle::SP_MessageBoxInformation).pixmap(64, 64);
    image1->setPixmap(picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The label is fixed at 32 by 32, so the strip keeps its width whatever the pixmap.
    image1->setFixedSize(32, 32);
    auto* strip = new QVBoxLayout(panel2);
    // The picture sits 24 pixels below the strip's top, and the stretch under it keeps it there.
    strip->setContentsMargins(3, 24, 4, 0);
    strip->addWidget(image1);
    strip->addStretch();

    auto* label2 = new QLabel(tr("Did you know..."), panel1);
    label2->setObjectName("Label2");
    label2->setFont(ScaledFont(font(), "serif", kHeadingScale));
    QFrame* panel3 = Panel("Panel3", panel1, QPalette::Mid);
    // A 2-pixel band in the Mid colour serves as the rule under the heading.
    panel3->setFixedHeight(2);
    // This text is what the dialog shows, and its one tip, when Box is empty.
    m_label3 = new QLabel(tr("No tips, sorry."), panel1);
    m_label3->setObjectName("Label3");
    m_label3->setFont(ScaledFont(font(), "sans-serif", kTipScale));
    m_label3->setWordWrap(true);
    m_label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The tip can be selected with the mouse but not edited.
    m_label3->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label3->setAccessibleName(tr("Tip"));
    auto* text = new QVBoxLayout;
    text->setContentsMargins(6, 6, 10, 8);
    text->setSpacing(6);
    text->addWidget(label2);
    text->addWidget(panel3);
    text->addSpacing(4);
    // Stretch 1 gives the tip all spare height below the heading.
    text->addWidget(m_label3, 1);
    auto* field = new QHBoxLayout(panel1);
    field->setContentsMargins(1, 1, 1, 1);
    field->setSpacing(0);
    field->addWidget(panel2);
    // And all spare width beside the strip.
    field->addLayout(text, 1);

    m_box = new QListWidget(this);
    m_box->setObjectName("Box");
    // Box is never shown; it only holds the tip texts in order.
    m_box->hide();
    for (const char* tip : kTips) m_box->addItem(QString::fromUtf8(tip));

    m_cbShowOnStart = new QCheckBox(tr("Show tips at startup"), this);
    m_cbShowOnStart->setObjectName("cbShowOnStart");
    auto* button2 = new QPushButton(tr("Next Tip"), this);
    button2->setObjectName("Button2");
    // Otherwise Next Tip would become the default while it has focus, and Enter would press it
    // instead of Close.
    button2->setAutoDefault(false);
    auto* button1 = new QPushButton(tr("Close"), this);
    button1->setObjectName("Button1");
    // Enter presses Close (the default button); Escape closes the dialog too.
    button1->setDefault(true);
    connect(button2, &QPushButton::clicked, this, &TTipForm::tb2Click);
    connect(button1, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cbShowOnStart);
    buttons->addStretch();
    buttons->addWidget(button2);
    buttons->addWidget(button1);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(8, 8, 8, 8);
    form->addWidget(panel1, 1);
    form->addLayout(buttons);
    // The language is applied last, once every child widget exists.
    ApplyLanguage(this);
}

// The language file may have set other fonts since construction: the tip's
// place is measured before the window takes its size, so the longest tip
// fits and the window keeps its size from one tip to the next.
void TTipForm::setVisible(bool visible) {
    // Measured only when a hidden dialog is shown, not on repeated calls while it is visible.
    if (visible && !isVisible()) {
        // The fallback tip keeps the count above zero for the random pick in showEvent.
        if (m_box->count() == 0) m_box->addItem(m_label3->text());
        const QFontMetrics metrics(m_label3->font());
        // With an average character width of 6 pixels the tip's place is 348 pixels wide.
        const int width = metrics.averageCharWidth() * kTipWidthInChars;
        int height = 0;
        for (int i = 0; i < m_box->count(); ++i) {
            // The height bound is large so only the width limits the wrapping and no tip is cut.
            const QRect bounds(0, 0, width, 100000);
            height = std::max(height, metrics.boundingRect(bounds, Qt::TextWordWrap, TipText(i)).height());
        }
        // The tallest tip sets the minimum height, plus one line of slack, so the window does not
        // change size from tip to tip.
        m_label3->setMinimumSize(width, height + metrics.lineSpacing());
    }
    QDialog::setVisible(visible);
}

void TTipForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // bounded(count) gives 0 to count - 1, so each showing starts at a random tip.
    m_tipIndex = static_cast<int>(QRandomGenerator::global()->bounded(m_box->count()));
    ShowTip();
}

void TTipForm::tb2Click() {
    // An empty Box leaves the tip as it is and avoids a modulo by zero.
    if (m_box->count() == 0) return;
    // The index wraps: with the 22 built-in tips, Next Tip after the last (21) shows the first
    // (0).
    m_tipIndex = (m_tipIndex + 1) % m_box->count();
    ShowTip();
}

QString TTipForm::TipText(int index) const {
    // Every "||" becomes a line break in the copy shown; the item itself keeps "||".
    return m_box->item(index)->text().replace(QLatin1String("||"), QLatin1String("\n"));
}

void TTipForm::ShowTip() {
    // An index outside Box leaves the label's text unchanged.
    if (m_tipIndex >= 0 && m_tipIndex < m_box->count()) m_label3->setText(TipText(m_tipIndex));
}

}  // namespace quarrow::gui
