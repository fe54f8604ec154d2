#pragma once
// One connection of the local web server (TEvent): receive the request,
// answer it, close. Runs on a thread of its own.
#include "viewer/request_mapping.h"
#include "viewer/web_server.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <list>

#include <pthread.h>

namespace quarrow {

// A connection (its thread and its socket). The listener joins a thread
// once it has finished; a thread only counts as gone after that, so the cap
// on connection threads holds exactly.
struct TEvent {
    pthread_t Thread{};
    int Socket = -1;        // -1 once the thread has let go of it
    bool Finished = false;  // the thread is done; join it
};

// What the listener shares with its connection threads.
struct TServerState {
    explicit TServerState(TWebServerOptions o) : Options(std::move(o)) {}

    const TWebServerOptions Options;
    std::atomic<bool> Stopping{false};
    std::atomic<bool> Running{false};
    std::atomic<int> Port{0};
    TLastGoodDir LastGoodDir;

    std::mutex Lock;  // guards Workers
    std::condition_variable Changed;
    std::list<TEvent> Workers;
};

// Serves the worker's socket, closes it and marks the worker finished.
void RunConnection(TServerState& state, TEvent& worker);

// Starts a thread that runs RunConnection for worker, with a small stack
// (thread stacks of that size are kept for reuse by the system library, so a
// new connection does not map and unmap a stack). False when no thread could
// be made.
bool StartConnectionThread(const std::shared_ptr<TServerState>& state, TEvent& worker);

// Bytes of stack of a connection thread.
inline constexpr std::size_t kConnectionStackBytes = 256 * 1024;

}  // namespace quarrow
