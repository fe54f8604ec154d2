/*
 * Shared helpers for the fuzz targets. A temporary folder is made once per process on first use
 * and removed at normal exit, and the data directory is pointed into it. Whole files can be
 * written or read. TInput takes an input apart from its front. A failed check prints where two
 * texts differ, then aborts.
 */
#include "support/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quarrow::fuzz {

namespace {

// Stays empty until ProcessTempDir succeeds, so an exit before then removes nothing.
std::string g_tempDir;

void removeTempDir() {
    // The error_code overload keeps a failure during exit from throwing.
    std::error_code ignored;
    if (!g_tempDir.empty()) std::filesystem::remove_all(g_tempDir, ignored);
}

}  // namespace

const std::string& ProcessTempDir() {
    if (g_tempDir.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/quarrow-fuzz-XXXXXX";
        // mkdtemp replaces the XXXXXX in the buffer itself, so pattern then holds the created
        // name.
        if (!::mkdtemp(pattern.data())) {
            std::perror("quarrow fuzz: cannot make a temporary folder");
            std::abort();
        }
        g_tempDir = pattern;
        // Registered only once, because g_tempDir is no longer empty afterwards.
        std::atexit(removeTempDir);
    }
    return g_tempDir;
}

void UseTemporaryHome() {
    const std::string home = ProcessTempDir() + "/home";
    std::filesystem::create_directories(home);
    ::setenv("QUARROW_HOME", home.c_str(), 1);
}

void WriteWholeFile(const std::string& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    // Testing after close also catches a write error that only shows when the stream is flushed.
    if (!out) {
        std::fprintf(stderr, "quarrow fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

uint8_t TInput::Byte() {
    if (m_rest.empty()) return 0;
    const auto b = static_cast<uint8_t>(m_rest.front());
    m_rest.remove_prefix(1);
    return b;
}

std::string_view TInput::Part() {
    static constexpr std::string_view kSeparator = "\n--\n";
    const size_t at = m_rest.find(kSeparator);
    const std::string_view part = m_rest.substr(0, at);
    // With no separator the whole rest is used up. Otherwise the separator goes too: "ab\n--\ncd"
    // gives "ab" and leaves "cd".
    m_rest.remove_prefix(at == std::string_view::npos ? m_rest.size() : at + kSeparator.size());
    return part;
}

void Fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "quarrow fuzz: %s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

void FailEqual(const char* condition, std::string_view a, std::string_view b, const char* file, int line) {
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    // The shown window starts up to 60 bytes before the first difference: at=100 shows bytes 40 to
    // 199.
    const size_t from = at > 60 ? at - 60 : 0;
    const auto show = [&](std::string_view text) {
        std::string out;
        for (char c : text.substr(from, 160)) {
            const auto u = static_cast<unsigned char>(c);
            // A backslash is escaped as well, so a literal "\x41" in the text cannot pass for an
            // escape.
            if (u >= 0x20 && u < 0x7F && c != '\\') {
                out += c;
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
                out += escaped;
            }
        }
        return out;
    };
    std::fprintf(stderr, "quarrow fuzz: the texts part at byte %zu (sizes %zu and %zu), from byte %zu:\n  %s\n  %s\n",
                 at, a.size(), b.size(), from, show(a).c_str(), show(b).c_str());
    Fail(condition, file, line);
}

}  // namespace quarrow::fuzz
