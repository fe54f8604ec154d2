#include "gui/browser/normalize_address.h"

#include "platform/ascii_case.h"

namespace quarrow::gui {

namespace {

// "name://" at the front, the name made of letters, digits, "+", "-" and ".".
bool HasScheme(const std::string& text) {
    const size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!IsAsciiLetter(text[i]) && !IsAsciiDigit(text[i]) && text[i] != '+' && text[i] != '-' && text[i] != '.')
            return false;
    return true;
}

}  // namespace

void NormalizeAddress(std::string& text) {
    if (!HasScheme(text)) text.insert(0, "http://");
    while (StartsWithNoCase(text, "file:////")) text.erase(8, 1);
}

}  // namespace quarrow::gui
