#pragma once
// Folder listings and the made-up reply header of an ftp transfer, without
// sockets: the listing as a small HTML page whose entries are links, the size
// of a file read from its one-line listing, and the HTTP-style header the
// owner of a client receives for an ftp address.
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow {

// What ListingToHtml carries from one read of a listing to the next.
struct ListingState {
    bool started = false;     // the page start has been delivered
    bool inLongLine = false;  // a read without any line break was passed through; its line goes on
};

struct ListingChunk {
    std::string html;  // the text to deliver now
    size_t tail = 0;   // bytes of an unfinished last line at the end of the input, kept for the next read
};

// Converts one read of a folder listing (the bytes kept from the previous
// read followed by the new ones). Complete lines (text up to a CR or LF) are
// converted; the unfinished last line is left out and counted in tail. A line
// is a listing line when its first field has at least 10 characters, begins
// with "-", "d", "f" or "l", and is otherwise made of "-", "r", "w" and "x":
// its name (the ninth field and the rest of the line) becomes a link whose
// text is the name's first word, with "/" added to the target of a folder.
// Other lines pass unchanged. The first read is preceded by "<HTML><PRE>\r\n".
// A read that holds no line break at all is passed unchanged (tail 0), and so
// is the rest of that line in the next read. With last set (the listing has
// ended) the unfinished last line is converted too instead of being left out.
// The work is linear in the input, whatever the line lengths.
ListingChunk ListingToHtml(std::string_view bytes, ListingState& state, bool last = false);

// The size of the file that path names, from a listing of that file: field 4
// (counting from 0, fields separated by spaces) of the first line that holds
// the file name, when that line is a listing line; 0 otherwise.
int64_t SizeFromListing(std::string_view text, std::string_view path);

// The made-up header of an ftp reply and the reply fields that go with it.
struct FtpHeaderInput {
    bool isFolder = false;
    std::string url;        // the client's address (GetURL)
    int64_t fileSize = -1;  // -1 not known, 0 folder (or unknown length)
    int64_t received = 0;   // bytes already delivered before this connection
    bool partial = false;   // the server accepted REST
};

struct FtpHeader {
    std::string text;            // status line to blank line, CR LF line breaks
    int statusCode = 200;        // 206 for a partial reply of a file larger than one byte
    int64_t contentLength = 0;   // 0 when no length is known
    int64_t received = 0;        // Received after the header (0 when no length is known)
    bool lengthKnown = false;    // Remaining = contentLength; otherwise Remaining stays "unknown"
};

FtpHeader MakeFtpHeader(const FtpHeaderInput& in);

}  // namespace quarrow
