#include "viewer/web_connection.h"

#include "viewer/tree_gate.h"
#include "viewer/web_handler.h"
#include "viewer/web_replies.h"
#include "viewer/web_request.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace quarrow {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits up to ms for something to read; false on time-out or error.
bool waitReadable(int socket, int ms) {
    pollfd p{socket, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0;
    }
}

// Reads until the request is complete or refused, the client closes, one
// byte more than a request head may hold came (so a head that does not fit
// is noticed and refused, never read from a cut) or the receive time runs
// out.
std::string receiveRequest(int socket, int timeoutMs, TRequestParse& outcome, TWebRequest& request) {
    std::string bytes(kMaxRequestBytes + 1, '\0');
    std::size_t length = 0;
    outcome = TRequestParse::Incomplete;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (length < bytes.size()) {
        if (!waitReadable(socket, remainingMs(deadline))) break;
        const ssize_t n = ::recv(socket, bytes.data() + length, bytes.size() - length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        length += static_cast<std::size_t>(n);
        outcome = ParseRequest(std::string_view(bytes.data(), length), request);
        if (outcome != TRequestParse::Incomplete) break;
    }
    bytes.resize(length);
    if (length > 0 && outcome == TRequestParse::Incomplete) outcome = ParseRequest(bytes, request);
    return bytes;
}

bool sendAll(int socket, std::string_view bytes, bool more) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL | (more ? MSG_MORE : 0));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Ends the sending side, then reads (and drops) what the client still sends
// until it closes, so that unread request bytes do not make the system reset
// the connection before the client has read the reply.
void closeGracefully(int socket, int lingerMs) {
    ::shutdown(socket, SHUT_WR);
    char sink[4096];
    std::size_t drained = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(lingerMs);
    while (drained < 256 * 1024 && waitReadable(socket, remainingMs(deadline))) {
        const ssize_t n = ::recv(socket, sink, sizeof sink, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        drained += static_cast<std::size_t>(n);
    }
}

void setTimeout(int socket, int option, int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv);
}

}  // namespace

void RunConnection(TServerState& state, TEvent& worker) {
    const int socket = worker.Socket;
    const TWebServerOptions& options = state.Options;
    setTimeout(socket, SO_SNDTIMEO, options.SendTimeoutMs);

    TRequestParse outcome = TRequestParse::Incomplete;
    TWebRequest request;
    const std::string bytes = receiveRequest(socket, options.ReceiveTimeoutMs, outcome, request);
    if (!bytes.empty() && !state.Stopping) {
        const auto send = [socket](std::string_view data, bool more) { return sendAll(socket, data, more); };
        if (outcome == TRequestParse::BadRequest) send(ErrorReply(), false);
        else if (outcome == TRequestParse::MalformedHead) send(BadRequestReply(), false);
        else if (outcome == TRequestParse::HeadTooLarge) send(HeadTooLargeReply(), false);
        else if (!HostIsLocal(request.Text, state.Port)) send(NotFoundReply(), false);
        else AnswerRequest(request, *options.Gate, state.LastGoodDir, state.Stopping, send, options.SearchIndexFile);
        closeGracefully(socket, options.LingerMs);
    }

    {
        // The socket number is given up before it is closed, so that Stop
        // never cuts off a descriptor that meanwhile means something else.
        std::lock_guard<std::mutex> lock(state.Lock);
        worker.Socket = -1;
        worker.Finished = true;
    }
    ::close(socket);
    state.Changed.notify_all();
}

namespace {

struct ThreadStart {
    std::shared_ptr<TServerState> State;
    TEvent* Worker;
};

void* connectionThread(void* arg) {
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
    RunConnection(*start->State, *start->Worker);
    return nullptr;
}

}  // namespace

bool StartConnectionThread(const std::shared_ptr<TServerState>& state, TEvent& worker) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, kConnectionStackBytes);
    auto* start = new ThreadStart{state, &worker};
    const bool started = pthread_create(&worker.Thread, &attr, connectionThread, start) == 0;
    pthread_attr_destroy(&attr);
    if (!started) delete start;
    return started;
}

}  // namespace quarrow
