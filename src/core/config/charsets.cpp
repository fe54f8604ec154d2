#include "config/charsets.h"

#include "platform/ascii_case.h"
#include "platform/reg_text_codec.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

namespace quarrow {

namespace {

struct CharsetCodePageEntry {
    int Charset;
    const char* CodePage;
};

// The font character sets and the code pages their text is written in.
constexpr CharsetCodePageEntry kCodePages[] = {
    {0, "windows-1252"},   // ANSI (Western)
    {1, "UTF-8"},          // the system's default
    {77, "macintosh"},     // Mac Roman
    {128, "windows-31j"},  // Shift JIS
    {129, "windows-949"},  // Hangul
    {134, "GBK"},          // simplified Chinese
    {136, "windows-950"},  // traditional Chinese (Big5)
    {161, "windows-1253"},  // Greek
    {162, "windows-1254"},  // Turkish
    {163, "windows-1258"},  // Vietnamese
    {177, "windows-1255"},  // Hebrew
    {178, "windows-1256"},  // Arabic
    {186, "windows-1257"},  // Baltic
    {204, "windows-1251"},  // Cyrillic
    {222, "windows-874"},   // Thai
    {238, "windows-1250"},  // Central European
    {255, "IBM437"},        // OEM (the DOS code page)
};

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// How many bytes a UTF-8 sequence starting with lead has; 0 for a byte that starts none.
size_t Utf8SequenceSize(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::string CharsetCodePage(int charset) {
    for (const CharsetCodePageEntry& entry : kCodePages)
        if (entry.Charset == charset) return entry.CodePage;
    return {};
}

bool HasUtf8Sequence(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t size = Utf8SequenceSize(static_cast<unsigned char>(text[i]));
        if (size > 0 && i + size <= text.size() && IsValidUtf8(text.substr(i, size))) return true;
    }
    return false;
}

bool DecodeCodePage(std::string_view text, const std::string& codePage, std::string& utf8) {
    if (codePage == "UTF-8") {
        if (!IsValidUtf8(text)) return false;
        utf8.assign(text);
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(codePage.c_str(), &status));
    if (U_FAILURE(status)) return false;
    // Stop at the first sequence the code page does not have, instead of a substitute.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::vector<UChar> wide(text.size() * 2 + 1);
    const int32_t wideLength = ucnv_toUChars(converter.get(), wide.data(), static_cast<int32_t>(wide.size()),
                                             text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return false;
    int32_t needed = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &needed, wide.data(), wideLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    utf8.assign(static_cast<size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(utf8.data(), needed, nullptr, wide.data(), wideLength, &status);
    return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

bool DecodeCodePageLoosely(std::string_view text, const std::string& codePage, std::string& utf8) {
    if (EqualsNoCase(codePage, "UTF-8") && IsValidUtf8(text)) {
        utf8.assign(text);
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(codePage.c_str(), &status));
    if (U_FAILURE(status)) return false;
    // ICU's converters put U+FFFD for a sequence they do not have unless told otherwise.
    std::vector<UChar> wide(text.size() * 2 + 1);
    const int32_t wideLength = ucnv_toUChars(converter.get(), wide.data(), static_cast<int32_t>(wide.size()),
                                             text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return false;
    int32_t needed = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(nullptr, 0, &needed, wide.data(), wideLength, 0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    utf8.assign(static_cast<size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data(), needed, nullptr, wide.data(), wideLength, 0xFFFD, nullptr, &status);
    return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

}  // namespace quarrow
