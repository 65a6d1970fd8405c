// Relative duration rounding: the nudge window, rounding inside it,
// bubbling into larger units, rounded differences, totals, and durations
// laid from a date.

#include "temporal/nudge.hpp"

#include "temporal/rounding.hpp"

namespace js {

namespace {

// A count truncated to 128 bits, rounded toward zero to a multiple of the
// increment.
Int128 round_count_toward_zero(double count, std::int64_t increment) {
    // The division runs on the unsigned magnitude and the sign is put back afterwards, so negative
    // counts round toward zero like positive ones: −7 with increment 3 gives 7 / 3 = 2, then 6,
    // then −6. The increment is the divisor, so it must not be zero; compute_nudge_window turns
    // away values below 1 first.
    const Int128 n = int128_from_double(count);
    const Int128 multiple = static_cast<Int128>(abs128(n) / static_cast<Uint128>(increment)) * increment;
    return n < 0 ? -multiple : multiple;
}

Int128 epoch_ns_at(IsoDate date, IsoTime time) { return iso_date_time_to_epoch_ns(IsoDateTime{date, time}); }

// The epoch nanoseconds of the anchor moved by a date duration (constrained),
// or none.
std::optional<Int128> moved_anchor_ns(const IsoDateTime& anchor, const DateDuration& duration) {
    // Constrain lets a short month clip the day, so 31 January plus one month lands on the last
    // day of February instead of failing. The anchor's time of day is carried over unchanged.
    std::optional<IsoDate> date = add_iso_date_duration(anchor.date, duration, Overflow::Constrain);
    if (!date) return std::nullopt;
    return epoch_ns_at(*date, anchor.time);
}

}  // namespace

// Fields are read from the largest down and the first non-zero one decides alone. The answer is
// never 0, because callers multiply the increment by it to get the window's direction, and a zero
// step would give an empty window.
int internal_duration_sign(const InternalDuration& d) {
    for (double field : {d.date.years, d.date.months, d.date.weeks, d.date.days}) {
        if (field < 0) return -1;
        if (field > 0) return 1;
    }
    return d.time < 0 ? -1 : 1;
}

// Only the count of the given unit is rounded. Larger fields are kept as they are and smaller ones
// are dropped from both edges, since the destination instant already carries their effect.
std::optional<NudgeWindow> compute_nudge_window(int sign, const InternalDuration& duration, Int128 origin_epoch_ns,
                                                const IsoDateTime& anchor, std::int64_t increment, TemporalUnit unit,
                                                WindowShift shift) {
    if (increment < 1) return std::nullopt;
    const DateDuration& d = duration.date;
    // The step is signed, so the window of a negative duration runs backward in time and its end
    // is the earlier instant. From r1 = −1 with increment 1 the end count is −2.
    const Int128 step = Int128{increment} * sign;
    const Int128 shift_step = shift == WindowShift::Yes ? step : 0;
    NudgeWindow window;
    Int128 r2 = 0;
    switch (unit) {
    case TemporalUnit::Year:
        // For 7 years with increment 5, r1 is 5 and r2 is 10; with the shift they become 10 and
        // 15.
        window.r1 = round_count_toward_zero(d.years, increment) + shift_step;
        r2 = window.r1 + step;
        window.start.date = DateDuration{int128_to_double(window.r1), 0, 0, 0};
        window.end.date = DateDuration{int128_to_double(r2), 0, 0, 0};
        break;
    case TemporalUnit::Month:
        window.r1 = round_count_toward_zero(d.months, increment) + shift_step;
        r2 = window.r1 + step;
        window.start.date = DateDuration{d.years, int128_to_double(window.r1), 0, 0};
        window.end.date = DateDuration{d.years, int128_to_double(r2), 0, 0};
        break;
    case TemporalUnit::Week: {
        // The days field may hold whole weeks that have to join the count. They are measured from
        // the date reached after the years and months, because that is where the week count
        // begins.
        const DateDuration years_months{d.years, d.months, 0, 0};
        if (!is_valid_date_duration(years_months)) return std::nullopt;
        std::optional<IsoDate> weeks_start = add_iso_date_duration(anchor.date, years_months, Overflow::Constrain);
        if (!weeks_start) return std::nullopt;
        const IsoDate weeks_end = balance_iso_date(*weeks_start, int64_from_double(d.days));
        // Only the weeks of this difference are used. With 0 weeks and 17 days it answers 2, so
        // with increment 1 the window runs from 2 to 3 weeks, and the 3 days left over show up
        // only as the destination's position inside it.
        const double weeks = d.weeks + difference_iso_date(*weeks_start, weeks_end, TemporalUnit::Week).weeks;
        window.r1 = round_count_toward_zero(weeks, increment);
        r2 = window.r1 + step;
        window.start.date = DateDuration{d.years, d.months, int128_to_double(window.r1), 0};
        window.end.date = DateDuration{d.years, d.months, int128_to_double(r2), 0};
        break;
    }
    default: return std::nullopt;
    }
    if (!is_valid_date_duration(window.start.date) || !is_valid_date_duration(window.end.date)) return std::nullopt;
    // The window starts at the origin only when nothing precedes it. A zero
    // count of months or weeks after whole years (or months) starts at the
    // anchor moved by those: 1 year 15 days rounds to months inside the
    // thirteenth month, not across the whole span.
    if (window.start.date != DateDuration{}) {
        std::optional<Int128> start = moved_anchor_ns(anchor, window.start.date);
        if (!start) return std::nullopt;
        window.start_epoch_ns = *start;
    } else {
        window.start_epoch_ns = origin_epoch_ns;
    }
    std::optional<Int128> end = moved_anchor_ns(anchor, window.end.date);
    if (!end) return std::nullopt;
    window.end_epoch_ns = *end;
    return window;
}

// The window's two edges stand for consecutive multiples of the increment. The destination's
// distance from the start, measured in real nanoseconds, gives both the fractional total and the
// choice of edge, so a month counts with its actual length.
std::optional<NudgeResult> nudge_within_window(int sign, const InternalDuration& duration, Int128 origin_epoch_ns,
                                               Int128 destination_epoch_ns, const IsoDateTime& anchor,
                                               std::int64_t increment, TemporalUnit unit, RoundingMode mode) {
    std::optional<NudgeWindow> window =
        compute_nudge_window(sign, duration, origin_epoch_ns, anchor, increment, unit, WindowShift::No);
    if (!window) return std::nullopt;
    bool expanded = false;
    // Both edges belong to the window, and the comparison flips with the sign because a negative
    // window has its end before its start.
    const auto inside = [&](const NudgeWindow& w) {
        if (sign > 0) return w.start_epoch_ns <= destination_epoch_ns && destination_epoch_ns <= w.end_epoch_ns;
        return w.end_epoch_ns <= destination_epoch_ns && destination_epoch_ns <= w.start_epoch_ns;
    };
    // Clipped month days can leave the destination past the end. Take 0 months counted from
    // midnight on 31 January of a common year and a destination at noon on 28 February: one month
    // later is midnight on 28 February, twelve hours short. The window is then rebuilt as 1 to 2
    // months, from 28 February to 31 March.
    if (!inside(*window)) {
        window = compute_nudge_window(sign, duration, origin_epoch_ns, anchor, increment, unit, WindowShift::Yes);
        if (!window) return std::nullopt;
        expanded = true;
    }
    // Both distances start from the same edge and point the same way when the destination is
    // inside, so their magnitudes can be compared whatever the sign.
    std::optional<Int128> to_destination = checked_sub(destination_epoch_ns, window->start_epoch_ns);
    std::optional<Int128> to_end = checked_sub(window->end_epoch_ns, window->start_epoch_ns);
    if (!to_destination || !to_end) return std::nullopt;
    const Uint128 dd = abs128(*to_destination);
    const Uint128 dw = abs128(*to_end);

    // One operation per statement, in the order the total is defined: the
    // quotient, times the increment, times the sign, plus r1.
    const double quotient = uint128_to_double(dd) / uint128_to_double(dw);
    const double scaled = static_cast<double>(increment) * quotient;
    const double directed = static_cast<double>(sign) * scaled;
    // With r1 = 1, increment 1 and a destination 15 days into a 30-day window, the total is 1.5;
    // the mirrored negative case starts at −1 and gives −1.5.
    const double total = int128_to_double(window->r1) + directed;

    // A destination exactly on an edge takes that edge before the mode is looked at. Otherwise a
    // mode rounding toward zero would pull an exact end back by a whole increment, and one
    // rounding away would push an exact start forward.
    bool take_end;
    if (dd == dw) {
        take_end = true;
    } else if (destination_epoch_ns == window->start_epoch_ns) {
        take_end = false;
    } else {
        const RoundingDirection direction =
            rounding_direction(mode, sign < 0 ? ValueSign::Negative : ValueSign::NonNegative);
        switch (direction) {
        case RoundingDirection::Zero: take_end = false; break;
        case RoundingDirection::Infinity: take_end = true; break;
        // The remaining directions depend on the midpoint. In the comparison below, dd > dw is
        // tested first because the unsigned dw − dd would wrap. With dw = 31 and dd = 16 the rest
        // is 15, so the end is nearer.
        default: {
            // 2 × dd against dw, exactly and without doubling.
            const int half = dd > dw ? 1 : (dd < dw - dd ? -1 : (dd > dw - dd ? 1 : 0));
            if (half != 0) {
                take_end = half > 0;
            } else if (direction == RoundingDirection::HalfEven) {
                // On a tie, evenness is judged on the number of increments, not on the count
                // itself. With increment 5, r1 = 15 is the third multiple, so the end (20) is
                // taken; r1 = 10 is the second and stays.
                take_end = (abs128(window->r1) / static_cast<Uint128>(increment)) % 2 == 1;
            } else {
                take_end = direction == RoundingDirection::HalfInfinity;
            }
            break;
        }
        }
    }

    NudgeResult result;
    result.total = total;
    if (take_end) {
        result.duration = window->end;
        result.nudged_epoch_ns = window->end_epoch_ns;
        result.expanded = true;
    } else {
        result.duration = window->start;
        result.nudged_epoch_ns = window->start_epoch_ns;
        // A shifted window's start already lies one increment past the truncated count, so taking
        // it still counts as expanded and must go through bubbling.
        result.expanded = expanded;
    }
    return result;
}

// A calendar unit is rounded inside its window, while days and smaller units are rounded as exact
// nanoseconds. Both branches leave the rounded duration, its instant and the expanded flag, which
// the bubbling loop at the end needs.
std::optional<InternalDuration> nudge_to_calendar_unit(const InternalDuration& duration, Int128 origin_epoch_ns,
                                                       Int128 destination_epoch_ns, const IsoDateTime& anchor,
                                                       TemporalUnit largest, std::int64_t increment,
                                                       TemporalUnit smallest, RoundingMode mode) {
    const int sign = internal_duration_sign(duration);
    InternalDuration result;
    Int128 nudged = 0;
    bool expanded = false;

    if (is_calendar_unit(smallest)) {
        std::optional<NudgeResult> nudge = nudge_within_window(sign, duration, origin_epoch_ns, destination_epoch_ns,
                                                               anchor, increment, smallest, mode);
        if (!nudge) return std::nullopt;
        result = nudge->duration;
        nudged = nudge->nudged_epoch_ns;
        expanded = nudge->expanded;
    } else {
        // Days and time are joined into one signed nanosecond count so that rounding can carry
        // across midnight. Years, months and weeks stay out of it and are copied back unchanged.
        std::optional<Int128> day_ns = checked_mul(int128_from_double(duration.date.days), k_ns_per_day);
        if (!day_ns) return std::nullopt;
        std::optional<Int128> t = checked_add(*day_ns, duration.time);
        if (!t || !within_time_duration_limit(*t)) return std::nullopt;
        std::optional<TimeDuration> rounded = round_time_duration_to_increment(*t, increment, smallest, mode);
        if (!rounded) return std::nullopt;
        std::optional<Int128> diff = checked_sub(*rounded, *t);
        if (!diff || !within_time_duration_limit(*diff)) return std::nullopt;
        // The rounded instant is found by moving the destination by what rounding added or
        // removed, which avoids laying the duration from the anchor again.
        nudged = saturating_add(destination_epoch_ns, *diff);
        // Expansion here means that rounding crossed into another whole day in the duration's
        // direction. 47 h 50 min rounded to 48 hours goes from 1 whole day to 2, so it is
        // expanded; 46 h 50 min rounded to 47 hours stays at 1 and is not.
        const Int128 whole_days = *t / k_ns_per_day;
        const Int128 rounded_whole_days = *rounded / k_ns_per_day;
        // A zero t that stays zero counts as expanded.
        expanded = sign_of(rounded_whole_days - whole_days) == sign_of(*t);
        Int128 days = 0;
        Int128 time = *rounded;
        // Whole days are split off only when the result may hold days; otherwise they stay in the
        // time part. Division truncates, so both parts keep the sign: −49 hours becomes −2 days
        // and −1 hour.
        if (is_date_unit(largest)) {
            days = rounded_whole_days;
            time = *rounded - rounded_whole_days * k_ns_per_day;
        }
        result.date = DateDuration{duration.date.years, duration.date.months, duration.date.weeks,
                                   int128_to_double(days)};
        if (!is_valid_date_duration(result.date)) return std::nullopt;
        result.time = time;
    }

    // Without expansion no larger unit can have been filled. Weeks are left alone because whole
    // weeks do not line up with the ends of months.
    if (!expanded || smallest == TemporalUnit::Week) return result;
    // These comparisons and the loop rely on the TemporalUnit order, in which larger units have
    // smaller values. Reordering the enum would break them.
    const TemporalUnit start_unit = smallest <= TemporalUnit::Month ? smallest : TemporalUnit::Day;
    if (!(largest < start_unit)) return result;
    for (int u = static_cast<int>(start_unit) - 1; u >= static_cast<int>(largest); --u) {
        const auto unit = static_cast<TemporalUnit>(u);
        // Weeks take part only when they are the largest unit asked for; otherwise days carry
        // straight into months.
        if (unit == TemporalUnit::Week && largest != TemporalUnit::Week) continue;
        const DateDuration& d = result.date;
        DateDuration candidate;
        // The candidate is one more of this unit with every smaller field cleared. After 1 year 11
        // months rounds up to 1 year 12 months, the year candidate is 2 years.
        switch (unit) {
        case TemporalUnit::Year: candidate = DateDuration{d.years + sign, 0, 0, 0}; break;
        case TemporalUnit::Month: candidate = DateDuration{d.years, d.months + sign, 0, 0}; break;
        default: candidate = DateDuration{d.years, d.months, d.weeks + sign, 0}; break;
        }
        if (!is_valid_date_duration(candidate)) return std::nullopt;
        std::optional<Int128> end = moved_anchor_ns(anchor, candidate);
        if (!end) return std::nullopt;
        const Int128 beyond = saturating_add(nudged, -*end);
        // The candidate replaces the result when the rounded instant reaches or passes it,
        // equality included. The first unit that falls short ends the loop, since a larger one
        // would lie at least as far away.
        if (sign_of(beyond) == -sign) break;
        result = InternalDuration{candidate, 0};
    }
    return result;
}

std::optional<InternalDuration> difference_plain_date_time_with_rounding(const IsoDateTime& start,
                                                                         const IsoDateTime& end,
                                                                         TemporalUnit largest,
                                                                         std::int64_t increment,
                                                                         TemporalUnit smallest, RoundingMode mode) {
    // Equal ends answer zero ahead of the limits check, and this also keeps a zero-length
    // difference out of the nudge.
    if (start == end) return InternalDuration{};
    if (!iso_date_time_within_limits(start) || !iso_date_time_within_limits(end)) return std::nullopt;
    const InternalDuration diff = difference_iso_date_time(start, end, largest);
    // One nanosecond is the finest step, so the difference is already exact and needs no rounding.
    if (smallest == TemporalUnit::Nanosecond && increment == 1) return diff;
    return nudge_to_calendar_unit(diff, iso_date_time_to_epoch_ns(start), iso_date_time_to_epoch_ns(end), start,
                                  largest, increment, smallest, mode);
}

std::optional<double> nudge_total(const IsoDateTime& start, const IsoDateTime& end, TemporalUnit unit) {
    if (start == end) return 0.0;
    if (!iso_date_time_within_limits(start) || !iso_date_time_within_limits(end)) return std::nullopt;
    const InternalDuration diff = difference_iso_date_time(start, end, unit);
    // With nanosecond as the largest unit, the days are already folded into the time part, so it
    // holds the whole difference.
    if (unit == TemporalUnit::Nanosecond) return int128_to_double(diff.time);
    if (is_calendar_unit(unit)) {
        // The total is computed before the mode is consulted, so Trunc affects only the rounded
        // duration, which is discarded here. Increment 1 makes the window exactly one unit wide.
        std::optional<NudgeResult> nudge =
            nudge_within_window(internal_duration_sign(diff), diff, iso_date_time_to_epoch_ns(start),
                                iso_date_time_to_epoch_ns(end), start, 1, unit, RoundingMode::Trunc);
        if (!nudge) return std::nullopt;
        return nudge->total;
    }
    std::optional<Int128> day_ns = checked_mul(int128_from_double(diff.date.days), k_ns_per_day);
    if (!day_ns) return std::nullopt;
    std::optional<Int128> t = checked_add(*day_ns, diff.time);
    if (!t || !within_time_duration_limit(*t)) return std::nullopt;
    const Int128 length = unit_length_ns(unit);
    // Whole units are taken out in integers before anything becomes a double, so a large count
    // does not blur the remainder beforehand. 36 hours in days gives q = 1 and a remainder of 12
    // hours, hence 1.5.
    const Int128 q = *t / length;
    const Int128 rem = *t - q * length;
    const double fraction = int128_to_double(rem) / int128_to_double(length);
    return fraction + int128_to_double(q);
}

std::optional<LaidDuration> lay_duration_from_date(IsoDate relative_to, const InternalDuration& duration) {
    // Floor division keeps the remainder from going negative, as a time of day requires: −1 hour
    // becomes −1 day and 23 hours, which is 23:00 on the previous date. The incoming days field is
    // not read.
    const Int128 days = floor_div(duration.time, k_ns_per_day);
    const Int128 rem = duration.time - days * k_ns_per_day;
    const DateDuration date{duration.date.years, duration.date.months, duration.date.weeks, int128_to_double(days)};
    if (!is_valid_date_duration(date)) return std::nullopt;
    std::optional<IsoDate> target = add_iso_date_duration(relative_to, date, Overflow::Constrain);
    if (!target) return std::nullopt;
    const BalancedTime time = balance_time(0, 0, 0, 0, 0, rem);  // rem < one day: no carry
    return LaidDuration{IsoDateTime{relative_to, IsoTime{}}, IsoDateTime{*target, time.time}};
}

std::optional<InternalDuration> round_date_difference(IsoDate start, IsoDate end, const DateDuration& difference,
                                                      const DifferenceSettings& settings) {
    const IsoDateTime anchor{start, IsoTime{}};
    // Both ends sit at midnight, so the distance between them is a whole number of 24-hour days.
    // The caller's difference is used as given and must match these two dates.
    return nudge_to_calendar_unit(InternalDuration{difference, 0}, iso_date_time_to_epoch_ns(anchor),
                                  iso_date_time_to_epoch_ns(IsoDateTime{end, IsoTime{}}), anchor,
                                  settings.largest_unit, settings.rounding_increment, settings.smallest_unit,
                                  settings.rounding_mode);
}

std::optional<DurationRecord> round_duration_from_date(const InternalDuration& duration, IsoDate relative_to,
                                                       TemporalUnit largest, std::int64_t increment,
                                                       TemporalUnit smallest, RoundingMode mode) {
    std::optional<LaidDuration> laid = lay_duration_from_date(relative_to, duration);
    if (!laid) return std::nullopt;
    // The difference is taken afresh between the laid dates, so the fields are redistributed. 40
    // days laid from 1 January reach 10 February, which with month as the largest unit reads 1
    // month 9 days.
    std::optional<InternalDuration> rounded =
        difference_plain_date_time_with_rounding(laid->start, laid->target, largest, increment, smallest, mode);
    if (!rounded) return std::nullopt;
    return balance_time_duration(rounded->date, rounded->time, largest);
}

std::optional<double> total_duration_from_date(const InternalDuration& duration, IsoDate relative_to,
                                               TemporalUnit unit) {
    std::optional<LaidDuration> laid = lay_duration_from_date(relative_to, duration);
    if (!laid) return std::nullopt;
    return nudge_total(laid->start, laid->target, unit);
}

// Durations with months have no fixed order, so the answer depends on the date. One month against
// 30 days gives +1 from 1 January, but −1 from 1 February in a common year.
std::optional<int> compare_durations_from_date(const InternalDuration& one, const InternalDuration& two,
                                               IsoDate relative_to) {
    std::optional<LaidDuration> first = lay_duration_from_date(relative_to, one);
    if (!first) return std::nullopt;
    std::optional<LaidDuration> second = lay_duration_from_date(relative_to, two);
    if (!second) return std::nullopt;
    // Both targets lie within the date limits, so the difference is far
    // inside the 128-bit range.
    return sign_of(iso_date_time_to_epoch_ns(first->target) - iso_date_time_to_epoch_ns(second->target));
}

}  // namespace js
