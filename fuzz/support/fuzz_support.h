#pragma once
// What the fuzz targets share: a temporary folder for parsers that read
// files, a reader that cuts one input into the parts a target needs, and the
// check that turns a broken promise into a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow::fuzz {

// A folder of this process under $TMPDIR (else /tmp), made on first use and
// removed when the process exits normally.
const std::string& ProcessTempDir();

// Points the program's data directory (QUARROW_HOME) into that folder, so
// that nothing a target runs reaches the user's own files.
void UseTemporaryHome();

// Replaces the file at path with data; aborts when it cannot (the machine,
// not the input, is at fault then).
void WriteWholeFile(const std::string& path, std::string_view data);
std::string ReadWholeFile(const std::string& path);

// Takes an input apart from its front: option bytes, then texts cut at a
// separator line, then the rest. A part that is missing reads as 0 or empty.
class TInput {
public:
    TInput(const uint8_t* data, size_t size) : m_rest(reinterpret_cast<const char*>(data), size) {}
    uint8_t Byte();
    // The text up to the next "\n--\n" (taken out with it), or the whole rest.
    std::string_view Part();
    std::string_view Rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

// Cuts text into reads of 1 to 256 bytes whose lengths follow from seed, as a
// socket might deliver it; calls read(piece) for each.
template <class Read>
void InReads(std::string_view text, uint8_t seed, Read read) {
    uint32_t state = seed * 2654435761u + 1;
    while (!text.empty()) {
        state = state * 1103515245u + 12345u;
        const size_t n = 1 + (state >> 16) % (seed % 4 == 0 ? 256u : 16u);
        const std::string_view piece = text.substr(0, n);
        text.remove_prefix(piece.size());
        read(piece);
    }
}

[[noreturn]] void Fail(const char* condition, const char* file, int line);
// The same for two texts that must be equal: shows where they part.
[[noreturn]] void FailEqual(const char* condition, std::string_view a, std::string_view b, const char* file, int line);

}  // namespace quarrow::fuzz

// A property every input must keep; a broken one ends the run like a crash.
#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::quarrow::fuzz::Fail(#condition, __FILE__, __LINE__))
#define FUZZ_CHECK_EQUAL(a, b)                                                                     \
    do {                                                                                           \
        const auto& fuzzA = (a);                                                                   \
        const auto& fuzzB = (b);                                                                   \
        if (!(fuzzA == fuzzB)) ::quarrow::fuzz::FailEqual(#a " == " #b, fuzzA, fuzzB, __FILE__, __LINE__); \
    } while (false)
