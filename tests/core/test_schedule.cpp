// Schedules: when each kind of schedule is due, the minute tick that starts
// the due Projects (and forgets a schedule for once), saves site maps and
// counts towards auto-save. The clock is always given, never waited for.
#include "projects/database.h"
#include "projects/folder.h"
#include "schedule/schedule_rules.h"
#include "schedule/scheduler.h"
#include "config/main_window_values.h"
#include "support/test_support.h"

#include <QFile>
#include <QtTest>

using namespace quarrow;

namespace {

// Checks when schedules fall due and what the scheduler's minute tick does, always with a clock
// passed in as a QDateTime. ScheduleDue is tried for daily, weekly, monthly, yearly and interval
// schedules, including days that some months or years lack. TScheduler walks a ProjectTree in
// display order. It passes each due Project to a start callback, unschedules a Once Project whose
// start was accepted, writes dirty site maps, and calls a save callback on a cycle set by
// MainWindowValues. MsUntilFirstTick and TScheduleTimer place the ticks two seconds into each
// minute. The helper at() defaults its seconds to that tick second.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 2) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// Weekday, Day and Month count from 0, as the rows use them: Weekday 0 is Sunday, Day 30 is the
// 31st and Month 1 is February.
TSchedule schedule(int when, int hour, int minute, int weekday = 0, int day = 0, int month = 0) {
    TSchedule s;
    s.When = when;
    s.Hour = hour;
    s.Minute = minute;
    s.Weekday = weekday;
    s.Day = day;
    s.Month = month;
    return s;
}

// AddChild takes ownership of the new Project and returns a pointer to it. That pointer is cast
// back to TDClass so tests can change the Project afterwards.
TDClass* addProject(TDContainer& folder, int iid, int when, int hour, int minute) {
    auto p = std::make_unique<TDClass>();
    p->IID = iid;
    p->Caption = "P" + std::to_string(iid);
    p->When = when;
    p->Hour = hour;
    p->Minute = minute;
    return static_cast<TDClass*>(folder.AddChild(std::move(p)));
}

}  // namespace

class TestSchedule : public QObject {
    Q_OBJECT

private slots:
    // When 0 to 4 mean manual, daily, weekly, monthly and yearly in these rows, and any other
    // value, such as 7 or -1, is never due. A schedule is due through its whole minute, so 9:30:59
    // counts but 9:31 does not.
    void due_data() {
        QTest::addColumn<int>("when");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("due");

        const QDateTime sunday = at(2024, 3, 3, 9, 30);  // a Sunday
        QTest::newRow("manually never") << 0 << 9 << 30 << 0 << 0 << 0 << sunday << false;
        QTest::newRow("daily in its minute") << 1 << 9 << 30 << 0 << 0 << 0 << sunday << true;
        QTest::newRow("daily, late in its minute") << 1 << 9 << 30 << 0 << 0 << 0 << at(2024, 3, 3, 9, 30, 59) << true;
        QTest::newRow("daily, next minute") << 1 << 9 << 30 << 0 << 0 << 0 << at(2024, 3, 3, 9, 31) << false;
        QTest::newRow("daily, other hour") << 1 << 9 << 30 << 0 << 0 << 0 << at(2024, 3, 3, 10, 30) << false;
        QTest::newRow("weekly Sunday on a Sunday") << 2 << 9 << 30 << 0 << 0 << 0 << sunday << true;
        QTest::newRow("weekly Sunday on a Monday") << 2 << 9 << 30 << 0 << 0 << 0 << at(2024, 3, 4, 9, 30) << false;
        QTest::newRow("weekly Saturday") << 2 << 9 << 30 << 6 << 0 << 0 << at(2024, 3, 2, 9, 30) << true;
        QTest::newRow("weekly Sunday at the wrong time") << 2 << 9 << 30 << 0 << 0 << 0 << at(2024, 3, 3, 9, 29) << false;
        // Monthly Day 0 is the first of the month. Day 30 is due on 31 March but not on 30 April,
        // so a missing day is skipped, not moved to the month's last day.
        QTest::newRow("monthly first day") << 3 << 0 << 0 << 0 << 0 << 0 << at(2024, 5, 1, 0, 0) << true;
        QTest::newRow("monthly 31st in March") << 3 << 12 << 0 << 0 << 30 << 0 << at(2024, 3, 31, 12, 0) << true;
        QTest::newRow("monthly 31st on the 30th") << 3 << 12 << 0 << 0 << 30 << 0 << at(2024, 4, 30, 12, 0) << false;
        // Yearly Day 28 of Month 1 means 29 February, which is due in 2024 but not on 28 February
        // 2023.
        QTest::newRow("yearly 29 February") << 4 << 8 << 15 << 0 << 28 << 1 << at(2024, 2, 29, 8, 15) << true;
        QTest::newRow("yearly 29 February on the 28th") << 4 << 8 << 15 << 0 << 28 << 1 << at(2023, 2, 28, 8, 15)
                                                        << false;
        QTest::newRow("yearly, right day, wrong month") << 4 << 8 << 15 << 0 << 28 << 1 << at(2024, 3, 29, 8, 15) << false;
        QTest::newRow("unknown kind") << 7 << 9 << 30 << 0 << 0 << 0 << sunday << false;
        QTest::newRow("negative kind") << -1 << 9 << 30 << 0 << 0 << 0 << sunday << false;
    }
    void due() {
        QFETCH(int, when);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, weekday);
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(QDateTime, now);
        QTEST(ScheduleDue(schedule(when, hour, minute, weekday, day, month), now), "due");
    }

    // An interval schedule falls due Hour:Minute after LastStart, with ten seconds of slack for an
    // early tick. For 0:01, 50 seconds is due and 49 is not. For 2:30, 2:29:51 is due and 2:29:49
    // is not.
    void interval_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("secondsSinceStart");
        QTest::addColumn<bool>("due");
        QTest::newRow("1 minute, one tick later") << 0 << 1 << 60 << true;
        QTest::newRow("1 minute, tick came early") << 0 << 1 << 50 << true;
        QTest::newRow("1 minute, too early") << 0 << 1 << 49 << false;
        QTest::newRow("1 hour after 59 minutes") << 1 << 0 << 59 * 60 << false;
        QTest::newRow("1 hour after 59:50") << 1 << 0 << 59 * 60 + 50 << true;
        QTest::newRow("2:30 after 2:29:51") << 2 << 30 << 2 * 3600 + 29 * 60 + 51 << true;
        QTest::newRow("2:30 after 2:29:49") << 2 << 30 << 2 * 3600 + 29 * 60 + 49 << false;
        QTest::newRow("a day later") << 23 << 59 << 86400 << true;
    }
    void interval() {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, secondsSinceStart);
        const QDateTime now = at(2024, 6, 10, 14, 7, 3);
        TSchedule s = schedule(kWhenInterval, hour, minute);
        s.LastStart = ToDateTime(now.addSecs(-secondsSinceStart));
        QTEST(ScheduleDue(s, now), "due");
    }

    // With no LastStart set, an interval schedule is due at once.
    void intervalWithoutAnEarlierStartIsDue() {
        TSchedule s = schedule(kWhenInterval, 5, 0);
        QVERIFY(ScheduleDue(s, at(2024, 6, 10, 14, 7)));
    }

    void missingDaysNeverCome() {
        // Day 30 (the 31st) comes only in the seven long months; 29 February once in two years.
        const TSchedule monthly = schedule(kWhenMonthly, 6, 0, 0, 30);
        const TSchedule leapDay = schedule(kWhenYearly, 6, 0, 0, 28, 1);
        int monthlyStarts = 0;
        QList<QDate> leapStarts;
        // Checking every day of 2023 and 2024 at 6:00:02 gives seven 31-day months a year, 14
        // starts in all. The only 29 February in that span is in 2024.
        for (QDate d(2023, 1, 1); d.year() < 2025; d = d.addDays(1)) {
            const QDateTime now(d, QTime(6, 0, 2));
            monthlyStarts += ScheduleDue(monthly, now) ? 1 : 0;
            if (ScheduleDue(leapDay, now)) leapStarts << d;
        }
        QCOMPARE(monthlyStarts, 14);
        QCOMPARE(leapStarts, QList<QDate>{QDate(2024, 2, 29)});
    }

    void tickStartsDueProjects() {
        test::TempHome home;
        ProjectTree tree;
        tree.Folders.push_back(std::make_unique<TDContainer>());
        TDContainer& top = *tree.Folders[0];
        // At 9:30 on Sunday 3 March 2024, Projects 1 and 5 (daily 9:30) and 3 (weekly, Sunday) are
        // due. Project 2 is set for 9:31 and Project 4 is manual. The subfolder holding 3 and 4
        // sits between 2 and 5.
        TDClass* daily = addProject(top, 1, kWhenDaily, 9, 30);
        addProject(top, 2, kWhenDaily, 9, 31);
        auto sub = std::make_unique<TDContainer>();
        TDClass* deep = addProject(*sub, 3, kWhenWeekly, 9, 30);  // Weekday 0: Sunday
        TDClass* manual = addProject(*sub, 4, kWhenManually, 9, 30);
        top.AddChild(std::move(sub));
        TDClass* after = addProject(top, 5, kWhenDaily, 9, 30);
        MainWindowValues values;
        std::vector<int> startedIds;
        // The start callback gets each due Project and returns whether it started. The fourth
        // argument is the save callback, which is left empty here.
        TScheduler scheduler(tree, values, [&](TDClass& p) { startedIds.push_back(p.IID); return true; }, {});

        const std::vector<TDClass*> started = scheduler.Tick(at(2024, 3, 3, 9, 30));
        // Display order: a folder's contents come before the folder's next sibling.
        QCOMPARE(startedIds, (std::vector<int>{1, 3, 5}));
        QCOMPARE(started, (std::vector<TDClass*>{daily, deep, after}));
        QCOMPARE(manual->When, int(kWhenManually));
        startedIds.clear();
        // Nothing is due at 9:32, so the second tick starts nothing.
        scheduler.Tick(at(2024, 3, 3, 9, 32));
        QVERIFY(startedIds.empty());
    }

    void onceRule() {
        test::TempHome home;
        ProjectTree tree;
        tree.Folders.push_back(std::make_unique<TDContainer>());
        TDClass* once = addProject(*tree.Folders[0], 1, kWhenDaily, 7, 0);
        once->Once = true;
        TDClass* refusedOnce = addProject(*tree.Folders[0], 2, kWhenDaily, 7, 0);
        refusedOnce->Once = true;
        TDClass* repeating = addProject(*tree.Folders[0], 3, kWhenDaily, 7, 0);
        MainWindowValues values;
        int starts = 0;
        // The callback counts every attempt and refuses Project 2, so Tick returns only the two
        // Projects that started.
        TScheduler scheduler(tree, values, [&](TDClass& p) { ++starts; return p.IID != 2; }, {});
        QCOMPARE(scheduler.Tick(at(2024, 1, 1, 7, 0)).size(), size_t(2));
        QCOMPARE(once->When, int(kWhenManually));       // started once, now unscheduled
        QCOMPARE(refusedOnce->When, int(kWhenDaily));   // refused: tried again next time
        QCOMPARE(repeating->When, int(kWhenDaily));
        starts = 0;
        // The next day only Projects 2 and 3 are tried, because Project 1 was unscheduled after
        // its accepted start.
        scheduler.Tick(at(2024, 1, 2, 7, 0));
        QCOMPARE(starts, 2);  // the Project started once is not started again
    }

    void tickSavesChangedSiteMaps() {
        test::TempHome home;
        ProjectTree tree;
        tree.Folders.push_back(std::make_unique<TDContainer>());
        auto sub = std::make_unique<TDContainer>();
        TDClass* p = addProject(*sub, 42, kWhenManually, 0, 0);
        tree.Folders[0]->AddChild(std::move(sub));
        // AddToSiteMap marks the site map dirty without writing it. The tick writes the file and
        // clears SiteMapDirty even though the Project is manual and both callbacks are empty.
        p->AddToSiteMap("/dl/example.com/index.htm");
        QVERIFY(!QFile::exists(QString::fromStdString(p->SiteMapFileName())));
        MainWindowValues values;
        TScheduler scheduler(tree, values, {}, {});
        scheduler.Tick(at(2024, 1, 1, 0, 0));
        QVERIFY(QFile::exists(QString::fromStdString(p->SiteMapFileName())));
        QVERIFY(!p->SiteMapDirty);
    }

    void autoSave_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QList<int>>("savedOnTicks");
        // A save comes on every (iAutoSave + 1)th tick: with 5 that is ticks 6, 12 and 18, with 1
        // every second tick, and with 0 every tick.
        QTest::newRow("default: every sixth tick") << true << 5 << QList<int>{6, 12, 18};
        QTest::newRow("1: every second tick") << true << 1 << QList<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
        QTest::newRow("0: every tick") << true << 0 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                                  17, 18, 19, 20};
        QTest::newRow("off: never") << false << 5 << QList<int>{};
        QTest::newRow("off with 1: never") << false << 1 << QList<int>{};
    }
    void autoSave() {
        QFETCH(bool, on);
        QFETCH(int, interval);
        ProjectTree tree;
        MainWindowValues values;
        values.bAutoSave = on;
        values.iAutoSave = interval;
        int tick = 0;
        QList<int> saved;
        TScheduler scheduler(tree, values, {}, [&] { saved << tick; });
        // Each tick advances the clock by a minute. The tree is empty, so only the save callback
        // can act.
        for (tick = 1; tick <= 20; ++tick) scheduler.Tick(at(2024, 1, 1, 0, tick));
        QTEST(saved, "savedOnTicks");
        // The counter runs whether saving is on or off.
        QCOMPARE(scheduler.AutoSaveCounter(), 20 % (interval + 1));
    }

    // bAutoSave is read at each tick rather than once at construction. Six ticks with it off save
    // nothing, but the counter keeps running, so with it on the one save falls on the twelfth tick
    // overall.
    void autoSaveReadsTheCurrentSetting() {
        ProjectTree tree;
        MainWindowValues values;
        values.bAutoSave = false;
        int saves = 0;
        TScheduler scheduler(tree, values, {}, [&] { ++saves; });
        for (int i = 0; i < 6; ++i) scheduler.Tick(at(2024, 1, 1, 0, i));
        QCOMPARE(saves, 0);
        values.bAutoSave = true;  // switched on in the Options dialog
        for (int i = 0; i < 6; ++i) scheduler.Tick(at(2024, 1, 1, 1, i));
        QCOMPARE(saves, 1);
    }

    void firstTick_data() {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<int>("ms");
        // Ticks fall two seconds into each minute. At 10:00:00 the first is 2000 ms away, at
        // 10:00:02 it is a full minute away, and at 10:00:59.999 it is 2001 ms away, landing on
        // 10:01:02.
        QTest::newRow("on the minute") << QTime(10, 0, 0) << 2000;
        QTest::newRow("one second in") << QTime(10, 0, 1) << 1000;
        QTest::newRow("at the tick") << QTime(10, 0, 2) << 60000;
        QTest::newRow("just after the tick") << QTime(10, 0, 2, 500) << 59500;
        QTest::newRow("end of the minute") << QTime(10, 0, 59, 999) << 2001;
    }
    void firstTick() {
        QFETCH(QTime, now);
        QTEST(MsUntilFirstTick(now), "ms");
    }

    void timerTicksWithTheGivenClock() {
        ProjectTree tree;
        tree.Folders.push_back(std::make_unique<TDContainer>());
        addProject(*tree.Folders[0], 1, kWhenDaily, 23, 59);
        MainWindowValues values;
        int starts = 0;
        TScheduler scheduler(tree, values, [&](TDClass&) { ++starts; return true; }, {});
        // The timer reads the time from the lambda, not from the system clock. Every tick
        // therefore sees 23:59 on 31 December, and the daily 23:59 Project starts on each one.
        TScheduleTimer timer(scheduler, [] { return at(2024, 12, 31, 23, 59); }, 5);
        timer.Start();
        // QTRY_VERIFY runs the event loop until three ticks have happened. After Stop, the start
        // count equals the tick count, and the save counter has cycled through six values under
        // the default settings.
        QTRY_VERIFY(timer.Ticks() >= 3);
        timer.Stop();
        QCOMPARE(starts, timer.Ticks());
        QCOMPARE(scheduler.AutoSaveCounter(), timer.Ticks() % 6);
    }
};

QTEST_GUILESS_MAIN(TestSchedule)
#include "test_schedule.moc"
