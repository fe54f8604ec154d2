// One window per user and data directory: a second start of the program
// hands its command line (here an address) to the running window and ends
// with status 0; the first copy downloads the address, and SIGTERM closes
// it as the user would, saving the database.
#include "gui/shell/single_instance.h"
#include "support/cli_run.h"
#include "support/local_listener.h"
#include "support/servers.h"

#include <QProcess>
#include <QtTest>

#include <thread>

using namespace quarrow;

namespace {

void startWindow(QProcess& process, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QUARROW_GUI, args);
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondCopyHandsOverItsCommandLine() {
        test::TempHome home;
        QTemporaryDir download;
        test::NginxServer nginx;
        nginx.writeFile("index.html", "<html><body><a href=\"a.html\">A</a></body></html>");
        nginx.writeFile("a.html", "<html><body>A</body></html>");
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
        QVERIFY(test::writeSettings(home.path(), download.path(), "\"Splash Window\"=dword:00000000\r\n"));
        const QString server = gui::SingleInstance(QString::fromStdString(home.path())).ServerName();

        QProcess first;
        startWindow(first, {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(test::listening(server) || first.state() == QProcess::NotRunning, 60000);
        QVERIFY(first.state() == QProcess::Running);

        QProcess second;
        startWindow(second, {nginx.url("/index.html")});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        const QString root = download.path() + "/127.0.0.1+" + QString::number(nginx.port()) + "/";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root + "a.html"), 60000);
        first.terminate();
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(test::readAll(home.file("Kelvane.dat")).contains(nginx.url("/index.html").toUtf8()));
        // The window is gone, and with it the name: a new copy would start afresh.
        QVERIFY(!test::listening(server));
    }

    // Both commands of the socket, each answered once the first copy has it
    // whole; a copy that finds nobody listening is the first.
    void commandsArriveWhole() {
        QTemporaryDir dir;
        using Result = gui::SingleInstance::HandOverResult;
        QCOMPARE(gui::SingleInstance(dir.path()).HandOver({"x"}), Result::NoneRunning);
        gui::SingleInstance first(dir.path());
        QString error;
        QVERIFY2(first.Listen(&error), qPrintable(error));
        QList<QStringList> lines;
        QStringList texts;
        connect(&first, &gui::SingleInstance::CommandLineReceived, this, [&](const QStringList& p) { lines << p; });
        connect(&first, &gui::SingleInstance::TextReceived, this, [&](const QString& t) { texts << t; });
        Result handed = Result::NoAnswer, shown = Result::NoAnswer;
        const QStringList parameters{"Sites/all", "/close", QString(70000, 'a')};
        std::thread second([&] {
            gui::SingleInstance copy(dir.path());
            handed = copy.HandOver(parameters);
            shown = copy.ShowText("Hello from another program");
        });
        QTRY_VERIFY(lines.size() == 1 && texts.size() == 1);
        second.join();
        QCOMPARE(handed, Result::Handed);
        QCOMPARE(shown, Result::Handed);
        QCOMPARE(lines.front(), parameters);
        QCOMPARE(texts.front(), QString("Hello from another program"));
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
