// The ceiling all clients of an engine read under: over a simulated run of
// clients that read whenever they may, the bytes read keep to the rate (at
// most one bucket ahead of it, never more than a read's worth behind), and
// the waits it asks for are the time the missing bytes take.
#include "net/bandwidth.h"

#include <QtTest>

#include <algorithm>
#include <vector>

using namespace quarrow;

namespace {

// Clients that each want `want` bytes per read, and check back when told to
// wait, over durationMs of simulated time. Returns the bytes read.
int64_t simulate(TBandwidth& limit, int clients, size_t want, int64_t durationMs, int64_t* worstAhead = nullptr) {
    std::vector<int64_t> nextTry(static_cast<size_t>(clients), 0);
    int64_t total = 0, ahead = 0;
    for (;;) {
        const auto next = std::min_element(nextTry.begin(), nextTry.end());
        const int64_t now = *next;
        if (now >= durationMs) break;
        const size_t allowed = limit.Allowance(now, want);
        if (allowed == 0) {
            *next = now + limit.WaitMs(now, want);
            continue;
        }
        limit.Consume(now, allowed);
        total += int64_t(allowed);
        // The rate's share up to now, and how far the reads ran ahead of it.
        ahead = std::max(ahead, total - limit.Rate() * now / 1000);
        *next = now;  // a client that read reads again at once
    }
    if (worstAhead) *worstAhead = ahead;
    return total;
}

}  // namespace

class TestBandwidth : public QObject {
    Q_OBJECT
private slots:
    void heldToTheRate_data() {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<int>("clients");
        QTest::addColumn<int>("want");
        QTest::newRow("200k, one client, 64 KiB reads") << qint64(200 * 1024) << 1 << 65536;
        QTest::newRow("2m, ten clients") << qint64(2 * 1024 * 1024) << 10 << 65536;
        QTest::newRow("small reads") << qint64(100 * 1024) << 3 << 1500;
        QTest::newRow("below one read a second") << qint64(1024) << 2 << 65536;
    }
    void heldToTheRate() {
        QFETCH(qint64, rate);
        QFETCH(int, clients);
        QFETCH(int, want);
        TBandwidth limit(rate);
        const int64_t durationMs = 20000;
        int64_t ahead = 0;
        const int64_t total = simulate(limit, clients, size_t(want), durationMs, &ahead);
        const int64_t due = rate * durationMs / 1000;
        // Never more than one bucket ahead of the rate...
        QVERIFY2(ahead <= limit.Capacity(), qPrintable(QString("%1 ahead, bucket %2").arg(ahead).arg(limit.Capacity())));
        // ...and within a read's worth and a bucket of it at the end.
        QVERIFY2(total <= due + limit.Capacity(), qPrintable(QString("%1 of %2").arg(total).arg(due)));
        QVERIFY2(total >= due - kMinBandwidthRead, qPrintable(QString("%1 of %2").arg(total).arg(due)));
    }

    void bucketAndWaits() {
        TBandwidth limit(100 * 1024);  // 100 KiB/s: a bucket of 10 KiB
        QCOMPARE(limit.Capacity(), int64_t(10240));
        // Full at the start: one read takes the bucket, not more.
        QCOMPARE(limit.Allowance(0, 65536), size_t(10240));
        limit.Consume(0, 10240);
        QCOMPARE(limit.Allowance(0, 65536), size_t(0));
        // A read's worth (1 KiB) comes back in 10 ms.
        QCOMPARE(limit.WaitMs(0, 65536), int64_t(10));
        QCOMPARE(limit.Allowance(10, 65536), size_t(1024));
        // A smaller read need not wait for a whole read's worth.
        limit.Consume(10, 1024);
        QCOMPARE(limit.WaitMs(10, 100), int64_t(1));
        // A long pause fills the bucket only to its size.
        QCOMPARE(limit.Allowance(60000, 1 << 20), size_t(10240));
    }

    void noCeiling() {
        TBandwidth limit(0);
        QVERIFY(!limit.Limits());
        QCOMPARE(limit.Allowance(0, 65536), size_t(65536));
        limit.SetRate(2048);
        QVERIFY(limit.Limits());
        QCOMPARE(limit.Capacity(), kMinBandwidthRead);  // never less than one read
    }
};

QTEST_GUILESS_MAIN(TestBandwidth)
#include "test_bandwidth.moc"
