/*
 * Builds the browser pane as a toolbar and address field above a stack that holds a hint label,
 * the pane's own web view and, during a login, a second view on a login profile. CurrentView picks
 * the login view while one exists, else the own view. Every toolbar action, the button state and
 * the address field go through CurrentView, so they act on the page the user sees. Navigate,
 * ShowNotice and a second BeginLogin each emit LoginCancelled and call EndLogin first, so at most
 * one login view exists. EndLogin deletes the login view at once and returns to the own page, or
 * to the hint when that page never had an address.
 */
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
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace quarrow::gui {

namespace {

// Turns an entry of the program's string table, chosen by its number, into a QString.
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
    // ShowExpandState later swaps this hint and icon for the other state's pair whenever the
    // button toggles.
    btnExpandIB = AddButton("btnExpandIB", S(53), "view-fullscreen", SP::SP_TitleBarMaxButton);
    // Checkable, so that toggled carries down or up, and that state drives both the icon and
    // ExpandToggled.
    btnExpandIB->setCheckable(true);
    m_bar->addSeparator();
    // Each hint is "caption|tooltip"; AddButton shows the part before "|" as the action's text and
    // hands the whole hint to SetHint.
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
    // The hint is added to the stack first, so it is what shows until a page, a notice or a login
    // view is made current.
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
    CreateLoginBar();
    layout->addWidget(m_loginBar);
    layout->addWidget(m_pages, 1);

    // The icon and hint change before the signal goes out, so listeners find the button already
    // showing its new state.
    connect(btnExpandIB, &QAction::toggled, this, [this](bool down) {
        ShowExpandState(down);
        emit ExpandToggled(down);
    });
    connect(tbWBBack1, &QAction::triggered, this, &TBrowserPane::tbWBBack1Click);
    connect(tbWBForw1, &QAction::triggered, this, &TBrowserPane::tbWBForw1Click);
    // Stop and Refresh act on CurrentView, so during a login they stop or reload the login page,
    // not the hidden own page.
    connect(tbWBStop1, &QAction::triggered, this, [this] { CurrentView()->stop(); });
    connect(tbWBRefr1, &QAction::triggered, this, [this] { CurrentView()->reload(); });
    connect(tbWBHome, &QAction::triggered, this, &TBrowserPane::tbWBHomeClick);
    connect(edtWBURL, &QLineEdit::returnPressed, this, &TBrowserPane::GoToTypedAddress);
    // The login view is followed in BeginLogin instead. With no URL yet, this first UpdateButtons
    // leaves Back, Forward, Stop and Refresh disabled.
    FollowView(m_view);
    UpdateButtons();
}

// The toolbar and the address field follow whichever view the pane shows.
void TBrowserPane::FollowView(QWebEngineView* view) {
    // Each handler ignores a view that is not current: the hidden own view may still load during a
    // login, and without the check its URL would overwrite the address field and its load state
    // would drive the buttons.
    connect(view, &QWebEngineView::loadStarted, this, [this, view] {
        if (view != CurrentView()) return;
        m_loading = true;
        UpdateButtons();
    });
    connect(view, &QWebEngineView::loadFinished, this, [this, view] {
        if (view != CurrentView()) return;
        m_loading = false;
        UpdateButtons();
    });
    connect(view, &QWebEngineView::urlChanged, this, [this, view](const QUrl& url) {
        if (view != CurrentView()) return;
        edtWBURL->setText(url.toString());
        UpdateButtons();
    });
    connect(view->page(), &QWebEnginePage::linkHovered, this, &TBrowserPane::StatusText);
}

// The bar starts hidden; BeginLogin shows it and EndLogin hides it again.
void TBrowserPane::CreateLoginBar() {
    m_loginBar = new QWidget(this);
    m_loginBar->setObjectName("pnlLogin");
    m_loginBar->setAccessibleName(tr("Login"));
    m_loginBar->setBackgroundRole(QPalette::ToolTipBase);
    m_loginBar->setAutoFillBackground(true);
    m_loginText = new QLabel(m_loginBar);
    m_loginText->setObjectName("lblLogin");
    m_loginText->setWordWrap(true);
    m_loginText->setForegroundRole(QPalette::ToolTipText);
    // No mnemonic: Alt+D opens the Download menu. Tab from the address reaches it.
    m_loginDone = new QPushButton(tr("Done"), m_loginBar);
    m_loginDone->setObjectName("btnLoginDone");
    m_loginDone->setAccessibleName(tr("Done"));
    m_loginDone->setToolTip(tr("Keep this login for the Project's downloads"));
    m_loginCancel = new QPushButton(tr("&Cancel"), m_loginBar);
    m_loginCancel->setObjectName("btnLoginCancel");
    m_loginCancel->setAccessibleName(tr("Cancel login"));
    m_loginCancel->setToolTip(tr("Close the login and leave the Project's session as it was"));
    auto* row = new QHBoxLayout(m_loginBar);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(m_loginText, 1);
    row->addWidget(m_loginDone);
    row->addWidget(m_loginCancel);
    m_loginBar->hide();
    // Tab goes from the address field to Done, then Cancel.
    setTabOrder(edtWBURL, m_loginDone);
    setTabOrder(m_loginDone, m_loginCancel);
    connect(m_loginDone, &QPushButton::clicked, this, &TBrowserPane::LoginDone);
    connect(m_loginCancel, &QPushButton::clicked, this, &TBrowserPane::LoginCancelled);
}

// The page is made on the given profile, so the login's cookies go to that profile and not to the
// own view's.
void TBrowserPane::BeginLogin(QWebEngineProfile* profile, const QString& address, const QString& project) {
    if (m_loginView) {
        emit LoginCancelled();
        EndLogin();
    }
    m_loginView = new QWebEngineView(m_pages);
    m_loginView->setObjectName("wbLogin");
    m_loginView->setAccessibleName(tr("Login page"));
    m_loginView->setPage(new QWebEnginePage(profile, m_loginView));
    m_pages->addWidget(m_loginView);
    m_pages->setCurrentWidget(m_loginView);
    // Followed after becoming current, so its first loadStarted already passes the current-view
    // check.
    FollowView(m_loginView);
    const QString text = tr("Log in as usual, then press Done. The Project \"%1\" keeps this login.").arg(project);
    m_loginText->setText(text);
    m_loginText->setAccessibleName(text);
    m_loginBar->show();
    // The address is shown at once, before urlChanged arrives from the login view.
    edtWBURL->setText(address);
    m_loginView->setUrl(QUrl(address));
    UpdateButtons();
}

void TBrowserPane::EndLogin() {
    if (!m_loginView) return;
    m_loginBar->hide();
    // The pointer is cleared before the delete, so CurrentView, UpdateButtons and the view checks
    // see the own view from here on.
    QWebEngineView* view = m_loginView;
    m_loginView = nullptr;
    m_pages->removeWidget(view);
    // The page goes before its profile may: at once, not at the next turn of the loop.
    delete view;
    // An own view that never loaded has an empty URL, so the hint or the last notice shows instead
    // of a blank page.
    m_pages->setCurrentWidget(m_view->url().isEmpty() ? static_cast<QWidget*>(m_hint) : m_view);
    edtWBURL->setText(m_view->url().isEmpty() ? QString() : m_view->url().toString());
    // The login view's loadFinished will not come after its deletion, so a load it left running
    // must not keep Stop enabled.
    m_loading = false;
    UpdateButtons();
}

QWebEngineView* TBrowserPane::CurrentView() const { return m_loginView ? m_loginView : m_view; }

QAction* TBrowserPane::AddButton(const char* name, const QString& hint, const char* icon, int fallback) {
    QAction* action = m_bar->addAction(ThemeIcon(icon, static_cast<QStyle::StandardPixmap>(fallback)),
                                       hint.section('|', 0, 0));
    action->setObjectName(name);
    SetHint(action, hint);
    return action;
}

void TBrowserPane::Navigate(const QString& address) {
    // Browsing elsewhere leaves a login under way as it was.
    if (m_loginView) {
        emit LoginCancelled();
        EndLogin();
    }
    edtWBURL->setText(address);
    // The own view becomes current at once, so a hint or notice gives way even before the page
    // starts loading.
    m_pages->setCurrentWidget(m_view);
    m_view->setUrl(QUrl(address));
}

// Only what shows changes: the own view keeps its page and history, and Back, Forward and Refresh
// still act on it.
void TBrowserPane::ShowNotice(const QString& text) {
    if (m_loginView) {
        emit LoginCancelled();
        EndLogin();
    }
    edtWBURL->clear();
    m_hint->setText(text);
    m_hint->setAccessibleName(text);
    m_pages->setCurrentWidget(m_hint);
}

void TBrowserPane::tbWBBack1Click() { CurrentView()->back(); }

void TBrowserPane::tbWBForw1Click() { CurrentView()->forward(); }

void TBrowserPane::tbWBHomeClick() { Navigate(QString::fromStdString(ServerAddress())); }

// Text that is blank once trimmed, such as "   ", is ignored; any other text goes through
// NormalizeAddress before it is opened.
void TBrowserPane::GoToTypedAddress() {
    std::string address = edtWBURL->text().trimmed().toStdString();
    if (address.empty()) return;
    NormalizeAddress(address);
    // During a login the typed address opens in the login page.
    if (m_loginView) m_loginView->setUrl(QUrl(QString::fromStdString(address)));
    else Navigate(QString::fromStdString(address));
}

// Back and Forward follow the page history; Stop is on exactly while a page loads.
void TBrowserPane::UpdateButtons() {
    QWebEngineView* view = CurrentView();
    QWebEngineHistory* history = view->history();
    tbWBBack1->setEnabled(history->canGoBack());
    tbWBForw1->setEnabled(history->canGoForward());
    tbWBStop1->setEnabled(m_loading);
    // Refresh needs an address to load again, so a view without one, as at the start, leaves it
    // disabled.
    tbWBRefr1->setEnabled(!view->url().isEmpty());
}

void TBrowserPane::ShowExpandState(bool expanded) {
    // One table entry serves as the hint for each state, chosen by expanded.
    SetHint(btnExpandIB, S(expanded ? 54 : 53));
    btnExpandIB->setIcon(expanded ? ThemeIcon("view-restore", QStyle::SP_TitleBarNormalButton)
                                  : ThemeIcon("view-fullscreen", QStyle::SP_TitleBarMaxButton));
}

}  // namespace quarrow::gui
