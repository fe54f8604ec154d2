/*
 * Keeps a replaceable clock in a function-local static, so NetNow reads the test clock when one is
 * set and NowDateTime otherwise.
 */
#include "net/net_clock.h"

namespace quarrow {

namespace {
std::function<TDateTime()>& clockFunction() {
    static std::function<TDateTime()> clock;
    return clock;
}
}  // namespace

TDateTime NetNow() {
    const auto& clock = clockFunction();
    return clock ? clock() : NowDateTime();
}

void SetNetClock(std::function<TDateTime()> clock) { clockFunction() = std::move(clock); }

}  // namespace quarrow
