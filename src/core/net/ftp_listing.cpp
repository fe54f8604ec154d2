#include "net/ftp_listing.h"

#include <algorithm>

namespace quarrow {

namespace {

// An unfinished line this long cannot be carried to the next read (the
// client's listing buffer holds 2048 bytes): it is passed through unconverted.
constexpr size_t kListingLineLimit = 2048;

bool IsFieldChar(char c) { return static_cast<unsigned char>(c) > ' '; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }
bool IsPermission(char c) { return c == '-' || c == 'r' || c == 'w' || c == 'x'; }
bool IsEntryType(char c) { return c == '-' || c == 'd' || c == 'f' || c == 'l'; }

// Listing text as page text: a server's names and lines never become markup
// in the stored page (which the local web server serves beside every other copy).
void AppendText(std::string_view text, std::string& out) {
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
}

// A name as the link's address: a quote, which would end the attribute, is
// percent-encoded (the FTP client decodes it again); nothing else can leave
// a quoted attribute.
void AppendHref(std::string_view name, std::string& out) {
    for (char c : name) {
        if (c == '"') out += "%22";
        else out += c;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool AllDigits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit); }

// "12-13-26" or "12-13-2026": the date of a DOS/Windows listing line.
bool IsDosDate(std::string_view f) {
    if (f.size() != 8 && f.size() != 10) return false;
    for (size_t i = 0; i < f.size(); ++i)
        if (i == 2 || i == 5 ? f[i] != '-' : !IsDigit(f[i])) return false;
    return true;
}

// "04:25PM", "04:25pm" or "16:25": its time.
bool IsDosTime(std::string_view f) {
    if (f.size() != 5 && f.size() != 7) return false;
    if (!IsDigit(f[0]) || !IsDigit(f[1]) || f[2] != ':' || !IsDigit(f[3]) || !IsDigit(f[4])) return false;
    if (f.size() == 5) return true;
    const char a = static_cast<char>(f[5] | 0x20), m = static_cast<char>(f[6] | 0x20);
    return (a == 'a' || a == 'p') && m == 'm';
}

// The name (from nameStart to the end of the line) made into a link whose
// text is the name's first word, ending in "/" for a folder; what follows
// the name's own text (a symbolic link's " -> target") stays text.
void LinkName(std::string_view line, size_t nameStart, size_t wordEnd, bool folder, bool symbolicLink,
              std::string& out) {
    std::string_view name = line.substr(nameStart);
    std::string_view rest;
    // A symbolic link is listed as "name -> target": the link's own name is
    // what the server fetches (it follows the link).
    if (symbolicLink) {
        if (const size_t arrow = name.find(" -> "); arrow != std::string_view::npos) {
            rest = name.substr(arrow);
            name = name.substr(0, arrow);
        }
    }
    AppendText(line.substr(0, nameStart), out);
    out += "<a href=\"";
    AppendHref(name, out);
    if (folder) out += '/';
    out += "\">";
    AppendText(line.substr(nameStart, wordEnd - nameStart), out);
    out += "</a>";
    AppendText(rest, out);
}

// The listing line with its name made into a link, or the line unchanged.
// Unix lines ("-rw-r--r-- 1 u g 5 Jan 1 2020 name") and DOS/Windows lines
// ("12-13-26  04:25PM  <DIR>  name", "12-13-26  04:25PM  1234 name") are linked.
void ConvertLine(std::string_view line, std::string& out) {
    size_t starts[9];
    size_t ends[9];
    int fields = 0;
    for (size_t at = 0; at < line.size() && fields < 9;) {
        if (!IsFieldChar(line[at])) {
            ++at;
            continue;
        }
        starts[fields] = at;
        while (at < line.size() && IsFieldChar(line[at])) ++at;
        ends[fields++] = at;
    }
    auto field = [&](int i) { return line.substr(starts[i], ends[i] - starts[i]); };
    bool listing = fields == 9 && ends[0] - starts[0] >= 10 && IsEntryType(line[starts[0]]);
    for (size_t i = starts[0] + 1; listing && i < ends[0]; ++i) listing = IsPermission(line[i]);
    if (listing) {
        LinkName(line, starts[8], ends[8], line[starts[0]] == 'd', line[starts[0]] == 'l', out);
        return;
    }
    if (fields >= 4 && IsDosDate(field(0)) && IsDosTime(field(1)) &&
        (field(2) == "<DIR>" || AllDigits(field(2)))) {
        LinkName(line, starts[3], ends[3], field(2) == "<DIR>", false, out);
        return;
    }
    AppendText(line, out);
}

// A complete line: converted, or passed through when it ends a line that was passed through before.
void Line(std::string_view line, ListingState& state, std::string& out) {
    if (state.inLongLine) {
        AppendText(line, out);
        state.inLongLine = false;
    } else {
        ConvertLine(line, out);
    }
}

// The size of a DOS/Windows listing line of a file; -1 for any other line.
int64_t DosLineSize(std::string_view line) {
    std::string_view fields[3];
    size_t at = 0;
    for (std::string_view& f : fields) {
        while (at < line.size() && !IsFieldChar(line[at])) ++at;
        const size_t start = at;
        while (at < line.size() && IsFieldChar(line[at])) ++at;
        f = line.substr(start, at - start);
    }
    if (!IsDosDate(fields[0]) || !IsDosTime(fields[1]) || !AllDigits(fields[2]) || fields[2].size() > 18) return -1;
    int64_t value = 0;
    for (char c : fields[2]) value = value * 10 + (c - '0');
    return value;
}

}  // namespace

ListingChunk ListingToHtml(std::string_view bytes, ListingState& state, bool last) {
    ListingChunk chunk;
    if (!state.started) {
        chunk.html = "<HTML><PRE>\r\n";
        state.started = true;
    }
    chunk.html.reserve(chunk.html.size() + bytes.size() + bytes.size() / 2);
    size_t at = 0;
    for (;;) {
        size_t end = at;
        while (end < bytes.size() && !IsBreak(bytes[end])) ++end;
        if (end == bytes.size()) break;
        Line(bytes.substr(at, end - at), state, chunk.html);
        chunk.html += bytes[end];
        at = end + 1;
    }
    const std::string_view tail = bytes.substr(at);
    if (last) {
        if (!tail.empty()) Line(tail, state, chunk.html);
        state.inLongLine = false;
    } else if (tail.size() >= kListingLineLimit || (state.inLongLine && !tail.empty())) {
        // Too long to wait for its end: it goes out as it is, and so does the rest of its line.
        AppendText(tail, chunk.html);
        state.inLongLine = true;
    } else {
        chunk.tail = tail.size();
    }
    return chunk;
}

int64_t SizeFromListing(std::string_view text, std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && !IsBreak(text[end])) ++end;
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.find(name) == std::string_view::npos) continue;
        // The first line that names the file decides. A DOS/Windows line
        // ("12-13-26  04:25PM  1234 name") gives its third field.
        if (const int64_t dos = DosLineSize(line); dos >= 0) return dos;
        const size_t space = std::min(line.find(' '), line.size());
        if (line.empty() || !IsEntryType(line[0])) return 0;
        for (size_t i = 1; i < space; ++i)
            if (!IsPermission(line[i])) return 0;
        int field = 0;
        size_t f = 0;
        while (f < line.size()) {
            while (f < line.size() && line[f] == ' ') ++f;
            const size_t start = f;
            while (f < line.size() && line[f] != ' ') ++f;
            if (start == f) break;
            if (field++ < 4) continue;
            const std::string_view size = line.substr(start, f - start);
            if (size.size() > 18 || !std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return 0;
            int64_t value = 0;
            for (char c : size) value = value * 10 + (c - '0');
            return value;
        }
        return 0;
    }
    return 0;
}

FtpHeader MakeFtpHeader(const FtpHeaderInput& in) {
    FtpHeader h;
    if (in.fileSize > 0) {
        h.received = in.received;
        h.contentLength = in.fileSize - in.received;
        h.lengthKnown = true;
    }
    h.statusCode = in.partial && in.fileSize > 1 ? 206 : 200;
    h.text = "HTTP/1.0 " + std::to_string(h.statusCode) + " OK\r\n";
    if (h.contentLength != 0) h.text += "Content-Length: " + std::to_string(h.contentLength) + "\r\n";
    std::string type = "application/ftp-data";
    const size_t mark = in.url.find_last_of("./\\");
    if (in.isFolder ||
        (mark != std::string::npos && in.url[mark] == '.' && in.url.find("htm", mark + 1) != std::string::npos))
        type = "text/html";
    h.text += "Content-type: " + type + "\r\n";
    if (h.statusCode == 206)
        h.text += "Content-Range: bytes " + std::to_string(h.received) + "-" + std::to_string(in.fileSize - 1) + "/" +
                  std::to_string(in.fileSize) + "\r\n";
    h.text += "\r\n";
    return h;
}

}  // namespace quarrow
