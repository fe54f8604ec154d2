#pragma once
// The replies of the local web server that do not depend on a file: the
// three fixed replies and the headers in front of pages, images and files.
// Every reply is HTTP/1.0; the connection closes after it.
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow {

inline constexpr std::string_view kServerHeader = "Server: Drovane 4.1 (Win32)\r\n";

// "HTTP/1.0 500 Error": a method other than GET, an empty path, a request
// that is not one.
std::string ErrorReply();

// "HTTP/1.0 400 Bad Request" with its small page: a request head that
// cannot be read one way only (several Host lines, a zero byte in it).
std::string BadRequestReply();

// "HTTP/1.0 431 Request Header Fields Too Large" with its small page: a
// request head longer than the server reads.
std::string HeadTooLargeReply();

// "HTTP/1.0 404 Not Found" with its small page.
std::string NotFoundReply();

// "HTTP/1.0 302 Object Moved" to target, with a small page that links it.
// Line breaks are taken out of the Location line; the page shows the target
// HTML-escaped.
std::string RedirectReply(std::string_view target);

// The header in front of a generated page (text/html) of length bytes.
std::string PageReplyHeader(std::size_t length);

// The header in front of a built-in image (image/gif) of size bytes.
std::string ImageReplyHeader(std::size_t size);

// The header in front of a stored file of fileSize bytes: "200 OK", or
// "206 Partial content" with a Content-Range from start to last (-1: the
// end of the file) when partial. Control characters are taken out of the
// content type.
std::string FileReplyHeader(std::string_view contentType, int64_t fileSize, int64_t start, bool partial,
                            int64_t last = -1);

// "HTTP/1.0 416 Requested range not satisfiable" for a range that starts at
// or after the end of a file of fileSize bytes, or asks for none of them.
std::string RangeNotSatisfiableReply(int64_t fileSize);

}  // namespace quarrow
