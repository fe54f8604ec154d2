/*
 * Keeps appended bytes in m_memory until the total would pass kMemoryLimit. At that point it moves
 * them into a std::tmpfile and writes every later append there. Whether m_spill is set tells each
 * method which store holds the bytes. A failed write sets m_failed, and from then on Append
 * refuses until Clear.
 */
#include "net/captured_bytes.h"

#include <algorithm>
#include <vector>

namespace quarrow {

bool TCapturedBytes::Append(const char* data, size_t count) {
    if (m_failed) return false;
    // Appending up to exactly kMemoryLimit stays in memory; one byte more spills everything to the
    // file.
    if (!m_spill && m_memory.size() + count <= kMemoryLimit) {
        m_memory.append(data, count);
        m_size += count;
        return true;
    }
    if (!m_spill) {
        m_spill.reset(std::tmpfile());
        if (!m_spill || std::fwrite(m_memory.data(), 1, m_memory.size(), m_spill.get()) != m_memory.size()) {
            m_failed = true;
            return false;
        }
        // Swapping with an empty string releases the buffer's storage, not just its length.
        std::string().swap(m_memory);
    }
    if (std::fwrite(data, 1, count, m_spill.get()) != count) {
        m_failed = true;
        return false;
    }
    m_size += count;
    return true;
}

void TCapturedBytes::Clear() {
    std::string().swap(m_memory);
    m_spill.reset();
    m_size = 0;
    m_failed = false;
}

bool TCapturedBytes::ForEach(const std::function<void(std::string_view)>& piece) const {
    if (!m_spill) {
        if (!m_memory.empty()) piece(m_memory);
        return true;
    }
    // The stream is flushed before seeking back, as C streams require between a write and a read.
    if (std::fflush(m_spill.get()) != 0 || std::fseek(m_spill.get(), 0, SEEK_SET) != 0) return false;
    std::vector<char> buffer(256 * 1024);
    size_t left = m_size;
    while (left > 0) {
        const size_t n = std::fread(buffer.data(), 1, std::min(left, buffer.size()), m_spill.get());
        // A file holding fewer bytes than m_size ends the walk with false, after the pieces
        // already passed.
        if (n == 0) return false;
        piece(std::string_view(buffer.data(), n));
        left -= n;
    }
    // Appending goes on at the end.
    return std::fseek(m_spill.get(), 0, SEEK_END) == 0;
}

std::string TCapturedBytes::Head(size_t count) const {
    if (!m_spill) return m_memory.substr(0, count);
    std::string head;
    // ForEach's result is not checked here, so a failed read-back yields only the bytes read
    // before it.
    ForEach([&](std::string_view piece) {
        if (head.size() < count) head.append(piece.substr(0, count - head.size()));
    });
    return head;
}

}  // namespace quarrow
