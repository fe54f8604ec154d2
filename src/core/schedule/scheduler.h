#pragma once
// The one-minute tick: starts the Projects whose schedule is due, saves the
// changed site maps, and counts towards the next auto-save.
#include <QDateTime>
#include <QTimer>

#include <functional>
#include <vector>

namespace quarrow {

struct ProjectTree;
struct MainWindowValues;
class TDClass;

class TScheduler {
public:
    // Starts a Project like the Download command; false when the start was
    // refused.
    using StartProjectFn = std::function<bool(TDClass&)>;
    using SaveChangesFn = std::function<void()>;

    // values: where bAutoSave and iAutoSave are read on every tick.
    TScheduler(ProjectTree& tree, const MainWindowValues& values, StartProjectFn startProject, SaveChangesFn saveChanges);

    // One tick at now:
    // 1. every Project, in display order (folders before their contents),
    //    saves its site map when it changed and is tested with ScheduleDue;
    // 2. the due ones are started; a started Project whose schedule is for
    //    once only loses it (When 0). A refused one keeps it and is tried
    //    again when it is next due;
    // 3. the auto-save counter goes up; past iAutoSave it goes back to 0 and,
    //    when bAutoSave is set, the changes are saved (so with 5 a save
    //    happens on every sixth tick).
    // Returns the Projects started.
    std::vector<TDClass*> Tick(const QDateTime& now);

    int AutoSaveCounter() const { return m_autoSaveCounter; }

private:
    ProjectTree& m_tree;
    const MainWindowValues& m_values;
    StartProjectFn m_startProject;
    SaveChangesFn m_saveChanges;
    int m_autoSaveCounter = 0;
};

// Milliseconds from now to the first tick: ticks fall two seconds after a
// full minute.
int MsUntilFirstTick(const QTime& now);

// Drives a scheduler with a timer on the current thread's event loop: the
// first tick two seconds after the next full minute, then every 60 seconds.
// The clock is injectable (tests); tickMs > 0 replaces both delays.
class TScheduleTimer {
public:
    explicit TScheduleTimer(TScheduler& scheduler, std::function<QDateTime()> clock = {}, int tickMs = 0);
    void Start();
    void Stop();
    int Ticks() const { return m_ticks; }

private:
    void tick();

    TScheduler& m_scheduler;
    std::function<QDateTime()> m_clock;
    int m_tickMs;
    QTimer m_timer;
    int m_ticks = 0;
};

}  // namespace quarrow
