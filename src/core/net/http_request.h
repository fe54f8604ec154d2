#pragma once
// The text of an HTTP/1.0 (or, for a kept connection, HTTP/1.1) request, built from the client's request fields,
// and its safe form for the log. Pure functions.
#include <cstdint>
#include <string>
#include <vector>

namespace quarrow {

struct THttpRequestInput {
    int Protocol = 0;             // prHttp, prFtp (prFile never sends a request)
    std::string Host;
    int Port = 80;
    std::string Path = "/";
    std::string Address;          // the absolute address, for the proxy form
    std::string IfModifiedSince;  // date text without trailing CR/LF; empty for none
    std::string UserName;         // site login; none when empty
    std::string Password;
    std::string Referer;
    std::string PostData;         // a non-empty body makes the request a POST
    bool Resuming = false;        // ask for the rest from Received on
    int64_t Received = 0;
    std::string IfRange;          // with Resuming: the first reply's validator (ResumeValidator); none when empty
    std::string UserAgent;        // no User-Agent line when empty
    int ProxyType = 0;            // 0 none, 1 HTTP, 2 SOCKS4, 3 "USER User@Site" (ftp)
    std::string ProxyUser;        // HTTP proxy login; none when empty
    std::string ProxyPassword;
    std::string Cookies;          // the Cookie line's value; none when empty
    bool Secure = false;          // https: the Host line leaves out port 443 instead of 80
    bool Persistent = false;      // HTTP/1.1 on a connection kept for the next request
    bool AcceptGzip = false;      // with Persistent: asks for gzip (never for a byte range)
    // Lines "Name: value" the user adds to every request; each replaces a
    // line of the same name the request would carry (letter case aside).
    std::vector<std::string> ExtraHeaders;
};

// The name of a header line "Name: value" (blanks around it dropped); empty
// when the line has no colon or its name is not a token of HTTP.
std::string HeaderLineName(const std::string& line);

// The request text: the direct form (path in the request line) unless the
// request goes through an HTTP proxy (ProxyType 1, or 3 for ftp), which
// gets the absolute address and the proxy lines.
std::string BuildHttpRequest(const THttpRequestInput& in);

// True when no field that goes into the request's lines (host, path,
// address, dates, logins, referrer, user agent, cookies, validator, added
// header lines) holds a
// CR, LF or NUL byte, which would end a line early and let the rest become a
// header line of its own (or a second request). The form body may hold any byte.
bool RequestFieldsSafe(const THttpRequestInput& in);

// The request that asks an HTTP proxy for a tunnel to host:port (https).
std::string BuildConnectRequest(const std::string& host, int port, const std::string& userAgent,
                                const std::string& proxyUser, const std::string& proxyPassword);

// Base64 with the standard alphabet and "=" filling the last group.
std::string Base64Encode(const std::string& text);

// Splits text at every CR and LF into its non-empty lines.
std::vector<std::string> DetailLines(const std::string& text);

// The lines of a request (isRequest) or reply header as the log may show
// them: the values of Authorization, Proxy-Authorization, Cookie and
// Set-Cookie lines become "****", and so does every line of a request body
// (form data may hold passwords).
std::vector<std::string> SafeDetailLines(const std::string& text, bool isRequest);

}  // namespace quarrow
