/*
 * Turns a schedule into a marker position on the paint box's axis and back, and names schedules
 * and ticks. ScaleGeometry derives the axis from the box's size, MarkerX places a ScalePlace, and
 * PlaceAt reads one back from a marker's left edge with the finer field rounded down. PlaceOf and
 * StorePlace move places in and out of a Project's fields, and every table and switch is keyed by
 * the ScaleKind value.
 */
#include "gui/schedule/schedule_scale.h"

#include "projects/project.h"

#include <QLocale>

#include <algorithm>

namespace quarrow::gui {

namespace {

// Indexed by ScaleKind; the Ticks - 1 slots give 24 hours, 7 weekdays, 31 days or 12 months.
constexpr int kTickCounts[] = {25, 8, 32, 13};
constexpr int kFineUnits[] = {60, 24, 24, 31};

// Qt counts weekdays from Monday = 1; the schedule from Sunday = 0.
QString DayName(int weekday) { return QLocale().dayName(weekday == 0 ? 7 : weekday, QLocale::ShortFormat); }
QString MonthName(int month) { return QLocale().monthName(month + 1, QLocale::ShortFormat); }

}  // namespace

ScaleGeometry::ScaleGeometry(ScaleKind kind, int width, int height, int textHeight)
    : Kind(kind), Ticks(kTickCounts[static_cast<int>(kind)]) {
    // Keeps at least 10 pixels at each side: a width of 510 on the daily scale gives 490 / 24 = 20
    // pixels per hour.
    Spacing = std::max(1, (width - 20) / (Ticks - 1));
    // Splits the leftover pixels evenly between the two sides, e.g. (510 - 480) / 2 = 15.
    Margin = (width - Spacing * (Ticks - 1)) / 2;
    Baseline = height - textHeight - 2;
}

int ScaleGeometry::FineUnits() const { return kFineUnits[static_cast<int>(Kind)]; }

int ScaleGeometry::MarkerX(const ScalePlace& place) const {
    // With Margin 10 and Spacing 20, 9:30 on the daily scale gives 10 + 180 + 10 - 3 = 197.
    return Margin + Spacing * place.Slot + Spacing * place.Fine / FineUnits() - kMarkerWidth / 2;
}

int ScaleGeometry::ClampX(int x) const {
    // The marker's point stays between the first tick and one pixel before the last, so PlaceAt
    // never yields slot 24 on the daily scale.
    return std::clamp(x, AxisLeft() - kMarkerWidth / 2, AxisRight() - 1 - kMarkerWidth / 2);
}

ScalePlace ScaleGeometry::PlaceAt(int x) const {
    const int along = ClampX(x) - Margin + kMarkerWidth / 2;
    // The left edge 197 reads back as along 190: slot 9, remainder 10, fine 10 * 60 / 20 = 30.
    return {along / Spacing, along % Spacing * FineUnits() / Spacing};
}

ScalePlace PlaceOf(const TDClass& project, ScaleKind kind) {
    switch (kind) {
    case ScaleKind::Daily: return {project.Hour, project.Minute};
    case ScaleKind::Weekly: return {project.Weekday, project.Hour};
    case ScaleKind::Monthly: return {project.Day, project.Hour};
    case ScaleKind::Yearly: return {project.Month, project.Day};
    }
    return {};
}

void StorePlace(TDClass& project, ScaleKind kind, const ScalePlace& place, bool newlyScheduled) {
    switch (kind) {
    case ScaleKind::Daily:
        project.Hour = place.Slot;
        project.Minute = place.Fine;
        break;
    case ScaleKind::Weekly:
    case ScaleKind::Monthly:
        (kind == ScaleKind::Weekly ? project.Weekday : project.Day) = place.Slot;
        project.Hour = place.Fine;
        if (newlyScheduled) project.Minute = 0;
        break;
    case ScaleKind::Yearly:
        project.Month = place.Slot;
        project.Day = place.Fine;
        if (newlyScheduled) project.Hour = project.Minute = 0;
        break;
    }
    // When is the kind plus one, so daily is stored as 1.
    project.When = static_cast<int>(kind) + 1;
}

QString ScheduleText(ScaleKind kind, const ScalePlace& place, int hour, int minute) {
    const auto time = [](int h, int m) { return QStringLiteral("%1:%2").arg(h).arg(m, 2, 10, QLatin1Char('0')); };
    switch (kind) {
    case ScaleKind::Daily: return time(place.Slot, place.Fine);
    case ScaleKind::Weekly: return DayName(place.Slot) + ", " + time(place.Fine, minute);
    // Days are kept from 0 and shown from 1.
    case ScaleKind::Monthly: return QStringLiteral("Day %1, ").arg(place.Slot + 1) + time(place.Fine, minute);
    case ScaleKind::Yearly: return MonthName(place.Slot) + QStringLiteral(" Day %1, ").arg(place.Fine + 1) + time(hour, minute);
    }
    return {};
}

QString ScheduleText(const TDClass& project, ScaleKind kind) {
    return ScheduleText(kind, PlaceOf(project, kind), project.Hour, project.Minute);
}

QString TickLabel(ScaleKind kind, int tick) {
    switch (kind) {
    case ScaleKind::Daily: return QString::number(tick);
    case ScaleKind::Weekly: return DayName(tick);
    case ScaleKind::Monthly: return QString::number(tick + 1);
    case ScaleKind::Yearly: return MonthName(tick);
    }
    return {};
}

}  // namespace quarrow::gui
