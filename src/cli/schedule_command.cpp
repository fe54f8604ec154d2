// "quarrow-cli schedule": the scheduler's minute tick with auto-save, for
// machines without a desktop, until SIGINT or SIGTERM.
#include "cli/commands.h"
#include "cli/engine_host.h"
#include "cli/session_report.h"
#include "shell/signal_watch.h"
#include "projects/project.h"
#include "schedule/scheduler.h"
#include "shell/program_session.h"
#include "config/settings.h"

#include <QCoreApplication>

#include <cstdio>

namespace quarrow::cli {

int RunSchedule(const CliArgs& args) {
    if (!args.positional.empty()) {
        std::fprintf(stderr, "quarrow-cli: schedule takes no arguments\n");
        return 2;
    }
    ProgramSession session;
    session.Start();
    if (StopOnDamagedFiles(session)) return 1;
    SignalWatch quitOnSignal([](int) { QCoreApplication::quit(); });
    // Due Projects start through the same engine and Download command as `start`.
    EngineHost host(session, RunOptions{0, kCliRetries, -1, true});

    TScheduler scheduler(session.tree(), session.window(), [&host](TDClass& p) { return host.Start(p); },
                         [&session] {
                             session.SaveChanges();
                             PrintProblems(session);
                         });
    // QUARROW_SCHEDULE_TICK_MS replaces the minute (tests only).
    const int tickMs = qEnvironmentVariableIntValue("QUARROW_SCHEDULE_TICK_MS");
    TScheduleTimer timer(scheduler, {}, tickMs);
    timer.Start();
    std::printf("Scheduler running; stop it with Ctrl+C.\n");
    std::fflush(stdout);

    QCoreApplication::exec();

    timer.Stop();
    host.engine().StopAll();
    const bool saved = session.SaveChanges();
    PrintProblems(session);
    return saved ? 0 : 1;
}

}  // namespace quarrow::cli
