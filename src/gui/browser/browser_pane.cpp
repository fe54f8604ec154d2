#include "gui/browser/browser_pane.h"

#include "config/ui_strings.h"
#include "gui/browser/normalize_address.h"
#include "gui/shell/icons.h"
#include "gui/shell/main_actions.h"
#include "viewer/web_server.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace quarrow::gui {

namespace {

QString S(int n) { return QString::fromStdString(UIString(n)); }

}  // namespace

TBrowserPane::TBrowserPane(QWidget* parent) : QWidget(parent) {
    setObjectName("IBrowser");
    setAccessibleName(tr("Browser"));
    m_bar = new QToolBar(this);
    m_bar->setObjectName("tbrWB");
    m_bar->setAccessibleName(tr("Browser toolbar"));
    m_bar->setIconSize(QSize(16, 16));
    using SP = QStyle::StandardPixmap;
    btnExpandIB = AddButton("btnExpandIB", S(53), "view-fullscreen", SP::SP_TitleBarMaxButton);
    btnExpandIB->setCheckable(true);
    m_bar->addSeparator();
    tbWBBack1 = AddButton("tbWBBack1", tr("Back|Go back one page (Alt+Left)"), "go-previous", SP::SP_ArrowBack);
    tbWBForw1 = AddButton("tbWBForw1", tr("Forward|Go forward one page (Alt+Right)"), "go-next",
                          SP::SP_ArrowForward);
    tbWBStop1 = AddButton("tbWBStop1", tr("Stop|Stop loading this page"), "process-stop", SP::SP_BrowserStop);
    tbWBRefr1 = AddButton("tbWBRefr1", tr("Refresh|Load this page again"), "view-refresh", SP::SP_BrowserReload);
    tbWBHome = AddButton("tbWBHome", tr("Go Home|View Projects list and statistics in browser"), "go-home",
                         SP::SP_DirHomeIcon);
    edtWBURL = new QLineEdit(this);
    edtWBURL->setObjectName("edtWBURL");
    edtWBURL->setAccessibleName(tr("Browser address"));
    edtWBURL->setPlaceholderText(tr("Address of a page to show here"));
    edtWBURL->setClearButtonEnabled(true);

    // Until the first page, the pane tells a new user where to start.
    m_pages = new QStackedWidget(this);
    auto* hint = m_hint = new QLabel(tr("Type the address of a site above and press Download to copy it.\n"
                                        "Its files arrive in the Projects tab; Browse shows the copy here."),
                                     m_pages);
    hint->setObjectName("lblBrowserHint");
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);
    hint->setBackgroundRole(QPalette::Base);
    hint->setAutoFillBackground(true);
    m_pages->addWidget(hint);
    m_view = new QWebEngineView(m_pages);
    m_pages->addWidget(m_view);
    m_view->setObjectName("wbMain");
    m_view->setAccessibleName(tr("Page"));

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 2, 0);
    top->setSpacing(2);
    top->addWidget(m_bar);
    top->addWidget(edtWBURL, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(m_pages, 1);

    connect(btnExpandIB, &QAction::toggled, this, [this](bool down) {
        ShowExpandState(down);
        emit ExpandToggled(down);
    });
    connect(tbWBBack1, &QAction::triggered, this, &TBrowserPane::tbWBBack1Click);
    connect(tbWBForw1, &QAction::triggered, this, &TBrowserPane::tbWBForw1Click);
    connect(tbWBStop1, &QAction::triggered, m_view, &QWebEngineView::stop);
    connect(tbWBRefr1, &QAction::triggered, m_view, &QWebEngineView::reload);
    connect(tbWBHome, &QAction::triggered, this, &TBrowserPane::tbWBHomeClick);
    connect(edtWBURL, &QLineEdit::returnPressed, this, &TBrowserPane::GoToTypedAddress);
    connect(m_view, &QWebEngineView::loadStarted, this, [this] {
        m_loading = true;
        UpdateButtons();
    });
    connect(m_view, &QWebEngineView::loadFinished, this, [this] {
        m_loading = false;
        UpdateButtons();
    });
    connect(m_view, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
        edtWBURL->setText(url.toString());
        UpdateButtons();
    });
    connect(m_view->page(), &QWebEnginePage::linkHovered, this, &TBrowserPane::StatusText);
    UpdateButtons();
}

QAction* TBrowserPane::AddButton(const char* name, const QString& hint, const char* icon, int fallback) {
    QAction* action = m_bar->addAction(ThemeIcon(icon, static_cast<QStyle::StandardPixmap>(fallback)),
                                       hint.section('|', 0, 0));
    action->setObjectName(name);
    SetHint(action, hint);
    return action;
}

void TBrowserPane::Navigate(const QString& address) {
    edtWBURL->setText(address);
    m_pages->setCurrentWidget(m_view);
    m_view->setUrl(QUrl(address));
}

void TBrowserPane::ShowNotice(const QString& text) {
    edtWBURL->clear();
    m_hint->setText(text);
    m_hint->setAccessibleName(text);
    m_pages->setCurrentWidget(m_hint);
}

void TBrowserPane::tbWBBack1Click() { m_view->back(); }

void TBrowserPane::tbWBForw1Click() { m_view->forward(); }

void TBrowserPane::tbWBHomeClick() { Navigate(QString::fromStdString(ServerAddress())); }

void TBrowserPane::GoToTypedAddress() {
    std::string address = edtWBURL->text().trimmed().toStdString();
    if (address.empty()) return;
    NormalizeAddress(address);
    Navigate(QString::fromStdString(address));
}

// Back and Forward follow the page history; Stop is on exactly while a page loads.
void TBrowserPane::UpdateButtons() {
    QWebEngineHistory* history = m_view->history();
    tbWBBack1->setEnabled(history->canGoBack());
    tbWBForw1->setEnabled(history->canGoForward());
    tbWBStop1->setEnabled(m_loading);
    tbWBRefr1->setEnabled(!m_view->url().isEmpty());
}

void TBrowserPane::ShowExpandState(bool expanded) {
    SetHint(btnExpandIB, S(expanded ? 54 : 53));
    btnExpandIB->setIcon(expanded ? ThemeIcon("view-restore", QStyle::SP_TitleBarNormalButton)
                                  : ThemeIcon("view-fullscreen", QStyle::SP_TitleBarMaxButton));
}

}  // namespace quarrow::gui
