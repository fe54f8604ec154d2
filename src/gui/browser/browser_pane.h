#pragma once
// The internal browser pane: a toolbar (expand, Back, Forward, Stop,
// Refresh, Home), the address field beside it and the embedded browser.
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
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

    QWebEngineView* view() const { return m_view; }
    QLineEdit* addressField() const { return edtWBURL; }
    QToolBar* toolbar() const { return m_bar; }
    QAction* expandAction() const { return btnExpandIB; }

signals:
    // The expand button went down (true) or up.
    void ExpandToggled(bool expanded);
    // What the page says about the link under the pointer; empty when nothing.
    void StatusText(const QString& text);

private:
    QAction* AddButton(const char* name, const QString& hint, const char* icon, int fallback);
    void UpdateButtons();
    void ShowExpandState(bool expanded);
    void GoToTypedAddress();

    QStackedWidget* m_pages = nullptr;
    QLabel* m_hint = nullptr;  // the first hint, or a notice
    QWebEngineView* m_view = nullptr;
    QToolBar* m_bar = nullptr;
    QLineEdit* edtWBURL = nullptr;
    QAction *btnExpandIB = nullptr, *tbWBBack1 = nullptr, *tbWBForw1 = nullptr, *tbWBStop1 = nullptr,
            *tbWBRefr1 = nullptr, *tbWBHome = nullptr;
    bool m_loading = false;
};

}  // namespace quarrow::gui
