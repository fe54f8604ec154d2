// quarrow-render: opens pages in an offscreen browser page and writes them
// back as their scripts built them, with every address they asked for. It
// runs as a process of its own so that a crash or hang of the browser
// engine never takes a download down. Requests come on standard input, one
// JSON object per line; each gets one JSON line on standard output; the
// program ends at the end of its input (docs/render-helper.md).
#include "render/page_renderer.h"
#include "render/render_protocol.h"
#include "render/request_recorder.h"

#include <QApplication>
#include <QQueue>
#include <QWebEngineProfile>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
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

void WriteLine(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Takes input lines as they come and renders them one after another.
class RequestQueue : public QObject {
public:
    explicit RequestQueue(PageRenderer* renderer) : m_renderer(renderer) {
        connect(renderer, &PageRenderer::finished, this, [this](const RenderResult& result) {
            WriteLine(RenderResultLine(result));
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
            WriteLine(RenderResultLine(refused));
        }
        if (!m_renderer->busy() && m_inputEnded) QCoreApplication::quit();
    }

    PageRenderer* m_renderer;
    QQueue<QByteArray> m_lines;
    bool m_inputEnded = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: quarrow-render < requests (one JSON object per line)\n");
        return 2;
    }
    // A crash of the engine is the caller's to report; a core file of this
    // helper would only fill the disk.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    PrepareEngine();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);

    // One profile, off the record, kept for every page of the run.
    auto* profile = new QWebEngineProfile;
    auto* recorder = new RequestRecorder(profile);
    profile->setUrlRequestInterceptor(recorder);
    auto* renderer = new PageRenderer(profile, recorder);
    RequestQueue queue(renderer);

    // Standard input is read on a thread of its own; lines reach the queue
    // on the main thread.
    std::thread reader([&queue] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QByteArray bytes = QByteArray::fromStdString(line);
            QMetaObject::invokeMethod(&queue, [&queue, bytes] { queue.add(bytes); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(&queue, [&queue] { queue.endOfInput(); }, Qt::QueuedConnection);
    });
    const int result = app.exec();
    reader.join();
    delete renderer;  // the page before its profile
    delete profile;
    return result;
}
