#pragma once
// What THTTPClient keeps for the FTP dialogue of one control connection: the
// dialogue, the replies collected from the control connection, the listing
// bytes carried from one read to the next and the listing of the size probe.
// Reset in place for every new control connection (Continue for a transfer
// on a kept, logged-in one), never destroyed while the client lives, so a
// handler that is still running after the owner started the client again
// never touches freed memory.
#include "net/ftp_dialogue.h"
#include "net/ftp_listing.h"
#include "net/ftp_reply.h"

#include <string>
#include <utility>

namespace quarrow {

// The most bytes of a folder listing one read takes (with the bytes carried
// from the previous read), and the most listing text the size probe keeps.
inline constexpr size_t kFtpListingRead = 2048;
// The most bytes one read of the control connection takes.
inline constexpr size_t kFtpControlRead = 4096;

struct TFtpSession {
    TFtpDialogue dialogue{FtpDialogueParams{}};
    FtpReplyReader replies;
    ListingState listing;
    std::string carry;          // folder: the unfinished last line of the previous read
    std::string probe;          // size probe: the listing collected so far
    bool dataExpected = false;  // active mode: PORT was sent and its connection is not accepted yet
    bool dataOpen = false;      // the data connection is connected (passive) or accepted (active)
    std::string lastReply;      // the first line of the server's last reply, for the log
    std::string socksRequest;   // passive through SOCKS4: the request sent once the proxy is connected
    std::string socksReply;     // ... and the proxy's answer so far
    bool socksPending = false;  // the data connection waits for the proxy's answer
    // Kept sessions: the transfer runs on a session an earlier one logged in;
    // the final replies of that earlier transfer still to come before the
    // dialogue may begin; the TYPE the server has in force.
    bool reused = false;
    int owed = 0;
    char type = 0;

    void Reset(FtpDialogueParams params) {
        replies.Clear();
        reused = false;
        owed = 0;
        type = 0;
        Continue(std::move(params));
    }

    // The next transfer on the same control connection: what the server sent
    // and owes is kept.
    void Continue(FtpDialogueParams params) {
        dialogue = TFtpDialogue(std::move(params));
        listing = {};
        carry.clear();
        probe.clear();
        dataExpected = false;
        dataOpen = false;
        lastReply.clear();
        socksRequest.clear();
        socksReply.clear();
        socksPending = false;
    }
};

}  // namespace quarrow
