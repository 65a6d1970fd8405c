/*
 * Exercises array buffers, resizable buffers and the views over them directly on an ObjectStore,
 * with no interpreter involved. The store hands out ids, and a view refers to its buffer by id, so
 * resizing or detaching the buffer changes what later queries on the view answer without touching
 * the view itself. The tests therefore follow one pattern: allocate a buffer, allocate a view over
 * it, change the buffer, then ask for lengths, index validity or elements again.
 */
#include "runtime/buffers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace js {
namespace {

// Puts a buffer into the detached state by editing its record: the bytes go and the flag is set,
// while max_byte_length stays, so a resizable buffer still counts as resizable afterwards. The id
// must name an array buffer, since the pointer is used without a check.
void detach(ObjectStore& store, ObjId buffer) {
    ArrayBufferData* data = store.kind_if<ArrayBufferData>(buffer);
    data->bytes.clear();
    data->bytes.shrink_to_fit();
    data->detached = true;
}

TEST(Buffers, AllocationLimits) {
    ObjectStore store;
    // The limit is 0x40000000 bytes (1 GiB) and is inclusive; this asks for one byte more.
    StoreResult<ObjId> over = store.alloc_array_buffer(std::nullopt, 0x40000001);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), ObjectStoreError::InvalidArrayBufferLength);
    EXPECT_EQ(store.size(), 0u);  // nothing allocated

    StoreResult<ObjId> small = store.alloc_array_buffer(std::nullopt, 16);
    ASSERT_TRUE(small.has_value());
    const ArrayBufferData* data = store.kind_if<ArrayBufferData>(*small);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->bytes, std::vector<std::uint8_t>(16, 0));
    EXPECT_FALSE(data->max_byte_length.has_value());
    EXPECT_FALSE(data->detached);
    // The numeric tag is pinned as well as the type, so reordering the record kinds shows up here.
    EXPECT_EQ(store.record(*small).kind->tag(), 17u);

    struct Row {
        std::uint64_t length;
        std::uint64_t maximum;
        bool ok;
    };
    // The length may equal the maximum but not exceed it, and the maximum has the 1 GiB limit of
    // its own even when the length is 0.
    const Row rows[] = {
        {8, 4, false},
        {0, 0x40000000, true},
        {0, 0x40000001, false},
        {4, 4, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.length) + " / " + std::to_string(row.maximum));
        // Earlier rows that succeeded have already grown the store, so a refusal is measured
        // against the size just before this call instead of zero.
        std::size_t before = store.size();
        StoreResult<ObjId> buffer = store.alloc_resizable_array_buffer(std::nullopt, row.length, row.maximum);
        ASSERT_EQ(buffer.has_value(), row.ok);
        if (!buffer) {
            EXPECT_EQ(buffer.error(), ObjectStoreError::InvalidArrayBufferLength);
            EXPECT_EQ(store.size(), before);
            continue;
        }
        const ArrayBufferData* resizable = store.kind_if<ArrayBufferData>(*buffer);
        // Storage follows the current length and not the maximum: the row 0 / 0x40000000 holds no
        // bytes at all.
        EXPECT_EQ(resizable->bytes.size(), row.length);
        EXPECT_EQ(resizable->max_byte_length, row.maximum);
    }
}

TEST(Buffers, LargestBuffer) {
    ObjectStore store;
    // The bytes are really held in a vector, so this test needs 1 GiB of memory on the machine
    // that runs it.
    StoreResult<ObjId> largest = store.alloc_array_buffer(std::nullopt, 0x40000000);
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(store.kind_if<ArrayBufferData>(*largest)->bytes.size(), 0x40000000u);
}

TEST(Buffers, Resize) {
    ObjectStore store;
    ObjId fixed = store.alloc_array_buffer(std::nullopt, 4).value();
    // A buffer allocated without a maximum refuses every change tried here by returning false, and
    // its bytes stay as they were.
    EXPECT_FALSE(store.resize_array_buffer(fixed, 8));
    EXPECT_EQ(store.kind_if<ArrayBufferData>(fixed)->bytes.size(), 4u);

    ObjId resizable = store.alloc_resizable_array_buffer(std::nullopt, 4, 8).value();
    store.kind_if<ArrayBufferData>(resizable)->bytes = {1, 2, 3, 4};
    ASSERT_TRUE(store.resize_array_buffer(resizable, 8));
    EXPECT_EQ(store.kind_if<ArrayBufferData>(resizable)->bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_FALSE(store.resize_array_buffer(resizable, 9));  // beyond its maximum
    ASSERT_TRUE(store.resize_array_buffer(resizable, 2));
    EXPECT_EQ(store.kind_if<ArrayBufferData>(resizable)->bytes, (std::vector<std::uint8_t>{1, 2}));
    // Growing back from 2 to 3 bytes gives 0 and not the earlier 3: bytes cut off by a shrink are
    // lost, and regrown space is zeroed.
    ASSERT_TRUE(store.resize_array_buffer(resizable, 3));
    EXPECT_EQ(store.kind_if<ArrayBufferData>(resizable)->bytes, (std::vector<std::uint8_t>{1, 2, 0}));

    detach(store, resizable);
    // 4 is within the maximum of 8, so it is the detached state alone that causes the refusal.
    EXPECT_FALSE(store.resize_array_buffer(resizable, 4));
    EXPECT_TRUE(store.kind_if<ArrayBufferData>(resizable)->bytes.empty());

    ObjId plain = store.alloc_object(std::nullopt);
    EXPECT_FALSE(store.resize_array_buffer(plain, 4));
}

TEST(Buffers, LengthTrackingViews) {
    struct Row {
        const char* name;
        std::uint64_t buffer_bytes;
        bool detached;
        std::uint64_t length;
    };
    // The view starts at byte 4 and has 4-byte elements, so its length is the whole part of (bytes
    // - 4) / 4: 10 bytes give 1 and 12 give 2. With 3 bytes the unsigned difference 3 - 4 would
    // wrap to a huge number, so that case must be recognised before subtracting.
    const Row rows[] = {
        {"10 bytes", 10, false, 1},
        {"12 bytes", 12, false, 2},
        {"4 bytes: offset at the end", 4, false, 0},
        {"3 bytes: offset past the end", 3, false, 0},
        {"detached", 10, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectStore store;
        ObjId buffer = store.alloc_resizable_array_buffer(std::nullopt, row.buffer_bytes, 64).value();
        // Passing no length is what makes the view track its buffer.
        ObjId view = store.alloc_typed_array(std::nullopt, buffer, 4, std::nullopt, ElementKind::Int32);
        if (row.detached) detach(store, buffer);
        TypedArrayView answered = store.typed_array_view(view);
        EXPECT_TRUE(answered.is_typed_array());
        EXPECT_EQ(answered.length, row.length);
        // Offset, buffer and element kind are stored values and are answered unchanged even when
        // the view is detached or past the end; only the length drops to 0.
        EXPECT_EQ(answered.byte_offset, 4u);
        EXPECT_EQ(answered.buffer, buffer);
        EXPECT_EQ(answered.element_kind, ElementKind::Int32);
        EXPECT_EQ(typed_array_length(store, view), row.length);
    }
}

TEST(Buffers, LengthTrackingViewFollowsResize) {
    ObjectStore store;
    ObjId buffer = store.alloc_resizable_array_buffer(std::nullopt, 8, 64).value();
    ObjId view = store.alloc_typed_array(std::nullopt, buffer, 0, std::nullopt, ElementKind::Uint16);
    EXPECT_EQ(typed_array_length(store, view), 4u);
    // 21 bytes hold ten Uint16 elements and one spare byte, which does not count, so 9 is the last
    // valid index.
    ASSERT_TRUE(store.resize_array_buffer(buffer, 21));
    EXPECT_EQ(typed_array_length(store, view), 10u);
    EXPECT_TRUE(is_valid_integer_index(store, view, 9));
    EXPECT_FALSE(is_valid_integer_index(store, view, 10));
}

TEST(Buffers, FixedViewOutOfBounds) {
    ObjectStore store;
    ObjId buffer = store.alloc_resizable_array_buffer(std::nullopt, 16, 32).value();
    ObjId view = store.alloc_typed_array(std::nullopt, buffer, 0, 2, ElementKind::Float64);
    EXPECT_TRUE(is_valid_integer_index(store, view, 1));
    // The view needs 2 * 8 = 16 bytes. With 8 left, element 0 would still fit, yet a fixed view
    // that no longer fits is out of bounds as a whole, so index 0 is refused too.
    ASSERT_TRUE(store.resize_array_buffer(buffer, 8));
    EXPECT_FALSE(is_valid_integer_index(store, view, 0));
    EXPECT_FALSE(is_valid_integer_index(store, view, 1));
    EXPECT_EQ(typed_array_length(store, view), 0u);
    EXPECT_EQ(store.typed_array_view(view).length, 2u);  // the stored length
    // Being out of bounds is worked out on each query and not recorded, so growing the buffer
    // brings the view back.
    ASSERT_TRUE(store.resize_array_buffer(buffer, 16));
    EXPECT_TRUE(is_valid_integer_index(store, view, 1));
}

TEST(Buffers, ValidIntegerIndex) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double index;
        bool valid;
    };
    // The view has two elements, so only 0 and 1 are valid. Negative zero compares equal to 0.0
    // but must be refused, which takes a look at the sign bit. The infinities, 1e300 and NaN have
    // to be ruled out before a conversion to an integer, which C++ leaves undefined for values
    // that do not fit.
    const Row rows[] = {
        {0.0, true},   {-0.0, false}, {1.0, true},   {2.0, false}, {1.5, false},       {-1.0, false},
        {std::nan(""), false},        {inf, false},  {-inf, false}, {1e300, false}, {9007199254740992.0, false},
    };
    ObjectStore store;
    ObjId buffer = store.alloc_array_buffer(std::nullopt, 2).value();
    ObjId view = store.alloc_typed_array(std::nullopt, buffer, 0, 2, ElementKind::Uint8);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(is_valid_integer_index(store, view, row.index), row.valid);
    }
    ObjId plain = store.alloc_object(std::nullopt);
    EXPECT_FALSE(is_valid_integer_index(store, plain, 0));
    EXPECT_FALSE(store.typed_array_view(plain).is_typed_array());
    EXPECT_EQ(store.typed_array_view(plain).element_kind, k_no_element_kind);
    detach(store, buffer);
    EXPECT_FALSE(is_valid_integer_index(store, view, 0));
    EXPECT_EQ(store.typed_array_view(view).length, 2u);  // fixed: the stored length
}

TEST(Buffers, ElementReadsAndWrites) {
    ObjectStore store;
    ObjId buffer = store.alloc_array_buffer(std::nullopt, 8).value();
    // The byte position is offset + index * size = 2 + 1 * 1 = 3, and 300 wraps modulo 256 to 44.
    write_buffer_element(store, buffer, 2, ElementKind::Int8, 1, NumericValue{300.0});
    EXPECT_EQ(store.kind_if<ArrayBufferData>(buffer)->bytes[3], 44);
    EXPECT_EQ(std::get<double>(*read_buffer_element(store, buffer, 2, ElementKind::Int8, 1)), 44);

    // Element 1 starts at byte 4, and the expected 4, 3, 2, 1 fixes little-endian storage.
    write_buffer_element(store, buffer, 0, ElementKind::Uint32, 1, NumericValue{double{0x01020304}});
    const std::vector<std::uint8_t>& bytes = store.kind_if<ArrayBufferData>(buffer)->bytes;
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end())), (std::vector<std::uint8_t>{4, 3, 2, 1}));

    // This fills all 8 bytes with nonzero data, so the zeros expected below cannot come from a
    // buffer that was still blank.
    write_buffer_element(store, buffer, 0, ElementKind::BigInt64, 0, NumericValue{BigInt::from_i64(-2)});
    EXPECT_EQ(std::get<BigInt>(*read_buffer_element(store, buffer, 0, ElementKind::BigInt64, 0)), BigInt::from_i64(-2));

    // Past the end: nothing written, zero read; an overflowing index too.
    write_buffer_element(store, buffer, 0, ElementKind::Float64, 1, NumericValue{1.0});
    // In 64 bits 8 + (2^64 - 1) wraps to 7, a byte inside the buffer, so a bounds check on the
    // wrapped sum would let this write through.
    write_buffer_element(store, buffer, 8, ElementKind::Uint8, ~std::uint64_t{0}, NumericValue{1.0});
    EXPECT_EQ(std::get<double>(*read_buffer_element(store, buffer, 0, ElementKind::Float64, 1)), 0);
    // The index is 2^62 - 1; times 8 it wraps to 2^64 - 8, and with the offset 1 and the width 8
    // the end wraps to 1, which looks in range unless overflow is detected.
    EXPECT_EQ(std::get<double>(*read_buffer_element(store, buffer, 1, ElementKind::Float64, ~std::uint64_t{0} / 4)),
              0);

    detach(store, buffer);
    write_buffer_element(store, buffer, 0, ElementKind::Uint8, 0, NumericValue{1.0});
    EXPECT_TRUE(store.kind_if<ArrayBufferData>(buffer)->bytes.empty());
    // A detached buffer gives no value, unlike an index past the end, which reads as zero; callers
    // can tell the two apart.
    EXPECT_FALSE(read_buffer_element(store, buffer, 0, ElementKind::Uint8, 0).has_value());

    ObjId plain = store.alloc_object(std::nullopt);
    write_buffer_element(store, plain, 0, ElementKind::Uint8, 0, NumericValue{1.0});
    EXPECT_FALSE(read_buffer_element(store, plain, 0, ElementKind::Uint8, 0).has_value());
}

// IsTypedArrayOutOfBounds over a resizable buffer of 8 bytes, after it is
// resized (or detached).
TEST(Buffers, OutOfBounds) {
    struct Row {
        const char* name;
        std::uint64_t byte_offset;
        std::optional<std::uint64_t> length;  // Uint16 elements; none: tracking
        std::optional<std::uint64_t> resized;  // none: detached
        bool out;
    };
    // A fixed view is out when offset + length * 2 exceeds the buffer: 2 + 3 * 2 = 8 fits in 8
    // bytes but not in 7, and an empty view at offset 8 still fits. A tracking view is out only
    // when its offset lies beyond the end. Detaching puts either kind out, even with length 0.
    const Row rows[] = {
        {"fixed, fits", 0, 3, 8, false},
        {"fixed, ends at the end", 2, 3, 8, false},
        {"fixed, one byte short", 2, 3, 7, true},
        {"fixed, empty at the end", 8, 0, 8, false},
        {"tracking, offset at the end", 4, std::nullopt, 4, false},
        {"tracking, offset past the end", 4, std::nullopt, 3, true},
        {"fixed, detached", 0, 0, std::nullopt, true},
        {"tracking, detached", 0, std::nullopt, std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectStore store;
        ObjId buffer = store.alloc_resizable_array_buffer(std::nullopt, 8, 8).value();
        ObjId view = store.alloc_typed_array(std::nullopt, buffer, row.byte_offset, row.length, ElementKind::Uint16);
        if (row.resized) {
            ASSERT_TRUE(store.resize_array_buffer(buffer, *row.resized));
        } else {
            detach(store, buffer);
        }
        EXPECT_EQ(is_typed_array_out_of_bounds(store, view), row.out);
        // The check goes one way only: a view can have length 0 and still be in bounds, as the row
        // "fixed, empty at the end" shows.
        if (row.out) {
            EXPECT_EQ(typed_array_length(store, view), 0u);
        }
    }
    ObjectStore store;
    EXPECT_FALSE(is_typed_array_out_of_bounds(store, store.alloc_object(std::nullopt)));
}

TEST(Buffers, BufferQueries) {
    ObjectStore store;
    ObjId fixed = store.alloc_array_buffer(std::nullopt, 3).value();
    ObjId resizable = store.alloc_resizable_array_buffer(std::nullopt, 1, 4).value();
    ObjId plain = store.alloc_object(std::nullopt);
    EXPECT_EQ(array_buffer_byte_length(store, fixed), 3u);
    // No value means the object is not an array buffer, while a detached buffer answers 0 below.
    EXPECT_EQ(array_buffer_byte_length(store, plain), std::nullopt);
    EXPECT_FALSE(array_buffer_is_resizable(store, fixed));
    EXPECT_TRUE(array_buffer_is_resizable(store, resizable));
    EXPECT_EQ(array_buffer_data(store, fixed)->size(), 3u);
    EXPECT_EQ(array_buffer_data(store, plain), nullptr);
    detach(store, resizable);
    EXPECT_EQ(array_buffer_byte_length(store, resizable), 0u);
    EXPECT_TRUE(array_buffer_is_detached(store, resizable));
    EXPECT_TRUE(array_buffer_is_resizable(store, resizable));  // keeps its maximum
    // The data pointer is null for a detached buffer as well as for a plain object, so null alone
    // does not tell which it was.
    EXPECT_EQ(array_buffer_data(store, resizable), nullptr);
    EXPECT_FALSE(array_buffer_is_detached(store, plain));
}

TEST(Buffers, DataViewRecord) {
    ObjectStore store;
    ObjId buffer = store.alloc_array_buffer(std::nullopt, 8).value();
    ObjId view = store.alloc_dataview(std::nullopt, buffer, 2, 4);
    const DataViewData* data = store.kind_if<DataViewData>(view);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->buffer, buffer);
    EXPECT_EQ(data->byte_offset, 2u);
    EXPECT_EQ(data->byte_length, 4u);
    EXPECT_EQ(store.record(view).kind->tag(), 19u);
    // A DataView has its own record kind, and the typed array query answers for it as for any
    // object that is not a typed array.
    EXPECT_FALSE(store.typed_array_view(view).is_typed_array());
}

}  // namespace
}  // namespace js
