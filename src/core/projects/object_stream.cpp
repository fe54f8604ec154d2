/*
 * Reads and writes the object stream text format: a header section, then sections that each begin
 * with an "[Object]" line and hold key=value lines. Reading splits the whole input into line views
 * and gathers one section at a time into a TStore indexed by key. Sections sit on a stack, so an
 * object's ReadFrom can read nested objects while its own section waits. Writing appends to a
 * buffer that goes to the file in 1 MiB steps. Conversion errors either throw or, when the stream
 * is lenient, become capped problems.
 */
#include "projects/object_stream.h"

#include "platform/files.h"
#include "platform/text_lines.h"
#include "projects/stream_values.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace quarrow {

namespace {

constexpr std::string_view kHeaderLine = "Stream 1.1 File";
constexpr std::string_view kMarker = "[Object]";
constexpr size_t kFlushSize = 1 << 20;
constexpr size_t kMaxProblems = 1000;
constexpr size_t kMaxQuotedValue = 100;

std::string quoteValue(std::string_view value) {
    // Values longer than 100 bytes are cut to their first 100 UTF-8 characters plus "..." for
    // messages, never inside a character.
    if (value.size() <= kMaxQuotedValue) return std::string(value);
    return std::string(Utf8Left(value, kMaxQuotedValue)) + "...";
}

// Pops the section pushed by a read, also when a conversion error leaves early.
class SectionScope {
public:
    explicit SectionScope(TAnStream& s) : m_s(s) {}
    // Popping in the destructor restores the section stack even when ReadFrom throws a conversion
    // error.
    ~SectionScope() { m_s.PopSection(); }
    SectionScope(const SectionScope&) = delete;
    SectionScope& operator=(const SectionScope&) = delete;

private:
    TAnStream& m_s;
};

}  // namespace

// --- TClass ---

TClass::~TClass() = default;
void TClass::ReadFrom(TAnStream&) {}
void TClass::WriteTo(TAnStream&) {}
int TClass::StreamType() const { return kTypeBare; }

// --- TStore ---

void TStore::Clear() {
    m_lines.clear();
    m_entries.clear();
    m_sorted.clear();
    m_indexed = false;
    FirstLine = 0;
}

bool TStore::Add(std::string_view line, int lineNo) {
    // A full section refuses further lines, and readSection counts them as dropped.
    if (m_lines.size() >= static_cast<size_t>(kMaxLines)) return false;
    m_lines.push_back(line);
    const size_t eq = line.find('=');
    // The key ends at the first '=', so the value may hold more: "A=b=c" gives key "A" and value
    // "b=c". Lines without '=' are stored but can never be found.
    if (eq != std::string_view::npos) m_entries.push_back({line.substr(0, eq), line.substr(eq + 1), lineNo});
    m_indexed = false;
    return true;
}

const TStore::Entry* TStore::Find(std::string_view key) const {
    // The index is built on the first lookup after an Add. stable_sort keeps duplicate keys in
    // line order, so lower_bound finds the first of them: entries B, A, B sort as 1, 0, 2, and
    // Find("B") returns entry 0.
    if (!m_indexed) {
        m_sorted.resize(m_entries.size());
        std::iota(m_sorted.begin(), m_sorted.end(), uint8_t{0});
        std::stable_sort(m_sorted.begin(), m_sorted.end(),
                         [this](uint8_t a, uint8_t b) { return m_entries[a].key < m_entries[b].key; });
        m_indexed = true;
    }
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), key,
                               [this](uint8_t a, std::string_view k) { return m_entries[a].key < k; });
    if (it == m_sorted.end() || m_entries[*it].key != key) return nullptr;
    return &m_entries[*it];
}

// --- TAnStream: life cycle ---

TAnStream::TAnStream(bool write) : m_writeMode(write) {}

TAnStream::TAnStream(const std::string& fileName, bool write) : m_writeMode(write) {
    if (write) {
        m_fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw EInOutError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
        struct stat st {};
        // An existing file keeps its mode otherwise; devices are left alone.
        if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(m_fd, 0600);
        m_out.reserve(kFlushSize + 4096);
        BeginFileOutput();
        return;
    }
    std::string data;
    if (const int err = ReadWholeFile(fileName, data); err != 0)
        throw EInOutError("Cannot open file \"" + fileName + "\". " + ErrorText(err));
    SetFileInput(std::move(data));
}

void TAnStream::SetFileInput(std::string text) {
    // This is checked before the text is moved. A last line without a line end is still read, but
    // it is noted with its line number.
    const bool unterminated = !text.empty() && text.back() != '\n' && text.back() != '\r';
    SetInput(std::move(text), false);
    m_unterminated = unterminated;
    if (unterminated) AddProblem("line " + std::to_string(m_lines.size()) + ": the file ends inside a line");
}

void TAnStream::BeginFileOutput() {
    m_out.append(kHeaderLine);
    m_out += "\r\n";
}

TAnStream::~TAnStream() { Close(); }

void TAnStream::SetInput(std::string text, bool clipboardEnd) {
    m_input = std::move(text);
    m_lines = SplitLineViews(m_input);
    m_next = 0;
    m_clipboardEnd = clipboardEnd;
    m_depth = 0;
    // The lines before the first "[Object]" form the header section at depth 1.
    readSection();  // the header part
}

bool TAnStream::AtEnd() const {
    // In clipboard mode the last line is not content: with 5 lines, the stream is at its end once
    // line index 4 is next.
    if (m_clipboardEnd) return m_next + 1 >= m_lines.size();
    return m_next >= m_lines.size();
}

void TAnStream::flush() {
    if (m_fd < 0 || m_out.empty()) return;
    // A failed write is kept in m_failed and reported by Close; the buffer is dropped either way.
    if (!WriteAll(m_fd, m_out)) m_failed = true;
    m_out.clear();
}

bool TAnStream::Close() {
    if (m_fd >= 0) {
        flush();
        if (::fsync(m_fd) != 0 && errno != EINVAL) m_failed = true;  // EINVAL: cannot be synced (a pipe)
        if (::close(m_fd) != 0) m_failed = true;
        m_fd = -1;
    }
    // m_fd is reset, so a second Close only reports the earlier result; the destructor calls Close
    // and ignores what it returns.
    return !m_failed;
}

// --- TAnStream: sections ---

void TAnStream::PushSection() {
    // TStore objects above the current depth are kept and cleared for reuse instead of being
    // freed.
    if (m_depth == m_sections.size()) m_sections.emplace_back();
    m_sections[m_depth].Clear();
    ++m_depth;
}

void TAnStream::PopSection() {
    if (m_depth > 0) --m_depth;
}

void TAnStream::readSection() {
    PushSection();
    TStore& s = m_sections[m_depth - 1];
    s.FirstLine = static_cast<int>(m_next) + 1;
    int dropped = 0;
    while (m_next < m_lines.size()) {
        const std::string_view line = m_lines[m_next++];
        // The marker line is consumed too, so the next section starts after it. The line number
        // stored is m_next after its increment, which is the 1-based number of that line.
        if (line == kMarker) break;
        if (!s.Add(line, static_cast<int>(m_next))) ++dropped;
    }
    if (dropped > 0)
        AddProblem("line " + std::to_string(s.FirstLine) + ": more than " + std::to_string(TStore::kMaxLines) +
                   " key lines; the last " + std::to_string(dropped) + " are ignored");
}

const TStore::Entry* TAnStream::find(std::string_view key) const {
    if (m_depth == 0) return nullptr;
    // Only the innermost section is searched, so keys of the enclosing sections are not visible.
    return m_sections[m_depth - 1].Find(key);
}

std::string TAnStream::FindValue(std::string_view key) const {
    const TStore::Entry* e = find(key);
    return e ? std::string(TrimRightControls(e->value)) : std::string();
}

bool TAnStream::HasKey(std::string_view key) const { return find(key) != nullptr; }

int TAnStream::Count() {
    if (m_writeMode) return m_count;
    if (m_depth == 0) return 0;
    const TStore::Entry* e = m_sections[0].Find("Count");
    if (!e) return 0;
    const size_t saved = m_depth;
    // find looks at the top of the stack, so setting the depth to 1 for a moment makes the header
    // section the top.
    m_depth = 1;  // look in the header part
    const int n = ReadInt32("Count");
    m_depth = saved;
    return n;
}

void TAnStream::AddProblem(const std::string& text) {
    // After 1000 problems one note is added and everything later is dropped, so the list holds at
    // most 1001 entries.
    if (m_problems.size() < kMaxProblems) m_problems.push_back(text);
    else if (m_problems.size() == kMaxProblems) m_problems.push_back("more problems were not recorded");
}

void TAnStream::AddSectionProblem(const std::string& text) {
    const int line = m_depth > 0 ? m_sections[m_depth - 1].FirstLine : 0;
    AddProblem("line " + std::to_string(line) + ": " + text);
}

// --- TAnStream: objects ---

std::unique_ptr<TClass> TAnStream::ReadObject() {
    ReadObject(static_cast<TClass*>(nullptr));
    return nullptr;
}

bool TAnStream::ReadObject(TClass* obj) {
    if (m_writeMode || AtEnd()) return false;
    // The depth limit applies only when an object is to be filled; skipping with nullptr consumes
    // the section at any depth.
    if (obj && m_objectDepth >= kMaxNesting) {
        AddProblem("line " + std::to_string(m_next + 1) + ": objects nested more than " +
                   std::to_string(kMaxNesting) + " deep are not read inside their folder");
        return false;
    }
    readSection();
    // The section is popped when this function returns, so its keys can be read only inside
    // ReadFrom.
    SectionScope scope(*this);
    if (obj) {
        ++m_objectDepth;
        struct DepthScope {
            int& d;
            ~DepthScope() { --d; }
        } depth{m_objectDepth};
        obj->ReadFrom(*this);
    }
    return true;
}

void TAnStream::WriteObject(TClass& obj) {
    if (!m_writeMode) return;
    m_out.append(kMarker);
    m_out += "\r\n";
    WriteInteger("Type", kTypeOther);
    obj.WriteTo(*this);
}

// --- TAnStream: values ---

std::string TAnStream::convertError(const TStore::Entry& e, std::string_view value, const char* what) {
    std::string msg(1, '\'');
    msg.append(quoteValue(value)).append("' is not a valid ").append(what);
    if (!m_lenient) throw EConvertError(msg);
    AddProblem("line " + std::to_string(e.line) + ": " + msg + " (key \"" + std::string(e.key) + "\")");
    return msg;
}

int32_t TAnStream::ReadInteger(std::string_view key) {
    const TStore::Entry* e = find(key);
    if (!e) return 0;
    const std::string_view v = TrimRightControls(e->value);
    int32_t n = 0;
    // A missing key or an empty value reads as 0 and adds no problem.
    if (v.empty() || ParseStreamInteger(v, n)) return n;
    convertError(*e, v, "integer value");
    return 0;
}

std::string TAnStream::ReadString(std::string_view key) { return FindValue(key); }

bool TAnStream::ReadBoolean(std::string_view key) {
    const TStore::Entry* e = find(key);
    // Only the exact text True, after trailing control bytes are trimmed, counts as true; "true"
    // or "1" read as false.
    return e && TrimRightControls(e->value) == "True";
}

int32_t TAnStream::ReadInt32(std::string_view key) { return ReadInteger(key); }

int64_t TAnStream::ReadInt64(std::string_view key) {
    const TStore::Entry* e = find(key);
    if (!e) return 0;
    const std::string_view v = TrimRightControls(e->value);
    int64_t n = 0;
    if (v.empty() || ParseStreamInt64(v, n)) return n;
    convertError(*e, v, "floating point value");
    return 0;
}

TDateTime TAnStream::ReadDate(std::string_view key) {
    const TStore::Entry* e = find(key);
    if (!e) return 0;
    const std::string_view v = TrimRightControls(e->value);
    TDateTime d = 0;
    if (v.empty() || ParseStreamDate(v, d)) return d;
    convertError(*e, v, "date");
    return 0;
}

void TAnStream::writeLine(std::string_view key, std::string_view value) {
    if (!m_writeMode) return;
    m_out.append(key);
    m_out += '=';
    if (value.find_first_of("\r\n") == std::string_view::npos) {
        m_out.append(value);
    } else {
        // Line ends inside a value become spaces, so a value cannot start a new key line or a
        // marker: "a\r\nb" is written as "a  b".
        for (char c : value) m_out += (c == '\r' || c == '\n') ? ' ' : c;
    }
    m_out += "\r\n";
    // Only file streams flush; a stream without a file keeps the whole text in m_out.
    if (m_fd >= 0 && m_out.size() >= kFlushSize) flush();
}

void TAnStream::WriteInteger(std::string_view key, int32_t value) { writeLine(key, std::to_string(value)); }
void TAnStream::WriteString(std::string_view key, std::string_view value) { writeLine(key, value); }
void TAnStream::WriteBoolean(std::string_view key, bool value) { writeLine(key, value ? "True" : "False"); }
void TAnStream::WriteInt32(std::string_view key, int32_t value) { WriteInteger(key, value); }
void TAnStream::WriteInt64(std::string_view key, int64_t value) { writeLine(key, FormatStreamInt64(value)); }
void TAnStream::WriteDate(std::string_view key, TDateTime value) { writeLine(key, FormatStreamDate(value)); }

bool TAnStream::TakeKeptObject(std::string& text) {
    if (!m_hasKept) return false;
    m_hasKept = false;
    // The kept text is handed over only once: the flag is cleared, so a second call returns false.
    text = std::move(m_kept);
    m_kept.clear();
    return true;
}

void TAnStream::WriteKeptObject(std::string_view text) {
    if (!m_writeMode || text.empty()) return;
    m_out.append(text);
    if (m_fd >= 0 && m_out.size() >= kFlushSize) flush();
}

void TAnStream::WriteCount(int n) {
    WriteInteger("Count", n);
    if (m_writeMode) m_count = n;
}

}  // namespace quarrow
