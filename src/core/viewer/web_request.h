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

// The start offset of a "Range:" header line: its value, trimmed, must begin
// with "bytes" (any case); the first run of digits from its sixth character
// on is the offset. Only that first number counts: "bytes=100-199" and the
// suffix form "bytes=-100" both give 100. -1 when there is no such line or
// no digits (a number too large for 63 bits gives INT64_MAX).
int64_t RangeStartOf(std::string_view request);

// The Project number of a "/?exec/" path: the whole rest read as a decimal
// number with an optional sign; -1 when it is not one (or does not fit).
int ExecNumberOf(std::string_view rest);

}  // namespace quarrow
