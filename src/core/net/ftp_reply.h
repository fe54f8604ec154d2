#pragma once
// Replies on an FTP control connection, without sockets: the reply code of a
// line, the class of a reply, the collection of replies across reads (a
// reply "123-..." goes on until a line that begins "123 "), the address in a
// PASV or EPSV reply and the argument of a PORT or EPRT command. Over IPv6
// the extended commands of RFC 2428 take the place of PASV and PORT.
#include "net/net_address.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace quarrow {

// The three-digit code a reply line begins with (first digit 1 to 9,
// followed by a space, a hyphen or the end of the line), or 0.
int FtpReplyCode(std::string_view line);

// The class (first digit of the code) of the reply that text begins with, once
// its final line has arrived with its line break; 0 while it is incomplete.
int ReplyClass(std::string_view text);

// One complete reply.
struct FtpReply {
    int code = 0;         // e.g. 227
    int replyClass = 0;   // code / 100, 1 to 9
    std::string text;     // every line of the reply with its line breaks
};

// Collects the bytes read from a control connection into complete replies.
// A read may hold part of a reply, or several replies; lines before a reply's
// first line that are no reply lines are kept in that reply's text. The
// memory it holds is bounded whatever the server sends.
class FtpReplyReader {
public:
    void Feed(std::string_view bytes);
    // Takes the oldest complete reply; false when none is complete.
    bool Next(FtpReply* reply);
    // Bytes of a reply that is not complete yet are held.
    bool HasPartial() const { return !m_line.empty() || !m_text.empty(); }
    void Clear();

    // The longest line kept whole, and the most text kept for one reply.
    static constexpr size_t kMaxLine = 4096;
    static constexpr size_t kMaxText = 65536;

private:
    void Line(const std::string& line);

    std::string m_line;        // the unfinished line
    bool m_lineCut = false;    // the unfinished line was longer than kMaxLine
    std::string m_text;        // the lines of the unfinished reply
    int m_code = 0;            // code of an unfinished multi-line reply, else 0
    std::deque<FtpReply> m_ready;
};

// The data address a PASV reply names: "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)."
// An EPSV reply names only the port: the address stays None, and the data
// connection goes to the address the control connection is connected to.
struct FtpDataAddress {
    std::string host;       // "h1.h2.h3.h4"; empty after EPSV
    TNetAddress address;    // the same (IPv4); None after EPSV
    int port = 0;           // p1 * 256 + p2
};

// Reads the six numbers after the first "(" of a PASV reply. False, with a
// reason in *error, when they are missing, malformed, out of range or name port 0.
bool ParsePasvReply(std::string_view text, FtpDataAddress* out, std::string* error);

// The argument of PORT: the IPv4 address with commas for dots, then the port
// divided by 256 and the port modulo 256 ("10,0,0,5,4,1" for 10.0.0.5 port
// 1025). Empty when the address is not a dotted IPv4 address or the port is
// outside 1..65535.
std::string FtpPortArgument(std::string_view dottedAddress, int port);
// The same for an address; empty for an IPv6 one, which PORT cannot name.
std::string FtpPortArgument(const TNetAddress& address, int port);

// The port of an EPSV reply: "229 Entering Extended Passive Mode (|||6446|)",
// the "|" standing for any one printable delimiter used five times. False,
// with a reason in *error, when it is missing, malformed or names port 0.
bool ParseEpsvReply(std::string_view text, int* port, std::string* error);

// The argument of EPRT: "|1|10.0.0.5|1025|" or "|2|::1|1025|". Empty when
// the address is None or the port is outside 1..65535.
std::string FtpEprtArgument(const TNetAddress& address, int port);

}  // namespace quarrow
