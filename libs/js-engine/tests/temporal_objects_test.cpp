// The eight Temporal receiver checks over one object of each kind and over
// values that are no Temporal object of the kind: only the matching kind
// passes, with its record's payload; everything else is the check's
// TypeError, and no property is read.

#include "temporal/temporal_objects.hpp"

#include <gtest/gtest.h>

#include <string>

#include "interpreter_test_support.hpp"
#include "runtime/invariant.hpp"

namespace js {
namespace {

using testing::error_text;

// "ok" or the text the check's error would end a run with.
template <auto Check>
std::string outcome(const Interpreter& interp, const JsValue& value) {
    auto result = Check(interp, value);
    return result ? "ok" : error_text(result.error());
}

struct CheckRow {
    TemporalKind kind;
    std::string (*run)(const Interpreter&, const JsValue&);
    const char* message;
};

const CheckRow k_checks[] = {
    {TemporalKind::PlainDate, outcome<this_plain_date>, "Uncaught TypeError: receiver is not a Temporal.PlainDate"},
    {TemporalKind::PlainTime, outcome<this_plain_time>, "Uncaught TypeError: receiver is not a Temporal.PlainTime"},
    {TemporalKind::PlainDateTime, outcome<this_plain_date_time>,
     "Uncaught TypeError: receiver is not a Temporal.PlainDateTime"},
    {TemporalKind::PlainYearMonth, outcome<this_plain_year_month>,
     "Uncaught TypeError: receiver is not a Temporal.PlainYearMonth"},
    {TemporalKind::PlainMonthDay, outcome<this_plain_month_day>,
     "Uncaught TypeError: receiver is not a Temporal.PlainMonthDay"},
    {TemporalKind::Duration, outcome<this_duration>, "Uncaught TypeError: receiver is not a Temporal.Duration"},
    {TemporalKind::Instant, outcome<this_instant>, "Uncaught TypeError: receiver is not a Temporal.Instant"},
    {TemporalKind::ZonedDateTime, outcome<this_zoned_date_time>,
     "Uncaught TypeError: receiver is not a Temporal.ZonedDateTime"},
};

class TemporalReceiverChecks : public testing::TestRealm {
public:
    // An object whose slot names a new record.
    JsValue temporal_object(TemporalRecord record) {
        const std::uint32_t index = interp.temporal_table.add(record);
        const ObjId object = interp.objects.alloc_object(interp.intrinsics.object_prototype);
        interp.objects.set_kind(object, ObjectKind{ObjectKind::Temporal{index}});
        return JsValue::object(object);
    }
};

TEST_F(TemporalReceiverChecks, OnlyTheMatchingKindPasses) {
    const TemporalRecord records[] = {
        TemporalRecord::plain_date(IsoDate{2024, 2, 29}),
        TemporalRecord::plain_time(IsoTime{12, 30, 15, 1, 2, 3}),
        TemporalRecord::plain_date_time(IsoDateTime{IsoDate{2024, 2, 29}, IsoTime{12, 30, 15, 1, 2, 3}}),
        TemporalRecord::plain_year_month(IsoDate{2024, 2, 1}),
        TemporalRecord::plain_month_day(IsoDate{1972, 2, 29}),
        TemporalRecord::duration(DurationRecord{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
        TemporalRecord::instant(InstantRecord{-k_epoch_ns_limit}),
        TemporalRecord::zoned_date_time(ZonedDateTimeRecord{5, TimeZone{TimeZoneKind::FixedOffset, 330}}),
    };
    std::vector<JsValue> objects;
    for (const TemporalRecord& record : records) objects.push_back(temporal_object(record));
    for (const CheckRow& check : k_checks) {
        for (std::size_t i = 0; i < objects.size(); ++i) {
            SCOPED_TRACE(check.message + std::string(" on kind ") + std::to_string(i));
            const bool matches = records[i].kind() == check.kind;
            EXPECT_EQ(check.run(interp, objects[i]), matches ? "ok" : check.message);
        }
    }
    // The payload comes back whole.
    EXPECT_EQ(*this_plain_date(interp, objects[0]), (IsoDate{2024, 2, 29}));
    EXPECT_EQ(*this_plain_time(interp, objects[1]), (IsoTime{12, 30, 15, 1, 2, 3}));
    EXPECT_EQ(this_plain_date_time(interp, objects[2])->time.nanosecond, 3);
    EXPECT_EQ(this_plain_year_month(interp, objects[3])->day, 1);
    EXPECT_EQ(this_plain_month_day(interp, objects[4])->year, 1972);
    EXPECT_EQ(this_duration(interp, objects[5])->nanoseconds, 10);
    EXPECT_EQ(*this_instant(interp, objects[6]), -k_epoch_ns_limit);
    EXPECT_EQ(this_zoned_date_time(interp, objects[7])->time_zone, (TimeZone{TimeZoneKind::FixedOffset, 330}));
}

TEST_F(TemporalReceiverChecks, AnythingElseIsRefusedWithoutReadingIt) {
    const JsValue plain_date = temporal_object(TemporalRecord::plain_date(IsoDate{}));
    // A date object, a plain object with a getter that would log, an
    // object whose prototype is a Temporal object, a function, primitives.
    const ObjId date = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    interp.objects.set_kind(date, ObjectKind{ObjectKind::Date{0}});
    const JsValue with_getter = new_object();
    define(with_getter, "year", Property::accessor(native(testing::natives::return_42), std::nullopt, true, true));
    const ObjId inheriting = interp.objects.alloc_object(plain_date.as_object());
    const JsValue others[] = {
        JsValue::undefined(), JsValue::null(),         JsValue::number(1),   JsValue::string("2024-01-01"),
        JsValue::object(date), with_getter,            JsValue::object(inheriting),
        native(testing::natives::return_42),
    };
    for (const CheckRow& check : k_checks) {
        for (const JsValue& value : others) {
            SCOPED_TRACE(check.message + std::string(" on ") + interp.display_value(value, false, 0));
            EXPECT_EQ(check.run(interp, value), check.message);
        }
    }
    EXPECT_TRUE(take_log().empty());
}

// A broken index is no script input: it ends the run (the failure unwinds
// to the run's entry), it is never a TypeError a script could catch.
TEST_F(TemporalReceiverChecks, AnIndexWithoutARecordIsAnInternalFault) {
    const ObjId broken = interp.objects.alloc_object(interp.intrinsics.object_prototype);
    interp.objects.set_kind(broken, ObjectKind{ObjectKind::Temporal{7}});
    EXPECT_THROW((void)this_plain_date(interp, JsValue::object(broken)), InvariantFailure);
}

}  // namespace
}  // namespace js
