#include "platform/date_time.h"

#include <cmath>

namespace quarrow {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}  // namespace

TDateTime ToDateTime(const QDateTime& dt) {
    const QDateTime local = dt.toLocalTime();
    const double days = static_cast<double>(kEpoch.daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction counts away from zero, as the stored format has it.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime FromDateTime(TDateTime value) {
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return {};
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    long long ms = std::llround(fraction * kMsPerDay);
    long long days = static_cast<long long>(whole);
    if (ms >= static_cast<long long>(kMsPerDay)) {  // rounding up to the next midnight
        ms = 0;
        days += value >= 0 ? 1 : -1;
    }
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

TDateTime NowDateTime() { return ToDateTime(QDateTime::currentDateTime()); }

}  // namespace quarrow
