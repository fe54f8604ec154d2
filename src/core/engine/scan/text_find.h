#pragma once
// Forward searches over one text that remember their last answer. A scanner
// that asks again and again for the next occurrence of the same needle from
// advancing positions then reads each part of the text at most once, however
// many tags point at the same far-away (or missing) occurrence.
#include <cstddef>
#include <string_view>

namespace quarrow {

class TForwardFind {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    TForwardFind(std::string_view text, std::string_view needle) : m_text(text), m_needle(needle) {}

    // The first occurrence at or after from; npos when there is none.
    std::size_t From(std::size_t from) {
        // Known: no occurrence in [m_from, m_at), and one at m_at (or none at all).
        if (m_valid && from >= m_from && (m_at == npos || from <= m_at)) return m_at;
        m_from = from;
        m_at = from > m_text.size() ? npos : m_text.find(m_needle, from);
        m_valid = true;
        return m_at;
    }

private:
    std::string_view m_text;
    std::string_view m_needle;
    std::size_t m_from = 0;
    std::size_t m_at = npos;
    bool m_valid = false;
};

}  // namespace quarrow
