#pragma once
// The requests the local web server receives, parsed from bytes alone: no
// sockets and no files here, so tables of cases and fuzzers reach it.
//
// A request is complete when its head (the request line and the header
// lines) ends with an empty line; the head must fit in kMaxRequestBytes
// (browsers send a few KB). A head that does not fit is refused as a whole
// and never read from a cut, so that no header line (Host above all) goes
// unseen. The method is the text before the first space; the path is the
// text after it, leading spaces skipped, up to the next space or line break.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow {

inline constexpr std::size_t kMaxRequestBytes = 16 * 1024;

enum class TRequestParse {
    Ok,            // complete: the head ended with its empty line
    Incomplete,    // more bytes may follow
    BadRequest,    // these bytes cannot begin a request: answered with the error reply at once
    MalformedHead, // a head that cannot be read one way only: answered with 400
    HeadTooLarge,  // the head did not end within kMaxRequestBytes: answered with 431
};

struct TWebRequest {
    std::string Text;    // the request as received, up to a zero byte after its head, at most kMaxRequestBytes
    std::string Method;  // the text before the first space ("" when there is none)
    std::string Path;    // the path as received ("" when it does not end in a space or line break)
};

// Parses the bytes received so far and fills out from them, whatever the
// outcome (a client that closes early is answered from what it sent).
// BadRequest: the method holds a byte no method holds (binary garbage, a
// line break), or is empty. MalformedHead, as soon as such a line has come:
// a zero byte or a lone carriage return in the head, a header line whose
// name is not a token directly followed by its colon (a folded line, "Host
// :"), or a second Host line. HeadTooLarge: no end of the head within
// kMaxRequestBytes.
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
// every "Host:" line of its head names 127.0.0.1, localhost or [::1] (any
// letter case) with that port, or without a port when the port is 80; a
// request without a Host line (as HTTP/1.0 clients send) passes too. A page
// on another name that resolves to 127.0.0.1 (DNS rebinding) is so kept
// from the stored copies.
bool HostIsLocal(std::string_view request, int port);

// The Project number of a "/?exec/" path: the whole rest read as a decimal
// number with an optional sign; -1 when it is not one (or does not fit).
int ExecNumberOf(std::string_view rest);

}  // namespace quarrow
