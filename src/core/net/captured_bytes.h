#pragma once
// Bytes kept for a later reader, in memory while they are few and in an
// anonymous temporary file past kMemoryLimit, so that a large download being
// archived never sits in memory whole. Move-only; read back in pieces.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quarrow {

class TCapturedBytes {
public:
    static constexpr size_t kMemoryLimit = 4 * 1024 * 1024;

    TCapturedBytes() = default;
    TCapturedBytes(TCapturedBytes&&) noexcept = default;
    TCapturedBytes& operator=(TCapturedBytes&&) noexcept = default;

    // False when the bytes could not be kept (no temporary file, a full disk).
    bool Append(const char* data, size_t count);
    bool Append(std::string_view data) { return Append(data.data(), data.size()); }
    void Clear();
    size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    bool Failed() const { return m_failed; }
    // Calls piece with the bytes in order, a piece at a time; false when the
    // temporary file could not be read back.
    bool ForEach(const std::function<void(std::string_view)>& piece) const;
    // The first count bytes (all of them when fewer), for parsing a header.
    std::string Head(size_t count) const;

private:
    struct TCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::string m_memory;
    std::unique_ptr<std::FILE, TCloser> m_spill;
    size_t m_size = 0;
    bool m_failed = false;
};

}  // namespace quarrow
