#pragma once
// Opens one address after another in the same offscreen page: loads it,
// waits for the network to be quiet, scrolls through it so that lazily
// loaded pictures are asked for, and hands back the page as its scripts
// left it.
#include "render/render_protocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace quarrow::render {

class RequestRecorder;

class PageRenderer : public QObject {
    Q_OBJECT
public:
    // The page lives in `profile`, whose requests `recorder` sees.
    PageRenderer(QWebEngineProfile* profile, RequestRecorder* recorder, QObject* parent = nullptr);
    ~PageRenderer() override;

    // Starts one page; finished() comes once, whatever happens. One at a time.
    void render(const RenderRequest& request);
    bool busy() const { return m_stage != Stage::Idle; }

signals:
    void finished(const quarrow::render::RenderResult& result);

private:
    enum class Stage { Idle, Loading, Settling, Scrolling, Serialising };

    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onTick();
    void onRendererEnded(int status, int exitCode);
    void scrollOneStep();
    void serialise();
    void finish(bool ok, const QString& error, const QString& html = {});
    bool pastDeadline() const { return m_clock.elapsed() >= m_request.deadlineMs; }

    QWebEngineProfile* m_profile;
    RequestRecorder* m_recorder;
    QWebEngineView* m_view;
    QWebEnginePage* m_page;
    QTimer m_tick;
    QElapsedTimer m_clock;
    QElapsedTimer m_sinceStep;  // since the load finished or the last scroll
    RenderRequest m_request;
    Stage m_stage = Stage::Idle;
    bool m_timedOut = false;
    // This request's load has started: reports of the load before it are not this one's.
    bool m_loadStarted = false;
    bool m_waitingForScript = false;
    int m_scrollSteps = 0;
    // Script answers of an earlier page or step arrive late; they carry the
    // generation they were asked in and are dropped when it has moved on.
    quint64 m_generation = 0;
};

}  // namespace quarrow::render
