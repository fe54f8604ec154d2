/*
 * Runs the local web server. Start binds a loopback listening socket and an eventfd, then spawns
 * the listener thread. That thread loops: it waits for a free connection slot, polls both
 * descriptors, accepts a client and registers it as a TEvent in the shared TServerState before
 * starting the client's thread. Stop signals the eventfd and the Changed condition, joins the
 * listener, then shuts down each remaining connection socket and joins its thread. The Workers
 * list is guarded by the shared state's Lock, and the free functions at the end keep one
 * program-wide instance behind g_serverLock.
 */
#include "viewer/web_server.h"

#include "net/listener.h"
#include "platform/paths.h"
#include "search/search_index.h"
#include "config/settings.h"
#include "viewer/web_connection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

namespace quarrow {

namespace {

// The listen queue: clients beyond MaxConnections wait here.
constexpr int kListenBacklog = 1024;
// How often the listener joins finished connection threads when nobody
// connects.
constexpr int kReapIntervalMs = 500;

}  // namespace

namespace {

TWebServerOptions withIndexFile(TWebServerOptions options) {
    // An empty index name is resolved to the data directory's index here, before the options are
    // stored in the shared state, so connections read one resolved name.
    if (options.SearchIndexFile.empty())
        options.SearchIndexFile = SearchIndexFileOf(QString::fromStdString(DataDir())).toStdString();
    return options;
}

}  // namespace

TWebServer::TWebServer(TWebServerOptions options)
    : m_shared(std::make_shared<TServerState>(withIndexFile(std::move(options)))) {}

TWebServer::~TWebServer() { Stop(); }

bool TWebServer::Start() {
    // Refuses a second start while the listener thread exists, and refuses to run without a Gate.
    if (m_listener.joinable() || !m_shared->Options.Gate) return false;
    int bound = 0;
    const int fd = OpenListener(m_shared->Options.Port, m_shared->Options.FallbackPort, bound, LoopbackAddress());
    if (fd < 0) return false;
    ::listen(fd, kListenBacklog);  // a longer queue than the listener opens with
    // Stop writes to this eventfd to wake a waiting poll at once instead of after the reap
    // interval; it is non-blocking so that write does not wait.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_wakeFd = wake;
    m_shared->Stopping = false;
    // Prefers the port OpenListener reports in bound; when that is 0 or less, the socket's own
    // local port is read back.
    m_shared->Port = bound > 0 ? bound : LocalPort(fd);
    m_shared->Running = true;
    try {
        // Creating the thread can throw; the state is then rolled back and both descriptors
        // closed, so a later Start can try again.
        m_listener = std::thread([this] { listen(); });
    } catch (const std::system_error&) {
        m_shared->Running = false;
        ::close(m_listenFd);
        ::close(m_wakeFd);
        m_listenFd = m_wakeFd = -1;
        return false;
    }
    return true;
}

namespace {

// Waits until fewer than the allowed connection threads exist, joining the
// finished ones on the way. False when the server is stopping.
bool waitForSlot(TServerState& state) {
    std::unique_lock<std::mutex> lock(state.Lock);
    for (;;) {
        if (state.Stopping) return false;
        std::list<TEvent> finished;
        for (auto it = state.Workers.begin(); it != state.Workers.end();) {
            const auto next = std::next(it);
            // Finished workers are moved out under the lock and joined after it is released, so
            // other users of the state are not held up while a thread ends.
            if (it->Finished) finished.splice(finished.end(), state.Workers, it);
            it = next;
        }
        if (!finished.empty()) {
            lock.unlock();
            for (auto& worker : finished) pthread_join(worker.Thread, nullptr);
            lock.lock();
            // Loops back to recheck Stopping and the worker count, which may have changed while
            // unlocked.
            continue;
        }
        if (static_cast<int>(state.Workers.size()) < state.Options.MaxConnections) return true;
        // Stop's notify_all wakes this wait, so a server at MaxConnections still stops.
        state.Changed.wait(lock);
    }
}

}  // namespace

void TWebServer::listen() {
    TServerState& state = *m_shared;
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    // A slot is secured before polling, so accept runs only when a new thread may start; clients
    // meanwhile wait in the kListenBacklog queue.
    while (waitForSlot(state)) {
        // The time-out lets finished threads be joined while nobody connects.
        const int ready = ::poll(fds, 2, kReapIntervalMs);
        if (ready < 0 && errno != EINTR) break;
        // EINTR and a time-out of 0 both loop back to waitForSlot, which joins finished threads.
        if (ready <= 0) continue;
        // A signal on the wake descriptor ends the loop even when a client is ready at the same
        // time.
        if (fds[1].revents || state.Stopping) break;
        const int socket = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            // Out of descriptors: give the running connections time to end
            // instead of spinning on a waiting client.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // The entry enters Workers under the lock before its thread starts, so Stop's shutdown
        // pass can find its socket; a std::list keeps this reference valid while other entries are
        // spliced out.
        std::lock_guard<std::mutex> lock(state.Lock);
        TEvent& worker = state.Workers.emplace_back();
        worker.Socket = socket;
        if (!StartConnectionThread(m_shared, worker)) {
            state.Workers.pop_back();
            ::close(socket);
        }
    }
    // Reached whether the loop ended through Stop, the wake signal or a poll error.
    state.Running = false;
}

void TWebServer::Stop() {
    TServerState& state = *m_shared;
    // Set before waking the listener, so whichever check it reaches next, in waitForSlot or after
    // poll, sees it.
    state.Stopping = true;
    state.Running = false;
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
    state.Changed.notify_all();
    if (m_listener.joinable()) m_listener.join();
    if (m_listenFd >= 0) ::close(m_listenFd);
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    // Reset to -1 so a second Stop, as the destructor after StopWebServer, closes nothing again.
    m_listenFd = m_wakeFd = -1;

    // Cut off the running connections (a blocked receive or send returns, a
    // wait for the tree's thread gives up on Stopping) and join them all.
    std::list<TEvent> workers;
    {
        std::lock_guard<std::mutex> lock(state.Lock);
        for (const auto& worker : state.Workers)
            if (worker.Socket >= 0) ::shutdown(worker.Socket, SHUT_RDWR);
        workers.splice(workers.end(), state.Workers);
    }
    for (auto& worker : workers) pthread_join(worker.Thread, nullptr);
}

bool TWebServer::Running() const { return m_shared->Running; }
int TWebServer::Port() const { return m_shared->Port; }

int TWebServer::ActiveConnections() const {
    std::lock_guard<std::mutex> lock(m_shared->Lock);
    int active = 0;
    // Entries that finished but are not yet joined stay in the list and are not counted.
    for (const auto& worker : m_shared->Workers) active += worker.Finished ? 0 : 1;
    return active;
}

TLastGoodDir& TWebServer::LastGoodDir() { return m_shared->LastGoodDir; }

// --- the program's one server ---

namespace {

std::mutex g_serverLock;
std::unique_ptr<TWebServer> g_server;

}  // namespace

bool StartWebServer(TWebServerOptions options) {
    std::lock_guard<std::mutex> lock(g_serverLock);
    // Destroying the previous server runs its Stop, freeing its port before the new one binds.
    g_server.reset();  // the old server ends and frees its port first
    auto server = std::make_unique<TWebServer>(std::move(options));
    const bool started = server->Start();
    // The new server is kept even when Start failed, so ServerRunning then reports false.
    g_server = std::move(server);
    return started;
}

bool StartWebServer(std::shared_ptr<TTreeGate> gate, const std::string& searchIndexFile) {
    TWebServerOptions options;
    // An HTTPPort of 0 means the default 800.
    options.Port = Params.HTTPPort == 0 ? 800 : Params.HTTPPort;
    options.Gate = std::move(gate);
    options.SearchIndexFile = searchIndexFile;
    return StartWebServer(std::move(options));
}

void StopWebServer() {
    std::lock_guard<std::mutex> lock(g_serverLock);
    if (!g_server) return;
    g_server->Stop();
    // Cleared only after Stop has joined every connection thread.
    g_server->LastGoodDir().Clear();
    g_server.reset();
}

bool ServerRunning() {
    std::lock_guard<std::mutex> lock(g_serverLock);
    return g_server && g_server->Running();
}

int ServerPort() {
    std::lock_guard<std::mutex> lock(g_serverLock);
    return g_server ? g_server->Port() : 0;
}

std::string ServerAddress(std::string_view path) {
    const int port = ServerPort();
    std::string address = "http://127.0.0.1";
    if (port != 80) address.append(1, ':').append(std::to_string(port));
    return address.append(1, '/').append(path);
}

}  // namespace quarrow
