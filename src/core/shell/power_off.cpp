/*
 * Picks the power-off command: $QUARROW_POWEROFF_COMMAND when set and non-empty, else systemctl.
 */
#include "shell/power_off.h"

#include <cstdlib>

namespace quarrow {

std::string PowerOffCommand() {
    const char* set = std::getenv("QUARROW_POWEROFF_COMMAND");
    if (set && *set) return set;
    return "systemctl poweroff";
}

}  // namespace quarrow
