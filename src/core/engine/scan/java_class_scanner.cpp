#include "engine/scan/java_class_scanner.h"

#include "platform/ascii_case.h"

#include <cstdint>
#include <set>
#include <utility>

namespace quarrow {

namespace {

constexpr std::size_t kPoolStart = 10;
constexpr std::size_t kMaxExaminedText = 1024;  // longer texts are skipped
constexpr std::string_view kComponent = "java/awt/Component";

uint16_t readU16(std::string_view data, std::size_t pos) {
    return static_cast<uint16_t>((static_cast<unsigned char>(data[pos]) << 8) | static_cast<unsigned char>(data[pos + 1]));
}

// Bytes after the tag byte of a pool entry that is not a text.
std::size_t entrySize(unsigned char tag) {
    switch (tag) {
    case 3:   // integer
    case 4:   // float
    case 9:   // field reference
    case 10:  // method reference
    case 11:  // interface method reference
    case 12:  // name and type
    case 17:  // dynamic constant
    case 18:  // invokedynamic
        return 4;
    case 5:  // long
    case 6:  // double
        return 8;
    case 15:  // method handle
        return 3;
    default:  // class, string, method type, module, package and unknown tags
        return 2;
    }
}

// Class names in type descriptors: the text between an "L" and the next ";",
// when it holds no "/" (the default package).
void addDescriptorClasses(std::string_view text, std::set<std::string>& classes) {
    std::size_t from = 0;
    while (true) {
        const std::size_t l = text.find('L', from);
        if (l == std::string_view::npos) return;
        const std::size_t semicolon = text.find(';', l + 1);
        if (semicolon == std::string_view::npos) return;
        const std::string_view name = text.substr(l + 1, semicolon - l - 1);
        if (!name.empty() && name.find('/') == std::string_view::npos) classes.emplace(name);
        from = semicolon + 1;
    }
}

// A text whose first dot is among its last seven characters, and that does
// not end with a dot, names a file.
bool namesFile(std::string_view text) {
    const std::size_t dot = text.find('.');
    return dot != std::string_view::npos && dot + 7 >= text.size() && text.back() != '.';
}

}  // namespace

TJavaClassNames ReadJavaClassNames(std::string_view data) {
    TJavaClassNames names;
    if (data.size() < kPoolStart || data.substr(0, 4) != "\xCA\xFE\xBA\xBE") return names;
    const std::size_t count = readU16(data, 8);

    std::vector<std::string_view> texts(count);  // by pool index
    std::vector<uint16_t> classEntries;
    std::vector<std::pair<uint16_t, uint16_t>> nameAndTypes;
    std::set<std::string> classes;

    std::size_t pos = kPoolStart;
    for (std::size_t index = 1; index < count && pos < data.size(); ++index) {
        const auto tag = static_cast<unsigned char>(data[pos]);
        if (tag == 1) {
            if (pos + 3 > data.size()) break;
            const std::size_t length = readU16(data, pos + 1);
            if (pos + 3 + length > data.size()) break;
            const std::string_view text = data.substr(pos + 3, length);
            if (length >= 1 && length < kMaxExaminedText) {
                addDescriptorClasses(text, classes);
                if (namesFile(text)) names.Files.emplace_back(text);
                texts[index] = text;
            }
            pos += 3 + length;
            continue;
        }
        const std::size_t size = entrySize(tag);
        if (pos + 1 + size > data.size()) break;
        if (tag == 7) classEntries.push_back(readU16(data, pos + 1));
        if (tag == 12) nameAndTypes.emplace_back(readU16(data, pos + 1), readU16(data, pos + 3));
        if (tag == 5 || tag == 6) ++index;  // takes two pool indices
        pos += 1 + size;
    }

    auto textAt = [&texts](uint16_t index) { return index < texts.size() ? texts[index] : std::string_view(); };
    for (const uint16_t nameIndex : classEntries) {
        const std::string_view name = textAt(nameIndex);
        if (!name.empty() && name.find_first_of("/. ;[") == std::string_view::npos) classes.emplace(name);
    }
    for (const auto& [nameIndex, descriptorIndex] : nameAndTypes) {
        const std::string_view name = textAt(nameIndex);
        const std::string_view descriptor = textAt(descriptorIndex);
        if (name == kComponent && !descriptor.empty()) classes.emplace(descriptor);
        if (descriptor == kComponent && !name.empty()) classes.emplace(name);
    }
    names.Classes.assign(classes.begin(), classes.end());
    return names;
}

std::vector<TFoundLink> ParseJavaClass(std::string_view data, const TPageContext& context, int pageLev) {
    const TJavaClassNames names = ReadJavaClassNames(data);
    std::vector<TFoundLink> links;
    for (const std::string& name : names.Classes) {
        if (name.find_first_of("<>") != std::string::npos) continue;
        std::string codeBase;
        int codeBaseDepth = 0;
        TFoundLink link = MakeFoundLink(std::string(), TTagKind::Applet, true, false, pageLev);
        link.URL = AppletClassAddress(context.SchemeText + context.BaseDir + name + ".class", {}, codeBase, codeBaseDepth);
        link.JavaClass = true;
        links.push_back(std::move(link));
    }
    for (const std::string& name : names.Files) {
        std::string url;
        if (name.starts_with("/")) url = context.SchemeText + context.HostText + name;
        else if (StartsWithNoCase(name, "http://")) url = name;
        else url = context.SchemeText + context.BaseDir + name;
        links.push_back(MakeFoundLink(std::move(url), TTagKind::Page, true, false, pageLev));
    }
    return links;
}

}  // namespace quarrow
