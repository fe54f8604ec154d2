// quarrow-cli with a cookies file: get --load-cookies copies a site behind
// its login with the session a browser left (cookies.txt as curl writes it),
// the session stays the Project's for a later start, --save-cookies writes
// the run's session cookies readable by the owner only (session cookies with
// --keep-session-cookies), and a cookies file that cannot be read is a usage
// error. A cookie never shows on the terminal.
#include "support/cli_run.h"
#include "support/login_site.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>

using namespace quarrow;
using quarrow::test::CliRun;
using quarrow::test::LoginSite;
using quarrow::test::runCli;

namespace {

struct Run {
    test::TempHome home;
    QTemporaryDir download;
    QTemporaryDir tmp;
    LoginSite site;
    QString dl() const { return download.path(); }
    QString file(const QString& name) const { return tmp.path() + "/" + name; }
    QString url(const char* path) const { return QString::fromStdString(site.url(path)); }
    std::string stored(const char* path) const {
        return dl().toStdString() + "/127.0.0.1+" + std::to_string(site.port()) + path;
    }
    CliRun cli(QStringList args) const {
        args.prepend(QString::fromStdString(home.path()));
        args.prepend("--home");
        return runCli(args, tmp.path());
    }
    // A cookies.txt as curl writes it after the login, the session cookie on an #HttpOnly_ line.
    bool writeCookies(const std::string& sid) const {
        return test::writeAll(file("cookies.txt").toStdString(),
                              QByteArray("# Netscape HTTP Cookie File\n# https://curl.se/docs/http-cookies.html\n\n"
                                         "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\t") +
                                  QByteArray::fromStdString(sid) + "\n");
    }
};

}  // namespace

class TestCliCookies : public QObject {
    Q_OBJECT

private slots:
    void loadedCookiesCopyThePagesBehindTheLogin() {
        Run r;
        QVERIFY(r.site.start());
        const std::string sid = r.site.login();
        QVERIFY(!sid.empty());
        QVERIFY(r.writeCookies(sid));
        QVERIFY(test::writeSettings(r.home.path(), r.dl()));

        const CliRun get = r.cli({"get", r.url("/index.html"), "-l", "5", "-q", "--load-cookies", r.file("cookies.txt")});
        QVERIFY2(get.status == 0, qPrintable(get.out + get.err));
        for (const char* page : {"/index.html", "/a.html", "/b.html", "/c.html"})
            QVERIFY2(test::readAll(r.stored(page)).contains("<h1>"), page);
        QVERIFY(r.site.requests().filter("/logout").isEmpty());
        QVERIFY(r.site.requests().filter("sign-out").isEmpty());
        QVERIFY(!(get.out + get.err).contains(QString::fromStdString(sid)));

        // The session is the Project's now: a later start needs no cookies file.
        const QStringList sessions = QDir(QString::fromStdString(r.home.path()) + "/sessions").entryList(QDir::Files);
        QCOMPARE(sessions.size(), 1);
        const CliRun start = r.cli({"start", "Default/all", "-q"});
        QVERIFY2(start.status == 0, qPrintable(start.out + start.err));
        QCOMPARE(r.site.requests().filter("GET /login").size(), 1);  // the test's own login
        QCOMPARE(r.site.requests().filter("GET /c.html").size(), 2);
    }

    // Session cookies only with --keep-session-cookies, as wget writes them.
    void savedCookies_data() {
        QTest::addColumn<bool>("keepSession");
        QTest::newRow("without session cookies") << false;
        QTest::newRow("with session cookies") << true;
    }
    void savedCookies() {
        QFETCH(bool, keepSession);
        Run r;
        QVERIFY(r.site.start());
        const std::string sid = r.site.login();
        QVERIFY(!sid.empty());
        QVERIFY(r.writeCookies(sid));
        QVERIFY(test::writeSettings(r.home.path(), r.dl()));

        QStringList args{"get", r.url("/index.html"), "-q", "--load-cookies", r.file("cookies.txt"), "--save-cookies",
                         r.file("out.txt")};
        if (keepSession) args << "--keep-session-cookies";
        const CliRun get = r.cli(args);
        QVERIFY2(get.status == 0, qPrintable(get.out + get.err));
        struct stat info {};
        QCOMPARE(::stat(r.file("out.txt").toLocal8Bit().constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        const QByteArray saved = test::readAll(r.file("out.txt").toStdString());
        QVERIFY(saved.startsWith("# Netscape HTTP Cookie File"));
        QCOMPARE(saved.contains("#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\t" + QByteArray::fromStdString(sid)),
                 keepSession);
    }

    void unreadableCookiesFileIsAUsageError() {
        Run r;
        const CliRun get = r.cli({"get", "http://127.0.0.1:9/", "--load-cookies", r.file("missing.txt")});
        QCOMPARE(get.status, 2);
        QVERIFY2(get.err.contains("--load-cookies") && get.err.contains(r.file("missing.txt")), qPrintable(get.err));
    }
};

QTEST_GUILESS_MAIN(TestCliCookies)
#include "test_cli_cookies.moc"
