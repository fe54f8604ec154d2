/*
 * Keeps the jar's cookies in one vector in order of creation. Parse, Merge, KeepSessionCookies and
 * new cookies from SetCookie all go through Add, which enforces the same-name/domain/path
 * replacement and the size bounds. SetCookie turns one Set-Cookie value into a stored cookie, an
 * in-place replacement or a deletion, using the path, domain and date helpers here. CookiesFor
 * filters the vector for a request and Serialize writes the unexpired cookies back as cookies.txt
 * lines that Parse reads again.
 */
#include "net/cookie_jar.h"
#include "net/public_suffix.h"
#include "platform/ascii_case.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <arpa/inet.h>
#include <string_view>

namespace quarrow {

namespace {

// Strips only spaces and tabs; other whitespace stays.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Always returns at least one part: "" gives one empty part and "a;;b" gives "a", "", "b".
// SetCookie relies on this when it reads parts[0] unchecked.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Tabs, line breaks and other control characters would break the file.
bool storable(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Only dotted IPv4 text counts; an IPv6 host is treated as a name.
bool isIpAddress(const std::string& host) {
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1;
}

// A subdomain match needs a "." just before the suffix: host "a.example.com" matches Domain
// "example.com", but "badexample.com" does not.
bool domainMatches(const TCookie& c, const std::string& host) {
    if (host == c.Domain) return true;
    return c.IncludeSubdomains && host.size() > c.Domain.size() && host.ends_with(c.Domain) &&
           host[host.size() - c.Domain.size() - 1] == '.' && !isIpAddress(host);
}

// Drops the query and fragment and adds a leading "/": "a/b?x=1" gives "/a/b", and "" gives "/".
std::string requestPath(const std::string& path) {
    std::string p = path.substr(0, path.find_first_of("?#"));
    return p.empty() || p[0] != '/' ? "/" + p : p;
}

bool pathMatches(const std::string& cookiePath, const std::string& path) {
    if (path == cookiePath) return true;
    // "/docs" matches "/docs/x" but not "/docsx", while "/docs/" matches both "/docs/" and
    // "/docs/x". Indexing path at cookiePath.size() is in range because path is longer here.
    return path.starts_with(cookiePath) && (cookiePath.back() == '/' || path[cookiePath.size()] == '/');
}

// The directory of a request path: up to its last "/", "/" at least.
std::string defaultPath(const std::string& path) {
    const std::string p = requestPath(path);
    const size_t slash = p.rfind('/');
    // "/a/b/c" gives "/a/b", and "/a" gives "/" because its only slash is at index 0.
    return slash == 0 || slash == std::string::npos ? "/" : p.substr(0, slash);
}

bool sameCookie(const TCookie& a, const TCookie& b) {
    return a.Name == b.Name && a.Domain == b.Domain && a.Path == b.Path;
}

bool parseNumber(std::string_view s, int64_t& value) {
    // At most 18 characters, sign included, so the digits cannot overflow int64_t. A "+" sign or a
    // space makes the text no number.
    if (s.empty() || s.size() > 18) return false;
    bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty()) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    return true;
}

}  // namespace

namespace {

// "H:M:S" with one or two digits each and nothing after.
bool parseClock(const std::string& token, int& hour, int& minute, int& second) {
    int values[3] = {0, 0, 0};
    size_t i = 0;
    for (int part = 0; part < 3; ++part) {
        // Each part takes one or two digits, so "123" fails at the missing ":" after "12". Values
        // up to 99 pass here and are range-checked by the caller.
        if (part > 0 && (i >= token.size() || token[i++] != ':')) return false;
        const size_t start = i;
        while (i < token.size() && i - start < 2 && IsAsciiDigit(token[i]))
            values[part] = values[part] * 10 + (token[i++] - '0');
        if (i == start) return false;
    }
    if (i != token.size()) return false;
    hour = values[0], minute = values[1], second = values[2];
    return true;
}

}  // namespace

bool ParseCookieDate(const std::string& text, int64_t& seconds) {
    static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};
    // hour stays -1 until a clock token is seen, and the final check requires one.
    int day = -1, month = -1, year = -1, hour = -1, minute = 0, second = 0;
    std::string token;
    auto take = [&] {
        if (token.empty()) return;
        // Only the first clock token sets the time; a later one falls through to the month branch
        // and matches nothing.
        if (hour < 0 && parseClock(token, hour, minute, second)) {
            // the time of day
        } else if (std::all_of(token.begin(), token.end(), IsAsciiDigit)) {
            // The first numeric token of up to two digits is the day, and the next of two to four
            // digits is the year. For "21-Oct-15", "21" is the day, "Oct" is month 10 and "15" is
            // the year.
            if (day < 0 && token.size() <= 2) day = std::stoi(token);
            else if (year < 0 && token.size() >= 2 && token.size() <= 4) year = std::stoi(token);
        } else if (month < 0 && token.size() >= 3) {
            const std::string m3 = ToLowerAscii(token.substr(0, 3));
            for (int i = 0; i < 12; ++i)
                if (m3 == kMonths[i]) month = i + 1;
        }
        token.clear();
    };
    for (char c : text) {
        // Any other character ends the token. For "Wed, 21 Oct 2015 07:28:00 GMT" the tokens are
        // Wed, 21, Oct, 2015, 07:28:00 and GMT; "wed" and "gmt" match no month.
        if ((IsAsciiLetter(c) || IsAsciiDigit(c)) || c == ':') token += c;
        else take();
        if (token.size() > 16) return false;
    }
    take();
    // Two-digit years: 0–69 become 2000–2069 and 70–99 become 1970–1999. A one-digit year token is
    // never taken as a year.
    if (year >= 0 && year < 70) year += 2000;
    else if (year >= 70 && year < 100) year += 1900;
    if (day < 1 || month < 1 || year < 1601 || hour < 0 || hour > 23 || minute > 59 || second > 59) return false;
    const QDate date(year, month, day);
    // Rejects day numbers the month does not have, such as 31 Feb.
    if (!date.isValid()) return false;
    seconds = QDateTime(date, QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch();
    return true;
}

void TCookieJar::Parse(const std::string& text) {
    // The jar is emptied first, so a text without valid lines leaves it empty.
    m_cookies.clear();
    for (std::string_view line : split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        TCookie c;
        static constexpr std::string_view kHttpOnly = "#HttpOnly_";
        // "#HttpOnly_" lines are cookies; every other "#" line is a comment.
        if (line.starts_with(kHttpOnly)) {
            c.HttpOnly = true;
            line.remove_prefix(kHttpOnly.size());
        } else if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto f = split(line, '\t');
        // The expiry must be a number, or the line is skipped.
        if (f.size() != 7 || f[0].empty() || !parseNumber(f[4], c.Expires)) continue;
        c.Domain = ToLowerAscii(f[0]);
        // Whether subdomains match comes from the second field, not from the leading dot. A domain
        // of just "." becomes empty and is dropped below.
        if (c.Domain.front() == '.') c.Domain.erase(0, 1);
        c.IncludeSubdomains = ToLowerAscii(f[1]) == "true";
        c.Path = f[2].empty() ? "/" : std::string(f[2]);
        c.Secure = ToLowerAscii(f[3]) == "true";
        c.Name = f[5];
        c.Value = f[6];
        if (c.Domain.empty() || c.Name.size() + c.Value.size() > kMaxCookieBytes) continue;
        // Through Add, a later line with the same name, domain and path replaces an earlier one.
        Add(std::move(c));
    }
}

std::string TCookieJar::Serialize(int64_t now, bool withSession) const {
    std::string out = "# Netscape HTTP Cookie File\n# Written by Quarrow. Edit at your own risk.\n\n";
    for (const TCookie& c : m_cookies) {
        // Expires 1, the deletion mark set by SetCookie, is always at or before now, so such
        // cookies are never written.
        if ((c.Expires != 0 && c.Expires <= now) || (c.Expires == 0 && !withSession)) continue;
        // The leading "." is written for subdomain cookies, and Parse strips it again.
        out += (c.HttpOnly ? "#HttpOnly_" : "") + std::string(c.IncludeSubdomains ? "." : "") + c.Domain + '\t';
        out += std::string(c.IncludeSubdomains ? "TRUE" : "FALSE") + '\t' + c.Path + '\t';
        out += std::string(c.Secure ? "TRUE" : "FALSE") + '\t' + std::to_string(c.Expires) + '\t';
        out += c.Name + '\t' + c.Value + '\n';
    }
    return out;
}

std::string TCookieJar::CookiesFor(const std::string& host, const std::string& path, int64_t now, bool secure) const {
    const std::string h = ToLowerAscii(host);
    const std::string p = requestPath(path);
    std::vector<const TCookie*> chosen;
    for (const TCookie& c : m_cookies) {
        if ((c.Expires != 0 && c.Expires <= now) || (c.Secure && !secure) || !domainMatches(c, h) || !pathMatches(c.Path, p))
            continue;
        chosen.push_back(&c);
    }
    // stable_sort keeps creation order among cookies whose paths have equal length.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const TCookie* a, const TCookie* b) { return a->Path.size() > b->Path.size(); });
    std::string line;
    for (const TCookie* c : chosen) {
        if (!line.empty()) line += "; ";
        line += c->Name + "=" + c->Value;
    }
    return line;
}

bool TCookieJar::SetCookie(const std::string& host, const std::string& path, const std::string& setCookie,
                           int64_t now) {
    const auto parts = split(setCookie, ';');
    // Without "=" in the first part there is no cookie, and nothing changes.
    const size_t eq = parts[0].find('=');
    if (eq == std::string_view::npos) return false;
    TCookie c;
    c.Name = trim(parts[0].substr(0, eq));
    c.Value = trim(parts[0].substr(eq + 1));
    const std::string h = ToLowerAscii(host);
    if (c.Name.empty() || h.empty() || c.Name.size() + c.Value.size() > kMaxCookieBytes || !storable(c.Name) ||
        !storable(c.Value) || !storable(h))
        return false;
    c.Domain = h;
    c.Path = defaultPath(path);
    bool hasMaxAge = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string_view attr = trim(parts[i]);
        const size_t aeq = attr.find('=');
        const std::string name = ToLowerAscii(trim(attr.substr(0, aeq)));
        const std::string_view value = aeq == std::string_view::npos ? "" : trim(attr.substr(aeq + 1));
        int64_t number = 0;
        if (name == "domain" && !value.empty()) {
            std::string d = ToLowerAscii(value);
            if (d.front() == '.') d.erase(0, 1);
            if (d.empty() || !storable(d)) return false;
            // A dotless domain such as "com" is accepted only when it equals the host. An IP host
            // accepts only its own address.
            const bool matches = h == d || (h.ends_with("." + d) && !isIpAddress(h) && d.find('.') != std::string::npos);
            if (!matches) return false;
            // Host "github.io" with Domain=github.io keeps a host-only cookie. Host "a.github.io"
            // with the same attribute is refused.
            if (IsPublicSuffix(d) && !isIpAddress(h)) {
                // A whole registry's cookie: only the host itself may keep it, for itself.
                if (h != d) return false;
                continue;
            }
            c.Domain = d;
            c.IncludeSubdomains = true;
        } else if (name == "path" && !value.empty() && value.front() == '/' && storable(value)) {
            c.Path = value;
        } else if (name == "max-age" && parseNumber(value, number)) {
            hasMaxAge = true;
            // Max-Age 0 or less maps to 1, a time in the past that deletes the cookie. It
            // overrides Expires whichever comes first: an Expires after it is skipped, and a
            // Max-Age after an Expires overwrites it.
            c.Expires = number <= 0 ? 1 : now + number;
        } else if (name == "expires" && !hasMaxAge) {
            int64_t when = 0;
            // An unreadable date is ignored and the cookie stays a session cookie. A time at or
            // before 1970 maps to 1 so it is never mistaken for 0, the session mark.
            if (ParseCookieDate(std::string(value), when)) c.Expires = when <= 0 ? 1 : when;
        } else if (name == "secure") {
            c.Secure = true;
        } else if (name == "httponly") {
            c.HttpOnly = true;
        }
    }
    auto old = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const TCookie& o) { return sameCookie(o, c); });
    // A past expiry deletes a stored cookie; with none stored, the jar is unchanged and false is
    // returned.
    if (c.Expires != 0 && c.Expires <= now) {
        if (old == m_cookies.end()) return false;
        m_cookies.erase(old);
        return true;
    }
    if (old != m_cookies.end()) {
        *old = std::move(c);
        return true;
    }
    Add(std::move(c));
    return true;
}

void TCookieJar::KeepSessionCookies(const TCookieJar& other) {
    for (const TCookie& c : other.m_cookies) {
        // Only session cookies (expiry 0) are taken; persistent ones are left to the file.
        if (c.Expires != 0) continue;
        if (std::none_of(m_cookies.begin(), m_cookies.end(), [&](const TCookie& o) { return sameCookie(o, c); })) Add(c);
    }
}

void TCookieJar::Merge(const TCookieJar& other) {
    for (const TCookie& c : other.m_cookies) Add(c);
}

std::string MergeCookieLines(const std::string& first, const std::string& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    // A pair without "=" is named by all of its trimmed text.
    const auto nameOf = [](std::string_view pair) { return trim(pair.substr(0, pair.find('='))); };
    std::vector<std::string_view> names;
    for (std::string_view pair : split(first, ';')) names.push_back(nameOf(pair));
    std::string line = first;
    for (std::string_view pair : split(second, ';')) {
        // Only names of first are checked, so pairs of second are not compared with each other.
        // "a=1; b=2" and "b=3; c=4" give "a=1; b=2; c=4".
        if (trim(pair).empty() || std::find(names.begin(), names.end(), nameOf(pair)) != names.end()) continue;
        line += "; ";
        line += trim(pair);
    }
    return line;
}

void TCookieJar::Add(TCookie cookie) {
    auto old = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const TCookie& o) { return sameCookie(o, cookie); });
    // The old copy is removed before the bounds are counted, so a replacement never evicts another
    // cookie.
    if (old != m_cookies.end()) m_cookies.erase(old);
    const auto sameDomain = [&](const TCookie& o) { return o.Domain == cookie.Domain; };
    // At 50 cookies for a domain, that domain's oldest goes. At 3000 in all, the jar's oldest
    // goes.
    if (static_cast<size_t>(std::count_if(m_cookies.begin(), m_cookies.end(), sameDomain)) >= kMaxCookiesPerDomain)
        m_cookies.erase(std::find_if(m_cookies.begin(), m_cookies.end(), sameDomain));
    if (m_cookies.size() >= kMaxCookies) m_cookies.erase(m_cookies.begin());
    m_cookies.push_back(std::move(cookie));
}

}  // namespace quarrow
