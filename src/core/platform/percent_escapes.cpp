/*
 * Decodes "%" escapes and writes them; PercentEncode encodes with a caller's set of kept
 * characters, and EncodePathSegment passes it the path-segment set.
 */
#include "platform/percent_escapes.h"

#include "platform/ascii_case.h"

namespace quarrow {

std::string DecodePercent(std::string_view text, std::size_t from) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present, so "%4" at the end of text stays as it is.
        if (i >= from && text[i] == '%' && i + 2 < text.size()) {
            const int hi = HexDigitValue(text[i + 1]);
            const int lo = HexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
                // e.g. "%41" gives 4 * 16 + 1 = 65, the byte "A"; i += 2 and the loop's ++i skip
                // both digits.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string EncodePathSegment(std::string_view text) { return PercentEncode(text, "-._~!$&'()*+,;=:@"); }

std::string PercentEncode(std::string_view text, std::string_view kept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            kept.find(c) != std::string_view::npos) {
            out += c;
            continue;
        }
        out += '%';
        // High nibble, then low: a blank, 0x20, becomes "%20".
        out += kHex[byte >> 4];
        out += kHex[byte & 0xf];
    }
    return out;
}

}  // namespace quarrow
