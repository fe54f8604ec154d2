#pragma once
// When a Project's schedule makes it due. Pure: everything comes from the
// Project's fields and the given time.
#include "platform/date_time.h"

#include <QDateTime>

namespace quarrow {

class TDClass;

enum TWhen {
    kWhenManually = 0,
    kWhenDaily = 1,
    kWhenWeekly = 2,
    kWhenMonthly = 3,
    kWhenYearly = 4,
    kWhenInterval = 5,
};

struct TSchedule {
    int When = kWhenManually;
    int Hour = 0;      // time of day; for an interval its hours
    int Minute = 0;    // time of day; for an interval its minutes
    int Weekday = 0;   // 0 Sunday .. 6 Saturday
    int Day = 0;       // day of the month, 0 for the first
    int Month = 0;     // 0 for January
    TDateTime LastStart = 0;
};

// The schedule fields of a Project.
TSchedule ScheduleOf(const TDClass& project);

// Daily to yearly: due in the minute Hour:Minute of now, weekly on Weekday,
// monthly on day Day + 1, yearly on day Day + 1 of month Month + 1 (so a
// day that a month lacks never comes). Interval: due when now - LastStart
// is at least Hour hours and Minute minutes less 10 seconds (the drift of a
// minute timer). Manually and unknown kinds: never.
bool ScheduleDue(const TSchedule& schedule, const QDateTime& now);
bool ScheduleDue(const TDClass& project, const QDateTime& now);

}  // namespace quarrow
