/*
 * Checks UTF-8 and converts between UTF-8 and UTF-16LE for settings text. Bytes that are not part
 * of valid UTF-8 go out as the units 0xDC80 to 0xDCFF and come back from those units as the same
 * bytes, so any byte string survives a trip through UTF-16. Surrogate pairs carry code points
 * above 0xFFFF, and any other lone surrogate reads back as U+FFFD.
 */
#include "platform/reg_text_codec.h"

namespace quarrow {

namespace {

// Length of the valid UTF-8 sequence at text[pos] and its code point, or 0
// when the byte there does not start a valid sequence.
size_t utf8Sequence(std::string_view text, size_t pos, uint32_t& codePoint) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length = 0;
    uint32_t min = 0;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, so the range starts at 0xC2;
    // leads above 0xF4 would exceed 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        min = 0x10000;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const uint8_t next = byte(pos + i);
        if ((next & 0xC0u) != 0x80u) return 0;
        // e.g. E2 82 AC: 0x02, then 0x02 << 6 | 0x02 = 0x82, then 0x82 << 6 | 0x2C = 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // min rejects overlong forms (E0 80 80 would give 0), and surrogate code points are refused as
    // UTF-8.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

void appendUnit(std::vector<uint8_t>& out, uint32_t unit) {
    out.push_back(static_cast<uint8_t>(unit & 0xFFu));
    out.push_back(static_cast<uint8_t>(unit >> 8));
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    uint32_t cp = 0;
    for (size_t pos = 0; pos < text.size();) {
        const size_t n = utf8Sequence(text, pos, cp);
        if (n == 0) return false;
        pos += n;
    }
    return true;
}

bool IsPlainRegText(std::string_view text) {
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        // A quoted value must fit on one line, so CR, LF, other control bytes, DEL and invalid
        // UTF-8 send text to hex(1) in FormatRegValue.
        if (b < 0x20 || b == 0x7F) return false;
    }
    return IsValidUtf8(text);
}

std::vector<uint8_t> Utf8ToUtf16Le(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2);
    uint32_t cp = 0;
    for (size_t pos = 0; pos < text.size();) {
        const size_t n = utf8Sequence(text, pos, cp);
        if (n == 0) {
            // Bytes below 0x80 are always valid alone, so an invalid byte lands in 0xDC80 to
            // 0xDCFF: 0xFF becomes 0xDCFF, written FF DC.
            appendUnit(out, 0xDC00u + static_cast<uint8_t>(text[pos]));
            ++pos;
            continue;
        }
        if (cp >= 0x10000) {
            // e.g. U+1F600: 0xF600 splits into 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            cp -= 0x10000;
            appendUnit(out, 0xD800u + (cp >> 10));
            appendUnit(out, 0xDC00u + (cp & 0x3FFu));
        } else {
            appendUnit(out, cp);
        }
        pos += n;
    }
    return out;
}

std::string Utf16LeToUtf8(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve(size);
    const size_t units = size / 2;
    const auto unitAt = [&](size_t i) { return static_cast<uint32_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t unit = unitAt(i);
        // Pairs are tried first, so a high surrogate followed by a low one in 0xDC80 to 0xDCFF is
        // a code point, not an escaped byte.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            out += static_cast<char>(unit - 0xDC00);  // an escaped byte
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace quarrow
