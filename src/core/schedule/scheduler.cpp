#include "schedule/scheduler.h"

#include "projects/database.h"
#include "projects/folder.h"
#include "schedule/schedule_rules.h"
#include "config/main_window_values.h"

namespace quarrow {

namespace {

constexpr int kMinuteMs = 60000;
constexpr int kTickOffsetMs = 2000;

}  // namespace

TScheduler::TScheduler(ProjectTree& tree, const MainWindowValues& values, StartProjectFn startProject,
                       SaveChangesFn saveChanges)
    : m_tree(tree), m_values(values), m_startProject(std::move(startProject)), m_saveChanges(std::move(saveChanges)) {}

std::vector<TDClass*> TScheduler::Tick(const QDateTime& now) {
    // Due Projects are gathered first, so that whatever a start does to the
    // tree cannot disturb the walk.
    SaveSiteMaps(m_tree);  // under one take of the lock, however many Projects there are
    std::vector<TDClass*> due;
    for (const auto& top : m_tree.Folders) {
        top->ForEachNode([&](TDVClass& node) {
            auto* project = dynamic_cast<TDClass*>(&node);
            if (!project) return;
            if (ScheduleDue(*project, now)) due.push_back(project);
        });
    }
    std::vector<TDClass*> started;
    for (TDClass* project : due) {
        if (!m_startProject || !m_startProject(*project)) continue;
        if (project->Once) project->When = kWhenManually;
        started.push_back(project);
    }

    if (++m_autoSaveCounter > m_values.iAutoSave) {
        m_autoSaveCounter = 0;
        if (m_values.bAutoSave && m_saveChanges) m_saveChanges();
    }
    return started;
}

int MsUntilFirstTick(const QTime& now) {
    const int intoMinute = (now.second() * 1000 + now.msec());
    int wait = kMinuteMs - intoMinute + kTickOffsetMs;
    if (wait > kMinuteMs) wait -= kMinuteMs;  // still before the offset in this minute
    return wait;
}

TScheduleTimer::TScheduleTimer(TScheduler& scheduler, std::function<QDateTime()> clock, int tickMs)
    : m_scheduler(scheduler), m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); }),
      m_tickMs(tickMs) {
    m_timer.setSingleShot(true);
    // A coarse timer may fire seconds early, which could put two ticks into
    // one minute.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

void TScheduleTimer::Start() {
    m_timer.start(m_tickMs > 0 ? m_tickMs : MsUntilFirstTick(m_clock().time()));
}

void TScheduleTimer::Stop() { m_timer.stop(); }

void TScheduleTimer::tick() {
    ++m_ticks;
    m_scheduler.Tick(m_clock());
    // Each tick aims at two seconds past the next full minute, so the ticks
    // do not drift away from it.
    m_timer.start(m_tickMs > 0 ? m_tickMs : MsUntilFirstTick(m_clock().time()));
}

}  // namespace quarrow
