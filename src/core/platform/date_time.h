#pragma once
// Date-time values are kept as days since 30 December 1899 in a double, the
// fraction being the time of day (local time), as the stored files hold them.
#include <QDateTime>

namespace quarrow {

using TDateTime = double;

TDateTime ToDateTime(const QDateTime& dt);
QDateTime FromDateTime(TDateTime value);
TDateTime NowDateTime();

// The date part of a value (whole days) and its time of day.
inline double DatePart(TDateTime v) { return static_cast<double>(static_cast<long long>(v)); }

}  // namespace quarrow
