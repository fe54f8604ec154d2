#pragma once
// The requests the local web server receives, parsed from bytes alone: no
// sockets and no files here, so tables of cases and fuzzers reach it.
//
// A request is at most 2048 bytes (a longer one is cut), ends at its first
// zero byte, and is complete when its header ends with an empty line. The
// method is the text before the first space; the path is the text after it,
// leading spaces skipped, up to the next space or line break.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow {

inline constexpr std::size_t kMaxRequestBytes = 2048;

enum class TRequestParse {
    Ok,          // complete: the header ended, a zero byte ended it, or 2048 bytes came
    Incomplete,  // more bytes may follow
    BadRequest,  // these bytes cannot begin a request: answered with the error reply at once
};

struct TWebRequest {
    std::string Text;    // the request as received: up to its first zero byte, at most 2048 bytes
    std::string Method;  // the text before the first space ("" when there is none)
    std::string Path;    // the path as received ("" when it does not end in a space or line break)
    bool Cut = false;    // more than 2048 bytes were offered; the rest was not looked at
};

// Parses the bytes received so far and fills out from them, whatever the
// outcome (a client that closes early is answered from what it sent).
// BadRequest: the method holds a byte no method holds (binary garbage, a
// line break), or is empty.
TRequestParse ParseRequest(std::string_view bytes, TWebRequest& out);

// What a request's "Range:" line asks of a file of size bytes. Only one
// range of bytes is served: "bytes=first-", "bytes=first-last" (an end past
// the file is cut to its end) and the suffix "bytes=-n" (the last n bytes).
// No such line, another unit, several ranges, a malformed value, an end
// before the start, or an empty file: the whole file (rkNone). A start at or
// after the end, or a suffix of 0 bytes: rkUnsatisfiable (416).
enum TRangeKind { rkNone, rkPartial, rkUnsatisfiable };
struct TByteRange {
    TRangeKind Kind = rkNone;
    int64_t First = 0;  // with rkPartial: the first and last byte to send
    int64_t Last = -1;
};
TByteRange RangeOf(std::string_view request, int64_t size);

// True when a request may be answered by the server listening on port:
// every "Host:" line it carries names 127.0.0.1, localhost or [::1] (any
// letter case) with that port, or without a port when the port is 80; a
// request without a Host line (as HTTP/1.0 clients send) passes too. A page
// on another name that resolves to 127.0.0.1 (DNS rebinding) is so kept
// from the stored copies.
bool HostIsLocal(std::string_view request, int port);

// The Project number of a "/?exec/" path: the whole rest read as a decimal
// number with an optional sign; -1 when it is not one (or does not fit).
int ExecNumberOf(std::string_view rest);

}  // namespace quarrow
