#include "render/page_renderer.h"

#include "render/cookie_journal.h"
#include "render/cookie_records.h"
#include "render/request_recorder.h"

#include <QAuthenticator>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace quarrow::render {

namespace {

// How often the waits look at the clock and at the requests seen.
constexpr int kTickMs = 50;
// The cookie store takes the handed-in cookies on a thread of its own; one
// it rejects never shows, so the load waits this long at most.
constexpr int kCookieWaitMs = 5000;
// A page that has not answered the serialising script this long after its
// deadline is stuck in a script of its own.
constexpr int kSerialiseGraceMs = 5000;
// An endless page (one that grows as it is scrolled) stops growing here.
constexpr int kMaxScrollSteps = 200;
// The viewport: the size of an ordinary desktop window.
constexpr int kViewportWidth = 1280;
constexpr int kViewportHeight = 1024;

// Scrolls one viewport further down; true when there was further to go.
const char kScrollStep[] =
    "(function () {"
    " var bottom = Math.max(document.documentElement.scrollHeight, document.body ? document.body.scrollHeight : 0);"
    " var next = window.scrollY + window.innerHeight;"
    " if (next >= bottom) return false;"
    " window.scrollTo(0, next);"
    " return true; })()";
// Put into every page before its own scripts: counts the page's fetch and
// XMLHttpRequest calls still waiting for their answers, and notes when the
// last one was answered. The request interceptor sees only the start of a
// request; a slow answer would otherwise pass for a quiet network.
const char kPendingCounter[] =
    "(function () {"
    " if (window.__quarrowPending !== undefined) return;"
    " window.__quarrowPending = 0; window.__quarrowDoneAt = 0;"
    " function done() { window.__quarrowPending--; window.__quarrowDoneAt = performance.now(); }"
    " var fetchOf = window.fetch;"
    " if (fetchOf) window.fetch = function () {"
    "  window.__quarrowPending++;"
    "  var answer;"
    "  try { answer = fetchOf.apply(this, arguments); } catch (e) { done(); throw e; }"
    "  answer.then(done, done); return answer; };"
    // Reading an answer's body waits for the rest of it to arrive.
    " ['json', 'text', 'arrayBuffer', 'blob', 'formData'].forEach(function (name) {"
    "  var read = window.Response && Response.prototype[name];"
    "  if (!read) return;"
    "  Response.prototype[name] = function () {"
    "   window.__quarrowPending++;"
    "   var body = read.apply(this, arguments); body.then(done, done); return body; }; });"
    " var send = XMLHttpRequest.prototype.send;"
    " XMLHttpRequest.prototype.send = function () {"
    "  window.__quarrowPending++; this.addEventListener('loadend', done, { once: true });"
    "  return send.apply(this, arguments); }; })()";
// The calls still waiting, and the milliseconds since the last answer.
const char kPendingNow[] =
    "[window.__quarrowPending | 0,"
    " window.__quarrowDoneAt ? performance.now() - window.__quarrowDoneAt : 1e9]";

// The document as its scripts left it, with its doctype. Some of what the
// scripts did is not in the markup and is written into it first: style rules
// added through the style sheet objects (insertRule, constructed sheets), which
// libraries that style pages from scripts use, and the values, ticks and
// choices of form fields set as properties.
const char kSerialise[] =
    "(function () {"
    " function rulesOf(sheet) {"
    "  try { return Array.prototype.map.call(sheet.cssRules, function (r) { return r.cssText; }).join('\\n'); }"
    "  catch (e) { return null; } }"
    " function ruleCount(text) {"
    "  try { var sheet = new CSSStyleSheet(); sheet.replaceSync(text); return sheet.cssRules.length; }"
    "  catch (e) { return -1; } }"
    // A style element whose sheet holds more rules than its own text gives
    // had rules added from a script: its text becomes the sheet's rules.
    " document.querySelectorAll('style').forEach(function (style) {"
    "  var rules = style.sheet ? rulesOf(style.sheet) : null;"
    "  if (rules === null || style.sheet.cssRules.length === 0) return;"
    "  var own = ruleCount(style.textContent);"
    "  if (own >= 0 && own < style.sheet.cssRules.length) style.textContent = rules; });"
    " if (document.adoptedStyleSheets && document.adoptedStyleSheets.length) {"
    "  var adopted = document.createElement('style');"
    "  adopted.textContent = document.adoptedStyleSheets.map(rulesOf).filter(Boolean).join('\\n');"
    "  (document.head || document.documentElement).appendChild(adopted); }"
    " document.querySelectorAll('input, textarea, select').forEach(function (field) {"
    "  if (field.tagName === 'TEXTAREA') { field.textContent = field.value; return; }"
    "  if (field.tagName === 'SELECT') {"
    "   Array.prototype.forEach.call(field.options, function (o) { o.toggleAttribute('selected', o.selected); });"
    "   return; }"
    "  var type = (field.type || '').toLowerCase();"
    "  if (type === 'checkbox' || type === 'radio') field.toggleAttribute('checked', field.checked);"
    "  else if (type !== 'password' && type !== 'file') field.setAttribute('value', field.value); });"
    // Open shadow trees (web components) are not in outerHTML: each goes
    // into a declarative shadow root template (both the attribute browsers of
    // today read and the one of older engines), innermost first.
    " function flatten(root) {"
    "  root.querySelectorAll('*').forEach(function (host) {"
    "   if (!host.shadowRoot) return;"
    "   flatten(host.shadowRoot);"
    "   var t = document.createElement('template');"
    "   t.setAttribute('shadowrootmode', 'open'); t.setAttribute('shadowroot', 'open');"
    "   var css = (host.shadowRoot.adoptedStyleSheets || []).map(rulesOf).filter(Boolean).join('\\n');"
    "   t.innerHTML = (css ? '<style>' + css + '</style>' : '') + host.shadowRoot.innerHTML;"
    "   host.insertBefore(t, host.firstChild); }); }"
    " flatten(document);"
    " var doctype = document.doctype ? new XMLSerializer().serializeToString(document.doctype) + '\\n' : '';"
    " return doctype + document.documentElement.outerHTML; })()";

// A page nobody looks at: dialogs are answered at once instead of waiting
// for a click that never comes.
class UnattendedPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// A login goes only to the server the page came from.
bool SameServer(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

}  // namespace

PageRenderer::PageRenderer(QWebEngineProfile* profile, RequestRecorder* recorder, QObject* parent)
    : QObject(parent), m_profile(profile), m_recorder(recorder),
      m_cookies(new CookieJournal(profile->cookieStore(), this)) {
    // A shown view gives the page a viewport, so that intersection observers
    // and lazy pictures see what is scrolled into it.
    m_view = new QWebEngineView;
    m_page = new UnattendedPage(profile, m_view);
    m_page->setAudioMuted(true);
    // The engine's own request for /favicon.ico is no address of the page;
    // an icon the page links to is in its HTML for the caller to find.
    m_page->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    QWebEngineScript counter;
    counter.setName("quarrow-pending");
    counter.setSourceCode(kPendingCounter);
    counter.setInjectionPoint(QWebEngineScript::DocumentCreation);
    counter.setWorldId(QWebEngineScript::MainWorld);
    counter.setRunsOnSubFrames(false);
    m_page->scripts().insert(counter);
    m_view->setPage(m_page);
    m_view->resize(kViewportWidth, kViewportHeight);
    m_view->show();
    connect(m_page, &QWebEnginePage::loadingChanged, this, &PageRenderer::onLoadingChanged);
    connect(m_page, &QWebEnginePage::authenticationRequired, this, &PageRenderer::onLoginAsked);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                onRendererEnded(int(status), exitCode);
            });
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &PageRenderer::onTick);
}

PageRenderer::~PageRenderer() {
    // The page must go before its profile.
    delete m_view;
}

void PageRenderer::render(const RenderRequest& request) {
    m_request = request;
    m_timedOut = false;
    m_loadStarted = false;
    m_waitingForScript = false;
    m_scrollSteps = 0;
    m_loginGiven = false;
    ++m_generation;
    m_recorder->reset(request.blockedHosts, request.askFilter, QUrl(request.url));
    m_profile->setHttpUserAgent(request.userAgent);
    m_clock.start();
    m_cookies->start(request.cookies);
    for (const QNetworkCookie& cookie : request.cookies) PutIntoStore(m_profile->cookieStore(), cookie);
    m_tick.start();
    if (request.cookies.isEmpty()) {
        load();
        return;
    }
    // The page's first request must carry them: the load waits for the store.
    m_stage = Stage::SettingCookies;
}

void PageRenderer::load() {
    m_stage = Stage::Loading;
    m_page->load(QUrl(m_request.url));
}

void PageRenderer::onLoginAsked(const QUrl& url, QAuthenticator* authenticator) {
    const bool give =
        m_stage != Stage::Idle && m_request.login && !m_loginGiven && SameServer(url, QUrl(m_request.url));
    if (!give) {
        *authenticator = QAuthenticator();  // cancels: the page gets the server's refusal
        return;
    }
    m_loginGiven = true;
    authenticator->setUser(m_request.login->user);
    authenticator->setPassword(m_request.login->password);
}

void PageRenderer::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (m_stage != Stage::Loading) return;
    // The load of a page whose renderer crashed is reported as failed only
    // once the next page's load was asked for: that report is not this page's.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) m_loadStarted = true;
    if (!m_loadStarted) return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_stage = Stage::Settling;
        m_sinceStep.start();
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
            finish(false, "HTTP " + QString::number(info.errorCode()));
        else
            finish(false, info.errorString().isEmpty() ? QString("the page did not load") : info.errorString());
        return;
    default:
        // Started, or stopped because a newer load replaced it: the
        // deadline still ends a load that never finishes.
        return;
    }
}

void PageRenderer::onTick() {
    if (m_stage == Stage::Idle) return;
    if (m_stage == Stage::SettingCookies) {
        if (m_cookies->handedInTaken() || m_clock.elapsed() >= kCookieWaitMs || pastDeadline()) load();
        return;
    }
    if (m_stage == Stage::Serialising) {
        if (m_clock.elapsed() >= qint64(m_request.deadlineMs) + kSerialiseGraceMs)
            finish(false, "the page's scripts did not let it be read");
        return;
    }
    if (pastDeadline()) {
        m_timedOut = true;
        if (m_stage == Stage::Loading) m_page->triggerAction(QWebEnginePage::Stop);
        serialise();
        return;
    }
    if (m_waitingForScript || m_stage == Stage::Loading) return;
    // What a step sets off may be asked for a moment after it: quiet counts
    // from the step as well as from the last request.
    if (m_sinceStep.elapsed() < m_request.settleMs || m_recorder->quietFor() < m_request.settleMs) return;
    // No request started lately: quiet when none of the page's calls waits
    // for its answer and the last answer came settleMs ago.
    m_waitingForScript = true;
    const quint64 generation = m_generation;
    const Stage stage = m_stage;
    m_page->runJavaScript(kPendingNow, [this, generation, stage](const QVariant& state) {
        if (generation != m_generation || m_stage != stage) return;
        m_waitingForScript = false;
        const QVariantList values = state.toList();
        const int pending = values.value(0).toInt();
        const double sinceAnswer = values.value(1, 1e9).toDouble();
        if (pending > 0 || sinceAnswer < m_request.settleMs) return;
        // Quiet: the page as loaded (Settling) or after a scroll step (Scrolling).
        m_stage = Stage::Scrolling;
        scrollOneStep();
    });
}

// The engine starts a new renderer for the next load; this page is lost.
void PageRenderer::onRendererEnded(int status, int exitCode) {
    if (m_stage == Stage::Idle) return;
    switch (QWebEnginePage::RenderProcessTerminationStatus(status)) {
    case QWebEnginePage::CrashedTerminationStatus:
        finish(false, "the page's renderer crashed");
        return;
    case QWebEnginePage::KilledTerminationStatus:
        finish(false, "the page's renderer was killed");
        return;
    default:
        finish(false, "the page's renderer ended with status " + QString::number(exitCode));
        return;
    }
}

void PageRenderer::scrollOneStep() {
    if (m_scrollSteps++ >= kMaxScrollSteps) {
        serialise();
        return;
    }
    m_waitingForScript = true;
    const quint64 generation = m_generation;
    m_page->runJavaScript(kScrollStep, [this, generation](const QVariant& moved) {
        if (generation != m_generation || m_stage != Stage::Scrolling) return;
        m_waitingForScript = false;
        if (!moved.toBool()) serialise();
        else m_sinceStep.start();
        // Otherwise the next ticks wait for quiet, then scroll again.
    });
}

void PageRenderer::serialise() {
    m_stage = Stage::Serialising;
    const quint64 generation = ++m_generation;
    m_page->runJavaScript(kSerialise, [this, generation](const QVariant& html) {
        if (generation != m_generation || m_stage != Stage::Serialising) return;
        finish(true, {}, html.toString());
    });
}

void PageRenderer::finish(bool ok, const QString& error, const QString& html) {
    m_tick.stop();
    m_stage = Stage::Idle;
    ++m_generation;
    RenderResult result;
    result.url = m_request.url;
    result.ok = ok;
    result.timedOut = m_timedOut;
    result.error = error;
    result.html = html;
    result.requested = m_recorder->requested();
    result.blocked = m_recorder->blocked();
    result.setCookies = m_cookies->changes();
    emit finished(result);
}

}  // namespace quarrow::render
