#pragma once
// Reading and writing the description file of a store folder (the record
// layout is in descr_record.h).
//
// Both functions only ever open folder + "/Descr.DV3" (and ReadDescr also
// folder + "/Descr.Dat"); the file name is data inside those files, so a name
// such as "..", "." or one holding "/" never reaches another file. The only
// other path ReadDescr looks at is the ".primary" copy of an older entry,
// and only for names that can be a file of the folder.
//
// Calls are serialised by one store-wide mutex (the main thread and the
// parser thread both write), and the file is locked with flock() for the
// length of each call (shared for reading, exclusive for writing), so two
// running copies of the program never interleave their records. Lookups go
// through an index per folder (descr_index.h), kept for the 64 most recently
// used folders.
#include "store/descr_record.h"

#include <cstdint>
#include <string>

namespace quarrow {

// Fills entry with the record named fileName in folder and returns true.
// The first record of that name in "Descr.DV3" wins; when "Descr.DV3" does
// not exist or lacks the name, the older "Descr.Dat" is asked: its entry
// comes back with RunDay 1, the date cut to 30 bytes, ContentType "text/html"
// when its page byte is 1 or fileName + ".primary" exists in folder (empty
// otherwise) and Unchanged 0. Returns false when neither file holds the
// name. A damaged or cut file is read up to its first unreadable record.
bool ReadDescr(const std::string& folder, const std::string& fileName, TDescr3Rec& entry);

// Sets entry.RunDay to the run stamp, then writes the entry named entry.Name
// into folder's "Descr.DV3" (created when missing; the folder itself is not
// created). An existing record of that name gets its 76-byte fixed part
// rewritten in place (its name and extra text never change); otherwise the
// record is appended at the end of the list, over the end marker when there
// is one. Silent on failure. When the list ends in an unreadable record
// (damage, or a record cut short), nothing can be appended behind it that a
// reader would find: the file is then left untouched (updates of records
// before the damage still happen). When a failed append leaves part of a
// record behind, the file is cut back to where the list ended.
void WriteDescr(const std::string& folder, TDescr3Rec& entry);

// Forgets every cached folder index (tests and benchmarks).
void ClearDescrIndexCache();

// How often the index of folder's "Descr.DV3" was built from the start since
// it entered the cache; 0 when the folder is not cached (tests).
uint64_t DescrIndexRebuilds(const std::string& folder);

}  // namespace quarrow
