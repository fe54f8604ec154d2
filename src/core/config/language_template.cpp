/*
 * Builds the text of a template language file and writes it in place of the existing one.
 * LanguageTemplate emits the header, one section per window and the [Strings] section through
 * AddLine, which adds every line ending. WriteLanguageTemplate keeps a backup of the previous file
 * before replacing it.
 */
#include "config/language_template.h"

#include "platform/files.h"

#include <cerrno>

namespace quarrow {

namespace {

constexpr const char* kLineEnd = "\r\n";

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// A UI string keeps its place by position, so it must stay one line.
std::string OneLine(std::string text) {
    // Example: "Save\r\nfile" becomes "Save  file" with two blanks, keeping the string's length.
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

void AddLine(std::string& out, const std::string& line) {
    out += line;
    out += kLineEnd;
}

}  // namespace

bool LanguageTextQualifies(const std::string& text) {
    // The range 65 to 122 also takes the six marks between "Z" and "a". "OK" qualifies; "100%"
    // does not.
    for (const char c : text)
        if (c >= 'A' && c <= 'z') return true;
    return false;
}

std::string LanguageTemplate(const std::vector<LanguageWindowTexts>& windows,
                             const std::vector<std::string>& uiStrings) {
    std::string out;
    // "Charset=1" matches the UTF-8 text written here, so HeadCharset reads the template back as
    // UTF-8.
    for (const char* line : {"[Intl File 4.0]", "Language=English", "Charset=1", "Font=MS Sans Serif", ""})
        AddLine(out, line);
    for (const LanguageWindowTexts& window : windows) {
        AddLine(out, "[" + window.Name + "]");
        AddLine(out, "Caption=" + OneLine(window.Caption));
        AddLine(out, "");
        for (const LanguageText& text : window.Texts) {
            // Filtered component texts leave no line at all, while a window's caption is always
            // written.
            if (!LanguageTextQualifies(text.Text) || HasLineBreak(text.Text)) continue;
            AddLine(out, text.Component + "." + text.Property + "=" + text.Text);
        }
        AddLine(out, "");
    }
    AddLine(out, "[Strings]");
    // Every UI string is written, qualifying or not, because the [Strings] walk assigns strings by
    // position and a skipped one would shift all that follow.
    for (const std::string& text : uiStrings) AddLine(out, OneLine(text));
    AddLine(out, "");
    return out;
}

bool WriteLanguageTemplate(const std::string& path, const std::vector<LanguageWindowTexts>& windows,
                           const std::vector<std::string>& uiStrings, std::string* error) {
    std::string previous;
    const int readError = ReadWholeFile(path, previous);
    if (readError == 0) {
        const std::string backup = path + ".bak";
        // The backup is written before the template, so a failure here returns with the old file
        // untouched.
        if (!WriteFileAtomically(backup, previous, 0644)) {
            if (error) *error = backup + ": the previous language file cannot be kept (" + ErrorText(errno) + ")";
            return false;
        }
    } else if (readError != ENOENT) {
        if (error) *error = path + ": the previous language file cannot be read (" + ErrorText(readError) + ")";
        return false;
    }
    if (!WriteFileAtomically(path, LanguageTemplate(windows, uiStrings), 0644)) {
        if (error) *error = path + ": the language file cannot be written (" + ErrorText(errno) + ")";
        return false;
    }
    return true;
}

}  // namespace quarrow
