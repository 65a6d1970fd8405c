#pragma once
// Conversions of script values to exact time: the epoch nanoseconds of an
// Instant argument, the record of a ZonedDateTime argument, and the step
// that turns a wall-clock date-time with the offset that came with it into
// exact time under the offset option.
//
// A ZonedDateTime argument takes three roads: a ZonedDateTime object (its
// options still read and validated), a property bag read through its
// getters in a fixed order, or a string. An Instant argument is an Instant
// or a ZonedDateTime object, or anything whose string form is an Instant
// text. A string that does not parse never has its options read.
//
// Offsets given in strings and in `with` are matched to the zone at minute
// precision (floor division, so '+01:00:30' matches '+01:00' while
// '-01:00:30' floors to −61 minutes and does not match '-01:00'); offsets
// of property bags are matched exactly.

#include <cstdint>

#include "interpreter/interpreter.hpp"
#include "runtime/int128.hpp"
#include "temporal/options.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// The kind of offset information that comes with a wall-clock date-time.
enum class OffsetBehaviour : std::uint8_t {
    // No offset was given: the zone decides.
    Wall,
    // The text said 'Z': the date-time is UTC.
    Exact,
    // An offset was given: the offset option decides how it is used.
    Option,
};

enum class OffsetMatching : std::uint8_t { Exact, Minutes };

struct GivenOffset {
    OffsetBehaviour behaviour = OffsetBehaviour::Wall;
    // Meaningful for Option only.
    Int128 offset_ns = 0;
    OffsetMatching matching = OffsetMatching::Exact;
};

// The exact time of a wall-clock date-time in a zone, given what offset
// came with it. Errors: RangeError "ZonedDateTime is outside the supported
// range" (under prefer and reject tested before the offsets are compared),
// "the supplied offset does not match the time zone" (reject).
JsExpected<Int128> interpret_iso_date_time_offset(const IsoDateTime& date_time, const GivenOffset& given,
                                                  TimeZone zone, OffsetOption option);

// The epoch nanoseconds of an Instant argument. Errors: TypeError "cannot
// convert value to a Temporal.Instant" (a primitive that is no string),
// RangeError "invalid ISO 8601 Instant string", "invalid UTC offset in
// Instant string", "Instant is outside the supported range", and those of
// the string conversion.
JsExpected<Int128> to_temporal_instant(Interpreter& interp, const JsValue& item);

// The record of a ZonedDateTime argument; `options` is undefined when the
// caller has none. The options are read in the order disambiguation,
// offset (default reject), overflow.
JsExpected<ZonedDateTimeRecord> to_temporal_zoned_date_time(Interpreter& interp, const JsValue& item,
                                                            const JsValue& options);

}  // namespace js
