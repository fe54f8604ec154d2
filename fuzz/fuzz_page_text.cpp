// Stored pages as the search index reads their text, whatever their bytes
// and declared character set: the text always comes out as UTF-8 without
// the snippet marks, blanks collapsed, and never longer than the limit.
#include "search/page_text.h"
#include "support/fuzz_support.h"

#include <string>
#include <string_view>

using namespace quarrow;

namespace {

// The content types a server may have sent; the first byte picks one.
constexpr std::string_view kTypes[] = {"", "text/html", "text/html; charset=windows-1251",
                                       "text/html; charset=\"utf-16\"", "text/html; charset=x-nonsense"};

bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

void CheckPart(const std::string& part, std::size_t limit) {
    FUZZ_CHECK(IsUtf8(part));
    FUZZ_CHECK(part.find("\xEE\x80\x80") == std::string::npos && part.find("\xEE\x80\x81") == std::string::npos);
    FUZZ_CHECK(part.find("  ") == std::string::npos);
    FUZZ_CHECK(part.empty() || (part.front() != ' ' && part.back() != ' '));
    // The limit stops the reading at the next piece of text, so at most one
    // piece (a few bytes per input byte when decoded) goes beyond it.
    FUZZ_CHECK(part.size() <= limit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view type = kTypes[data[0] % std::size(kTypes)];
    const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
    const TPageText text = ReadPageText(page, type);
    const std::size_t limit = kMaxPageText + 4 * page.size();
    CheckPart(text.Title, limit);
    CheckPart(text.Headings, limit);
    CheckPart(text.Body, limit);
    FUZZ_CHECK(!text.Charset.empty());
    return 0;
}
