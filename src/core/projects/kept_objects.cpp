/*
 * Moves an object the stream kept aside into a list with its position, and writes such objects
 * back among the known ones.
 */
#include "projects/kept_objects.h"

#include "projects/object_stream.h"

namespace quarrow {

void KeepSkippedObject(TAnStream& stream, KeptObjects& kept, size_t knownSoFar) {
    std::string text;
    if (stream.TakeKeptObject(text)) kept.push_back({std::move(text), knownSoFar});
}

void WriteKeptObjects(TAnStream& stream, const KeptObjects& kept, size_t index, size_t& next) {
    for (; next < kept.size() && kept[next].Before <= index; ++next) stream.WriteKeptObject(kept[next].Text);
}

}  // namespace quarrow
