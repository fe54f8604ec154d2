// "quarrow-cli serve [--port N]": the local web server, headless, until
// SIGINT or SIGTERM. It changes nothing, so it saves nothing.
#include "cli/commands.h"
#include "cli/session_report.h"
#include "shell/signal_watch.h"
#include "shell/program_session.h"
#include "config/settings.h"
#include "viewer/tree_gate.h"
#include "viewer/web_server.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace quarrow::cli {

int RunServe(const CliArgs& args) {
    if (!args.positional.empty()) {
        std::fprintf(stderr, "quarrow-cli: serve takes no arguments besides --port N\n");
        return 2;
    }
    int port = -1;
    if (args.has("port")) {
        const std::string text = args.value("port");
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || value < 0 || value > 65535) {
            std::fprintf(stderr, "quarrow-cli: --port needs a port number from 0 to 65535, not '%s'\n", text.c_str());
            return 2;
        }
        port = static_cast<int>(value);
    }

    // Serving only reads the Projects: the database is never written here.
    ProgramSession session;
    session.Start(SessionAccess::ReadOnly);
    if (StopOnDamagedFiles(session)) return 1;
    SignalWatch quitOnSignal([](int) { QCoreApplication::quit(); });

    TWebServerOptions options;
    options.Port = port >= 0 ? port : (Params.HTTPPort == 0 ? 800 : Params.HTTPPort);
    // The tree belongs to this (the main) thread; connections read it
    // through queued calls while the event loop below runs.
    options.Gate = std::make_shared<TMainThreadTreeGate>(session.tree());
    if (!StartWebServer(options)) {
        std::fprintf(stderr, "quarrow-cli: the web server could not listen on port %d nor on any port from 7000 to 9000\n",
                     options.Port);
        return 1;
    }
    std::printf("%s\n", ServerAddress().c_str());
    std::fflush(stdout);

    QCoreApplication::exec();

    StopWebServer();
    return 0;
}

}  // namespace quarrow::cli
