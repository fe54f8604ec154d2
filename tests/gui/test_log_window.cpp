// The message log: which connection lines it keeps (pause and the four
// filters), the program's own lines that it always keeps, the size limit,
// searching without wrap-around and saving to a file.
#include "config/settings.h"
#include "gui/log/log_window.h"
#include "support/test_support.h"

#include <QAction>
#include <QtTest>

using namespace quarrow;

class TestLogWindow : public QObject {
    Q_OBJECT
private slots:
    // Default settings before each test, since plainLinesAndTheLimit changes Params.UseLog and
    // Params.LogLimit directly and would otherwise leak into the next test.
    void init() { SetDefaultSettings(); }

    void connectionLinesFollowPauseAndFilters_data() {
        // A comma-separated list of menu item object names, each triggered in order; in these
        // rows, triggering miLPause from the defaults lets connection lines through.
        QTest::addColumn<QString>("switches");  // menu items triggered first
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("kept");
        QTest::newRow("paused by default") << "" << 0 << false;
        QTest::newRow("connect status") << "miLPause" << 0 << true;
        QTest::newRow("download progress") << "miLPause" << 1 << true;
        QTest::newRow("progress filtered out") << "miLPause,miLFProgress" << 1 << false;
        QTest::newRow("disconnect status") << "miLPause" << 2 << true;
        QTest::newRow("details off by default") << "miLPause" << 3 << false;
        QTest::newRow("details switched on") << "miLPause,miLFDetails" << 3 << true;
    }

    void connectionLinesFollowPauseAndFilters() {
        QFETCH(QString, switches);
        QFETCH(int, kind);
        QFETCH(bool, kept);
        gui::TLogWindow log;
        // SkipEmptyParts makes the empty list of the first row trigger nothing, so that row checks
        // the log as it starts.
        for (const QString& name : switches.split(',', Qt::SkipEmptyParts)) {
            auto* item = log.findChild<QAction*>(name);
            QVERIFY2(item, qPrintable(name));
            item->trigger();
        }
        // The first argument appears as the line's prefix: 4 gives "HTTP4: ".
        log.AddConnectionLine(4, kind, "Connecting to host example.org...");
        QCOMPARE(log.Lines(), kept ? QStringList{"HTTP4: Connecting to host example.org..."} : QStringList{});
        if (kept) QCOMPARE(log.SelectedLine(), 0);  // the log follows its newest line
    }

    // An engine message is kept while logging is paused, and the size limit
    // empties the log only for connection lines.
    void plainLinesAndTheLimit() {
        Params.UseLog = true;
        Params.LogLimit = 3;
        gui::TLogWindow log;
        // The pause item flips Params.UseLog, here from true to false.
        log.findChild<QAction*>("miLPause")->trigger();
        QVERIFY(!Params.UseLog);
        // Four plain lines with LogLimit 3 all stay, so neither the pause nor the limit applies to
        // them.
        for (int i = 0; i < 4; ++i) log.AddPlainLine(QString("Not enough disk space: /d/file%1").arg(i));
        QCOMPARE(log.Lines().size(), 4);
        log.Clear();
        log.findChild<QAction*>("miLPause")->trigger();
        log.AddConnectionLine(0, 0, "one");
        log.AddConnectionLine(0, 0, "two");
        QCOMPARE(log.Lines().size(), 2);
        // With LogLimit 3, the third connection line leaves the log empty instead of holding three
        // lines; "four" then starts a log of one line.
        log.AddConnectionLine(0, 0, "three");
        QCOMPARE(log.Lines(), QStringList{});
        log.AddConnectionLine(0, 0, "four");
        QCOMPARE(log.Lines(), QStringList{"HTTP0: four"});
    }

    void findStartsAtTheSelectionAndDoesNotWrap() {
        gui::TLogWindow log;
        for (const char* line : {"alpha", "Beta", "ALPHABET", "gamma"}) log.AddPlainLine(line);
        QCOMPARE(log.SelectedLine(), -1);
        // Matching ignores case: "Alpha" finds "alpha" at row 0, and searching on from there finds
        // "ALPHABET" at row 2.
        QVERIFY(log.Find("Alpha", false));
        QCOMPARE(log.SelectedLine(), 0);
        QVERIFY(log.Find("alpha", true));
        QCOMPARE(log.SelectedLine(), 2);
        // From row 2 nothing later matches and the search doesn't wrap back to row 0, so it fails
        // and the selection stays on row 2.
        QVERIFY(!log.Find("alpha", true));
        QCOMPARE(log.SelectedLine(), 2);
        QVERIFY(!log.Find("delta", false));
    }

    void savesEveryLineOrSaysWhyNot() {
        QTemporaryDir dir;
        gui::TLogWindow log;
        log.AddPlainLine("first");
        log.AddPlainLine("second");
        QString error;
        QVERIFY(log.SaveToFile(dir.filePath("messages.log"), &error));
        // Each line, the last one included, ends with CR LF.
        QCOMPARE(test::readAll(dir.filePath("messages.log").toStdString()), QByteArray("first\r\nsecond\r\n"));
        // A folder that doesn't exist makes the save fail with a message, and the log keeps its
        // lines.
        QVERIFY(!log.SaveToFile(dir.filePath("missing/messages.log"), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(log.Lines().size(), 2);

        // The screenshot is taken only when this variable names a folder.
        const QByteArray shots = qgetenv("QUARROW_SCREENSHOTS");
        if (!shots.isEmpty()) {
            log.resize(520, 220);
            log.show();
            log.grab().save(QString::fromUtf8(shots) + "/log-window.png");
        }
    }
};

QTEST_MAIN(TestLogWindow)
#include "test_log_window.moc"
