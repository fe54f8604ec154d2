#pragma once
// Opens one address after another in the same offscreen page: loads it,
// waits for the network to be quiet, scrolls through it so that lazily
// loaded pictures are asked for, and hands back the page as its scripts
// left it. Cookies handed in go into the store before the load; the
// cookies the page changed go back with the result.
#include "render/render_protocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QAuthenticator;
class QUrl;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace quarrow::render {

class CookieJournal;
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
    enum class Stage { Idle, SettingCookies, Loading, Settling, Scrolling, Serialising };

    void load();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onLoginAsked(const QUrl& url, QAuthenticator* authenticator);
    void onTick();
    void onRendererEnded(int status, int exitCode);
    void scrollOneStep();
    void serialise();
    void finish(bool ok, const QString& error, const QString& html = {});
    bool pastDeadline() const { return m_clock.elapsed() >= m_request.deadlineMs; }

    QWebEngineProfile* m_profile;
    RequestRecorder* m_recorder;
    CookieJournal* m_cookies;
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
    // One login per page: a second challenge means the first was refused.
    bool m_loginGiven = false;
    // Script answers of an earlier page or step arrive late; they carry the
    // generation they were asked in and are dropped when it has moved on.
    quint64 m_generation = 0;
};

}  // namespace quarrow::render
