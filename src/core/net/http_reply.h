#pragma once
// Reading an HTTP reply header: where it ends, its status, its length and
// its cookies. Pure functions over the header text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// The earliest of the separators "\r\n\r\n", "\n\r\n\r", "\n\n", "\r\r",
// "\n\r\n" in text (at the same position the one earlier in this list
// wins): its position and length; position npos when there is none.
struct THeaderSeparator {
    size_t Pos = std::string::npos;
    size_t Length = 0;
};
THeaderSeparator FindSeparator(const std::string& text);

// Finds the end of the reply header in text and returns the length of the
// header, separator included; npos when the end has not arrived yet.
//
// A multipart reply (the first "content-type:" line before the separator
// holds "multipart/" and a non-empty "boundary=" parameter) does not end at
// that separator: the first half of the separator's characters become "-"
// and the colon of that content-type line becomes "=", so the first part's
// own header joins the reply header and its content type becomes the
// document's. The search then starts again on the altered text. text keeps
// the alterations also when the end has not arrived yet.
size_t FindHeaderEnd(std::string& text);

// Whether text could still become a header: it is empty or begins like
// "HTTP" (a reply whose first bytes say otherwise has no header).
bool MayBeHeader(const std::string& text);

// The status number of a header that begins with "HTTP": the three
// characters after the first space past its first five characters; 0 when
// they are not a number or the header does not begin with "HTTP".
int ReplyStatusNumber(const std::string& header);

// The value of the header's "content-length: " line (one space after the
// colon, name in any letter case), searched past the status line's first
// space: the digits right after it, 0 when there are none. Returns false
// when there is no such line.
bool ReplyContentLength(const std::string& header, int64_t& length);

// The values of every "set-cookie:" line (name in any letter case), trimmed,
// in order.
std::vector<std::string> SetCookieValues(const std::string& header);

// The value of the header line name (lower case, with its colon, matched in
// any letter case), trimmed and in lower case; empty when there is none.
std::string ReplyFieldLower(const std::string& header, std::string_view name);

// The same with the value's letter case kept (an ETag is compared exactly).
std::string ReplyField(const std::string& header, std::string_view name);

// The validator a resumed request sends in "If-Range", so that a file that
// changed meanwhile comes whole instead of its new bytes joining the old: the
// reply's ETag when it is a strong one, else its Last-Modified date; empty
// when it has neither (or the value holds a control character).
std::string ResumeValidator(const std::string& header);

// Whether a resumed reply's "Content-Range: bytes first-last/total" goes on
// exactly where the bytes received so far end: first is received, last is
// not before it and lies inside the file, and total ("*" aside) is the
// length the first reply announced. A missing or malformed line: false.
bool ContentRangeContinues(const std::string& header, int64_t received, int64_t total);

// Whether a reply header's Transfer-Encoding ends in "chunked".
bool ReplyIsChunked(const std::string& header);
// The coding named by Content-Encoding, in lower case ("gzip", "deflate",
// "x-gzip", ...); empty when there is none or it is "identity".
std::string ReplyContentCoding(const std::string& header);
// Whether the server lets the connection serve another request: HTTP/1.1
// unless "Connection: close", HTTP/1.0 only with "Connection: keep-alive".
bool ReplyKeepsConnection(const std::string& header);


// The number, a space and its text ("404 Not Found", "999 Unknown").
std::string StatusText(int code);

}  // namespace quarrow
