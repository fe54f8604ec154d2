/*
 * Converts the object stream's text forms to and from 32-bit integers, 64-bit integers and dates.
 * Each function stands alone, sharing only the fixed day-zero date and the system locale's short
 * date format.
 */
#include "projects/stream_values.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quarrow {

bool ParseStreamInteger(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // Only spaces are skipped before the sign, and a lone sign with no digits fails at the next
    // check.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    int64_t acc = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        acc = acc * 10 + (c - '0');
        // Stops before the 64-bit accumulator can overflow; 2^31 itself passes for "-2147483648",
        // while "2147483648" passes here and fails the range check below.
        if (acc > int64_t{1} << 31) return false;
    }
    if (negative) acc = -acc;
    if (acc > std::numeric_limits<int32_t>::max() || acc < std::numeric_limits<int32_t>::min()) return false;
    value = static_cast<int32_t>(acc);
    return true;
}

int32_t StreamIntegerOr(std::string_view text, int32_t fallback) {
    int32_t v = 0;
    return ParseStreamInteger(text, v) ? v : fallback;
}

std::string FormatStreamInt64(int64_t value) {
    constexpr int64_t kLimit = 1000000000000000000LL;  // 10^18: 18 digits fit exactly
    // Up to 18 digits print exactly; from 10^18 on, %.17E gives 18 significant digits, so 10^18
    // becomes "1.00000000000000000E+18", which ParseStreamInt64 reads back through its
    // floating-point path.
    if (value > -kLimit && value < kLimit) return std::to_string(value);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17E", static_cast<double>(value));
    return buf;
}

bool ParseStreamInt64(std::string_view text, int64_t& value) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    size_t end = text.size();
    while (end > i && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    if (i < end && text[i] == '+') ++i;  // from_chars takes no plus sign
    const char* first = text.data() + i;
    const char* last = text.data() + end;
    if (first == last) return false;
    // Whole numbers are taken exactly (a double would lose digits past 2^53).
    int64_t whole = 0;
    auto [wptr, wec] = std::from_chars(first, last, whole);
    if (wec == std::errc() && wptr == last) {
        value = whole;
        return true;
    }
    double d = 0;
    auto [ptr, ec] = std::from_chars(first, last, d, std::chars_format::general);
    if (ec != std::errc() || ptr != last || !std::isfinite(d)) return false;
    // "2.6" fails the exact parse and becomes 3; values at or past ±2^63 are clamped rather than
    // cast, since the cast would be undefined.
    d = std::nearbyint(d);
    if (d >= 9223372036854775807.0) value = std::numeric_limits<int64_t>::max();
    else if (d <= -9223372036854775808.0) value = std::numeric_limits<int64_t>::min();
    else value = static_cast<int64_t>(d);
    return true;
}

namespace {

// Day zero for TDateTime values: 0 is this date and 1 the next day.
const QDate kEpoch(1899, 12, 30);

QString shortDateFormat() {
    QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    // A two-digit year pattern is widened, so "dd/MM/yy" becomes "dd/MM/yyyy", and formatting and
    // parsing share the four-digit form.
    if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

}  // namespace

std::string FormatStreamDate(TDateTime value) {
    // A non-finite value, or one more than 3.0e6 days from day zero, is written as day zero; floor
    // puts a negative fractional value on the earlier day, so -0.5 gives 1899-12-29.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) value = 0;
    const QDate date = kEpoch.addDays(static_cast<qint64>(std::floor(value)));
    return QLocale::system().toString(date, shortDateFormat()).toStdString();
}

bool ParseStreamDate(std::string_view text, TDateTime& value) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    const QDate date = QLocale::system().toDate(s, shortDateFormat());
    if (!date.isValid()) return false;
    value = static_cast<double>(kEpoch.daysTo(date));
    return true;
}

}  // namespace quarrow
