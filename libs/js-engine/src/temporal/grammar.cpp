// The Temporal string grammar over one byte cursor whose every look-ahead
// is checked against the end of the text.
//
// A sub-parser that fails may leave the cursor advanced, so every attempt
// at a whole form starts from a fresh cursor and a fresh working record;
// nothing of a failed form reaches the answer.

#include "temporal/grammar.hpp"

#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

#include "temporal/iso_calendar.hpp"

namespace js {

namespace {

// Outside the 0..255 that peek gives for a real byte, so the end of the text fails every character
// test below without a check of its own.
constexpr int k_end = -1;

// Holds a view, not a copy: the text must outlive the cursor and the views that since and ahead
// give. The position must never pass the end of the text, because peek subtracts it from the size
// in unsigned arithmetic; callers therefore advance only over bytes they have already peeked.
class IsoCursor {
public:
    explicit IsoCursor(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_pos >= m_text.size(); }
    std::size_t pos() const { return m_pos; }
    void reset(std::size_t pos) { m_pos = pos; }
    void advance(std::size_t count = 1) { m_pos += count; }

    // The byte `ahead` places past the position, or k_end beyond the text.
    int peek(std::size_t ahead = 0) const {
        // At the end of the text the difference is 0, so even peek(0) answers k_end.
        if (ahead >= m_text.size() - m_pos) return k_end;
        // Widened through unsigned char so that a byte of 0x80 or more stays positive and cannot
        // be mistaken for k_end.
        return static_cast<unsigned char>(m_text[m_pos + ahead]);
    }

    bool take(char byte) {
        // On a mismatch the cursor stays put, which lets callers use take both as a test and as an
        // optional skip.
        if (peek() != static_cast<unsigned char>(byte)) return false;
        ++m_pos;
        return true;
    }
    // Consumes at most one byte, since the second take runs only when the first did not match.
    bool take_either(char one, char two) { return take(one) || take(two); }

    // The text consumed since `from`.
    std::string_view since(std::size_t from) const { return m_text.substr(from, m_pos - from); }
    // `count` bytes from the position on; the caller has peeked them.
    std::string_view ahead(std::size_t count) const { return m_text.substr(m_pos, count); }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The character tests take the int that peek answers, k_end included, and know ASCII only; a byte
// of a multi-byte character matches none of them.
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
bool is_alpha(int c) { return is_lower(c) || (c >= 'A' && c <= 'Z'); }
bool is_alnum(int c) { return is_alpha(c) || is_digit(c); }
int to_lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool peek_two_digits(const IsoCursor& c) { return is_digit(c.peek()) && is_digit(c.peek(1)); }

// Exactly two digits, 0..99.
std::optional<int> parse_two_digits(IsoCursor& c) {
    // Both digits are checked before either is consumed, so a failure here leaves the cursor
    // unmoved.
    if (!peek_two_digits(c)) return std::nullopt;
    const int value = (c.peek() - '0') * 10 + (c.peek(1) - '0');
    c.advance(2);
    return value;
}

// ±YYYYYY (no "-000000") or YYYY.
std::optional<std::int32_t> parse_year_part(IsoCursor& c) {
    // A sign commits to the six-digit form: "+2021" fails for want of two digits and is not
    // retried as a four-digit year. The value is at most 999999 either way, and no narrower range
    // is enforced here.
    const int sign = c.peek();
    if (sign == '+' || sign == '-') {
        c.advance();
        std::int32_t value = 0;
        for (int i = 0; i < 6; ++i) {
            if (!is_digit(c.peek())) return std::nullopt;
            value = value * 10 + (c.peek() - '0');
            c.advance();
        }
        if (sign == '-') {
            // Only the negative zero year is refused; "+000000" is read as year 0.
            if (value == 0) return std::nullopt;
            value = -value;
        }
        return value;
    }
    std::int32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (!is_digit(c.peek())) return std::nullopt;
        value = value * 10 + (c.peek() - '0');
        c.advance();
    }
    return value;
}

struct DatePart {
    std::int32_t year = 0;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
};

// YYYY-MM-DD or YYYYMMDD, a real ISO date.
std::optional<DatePart> parse_date_part(IsoCursor& c) {
    const std::optional<std::int32_t> year = parse_year_part(c);
    if (!year) return std::nullopt;
    std::optional<int> month;
    std::optional<int> day;
    // The first separator decides the style for both places: "2021-12-14" and "20211214" match,
    // while "2021-1214" and "202112-14" fail.
    if (c.take('-')) {
        month = parse_two_digits(c);
        if (!month || !c.take('-')) return std::nullopt;
        day = parse_two_digits(c);
    } else {
        month = parse_two_digits(c);
        if (month) day = parse_two_digits(c);
    }
    if (!month || !day) return std::nullopt;
    if (*month < 1 || *month > 12) return std::nullopt;
    // The month has to be in 1..12 before it is used to look up the month length. The year matters
    // for February: day 29 passes in 2024 and fails in 2023.
    if (*day < 1 || *day > iso_days_in_month(*year, static_cast<std::uint8_t>(*month))) return std::nullopt;
    return DatePart{*year, static_cast<std::uint8_t>(*month), static_cast<std::uint8_t>(*day)};
}

// An optional '.' or ',' fraction of 1 to 9 digits, in nanoseconds; 0 when
// there is none. A tenth digit is left for the caller's end check.
std::optional<std::int32_t> parse_fraction_part(IsoCursor& c) {
    // No separator means a fraction of 0, while a separator with no digit after it is an error, so
    // callers must test the optional and not the value.
    if (!c.take_either('.', ',')) return 0;
    std::int32_t value = 0;
    int count = 0;
    while (count < 9 && is_digit(c.peek())) {
        value = value * 10 + (c.peek() - '0');
        c.advance();
        ++count;
    }
    if (count == 0) return std::nullopt;
    // Scales by the digits that were not written: ".5" reads 5 with count 1, and eight
    // multiplications give 500,000,000. The largest result, 999,999,999, fits in 32 bits.
    for (; count < 9; ++count) value *= 10;
    return value;
}

// Two digits up to 60 (a leap second, read as 59 by the caller).
std::optional<int> parse_seconds_part(IsoCursor& c) {
    const std::optional<int> second = parse_two_digits(c);
    if (!second || *second > 60) return std::nullopt;
    return second;
}

// HH[:MM[:SS[.f]]] or HH[MM[SS[.f]]]; seconds only in the minutes' style,
// a fraction only after seconds.
std::optional<IsoTime> parse_time_part(IsoCursor& c) {
    const std::optional<int> hour = parse_two_digits(c);
    if (!hour || *hour > 23) return std::nullopt;
    IsoTime time;
    time.hour = static_cast<std::int8_t>(*hour);
    std::optional<int> minute;
    bool extended = false;
    // A colon commits to the extended style and must be followed by two digits. Without one, two
    // more digits are read as compact minutes; otherwise the time ends after the hour, and
    // whatever follows is left to the caller.
    if (c.take(':')) {
        extended = true;
        minute = parse_two_digits(c);
        if (!minute) return std::nullopt;
    } else if (peek_two_digits(c)) {
        minute = parse_two_digits(c);
    } else {
        return time;
    }
    if (*minute > 59) return std::nullopt;
    time.minute = static_cast<std::int8_t>(*minute);

    std::optional<int> second;
    // The seconds have to follow the style of the minutes. In "1230:15" the colon stays unread, so
    // the time ends at 12:30 and the caller's end check refuses the text.
    if (extended ? c.take(':') : peek_two_digits(c)) {
        second = parse_seconds_part(c);
        if (!second) return std::nullopt;
    }
    if (!second) return time;
    // Only the second is lowered for a leap second; the fraction is kept, so 23:59:60.5 becomes
    // 23:59:59.5.
    time.second = static_cast<std::int8_t>(*second == 60 ? 59 : *second);
    const std::optional<std::int32_t> fraction = parse_fraction_part(c);
    if (!fraction) return std::nullopt;
    // Splits the nanoseconds into three fields of 0..999: 123,456,789 gives 123 ms, 456 µs and 789
    // ns.
    time.millisecond = static_cast<std::int16_t>(*fraction / 1'000'000);
    time.microsecond = static_cast<std::int16_t>(*fraction / 1'000 % 1'000);
    time.nanosecond = static_cast<std::int16_t>(*fraction % 1'000);
    return time;
}

// Offsets written after a time may carry seconds; an offset used as a bracketed zone may not.
enum class OffsetSeconds : std::uint8_t { Refused, Allowed };

// ±HH[[:]MM[[:]SS[.f]]] in signed nanoseconds; seconds only when allowed,
// and only in the minutes' separator style.
std::optional<Int128> parse_offset_part(IsoCursor& c, OffsetSeconds seconds) {
    const int sign = c.peek();
    if (sign != '+' && sign != '-') return std::nullopt;
    c.advance();
    const std::optional<int> hour = parse_two_digits(c);
    if (!hour || *hour > 23) return std::nullopt;
    Int128 ns = static_cast<Int128>(*hour) * k_ns_per_hour;
    // The sign is applied to the finished sum, so the minutes count in the same direction as the
    // hours: "-05:30" is -(5 h + 30 min), or -19,800 seconds in nanoseconds. "-00:00" gives plain
    // 0.
    const Int128 direction = sign == '-' ? -1 : 1;

    std::optional<int> minute;
    bool extended = false;
    if (c.take(':')) {
        extended = true;
        minute = parse_two_digits(c);
        if (!minute) return std::nullopt;
    } else if (peek_two_digits(c)) {
        minute = parse_two_digits(c);
    } else {
        return direction * ns;
    }
    if (*minute > 59) return std::nullopt;
    ns += static_cast<Int128>(*minute) * k_ns_per_minute;
    // Seconds that follow are left unread rather than reported, so the caller must check the next
    // byte. parse_annotations wants ']' there, which makes "[+01:00:30]" no offset zone.
    if (seconds == OffsetSeconds::Refused) return direction * ns;

    if (extended ? c.take(':') : peek_two_digits(c)) {
        const std::optional<int> second = parse_two_digits(c);
        if (!second || *second > 59) return std::nullopt;
        const std::optional<std::int32_t> fraction = parse_fraction_part(c);
        if (!fraction) return std::nullopt;
        ns += static_cast<Int128>(*second) * k_ns_per_second + *fraction;
    }
    return direction * ns;
}

struct MonthDayPart {
    std::uint8_t month = 1;
    std::uint8_t day = 1;
};

// [--]MM[-]DD with a day that some year allows (February 29 included).
std::optional<MonthDayPart> parse_month_day_part(IsoCursor& c) {
    // A leading dash is valid only as the pair "--". Both bytes are peeked before the cursor moves
    // over them.
    if (c.peek() == '-') {
        if (c.peek(1) != '-') return std::nullopt;
        c.advance(2);
    }
    const std::optional<int> month = parse_two_digits(c);
    if (!month) return std::nullopt;
    // The dash is optional and independent of the "--" prefix, so "1214", "12-14", "--1214" and
    // "--12-14" all read as December 14.
    c.take('-');
    const std::optional<int> day = parse_two_digits(c);
    if (!day) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    // With no year to ask, the month lengths are tested directly: 31 is refused for the short
    // months, then 30 for February, which leaves February 29 accepted.
    if (*day == 31 && (*month == 2 || *month == 4 || *month == 6 || *month == 9 || *month == 11)) return std::nullopt;
    if (*day == 30 && *month == 2) return std::nullopt;
    return MonthDayPart{static_cast<std::uint8_t>(*month), static_cast<std::uint8_t>(*day)};
}

// The record being built for one form, with what the annotation check needs.
struct WorkingRecord {
    IsoParseRecord record;
    // A bare year-month or month-day: only the ISO 8601 calendar may be
    // annotated.
    bool short_form = false;
    // Whether the first u-ca annotation, the one that was kept, carried '!'. Later ones are
    // compared against it.
    bool calendar_critical = false;
    // An annotation that this engine must refuse was read; it fails the
    // parse only once the form has matched as a whole.
    bool annotation_refused = false;
};

// Annotations are judged as they are read, in text order, which is the
// order of the walk over the collected list.
void judge_annotation(WorkingRecord& w, std::string_view key, std::string_view value, bool critical) {
    // The first calendar wins. A repeated u-ca is ignored when neither is critical, so
    // "[u-ca=iso8601][u-ca=gregory]" keeps iso8601; a '!' on either one makes the text refused.
    if (key == "u-ca") {
        if (!w.record.calendar) {
            w.record.calendar = std::string(value);
            w.calendar_critical = critical;
        } else if (critical || w.calendar_critical) {
            w.annotation_refused = true;
        }
        return;
    }
    // Any other key is unknown here: it is skipped without '!' and refused with it.
    if (critical) w.annotation_refused = true;
}

bool is_zone_component_start(int c) { return is_alpha(c) || c == '_' || c == '.'; }
bool is_zone_component_byte(int c) { return is_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_'; }

// A zone name such as Europe/Paris: components separated by '/'.
bool parse_time_zone_name(IsoCursor& c) {
    // Checks only the shape of the name, not whether such a zone exists. On each turn of the loop
    // the current byte is already known to be a valid component start.
    if (!is_zone_component_start(c.peek())) return false;
    for (;;) {
        c.advance();
        while (is_zone_component_byte(c.peek())) c.advance();
        if (c.peek() != '/') return true;
        // Looks past the slash before consuming it, so an empty component, as in "Etc//UTC" or a
        // trailing '/', fails.
        if (!is_zone_component_start(c.peek(1))) return false;
        c.advance();
    }
}

enum class ZoneAnnotation : std::uint8_t { Optional, Required };

// [zone] then [key=value]...; the caller checks the end of the text.
bool parse_annotations(IsoCursor& c, WorkingRecord& w, ZoneAnnotation zone) {
    bool zone_found = false;
    // The first bracket is ambiguous between a zone and a key=value annotation. It is tried as an
    // offset, then as a name, and each must end directly at ']'. In "[u-ca=iso8601]" the name
    // stops at '=', so the cursor goes back to the bracket and the loop below reads it as an
    // annotation.
    if (c.peek() == '[') {
        const std::size_t open = c.pos();
        c.advance();
        // A '!' on the zone is accepted, but the record keeps no trace of it.
        c.take('!');
        const std::size_t start = c.pos();
        zone_found = parse_offset_part(c, OffsetSeconds::Refused).has_value() && c.peek() == ']';
        if (!zone_found) {
            // The offset attempt may have consumed part of the text, so the name attempt restarts
            // just after the bracket and the optional '!'.
            c.reset(start);
            zone_found = parse_time_zone_name(c) && c.peek() == ']';
        }
        if (zone_found) {
            w.record.time_zone = std::string(c.since(start));
            c.advance();
        } else {
            c.reset(open);
        }
    }
    if (zone == ZoneAnnotation::Required && !zone_found) return false;

    // Only key=value brackets are accepted from here on, so a second zone such as "[UTC][UTC]"
    // fails the form.
    while (c.take('[')) {
        const bool critical = c.take('!');
        const std::size_t key_start = c.pos();
        if (!is_lower(c.peek()) && c.peek() != '_') return false;
        c.advance();
        while (is_lower(c.peek()) || is_digit(c.peek()) || c.peek() == '_' || c.peek() == '-') c.advance();
        const std::string_view key = c.since(key_start);
        if (!c.take('=')) return false;
        const std::size_t value_start = c.pos();
        // A value is one or more alphanumeric runs joined by single dashes. Each dash taken
        // demands another run, so "a--b" and "a-" fail.
        for (;;) {
            if (!is_alnum(c.peek())) return false;
            while (is_alnum(c.peek())) c.advance();
            if (!c.take('-')) break;
        }
        const std::string_view value = c.since(value_start);
        if (!c.take(']')) return false;
        judge_annotation(w, key, value, critical);
    }
    return true;
}

// An offset with seconds allowed, its text kept as written.
bool parse_record_offset(IsoCursor& c, WorkingRecord& w) {
    const std::size_t start = c.pos();
    if (!parse_offset_part(c, OffsetSeconds::Allowed)) return false;
    // Copied into the record, which outlives the cursor's view. The text is kept rather than the
    // parsed number, so how precisely the offset was written is not lost.
    w.record.offset = std::string(c.since(start));
    return true;
}

// A space counts too, so a date followed by a lone space commits to a time and fails when none
// comes.
bool is_time_separator(int c) { return c == ' ' || c == 'T' || c == 't'; }

// Allowed does double duty in parse_date_time_form: it admits 'Z' and also makes the bracketed
// zone mandatory.
enum class UtcDesignator : std::uint8_t { Refused, Allowed };
enum class TimeRequired : std::uint8_t { No, Yes };

// DateTime (no 'Z') and ZonedDateTime ('Z' allowed, zone annotation
// required).
bool parse_date_time_form(std::string_view text, WorkingRecord& w, UtcDesignator z, TimeRequired time_required) {
    IsoCursor c(text);
    const std::optional<DatePart> date = parse_date_part(c);
    if (!date) return false;
    w.record.year = date->year;
    w.record.month = date->month;
    w.record.day = date->day;
    // An offset or 'Z' is looked for only after a time, so "2021-12-14+01:00" fails at the end
    // check. A date alone leaves the record's time empty, which tells it apart from an explicit
    // midnight.
    if (is_time_separator(c.peek())) {
        c.advance();
        w.record.time = parse_time_part(c);
        if (!w.record.time) return false;
        const int next = c.peek();
        if (next == '+' || next == '-') {
            if (!parse_record_offset(c, w)) return false;
        } else if (next == 'Z' || next == 'z') {
            if (z == UtcDesignator::Refused) return false;
            c.advance();
            w.record.utc_designator = true;
        }
    } else if (time_required == TimeRequired::Yes) {
        return false;
    }
    // Without 'Z' allowed the zone is merely optional: a DateTime text may carry "[Europe/Paris]",
    // and a ZonedDateTime text must.
    const auto zone = z == UtcDesignator::Allowed ? ZoneAnnotation::Required : ZoneAnnotation::Optional;
    return parse_annotations(c, w, zone) && c.at_end();
}

bool parse_instant_form(std::string_view text, WorkingRecord& w) {
    IsoCursor c(text);
    const std::optional<DatePart> date = parse_date_part(c);
    if (!date) return false;
    w.record.year = date->year;
    w.record.month = date->month;
    w.record.day = date->day;
    if (!is_time_separator(c.peek())) return false;
    c.advance();
    w.record.time = parse_time_part(c);
    if (!w.record.time) return false;
    // An instant needs a time plus either 'Z' or an offset to fix it on the time line; a bracketed
    // zone does not replace them. 'Z' sets the flag and leaves the offset text empty.
    const int next = c.peek();
    if (next == 'Z' || next == 'z') {
        c.advance();
        w.record.utc_designator = true;
    } else if (next == '+' || next == '-') {
        if (!parse_record_offset(c, w)) return false;
    } else {
        return false;
    }
    return parse_annotations(c, w, ZoneAnnotation::Optional) && c.at_end();
}

// Whether a bare time's text would as well read whole as a month-day
// (1214, 12-14) or a year-month (2021-12, 202112); such a text is no time.
bool reads_as_month_day_or_year_month(std::string_view prefix) {
    IsoCursor month_day(prefix);
    if (parse_month_day_part(month_day) && month_day.at_end()) return true;
    IsoCursor year_month(prefix);
    // Neither sub-parser is limited to the style the time was read in, so both readings are tried
    // on the same prefix. "1314" is neither, as there is no month 13 and no digits are left after
    // the year 1314, so it stays the time 13:14.
    if (!parse_year_part(year_month)) return false;
    year_month.take('-');
    const std::optional<int> month = parse_two_digits(year_month);
    return month && year_month.at_end() && *month >= 1 && *month <= 12;
}

bool parse_bare_time_form(std::string_view text, WorkingRecord& w) {
    IsoCursor c(text);
    const bool designated = c.take_either('T', 't');
    w.record.time = parse_time_part(c);
    if (!w.record.time) return false;
    const int next = c.peek();
    if ((next == '+' || next == '-') && !parse_record_offset(c, w)) return false;
    // Tested on the time and its offset only, before any annotation. A leading 'T' settles the
    // matter: "T1214" is 12:14, while "1214" is refused. "2021-12" would otherwise read as 20:21
    // with offset -12.
    if (!designated && reads_as_month_day_or_year_month(text.substr(0, c.pos()))) return false;
    if (!parse_annotations(c, w, ZoneAnnotation::Optional) || !c.at_end()) return false;
    w.record.month = 1;
    w.record.day = 1;
    return true;
}

bool parse_year_month_form(std::string_view text, WorkingRecord& w) {
    IsoCursor c(text);
    const std::optional<std::int32_t> year = parse_year_part(c);
    if (!year) return false;
    c.take('-');
    const std::optional<int> month = parse_two_digits(c);
    if (!month || *month < 1 || *month > 12) return false;
    // No time or offset is read in this form, so a full date such as "2021-12-14" stops at the
    // second dash, fails the end check and is left to the date-time fallback.
    if (!parse_annotations(c, w, ZoneAnnotation::Optional) || !c.at_end()) return false;
    w.record.year = *year;
    w.record.month = static_cast<std::uint8_t>(*month);
    w.record.day = 1;
    w.short_form = true;
    return true;
}

bool parse_month_day_form(std::string_view text, WorkingRecord& w) {
    IsoCursor c(text);
    const std::optional<MonthDayPart> month_day = parse_month_day_part(c);
    if (!month_day) return false;
    if (!parse_annotations(c, w, ZoneAnnotation::Optional) || !c.at_end()) return false;
    w.record.month = month_day->month;
    w.record.day = month_day->day;
    w.short_form = true;
    return true;
}

// One form from the start of the text; `w` is fresh and answered only on a
// match. Each fallback starts again with a fresh record.
bool parse_form(std::string_view text, IsoStringForm form, WorkingRecord& w) {
    switch (form) {
    case IsoStringForm::DateTime:
        return parse_date_time_form(text, w, UtcDesignator::Refused, TimeRequired::No);
    case IsoStringForm::ZonedDateTime:
        return parse_date_time_form(text, w, UtcDesignator::Allowed, TimeRequired::No);
    case IsoStringForm::Instant:
        return parse_instant_form(text, w);
    case IsoStringForm::Time:
        if (parse_bare_time_form(text, w)) return true;
        // The failed attempt may have filled fields that the next one never clears. For
        // "2021-12-14T10:00" the bare time form stores the offset "-12" before it gives up, and
        // without this reset that offset would survive into the date-time answer.
        w = WorkingRecord{};
        // The time is required here, so a date alone is never taken for a time.
        return parse_date_time_form(text, w, UtcDesignator::Refused, TimeRequired::Yes);
    case IsoStringForm::YearMonth:
        if (parse_year_month_form(text, w)) return true;
        w = WorkingRecord{};
        return parse_date_time_form(text, w, UtcDesignator::Refused, TimeRequired::No);
    case IsoStringForm::MonthDay:
        if (parse_month_day_form(text, w)) return true;
        w = WorkingRecord{};
        return parse_date_time_form(text, w, UtcDesignator::Refused, TimeRequired::No);
    }
    return false;
}

// Decimal digits to the nearest double; beyond the double range, infinity
// (the callers' duration check refuses it).
double digits_to_double(std::string_view digits) {
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars leaves the value untouched when it is out of range, so without this test an
    // oversized number would come back as 0. Digits alone can only be too large, never too small.
    if (error == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
    return value;
}

std::size_t count_digits(const IsoCursor& c) {
    std::size_t count = 0;
    while (is_digit(c.peek(count))) ++count;
    return count;
}

// Digits directly followed by the designator (either case); none, and the
// cursor unmoved, otherwise.
std::optional<double> parse_duration_date_component(IsoCursor& c, char designator) {
    // Looks ahead without consuming, so a component with another designator can be offered to the
    // next field in the caller's loop.
    const std::size_t digits = count_digits(c);
    if (digits == 0 || to_lower(c.peek(digits)) != designator) return std::nullopt;
    const double value = digits_to_double(c.ahead(digits));
    c.advance(digits + 1);
    return value;
}

struct TimeComponent {
    double value = 0;
    std::optional<std::int64_t> fraction_ns;  // of one unit
};

// Digits, an optional fraction, then the designator. Absent (cursor
// unmoved) when the designator differs; a separator without a digit behind
// it fails the whole duration.
enum class ComponentOutcome : std::uint8_t { Absent, Present, Invalid };
// Measures the whole component by look-ahead and moves the cursor only on success. In "PT5M" the
// hours attempt sees 'm' and answers Absent, and the minutes attempt then reads the same 5.
ComponentOutcome parse_duration_time_component(IsoCursor& c, char designator, TimeComponent& out) {
    const std::size_t digits = count_digits(c);
    if (digits == 0) return ComponentOutcome::Absent;
    std::size_t length = digits;
    std::optional<std::int64_t> fraction;
    const int separator = c.peek(length);
    if (separator == '.' || separator == ',') {
        ++length;
        std::int64_t value = 0;
        int count = 0;
        while (count < 9 && is_digit(c.peek(length))) {
            value = value * 10 + (c.peek(length) - '0');
            ++length;
            ++count;
        }
        if (count == 0) return ComponentOutcome::Invalid;
        // The fraction is kept in billionths of the unit, whichever unit it is: both "1.5H" and
        // "1.5S" give 500,000,000.
        for (; count < 9; ++count) value *= 10;
        fraction = value;
    }
    if (to_lower(c.peek(length)) != designator) return ComponentOutcome::Absent;
    out.value = digits_to_double(c.ahead(digits));
    out.fraction_ns = fraction;
    c.advance(length + 1);
    return ComponentOutcome::Present;
}

}  // namespace

// Forms are tried in the caller's order, and the first that matches decides. A refused annotation,
// or another calendar on a short form, then ends the parse instead of moving on to the next form.
// No forms means no answer.
std::optional<IsoParseRecord> parse_temporal_iso_string(std::string_view text, std::span<const IsoStringForm> forms) {
    for (const IsoStringForm form : forms) {
        WorkingRecord w;
        if (!parse_form(text, form, w)) continue;
        if (w.annotation_refused) return std::nullopt;
        // "2021-12[u-ca=gregory]" is refused here, while "2021-12-01[u-ca=gregory]" matches as a
        // full date and passes.
        if (w.short_form && w.record.calendar && !is_iso8601_calendar_id(*w.record.calendar)) return std::nullopt;
        // A member of a local object is not moved implicitly on return; without std::move its
        // strings would be copied.
        return std::move(w.record);
    }
    return std::nullopt;
}

std::optional<DurationRecord> parse_duration_string(std::string_view text) {
    IsoCursor c(text);
    double sign = 1;
    if (c.take('-')) {
        sign = -1;
    } else {
        c.take('+');
    }
    if (!c.take_either('P', 'p')) return std::nullopt;

    DurationRecord r;
    bool any_component = false;
    // Each designator is tried once, in this order, so "P1D1Y" leaves "1Y" unread and fails at the
    // end. 'm' means months here and minutes after 'T'; the two tables keep them apart.
    const std::pair<char, double*> date_components[] = {
        {'y', &r.years}, {'m', &r.months}, {'w', &r.weeks}, {'d', &r.days}};
    for (const auto& [designator, field] : date_components) {
        if (const std::optional<double> value = parse_duration_date_component(c, designator)) {
            *field = *value;
            any_component = true;
        }
    }

    if (c.take_either('T', 't')) {
        struct TimeSlot {
            char designator;
            double* field;
            std::int64_t unit_seconds;
        };
        const TimeSlot time_components[] = {
            {'h', &r.hours, 3600}, {'m', &r.minutes, 60}, {'s', &r.seconds, 1}};
        bool any_time = false;
        for (const TimeSlot& slot : time_components) {
            TimeComponent component;
            const ComponentOutcome outcome = parse_duration_time_component(c, slot.designator, component);
            if (outcome == ComponentOutcome::Invalid) return std::nullopt;
            if (outcome == ComponentOutcome::Absent) continue;
            *slot.field = component.value;
            any_time = true;
            if (!component.fraction_ns) continue;
            // The fraction of one unit spread over the smaller fields; the
            // hours never take a share. At most 3.6e12 ns: exact in 64 bits.
            const std::int64_t n = slot.unit_seconds * *component.fraction_ns;
            // For "PT1.51H", n is 3600 × 510,000,000, or 1,836 seconds in nanoseconds, which adds
            // 30 minutes and 36 seconds. Adding rather than assigning preserves the whole part
            // just stored: "PT1.5M" keeps its 1 minute and gains 30 seconds.
            r.minutes += static_cast<double>(n / k_ns_per_minute);
            r.seconds += static_cast<double>(n / k_ns_per_second % 60);
            r.milliseconds = static_cast<double>(n / 1'000'000 % 1'000);
            r.microseconds = static_cast<double>(n / 1'000 % 1'000);
            r.nanoseconds = static_cast<double>(n % 1'000);
            // A fraction must belong to the last component. Stopping here leaves the "30M" of
            // "PT1.5H30M" unread, and the end check refuses it.
            break;
        }
        // A 'T' promises at least one time component, so "P1DT" fails even though a date component
        // was read.
        if (!any_time) return std::nullopt;
        any_component = true;
    }
    if (!any_component || !c.at_end()) return std::nullopt;

    for (double* field : {&r.years, &r.months, &r.weeks, &r.days, &r.hours, &r.minutes, &r.seconds, &r.milliseconds,
                          &r.microseconds, &r.nanoseconds}) {
        // The sign covers every field, including those filled from a fraction. Zeros are skipped
        // because 0 times -1 would be negative zero.
        if (*field != 0) *field *= sign;
    }
    return r;
}

std::optional<Int128> parse_utc_offset(std::string_view text) {
    IsoCursor c(text);
    const std::optional<Int128> ns = parse_offset_part(c, OffsetSeconds::Allowed);
    // parse_offset_part stops at the first byte it cannot use, so the end check is what refuses
    // trailing text such as "+01:00x".
    if (!ns || !c.at_end()) return std::nullopt;
    return ns;
}

std::optional<TimeZone> parse_time_zone_id(std::string_view text) {
    if (text.size() == 3 && to_lower(static_cast<unsigned char>(text[0])) == 'u' &&
        to_lower(static_cast<unsigned char>(text[1])) == 't' && to_lower(static_cast<unsigned char>(text[2])) == 'c')
        return TimeZone{TimeZoneKind::Utc, 0};
    // The lengths of "+01", "+0100" and "+01:00". A three-byte text is used up by the sign and
    // hour, which is why only the longer ones need the end check. A zone name passing this test
    // still fails on the missing sign.
    if (text.size() != 3 && text.size() != 5 && text.size() != 6) return std::nullopt;
    IsoCursor c(text);
    const int sign = c.peek();
    if (sign != '+' && sign != '-') return std::nullopt;
    c.advance();
    const std::optional<int> hour = parse_two_digits(c);
    if (!hour || *hour > 23) return std::nullopt;
    int minute = 0;
    if (text.size() != 3) {
        if (text.size() == 6 && !c.take(':')) return std::nullopt;
        const std::optional<int> minutes = parse_two_digits(c);
        if (!minutes || *minutes > 59 || !c.at_end()) return std::nullopt;
        minute = *minutes;
    }
    // Counted in minutes, unlike the nanoseconds of parse_utc_offset: "-05:30" gives 5 × 60 + 30 =
    // 330, then -330.
    const std::int32_t offset = *hour * 60 + minute;
    return TimeZone{TimeZoneKind::FixedOffset, sign == '-' ? -offset : offset};
}

}  // namespace js
