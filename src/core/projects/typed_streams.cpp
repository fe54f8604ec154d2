// The streams that create objects by their Type: the file stream TNewStream
// and the clipboard stream TClpStream.
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/project.h"

#include <map>
#include <mutex>

namespace quarrow {

namespace {

using Factory = std::function<std::unique_ptr<TClass>()>;

// Holds the factories that RegisterType adds, keyed by Type number; the mutex serializes
// registration against the lookups in createByType.
struct TypeRegistry {
    std::mutex lock;
    std::map<int, Factory> factories;
};

// A function-local static is built on its first call, so it exists before any RegisterType call,
// whatever order the static initializers run in.
TypeRegistry& registry() {
    static TypeRegistry r;
    return r;
}

// A registered factory wins over the built-in types, so registering one of their numbers replaces
// the built-in object. An entry holding an empty function falls through to the switch. Any other
// number gives null, which the reader treats as an unknown Type.
std::unique_ptr<TClass> createByType(int type) {
    {
        TypeRegistry& r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.factories.find(type);
        if (it != r.factories.end() && it->second) return it->second();
    }
    switch (type) {
    case kTypeProject:
    case kTypeOther:
        return std::make_unique<TDClass>();
    case kTypeFolder:
        return std::make_unique<TDContainer>();
    case kTypeBare:
        return std::make_unique<TClass>();
    default:
        return nullptr;
    }
}

// Only download items, folders and Projects keep their own Type when written. Every other type is
// written as kTypeOther, which createByType reads back as a plain TDClass.
int writtenType(const TClass& obj) {
    const int type = obj.StreamType();
    if (type == kTypeDownloadItem || type == kTypeFolder || type == kTypeProject) return type;
    return kTypeOther;
}

// Counts an object being read, also when a conversion error leaves early.
class DepthScope {
public:
    // Raised on construction and lowered on destruction, so the count is restored on every exit
    // path.
    explicit DepthScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthScope() { --m_depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

private:
    int& m_depth;
};

}  // namespace

// m_hasKept is cleared first, so a caller sees kept text only from this call. The nesting check
// runs before readSection, so an object that is too deep consumes none of its lines.
std::unique_ptr<TClass> TAnStream::ReadTypedObject() {
    if (m_writeMode || AtEnd()) return nullptr;
    if (m_objectDepth >= kMaxNesting) {
        AddProblem("line " + std::to_string(m_next + 1) + ": objects nested more than " +
                   std::to_string(kMaxNesting) + " deep are not read inside their folder");
        return nullptr;
    }
    m_hasKept = false;
    // Index of this object's first line, where the kept copy of an unknown object starts.
    const size_t first = m_next;
    readSection();
    // Pops the section on every return below, including the early ones for unknown types.
    struct Pop {
        TAnStream& s;
        ~Pop() { s.PopSection(); }
    } pop{*this};
    const int type = ReadInteger("Type");
    std::unique_ptr<TClass> obj = createByType(type);
    if (!obj) {
        if (!m_keepUnknown) {
            AddSectionProblem("an object of unknown Type " + std::to_string(type) + " is skipped");
            return nullptr;
        }
        // Its marker and lines as they were, each ended by CR LF as the writer ends them.
        size_t end = m_next;
        // When the last line consumed is a marker, it opens the next object, so it is left out of
        // the kept copy.
        if (end > first && m_lines[end - 1] == "[Object]") --end;
        m_kept = "[Object]\r\n";
        for (size_t i = first; i < end; ++i) m_kept.append(m_lines[i]).append("\r\n");
        m_hasKept = true;
        return nullptr;
    }
    // Counts only objects whose Type is known. Nested reads inside ReadFrom see the raised depth,
    // and the check above stops them at kMaxNesting.
    DepthScope depth(m_objectDepth);
    obj->ReadFrom(*this);
    return obj;
}

// Writes the marker, then the Type line, then the object's own keys; splitObjects in
// tree_snapshot.cpp depends on this order. In read mode it does nothing.
void TAnStream::WriteTypedObject(TClass& obj) {
    if (!m_writeMode) return;
    m_out += "[Object]\r\n";
    WriteInteger("Type", writtenType(obj));
    obj.WriteTo(*this);
}

// --- TNewStream ---

std::unique_ptr<TClass> TNewStream::ReadObject() { return ReadTypedObject(); }
void TNewStream::WriteObject(TClass& obj) { WriteTypedObject(obj); }

// A later registration for the same Type replaces the earlier factory.
void TNewStream::RegisterType(int type, std::function<std::unique_ptr<TClass>()> factory) {
    TypeRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.factories[type] = std::move(factory);
}

// --- TTextStream ---

TTextStream::TTextStream(std::string fileText) : TNewStream(false) { SetFileInput(std::move(fileText)); }

TTextStream::TTextStream() : TNewStream(true) { BeginFileOutput(); }

// --- TClpStream ---

TClpStream::TClpStream(std::string_view clipboardText) : TAnStream(false) {
    // The text is cut to kMaxText bytes.
    std::string_view text = clipboardText.substr(0, kMaxText);
    // A character cut in half at the limit is dropped whole.
    if (text.size() < clipboardText.size()) {
        // Walks back over UTF-8 continuation bytes (10xxxxxx) so the cut character's leading byte
        // goes too. For example, if a two-byte character starts at kMaxText - 1, the byte at
        // kMaxText is a continuation byte, so end moves to kMaxText - 1.
        size_t end = text.size();
        while (end > 0 && (static_cast<unsigned char>(clipboardText[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    SetInput(std::string(text), true);
}

TClpStream::TClpStream() : TAnStream(true) {}

std::unique_ptr<TClass> TClpStream::ReadObject() { return ReadTypedObject(); }
void TClpStream::WriteObject(TClass& obj) { WriteTypedObject(obj); }

// Checks only the first eight bytes, so text shorter than the marker gives false.
bool TClpStream::LooksLikeObjectText(std::string_view text) { return text.substr(0, 8) == "[Object]"; }

}  // namespace quarrow
