// quarrow-render: opens pages in an offscreen browser page and writes them
// back as their scripts built them, with every address they asked for. It
// runs as a process of its own so that a crash or hang of the browser
// engine never takes a download down. Requests come on standard input, one
// JSON object per line; each gets one JSON line on standard output; the
// program ends at the end of its input (docs/render-helper.md). With
// askFilter, a page's requests are asked about on standard output and
// answered on standard input between the requests.
#include "render/filter_questions.h"
#include "render/page_renderer.h"
#include "render/protocol_output.h"
#include "render/proxy_option.h"
#include "render/render_protocol.h"
#include "render/request_recorder.h"

#include <QApplication>
#include <QNetworkProxy>
#include <QQueue>
#include <QWebEngineProfile>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

using namespace quarrow::render;

namespace {

// The engine refuses to start as root with its sandbox on; a value the user
// set stays as it is.
void PrepareEngine() {
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::fprintf(stderr, "quarrow-render: running as root, so the browser engine runs without its sandbox\n");
}

// How long a request of the page waits for the caller's answer.
constexpr std::chrono::seconds kAnswerTimeout(10);

int Usage() {
    std::fprintf(stderr, "usage: quarrow-render [--proxy http://[user:password@]host:port | socks5://host:port]"
                         " < requests (one JSON object per line)\n");
    return 2;
}

// Takes input lines as they come and renders them one after another.
class RequestQueue : public QObject {
public:
    explicit RequestQueue(PageRenderer* renderer) : m_renderer(renderer) {
        connect(renderer, &PageRenderer::finished, this, [this](const RenderResult& result) {
            WriteProtocolLine(RenderResultLine(result));
            next();
        });
    }
    void add(const QByteArray& line) {
        if (line.trimmed().isEmpty()) return;
        m_lines.enqueue(line);
        next();
    }
    void endOfInput() {
        m_inputEnded = true;
        next();
    }

private:
    void next() {
        while (!m_renderer->busy() && !m_lines.isEmpty()) {
            QString error;
            const auto request = ParseRenderRequest(m_lines.dequeue(), &error);
            if (request) {
                m_renderer->render(*request);
                return;
            }
            RenderResult refused;
            refused.error = error;
            WriteProtocolLine(RenderResultLine(refused));
        }
        if (!m_renderer->busy() && m_inputEnded) QCoreApplication::quit();
    }

    PageRenderer* m_renderer;
    QQueue<QByteArray> m_lines;
    bool m_inputEnded = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (!GuardStandardOutput()) {
        std::fprintf(stderr, "quarrow-render: cannot set standard output aside: %s\n", std::strerror(errno));
        return 1;
    }
    std::optional<QNetworkProxy> proxy;
    if (argc == 3 && std::strcmp(argv[1], "--proxy") == 0) {
        QString error;
        proxy = ParseProxyOption(QString::fromLocal8Bit(argv[2]), &error);
        if (!proxy) {
            std::fprintf(stderr, "quarrow-render: %s\n", qPrintable(error));
            return Usage();
        }
    } else if (argc != 1) {
        return Usage();
    }
    // A crash of the engine is the caller's to report; a core file of this
    // helper would only fill the disk.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    PrepareEngine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    // The engine takes the application's proxy, and answers the proxy's
    // login challenge with its user and password itself; without the
    // option, requests go straight to their servers.
    QNetworkProxy::setApplicationProxy(proxy.value_or(QNetworkProxy(QNetworkProxy::NoProxy)));

    FilterQuestions questions(WriteProtocolLine, kAnswerTimeout);
    // One profile, off the record, kept for every page of the run.
    auto* profile = new QWebEngineProfile;
    auto* recorder = new RequestRecorder(&questions, profile);
    profile->setUrlRequestInterceptor(recorder);
    auto* renderer = new PageRenderer(profile, recorder);
    RequestQueue queue(renderer);

    // Standard input is read on a thread of its own: answers go straight to
    // the request waiting for them (the main thread waits there), requests
    // reach the queue on the main thread.
    std::thread reader([&queue, &questions] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QByteArray bytes = QByteArray::fromStdString(line);
            if (const auto allow = ParseFilterAnswer(bytes)) {
                questions.answer(*allow);
                continue;
            }
            QMetaObject::invokeMethod(&queue, [&queue, bytes] { queue.add(bytes); }, Qt::QueuedConnection);
        }
        questions.inputEnded();
        QMetaObject::invokeMethod(&queue, [&queue] { queue.endOfInput(); }, Qt::QueuedConnection);
    });
    const int result = app.exec();
    reader.join();
    delete renderer;  // the page before its profile
    delete profile;
    return result;
}
