#pragma once
// The schedule manager's time scales: where a schedule stands on the scale
// of its kind, which schedule a position on the scale means, and the text
// that names a schedule. Pure arithmetic on the paint box's size, so that
// painting, pointing and dropping agree to the pixel.
#include <QString>

namespace quarrow {
class TDClass;
}

namespace quarrow::gui {

// The scales, in the order of the kind list: kind + 1 is the Project's When.
enum class ScaleKind { Daily = 0, Weekly = 1, Monthly = 2, Yearly = 3 };

// A schedule's place on a scale: its slot (hour, weekday, day or month) and
// the finer field (minute, hour or day) in the slot's own unit.
struct ScalePlace {
    int Slot = 0;
    int Fine = 0;
};

struct ScaleGeometry {
    ScaleGeometry(ScaleKind kind, int width, int height, int textHeight);

    ScaleKind Kind;
    int Ticks;     // ticks on the axis; one slot between two ticks
    int Spacing;   // pixels from tick to tick
    int Margin;    // pixels left of the first tick (and right of the last)
    int Baseline;  // height of the axis

    int Slots() const { return Ticks - 1; }
    int AxisLeft() const { return Margin; }
    int AxisRight() const { return Margin + Spacing * Slots(); }
    // The finer field's range: 60 minutes, 24 hours or 31 days.
    int FineUnits() const;
    // The left edge of a marker at place (markers are drawn 3 pixels left of it).
    int MarkerX(const ScalePlace& place) const;
    // The place a marker's left edge x means; x is kept on the axis first.
    ScalePlace PlaceAt(int x) const;
    // A marker's left edge kept on the axis (its last slot's last pixel at most).
    int ClampX(int x) const;
};

// The width of a marker image; its point is kMarkerWidth / 2 from its left edge.
inline constexpr int kMarkerWidth = 7;
inline constexpr int kMarkerHeight = 18;

ScalePlace PlaceOf(const TDClass& project, ScaleKind kind);
// Moves the Project's schedule to place on the scale's kind. newlyScheduled:
// the fields the scale cannot show become 0 (weekly and monthly Minute,
// yearly Hour and Minute).
void StorePlace(TDClass& project, ScaleKind kind, const ScalePlace& place, bool newlyScheduled);

// "9:05", "Sun, 9:05", "Day 1, 9:05", "Jan Day 1, 9:05".
// hour and minute: the fields the scale does not place (hour only yearly).
QString ScheduleText(ScaleKind kind, const ScalePlace& place, int hour, int minute);
QString ScheduleText(const TDClass& project, ScaleKind kind);
// The tick labels (ticks 0 to Slots() - 1).
QString TickLabel(ScaleKind kind, int tick);

}  // namespace quarrow::gui
