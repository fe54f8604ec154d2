#pragma once
// The template language file: the current texts of every window and the UI
// strings, written so that a translator starts from a complete file. The
// windows' side (gui/extras/language_windows.h) gathers the texts; this
// formats and writes them.
#include <string>
#include <vector>

namespace quarrow {

// One text of a component: its property ("Caption", "Hint" or an item
// number) and the text.
struct LanguageText {
    std::string Component, Property, Text;
};

// A window's name, caption and its components' texts in component order.
struct LanguageWindowTexts {
    std::string Name, Caption;
    std::vector<LanguageText> Texts;
};

// Whether a text is worth translating: it has a character from "A" to "z"
// (codes 65 to 122). Digits, punctuation and letters past ASCII alone are not.
bool LanguageTextQualifies(const std::string& text);

// The template: the header lines, each window's section (its caption, then
// the component texts that qualify), then "[Strings]" with every UI string.
// Every line ends in CR LF; the text is UTF-8, the default character set 1.
// A component text holding a line break cannot stand on one line and is
// left out; in a caption or a UI string the break becomes a blank.
std::string LanguageTemplate(const std::vector<LanguageWindowTexts>& windows,
                             const std::vector<std::string>& uiStrings);

// Writes the template to path, replacing the file whole (never half
// written). An existing file is kept first as path + ".bak", because the
// template holds only what the windows show now: comments and the lines of
// windows that did not exist are not in it. False with the reason in *error
// when the file cannot be written.
bool WriteLanguageTemplate(const std::string& path, const std::vector<LanguageWindowTexts>& windows,
                           const std::vector<std::string>& uiStrings, std::string* error);

}  // namespace quarrow
