#pragma once
// What a server's robots.txt keeps from Quarrow (RFC 9309): the groups for
// Quarrow's product token, else those for "*"; of the Allow and Disallow
// rules that match a path, the longest wins and Allow wins a tie; "*"
// matches any run of characters and a final "$" the end of the path. A
// Crawl-delay of those groups spaces the requests to the server, up to
// kMaxCrawlDelayMs. Pure functions.
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

// The product token Quarrow's groups are found by (letter case aside).
inline constexpr const char* kRobotsToken = "Quarrow";
// A longer Crawl-delay is cut to this: a server does not stop a copy by it.
inline constexpr int kMaxCrawlDelayMs = 30000;
// The part of a robots.txt that is read; the rest is passed over.
inline constexpr size_t kMaxRobotsBytes = 500 * 1024;

struct TRobotsRule {
    std::string Pattern;  // normalized (robotsPath form), with its "*" and "$"
    bool Allow = false;
};

struct TRobotsRules {
    // Nothing may be fetched (the server answered robots.txt with 5xx or
    // could not be reached).
    bool DisallowAll = false;
    std::vector<TRobotsRule> Rules;
    int CrawlDelayMs = 0;
    // Whether the path (with its query) of an address may be fetched.
    bool Allowed(std::string_view pathAndQuery) const;
};

// The rules of a robots.txt text for the product token (and "*").
TRobotsRules ParseRobots(std::string_view text, std::string_view productToken = kRobotsToken);

// The rules of a final (not redirected) reply to a robots.txt request:
// 2xx its text's, 4xx none (all allowed), anything else (5xx, no reply)
// nothing allowed.
TRobotsRules RobotsForReply(int statusCode, std::string_view text, std::string_view productToken = kRobotsToken);

// Whether pattern (with "*" and a final "$") matches the start of path, or
// all of it with "$". Both in the normalized form.
bool RobotsPatternMatches(std::string_view pattern, std::string_view path);

// The form paths and patterns are compared in: bytes outside printable
// ASCII percent-encoded, the hex digits of every escape in upper case.
std::string RobotsPath(std::string_view text);

// The path and query of an http or https address ("/" when it has none).
std::string RobotsPathOf(std::string_view address);

// "http://host:port" of an http or https address (scheme and host in lower
// case, the port only when it is not the scheme's own); empty for other schemes.
std::string RobotsOrigin(std::string_view address);

}  // namespace quarrow
