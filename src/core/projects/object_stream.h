#pragma once
// The object stream: the line-oriented text format in which Projects,
// folders, templates and queued items are stored and copied. A stream is a
// header part ("Stream 1.1 File" and header keys) followed by objects, each
// "[Object]", "Type=<code>" and the object's own "key=value" lines. A folder
// writes "Count" last and then its children, depth first, with no end marker.
#include "platform/date_time.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarrow {

class TAnStream;

// A value that is not a number where a number is expected.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stream file that cannot be opened or created.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Type codes written on the "Type" line.
constexpr int kTypeProject = 0;
constexpr int kTypeFolder = 1;
constexpr int kTypeDownloadItem = 2;
constexpr int kTypeOther = 32767;  // any other persistent class; read back as a Project
constexpr int kTypeBare = 65535;   // the bare base, which has no keys

// Base of every persistent class.
class TClass {
public:
    TClass() = default;
    TClass(const TClass&) = default;
    TClass& operator=(const TClass&) = default;
    virtual ~TClass();
    // Reads the object's keys from the current section of the stream.
    virtual void ReadFrom(TAnStream& stream);
    // Writes the object's key lines.
    virtual void WriteTo(TAnStream& stream);
    // The class's type code (kTypeProject, kTypeFolder, kTypeDownloadItem,
    // kTypeOther or kTypeBare). The typed streams write 0, 1 and 2 as they
    // are and every other code as 32767.
    virtual int StreamType() const;
};

// One section: the key lines of the header part or of one object, at most
// kMaxLines of them. The texts are views into the stream's input.
class TStore {
public:
    static constexpr int kMaxLines = 100;
    struct Entry {
        std::string_view key;
        std::string_view value;  // untrimmed
        int line = 0;            // line number in the input, from 1
    };
    void Clear();
    // Stores a key line; false when the section is full.
    bool Add(std::string_view line, int lineNo);
    int LineCount() const { return static_cast<int>(m_lines.size()); }
    std::string_view Line(int index) const { return m_lines[static_cast<size_t>(index)]; }
    // The first key line with this key (exact, case-sensitive), or nullptr.
    const Entry* Find(std::string_view key) const;
    int FirstLine = 0;  // line number where the section begins

private:
    std::vector<std::string_view> m_lines;
    std::vector<Entry> m_entries;           // the lines that hold "="
    mutable std::vector<uint8_t> m_sorted;  // entries by key, stable
    mutable bool m_indexed = false;
};

// The stream over a text file. This base writes Type 32767 for every object
// and, reading, only lets a supplied object read its keys.
class TAnStream {
public:
    // Reading: reads the file (it must exist) and its header part. Writing:
    // creates or truncates the file with mode 0600 and writes the header
    // line. Raises EInOutError when the file cannot be opened or created.
    TAnStream(const std::string& fileName, bool write);
    virtual ~TAnStream();
    TAnStream(const TAnStream&) = delete;
    TAnStream& operator=(const TAnStream&) = delete;

    // Reads the next object and returns it; nullptr for an object that is
    // skipped and at the end of the input. The base skips every object.
    virtual std::unique_ptr<TClass> ReadObject();
    // Reads the next object's section and lets obj (may be null) read its
    // keys. False, reading nothing, at the end of the input.
    bool ReadObject(TClass* obj);
    // Writes "[Object]", the Type line and the object's keys.
    virtual void WriteObject(TClass& obj);

    // Look-ups in the current section. Missing keys read as 0, empty, false.
    // A value that is not a number raises EConvertError ("'%s' is not a valid
    // integer value") unless lenient numbers are on.
    virtual int32_t ReadInteger(std::string_view key);
    virtual std::string ReadString(std::string_view key);
    virtual bool ReadBoolean(std::string_view key);
    virtual int32_t ReadInt32(std::string_view key);
    virtual int64_t ReadInt64(std::string_view key);
    virtual TDateTime ReadDate(std::string_view key);
    // Each appends one key line. A CR or LF inside a value would end the
    // line, so it is written as a space.
    virtual void WriteInteger(std::string_view key, int32_t value);
    virtual void WriteString(std::string_view key, std::string_view value);
    virtual void WriteBoolean(std::string_view key, bool value);
    virtual void WriteInt32(std::string_view key, int32_t value);
    virtual void WriteInt64(std::string_view key, int64_t value);
    virtual void WriteDate(std::string_view key, TDateTime value);

    // Writes the header key "Count" and remembers n as Count().
    void WriteCount(int n);
    // The value of the first key line with this key, trailing blanks and
    // control characters removed; empty when missing.
    std::string FindValue(std::string_view key) const;
    bool HasKey(std::string_view key) const;
    void PushSection();
    void PopSection();

    // Reading: the header's "Count" (0 when absent); writing: the value
    // last given to WriteCount.
    int Count();
    bool WriteMode() const { return m_writeMode; }
    // True when reading has consumed the whole input.
    bool AtEnd() const;
    // True when the input file's last line has no end: it was cut.
    bool EndsInsideLine() const { return m_unterminated; }
    // Flushes and closes a written file; false when any write failed (the
    // file is then incomplete). Safe to call more than once.
    bool Close();

    // Number of objects being read (0 while in the header part).
    int Depth() const { return m_objectDepth; }
    // Folders read deeper than this keep their children out; the children
    // are then read by the folders above.
    static constexpr int kMaxNesting = 200;
    // True when another nested object can be read now.
    bool CanReadChild() const { return !AtEnd() && m_objectDepth < kMaxNesting; }

    // Keeping unknown objects: an object whose Type no class answers is not
    // reported as skipped but kept as it was read (its marker, Type and key
    // lines, each ended by CR LF), for TakeKeptObject right after the
    // ReadObject that returned nothing. Owners that keep what they read
    // (the database) write it back unchanged with WriteKeptObject.
    void SetKeepUnknownObjects(bool keep) { m_keepUnknown = keep; }
    // The text of the object just skipped, when it was kept; false otherwise.
    bool TakeKeptObject(std::string& text);
    // Appends a kept object's text as it is.
    void WriteKeptObject(std::string_view text);

    // Lenient numbers: a value that is not a number reads as 0 and the
    // message is recorded in Problems() instead of being raised.
    void SetLenientIntegers(bool lenient) { m_lenient = lenient; }
    bool LenientIntegers() const { return m_lenient; }
    // What reading found wrong: bad numbers (when lenient), skipped objects,
    // over-long sections, input that ends inside an object.
    const std::vector<std::string>& Problems() const { return m_problems; }
    void AddProblem(const std::string& text);
    // Records a problem found in the current section.
    void AddSectionProblem(const std::string& text);

protected:
    // A stream without a file; the derived class supplies the input or
    // collects the output.
    TAnStream(bool write);
    void SetInput(std::string text, bool clipboardEnd);
    // The whole text of a stream file, read as the file constructor reads it
    // (a last line without its end is reported).
    void SetFileInput(std::string text);
    // Starts the output of a whole stream file: its header line.
    void BeginFileOutput();
    const std::string& Output() const { return m_out; }
    std::unique_ptr<TClass> ReadTypedObject();
    void WriteTypedObject(TClass& obj);

private:
    const TStore::Entry* find(std::string_view key) const;
    void readSection();
    void writeLine(std::string_view key, std::string_view value);
    void flush();
    std::string convertError(const TStore::Entry& e, std::string_view value, const char* what);

    bool m_writeMode = false;
    bool m_lenient = false;
    bool m_keepUnknown = false;
    bool m_hasKept = false;
    std::string m_kept;
    // reading
    std::string m_input;
    std::vector<std::string_view> m_lines;
    size_t m_next = 0;
    bool m_clipboardEnd = false;
    bool m_unterminated = false;
    std::vector<TStore> m_sections;  // reused; the first m_depth are in use
    size_t m_depth = 0;
    int m_objectDepth = 0;
    std::vector<std::string> m_problems;
    // writing
    int m_fd = -1;
    std::string m_out;
    bool m_failed = false;
    int m_count = 0;
};

// The file stream that creates objects by their Type and writes each
// object's real Type.
class TNewStream : public TAnStream {
public:
    using TAnStream::TAnStream;
    using TAnStream::ReadObject;
    std::unique_ptr<TClass> ReadObject() override;
    void WriteObject(TClass& obj) override;

    // Adds a class to those created by Type (Projects, folders and bare
    // objects are built in). Types without a class are skipped on reading.
    static void RegisterType(int type, std::function<std::unique_ptr<TClass>()> factory);
};

// The file stream over text in memory: reading the whole text of a stream
// file, or writing one (Text() is then what the file would hold).
class TTextStream : public TNewStream {
public:
    explicit TTextStream(std::string fileText);  // reading
    TTextStream();                               // writing
    const std::string& Text() const { return Output(); }
};

// The clipboard stream: the same format over a text buffer, without header
// line. Reading takes the text (cut at kMaxText bytes); writing collects the
// lines, which Text() returns with CR LF after every line.
class TClpStream : public TAnStream {
public:
    static constexpr size_t kMaxText = 59999;
    explicit TClpStream(std::string_view clipboardText);  // reading
    TClpStream();                                          // writing
    using TAnStream::ReadObject;
    std::unique_ptr<TClass> ReadObject() override;
    void WriteObject(TClass& obj) override;
    std::string Text() const { return Output(); }
    // Clipboard text is object text when it begins with "[Object]".
    static bool LooksLikeObjectText(std::string_view text);
};

// Takes ownership of obj when it is a T; leaves obj alone otherwise.
template <class T>
std::unique_ptr<T> TakeAs(std::unique_ptr<TClass>& obj) {
    T* p = dynamic_cast<T*>(obj.get());
    if (!p) return nullptr;
    obj.release();
    return std::unique_ptr<T>(p);
}

}  // namespace quarrow
