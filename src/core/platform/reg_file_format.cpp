/*
 * Parses .reg-style settings text into records and writes key blocks back in the same syntax.
 * ParseRegFile picks the encoding from the byte-order mark and hands the text to Parser, which
 * splits it into lines and reads them in order: a key line sets the current key, and later value
 * lines become records under it. A problem adds a "line N" message and costs only that line, or
 * the values of a key line that could not be used. FormatRegFile and FormatRegValue write quoted
 * strings, dwords and comma-separated hex bytes wrapped with "\" continuations.
 */
#include "platform/reg_file_format.h"
#include "platform/ascii_case.h"

#include "platform/reg_text_codec.h"

#include <cstdio>

namespace quarrow {

namespace {

constexpr std::string_view kVersionLine = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldVersionLine = "REGEDIT4";
constexpr size_t kHexLineWidth = 80;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}


// Parses 1 to 8 hex digits; nothing else may follow.
std::optional<uint32_t> parseHex32(std::string_view digits) {
    // At most 8 digits, so the value always fits in 32 bits: "0000000a" gives 10, "ffffffff"
    // 4294967295.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t v = 0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0) return std::nullopt;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

// Reads a quoted string starting at text[0] == '"'; "\\" and "\"" are
// escapes, any other backslash stays as it is. Returns the text after the
// closing quote, or nullopt when the quote is not closed.
std::optional<std::string_view> readQuoted(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') return text.substr(i + 1);
        // e.g. "C:\temp" keeps its backslash, while "a\"b" gives a"b in out.
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            out += text[++i];
            continue;
        }
        out += c;
    }
    return std::nullopt;
}

// Escapes exactly what readQuoted unescapes, so a backslash followed by t comes back as itself:
// quote gives "a\\t" and readQuoted reads a\t.
std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string displayName(const std::string& name) { return name.empty() ? std::string("@") : name; }

// The data of a hex(1), hex(2) or hex(7) value as store text, or nullopt when
// the byte count is odd (such a value is kept raw).
std::optional<std::string> utf16Value(const std::vector<uint8_t>& bytes, bool multi) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string text = Utf16LeToUtf8(bytes.data(), bytes.size());
    if (!multi) {
        if (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
    // A list of strings, each ended by a NUL, the list ended by one more NUL.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    std::string joined;
    // e.g. UTF-16 "a",NUL,"b",NUL,NUL decodes to "a\0b\0\0", trims to "a\0b" and joins to
    // "a\r\nb".
    for (char c : text) {
        if (c == '\0') joined += "\r\n";
        else joined += c;
    }
    return joined;
}

RegValue valueFromHex(std::string_view tag, std::optional<uint32_t> type, std::vector<uint8_t> bytes) {
    RegValue v;
    // "hex:" without a number and hex(3) are raw bytes.
    if (!type || *type == 3) {
        v.type = RegDataType::Binary;
        v.bytes = std::move(bytes);
        return v;
    }
    if (*type == 1 || *type == 2 || *type == 7) {
        if (auto text = utf16Value(bytes, *type == 7)) {
            v.type = RegDataType::String;
            v.text = std::move(*text);
            return v;
        }
    } else if (*type == 4 && bytes.size() == 4) {
        v.type = RegDataType::Integer;
        // Little-endian: 0a,00,00,00 gives 10, and ff,ff,ff,ff gives -1 after the cast.
        v.number = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                        (static_cast<uint32_t>(bytes[2]) << 16) |
                                        (static_cast<uint32_t>(bytes[3]) << 24));
        return v;
    }
    // Anything else, including text types with an odd byte count and hex(4) without exactly 4
    // bytes, keeps its tag and bytes, which FormatRegValue writes back.
    v.type = RegDataType::Unknown;
    v.rawTypeTag = std::string(tag);
    v.bytes = std::move(bytes);
    return v;
}

// Reads the lines of one text in order into records and error messages; m_lines are views into
// that text, so it must outlive the Parser, and run() moves the result out.
class Parser {
public:
    explicit Parser(std::string_view text) {
        size_t start = 0;
        // The <= gives a text ending in "\n" a last empty line, so each "\n" starts a new entry
        // and m_index + 1 is the file's line number.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            m_lines.push_back(line);
            start = end + 1;
        }
    }

    RegFileParse run() {
        for (m_index = 0; m_index < m_lines.size(); ++m_index) {
            const std::string_view raw = m_lines[m_index];
            if (raw.find('\0') != std::string_view::npos) {
                error("contains a NUL byte");
                continue;
            }
            const std::string_view line = trim(raw);
            // Version lines and ";" comments are skipped anywhere in the file, not only at its
            // top.
            if (line.empty() || line.front() == ';' || line == kVersionLine || line == kOldVersionLine) continue;
            if (line.front() == '[') keyLine(line);
            else if (line.front() == '"' || line.front() == '@') valueLine(line);
            else error("unrecognised line");
        }
        return std::move(m_out);
    }

private:
    // Uses m_index, so an error raised after hexValue consumed continuation lines names the last
    // line it read.
    void error(const std::string& what) {
        m_out.errors.push_back("line " + std::to_string(m_index + 1) + ": " + what);
    }

    void keyLine(std::string_view line) {
        // Set before any check: values after a broken key line get no "before any [key]" error,
        // and with m_keyUsable false they are dropped silently.
        m_inKey = true;
        m_keyUsable = false;
        if (line.back() != ']') return error("key line without a closing ']'");
        std::string_view inner = line.substr(1, line.size() - 2);
        const bool remove = !inner.empty() && inner.front() == '-';
        if (remove) inner.remove_prefix(1);
        const size_t sep = inner.find('\\');
        const std::string_view rootName = inner.substr(0, sep);
        // e.g. "[HKCU\Software\X]" gives root name "HKCU" and path "Software\X";
        // "[HKEY_CURRENT_USER]" has no "\" and an empty path, the root itself.
        const auto root = ParseRegRootName(rootName);
        if (!root) return error("unknown root key '" + std::string(rootName) + "'");
        std::string path;
        if (sep != std::string_view::npos) {
            for (const std::string& part : SplitKeyPath(std::string(inner.substr(sep + 1)))) {
                if (!path.empty()) path += '\\';
                path += part;
            }
        }
        RegFileRecord rec;
        rec.root = *root;
        rec.keyPath = path;
        if (remove) {
            if (path.empty()) return error("a root key cannot be deleted");
            rec.kind = RegFileRecord::Kind::DeleteKey;
            m_out.records.push_back(std::move(rec));
            return;  // values listed under a deleted key are ignored
        }
        rec.kind = RegFileRecord::Kind::Key;
        // The accepted key becomes the target of every value line up to the next key line.
        m_root = *root;
        m_path = path;
        m_keyUsable = true;
        m_out.records.push_back(std::move(rec));
    }

    void valueLine(std::string_view line) {
        std::string name;
        std::string_view rest;
        if (line.front() == '@') {
            rest = line.substr(1);
        } else {
            auto after = readQuoted(line, name);
            if (!after) return error("value name without a closing quote");
            rest = *after;
        }
        rest = trim(rest);
        if (rest.empty() || rest.front() != '=')
            return error("no '=' after the value name '" + displayName(name) + "'");
        // e.g. "HTTPCount" = dword:0000000a: blanks around "=" are trimmed, leaving
        // "dword:0000000a".
        rest = trim(rest.substr(1));

        RegFileRecord rec;
        rec.kind = RegFileRecord::Kind::Value;
        rec.valueName = name;
        if (rest == "-") {
            rec.kind = RegFileRecord::Kind::DeleteValue;
        } else if (!rest.empty() && rest.front() == '"') {
            auto after = readQuoted(rest, rec.value.text);
            if (!after) return error("string without a closing quote for '" + displayName(name) + "'");
            if (!trim(*after).empty()) return error("unexpected text after the string for '" + displayName(name) + "'");
            rec.value.type = RegDataType::String;
        } else if (StartsWithNoCase(rest, "dword:")) {
            const auto number = parseHex32(rest.substr(6));
            if (!number) return error("bad dword value for '" + displayName(name) + "'");
            rec.value.type = RegDataType::Integer;
            rec.value.number = static_cast<int32_t>(*number);
        } else if (StartsWithNoCase(rest, "hex")) {
            auto value = hexValue(rest, name);
            if (!value) return;
            rec.value = std::move(*value);
        } else {
            return error("unrecognised data for '" + displayName(name) + "'");
        }

        // The data is checked first, so a bad value line reports its data error even before any
        // key line.
        if (!m_inKey) return error("value '" + displayName(name) + "' comes before any [key] line");
        // Under a key line that failed or deleted a key, the value is dropped with no message of
        // its own.
        if (!m_keyUsable) return;
        rec.root = m_root;
        rec.keyPath = m_path;
        m_out.records.push_back(std::move(rec));
    }

    // "hex:..." or "hex(N):..." with its continuation lines (a line ending in "\"
    // goes on in the next line, which regedit indents with two blanks).
    std::optional<RegValue> hexValue(std::string_view rest, const std::string& name) {
        // The tag is what stands before the first ":": "hex" or "hex(N)" with N in hexadecimal.
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return fail("bad hex type for '" + displayName(name) + "'");
        const std::string_view tag = trim(rest.substr(0, colon));
        std::optional<uint32_t> type;
        // A longer tag must be at least "hex(" plus one digit plus ")", six characters; e.g.
        // "hex(7)" gives type 7.
        if (tag.size() > 3) {
            if (tag.size() < 6 || tag[3] != '(' || tag.back() != ')')
                return fail("bad hex type for '" + displayName(name) + "'");
            type = parseHex32(tag.substr(4, tag.size() - 5));
            if (!type) return fail("bad hex type for '" + displayName(name) + "'");
        }
        std::string data(trim(rest.substr(colon + 1)));
        // regedit wraps "01,02,\" onto "  03"; dropping the "\" and appending the trimmed next
        // line gives "01,02,03".
        while (!data.empty() && data.back() == '\\') {
            data.pop_back();
            const std::string_view next =
                m_index + 1 < m_lines.size() ? trim(m_lines[m_index + 1]) : std::string_view();
            // A continuation must start with a hex digit, so a following key or value line is
            // never taken as data; a blank or missing line ends the value as cut short.
            if (next.empty() || HexDigitValue(next.front()) < 0 || next.find('\0') != std::string_view::npos)
                return fail("hex data for '" + displayName(name) + "' is cut short");
            // Advancing m_index here makes run() skip the consumed line.
            ++m_index;
            data += next;
        }
        std::vector<uint8_t> bytes;
        if (!data.empty()) {
            size_t start = 0;
            while (true) {
                const size_t comma = data.find(',', start);
                const std::string_view token = trim(std::string_view(data).substr(
                    start, comma == std::string::npos ? std::string::npos : comma - start));
                // Each comma-separated token, trimmed, must be one or two hex digits; a trailing
                // comma leaves an empty last token and fails.
                const auto byte = token.size() <= 2 ? parseHex32(token) : std::nullopt;
                if (!byte) return fail("bad hex data for '" + displayName(name) + "'");
                bytes.push_back(static_cast<uint8_t>(*byte));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        return valueFromHex(tag, type, std::move(bytes));
    }

    std::nullopt_t fail(const std::string& what) {
        error(what);
        return std::nullopt;
    }

    std::vector<std::string_view> m_lines;
    // Index of the line being read; hexValue moves it forward past continuation lines.
    size_t m_index = 0;
    RegFileParse m_out;
    bool m_inKey = false;
    // Whether m_root and m_path name a key that value lines may go to.
    bool m_keyUsable = false;
    RegRoot m_root = RegRoot::CurrentUser;
    std::string m_path;
};

void appendHexList(std::string& line, const std::vector<uint8_t>& bytes) {
    // column starts at what is already on the line, so the first line's width counts the
    // "name"=hex: prefix.
    size_t column = line.size();
    for (size_t i = 0; i < bytes.size(); ++i) {
        char item[4];
        std::snprintf(item, sizeof item, "%02x", bytes[i]);
        // Keep every line, with its ",\" at the end, within the usual width.
        if (i > 0 && column + 4 > kHexLineWidth - 1) {
            line += "\\\n  ";
            column = 2;
        }
        line += item;
        column += 2;
        if (i + 1 < bytes.size()) {
            line += ',';
            ++column;
        }
    }
}

}  // namespace

std::string RegRootName(RegRoot root) {
    switch (root) {
    case RegRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    }
    return {};
}

std::optional<RegRoot> ParseRegRootName(std::string_view name) {
    if (EqualsNoCase(name, "HKEY_CURRENT_USER") || EqualsNoCase(name, "HKCU")) return RegRoot::CurrentUser;
    if (EqualsNoCase(name, "HKEY_LOCAL_MACHINE") || EqualsNoCase(name, "HKLM")) return RegRoot::LocalMachine;
    if (EqualsNoCase(name, "HKEY_CLASSES_ROOT") || EqualsNoCase(name, "HKCR")) return RegRoot::ClassesRoot;
    return std::nullopt;
}

RegFileParse ParseRegFile(std::string_view data) {
    const auto byteAt = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
    if (data.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
        // regedit's own export: UTF-16LE with a byte-order mark.
        const auto* units = reinterpret_cast<const uint8_t*>(data.data());
        // The decoded text lives until this block ends, past run(), as the Parser's line views
        // need.
        const std::string text = Utf16LeToUtf8(units + 2, data.size() - 2);
        RegFileParse result = Parser(text).run();
        // Utf16LeToUtf8 drops an odd last byte, so it is reported here; this message carries no
        // line number.
        if (data.size() % 2 != 0) result.errors.push_back("the UTF-16 text ends in half a character");
        return result;
    }
    // A UTF-8 mark is dropped; any other text is parsed as its bytes stand, with no encoding
    // check.
    if (data.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) data.remove_prefix(3);
    return Parser(data).run();
}

std::string FormatRegValue(const std::string& name, const RegValue& value) {
    std::string line = name.empty() ? std::string("@") : quote(name);
    line += '=';
    switch (value.type) {
    case RegDataType::String:
        if (IsPlainRegText(value.text)) {
            line += quote(value.text);
        } else {
            // Text with line breaks, other control characters or bytes that
            // are not UTF-8 goes as UTF-16LE with its terminating NUL; see
            // reg_text_codec.h for how such bytes are kept.
            std::vector<uint8_t> units = Utf8ToUtf16Le(value.text);
            // The terminating NUL is one UTF-16 unit, two zero bytes: "a\nb" becomes
            // hex(1):61,00,0a,00,62,00,00,00, which utf16Value reads back as "a\nb".
            units.push_back(0);
            units.push_back(0);
            line += "hex(1):";
            appendHexList(line, units);
        }
        break;
    case RegDataType::Integer: {
        char digits[16];
        // Going through uint32 keeps the bits: -1 is written as dword:ffffffff.
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(static_cast<uint32_t>(value.number)));
        line += "dword:";
        line += digits;
        break;
    }
    case RegDataType::Binary:
        line += "hex:";
        appendHexList(line, value.bytes);
        break;
    case RegDataType::Unknown:
        // An unknown value gets back the tag it was read with, or "hex(0)" when it has none.
        line += value.rawTypeTag.empty() ? std::string("hex(0)") : value.rawTypeTag;
        line += ':';
        appendHexList(line, value.bytes);
        break;
    }
    return line;
}

std::string FormatRegFile(const std::vector<RegFileKey>& keys) {
    std::string out(kVersionLine);
    out += "\n\n";
    for (const RegFileKey& key : keys) {
        out += '[';
        out += RegRootName(key.root);
        // A key for the root itself is written as just [HKEY_CURRENT_USER], with no "\".
        if (!key.keyPath.empty()) {
            out += '\\';
            out += key.keyPath;
        }
        out += "]\n";
        for (const auto& [name, value] : key.values) {
            out += FormatRegValue(name, value);
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

}  // namespace quarrow
