#pragma once
// The description file of a store folder keeps one record per stored file:
// the content type and modification date the server sent, the run stamp and
// the "page unchanged by translation" flag. This file holds the pure codec of
// those records ("Descr.DV3") and of the older fixed records ("Descr.Dat");
// reading and writing the files themselves lives in descr_file.h.
//
// "Descr.DV3" layout, little-endian, no file header, a sequence of records:
//   0   int32  RecordSize   whole record, header included: 88 + NameLen + ExtraLen
//                           (0 with a non-zero NameLen: readers compute that value)
//   4   int32  NameLen
//   8   int32  ExtraLen
//   12         name bytes, then extra bytes (no terminators)
//   then the 76-byte fixed part:
//   +0  uint32 RunDay
//   +4  1+30   LastModified: length byte, then 30 character bytes
//   +35 1+39   ContentType: length byte, then 39 character bytes
//   +75 uint8  Unchanged
// A 12-byte header whose RecordSize and NameLen are both 0 ends the list.
// This writer fills the unused bytes of the length-prefixed fields with zeros.
//
// "Descr.Dat" (read only): fixed 202-byte records: the name as a length byte
// and 100 characters, the date text as a length byte and 99 characters, and
// a byte that is 1 for an HTML page.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow {

// One description entry.
struct TDescr3Rec {
    std::string Name;          // file name inside the folder, compared case-sensitively
    std::string Extra;         // reserved; written empty, ignored when read
    uint32_t RunDay = 0;       // run stamp of the program run that wrote the entry
    std::string LastModified;  // server's "last-modified:" value, at most 30 bytes
    std::string ContentType;   // server's "content-type:" value, at most 39 bytes
    uint8_t Unchanged = 0;     // 1: the stored page is its own parse source (no ".primary" copy)
};

inline constexpr const char* kDescrFileName = "Descr.DV3";
inline constexpr const char* kOldDescrFileName = "Descr.Dat";

inline constexpr std::size_t kDescrHeaderSize = 12;
inline constexpr std::size_t kDescrFixedSize = 76;
inline constexpr std::size_t kDescrOverhead = kDescrHeaderSize + kDescrFixedSize;  // 88
inline constexpr std::size_t kMaxLastModified = 30;
inline constexpr std::size_t kMaxContentType = 39;
// Names and extra texts longer than this are taken for damage: no stored
// file has such a name, and the cap bounds what a damaged file can make a
// reader allocate.
inline constexpr std::size_t kMaxDescrText = 1 << 20;

inline constexpr std::size_t kOldDescrRecordSize = 202;
inline constexpr std::size_t kOldDescrMaxName = 100;
inline constexpr std::size_t kOldDescrMaxDate = 99;

// A decoded record header. RecordSize is already computed when the file held 0.
struct DescrHeader {
    int64_t RecordSize = 0;
    int64_t NameLen = 0;
    int64_t ExtraLen = 0;
};

enum class DescrHeaderKind {
    Record,     // a usable header
    EndMarker,  // RecordSize and NameLen both 0: the list ends here
    Damaged,    // negative or absurd lengths, or a RecordSize too small for its texts
};

// Decodes the 12 header bytes at p.
DescrHeaderKind DecodeDescrHeader(const char* p, DescrHeader& header);

// Cuts text to at most max bytes. When the cut would split a UTF-8 sequence
// it is moved back to the start of that sequence; text that is not UTF-8
// (another 8-bit code page) is cut at exactly max bytes.
std::string CutDescrText(const std::string& text, std::size_t max);

// The 76-byte fixed part of an entry; texts are cut as above.
std::string EncodeDescrFixed(const TDescr3Rec& entry);

// The whole record as a writer stores it (RecordSize = 88 + name + extra).
std::string EncodeDescrRecord(const TDescr3Rec& entry);

// Fills RunDay, LastModified, ContentType and Unchanged from the 76 bytes at
// p. A length byte larger than its field is taken as the field's size.
void DecodeDescrFixed(const char* p, TDescr3Rec& entry);

// Decodes one record at the start of bytes. Returns the bytes the record
// occupies (its RecordSize), or 0 when bytes do not start with a complete,
// usable record (end marker, damage, or cut short).
std::size_t DecodeDescrRecord(std::string_view bytes, TDescr3Rec& entry);

// One record of the older file.
struct OldDescrRecord {
    std::string Name;
    std::string Date;  // full date text, up to 99 bytes
    bool Page = false;
};

// Decodes the 202 bytes at p.
OldDescrRecord DecodeOldDescrRecord(const char* p);

// The name of the older record at p, without decoding the rest.
std::string_view OldDescrRecordName(const char* p);

}  // namespace quarrow
