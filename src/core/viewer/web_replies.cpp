/*
 * Builds the HTTP/1.0 reply texts as strings for the caller to send. Header builders end with the
 * empty line, so the body can follow at once.
 */
#include "viewer/web_replies.h"

#include "viewer/html_text.h"

namespace quarrow {

namespace {

// Takes out line breaks and other control bytes, so that a text from a
// stored file or a request can never start a header line of its own.
std::string headerValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Bytes from 0x80 up are kept, so UTF-8 text in a name or type comes through whole.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    return out;
}

// A refusal with a small page that says it.
std::string refusal(std::string_view status) {
    // The status text is both the status line and the heading of the page.
    const std::string body = "<HTML><BODY><H1>" + std::string(status) + "</H1></BODY></HTML>";
    return "HTTP/1.0 " + std::string(status) + "\r\n" + std::string(kServerHeader) +
           "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

std::string BadRequestReply() { return refusal("400 Bad Request"); }

std::string HeadTooLargeReply() { return refusal("431 Request Header Fields Too Large"); }

// No body and no Content-Length; the closed connection ends the reply.
std::string ErrorReply() { return "HTTP/1.0 500 Error\r\n" + std::string(kServerHeader) + "\r\n"; }

std::string NotFoundReply() {
    // The Content-Length of 57 counts the page up to </HTML>; the CRLF after it lies past that
    // count.
    return "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 57\r\n\r\n"
           "<HTML><BODY><H1>404 Document Not Found</H1></BODY></HTML>\r\n";
}

std::string RedirectReply(std::string_view target) {
    // The target is escaped for the page but only filtered of control bytes for the Location line.
    const std::string shown = HtmlEscape(target);
    const std::string body = "<html><body>Object Moved to <a href=\"" + shown + "\">" + shown + "</a></body></html>";
    return "HTTP/1.0 302 Object Moved\r\n" + std::string(kServerHeader) + "Content-Type: text/html\r\nLocation: " +
           headerValue(target) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string PageReplyHeader(std::size_t length) {
    return "HTTP/1.0 200 OK\r\n" + std::string(kServerHeader) +
           "Content-Type: text/html\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

std::string ImageReplyHeader(std::size_t size) {
    return "HTTP/1.0 200 OK\r\n" + std::string(kServerHeader) +
           "Content-Type: image/gif\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
}

std::string FileReplyHeader(std::string_view contentType, int64_t fileSize, int64_t start, bool partial,
                            int64_t last) {
    if (!partial) start = 0;
    // Example: fileSize 1000, partial, start 200, last -1 gives last 999, Content-Length 800 and
    // "bytes 200-999/1000"; not partial gives 0 to 999 and a length of 1000.
    if (!partial || last < 0 || last >= fileSize) last = fileSize - 1;
    std::string h = partial ? "HTTP/1.0 206 Partial content\r\n" : "HTTP/1.0 200 OK\r\n";
    h += kServerHeader;
    h += "Content-Type: " + headerValue(contentType) + "\r\n";
    h += "Content-Length: " + std::to_string(last + 1 - start) + "\r\n";
    if (partial)
        h += "Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(last) + "/" +
             std::to_string(fileSize) + "\r\n";
    h += "\r\n";
    return h;
}

std::string RangeNotSatisfiableReply(int64_t fileSize) {
    return "HTTP/1.0 416 Requested range not satisfiable\r\n" + std::string(kServerHeader) +
           "Content-Range: bytes */" + std::to_string(fileSize) + "\r\nContent-Length: 0\r\n\r\n";
}

}  // namespace quarrow
