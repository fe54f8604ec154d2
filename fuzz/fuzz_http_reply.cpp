// The reply header of an HTTP server, as the client takes it in read by read
// and as the engine then reads single lines of it (redirect target, type,
// date). Input: one option byte (how the reply is cut into reads), then the
// reply as the server sends it.
#include "engine/queue/reply_header.h"
#include "net/http_reply.h"
#include "support/fuzz_support.h"

#include <string>

using namespace quarrow;

namespace {

// Only the documented alterations of a multipart header may differ.
bool onlyMultipartAlterations(const std::string& before, const std::string& after) {
    if (before.size() != after.size()) return false;
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == after[i]) continue;
        const bool separator = (before[i] == '\r' || before[i] == '\n') && after[i] == '-';
        const bool colon = before[i] == ':' && after[i] == '=';
        if (!separator && !colon) return false;
    }
    return true;
}

void readHeaderLines(const std::string& header) {
    const int status = ReplyStatusNumber(header);
    FUZZ_CHECK(status >= 0 && status <= 999);
    int64_t length = -1;
    if (ReplyContentLength(header, length)) FUZZ_CHECK(length >= 0);
    for (const std::string& cookie : SetCookieValues(header)) FUZZ_CHECK(cookie.find_first_of("\r\n") == std::string::npos);
    // The validator a resumed request sends never holds a byte that ends its line.
    FUZZ_CHECK(ResumeValidator(header).find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    (void)ContentRangeContinues(header, 400, 1000);
    for (const char* key : {"location:", "content-type:", "last-modified:"}) {
        const std::string trimmed = ReplyHeaderValue(header, key, true);
        const std::string raw = ReplyHeaderValue(header, key, false);
        FUZZ_CHECK(raw.find(trimmed) != std::string::npos);
        FUZZ_CHECK(trimmed.find('\n') == std::string::npos);
    }
    const std::string location = ReplyHeaderValue(header, "location:", true);
    for (const char* from : {"http://example.com/dir/page.html?q=1#f", "ftp://h/a\\b/", "http://h", ""}) {
        const std::string target = AbsoluteRedirectTarget(from, location);
        FUZZ_CHECK(target.size() >= location.size());
    }
    (void)StatusText(status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInput input(data, size);
    const uint8_t seed = input.Byte();
    const std::string reply(input.Rest());

    // The whole reply at once.
    std::string whole = reply;
    const size_t end = FindHeaderEnd(whole);
    FUZZ_CHECK(onlyMultipartAlterations(reply, whole));
    FUZZ_CHECK(end == std::string::npos || (end > 0 && end <= whole.size()));
    readHeaderLines(end == std::string::npos ? whole : whole.substr(0, end));

    // Read by read, as the client keeps the header text between reads.
    std::string text;
    bool done = false;
    fuzz::InReads(reply, seed, [&](std::string_view piece) {
        if (done) return;
        text.append(piece);
        if (!MayBeHeader(text)) {
            done = true;
            return;
        }
        const size_t at = FindHeaderEnd(text);
        if (at == std::string::npos) return;
        FUZZ_CHECK(at <= text.size());
        text.resize(at);
        readHeaderLines(text);
        done = true;
    });
    return 0;
}
