/*
 * Turns bytes read from an FTP control connection into complete replies, and reads or builds the
 * addresses of data connections. Feed cuts the input at each LF and hands whole lines to Line,
 * which adds them to the pending reply's text and uses FtpReplyCode to tell whether a line opens a
 * multi-line reply, continues one, or completes a reply. Complete replies queue in m_ready until
 * Next takes them, oldest first. The PASV and EPSV parsers set *error on failure, and the PORT and
 * EPRT builders return an empty string for invalid input.
 */
#include "net/ftp_reply.h"

#include <arpa/inet.h>

namespace quarrow {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when the reply line with this code opens a multi-line reply ("123-").
bool OpensMultiLine(std::string_view line) { return line.size() > 3 && line[3] == '-'; }

// The first line of text, without its line break, cut to a length fit for a message.
std::string FirstLine(std::string_view text) {
    // Stops at either CR or LF. A first line longer than 200 characters keeps its first 200
    // followed by "...".
    const size_t end = text.find_first_of("\r\n");
    std::string line(text.substr(0, end == std::string_view::npos ? text.size() : end));
    if (line.size() > 200) line = line.substr(0, 200) + "...";
    return line;
}

}  // namespace

int FtpReplyCode(std::string_view line) {
    // A zero or missing first digit makes a line a non-reply line. "227 Entering" gives 227, while
    // "2270" gives 0 because its fourth character is a digit.
    if (line.size() < 3 || line[0] < '1' || line[0] > '9' || !IsDigit(line[1]) || !IsDigit(line[2])) return 0;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-' && line[3] != '\r' && line[3] != '\n') return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

int ReplyClass(std::string_view text) {
    // A fresh reader, so only a complete reply counts: "150-a\r\n" alone gives 0.
    FtpReplyReader reader;
    reader.Feed(text);
    FtpReply reply;
    return reader.Next(&reply) ? reply.replyClass : 0;
}

// --- FtpReplyReader ---

void FtpReplyReader::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t lf = bytes.find('\n');
        const std::string_view part = bytes.substr(0, lf == std::string_view::npos ? bytes.size() : lf + 1);
        // An endless line is cut: its start decides what it is, the rest is dropped.
        const size_t room = m_line.size() < kMaxLine ? kMaxLine - m_line.size() : 0;
        if (part.size() > room) m_lineCut = true;
        m_line.append(part.substr(0, room));
        bytes.remove_prefix(part.size());
        // No LF yet: the partial line waits in m_line for the next Feed.
        if (lf == std::string_view::npos) break;
        // A cut line may have lost its LF, so a break is added to keep the reply text line by
        // line.
        if (m_lineCut && m_line.back() != '\n') m_line += "\r\n";
        Line(m_line);
        m_line.clear();
        m_lineCut = false;
    }
}

void FtpReplyReader::Line(const std::string& line) {
    // Text beyond kMaxText is dropped, but the line still takes part in finding where the reply
    // ends.
    if (m_text.size() + line.size() <= kMaxText) m_text += line;
    const int code = FtpReplyCode(line);
    if (m_code != 0) {
        // Inside a multi-line reply only "123 " with the same code ends it.
        if (code != m_code || OpensMultiLine(line)) return;
    } else {
        if (code == 0) return;  // not a reply line: kept for the text of the next reply
        if (OpensMultiLine(line)) {
            m_code = code;
            return;
        }
    }
    // The reply takes all text gathered since the previous reply, including earlier non-reply
    // lines. Its class is code / 100, so 227 gives 2.
    m_ready.push_back({code, code / 100, std::move(m_text)});
    m_text.clear();
    m_code = 0;
}

bool FtpReplyReader::Next(FtpReply* reply) {
    if (m_ready.empty()) return false;
    *reply = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

void FtpReplyReader::Clear() {
    m_line.clear();
    m_lineCut = false;
    m_text.clear();
    m_code = 0;
    m_ready.clear();
}

// --- PASV and PORT ---

bool ParsePasvReply(std::string_view text, FtpDataAddress* out, std::string* error) {
    const size_t open = text.find('(');
    if (open == std::string_view::npos) {
        *error = "The passive mode reply names no address: \"" + FirstLine(text) + "\".";
        return false;
    }
    int numbers[6];
    size_t at = open + 1;
    for (int i = 0; i < 6; ++i) {
        while (at < text.size() && text[at] == ' ') ++at;
        const size_t start = at;
        int value = 0;
        while (at < text.size() && IsDigit(text[at]) && at - start < 3) value = value * 10 + (text[at++] - '0');
        while (at < text.size() && text[at] == ' ') ++at;
        const char expected = i < 5 ? ',' : ')';
        // Each number must be followed, after any spaces, by "," or, for the sixth, by ")".
        if (at == start || value > 255 || at >= text.size() || text[at] != expected) {
            *error = "The passive mode reply has no valid address: \"" + FirstLine(text.substr(open)) + "\".";
            return false;
        }
        ++at;
        numbers[i] = value;
    }
    // For (10,0,0,5,4,1) the port is 4 * 256 + 1 = 1025.
    const int port = numbers[4] * 256 + numbers[5];
    if (port == 0) {
        *error = "The passive mode reply names port 0.";
        return false;
    }
    out->host = std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]) +
                "." + std::to_string(numbers[3]);
    // The address is built in host order and converted with htonl, matching the ntohl applied to
    // V4Value in FtpPortArgument.
    out->address = TNetAddress::FromV4(htonl(uint32_t(numbers[0]) << 24 | uint32_t(numbers[1]) << 16 |
                                             uint32_t(numbers[2]) << 8 | uint32_t(numbers[3])));
    out->port = port;
    return true;
}

std::string FtpPortArgument(std::string_view dottedAddress, int port) {
    if (port < 1 || port > 65535) return {};
    std::string out;
    int parts = 0;
    size_t at = 0;
    while (parts < 4) {
        const size_t start = at;
        int value = 0;
        while (at < dottedAddress.size() && IsDigit(dottedAddress[at]) && at - start < 3)
            value = value * 10 + (dottedAddress[at++] - '0');
        // Rejects an empty part, a value above 255, or a fourth digit, which ends the part and
        // then fails the "." check.
        if (at == start || value > 255) return {};
        out += std::to_string(value) + ",";
        ++parts;
        if (parts < 4) {
            if (at >= dottedAddress.size() || dottedAddress[at] != '.') return {};
            ++at;
        }
    }
    if (at != dottedAddress.size()) return {};
    // Port 1025 gives "4,1".
    return out + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

std::string FtpPortArgument(const TNetAddress& address, int port) {
    if (!address.IsV4()) return {};
    const uint32_t a = ntohl(address.V4Value());
    return FtpPortArgument(std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 255) + "." +
                               std::to_string(a >> 8 & 255) + "." + std::to_string(a & 255),
                           port);
}

// --- EPSV and EPRT ---

bool ParseEpsvReply(std::string_view text, int* port, std::string* error) {
    const size_t open = text.find('(');
    if (open == std::string_view::npos) {
        *error = "The extended passive mode reply names no port: \"" + FirstLine(text) + "\".";
        return false;
    }
    // "(" d d d digits d ")", where d is one printable character other than a digit.
    const std::string_view rest = text.substr(open + 1);
    // An empty rest gives '\0', which fails the delimiter test.
    const char d = rest.empty() ? '\0' : rest[0];
    const bool delimiterOk = d >= 33 && d <= 126 && !IsDigit(d);
    size_t at = 3;
    int value = 0;
    while (at < rest.size() && IsDigit(rest[at]) && at < 8) value = value * 10 + (rest[at++] - '0');
    // The size test comes first, so every index read after it lies inside rest.
    const bool ok = delimiterOk && rest.size() > at + 1 && rest[1] == d && rest[2] == d && at > 3 && rest[at] == d &&
                    rest[at + 1] == ')' && value <= 65535;
    if (!ok) {
        *error = "The extended passive mode reply has no valid port: \"" + FirstLine(text.substr(open)) + "\".";
        return false;
    }
    if (value == 0) {
        *error = "The extended passive mode reply names port 0.";
        return false;
    }
    *port = value;
    return true;
}

std::string FtpEprtArgument(const TNetAddress& address, int port) {
    if (!address.Valid() || port < 1 || port > 65535) return {};
    // "|2|" marks IPv6 and "|1|" IPv4, followed by the address text and the port between
    // delimiters.
    return std::string(address.IsV6() ? "|2|" : "|1|") + address.Text() + "|" + std::to_string(port) + "|";
}

}  // namespace quarrow
