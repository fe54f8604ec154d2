/*
 * Reads the language file and turns its bytes into the UTF-8 lines kept for the run, and holds the
 * process-wide language state beside them. ReadLanguageFile loads the file and hands its bytes to
 * DecodeLanguageFile. That picks a code page from the file's head through HeadCharset, decodes
 * line by line, and stops at the first line that the decoder or LineFault rejects. ResetLanguage
 * puts the shared lines, character set and font back to their defaults.
 */
#include "config/language_file.h"

#include "config/charsets.h"
#include "config/language_lines.h"
#include "platform/files.h"
#include "platform/text_lines.h"

#include <cerrno>
#include <cstdio>

namespace quarrow {

std::vector<std::string> LanguageLines;
int LanguageCharset = kDefaultCharset;
std::string LanguageFont = kDefaultLanguageFont;

void ResetLanguage() {
    LanguageLines.clear();
    LanguageCharset = kDefaultCharset;
    LanguageFont = kDefaultLanguageFont;
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The character set the file's head names, read by the rules of the walk
// (language_lines.h) up to the first section header.
int HeadCharset(const std::vector<std::string_view>& lines) {
    int charset = kDefaultCharset;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (IsLanguageHeader(line)) {
            // The line after the header is skipped with it, so a "Charset=" there does not count,
            // and a later "Charset=" before the first section overrides an earlier one. Example:
            // "[Intl File 4.0]", "Language=English", "Charset=204", "[Main]" gives 204.
            ++i;  // the header and the line after it
            continue;
        }
        // Any other line starting with "[" opens a section, which ends the head.
        if (!line.empty() && line[0] == '[') break;
        if (const auto value = LanguageCharsetValue(line)) charset = *value;
    }
    return charset;
}

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Why a decoded line cannot be taken, or empty when it can.
std::string LineFault(std::string_view line) {
    if (TrimControls(line).empty()) return {};  // blank lines may hold control characters
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab is the only C0 control a non-blank line may hold; byte 0x1B gives the fault "control
        // character 0x1B".
        if (byte < 0x20 && byte != '\t') {
            char code[8];
            std::snprintf(code, sizeof code, "%02X", byte);
            return std::string("it holds the control character 0x") + code;
        }
    }
    // The code pages give their unused bytes the C1 control characters.
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if (static_cast<unsigned char>(line[i]) == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0)
            return "it holds a byte that is no character of the file's character set";
    // Reaching here, the line holds no C1 control, which UTF-8 writes as 0xC2 followed by 0x80 to
    // 0x9F.
    return {};
}

}  // namespace

LanguageFileRead DecodeLanguageFile(std::string_view bytes, const std::string& name) {
    LanguageFileRead read;
    bool marked = bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark;
    if (marked) bytes.remove_prefix(kUtf8Mark.size());
    // A DOS end-of-file mark is no text.
    if (!bytes.empty() && bytes.back() == '\x1A') bytes.remove_suffix(1);
    // The lines are views into bytes, so bytes must outlive them; what is kept are the decoded
    // copies in read.Lines.
    const std::vector<std::string_view> lines = SplitLineViews(bytes);
    const int charset = marked ? kDefaultCharset : HeadCharset(lines);
    std::string codePage = CharsetCodePage(charset);
    // An all-ASCII file decodes the same in UTF-8 and windows-1252, so only non-ASCII bytes that
    // form no multi-byte sequence change the result.
    if (codePage == "UTF-8" && !marked && !HasUtf8Sequence(bytes)) codePage = "windows-1252";
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        std::string text, fault;
        // The checks run in order, and the first one that matches names the fault.
        if (line.find('\0') != std::string_view::npos) fault = "it holds a NUL byte";
        else if (codePage.empty() && !IsAscii(line))  // ASCII reads the same in every set
            fault = "its character set " + std::to_string(charset) + " (\"Charset=\") is not one Quarrow reads";
        else if (codePage.empty()) text = line;
        else if (!DecodeCodePage(line, codePage, text))
            fault = "it is not " + codePage + " text, the character set the file names";
        else fault = LineFault(text);
        if (!fault.empty()) {
            // StoppedAtLine is 1-based: a fault in the third line (i = 2) gives 3 and leaves two
            // lines in read.Lines.
            read.StoppedAtLine = static_cast<int>(i) + 1;
            read.Problem = name + ", line " + std::to_string(read.StoppedAtLine) + ": " + fault +
                           "; the language file was applied up to the line before it";
            break;
        }
        read.Lines.push_back(std::move(text));
    }
    return read;
}

LanguageFileRead ReadLanguageFile(const std::string& path) {
    std::string bytes;
    const int err = ReadWholeFile(path, bytes);
    // A missing file gives the same result as an empty one: no lines and no Problem.
    if (err == ENOENT) return {};
    if (err != 0) {
        LanguageFileRead read;
        // Lines stays empty, so nothing of the file is applied.
        read.Problem = path + ": the language file cannot be read (" + ErrorText(err) + "); no text was changed";
        return read;
    }
    return DecodeLanguageFile(bytes, path);
}

}  // namespace quarrow
