#pragma once
// The codes the download engine raises toward its owner: the Project
// notifications (a Project's OnNotify) and the status kinds the queue
// manager adds to those of its clients (OnStatus).
#include "projects/project.h"

#include <cstdint>

namespace quarrow {

// Project notifications.
enum TProjectNote : int {
    pnCounters = 1,  // QueuedCount or DoneCount changed (ProgressText is rebuilt)
    pnFinished = 2,  // no queued and no active item left; may come more than once
    pnBytes = 4,     // body bytes received
    pnRestored = 5,  // items of the Project were resumed from a queue file
};

// Status kinds raised by the manager itself (0 to 20 are the clients' own).
enum TEngineStatusKind : int {
    skStatusWord = 101,    // state text: "Ready", "Download", "Suspend" or "Parsing (n)"
    skLogLine = 102,       // an engine message for the log
    skSuspendState = 103,  // the suspended state changed; the text is the new state text
};

// Why a transfer failed for good (no retry follows), for the front ends'
// figures: no message text has to be read back to tell the kinds apart.
enum class TItemFailure : int {
    NotFound,      // 404 or 410
    Refused,       // the host refused the connection
    LookupFailed,  // the host name does not resolve
    TimedOut,      // a time-out ended the transfer
    ServerError,   // 5xx, after its retries
    Certificate,   // https: the server's certificate failed verification
    Other,         // any other answer or failure (a cut connection, another 4xx, a redirect not followed)
};

// Raises a Project's OnNotify. value goes with pnBytes (the block length).
inline void NotifyProject(TDClass& project, int code, int64_t value = 0) {
    if (project.OnNotify) project.OnNotify(&project, code, value);
}

// A redirect chain longer than this ends (a loop of redirects would never end).
inline constexpr int kMaxRedirects = 20;

// While LowMemory is on, parsing waits while the queue holds this many items.
inline constexpr std::size_t kLowMemoryQueueLimit = 1000;

}  // namespace quarrow
