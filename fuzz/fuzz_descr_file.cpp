// The description files of a store folder, read and written from bytes a
// damaged disk or another program may have left. A model read with the pure
// record codec says what every lookup must find; an entry written afterwards,
// and one appended by another writer behind the index's back, must be found
// too, and neither may lose an entry that was readable before. Input: one
// option byte, then the parts "Descr.DV3", "Descr.Dat", the name to write,
// the name another writer appends, and that entry's content type, each
// ended by a separator line "--".
#include "store/descr_file.h"
#include "store/descr_index.h"
#include "store/descr_record.h"
#include "store/local_store.h"
#include "support/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

using namespace quarrow;

namespace {

// What a reader scanning "Descr.DV3" from the start finds.
struct TModel {
    std::map<std::string, TDescr3Rec> entries;  // the first record of each name
    size_t end = 0;                              // where the list ends
    bool damaged = false;                        // it ends in an unreadable record
};

TModel modelOf(std::string_view bytes) {
    TModel model;
    size_t pos = 0;
    for (;;) {
        const std::string_view rest = bytes.substr(pos);
        if (rest.empty()) break;
        if (rest.size() < kDescrHeaderSize) {
            model.damaged = rest.find_first_not_of('\0') != std::string_view::npos;
            break;
        }
        DescrHeader header;
        const DescrHeaderKind kind = DecodeDescrHeader(rest.data(), header);
        if (kind == DescrHeaderKind::EndMarker) break;
        TDescr3Rec entry;
        const size_t used = kind == DescrHeaderKind::Record ? DecodeDescrRecord(rest, entry) : 0;
        if (used == 0) {
            model.damaged = true;
            break;
        }
        model.entries.try_emplace(entry.Name, entry);
        pos += used;
    }
    model.end = pos;
    return model;
}

std::map<std::string, OldDescrRecord> oldModelOf(std::string_view bytes) {
    std::map<std::string, OldDescrRecord> entries;
    for (size_t pos = 0; bytes.size() - pos >= kOldDescrRecordSize; pos += kOldDescrRecordSize) {
        const OldDescrRecord record = DecodeOldDescrRecord(bytes.data() + pos);
        entries.try_emplace(record.Name, record);
    }
    return entries;
}

bool sameFixedPart(const TDescr3Rec& a, const TDescr3Rec& b) {
    return a.RunDay == b.RunDay && a.LastModified == b.LastModified && a.ContentType == b.ContentType &&
           a.Unchanged == b.Unchanged;
}

// Every entry of the model is found as the model has it; names it lacks come
// from the older file, or nowhere.
void checkLookups(const std::string& folder, const TModel& model,
                  const std::map<std::string, OldDescrRecord>& old) {
    int looked = 0;
    for (const auto& [name, expected] : model.entries) {
        if (++looked > 32) break;
        TDescr3Rec found;
        FUZZ_CHECK(ReadDescr(folder, name, found));
        FUZZ_CHECK(found.Name == name && sameFixedPart(found, expected));
    }
    looked = 0;
    for (const auto& [name, record] : old) {
        if (++looked > 32) break;
        if (model.entries.count(name)) continue;
        TDescr3Rec found;
        FUZZ_CHECK(ReadDescr(folder, name, found));
        FUZZ_CHECK(found.RunDay == 1 && found.LastModified == CutDescrText(record.Date, kMaxLastModified));
    }
    TDescr3Rec found;
    const std::string absent = "absent\x01name";
    FUZZ_CHECK(ReadDescr(folder, absent, found) == (model.entries.count(absent) + old.count(absent) > 0));
}

// What another copy of the program does to append an entry.
void appendAsAnotherWriter(const std::string& file, const TModel& model, const TDescr3Rec& entry) {
    std::string bytes = EncodeDescrRecord(entry);
    const size_t size = std::filesystem::file_size(file);
    if (model.end + bytes.size() < size) bytes.append(kDescrHeaderSize, '\0');
    const int fd = ::open(file.c_str(), O_WRONLY);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(PwriteAll(fd, bytes, model.end));
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetRunStamp(45500.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TInput input(data, size);
    const uint8_t options = input.Byte();
    const std::string_view current = input.Part();
    const std::string_view older = input.Part();
    const std::string written(input.Part());
    const std::string appended(input.Part());
    const std::string type(input.Rest());

    const std::string folder = fuzz::ProcessTempDir() + "/store";
    const std::string file = folder + "/" + kDescrFileName;
    const std::string oldFile = folder + "/" + kOldDescrFileName;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const bool hasCurrent = !(options & 1);
    if (hasCurrent) fuzz::WriteWholeFile(file, current);
    if (options & 2) fuzz::WriteWholeFile(oldFile, older);
    ClearDescrIndexCache();

    TModel model = modelOf(hasCurrent ? current : std::string_view());
    const auto old = oldModelOf(options & 2 ? older : std::string_view());
    checkLookups(folder, model, old);

    // This program writes an entry.
    TDescr3Rec entry;
    entry.Name = written;
    entry.LastModified = type.substr(0, type.size() / 2);
    entry.ContentType = type.substr(type.size() / 2);
    entry.Unchanged = options >> 7;
    const std::string before = hasCurrent ? std::string(current) : std::string();
    WriteDescr(folder, entry);
    const std::string after = fuzz::ReadWholeFile(file);
    if (model.damaged && !model.entries.count(entry.Name)) {
        FUZZ_CHECK(after == before);
    } else {
        TDescr3Rec stored = entry;
        stored.LastModified = CutDescrText(entry.LastModified, kMaxLastModified);
        stored.ContentType = CutDescrText(entry.ContentType, kMaxContentType);
        model = modelOf(after);
        FUZZ_CHECK(model.entries.count(entry.Name) && sameFixedPart(model.entries[entry.Name], stored));
    }
    model = modelOf(after);
    checkLookups(folder, model, old);

    // Another writer appends behind this process's index, which must notice.
    if (!model.damaged && (options & 4) && !model.entries.count(appended)) {
        TDescr3Rec other;
        other.Name = appended;
        other.RunDay = 7;
        other.ContentType = CutDescrText(type, kMaxContentType);
        appendAsAnotherWriter(file, model, other);
        model = modelOf(fuzz::ReadWholeFile(file));
        FUZZ_CHECK(model.entries.count(appended));
        checkLookups(folder, model, old);
    }
    return 0;
}
