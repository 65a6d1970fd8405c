#pragma once
// Time zones as the exact-time types use them: UTC or a fixed offset in
// whole minutes. A zone's offset never changes, so a zone has no
// transitions, every local day lasts 24 hours, and a wall-clock date-time
// names exactly one instant: the exact time is the wall clock read as UTC
// minus the offset, and the wall clock is the exact time plus the offset.

#include <optional>

#include "runtime/int128.hpp"
#include "temporal/iso_calendar.hpp"
#include "interpreter/temporal_record.hpp"

namespace js {

// The minutes added to UTC; none for UTC itself.
inline std::optional<std::int32_t> time_zone_offset_minutes(TimeZone zone) {
    if (zone.kind == TimeZoneKind::Utc) return std::nullopt;
    return zone.offset_minutes;
}

// The zone's offset in nanoseconds (0 for UTC).
inline Int128 time_zone_offset_ns(TimeZone zone) {
    return Int128{time_zone_offset_minutes(zone).value_or(0)} * k_ns_per_minute;
}

// The wall-clock date-time of an exact time in a zone.
inline IsoDateTime local_date_time(Int128 epoch_ns, TimeZone zone) {
    return epoch_ns_to_iso_date_time(epoch_ns, time_zone_offset_minutes(zone));
}
inline IsoDateTime local_date_time(const ZonedDateTimeRecord& zoned) {
    return local_date_time(zoned.epoch_ns, zoned.time_zone);
}

// The exact time a wall-clock date-time names in a zone; no range test.
inline Int128 exact_time_of_local(const IsoDateTime& local, TimeZone zone) {
    return iso_date_time_to_epoch_ns(local) - time_zone_offset_ns(zone);
}

}  // namespace js
