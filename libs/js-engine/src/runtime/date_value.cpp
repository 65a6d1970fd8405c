// Date time values: ECMA-262's day and time arithmetic in doubles, TimeClip,
// the strict ISO parser and the Date texts.

#include "runtime/date_value.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/int128.hpp"

namespace js {

namespace {

constexpr double k_nan = std::numeric_limits<double>::quiet_NaN();

// Entry m is the number of days before month m in a common year, so March (index 2) starts at 59.
// The leap day is never in the table; cumulative_days adds it from index 2 on.
constexpr std::array<double, 13> k_cumulative_days = {0,   31,  59,  90,  120, 151, 181,
                                                      212, 243, 273, 304, 334, 365};
// Indexed directly by week_day, so Sunday has to stay first.
constexpr std::array<std::string_view, 7> k_day_names = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> k_month_names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The cumulative day entry of month index m (0 .. 12), leap-adjusted.
double cumulative_days(int m, bool leap) { return k_cumulative_days[m] + (leap && m >= 2 ? 1.0 : 0.0); }

// Both loops of YearFromTime move the estimate by a year or two at most
// for any time value; the bound keeps a huge t (where y ± 1 == y) from
// looping forever.
constexpr int k_year_correction_limit = 64;

// The decimal digits of a non-negative integer, zero-padded to `width`.
std::string padded(std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    // Zeros go in front of the whole text, so a minus sign would end up behind them; callers strip
    // the sign first. Longer values are not cut: 12345 at width 4 stays "12345".
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::int64_t field(double value) { return int64_from_double(value); }

// The signed year of the texts other than ISO: at least four characters,
// the minus sign counted ("-001", "0999", "10000").
std::string text_year(double year) {
    const std::int64_t y = field(year);
    if (y < 0) return "-" + padded(-y, 3);
    return padded(y, 4);
}

// Days of a month (1 .. 12) for the parser.
int parser_days_in_month(double year, int month) {
    static constexpr int k_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be known to lie in 1 .. 12, since it indexes the table unchecked.
    if (month == 2 && is_date_leap_year(year)) return 29;
    return k_days[month - 1];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the ISO text: every read checks what it consumes.
class DateTextCursor {
public:
    explicit DateTextCursor(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_pos == m_text.size(); }
    std::size_t remaining() const { return m_text.size() - m_pos; }
    bool next_is(char c) const { return !at_end() && m_text[m_pos] == c; }
    // Moves only on a match, so a failed take leaves the cursor in place for the next alternative
    // to test.
    bool take(char c) {
        if (!next_is(c)) return false;
        ++m_pos;
        return true;
    }
    // Exactly `count` decimal digits.
    std::optional<int> digits(int count) {
        // The length test comes first because the loop indexes the text directly. The cursor
        // advances only once every digit has passed, so a failure consumes nothing.
        if (remaining() < static_cast<std::size_t>(count)) return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = m_text[m_pos + i];
            if (!is_digit(c)) return std::nullopt;
            value = value * 10 + (c - '0');
        }
        m_pos += count;
        return value;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

double date_mod(double x, double n) {
    // Floor rather than truncation keeps times before 1970 in range: for x = -1 and n = 7 the
    // quotient is -1, the product -7 and the result 6, where a truncating remainder would give -1.
    const double quotient = std::floor(x / n);
    const double product = quotient * n;
    return x - product;
}

// Rounds down, so t = -1 belongs to day -1, and time_within_day then gives 86399999.
double date_day(double t) { return std::floor(t / k_ms_per_day); }

double time_within_day(double t) {
    const double whole = date_day(t) * k_ms_per_day;
    return t - whole;
}

// 365 days a year plus the leap days between 1970 and y: every fourth year, less the hundredths,
// plus the four-hundredths. The offsets make each term 0 at 1970 and count a leap day only from
// the following year. For 2001: 11315 + 8 - 1 + 1 = 11323.
double day_from_year(double y) {
    const double years = 365.0 * (y - 1970.0);
    const double fourth = std::floor((y - 1969.0) * 0.25);
    const double hundredth = std::floor((y - 1901.0) / 100.0);
    const double four_hundredth = std::floor((y - 1601.0) / 400.0);
    return years + fourth - hundredth + four_hundredth;
}

double time_from_year(double y) { return day_from_year(y) * k_ms_per_day; }

double year_from_time(double t) {
    if (!std::isfinite(t)) return k_nan;
    // A first guess from the mean Gregorian year length, which the loops then correct until
    // time_from_year(y) <= t < time_from_year(y + 1). Day 365 (1 January 1971) gives 365 /
    // 365.2425, floored to 0, hence 1970; the second loop moves it to 1971.
    double y = std::floor(std::floor(t / k_ms_per_day) / 365.2425) + 1970.0;
    for (int i = 0; i < k_year_correction_limit && t < time_from_year(y); ++i) y -= 1.0;
    for (int i = 0; i < k_year_correction_limit && time_from_year(y + 1.0) <= t; ++i) y += 1.0;
    return y;
}

bool is_date_leap_year(double y) {
    // Divisibility is tested by flooring and multiplying back, which also holds for negative
    // years. NaN differs from everything and so leaves here with false.
    if (y != std::floor(y * 0.25) * 4.0) return false;
    return y != std::floor(y / 100.0) * 100.0 || y == std::floor(y / 400.0) * 400.0;
}

double time_in_leap_year(double t) {
    const double year = year_from_time(t);
    // Has to be caught here, because is_date_leap_year answers false for NaN and the result would
    // be 0.
    if (std::isnan(year)) return k_nan;
    return is_date_leap_year(year) ? 1.0 : 0.0;
}

double month_from_time(double t) {
    const double year = year_from_time(t);
    if (std::isnan(year)) return k_nan;
    // Zero-based day within the year.
    const double d = date_day(t) - day_from_year(year);
    const bool leap = is_date_leap_year(year);
    // Picks the first month whose successor starts after d. Day 59 is 1 March in a common year (59
    // < 59 fails), but 29 February in a leap year, where March starts at 60. December is what
    // remains, so it needs no test.
    for (int m = 0; m < 11; ++m)
        if (d < cumulative_days(m + 1, leap)) return m;
    return 11;
}

double date_from_time(double t) {
    const double year = year_from_time(t);
    if (std::isnan(year)) return k_nan;
    const double d = date_day(t) - day_from_year(year);
    // The NaN return above must come before this cast, as converting NaN to int is undefined.
    const auto m = static_cast<int>(month_from_time(t));
    return d - cumulative_days(m, is_date_leap_year(year)) + 1.0;
}

// Day 0, 1 January 1970, was a Thursday, hence the 4.
double week_day(double t) { return date_mod(date_day(t) + 4.0, 7.0); }
double hour_from_time(double t) { return date_mod(std::floor(t / k_ms_per_hour), 24.0); }
double min_from_time(double t) { return date_mod(std::floor(t / k_ms_per_minute), 60.0); }
double sec_from_time(double t) { return date_mod(std::floor(t / k_ms_per_second), 60.0); }

double ms_from_time(double t) {
    const double whole = std::floor(t / k_ms_per_second) * k_ms_per_second;
    return t - whole;
}

double make_day(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date)) return k_nan;
    const double y = std::trunc(year);
    const double m = std::trunc(month);
    const double dt = std::trunc(date);
    // Floor carries negative months backwards: month 14 gives carry 1 and month index 2, while
    // month -1 gives carry -1 and index 11, December of the year before.
    const double carry = std::floor(m / 12.0);
    const double ym = y + carry;
    // Two finite values can still add up to infinity.
    if (!std::isfinite(ym)) return k_nan;
    // 0 .. 11; only a month beyond 2^53, whose year TimeClip refuses anyway,
    // can stray from that range through rounding.
    const double mn = std::clamp(m - carry * 12.0, 0.0, 11.0);
    // The leap test uses the year after the carry, not the year passed in.
    const double start = day_from_year(ym) + cumulative_days(static_cast<int>(mn), is_date_leap_year(ym));
    // The date is not range-checked but simply counted on: date 0 is the last day of the previous
    // month, and 32 in January is 1 February.
    return start + dt - 1.0;
}

double make_time(double hour, double minute, double second, double millisecond) {
    if (!std::isfinite(hour) || !std::isfinite(minute) || !std::isfinite(second) || !std::isfinite(millisecond))
        return k_nan;
    // Fields may exceed their usual range; hour 25 yields more than a day of milliseconds, which
    // make_date adds on.
    const double h = std::trunc(hour) * k_ms_per_hour;
    const double m = std::trunc(minute) * k_ms_per_minute;
    const double s = std::trunc(second) * k_ms_per_second;
    return h + m + s + std::trunc(millisecond);
}

double make_date(double day, double time) {
    // Also catches a make_time result that overflowed to infinity from finite fields.
    if (!std::isfinite(day) || !std::isfinite(time)) return k_nan;
    const double ms = day * k_ms_per_day;
    return ms + time;
}

double time_clip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > k_max_time_value) return k_nan;
    // Truncating -0.5 gives −0; adding +0 turns it into +0 and changes no other value.
    return std::trunc(t) + 0.0;
}

double date_from_numbers(std::span<const double> numbers) {
    if (numbers.empty()) return k_nan;
    const auto argument = [&](std::size_t index, double fallback) {
        return index < numbers.size() ? numbers[index] : fallback;
    };
    double year = numbers[0];
    if (!std::isnan(year)) {
        // Truncated before the range test, so 99.9 counts as 99 and becomes 1999.
        const double whole = std::trunc(year);
        if (whole >= 0 && whole <= 99) year = whole + 1900.0;
    }
    // A missing date defaults to 1, not 0, which would mean the day before the month starts.
    const double day = make_day(year, argument(1, 0), argument(2, 1));
    const double time = make_time(argument(3, 0), argument(4, 0), argument(5, 0), argument(6, 0));
    return make_date(day, time);
}

// One cursor reads left to right. Each optional part is entered by its leading character, and text
// that fits no part fails at an end-of-text check. Unlike date_from_numbers, years 0 to 99 are
// taken literally.
double parse_date_iso_string(std::string_view text) {
    DateTextCursor in(text);
    if (in.at_end()) return k_nan;

    double year;
    if (in.next_is('+') || in.next_is('-')) {
        const bool negative = in.next_is('-');
        in.take(negative ? '-' : '+');
        std::optional<int> digits = in.digits(6);
        if (!digits) return k_nan;
        // Year zero may be written 0000 or +000000, but not -000000.
        if (negative && *digits == 0) return k_nan;
        year = negative ? -*digits : *digits;
    } else {
        std::optional<int> digits = in.digits(4);
        if (!digits) return k_nan;
        year = *digits;
    }

    int month = 1;
    int day = 1;
    if (in.take('-')) {
        std::optional<int> m = in.digits(2);
        if (!m) return k_nan;
        month = *m;
        if (in.take('-')) {
            std::optional<int> d = in.digits(2);
            if (!d) return k_nan;
            day = *d;
        }
    }
    // The month is tested before parser_days_in_month uses it as an index; the short-circuit order
    // matters.
    if (month < 1 || month > 12 || day < 1 || day > parser_days_in_month(year, month)) return k_nan;

    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int offset_minutes = 0;
    if (!in.at_end()) {
        // The time may follow a year or year-month alone, as in "2020T10:00". Hours and minutes
        // are then required, while seconds, and after them exactly three millisecond digits, are
        // optional.
        if (!in.take('T')) return k_nan;
        std::optional<int> h = in.digits(2);
        if (!h || !in.take(':')) return k_nan;
        std::optional<int> mi = in.digits(2);
        if (!mi) return k_nan;
        hour = *h;
        minute = *mi;
        if (in.take(':')) {
            std::optional<int> s = in.digits(2);
            if (!s) return k_nan;
            second = *s;
            if (in.take('.')) {
                std::optional<int> ms = in.digits(3);
                if (!ms) return k_nan;
                millisecond = *ms;
            }
        }
        if (in.take('Z')) {
            if (!in.at_end()) return k_nan;
        } else if (in.next_is('+') || in.next_is('-')) {
            const int sign = in.next_is('-') ? -1 : 1;
            in.take(sign < 0 ? '-' : '+');
            std::optional<int> oh = in.digits(2);
            if (!oh || *oh > 23 || !in.take(':')) return k_nan;
            std::optional<int> om = in.digits(2);
            if (!om || *om > 59 || !in.at_end()) return k_nan;
            offset_minutes = sign * (*oh * 60 + *om);
        } else if (!in.at_end()) {
            return k_nan;
        }
        if (hour > 24 || minute > 59 || second > 59) return k_nan;
        // 24:00 is accepted only as the exact end of the day; make_time turns it into a full day,
        // so 2020-01-31T24:00 becomes 2020-02-01T00:00.
        if (hour == 24 && (minute != 0 || second != 0 || millisecond != 0)) return k_nan;
    }

    const double date_time = make_date(make_day(year, month - 1, day), make_time(hour, minute, second, millisecond));
    // The text gives local time, so the offset is subtracted: 10:00+02:00 is 08:00 UTC.
    const double r = date_time - offset_minutes * k_ms_per_minute;
    // Range is judged after the offset is applied, by the same rules as time_clip.
    if (!std::isfinite(r) || std::fabs(r) > k_max_time_value) return k_nan;
    return std::trunc(r) + 0.0;
}

std::optional<std::string> format_date_iso_string(double t) {
    if (!std::isfinite(t)) return std::nullopt;
    const std::int64_t year = field(year_from_time(t));
    std::string text;
    // Years outside four digits take a mandatory sign and six digits, the form the parser reads
    // back: -1 is written "-000001".
    if (year >= 0 && year <= 9999) {
        text = padded(year, 4);
    } else {
        text = (year < 0 ? "-" : "+") + padded(year < 0 ? -year : year, 6);
    }
    text += "-" + padded(field(month_from_time(t)) + 1, 2) + "-" + padded(field(date_from_time(t)), 2);
    text += "T" + padded(field(hour_from_time(t)), 2) + ":" + padded(field(min_from_time(t)), 2) + ":" +
            padded(field(sec_from_time(t)), 2) + "." + padded(field(ms_from_time(t)), 3) + "Z";
    return text;
}

std::string date_to_utc_string(double t) {
    // Must precede the name lookups, since a NaN day or month cannot serve as an index.
    if (!std::isfinite(t)) return std::string(invalid_date_string());
    std::string text(k_day_names[field(week_day(t))]);
    text += ", " + padded(field(date_from_time(t)), 2) + " ";
    text += k_month_names[field(month_from_time(t))];
    text += " " + text_year(year_from_time(t)) + " " + padded(field(hour_from_time(t)), 2) + ":" +
            padded(field(min_from_time(t)), 2) + ":" + padded(field(sec_from_time(t)), 2) + " GMT";
    return text;
}

std::string date_to_date_string(double t) {
    std::string text(k_day_names[field(week_day(t))]);
    text += " ";
    text += k_month_names[field(month_from_time(t))];
    text += " " + padded(field(date_from_time(t)), 2) + " " + text_year(year_from_time(t));
    return text;
}

std::string time_to_string(double t) {
    if (!std::isfinite(t)) return std::string(invalid_date_string());
    return padded(field(hour_from_time(t)), 2) + ":" + padded(field(min_from_time(t)), 2) + ":" +
           padded(field(sec_from_time(t)), 2) + " GMT+0000 (Coordinated Universal Time)";
}

std::string date_to_string(double t) {
    // Tested here because date_to_date_string indexes its name tables without a check of its own.
    if (!std::isfinite(t)) return std::string(invalid_date_string());
    return date_to_date_string(t) + " " + time_to_string(t);
}

std::string_view invalid_date_string() { return "Invalid Date"; }

}  // namespace js
