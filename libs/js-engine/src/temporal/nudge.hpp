#pragma once
// Relative duration rounding: durations with years, months or weeks rounded
// and totalled against a starting ISO date-time (read as UTC).
//
// The duration is laid onto the calendar from the anchor; the window of one
// increment of the smallest unit that holds the end point is found, and the
// end point's position inside it decides the rounding (the nudge). A
// rounding that fills a unit is carried into the larger units (bubbling).
// Days and smaller units round as 24-hour days in exact nanoseconds.
//
// Pure functions: a failure (an invalid candidate duration, a date beyond
// the limits, a 128-bit overflow, a time part past MAX_TIME_DURATION) is an
// empty optional and the caller chooses the RangeError.

#include <cstdint>
#include <optional>

#include "temporal/duration_arithmetic.hpp"
#include "runtime/int128.hpp"
#include "temporal/iso_calendar.hpp"
#include "temporal/options.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// −1 when the first non-zero date field is negative, or when they are all
// zero and the time is negative; else +1 (a zero duration too).
int internal_duration_sign(const InternalDuration& duration);

// One increment of the unit around the end point: counts of the unit at
// its start (r1) and end, their epoch nanoseconds, and the durations that
// reach them (time part 0, days 0).
struct NudgeWindow {
    Int128 r1 = 0;
    Int128 start_epoch_ns = 0;
    Int128 end_epoch_ns = 0;
    InternalDuration start;
    InternalDuration end;
};

struct NudgeResult {
    InternalDuration duration;
    Int128 nudged_epoch_ns = 0;
    // The rounding reached the next multiple of the unit.
    bool expanded = false;
    // The duration as a fractional count of the unit.
    double total = 0;
};

enum class WindowShift : std::uint8_t { No, Yes };

// The window for `unit` (year, month or week); with the shift the window
// starts one step further (years and months only). The start is the origin
// when the start duration is zero, else the anchor moved by it. None for an
// increment below 1.
std::optional<NudgeWindow> compute_nudge_window(int sign, const InternalDuration& duration, Int128 origin_epoch_ns,
                                                const IsoDateTime& anchor, std::int64_t increment, TemporalUnit unit,
                                                WindowShift shift);

std::optional<NudgeResult> nudge_within_window(int sign, const InternalDuration& duration, Int128 origin_epoch_ns,
                                               Int128 destination_epoch_ns, const IsoDateTime& anchor,
                                               std::int64_t increment, TemporalUnit unit, RoundingMode mode);

// The entry of every relative rounding.
std::optional<InternalDuration> nudge_to_calendar_unit(const InternalDuration& duration, Int128 origin_epoch_ns,
                                                       Int128 destination_epoch_ns, const IsoDateTime& anchor,
                                                       TemporalUnit largest, std::int64_t increment,
                                                       TemporalUnit smallest, RoundingMode mode);

std::optional<InternalDuration> difference_plain_date_time_with_rounding(const IsoDateTime& start,
                                                                         const IsoDateTime& end,
                                                                         TemporalUnit largest,
                                                                         std::int64_t increment,
                                                                         TemporalUnit smallest, RoundingMode mode);

// The difference as a fractional count of `unit`.
std::optional<double> nudge_total(const IsoDateTime& start, const IsoDateTime& end, TemporalUnit unit);

struct LaidDuration {
    IsoDateTime start;
    IsoDateTime target;
    friend bool operator==(const LaidDuration&, const LaidDuration&) = default;
};

// A duration in the folded form (days 0, all days in the time part) laid
// from midnight of a date.
std::optional<LaidDuration> lay_duration_from_date(IsoDate relative_to, const InternalDuration& duration);

// The difference of two dates (`difference`, from start to end, time part
// 0) rounded relative to midnight of start with the settings' smallest
// unit, increment and mode, up to their largest unit. The rounding of the
// PlainDate and PlainYearMonth differences.
std::optional<InternalDuration> round_date_difference(IsoDate start, IsoDate end, const DateDuration& difference,
                                                      const DifferenceSettings& settings);

// A duration in the folded form laid from midnight of `relative_to` and
// rounded there: the rounded difference from the start to the target,
// balanced up to `largest`.
std::optional<DurationRecord> round_duration_from_date(const InternalDuration& duration, IsoDate relative_to,
                                                       TemporalUnit largest, std::int64_t increment,
                                                       TemporalUnit smallest, RoundingMode mode);

// The same duration as a fractional count of `unit`.
std::optional<double> total_duration_from_date(const InternalDuration& duration, IsoDate relative_to,
                                               TemporalUnit unit);

// −1, 0 or +1: whether the first duration, laid from `relative_to`, ends
// before, with or after the second.
std::optional<int> compare_durations_from_date(const InternalDuration& one, const InternalDuration& two,
                                               IsoDate relative_to);

}  // namespace js
