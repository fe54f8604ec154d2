#pragma once
// The language file "qw.int" in the data directory: plain text that gives
// the windows and their controls new captions, hints and list items, and
// the UI strings new texts, so that the program can be translated without
// rebuilding it. This reads the file into the lines kept for the run; the
// walk that applies them is language_lines.h, the template writer
// language_template.h, the windows' side gui/extras/language_windows.h.
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

inline constexpr const char* kLanguageFileName = "qw.int";
inline constexpr const char* kDefaultLanguageFont = "MS Sans Serif";

// Process-wide state, set at start-up. LanguageLines (UTF-8) are read once
// and never reloaded; LanguageCharset and LanguageFont keep the last values
// an application of the lines met ("Charset=" and "Font=" lines).
extern std::vector<std::string> LanguageLines;
extern int LanguageCharset;
extern std::string LanguageFont;

// Empties the lines and puts the character set and font back.
void ResetLanguage();

// What reading a language file gave.
struct LanguageFileRead {
    std::vector<std::string> Lines;  // UTF-8; every line before the first one that could not be read
    int StoppedAtLine = 0;           // the 1-based number of that line; 0 when the whole file was read
    std::string Problem;             // empty when all was read: "<file>, line N: why ..."
};

// Decodes the bytes of a language file called name. The character set is
// the one the file's head names (its last "Charset=" line before the first
// section, the line after the "[Intl File" header not counting): "UTF-8"
// for the default set 1, but windows-1252 when the text has non-ASCII bytes
// and no UTF-8 sequence at all; a UTF-8 byte-order mark makes it UTF-8
// whatever the head says. Reading stops at the first line that holds a NUL
// byte, bytes that are not text of the character set, or, outside a blank
// line, a control character other than a tab: that line and the rest are
// left out, and Problem names the file and the line.
LanguageFileRead DecodeLanguageFile(std::string_view bytes, const std::string& name);

// Reads the file at path. A missing file gives no lines and no problem; a
// file that cannot be read gives no lines and says why.
LanguageFileRead ReadLanguageFile(const std::string& path);

}  // namespace quarrow
