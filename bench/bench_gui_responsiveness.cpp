// The window's event loop while the engine copies a site on the same thread:
// a generated site of 20,000 pages from nginx is copied once by
// "quarrow-cli get" and once from the window's address bar (offscreen), and
// the lateness of a 10 ms timer in the window is sampled throughout. Prints
// the median and 99th percentile lateness and both copy times.
//
//   bench_gui_responsiveness [--pages N]
#include "engine/queue/queue_manager.h"
#include "gui/shell/main_form.h"
#include "shell/program_session.h"
#include "support/cli_run.h"
#include "support/servers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quarrow;

namespace {

constexpr int kFanOut = 10;
constexpr int kProbeMs = 10;

// Page n links to pages n*10+1 .. n*10+10 (those below count), a tree of
// depth about log10(count); 100 pages per folder.
void writeSite(const test::NginxServer& nginx, int count) {
    auto name = [](int n) { return QString("d%1/p%2.html").arg(n / 100).arg(n); };
    for (int n = 0; n < count; ++n) {
        QByteArray page = "<html><head><title>Page " + QByteArray::number(n) + "</title></head><body>\n";
        for (int child = n * kFanOut + 1; child <= n * kFanOut + kFanOut && child < count; ++child)
            page += "<p><a href=\"/" + name(child).toUtf8() + "\">page " + QByteArray::number(child) + "</a></p>\n";
        page += QByteArray(600, 'x') + "\n</body></html>\n";
        nginx.writeFile(n == 0 ? "index.html" : name(n), page);
    }
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int pages = 20000;
    const QStringList args = QApplication::arguments();
    if (const int at = static_cast<int>(args.indexOf("--pages")); at > 0 && at + 1 < args.size()) pages = args[at + 1].toInt();

    test::NginxServer nginx;
    writeSite(nginx, pages);
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    const QString url = nginx.url("/index.html");
    std::printf("site: %d pages from nginx at %s\n", pages, qPrintable(url));

    // The command line on its own.
    double cliSeconds = 0;
    {
        test::TempHome home;
        QTemporaryDir download;
        test::writeSettings(home.path(), download.path());
        QElapsedTimer clock;
        clock.start();
        const test::CliRun run = test::runCli({"--home", QString::fromStdString(home.path()), "get", url, "-l", "100",
                                               "-o", download.path(), "-q"},
                                              {}, 3600 * 1000);
        cliSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
        std::printf("quarrow-cli get: %.2f s (status %d)\n", cliSeconds, run.status);
    }

    // The window, with a 10 ms timer measuring how late its ticks come.
    test::TempHome home;
    QTemporaryDir download;
    test::writeSettings(home.path(), download.path());
    ProgramSession session;
    session.Start();
    gui::TMainForm form(session);
    form.show();
    std::vector<double> lateness;
    QElapsedTimer tick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        lateness.push_back(std::max(0.0, static_cast<double>(tick.nsecsElapsed()) / 1e6 - kProbeMs));
        tick.restart();
    });
    auto* address = form.findChild<QLineEdit*>("edtAddress");
    auto* level = form.findChild<QSpinBox*>("edtLevel");
    address->setText(url);
    level->setValue(100);
    QElapsedTimer clock;
    clock.start();
    tick.start();
    probe.start(kProbeMs);
    form.findChild<QPushButton*>("btnCreate")->click();
    QEventLoop loop;
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, [&] {
        if (form.engine().Idle()) loop.quit();
    });
    idle.start(50);
    loop.exec();
    const double guiSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    probe.stop();
    std::printf("window download: %.2f s (%+.1f%% against the command line)\n", guiSeconds,
                cliSeconds > 0 ? (guiSeconds / cliSeconds - 1) * 100 : 0.0);
    std::printf("event-loop lateness of a %d ms timer over %zu ticks: median %.2f ms, 99th percentile %.2f ms, "
                "largest %.2f ms\n",
                kProbeMs, lateness.size(), percentile(lateness, 0.5), percentile(lateness, 0.99),
                lateness.empty() ? 0.0 : *std::max_element(lateness.begin(), lateness.end()));
    form.close();
    return 0;
}
