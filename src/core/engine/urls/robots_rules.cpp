/*
 * Turns a robots.txt text into the rules for one product token and answers whether a path may be
 * fetched. ParseRobots splits the text into groups: a run of user-agent lines and the rules that
 * follow it. It merges the rules of every group naming the token, or else of every "*" group.
 * Patterns and request paths both pass through RobotsPath, so they compare byte for byte.
 * RobotsForReply maps the reply status, and RobotsPathOf and RobotsOrigin cut an address into the
 * parts a check needs.
 */
#include "engine/urls/robots_rules.h"

#include "platform/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace quarrow {

namespace {

// Blanks and tabs are trimmed at both ends, a carriage return only at the end.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "Googlebot/2.1 (+http://...)" names the product token "Googlebot".
std::string_view productOf(std::string_view value) {
    // A value without a slash, blank or tab is kept whole.
    const size_t end = value.find_first_of("/ \t");
    return end == std::string_view::npos ? value : value.substr(0, end);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// crawlDelayMs -1 means no valid Crawl-delay seen yet, so only the first valid one of a group
// counts.
struct Group {
    std::vector<std::string> agents;
    std::vector<TRobotsRule> rules;
    int crawlDelayMs = -1;
};

}  // namespace

std::string RobotsPath(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A valid escape keeps its value with upper-case digits: "%2f" becomes "%2F". A "%"
        // without two hex digits is a printable byte and is copied as is.
        if (c == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            out += '%';
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2])));
            i += 2;
        } else if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Glob match that backtracks to the last "*". Trace of "/a*c" against "/abxc/d": "*" first matches
// nothing, then "b", then "bx", and "c" meets "c". The pattern is used up with "/d" left, so it
// matches. With "/a*c$" the same path fails, since "c" never ends it.
bool RobotsPatternMatches(std::string_view pattern, std::string_view path) {
    const bool anchored = !pattern.empty() && pattern.back() == '$';
    if (anchored) pattern.remove_suffix(1);
    // A glob match; without the anchor the pattern need only match a prefix,
    // as if it ended in "*".
    size_t p = 0, s = 0, star = std::string_view::npos, mark = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = s;
        } else if (p < pattern.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
        } else if (p == pattern.size() && !anchored) {
            return true;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool TRobotsRules::Allowed(std::string_view pathAndQuery) const {
    if (DisallowAll) return false;
    const std::string path = RobotsPath(pathAndQuery);
    // robots.txt itself is never refused. Only the exact normalized path counts, so
    // "/robots.txt?x" goes through the rules.
    if (path == "/robots.txt") return true;
    size_t best = 0;
    bool allowed = true, matched = false;
    for (const TRobotsRule& rule : Rules) {
        if (!RobotsPatternMatches(rule.Pattern, path)) continue;
        // Length counts the normalized pattern with its "*" and "$".
        const size_t length = rule.Pattern.size();
        // Rules "Disallow: /a" and "Allow: /a" tie at length 2, so "/ab" is allowed. With no
        // matching rule, allowed stays true.
        if (!matched || length > best || (length == best && rule.Allow && !allowed)) {
            best = length;
            allowed = rule.Allow;
            matched = true;
        }
    }
    return allowed;
}

TRobotsRules ParseRobots(std::string_view text, std::string_view productToken) {
    // A line cut by the limit is parsed as it stands.
    if (text.size() > kMaxRobotsBytes) text = text.substr(0, kMaxRobotsBytes);
    // Drops a UTF-8 byte order mark, which would otherwise become part of the first key.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<Group> groups;
    bool inAgents = false;  // the last line read was a user-agent line
    size_t at = 0;
    // "<=" reads a last line without a line break. A "\r\n" leaves an empty line between them,
    // which has no colon and is skipped.
    while (at <= text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (EqualsNoCase(key, "user-agent")) {
            // Consecutive user-agent lines share one group; a user-agent line after a rule starts
            // a new group.
            if (!inAgents) groups.emplace_back();
            groups.back().agents.emplace_back(productOf(value));
            inAgents = true;
            continue;
        }
        const bool allow = EqualsNoCase(key, "allow");
        const bool disallow = EqualsNoCase(key, "disallow");
        const bool delay = EqualsNoCase(key, "crawl-delay");
        // Unknown keys do not end a run of user-agent lines: "User-agent: a", "Sitemap: …",
        // "User-agent: b" form one group.
        if (!allow && !disallow && !delay) continue;  // sitemap and others belong to no group
        inAgents = false;
        // Such rules are dropped, yet they still end the agent run above.
        if (groups.empty()) continue;  // rules before any user-agent line
        if (delay) {
            char* stop = nullptr;
            const std::string number(value);
            const double seconds = std::strtod(number.c_str(), &stop);
            // The whole value must be a non-negative finite number. "1.5" gives 1500 ms and "100"
            // is cut to 30000. "2s", "-1" and "nan" are ignored.
            if (!number.empty() && stop && *stop == '\0' && seconds >= 0 && std::isfinite(seconds) &&
                groups.back().crawlDelayMs < 0)
                groups.back().crawlDelayMs =
                    static_cast<int>(std::min<double>(seconds * 1000.0, kMaxCrawlDelayMs));
            continue;
        }
        if (value.empty()) continue;  // "Disallow:" keeps nothing
        groups.back().rules.push_back({RobotsPath(value), allow});
    }

    TRobotsRules out;
    // Each group that lists a matching agent adds its rules in file order. The output keeps the
    // largest delay, and since it starts at 0, groups without one add nothing.
    auto take = [&](auto matches) {
        bool any = false;
        for (const Group& g : groups) {
            bool mine = false;
            for (const std::string& agent : g.agents) mine = mine || matches(agent);
            if (!mine) continue;
            any = true;
            out.Rules.insert(out.Rules.end(), g.rules.begin(), g.rules.end());
            if (g.crawlDelayMs > out.CrawlDelayMs) out.CrawlDelayMs = g.crawlDelayMs;
        }
        return any;
    };
    // Agents are stored as product tokens, so "Quarrow/2.0" matches. "*" groups count only when no
    // group names the token; with neither, everything is allowed and there is no delay.
    if (!take([&](const std::string& agent) { return EqualsNoCase(agent, productToken); }))
        take([](const std::string& agent) { return agent == "*"; });
    return out;
}

TRobotsRules RobotsForReply(int statusCode, std::string_view text, std::string_view productToken) {
    if (statusCode >= 200 && statusCode < 300) return ParseRobots(text, productToken);
    TRobotsRules out;
    // 4xx leaves no rules. Any code outside 2xx and 4xx refuses everything.
    out.DisallowAll = !(statusCode >= 400 && statusCode < 500);
    return out;
}

std::string RobotsPathOf(std::string_view address) {
    const size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return "/";
    const size_t slash = address.find_first_of("/?#", scheme + 3);
    if (slash == std::string_view::npos || address[slash] == '#') return "/";
    std::string_view rest = address.substr(slash);
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string out(rest);
    // out is not empty: its first character is the "/" or "?" found above.
    if (out.front() == '?') out.insert(out.begin(), '/');
    return out;
}

std::string RobotsOrigin(std::string_view address) {
    const size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string name = ToLowerAscii(address.substr(0, scheme));
    if (name != "http" && name != "https") return {};
    const size_t end = address.find_first_of("/?#", scheme + 3);
    // The host part runs to the first "/", "?" or "#", or to the end.
    std::string host = ToLowerAscii(address.substr(scheme + 3, end == std::string_view::npos ? end : end - scheme - 3));
    if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    const std::string ownPort = name == "https" ? ":443" : ":80";
    if (host.ends_with(ownPort)) host.erase(host.size() - ownPort.size());
    return name + "://" + host;
}

}  // namespace quarrow
