#pragma once
// One page renderer: a quarrow-render process (docs/render-helper.md) that
// opens one page at a time in the browser engine and answers with the page
// as its scripts left it. The process is started with the first page and
// kept for the next ones (its browser profile and page stay warm). A page
// that takes longer than its deadline, or a process that ends, ends the
// page as failed; the next page starts a new process. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QObject;
class QProcess;
class QTimer;

namespace quarrow {

struct TRenderRequest {
    std::string Url;
    int DeadlineMs = 20000;
    int SettleMs = 250;
    std::string UserAgent;
    std::string CookiesJson;         // a JSON array of cookies handed in, or empty
    std::string User, Password;      // the page's login, or empty
};

struct TRenderAnswer {
    bool Ok = false;
    bool TimedOut = false;            // the page's own deadline came first (Ok: the page as it was then)
    std::string Error;                // why the page was not rendered
    std::string Html;                 // the serialised document (UTF-8)
    std::vector<std::string> Requested;
    int Blocked = 0;
    std::vector<std::pair<std::string, std::string>> SetCookies;  // host, Set-Cookie value
};

class TRenderHelper {
public:
    using TAsk = std::function<bool(const std::string& url)>;
    using TDone = std::function<void(TRenderAnswer&)>;

    // program: the quarrow-render to run; arguments: its own (a proxy).
    TRenderHelper(std::string program, std::vector<std::string> arguments);
    // Ends the process: its input is closed, then it is killed if it lingers.
    ~TRenderHelper();
    TRenderHelper(const TRenderHelper&) = delete;
    TRenderHelper& operator=(const TRenderHelper&) = delete;

    // Renders one page; done is called once, later, from the event loop.
    // ask answers the process's questions on the page's requests.
    void Render(const TRenderRequest& request, TAsk ask, TDone done);
    bool Busy() const { return static_cast<bool>(m_done); }
    // The page in progress is no longer wanted: its answer is dropped and
    // the process ended, so that a stop is not held up by a slow page.
    void Abandon();
    // Whether the program could not be run at all (a missing program):
    // every page would fail the same way.
    bool Unusable() const { return m_unusable; }

private:
    bool EnsureStarted(std::string& error);
    void ReadLines();
    void Finish(TRenderAnswer answer);
    // Ends the process: at once with kill, else after it has read its input.
    void EndProcess(bool kill);

    std::string m_program;
    std::vector<std::string> m_arguments;
    std::unique_ptr<QObject> m_context;
    QProcess* m_process = nullptr;  // owned by m_context
    QTimer* m_deadline = nullptr;   // owned by m_context
    TAsk m_ask;
    TDone m_done;
    bool m_unusable = false;
    int m_pagesInProcess = 0;
};

// The quarrow-render program: the one set by SetRenderProgram, else
// "quarrow-render" beside the running program or in the installed helpers'
// folder; empty when there is none.
std::string RenderProgram();
void SetRenderProgram(const std::string& program);

// Extra time past a page's own deadline before its process counts as hung
// (the program answers at its deadline); the first page of a process also
// waits for the browser engine to start.
inline constexpr int kRenderGraceMs = 5000;
inline constexpr int kRenderStartMs = 15000;

}  // namespace quarrow
