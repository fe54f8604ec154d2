#pragma once
// The local web server: a listener thread on 127.0.0.1 that hands every
// accepted connection to a thread of its own (TEvent), which reads one
// request, answers it and closes the connection.
//
// Bounds: a request is read for at most ReceiveTimeoutMs (a client that
// sends nothing is dropped then), a reply that makes no progress for
// SendTimeoutMs is given up, at most MaxConnections connection threads run
// at once (further clients wait in the listen queue), and every connection
// buffers at most 2049 request bytes and one file piece.
#include "viewer/request_mapping.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace quarrow {

class TTreeGate;
struct TServerState;

struct TWebServerOptions {
    int Port = 800;                   // the port asked for
    int FallbackPort = 7000;          // when Port is taken: this one and the 2000 after it
    std::shared_ptr<TTreeGate> Gate;  // how connections read the Project tree (required)
    int ReceiveTimeoutMs = 10000;     // time a client has to send its request
    int SendTimeoutMs = 30000;        // time a send may make no progress
    int LingerMs = 2000;              // after the reply: time the client has to close
    int MaxConnections = 256;         // connection threads at once
    // The full-text index the search page reads; empty: the data directory's.
    std::string SearchIndexFile;
};

class TWebServer {
public:
    explicit TWebServer(TWebServerOptions options);
    // Stops the server.
    ~TWebServer();
    TWebServer(const TWebServer&) = delete;
    TWebServer& operator=(const TWebServer&) = delete;

    // Opens the listening socket on 127.0.0.1 (Port, else the fallback
    // range) and starts the listener thread. False when no port could be
    // bound (the server then does not run) or it already runs.
    bool Start();
    // Ends the listener, closes the listening socket, cuts off the running
    // connections and waits for their threads (a connection waiting for the
    // tree's thread gives up). Safe to call more than once.
    void Stop();

    bool Running() const;
    int Port() const;                  // the port listened on; 0 before Start
    int ActiveConnections() const;     // connection threads alive
    TLastGoodDir& LastGoodDir();

private:
    void listen();

    std::shared_ptr<TServerState> m_shared;
    std::thread m_listener;
    int m_listenFd = -1;
    int m_wakeFd = -1;
};

// The program's one server, as the main window uses it.

// Stops the running server, if any, and starts a new one with the HTTPPort
// setting (800 when it is 0) and the fallback range from 7000, its search
// page reading searchIndexFile (empty: the data directory's). Returns
// ServerRunning().
bool StartWebServer(std::shared_ptr<TTreeGate> gate, const std::string& searchIndexFile = {});
// The same with every option given.
bool StartWebServer(TWebServerOptions options);
// At program end, before the Project tree goes: stops the server (its
// connections are cut off and their threads joined) and clears LastGoodDir.
void StopWebServer();
// True while the listening socket is up.
bool ServerRunning();
// The port listened on.
int ServerPort();
// "http://127.0.0.1" + (":" + ServerPort() unless it is 80) + "/" + path.
std::string ServerAddress(std::string_view path = {});

}  // namespace quarrow
