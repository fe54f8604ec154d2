#pragma once
// A cookie jar in the Netscape cookies.txt format (the file wget and curl
// read and write): one cookie a line, seven fields separated by tabs:
// domain, whether subdomains match, path, secure, expiry (seconds since
// 1970, 0 for a session cookie), name, value. Lines beginning with "#" are
// comments, except "#HttpOnly_" before a domain. The class is pure: files
// are read and written by the caller (system_cookies.h).
#include <cstdint>
#include <string>
#include <vector>

namespace quarrow {

struct TCookie {
    std::string Domain;              // lower case, without a leading "."
    bool IncludeSubdomains = false;  // false: sent to exactly Domain
    std::string Path = "/";
    bool Secure = false;             // never sent over plain http
    bool HttpOnly = false;
    int64_t Expires = 0;             // seconds since 1970 (UTC); 0 for a session cookie
    std::string Name;
    std::string Value;
};

// Bounds that keep a hostile server from growing the jar without limit.
inline constexpr size_t kMaxCookieBytes = 4096;    // name and value together
inline constexpr size_t kMaxCookiesPerDomain = 50;
inline constexpr size_t kMaxCookies = 3000;

class TCookieJar {
public:
    // Replaces the jar's contents with the cookies of a cookies.txt text;
    // lines that do not read as cookies are skipped.
    void Parse(const std::string& text);
    // The cookies.txt text of every cookie not expired at now; session
    // cookies (expiry 0) only withSession.
    std::string Serialize(int64_t now, bool withSession = true) const;

    // The Cookie line's value for a request of path on host ("a=1; b=2"),
    // longer paths first; empty when no cookie applies. Secure cookies go
    // only with a request over https (secure).
    std::string CookiesFor(const std::string& host, const std::string& path, int64_t now, bool secure = false) const;

    // Stores the cookie of one Set-Cookie value received from host for
    // path; an expiry in the past deletes the cookie. Returns whether the
    // jar changed. Cookies for another domain, for a public suffix ("co.uk",
    // "github.io": a host-only cookie when it is the host itself), or with
    // characters the file format cannot hold, are refused.
    bool SetCookie(const std::string& host, const std::string& path, const std::string& setCookie, int64_t now);

    // Adds the session cookies of other that this jar does not hold (a jar
    // read again from its file keeps the session's own cookies).
    void KeepSessionCookies(const TCookieJar& other);

    // Adds every cookie of other; one of the same name, domain and path
    // replaces this jar's.
    void Merge(const TCookieJar& other);

    // Stores cookie as it is, in place of one of the same name, domain and
    // path (within the jar's bounds).
    void Add(TCookie cookie);

    const std::vector<TCookie>& Cookies() const { return m_cookies; }
    void Clear() { m_cookies.clear(); }

private:

    std::vector<TCookie> m_cookies;  // in order of creation
};

// Two Cookie line values as one: every cookie of first, then those of
// second whose names first does not have (first wins for a name).
std::string MergeCookieLines(const std::string& first, const std::string& second);

// Reads a cookie date ("Wed, 21 Oct 2015 07:28:00 GMT" and its older
// variants) as seconds since 1970 (UTC); false when it is not a date.
bool ParseCookieDate(const std::string& text, int64_t& seconds);

}  // namespace quarrow
