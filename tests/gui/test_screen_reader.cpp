// The window as a screen reader meets it: the real program on a virtual
// display (Xvfb) with a session bus of its own, driven and read through the
// accessibility bus (AT-SPI) by a pyatspi script, as Orca and its user would:
// the address typed, Download pressed, the status panels read through their
// text interface, Browse pressed and the stored page read in the browser pane.
#include "support/cli_run.h"
#include "support/servers.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace quarrow;

namespace {

const char* const kPython = "/usr/bin/python3";  // where Debian's pyatspi is
const char* const kSentence = "High water at Quarry Cove comes at noon.";

// A helper program that prints one line (a display number, a bus address)
// once it is ready, and is ended with the test.
class ReadyProcess {
public:
    ~ReadyProcess() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) m_process.kill();
        m_process.waitForFinished(10000);
    }
    // The first line the program writes, or an empty string with *error set.
    QString start(const QString& program, const QStringList& arguments, QString* error) {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(10000)) {
            *error = program + ": " + m_process.errorString();
            return {};
        }
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(60000)) {
                *error = program + " said nothing: " + QString::fromLocal8Bit(m_process.readAllStandardError());
                return {};
            }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

private:
    QProcess m_process;
};

}  // namespace

class TestScreenReader : public QObject {
    Q_OBJECT
private slots:
    void statusPanelsAndStoredPageAreRead() {
        test::NginxServer nginx;
        QVERIFY(nginx.writeFile("index.html", QByteArray("<!DOCTYPE html><html><head><title>Tide tables</title>"
                                                         "</head><body><h1>Tide tables</h1><p>") +
                                                  kSentence + "</p></body></html>"));
        QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));

        // Xvfb takes the first free display and names it on the given
        // descriptor; the bus prints its address.
        QString error;
        ReadyProcess display, bus;
        const QString number = display.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24",
                                                      "-nolisten", "tcp"}, &error);
        QVERIFY2(!number.isEmpty(), qPrintable(error));
        const QString address = bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"}, &error);
        QVERIFY2(!address.isEmpty(), qPrintable(error));

        // The local web server on a port no other test holds.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 localPort = probe.serverPort();
        probe.close();
        test::TempHome home;
        QTemporaryDir download, runtime;
        QVERIFY(test::writeSettings(home.path(), download.path(),
                                    "\"Splash Window\"=dword:00000000\r\n\"ShowOnStart\"=dword:00000000\r\n"
                                    "\"HTTPPort\"=dword:" + QString::number(localPort, 16).rightJustified(8, '0') + "\r\n"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", ":" + number);
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "xcb");
        // Qt's bridge starts at once instead of waiting for a screen reader to announce itself.
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.remove("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY");  // the window sets it itself

        QProcess window;
        window.setProcessEnvironment(env);
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        window.start(QUARROW_GUI, {});
        QVERIFY(window.waitForStarted());
        const auto endWindow = qScopeGuard([&window] {
            if (window.state() == QProcess::NotRunning) return;
            window.kill();  // only when a check failed: a passing run closes it as a user would
            window.waitForFinished(10000);
        });

        QProcess reader;
        reader.setProcessEnvironment(env);
        reader.start(kPython, {QUARROW_FIXTURES "/screen_reader/read_window.py", nginx.url("/"),
                               "Downloaded: 1 file(s)", kSentence});
        const auto endReader = qScopeGuard([&reader] {
            reader.kill();
            reader.waitForFinished(10000);
        });
        QVERIFY(reader.waitForFinished(300000));
        const QByteArray said = reader.readAllStandardOutput();
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        const QJsonObject read = QJsonDocument::fromJson(said).object();

        // Each panel reads as the text on screen, before and after the copy.
        const QJsonObject before = read["panelsBefore"].toObject(), after = read["panelsAfter"].toObject();
        QCOMPARE(before["State"].toString(), QString("Ready"));
        QCOMPARE(before["Speed"].toString(), QString("Speed: 0 bps"));
        QCOMPARE(after["State"].toString(), QString("Ready"));
        QVERIFY2(after["Files done"].toString().startsWith("Downloaded: 1 file(s)"), qPrintable(after["Files done"].toString()));
        QCOMPARE(after["Queue"].toString(), QString("Queue: 0 file(s)"));
        // The stored page, through the local server, in the browser pane.
        QCOMPARE(read["documentName"].toString(), QString("Tide tables"));
        QVERIFY2(read["pageAddress"].toString().startsWith(QString("http://127.0.0.1:%1/").arg(localPort)),
                 qPrintable(read["pageAddress"].toString()));
        QVERIFY2(read["pageText"].toString().contains(kSentence), qPrintable(read["pageText"].toString()));

        window.terminate();
        QVERIFY(window.waitForFinished(60000));
        QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    }
};

QTEST_MAIN(TestScreenReader)
#include "test_screen_reader.moc"
