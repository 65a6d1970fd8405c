// Temporal.Instant: statics, getters and the computing prototype methods.

#include "temporal/instant.hpp"

#include <cmath>
#include <optional>

#include "js/bigint.hpp"
#include "temporal/bag_readers.hpp"
#include "temporal/duration_arithmetic.hpp"
#include "temporal/exact_time_conversions.hpp"
#include "temporal/exact_time_difference.hpp"
#include "temporal/option_readers.hpp"
#include "temporal/round_argument.hpp"
#include "temporal/temporal_conversions.hpp"
#include "temporal/temporal_objects.hpp"

namespace js {

namespace {

// Natives working on an exact time held as 128-bit epoch nanoseconds, with a limit test that
// includes both ends. Add and subtract share one helper, as do until and since, and the operation
// passed in decides whether a duration is negated. A native reads its receiver first, converts
// arguments from left to right, and creates its result object last, so a failed conversion or
// range check returns before anything is created. The two value builders below the helpers turn
// nanoseconds into script values and are used by the getters.
bool within_instant_limits(Int128 epoch_ns) { return epoch_ns >= -k_epoch_ns_limit && epoch_ns <= k_epoch_ns_limit; }

enum class ArithmeticOperation : std::uint8_t { Add, Subtract };

// The receiver is read before the argument is converted, so a wrong receiver fails before any
// script code behind the duration argument can run.
JsResult instant_add_duration(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                              ArithmeticOperation operation) {
    const Int128 epoch_ns = JS_TRY(this_instant(interp, this_value));
    DurationRecord duration = JS_TRY(to_temporal_duration(interp, argument(args, 0)));
    // Negating up front leaves one addition path for both operations.
    if (operation == ArithmeticOperation::Subtract) duration = negate_duration_record(duration);
    // An instant knows no day length, so days are calendar units here.
    if (duration.years != 0 || duration.months != 0 || duration.weeks != 0 || duration.days != 0)
        return range_error(
            "Temporal.Instant arithmetic cannot use calendar units (years, months, weeks, or days)");
    // With the date fields known to be zero, the time part holds the whole duration.
    const std::optional<InternalDuration> time = time_duration_from_fields(duration);
    if (!time) return range_error("duration is out of range");
    // A sum too large for 128 bits is pinned at the end of that range instead of wrapping, so the
    // limit test below still refuses it.
    const Int128 result = saturating_add(epoch_ns, time->time);
    if (!within_instant_limits(result)) return range_error("result is outside the supported range");
    return create_instant_object(interp, result);
}

// Computes other minus receiver for both operations. With the receiver at 10:00 and the argument
// at 12:00, until gives +2 hours and since gives the same fields negated, -2 hours.
JsResult difference_instant(Interpreter& interp, const JsValue& this_value, std::span<const JsValue> args,
                            DifferenceOperation operation) {
    const Int128 receiver = JS_TRY(this_instant(interp, this_value));
    const Int128 other = JS_TRY(to_temporal_instant(interp, argument(args, 0)));
    const DifferenceSettings settings = JS_TRY(get_difference_settings(
        interp, argument(args, 1), operation, UnitGroup::Time, TemporalUnit::Nanosecond, TemporalUnit::Second));
    // Measured in the direction of until; since negates the fields after
    // rounding with the negated mode.
    const std::optional<DurationRecord> duration = difference_exact_time(receiver, other, settings);
    if (!duration) return range_error("Temporal.Instant difference is out of range");
    return create_duration_object(interp,
                                  operation == DifferenceOperation::Since ? negate_duration_record(*duration) : *duration);
}

}  // namespace

// Flooring matters before 1970: -1 ns becomes -1 ms, where truncation would give 0. Any value
// within the Instant limits yields a millisecond count below 2^53, so the Number is exact.
JsValue epoch_milliseconds_value(Int128 epoch_ns) {
    return JsValue::number(int128_to_double(floor_div(epoch_ns, 1'000'000)));
}

// Splits the magnitude into 32-bit limbs, least significant first: 2^32 + 5 becomes {5, 1}. The
// loop stops when nothing remains, so there is no zero limb at the top, and zero gives an empty
// magnitude with the sign clear.
JsValue epoch_nanoseconds_value(Int128 epoch_ns) {
    BigInt value;
    for (Uint128 rest = abs128(epoch_ns); rest != 0; rest >>= 32)
        value.mag.push_back(static_cast<std::uint32_t>(rest & 0xFFFF'FFFFu));
    value.negative = epoch_ns < 0;
    return JsValue::bigint(std::move(value));
}

JsResult instant_from(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    return create_instant_object(interp, JS_TRY(to_temporal_instant(interp, argument(args, 0))));
}

JsResult instant_from_epoch_milliseconds(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const double ms = JS_TRY(interp.to_number(argument(args, 0)));
    // NaN and the infinities are refused along with fractions, so the integer conversion below
    // sees whole numbers.
    if (!std::isfinite(ms) || std::trunc(ms) != ms) return range_error("epochMilliseconds must be an integer");
    // A finite Number can be too large for this product: 1e33 fits 128 bits, but 1e33 times
    // 1'000'000 does not. The multiplication is therefore checked before the limits are compared.
    const std::optional<Int128> epoch_ns = checked_mul(int128_from_double(ms), 1'000'000);
    if (!epoch_ns || !within_instant_limits(*epoch_ns))
        return range_error("epochMilliseconds is outside the supported range");
    return create_instant_object(interp, *epoch_ns);
}

JsResult instant_from_epoch_nanoseconds(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    // A missing argument is passed on as an empty optional, which keeps it distinct from an
    // explicit undefined.
    const JsValue bigint = JS_TRY(interp.to_bigint(args.empty() ? std::nullopt : std::optional<JsValue>(args[0])));
    // The conversion is empty when the BigInt does not fit 128 bits, and that case shares the
    // range error with values beyond the limits.
    const std::optional<Int128> epoch_ns = BigInt::to_i128(bigint.as_bigint());
    if (!epoch_ns || !within_instant_limits(*epoch_ns)) return epoch_nanoseconds_range_error();
    return create_instant_object(interp, *epoch_ns);
}

JsResult instant_compare(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const Int128 one = JS_TRY(to_temporal_instant(interp, argument(args, 0)));
    const Int128 two = JS_TRY(to_temporal_instant(interp, argument(args, 1)));
    // Both operands lie within the Instant limits, so the difference cannot overflow and its sign
    // is the ordering: -1, 0 or 1.
    return JsValue::number(sign_of(one - two));
}

JsResult instant_epoch_milliseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return epoch_milliseconds_value(JS_TRY(this_instant(interp, this_value)));
}

JsResult instant_epoch_nanoseconds(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    return epoch_nanoseconds_value(JS_TRY(this_instant(interp, this_value)));
}

JsResult instant_add(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return instant_add_duration(interp, this_value, args, ArithmeticOperation::Add);
}

JsResult instant_subtract(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return instant_add_duration(interp, this_value, args, ArithmeticOperation::Subtract);
}

JsResult instant_until(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_instant(interp, this_value, args, DifferenceOperation::Until);
}

JsResult instant_since(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return difference_instant(interp, this_value, args, DifferenceOperation::Since);
}

JsResult instant_round(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const Int128 epoch_ns = JS_TRY(this_instant(interp, this_value));
    const RoundArgument round = JS_TRY(get_round_argument(interp, argument(args, 0)));
    if (!is_time_unit(round.smallest_unit)) return range_error("smallestUnit must be a time unit");
    // An increment may reach a whole day of the unit: the rounding happens
    // on the UTC time line, where days are 24 hours.
    const std::int64_t maximum = k_ns_per_day / unit_length_ns(round.smallest_unit);
    // For hours the maximum is 24, so 1, 8 or 24 pass while 5 leaves a remainder and 48 is too
    // large.
    if (round.increment > maximum || maximum % round.increment != 0)
        return range_error("roundingIncrement must evenly divide and not exceed the unit maximum");
    // A divisor of a day cannot leave the range, whose ends are whole days.
    return create_instant_object(
        interp, round_epoch_ns_to_increment(epoch_ns, round.increment, round.smallest_unit, round.mode));
}

JsResult instant_equals(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const Int128 epoch_ns = JS_TRY(this_instant(interp, this_value));
    return JsValue::boolean(JS_TRY(to_temporal_instant(interp, argument(args, 0))) == epoch_ns);
}

// The exact time is carried over unchanged; the zone only accompanies it in the new object.
JsResult instant_to_zoned_date_time_iso(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const Int128 epoch_ns = JS_TRY(this_instant(interp, this_value));
    const TimeZone zone = JS_TRY(to_temporal_time_zone(interp, argument(args, 0)));
    return create_zoned_date_time_object(interp, epoch_ns, zone);
}

}  // namespace js
