#pragma once
// "Log In in Browser...": a login in a site, in the browser pane, whose
// cookies become a Project's session (engine/queue/project_session.h), so
// that its downloads see the pages a logged-in reader sees. The pane opens
// the Project's start address in the login profile (login_profile.h) under
// a bar with Done and Cancel. Done keeps the cookies of the Project's
// servers (session_cookies.h) in the Project's session file, or removes the
// file when none are left (the user logged out); Cancel, or browsing
// elsewhere, leaves the session as it was.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace quarrow {
class TDClass;
}

namespace quarrow::gui {

class TBrowserCommands;
class TLoginProfile;

class TLoginCommands : public QObject {
    Q_OBJECT
public:
    TLoginCommands(TBrowserCommands& browser, QObject* parent);
    ~TLoginCommands() override;

    // Opens the Project's start address for a login in the pane (shown for it).
    void LogIn(const TDClass& project);
    // The profile, made at the first login.
    TLoginProfile* profile() const { return m_profile; }

    // What came of Done, for the status bar and the log.
    std::function<void(const QString& line)> Report;

private:
    void Done();
    void Cancelled();

    TBrowserCommands& m_browser;
    TLoginProfile* m_profile = nullptr;
    bool m_paneConnected = false;
    // The Project as it was when the login began: it may change or go meanwhile.
    std::unique_ptr<TDClass> m_project;
};

}  // namespace quarrow::gui
