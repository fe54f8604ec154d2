// A login in the browser pane for a Project of a site readable only when
// logged in, as a user makes it: "Log In in Browser..." from the Project's
// pop-up menu, the site's own login form filled in the pane, Done on the
// bar above the page. The Project's session file then holds the site's
// HttpOnly session cookie; the login profile keeps it for the next window;
// a logout in the pane followed by Done removes the session. The Project's
// download from the window then reads the pages as the logged-in user.
#include "engine/queue/project_session.h"
#include "engine/queue/queue_manager.h"
#include "gui/browser/browser_commands.h"
#include "gui/browser/browser_pane.h"
#include "gui/browser/login_commands.h"
#include "gui/browser/login_profile.h"
#include "gui/browser/session_cookies.h"
#include "gui/dialogs/project_properties_dialog.h"
#include "gui/projects/project_tree_model.h"
#include "gui/projects/project_tree_view.h"
#include "gui/shell/main_form.h"
#include "projects/folder.h"
#include "projects/project.h"
#include "shell/program_session.h"
#include "support/cli_run.h"
#include "support/screenshot.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <sys/stat.h>

using namespace quarrow;

namespace {

// The fixture's site behind a form login, on a port of the system's choosing,
// with its log of request lines.
class LoginSite {
public:
    ~LoginSite() {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool start() {
        m_process.start("/usr/bin/python3",
                        {QStringLiteral(QUARROW_FIXTURES) + "/login_site/login-server.py", logFile()});
        if (!m_process.waitForStarted(10000)) return false;
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(20000)) return false;
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("PORT ")) return false;
        m_port = line.mid(5).toInt();
        return m_port > 0;
    }
    QString address(const QString& path) const { return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    QString logFile() const { return m_dir.filePath("requests.log"); }
    QStringList requests() const { return QString::fromUtf8(test::readAll(logFile().toStdString())).split('\n'); }
    int port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// A loopback port free now, for the window's local web server.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return 0;
    return probe.serverPort();
}

// A data directory whose one Project (IID 1) copies the site, and the window over it.
struct LoginWindow {
    test::TempHome home;
    QTemporaryDir download;
    std::unique_ptr<ProgramSession> session;
    std::unique_ptr<gui::TMainForm> form;
    TDClass* project = nullptr;

    bool open(const LoginSite& site) {
        const QString port = QString::number(freePort(), 16).rightJustified(8, '0');
        if (!test::writeSettings(home.path(), download.path(),
                                 "\"Splash Window\"=dword:00000000\r\n\"ShowOnStart\"=dword:00000000\r\n"
                                 "\"HTTPPort\"=dword:" + port + "\r\n") ||
            !test::writeOneProjectDatabase(home.path(), download.path(),
                                           {"URL=" + site.address("/index.html"), "Lev=5"}))
            return false;
        reopen();
        return project != nullptr;
    }
    // A new window over the same data directory, as after a restart.
    void reopen() {
        form.reset();
        session.reset();
        session = std::make_unique<ProgramSession>();
        session->Start();
        project = nullptr;
        for (const auto& folder : session->tree().Folders)
            folder->ForEachNode([&](TDVClass& node) {
                if (!project) project = dynamic_cast<TDClass*>(&node);
            });
        form = std::make_unique<gui::TMainForm>(*session);
        form->resize(1100, 760);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    ~LoginWindow() {
        if (form) form->SetCloseIdleLimit(0);
        form.reset();
    }

    gui::ProjectTreeView* tree() const { return form->findChild<gui::ProjectTreeView*>("PrTree"); }
    gui::TBrowserPane* pane() const { return form->browserCommands()->pane(); }
    QWebEngineView* loginView() const { return pane() ? pane()->loginView() : nullptr; }
    QString loginPath() const { return loginView() ? loginView()->url().path() : QString(); }

    // Right-clicks the Project as a user does and chooses the item of the pop-up menu.
    void choose(const QString& item) {
        const QModelIndex index = tree()->projectModel()->IndexOf(project);
        tree()->scrollTo(index);
        const QPoint at = tree()->visualRect(index).center();
        QString chosen;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            look.stop();
            for (QAction* action : menu->actions())
                if (action->isVisible() && action->isEnabled() && QString(action->text()).remove('&') == item) {
                    chosen = item;
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    return;
                }
            menu->close();
        });
        look.start(5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree()->viewport(), &event);
        QCOMPARE(chosen, item);
    }

    // Runs a script in the login page and waits for its result.
    QVariant run(const QString& script) {
        QVariant result;
        bool done = false;
        loginView()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 20000)) qWarning("no answer from the page to %s", qPrintable(script));
        return result;
    }

    // Logs in with the site's form, as the user types it in the pane.
    void logInThroughTheForm() {
        QVERIFY(loginView());
        QTRY_COMPARE_WITH_TIMEOUT(loginPath(), QString("/login"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(run("document.getElementById('go') !== null").toBool(), 60000);
        run("document.getElementById('user').value = 'reader';"
            "document.getElementById('password').value = 'secret';"
            "document.getElementById('go').click(); true");
        QTRY_COMPARE_WITH_TIMEOUT(loginPath(), QString("/index.html"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(run("document.body && document.body.innerText.indexOf('Index') >= 0").toBool(), 60000);
    }

    // Tab from the address field reaches Done; Space presses it.
    void pressDoneByKeyboard() {
        // The offscreen platform leaves no window active after a pop-up menu.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        pane()->addressField()->setFocus();
        QTRY_VERIFY(pane()->addressField()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), pane()->findChild<QWidget*>("btnLoginDone"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    }

    void pressDone() {
        auto* done = pane()->findChild<QPushButton*>("btnLoginDone");
        QVERIFY(done && done->isVisible());
        QTest::mouseClick(done, Qt::LeftButton);
    }

    QString statusText() const { return form->statusBar()->currentMessage(); }
};

// The permission bits of a file or folder.
unsigned modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

// The session file's cookies of that name.
QList<TCookie> sessionCookies(int iid, const std::string& name) {
    QList<TCookie> found;
    const TCookieJar jar = ReadProjectSession(iid);
    for (const TCookie& c : jar.Cookies())
        if (c.Name == name) found << c;
    return found;
}

// The cookies a profile over the data directory's login storage holds.
QStringList storedLoginCookies() {
    gui::TLoginProfile profile;
    QStringList names;
    for (const QNetworkCookie& c : profile.Cookies())
        names << QString::fromUtf8(c.name()) + (c.isHttpOnly() ? " HttpOnly" : "") + " " + c.domain();
    return names;
}

}  // namespace

class TestLoginSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }

    void loginInThePaneBecomesTheProjectsSession() {
        LoginSite site;
        QVERIFY(site.start());
        LoginWindow w;
        QVERIFY(w.open(site));
        QVERIFY(!HasProjectSession(w.project->IID));

        w.choose("Log In in Browser...");
        QVERIFY(w.pane() && w.pane()->isVisible());
        QWidget* bar = w.pane()->loginBar();
        QVERIFY(bar->isVisible());
        QVERIFY(bar->findChild<QLabel*>("lblLogin")->text().startsWith("Log in as usual, then press Done"));
        for (QWidget* control : bar->findChildren<QWidget*>())
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        w.logInThroughTheForm();
        test::saveScreenshot(w.form.get(), "login-pane");
        // The profile's storage is the user's alone.
        QCOMPARE(modeOf(gui::TLoginProfile::StoragePath()), 0700u);

        w.pressDoneByKeyboard();
        QVERIFY(!w.pane()->loginBar()->isVisible());
        QVERIFY(!w.loginView());
        const QList<TCookie> sid = sessionCookies(w.project->IID, "sid");
        QCOMPARE(sid.size(), 1);
        QVERIFY(sid[0].HttpOnly);
        QCOMPARE(sid[0].Domain, std::string("127.0.0.1"));
        QCOMPARE(sid[0].Expires, int64_t(0));
        QVERIFY(w.statusText().startsWith("Logged in: 1 cookie kept for Project \"Site\"."));
        QVERIFY2(!w.statusText().contains(QString::fromStdString(sid[0].Value)), qPrintable(w.statusText()));
        QCOMPARE(modeOf(QString::fromStdString(ProjectSessionFile(w.project->IID))), 0600u);
        QVERIFY(w.tree()->projectModel()->IndexOf(w.project).data(Qt::ToolTipRole).toString().contains(
            "Logged in: this Project's downloads use the session of a login in the browser"));
        const std::string value = sid[0].Value;

        // Cancel leaves the session as it was, whatever the pane did meanwhile.
        w.choose("Log In in Browser...");
        QTRY_COMPARE_WITH_TIMEOUT(w.loginPath(), QString("/index.html"), 60000);
        w.loginView()->setUrl(QUrl(site.address("/logout")));
        QTRY_COMPARE_WITH_TIMEOUT(w.loginPath(), QString("/login"), 60000);
        QTest::mouseClick(w.pane()->findChild<QPushButton*>("btnLoginCancel"), Qt::LeftButton);
        QVERIFY(!w.loginView());
        QCOMPARE(sessionCookies(w.project->IID, "sid").value(0).Value, value);

        // The site's logout above ended its session (the cookie stays, dead):
        // log in again. A new window over the same data directory, as after a
        // restart, still has that login.
        w.choose("Log In in Browser...");
        w.logInThroughTheForm();
        w.pressDone();
        const std::string second = sessionCookies(w.project->IID, "sid").value(0).Value;
        QVERIFY(!second.empty() && second != value);
        w.reopen();
        const QStringList stored = storedLoginCookies();
        QVERIFY2(stored.contains("sid HttpOnly 127.0.0.1"), qPrintable(stored.join(';')));
        // The browser kept it too: the login page opens on the site's pages, and Done keeps the same cookie.
        w.choose("Log In in Browser...");
        QTRY_COMPARE_WITH_TIMEOUT(w.loginPath(), QString("/index.html"), 60000);
        w.pressDone();
        QVERIFY(w.statusText().startsWith("Logged in: 1 cookie kept for Project \"Site\"."));
        QCOMPARE(sessionCookies(w.project->IID, "sid").value(0).Value, second);

        // A logout in the pane, then Done: nothing of the site is left, the
        // session goes. (The fixture's logout ends its session and leaves the
        // cookie; many sites remove it, as done here.)
        w.choose("Log In in Browser...");
        QTRY_COMPARE_WITH_TIMEOUT(w.loginPath(), QString("/index.html"), 60000);
        w.loginView()->page()->profile()->cookieStore()->deleteCookie(QNetworkCookie("sid"), QUrl(site.address("/")));
        QTRY_VERIFY_WITH_TIMEOUT(w.form->loginCommands()->profile()->Cookies().isEmpty(), 20000);
        w.pressDone();
        QVERIFY(!HasProjectSession(w.project->IID));
        QVERIFY(!QFile::exists(QString::fromStdString(ProjectSessionFile(w.project->IID))));
        QVERIFY(w.statusText().startsWith("Not logged in"));
    }

    // Which of the profile's cookies Done keeps for a Project of
    // http://www.example.org/: the start host's and a parent domain's, and
    // those of the servers its server filter names.
    void sessionKeepsTheProjectsServersCookies_data() {
        QTest::addColumn<int>("servers");  // RSrvsBx: 0 all, 1 this server, 3 this domain, 2 custom
        QTest::addColumn<QStringList>("include");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("all servers: the start host's") << 0 << QStringList{} << QStringList{"host", "parent", "org"};
        QTest::newRow("this server: the same") << 1 << QStringList{} << QStringList{"host", "parent", "org"};
        QTest::newRow("this domain: its other hosts too") << 3 << QStringList{}
                                                         << QStringList{"host", "parent", "org", "cdn", "suffix"};
        QTest::newRow("custom: the hosts it includes") << 2 << QStringList{"auth.example.net"}
                                                       << QStringList{"host", "parent", "org", "auth"};
        QTest::newRow("custom without includes: the start host's") << 2 << QStringList{}
                                                                     << QStringList{"host", "parent", "org"};
    }

    void sessionKeepsTheProjectsServersCookies() {
        QFETCH(int, servers);
        QFETCH(QStringList, include);
        QFETCH(QStringList, kept);
        TDClass project;
        project.ResetToDefaults();
        project.URL = "http://www.example.org/forum/";
        project.RSrvsBx = servers;
        for (const QString& host : include) project.RSrvsIn.push_back(host.toStdString());
        const auto cookie = [](const char* name, const char* domain) {
            QNetworkCookie c(name, "v");
            c.setDomain(domain);
            return c;
        };
        const QList<QNetworkCookie> profile = {
            cookie("host", "www.example.org"),  cookie("parent", ".example.org"), cookie("org", ".www.example.org"),
            cookie("cdn", "cdn.example.org"),   cookie("other", "www.example.com"),
            cookie("auth", "auth.example.net"), cookie("suffix", ".ww.example.org"),
        };
        QStringList names;
        const TCookieJar jar = gui::SessionCookiesFor(project, profile);
        for (const TCookie& c : jar.Cookies()) names << QString::fromStdString(c.Name);
        QCOMPARE(names, kept);
    }

    // After the login, the Project's download from the window sees the pages
    // a logged-in reader sees, and follows no address that would end the
    // session (the pages' "Log out" and "Sign out here too" links).
    void downloadUsesTheLoginSession() {
        LoginSite site;
        QVERIFY(site.start());
        LoginWindow w;
        QVERIFY(w.open(site));
        w.choose("Log In in Browser...");
        w.logInThroughTheForm();
        w.pressDone();
        QVERIFY(HasProjectSession(w.project->IID));

        w.tree()->setCurrentIndex(w.tree()->projectModel()->IndexOf(w.project));
        QAction* start = w.form->actions().miDStart;
        QVERIFY(start->isEnabled());
        start->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w.form->engine().Idle() && w.project->QueuedCount == 0, 60000);
        const QString root = w.download.path() + "/127.0.0.1+" + QString::number(site.port()) + "/";
        for (const char* page : {"index.html", "a.html", "b.html", "c.html"}) {
            const QByteArray stored = test::readAll((root + page).toStdString());
            QVERIFY2(stored.contains("Log out"), qPrintable(root + page + ": " + stored.left(200)));
        }
        const QStringList requests = site.requests();
        QVERIFY2(requests.filter("/logout").isEmpty() && requests.filter("/account/sign-out").isEmpty(),
                 qPrintable(requests.join(", ")));
    }

    // "Log In in Browser..." on the Passwords page keeps the dialog's changes
    // and opens the pane on the Project's start address.
    void propertiesDialogStartsTheLogin() {
        LoginSite site;
        QVERIFY(site.start());
        LoginWindow w;
        QVERIFY(w.open(site));
        w.tree()->setCurrentIndex(w.tree()->projectModel()->IndexOf(w.project));
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<gui::TdlgProp*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->SelectNode(gui::pnPasswords);
            auto* caption = dialog->findChild<QLineEdit*>("edtCaption");
            caption->setText("Course");
            auto* logIn = dialog->findChild<QPushButton*>("btnLogIn");
            QVERIFY(logIn && logIn->isVisible());
            QTest::mouseClick(logIn, Qt::LeftButton);
        });
        w.form->actions().miFProperties->trigger();
        QCOMPARE(QString::fromStdString(w.project->Caption), QString("Course"));
        QTRY_VERIFY(w.loginView());
        QTRY_COMPARE_WITH_TIMEOUT(w.loginPath(), QString("/login"), 60000);
        QVERIFY(w.pane()->loginBar()->findChild<QLabel*>("lblLogin")->text().contains("\"Course\""));
    }
};

QTEST_MAIN(TestLoginSession)
#include "test_login_session.moc"
