/*
 * Decides whether a schedule is due at a given time. Interval schedules compare the time elapsed
 * since LastStart with Hour and Minute. Calendar schedules compare the local hour and minute, then
 * the weekday, day or month.
 */
#include "schedule/schedule_rules.h"

#include "projects/project.h"

#include <cmath>

namespace quarrow {

namespace {

// Lets an interval fire up to ten seconds early.
constexpr long long kDriftMs = 10000;
constexpr double kMsPerDay = 86400000.0;

}  // namespace

TSchedule ScheduleOf(const TDClass& project) {
    return {project.When, project.Hour, project.Minute, project.Weekday, project.Day, project.Month, project.LastStart};
}

bool ScheduleDue(const TSchedule& s, const QDateTime& now) {
    if (s.When == kWhenInterval) {
        // TDateTime counts days, so the difference times kMsPerDay gives milliseconds. For
        // example, 0.5 days gives 43200000.
        const long long sinceStart = std::llround((ToDateTime(now) - s.LastStart) * kMsPerDay);
        const long long interval = (static_cast<long long>(s.Hour) * 60 + s.Minute) * 60000;
        return sinceStart >= interval - kDriftMs;
    }
    if (s.When < kWhenDaily || s.When > kWhenYearly) return false;
    const QDateTime local = now.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (time.hour() != s.Hour || time.minute() != s.Minute) return false;
    // 1 = Sunday .. 7 = Saturday
    const int weekDay = date.dayOfWeek() % 7 + 1;
    switch (s.When) {
    case kWhenDaily: return true;
    case kWhenWeekly: return s.Weekday + 1 == weekDay;
    case kWhenMonthly: return s.Day + 1 == date.day();
    case kWhenYearly: return s.Day + 1 == date.day() && s.Month + 1 == date.month();
    default: return false;
    }
}

bool ScheduleDue(const TDClass& project, const QDateTime& now) { return ScheduleDue(ScheduleOf(project), now); }

}  // namespace quarrow
