/*
 * Keeps a sorted list of strings without duplicates as a vector of blocks of at most kMaxBlock
 * entries, so an insert shifts only one block. locate binary-searches the blocks by their last
 * entry and then searches inside one block. positionOf turns a (block, pos) pair into a flat
 * index, and blockOf does the reverse with a cached block start that lets forward walks resume.
 * Each change goes through changed(), which resets that cache and calls OnChange. Order is either
 * plain byte order or ASCII case-folded order, depending on m_caseSensitive.
 */
#include "platform/sorted_string_list.h"
#include "platform/ascii_case.h"

#include "platform/files.h"
#include "platform/text_lines.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace quarrow {

namespace {
// A block that grows past 512 entries is split into a lower block of 256 entries and an upper
// block holding the rest.
constexpr size_t kMaxBlock = 512;

unsigned char lower(char c) { return static_cast<unsigned char>(LowerAscii(c)); }
}  // namespace

SortedStringList::SortedStringList(bool caseSensitive) : m_caseSensitive(caseSensitive) {}

// Without case sensitivity, bytes are compared ASCII-lowered and unsigned, and a prefix sorts
// first: "Ab" equals "aB", and "ab" sorts before "ABC".
int SortedStringList::compare(std::string_view a, std::string_view b) const {
    if (m_caseSensitive) return a.compare(b);
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = lower(a[i]);
        const unsigned char y = lower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

void SortedStringList::locate(std::string_view s, size_t& block, size_t& pos, bool& found) const {
    // The first block whose last entry is not below s.
    size_t lo = 0;
    size_t hi = m_blocks.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        // back() needs a non-empty block; Delete removes emptied blocks so this holds.
        if (compare(m_blocks[mid].back(), s) < 0) lo = mid + 1;
        else hi = mid;
    }
    found = false;
    // s sorts after every entry, so the target is the end of the last block. An empty list gives
    // (0, 0), and insert then creates the first block.
    if (lo == m_blocks.size()) {
        // Past every entry: append to the last block.
        block = m_blocks.empty() ? 0 : m_blocks.size() - 1;
        pos = m_blocks.empty() ? 0 : m_blocks.back().size();
        return;
    }
    const std::vector<std::string>& b = m_blocks[lo];
    auto it = std::lower_bound(b.begin(), b.end(), s,
                               [this](const std::string& e, std::string_view v) { return compare(e, v) < 0; });
    block = lo;
    pos = static_cast<size_t>(it - b.begin());
    found = it != b.end() && compare(*it, s) == 0;
}

int SortedStringList::positionOf(size_t block, size_t pos) const {
    size_t start = 0;
    // Linear in the number of blocks.
    for (size_t i = 0; i < block && i < m_blocks.size(); ++i) start += m_blocks[i].size();
    return static_cast<int>(start + pos);
}

void SortedStringList::blockOf(int index, size_t& block, size_t& pos) const {
    if (index < 0 || index >= m_count) throw std::out_of_range("List index out of bounds");
    // The cache is restarted when its block no longer exists or the index lies before it.
    // Otherwise the walk resumes from the cached block, so ascending reads do not rescan from the
    // start.
    if (m_cacheBlock >= m_blocks.size() || index < m_cacheStart) {
        m_cacheBlock = 0;
        m_cacheStart = 0;
    }
    while (index >= m_cacheStart + static_cast<int>(m_blocks[m_cacheBlock].size())) {
        m_cacheStart += static_cast<int>(m_blocks[m_cacheBlock].size());
        ++m_cacheBlock;
    }
    block = m_cacheBlock;
    pos = static_cast<size_t>(index - m_cacheStart);
}

const std::string& SortedStringList::operator[](int index) const {
    size_t block = 0;
    size_t pos = 0;
    blockOf(index, block, pos);
    return m_blocks[block][pos];
}

void SortedStringList::changed() {
    m_cacheBlock = 0;
    m_cacheStart = 0;
    if (OnChange) OnChange();
}

bool SortedStringList::insert(const std::string& s, size_t& block, size_t& pos) {
    bool found = false;
    locate(s, block, pos, found);
    // A string equal to an existing entry under the current comparison is not inserted. block and
    // pos then point at that entry, so Add returns its index.
    if (found) return false;
    if (m_blocks.empty()) m_blocks.emplace_back();
    std::vector<std::string>& b = m_blocks[block];
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(pos), s);
    if (b.size() > kMaxBlock) {
        std::vector<std::string> upper(std::make_move_iterator(b.begin() + kMaxBlock / 2),
                                       std::make_move_iterator(b.end()));
        b.resize(kMaxBlock / 2);
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
        // Example: a full block of 512 gets an entry at pos 300. The lower half keeps 256, and the
        // entry moves to pos 44 of the new upper block.
        if (pos >= kMaxBlock / 2) {
            ++block;
            pos -= kMaxBlock / 2;
        }
    }
    ++m_count;
    return true;
}

int SortedStringList::Add(const std::string& s) {
    size_t block = 0;
    size_t pos = 0;
    const bool added = insert(s, block, pos);
    // Computed before changed() and returned whether or not s was added.
    const int position = positionOf(block, pos);
    if (added) changed();
    return position;
}

bool SortedStringList::Find(std::string_view s, int& index) const {
    size_t block = 0;
    size_t pos = 0;
    bool found = false;
    locate(s, block, pos, found);
    // When s is absent, index is the position where it would be inserted.
    index = positionOf(block, pos);
    return found;
}

int SortedStringList::IndexOf(std::string_view s) const {
    int index = -1;
    return Find(s, index) ? index : -1;
}

bool SortedStringList::Contains(std::string_view s) const {
    int index = -1;
    return Find(s, index);
}

void SortedStringList::Delete(int index) {
    size_t block = 0;
    size_t pos = 0;
    blockOf(index, block, pos);
    std::vector<std::string>& b = m_blocks[block];
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(pos));
    // An emptied block is removed so locate and the iterator never meet an empty block.
    if (b.empty()) m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(block));
    --m_count;
    changed();
}

bool SortedStringList::Remove(std::string_view s) {
    const int index = IndexOf(s);
    if (index < 0) return false;
    Delete(index);
    return true;
}

void SortedStringList::Clear() {
    if (m_count == 0) return;
    m_blocks.clear();
    m_count = 0;
    changed();
}

void SortedStringList::SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == m_caseSensitive) return;
    std::vector<std::string> all = ToVector();
    m_blocks.clear();
    m_count = 0;
    m_caseSensitive = caseSensitive;
    size_t block = 0;
    size_t pos = 0;
    // Re-inserting under the new comparison drops entries that now compare equal, keeping the one
    // that came first in the old order.
    for (const std::string& s : all) insert(s, block, pos);
    changed();
}

std::vector<std::string> SortedStringList::ToVector() const {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(m_count));
    for (const auto& b : m_blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::string SortedStringList::Text() const {
    std::string out;
    for (const auto& b : m_blocks)
        for (const std::string& s : b) {
            out += s;
            // Every entry, the last included, ends with CRLF.
            out += "\r\n";
        }
    return out;
}

void SortedStringList::SetText(std::string_view text) {
    m_blocks.clear();
    m_count = 0;
    size_t block = 0;
    size_t pos = 0;
    for (std::string_view line : SplitLineViews(text))
        if (!line.empty()) insert(std::string(line), block, pos);
    changed();
}

bool SortedStringList::LoadFromFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        // An unreadable file leaves the list empty.
        Clear();
        return false;
    }
    const QByteArray data = f.readAll();
    SetText(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    return true;
}

bool SortedStringList::SaveToFile(const std::string& path, unsigned mode) const {
    return WriteFileAtomically(path, Text(), mode);
}

SortedStringList::const_iterator& SortedStringList::const_iterator::operator++() {
    // Moves to the next block when the current one is used up; this relies on blocks never being
    // empty.
    if (++m_pos >= (*m_blocks)[m_block].size()) {
        ++m_block;
        m_pos = 0;
    }
    return *this;
}

}  // namespace quarrow
