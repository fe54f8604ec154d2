#pragma once
// A sorted list of strings without duplicates, like a sorted string list that
// ignores duplicates. Comparison ignores ASCII letter case unless the list is
// made case-sensitive. Entries are kept in blocks so that adding to a list of
// a hundred thousand entries stays cheap; positions are still available.
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

class SortedStringList {
public:
    explicit SortedStringList(bool caseSensitive = false);

    bool CaseSensitive() const { return m_caseSensitive; }
    // Changes the comparison; the entries are sorted again and entries that
    // became equal are merged.
    void SetCaseSensitive(bool caseSensitive);

    int Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    const std::string& operator[](int index) const;

    // Adds s and returns its position. When an equal entry exists nothing is
    // added and that entry's position is returned.
    int Add(const std::string& s);
    // True when an equal entry exists; index receives its position, or the
    // position where s would be inserted.
    bool Find(std::string_view s, int& index) const;
    int IndexOf(std::string_view s) const;  // -1 when absent
    bool Contains(std::string_view s) const;
    void Delete(int index);
    bool Remove(std::string_view s);
    void Clear();

    std::vector<std::string> ToVector() const;
    // All entries with CR LF after every one.
    std::string Text() const;
    // Replaces the content with the lines of text (empty lines are skipped).
    void SetText(std::string_view text);
    // Replaces the content with the lines of a file; false (and an empty
    // list) when the file cannot be read.
    bool LoadFromFile(const std::string& path);
    // Writes Text() to path through a temporary file; false on failure.
    bool SaveToFile(const std::string& path, unsigned mode = 0600) const;

    // Called after every change of the content.
    std::function<void()> OnChange;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;
        const_iterator() = default;
        reference operator*() const { return (*m_blocks)[m_block][m_pos]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& o) const { return m_block == o.m_block && m_pos == o.m_pos; }
        bool operator!=(const const_iterator& o) const { return !(*this == o); }

    private:
        friend class SortedStringList;
        const_iterator(const std::vector<std::vector<std::string>>* blocks, size_t block, size_t pos)
            : m_blocks(blocks), m_block(block), m_pos(pos) {}
        const std::vector<std::vector<std::string>>* m_blocks = nullptr;
        size_t m_block = 0;
        size_t m_pos = 0;
    };
    const_iterator begin() const { return const_iterator(&m_blocks, 0, 0); }
    const_iterator end() const { return const_iterator(&m_blocks, m_blocks.size(), 0); }

private:
    int compare(std::string_view a, std::string_view b) const;
    // Block that holds s or where s belongs, and the position inside it.
    void locate(std::string_view s, size_t& block, size_t& pos, bool& found) const;
    // Inserts s unless an equal entry exists; block and pos receive where it is.
    bool insert(const std::string& s, size_t& block, size_t& pos);
    int positionOf(size_t block, size_t pos) const;
    void blockOf(int index, size_t& block, size_t& pos) const;
    void changed();

    bool m_caseSensitive;
    int m_count = 0;
    std::vector<std::vector<std::string>> m_blocks;  // each sorted and non-empty
    mutable size_t m_cacheBlock = 0;                 // speeds up walking by position
    mutable int m_cacheStart = 0;
};

}  // namespace quarrow
