/*
 * Encodes and decodes description-file records using little-endian 32-bit fields, length-prefixed
 * fixed-capacity strings and UTF-8-aware cutting. A current record has a header of three fields
 * (record size, name length, extra length), then the name, the extra text and a fixed part. The
 * fixed part holds the run day, the last-modified text, the content type and an unchanged byte.
 * DecodeDescrHeader decides whether header bytes are a record, an end marker or damage, and
 * DecodeDescrRecord relies on it. Old records have a fixed size: a short name, a short date and a
 * page byte at the end.
 */
#include "store/descr_record.h"

#include <algorithm>

namespace quarrow {

namespace {

// Little-endian on any host. The bytes are taken as unsigned so that sign extension does not mix
// into the higher bits.
int32_t readInt32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const uint32_t v = static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 |
                       static_cast<uint32_t>(u[2]) << 16 | static_cast<uint32_t>(u[3]) << 24;
    return static_cast<int32_t>(v);
}

uint32_t readUInt32(const char* p) { return static_cast<uint32_t>(readInt32(p)); }

// Least significant byte first, matching readInt32.
void appendUInt32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A length byte followed by exactly capacity bytes, unused ones zero.
void appendShortString(std::string& out, const std::string& text, std::size_t capacity) {
    // Example: capacity 30 and "abc" give byte 3, "abc" and 27 zeros. The field is always capacity
    // + 1 bytes, which keeps the offsets in the fixed part constant.
    const std::string cut = CutDescrText(text, capacity);
    out.push_back(static_cast<char>(cut.size()));
    out += cut;
    out.append(capacity - cut.size(), '\0');
}

std::string readShortString(const char* p, std::size_t capacity) {
    // A length byte above capacity is clamped, so a damaged byte never reads past its field.
    const std::size_t len = std::min<std::size_t>(static_cast<unsigned char>(p[0]), capacity);
    return std::string(p + 1, len);
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the UTF-8 sequence a lead byte starts, 0 when c is no lead byte.
std::size_t sequenceLength(unsigned char c) {
    // C0, C1 and bytes from F5 up never start a valid UTF-8 sequence, so they return 0.
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

}  // namespace

DescrHeaderKind DecodeDescrHeader(const char* p, DescrHeader& header) {
    header.RecordSize = readInt32(p);
    header.NameLen = readInt32(p + 4);
    header.ExtraLen = readInt32(p + 8);
    // Both zero is an end marker whatever ExtraLen holds, so zero-filled bytes read as one.
    if (header.RecordSize == 0 && header.NameLen == 0) return DescrHeaderKind::EndMarker;
    if (header.NameLen < 0 || header.ExtraLen < 0) return DescrHeaderKind::Damaged;
    if (header.NameLen > static_cast<int64_t>(kMaxDescrText) || header.ExtraLen > static_cast<int64_t>(kMaxDescrText))
        return DescrHeaderKind::Damaged;
    const int64_t needed = static_cast<int64_t>(kDescrOverhead) + header.NameLen + header.ExtraLen;
    // A stored size of 0 for a named record means it takes exactly the bytes it needs.
    if (header.RecordSize == 0) header.RecordSize = needed;
    // A smaller size would put the fixed part into the next record.
    if (header.RecordSize < needed) return DescrHeaderKind::Damaged;
    return DescrHeaderKind::Record;
}

std::string CutDescrText(const std::string& text, std::size_t max) {
    // Otherwise cuts at max, unless that would split a UTF-8 sequence. Example: max 4 on "ab€x" (a
    // b E2 82 AC x): byte 4 is a continuation, the lead E2 is at 2, the sequence needs 3 bytes but
    // only 2 fit, so the result is "ab".
    if (text.size() <= max) return text;
    std::size_t cut = max;
    if (cut > 0 && isContinuation(static_cast<unsigned char>(text[cut]))) {
        // Look back at most three bytes for the lead byte of this sequence.
        std::size_t lead = cut;
        while (lead > 0 && cut - lead < 3 && isContinuation(static_cast<unsigned char>(text[lead - 1]))) --lead;
        if (lead > 0) {
            const std::size_t start = lead - 1;
            const std::size_t len = sequenceLength(static_cast<unsigned char>(text[start]));
            if (len > cut - start) cut = start;  // the sequence does not fit: leave it out whole
        }
    }
    return text.substr(0, cut);
}

std::string EncodeDescrFixed(const TDescr3Rec& entry) {
    std::string out;
    out.reserve(kDescrFixedSize);
    appendUInt32(out, entry.RunDay);
    appendShortString(out, entry.LastModified, kMaxLastModified);
    appendShortString(out, entry.ContentType, kMaxContentType);
    // Unchanged is the one byte at the end of the fixed part; DecodeDescrFixed reads it there.
    out.push_back(static_cast<char>(entry.Unchanged));
    return out;
}

std::string EncodeDescrRecord(const TDescr3Rec& entry) {
    std::string out;
    out.reserve(kDescrOverhead + entry.Name.size() + entry.Extra.size());
    // The record size counts the header itself and is exactly the bytes written, so records built
    // here have no padding.
    appendUInt32(out, static_cast<uint32_t>(kDescrOverhead + entry.Name.size() + entry.Extra.size()));
    appendUInt32(out, static_cast<uint32_t>(entry.Name.size()));
    appendUInt32(out, static_cast<uint32_t>(entry.Extra.size()));
    out += entry.Name;
    out += entry.Extra;
    out += EncodeDescrFixed(entry);
    return out;
}

void DecodeDescrFixed(const char* p, TDescr3Rec& entry) {
    entry.RunDay = readUInt32(p);
    entry.LastModified = readShortString(p + 4, kMaxLastModified);
    entry.ContentType = readShortString(p + 4 + 1 + kMaxLastModified, kMaxContentType);
    entry.Unchanged = static_cast<uint8_t>(p[kDescrFixedSize - 1]);
}

std::size_t DecodeDescrRecord(std::string_view bytes, TDescr3Rec& entry) {
    if (bytes.size() < kDescrHeaderSize) return 0;
    DescrHeader h;
    if (DecodeDescrHeader(bytes.data(), h) != DescrHeaderKind::Record) return 0;
    // The whole record must lie inside bytes. The return value is its size, or 0 when there is no
    // usable record.
    if (static_cast<uint64_t>(h.RecordSize) > bytes.size()) return 0;
    const char* p = bytes.data() + kDescrHeaderSize;
    const auto nameLen = static_cast<std::size_t>(h.NameLen);
    const auto extraLen = static_cast<std::size_t>(h.ExtraLen);
    entry.Name.assign(p, nameLen);
    entry.Extra.assign(p + nameLen, extraLen);
    DecodeDescrFixed(p + nameLen + extraLen, entry);
    return static_cast<std::size_t>(h.RecordSize);
}

std::string_view OldDescrRecordName(const char* p) {
    // Clamped like readShortString, so a damaged length byte stays inside the name field.
    const std::size_t len = std::min<std::size_t>(static_cast<unsigned char>(p[0]), kOldDescrMaxName);
    return std::string_view(p + 1, len);
}

OldDescrRecord DecodeOldDescrRecord(const char* p) {
    OldDescrRecord rec;
    rec.Name = std::string(OldDescrRecordName(p));
    rec.Date = readShortString(p + 1 + kOldDescrMaxName, kOldDescrMaxDate);
    // Only the exact value 1 marks a page; any other value gives false.
    rec.Page = p[kOldDescrRecordSize - 1] == 1;
    return rec;
}

}  // namespace quarrow
