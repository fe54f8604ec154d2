#pragma once
// The command "/shutdown" runs once the queue has been idle for a minute.
#include <string>

namespace quarrow {

// $QUARROW_POWEROFF_COMMAND when set (tests point it at a harmless
// program), else "systemctl poweroff".
std::string PowerOffCommand();

}  // namespace quarrow
