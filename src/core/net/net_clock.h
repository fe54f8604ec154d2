#pragma once
// The clock of the network layer: the resolver's cache ages and the client's
// connect timing read it, so tests can move time on without waiting.
#include "platform/date_time.h"

#include <functional>

namespace quarrow {

// The current date-time as the network layer sees it.
TDateTime NetNow();

// Replaces the clock (tests); an empty function restores the system clock.
// Main thread only.
void SetNetClock(std::function<TDateTime()> clock);

}  // namespace quarrow
