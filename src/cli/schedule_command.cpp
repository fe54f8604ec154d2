// "quarrow-cli schedule": the scheduler's minute tick with auto-save, for
// machines without a desktop, until SIGINT or SIGTERM.
#include "cli/commands.h"
#include "cli/signal_quit.h"
#include "projects/project.h"
#include "schedule/scheduler.h"
#include "shell/program_session.h"

#include <QCoreApplication>

#include <cstdio>

namespace quarrow::cli {

// How the scheduler starts a due Project. The download engine replaces this
// hook; until then every start is refused (and a Project scheduled for once
// keeps its schedule).
bool StartScheduledProject(TDClass& project) {
    std::fprintf(stderr, "quarrow-cli: Project %d \"%s\": cannot start: the download engine is not available yet\n",
                 project.IID, project.Caption.c_str());
    return false;
}

int RunSchedule(const CliArgs& args) {
    if (!args.positional.empty()) {
        std::fprintf(stderr, "quarrow-cli: schedule takes no arguments\n");
        return 2;
    }
    ProgramSession session;
    session.Start();
    SignalQuit quitOnSignal;

    TScheduler scheduler(session.tree(), session.window(), StartScheduledProject, [&session] { session.SaveChanges(); });
    // QUARROW_SCHEDULE_TICK_MS replaces the minute (tests only).
    const int tickMs = qEnvironmentVariableIntValue("QUARROW_SCHEDULE_TICK_MS");
    TScheduleTimer timer(scheduler, {}, tickMs);
    timer.Start();
    std::printf("Scheduler running; stop it with Ctrl+C.\n");
    std::fflush(stdout);

    QCoreApplication::exec();

    timer.Stop();
    session.SaveChanges();
    return 0;
}

}  // namespace quarrow::cli
