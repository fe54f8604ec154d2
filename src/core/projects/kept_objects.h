#pragma once
// Objects of a type this program does not know (written by a later
// version, say), kept as they were read so that a save writes them back
// unchanged, in their place among the objects around them.
#include <cstddef>
#include <string>
#include <vector>

namespace quarrow {

class TAnStream;

struct TKeptObject {
    std::string Text;   // its "[Object]" line and its key lines, each ended by CR LF
    size_t Before = 0;  // how many known objects stood before it when it was read
};

using KeptObjects = std::vector<TKeptObject>;

// Takes the object that the stream's last ReadObject kept, if any, into
// kept, placed after the known objects read so far.
void KeepSkippedObject(TAnStream& stream, KeptObjects& kept, size_t knownSoFar);

// Writes the kept objects that stood before known object number index
// (from next on, which it advances); with index past the last known object,
// all that are left.
void WriteKeptObjects(TAnStream& stream, const KeptObjects& kept, size_t index, size_t& next);

}  // namespace quarrow
