// What quarrow-cli shows of a run: the progress line with its limits (by a
// clock the test sets) and the summary line.
#include "cli/progress_line.h"
#include "engine/queue/run_summary.h"

#include <QtTest>

using namespace quarrow;
using namespace quarrow::cli;

class TestRunDisplay : public QObject {
    Q_OBJECT

private slots:
    void sizesAndDurations_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("rate");
        QTest::newRow("nothing in no time") << qint64(0) << qint64(0) << "0 B" << "0.0 s" << "0 B/s";
        QTest::newRow("bytes") << qint64(1023) << qint64(500) << "1023 B" << "0.5 s" << "2.0 KB/s";
        QTest::newRow("kilobytes") << qint64(4096) << qint64(2000) << "4.0 KB" << "2.0 s" << "2.0 KB/s";
        QTest::newRow("just under a megabyte") << qint64(1048575) << qint64(1000) << "1.0 MB" << "1.0 s" << "1.0 MB/s";
        QTest::newRow("minutes") << qint64(3 * 1048576) << qint64(125000) << "3.0 MB" << "2 min 5 s" << "24.6 KB/s";
        QTest::newRow("hours") << qint64(5) * 1073741824 << qint64(3720000) << "5.0 GB" << "1 h 2 min" << "1.4 MB/s";
    }
    void sizesAndDurations() {
        QFETCH(qint64, bytes);
        QFETCH(qint64, ms);
        QTEST(QString::fromStdString(FormatBytes(bytes)), "size");
        QTEST(QString::fromStdString(FormatDuration(ms)), "duration");
        QTEST(QString::fromStdString(FormatRate(bytes, ms)), "rate");
    }

    void summary_data() {
        QTest::addColumn<bool>("interrupted");
        QTest::addColumn<int>("notModified");
        QTest::addColumn<QList<int>>("failures");  // by kind
        QTest::addColumn<QList<int>>("rendered");  // rendered, stored as served
        QTest::addColumn<QString>("line");
        QTest::newRow("clean run") << false << 0 << QList<int>{0, 0, 0, 0, 0, 0, 0} << QList<int>{0, 0}
                                   << "Done: 6 files, 4.0 KB in 2.0 s (2.0 KB/s); failures: none";
        QTest::newRow("rendered pages") << false << 0 << QList<int>{0, 0, 0, 0, 0, 0, 0} << QList<int>{1, 0}
                                        << "Done: 6 files, 1 page rendered, 4.0 KB in 2.0 s (2.0 KB/s); failures: none";
        QTest::newRow("pages stored as served")
            << false << 1 << QList<int>{0, 0, 0, 0, 0, 0, 0} << QList<int>{3, 2}
            << "Done: 6 files (1 not modified), 3 pages rendered (2 stored as served), 4.0 KB in 2.0 s (2.0 KB/s); "
               "failures: none";
        QTest::newRow("update run with failures of every kind")
            << false << 2 << QList<int>{1, 2, 3, 4, 5, 6, 7} << QList<int>{0, 0}
            << "Done: 6 files (2 not modified), 4.0 KB in 2.0 s (2.0 KB/s); failures: 1 not found, 2 refused, "
               "3 look-up failed, 4 timed out, 5 server error, 6 certificate refused, 7 other";
        QTest::newRow("interrupted") << true << 0 << QList<int>{0, 0, 0, 1, 0, 0, 0} << QList<int>{0, 0}
                                     << "Interrupted: 6 files, 4.0 KB in 2.0 s (2.0 KB/s); failures: 1 timed out";
    }
    void summary() {
        QFETCH(bool, interrupted);
        QFETCH(int, notModified);
        QFETCH(QList<int>, failures);
        QFETCH(QList<int>, rendered);
        RunSummary s;
        s.rendered = rendered[0];
        s.renderFailed = rendered[1];
        s.interrupted = interrupted;
        s.files = 6;
        s.notModified = notModified;
        s.bytes = 4096;
        s.elapsedMs = 2000;
        QCOMPARE(failures.size(), kFailureKinds);
        for (int k = 0; k < kFailureKinds; ++k) s.failures[size_t(k)] = failures[k];
        QTEST(QString::fromStdString(FormatSummary(s)), "line");
    }

    // On a terminal: redrawn in place, at most every 100 ms, only when it changed.
    void terminalLine() {
        ProgressLine line(true);
        line.SetColumns(200);
        ProgressFigures f{3, 10, 0, 2048, "http://example.org/a.html"};
        QCOMPARE(QString::fromStdString(line.Update(f, 1000)),
                 QString("\r3 done, 10 queued, 2.0 KB, 0 B/s  http://example.org/a.html\x1b[K"));
        f.bytes = 4096;
        QCOMPARE(line.Update(f, 1099), std::string());  // too soon
        // The rate counts from the first sample: 2 KB in 100 ms.
        QCOMPARE(QString::fromStdString(line.Update(f, 1100)),
                 QString("\r3 done, 10 queued, 4.0 KB, 20.0 KB/s  http://example.org/a.html\x1b[K"));
        QCOMPARE(line.Clear(), std::string("\r\x1b[K"));
        QCOMPARE(line.Clear(), std::string());
    }

    // The same text is not drawn again, unless something cleared the line.
    void terminalLineUnchanged() {
        ProgressLine line(true);
        const ProgressFigures f{1, 0, 0, 0, {}};
        QCOMPARE(line.Update(f, 0), std::string("\r1 done, 0 queued, 0 B, 0 B/s\x1b[K"));
        QCOMPARE(line.Update(f, 500), std::string());
        QCOMPARE(line.Clear(), std::string("\r\x1b[K"));
        QCOMPARE(line.Update(f, 600), std::string("\r1 done, 0 queued, 0 B, 0 B/s\x1b[K"));
    }

    void terminalLineNeverWraps() {
        ProgressLine line(true);
        line.SetColumns(60);
        const std::string address = "http://example.org/" + std::string(100, 'x') + "/end.html";
        const std::string text = line.Text({1, 2, 0, 0, address}, 0);
        QVERIFY2(text.size() <= 59, text.c_str());
        QVERIFY2(QString::fromStdString(text).contains(QRegularExpression("  http://ex.*\\.\\.\\..*end\\.html$")),
                 text.c_str());
        // Too narrow for any of the address: the figures alone.
        line.SetColumns(30);
        QCOMPARE(line.Text({1, 2, 0, 0, address}, 0), std::string("1 done, 2 queued, 0 B, 0 B/s"));
    }

    // The rate is measured over the last five seconds, not the whole run.
    void rateOfTheLastSeconds() {
        ProgressLine line(true);
        int64_t bytes = 0;
        for (int64_t t = 0; t <= 10000; t += 100) {
            bytes += t < 5000 ? 10240 : 1024;  // 100 KB/s, then 10 KB/s
            line.Text({0, 0, 0, bytes, {}}, t);
        }
        QCOMPARE(line.Text({0, 0, 0, bytes, {}}, 10000), "0 done, 0 queued, " + FormatBytes(bytes) + ", 10.0 KB/s");
    }

    // Into a file or a pipe: whole lines, at most one a second, only when the figures changed.
    void plainLines() {
        ProgressLine line(false);
        ProgressFigures f{0, 1, 0, 0, "http://example.org/"};
        QCOMPARE(line.Update(f, 0), std::string("0 done, 1 queued, 0 B, 0 B/s  http://example.org/\n"));
        f.done = 1;
        QCOMPARE(line.Update(f, 999), std::string());
        QCOMPARE(line.Update(f, 1000).back(), '\n');
        f.address = "http://example.org/other";
        QCOMPARE(line.Update(f, 5000), std::string());  // the same figures
        f.parsing = 2;
        QCOMPARE(line.Update(f, 5000), std::string("1 done, 1 queued, 2 to parse, 0 B, 0 B/s  http://example.org/other\n"));
        f.rendering = 3;
        QCOMPARE(line.Update(f, 6000),
                 std::string("1 done, 1 queued, 2 to parse, 3 to render, 0 B, 0 B/s  http://example.org/other\n"));
        f.bytes = 10;
        QVERIFY(!line.Update(f, 7000).empty());
        QCOMPARE(line.Clear(), std::string());
    }
};

QTEST_GUILESS_MAIN(TestRunDisplay)
#include "test_run_display.moc"
