#pragma once
// The internal browser pane: a toolbar (expand, Back, Forward, Stop,
// Refresh, Home), the address field beside it and the embedded browser.
// For a login in a site, the pane shows a page of the login profile
// instead, under a bar that says what to do and holds Done and Cancel.
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QWebEngineProfile;
class QStackedWidget;
class QToolBar;
class QWebEngineView;

namespace quarrow::gui {

class TBrowserPane : public QWidget {
    Q_OBJECT
public:
    explicit TBrowserPane(QWidget* parent = nullptr);

    // Goes to address; what goes wrong shows in the page.
    void Navigate(const QString& address);
    // Shows a notice where pages show (nothing to browse), without an address.
    void ShowNotice(const QString& text);
    void tbWBBack1Click();
    void tbWBForw1Click();
    // The Project list page of the local web server, whether or not the
    // HTTPStart setting is on.
    void tbWBHomeClick();

    // Shows address in a page of profile under the login bar, until
    // LoginDone or LoginCancelled; a login under way is cancelled first.
    void BeginLogin(QWebEngineProfile* profile, const QString& address, const QString& project);
    // Back to the pane's own page; the login page goes.
    void EndLogin();
    bool LoggingIn() const { return m_loginView != nullptr; }

    QWebEngineView* view() const { return m_view; }
    // The login page's view while a login is under way, else none.
    QWebEngineView* loginView() const { return m_loginView; }
    QWidget* loginBar() const { return m_loginBar; }
    QLineEdit* addressField() const { return edtWBURL; }
    QToolBar* toolbar() const { return m_bar; }
    QAction* expandAction() const { return btnExpandIB; }

signals:
    // The expand button went down (true) or up.
    void ExpandToggled(bool expanded);
    // What the page says about the link under the pointer; empty when nothing.
    void StatusText(const QString& text);
    // Done or Cancel on the login bar; the pane still shows the login page.
    void LoginDone();
    void LoginCancelled();

private:
    QAction* AddButton(const char* name, const QString& hint, const char* icon, int fallback);
    void UpdateButtons();
    void ShowExpandState(bool expanded);
    void GoToTypedAddress();
    void CreateLoginBar();
    void FollowView(QWebEngineView* view);
    // The login page while a login is under way, else the pane's own.
    QWebEngineView* CurrentView() const;

    QStackedWidget* m_pages = nullptr;
    QLabel* m_hint = nullptr;  // the first hint, or a notice
    QWebEngineView* m_view = nullptr;
    QWebEngineView* m_loginView = nullptr;
    QWidget* m_loginBar = nullptr;
    QLabel* m_loginText = nullptr;
    QPushButton *m_loginDone = nullptr, *m_loginCancel = nullptr;
    QToolBar* m_bar = nullptr;
    QLineEdit* edtWBURL = nullptr;
    QAction *btnExpandIB = nullptr, *tbWBBack1 = nullptr, *tbWBForw1 = nullptr, *tbWBStop1 = nullptr,
            *tbWBRefr1 = nullptr, *tbWBHome = nullptr;
    bool m_loading = false;
};

}  // namespace quarrow::gui
