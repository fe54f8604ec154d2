/*
 * Runs a login in the browser pane for one Project. LogIn shows the pane, makes the login profile
 * at the first use, connects the pane's Done and Cancel signals once and keeps a copy of the
 * Project. Done writes that Project's cookies to its session file and reports what came of it;
 * Cancelled only drops the copy. Both end the login in the pane.
 */
#include "gui/browser/login_commands.h"

#include "engine/queue/project_session.h"
#include "gui/browser/browser_commands.h"
#include "gui/browser/browser_pane.h"
#include "gui/browser/login_profile.h"
#include "gui/browser/session_cookies.h"
#include "projects/project.h"

namespace quarrow::gui {

TLoginCommands::TLoginCommands(TBrowserCommands& browser, QObject* parent) : QObject(parent), m_browser(browser) {}

TLoginCommands::~TLoginCommands() = default;

void TLoginCommands::LogIn(const TDClass& project) {
    TBrowserPane* pane = m_browser.ShowPane();
    if (!m_profile) m_profile = new TLoginProfile(this);
    // Connected once: the pane lives as long as the window.
    if (!m_paneConnected) {
        m_paneConnected = true;
        connect(pane, &TBrowserPane::LoginDone, this, &TLoginCommands::Done);
        connect(pane, &TBrowserPane::LoginCancelled, this, &TLoginCommands::Cancelled);
    }
    pane->BeginLogin(m_profile->profile(), QString::fromStdString(project.URL), QString::fromStdString(project.Caption));
    // The copy is taken after BeginLogin. BeginLogin may emit LoginCancelled for a login already
    // under way, and Cancelled would then reset a copy made earlier.
    m_project = std::make_unique<TDClass>();
    m_project->Assign(project);
}

void TLoginCommands::Done() {
    TBrowserPane* pane = m_browser.pane();
    // Without a copy, no login is under way and Done does nothing.
    if (!m_project || !pane) return;
    const TCookieJar jar = SessionCookiesFor(*m_project, m_profile->Cookies());
    const QString caption = QString::fromStdString(m_project->Caption);
    const int iid = m_project->IID;
    // For example, a count of 0 after a successful write gives the "Not logged in" line.
    const size_t count = jar.Cookies().size();
    QString line;
    if (!WriteProjectSession(iid, jar))
        line = tr("The login for Project \"%1\" could not be kept in %2.")
                   .arg(caption, QString::fromStdString(ProjectSessionFile(iid)));
    else if (count == 0)
        line = tr("Not logged in: no cookies kept for Project \"%1\"; its downloads use no session.").arg(caption);
    else
        line = (count == 1 ? tr("Logged in: 1 cookie kept for Project \"%1\".").arg(caption)
                           : tr("Logged in: %1 cookies kept for Project \"%2\".").arg(count).arg(caption));
    // The copy goes before EndLogin, so a later Done finds nothing to do.
    m_project.reset();
    pane->EndLogin();
    if (Report) Report(line);
}

void TLoginCommands::Cancelled() {
    m_project.reset();
    if (TBrowserPane* pane = m_browser.pane()) pane->EndLogin();
}

}  // namespace quarrow::gui
