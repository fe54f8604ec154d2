/*
 * Runs an external page renderer as a child process and talks to it in JSON, one line per message,
 * over its standard input and output. Render starts the process if it is not running, writes one
 * request line and arms a single-shot deadline. ReadLines answers each "ask" line with the filter
 * callback and hands the first answer line to Finish, which calls the done callback at most once.
 * A deadline, crash or exit of the process also ends the page through Finish, with an error. The
 * process is kept for later pages; Abandon or the destructor end it, and all handlers run on the
 * event loop of m_context.
 */
#include "engine/queue/render_helper.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <cstdlib>

#ifndef QUARROW_LIBEXEC_FROM_BIN
// The second place RenderProgram looks, taken relative to the application's own directory.
#define QUARROW_LIBEXEC_FROM_BIN "../libexec/quarrow"
#endif

namespace quarrow {

namespace {

constexpr char kRenderName[] = "quarrow-render";
// A process that ignores the end of its input is killed after this long.
constexpr int kEndWaitMs = 3000;

// Holds the program set by SetRenderProgram; while it is empty, RenderProgram searches for the
// program instead.
std::string& chosenProgram() {
    static std::string program;
    return program;
}

// Each optional field is left out when empty, and the login goes in when either the user or the
// password is set. The cookies string is parsed back from cookiesJson into an array. askFilter is
// always sent as true; ReadLines answers the "ask" lines that come back.
QByteArray requestLine(const TRenderRequest& request) {
    QJsonObject o;
    o["url"] = QString::fromStdString(request.Url);
    o["deadlineMs"] = request.DeadlineMs;
    o["settleMs"] = request.SettleMs;
    o["askFilter"] = true;
    if (!request.UserAgent.empty()) o["userAgent"] = QString::fromStdString(request.UserAgent);
    if (!request.CookiesJson.empty())
        o["cookies"] = QJsonDocument::fromJson(QByteArray::fromStdString(request.CookiesJson)).array();
    if (!request.User.empty() || !request.Password.empty())
        o["login"] = QJsonObject{{"user", QString::fromStdString(request.User)},
                                 {"password", QString::fromStdString(request.Password)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// Missing fields read as false, empty or 0. An answer that is not ok and has no error text gets a
// generic one, so RenderDone always has a reason to report.
TRenderAnswer answerOf(const QJsonObject& o) {
    TRenderAnswer a;
    a.Ok = o.value("ok").toBool();
    a.TimedOut = o.value("timedOut").toBool();
    a.Error = o.value("error").toString().toStdString();
    a.Html = o.value("html").toString().toStdString();
    for (const QJsonValue& v : o.value("requested").toArray()) a.Requested.push_back(v.toString().toStdString());
    a.Blocked = o.value("blocked").toInt();
    for (const QJsonValue& v : o.value("setCookies").toArray()) {
        const QJsonObject c = v.toObject();
        a.SetCookies.emplace_back(c.value("host").toString().toStdString(), c.value("setCookie").toString().toStdString());
    }
    if (!a.Ok && a.Error.empty()) a.Error = "the page could not be rendered";
    return a;
}

}  // namespace

// The chosen program wins. Otherwise the first executable file among the two candidates is used,
// and an empty result makes EnsureStarted report the renderer as not installed.
std::string RenderProgram() {
    if (!chosenProgram().empty()) return chosenProgram();
    const QString bin = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {bin + "/" + kRenderName, bin + "/" + QUARROW_LIBEXEC_FROM_BIN + "/" + kRenderName}) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return info.absoluteFilePath().toStdString();
    }
    return {};
}

void SetRenderProgram(const std::string& program) { chosenProgram() = program; }

// m_context owns the timer and the process, so disconnecting a process from it drops every handler
// at once. On timeout the process is killed and the page ends with an error.
TRenderHelper::TRenderHelper(std::string program, std::vector<std::string> arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments)), m_context(std::make_unique<QObject>()) {
    m_deadline = new QTimer(m_context.get());
    m_deadline->setSingleShot(true);
    QObject::connect(m_deadline, &QTimer::timeout, m_context.get(), [this] {
        EndProcess(true);
        TRenderAnswer answer;
        answer.Error = "the renderer did not answer in time and was ended";
        Finish(std::move(answer));
    });
}

// m_done is cleared first so no callback runs during destruction. The process is killed only when
// a page is in progress; an idle one gets kEndWaitMs to end after its input closes.
TRenderHelper::~TRenderHelper() {
    const bool busy = Busy();
    m_done = nullptr;
    EndProcess(busy);
}

// A running process is reused. A dead one is cleaned up and replaced, and the new one is started
// with the offscreen Qt platform.
bool TRenderHelper::EnsureStarted(std::string& error) {
    if (m_process && m_process->state() == QProcess::Running) return true;
    EndProcess(true);
    if (m_program.empty()) {
        m_unusable = true;
        error = std::string("the page renderer (") + kRenderName + ") is not installed";
        return false;
    }
    m_process = new QProcess(m_context.get());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    m_process->setProcessEnvironment(environment);
    // The engine's own chatter is of no use in a download's log.
    if (!std::getenv("QUARROW_RENDER_DEBUG")) m_process->setStandardErrorFile(QProcess::nullDevice());
    else m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments;
    for (const std::string& a : m_arguments) arguments << QString::fromStdString(a);
    QProcess* process = m_process;
    QObject::connect(process, &QProcess::readyReadStandardOutput, m_context.get(), [this] { ReadLines(); });
    // The check against m_process ignores a finish signal from a process that has already been
    // replaced or ended.
    QObject::connect(process, &QProcess::finished, m_context.get(), [this, process](int code, QProcess::ExitStatus status) {
        if (process != m_process) return;
        ReadLines();  // an answer written just before the end still counts
        if (!Busy()) return;
        TRenderAnswer answer;
        answer.Error = status == QProcess::CrashExit ? "the renderer crashed"
                                                     : "the renderer ended (status " + std::to_string(code) + ")";
        Finish(std::move(answer));
    });
    m_process->start(QString::fromStdString(m_program), arguments);
    // A start failure marks the helper unusable, and RenderDone then switches every later page to
    // parsing as served.
    if (!m_process->waitForStarted()) {
        error = "the page renderer " + m_program + " could not be run: " + m_process->errorString().toStdString();
        m_unusable = true;
        EndProcess(true);
        return false;
    }
    // The page count is reset so the next deadline includes the start allowance.
    m_pagesInProcess = 0;
    return true;
}

// Storing the callbacks replaces any earlier ones, so only one page is in progress per helper.
void TRenderHelper::Render(const TRenderRequest& request, TAsk ask, TDone done) {
    m_ask = std::move(ask);
    m_done = std::move(done);
    std::string error;
    if (!EnsureStarted(error)) {
        TRenderAnswer answer;
        answer.Error = error;
        // Answered from the event loop, as every other answer is.
        QTimer::singleShot(0, m_context.get(), [this, answer]() mutable { Finish(std::move(answer)); });
        return;
    }
    // The time limit is the request's deadline plus kRenderGraceMs, plus kRenderStartMs only for
    // the first page of a new process, which must also start up.
    m_deadline->start(request.DeadlineMs + kRenderGraceMs + (m_pagesInProcess == 0 ? kRenderStartMs : 0));
    ++m_pagesInProcess;
    m_process->write(requestLine(request));
}

// Only complete lines are taken; a partial line stays buffered until the next readyRead.
void TRenderHelper::ReadLines() {
    while (m_process && m_process->canReadLine()) {
        const QByteArray line = m_process->readLine();
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.contains("ask")) {
            // With no ask callback set, every request is refused.
            const bool allow = m_ask && m_ask(o.value("ask").toString().toStdString());
            if (m_process) m_process->write(allow ? "{\"allow\":true}\n" : "{\"allow\":false}\n");
            continue;
        }
        if (!o.contains("ok") || !Busy()) continue;  // not an answer, or one no longer wanted
        m_deadline->stop();
        Finish(answerOf(o));
    }
}

// The callback is moved out before it is called, so it can start the next page on this same helper
// (RenderDone calls StartRenders) without its new callback being wiped.
void TRenderHelper::Finish(TRenderAnswer answer) {
    m_deadline->stop();
    TDone done = std::move(m_done);
    m_done = nullptr;
    m_ask = nullptr;
    if (done) done(answer);
}

// Dropping the callbacks before killing the process means no answer or finish signal reaches
// RenderDone for this page.
void TRenderHelper::Abandon() {
    if (!Busy()) return;
    m_done = nullptr;
    m_ask = nullptr;
    m_deadline->stop();
    EndProcess(true);
}

// The process is detached from every handler and its input is closed. It is then killed at once,
// or only after kEndWaitMs without ending. deleteLater is used because this can run inside one of
// the process's own signal handlers.
void TRenderHelper::EndProcess(bool kill) {
    if (!m_process) return;
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(m_context.get());
    if (process->state() != QProcess::NotRunning) {
        process->closeWriteChannel();
        if (kill || !process->waitForFinished(kEndWaitMs)) {
            process->kill();
            process->waitForFinished(kEndWaitMs);
        }
    }
    process->deleteLater();
}

}  // namespace quarrow
