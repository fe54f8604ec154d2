// The page scanner over any page a server sends: tags, attribute values,
// script text and whole script files, with and without the rewritten copy.
// Input: two option bytes (the scan settings); when the first has its top
// bit set, the page's address and its base address follow, each ended by a
// separator line "--"; then the page.
#include "config/settings.h"
#include "engine/scan/page_scanner.h"
#include "support/fuzz_support.h"

#include <string>

using namespace quarrow;

namespace {

const char* const kAddresses[] = {"http://www.example.com/dir/sub/page.html", "http://example.com",
                                  "ftp://files.example.com/pub/", "http://host:8080/a/b?x=1&y=2#top",
                                  "file:///home/u/site/index.htm"};

// Accepts items and knows stored files by a rule of the input, so that
// both ways of every choice are taken.
class TInputHooks : public TScanHooks {
public:
    explicit TInputHooks(uint8_t rule) : m_rule(rule) {}
    bool Found(const TFoundLink& link) override { return ((link.URL.size() + m_rule) & 3) != 0; }
    bool LocalFileExists(const std::string& path) override { return ((path.size() ^ m_rule) & 1) != 0; }

private:
    uint8_t m_rule;
};

void scan(std::string_view page, const TScanSettings& settings, uint8_t rule) {
    TInputHooks hooks(rule);
    const TScanResult result = ScanPage(page, settings, hooks);
    for (const TFoundLink& link : result.Links) {
        FUZZ_CHECK(link.Offset <= page.size() && link.Length <= page.size() - link.Offset);
        FUZZ_CHECK(link.Lev >= 0 && link.Lev <= settings.Lev);
    }
    if (!settings.Write) FUZZ_CHECK(result.Output.empty() && !result.Changed);
    // The stored copy is scanned again when the Project is updated.
    if (settings.Write) {
        TScanSettings again = settings;
        again.PrimarySource = false;
        again.Write = false;
        (void)ScanPage(result.Output, again, hooks);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryHome();
    SetDefaultSettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInput input(data, size);
    const uint8_t flags = input.Byte();
    const uint8_t more = input.Byte();
    TScanSettings settings;
    settings.URL = kAddresses[more % 5];
    if (flags & 0x80) {
        const std::string_view url = input.Part();
        if (!url.empty()) settings.URL = url;
        settings.Base = input.Part();
    }
    settings.EnableScript = flags & 1;
    settings.WholeScript = flags & 2;
    settings.PrimarySource = flags & 4;
    settings.Write = flags & 8;
    settings.Translate = !(flags & 16);
    settings.Method = (flags >> 5) & 1;
    settings.Lev = (more >> 3) % 4;
    settings.Depth = (more >> 5) % 4;
    settings.Root = "/home/u/Downloads/Quarrow/";
    settings.DefaultDoc = flags & 64 ? "index.html" : "default.htm";
    scan(input.Rest(), settings, more);
    return 0;
}
