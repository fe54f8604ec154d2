/*
 * Reads the web-archive options of a parsed command line into an optional TArchiveChoice and
 * checks them as it goes. parseByteSize reads a byte count with an optional k, m or g suffix.
 * archiveChoice uses it for --warc-max-size, trims an archive extension from the --warc-file stem,
 * and makes the stem absolute. Each usage error is printed to standard error and returns status 2.
 */
#include "cli/archive_options.h"

#include <cstdio>
#include <filesystem>

namespace quarrow::cli {

bool parseByteSize(const std::string& text, int64_t& bytes) {
    if (text.empty()) return false;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    // At most 15 digits keeps the number within int64_t, so std::stoll cannot throw for being out
    // of range.
    if (digits == 0 || digits > 15) return false;
    int64_t value = std::stoll(text.substr(0, digits));
    const std::string unit = text.substr(digits);
    // The unit is whatever follows the digits, and each unit is a power of 1024. For example,
    // "500M" gives 500 * 1048576 = 524288000 and "4096" gives 4096. "1.5G" leaves the unit ".5G",
    // which is refused.
    if (unit == "k" || unit == "K") value *= 1024;
    else if (unit == "m" || unit == "M") value *= 1024 * 1024;
    else if (unit == "g" || unit == "G") value *= int64_t(1024) * 1024 * 1024;
    else if (!unit.empty()) return false;
    // A zero count such as "0" or "0K" is refused, so a size that is taken is always at least 1.
    if (value <= 0) return false;
    bytes = value;
    return true;
}

int archiveChoice(const CliArgs& args, std::optional<TArchiveChoice>& choice) {
    if (!args.has("warc-file")) {
        // Without --warc-file the other two options have nothing to act on, so they are a usage
        // error rather than being ignored. When none of the three is given, choice stays empty and
        // the status is 0.
        if (args.has("warc-max-size") || args.has("warc-cdx")) {
            std::fprintf(stderr, "quarrow-cli: --warc-max-size and --warc-cdx need --warc-file\n");
            return 2;
        }
        return 0;
    }
    TArchiveChoice c;
    std::string stem = args.value("warc-file");
    // wget's habit: a stem given with the extension means the same files.
    for (const char* extension : {".warc.gz", ".warc"})
        if (stem.size() > std::char_traits<char>::length(extension) && stem.ends_with(extension))
            stem.resize(stem.size() - std::char_traits<char>::length(extension));
    // A trailing slash names a directory, which leaves no stem to build names like
    // STEM-00000.warc.gz from.
    if (stem.empty() || stem.back() == '/') {
        std::fprintf(stderr, "quarrow-cli: --warc-file needs a file name stem, such as site or /data/site\n");
        return 2;
    }
    std::error_code ec;
    // The error_code overload of absolute reports failure through ec instead of throwing.
    // lexically_normal drops "." and "x/.." parts, so "/data/./site" becomes "/data/site".
    c.Stem = std::filesystem::absolute(stem, ec).lexically_normal().string();
    if (args.has("warc-max-size") && !parseByteSize(args.value("warc-max-size"), c.MaxSize)) {
        std::fprintf(stderr, "quarrow-cli: --warc-max-size needs a size such as 1G, 500M or 100K, not '%s'\n",
                     args.value("warc-max-size").c_str());
        return 2;
    }
    c.Cdx = args.has("warc-cdx");
    choice = c;
    return 0;
}

}  // namespace quarrow::cli
