#pragma once
// The protocol's lines (questions and results) go out on a private copy of
// standard output, and descriptor 1 itself is pointed at standard error: a
// library that prints on standard output (fontconfig's debugging, a stray
// printf in the engine) then lands in the log instead of between two lines
// of the protocol.
#include <QByteArray>

namespace quarrow::render {

// Moves standard output aside; call first thing, before any library runs.
// False (errno set) when the descriptors could not be arranged.
bool GuardStandardOutput();

// Writes one whole line to the protocol's output (standard output itself
// when the guard is not in place). Main thread only.
void WriteProtocolLine(const QByteArray& line);

}  // namespace quarrow::render
