/*
 * Escapes text for the generated pages: HtmlEscape turns five markup characters into references,
 * and HrefEscape percent-encodes a name before passing it through HtmlEscape.
 */
#include "viewer/html_text.h"

#include "platform/percent_escapes.h"

namespace quarrow {

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string HrefEscape(std::string_view name) {
    // Percent-encoding runs first, so the "'" it leaves is then written as &#39;; for example "a
    // b#c" becomes "a%20b%23c".
    return HtmlEscape(PercentEncode(name, "-._~!$'()*+,;=:@"));
}

}  // namespace quarrow
