// ArrayBuffer: allocation under the two limits, resizing, transfer, slice,
// the getters and the realm step.

#include "builtins/array_buffer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "interpreter/construct.hpp"
#include "interpreter/function_record.hpp"
#include "interpreter/integer_conversions.hpp"
#include "interpreter/realm_support.hpp"
#include "runtime/buffers.hpp"
#include "base/every_run_code.hpp"

namespace js {

namespace {

// An argument that was not passed gives nullopt, while an explicit undefined comes back as an
// engaged optional holding undefined. Callers that treat the two alike must test for both, as
// array_buffer_transfer does.
std::optional<JsValue> optional_arg(std::span<const JsValue> args, std::size_t i) {
    if (i < args.size()) return args[i];
    return std::nullopt;
}

// The buffer `value` is, when it is an ArrayBuffer object.
ArrayBufferData* buffer_of(Interpreter& interp, const JsValue& value) {
    // as_object does not check the kind itself, so this test has to come first. A function value
    // is turned away here too, although is_object_like accepts it.
    if (!value.is_object()) return nullptr;
    return interp.objects.kind_if<ArrayBufferData>(value.as_object());
}

// Tests the budget for `bytes` more. The test comes before the allocation
// it pays for, so a refused request never touches memory; the counter
// saturates instead of wrapping.
JsExpected<void> test_budget(const Interpreter& interp, std::uint64_t bytes) {
    // Only a test: the counter stays as it is until charge_budget runs. A total equal to the limit
    // passes; with a limit of 100 and 60 bytes used, 40 more are allowed and 41 are refused.
    std::uint64_t total = 0;
    if (__builtin_add_overflow(interp.buffer_bytes, bytes, &total)) total = UINT64_MAX;
    if (total > interp.buffer_limit) return fatal_error(std::string(k_buffer_limit_message));
    return {};
}

// Called after the store has made or grown the buffer, so a request that fails on the way uses up
// none of the budget. On overflow the builtin has already stored the wrapped sum, which is why the
// counter is then overwritten with the maximum.
void charge_budget(Interpreter& interp, std::uint64_t bytes) {
    if (__builtin_add_overflow(interp.buffer_bytes, bytes, &interp.buffer_bytes)) interp.buffer_bytes = UINT64_MAX;
}

// The same completion the store's own InvalidArrayBufferLength error becomes, so script cannot
// tell a length refused here from one the store refused.
std::unexpected<EngineError> invalid_length() {
    return std::unexpected(object_error_completion(ObjectStoreError::InvalidArrayBufferLength));
}

// `pattern` must contain "{}": without it find returns npos and replace throws std::out_of_range.
// Only the first pair is replaced.
std::string method_text(std::string_view pattern, std::string_view method) {
    std::string text(pattern);
    text.replace(text.find("{}"), 2, method);
    return text;
}

// slice's positions, converted without running script: relative to `length`
// from the end when negative, clamped to 0 ... length.
std::uint64_t slice_position(const std::optional<JsValue>& value, std::uint64_t length) {
    // With length 10, -3 gives 7, -12 gives 0, 4 gives 4 and 25 gives 10. The clamping is done on
    // doubles, before the cast, because converting an infinite or out-of-range double to an
    // integer is undefined behaviour.
    const double relative = primitive_to_integer_or_infinity(value);
    const auto whole = static_cast<double>(length);
    if (relative < 0) return relative + whole <= 0 ? 0 : static_cast<std::uint64_t>(relative + whole);
    return relative >= whole ? length : static_cast<std::uint64_t>(relative);
}

// The getters' receiver: TypeError "get ArrayBuffer.prototype.{name}
// called on a non-object" or "... on a non-ArrayBuffer".
JsExpected<ArrayBufferData*> getter_receiver(Interpreter& interp, const JsValue& this_value, std::string_view name) {
    // Both messages share this prefix. A function passes the first test, being object-like, and
    // then fails the second, so it is reported as a non-ArrayBuffer. The returned pointer refers
    // to the store's own data; the getters read it at once and do not keep it.
    const std::string prefix = "get ArrayBuffer.prototype." + std::string(name) + " called on a non-";
    if (!is_object_like(this_value)) return type_error(prefix + "object");
    ArrayBufferData* data = buffer_of(interp, this_value);
    if (!data) return type_error(prefix + "ArrayBuffer");
    return data;
}

}  // namespace

JsExpected<ObjId> allocate_array_buffer(Interpreter& interp, std::uint64_t byte_length) {
    // The store's cap first (a catchable RangeError), then the budget.
    if (byte_length > k_max_array_buffer_bytes) return invalid_length();
    // An early return here or from the work charge leaves buffer_bytes unchanged, since the charge
    // is made only after the store has succeeded.
    JS_TRY(test_budget(interp, byte_length));
    // The bytes are zeroed as they are made.
    JS_TRY(interp.charge_work(byte_length, k_bytes_per_step));
    StoreResult<ObjId> made = interp.objects.alloc_array_buffer(interp.intrinsics.array_buffer_prototype, byte_length);
    if (!made) return std::unexpected(object_error_completion(made.error()));
    charge_budget(interp, byte_length);
    return *made;
}

JsExpected<ObjId> allocate_resizable_array_buffer(Interpreter& interp, std::uint64_t byte_length,
                                                  std::uint64_t max_byte_length) {
    // Together the two tests also bound the initial length, because byte_length <= max_byte_length
    // <= the cap; that is why byte_length needs no cap test of its own. A length of 8 with a
    // maximum of 4 is refused.
    if (max_byte_length < byte_length || max_byte_length > k_max_array_buffer_bytes) return invalid_length();
    JS_TRY(test_budget(interp, byte_length));
    JS_TRY(interp.charge_work(byte_length, k_bytes_per_step));
    // The store is told the maximum, but the budget sees only byte_length. The bytes up to the
    // maximum are paid for later, when array_buffer_resize_accounting grows the buffer.
    StoreResult<ObjId> made = interp.objects.alloc_resizable_array_buffer(interp.intrinsics.array_buffer_prototype,
                                                                         byte_length, max_byte_length);
    if (!made) return std::unexpected(object_error_completion(made.error()));
    charge_budget(interp, byte_length);
    return *made;
}

// The caller must already have ruled out a detached buffer and a length above the maximum, as
// array_buffer_resize does; neither is tested here.
JsExpected<void> array_buffer_resize_accounting(Interpreter& interp, ObjId buffer, std::uint64_t new_length) {
    const std::vector<std::uint8_t>* bytes = array_buffer_data(interp.objects, buffer);
    const std::uint64_t current = bytes ? bytes->size() : 0;
    // Going from 10 to 16 bytes is a growth of 6, and from 16 to 10 a growth of 0, where the plain
    // unsigned difference would wrap. As shrinking refunds nothing, 100 to 10 and back to 100
    // charges another 90.
    const std::uint64_t growth = new_length > current ? new_length - current : 0;
    JS_TRY(test_budget(interp, growth));
    // Growing zeroes the new bytes and may move the old ones; shrinking
    // moves the kept ones to a smaller block.
    JS_TRY(interp.charge_work(new_length, k_bytes_per_step));
    // Memory the machine cannot give leaves the buffer as it was.
    if (!interp.objects.resize_array_buffer(buffer, new_length) && growth > 0) return invalid_length();
    charge_budget(interp, growth);
    return {};
}

// Every step that can fail comes before the source is emptied, so an error from the conversion,
// the allocation or the work charge leaves the source's bytes in place and does not detach it
// here.
JsResult array_buffer_transfer(Interpreter& interp, const JsValue& this_value, const std::optional<JsValue>& new_length,
                               PreserveResizability preserve, std::string_view method) {
    if (!is_object_like(this_value))
        return type_error(method_text("ArrayBuffer.prototype.{} called on a non-object", method));
    if (!buffer_of(interp, this_value))
        return type_error(method_text("ArrayBuffer.prototype.{} called on a non-ArrayBuffer", method));
    const ObjId source = this_value.as_object();
    std::uint64_t length = 0;
    // An explicit undefined means the same as no argument: keep the source's current length.
    if (new_length && !new_length->is_undefined()) {
        length = JS_TRY(to_index(interp, new_length));
    } else {
        length = *array_buffer_byte_length(interp.objects, source);
    }
    // The conversion may have run script: look at the buffer again.
    const ArrayBufferData* data = interp.objects.kind_if<ArrayBufferData>(source);
    // Tested after the conversion, so an error thrown while converting the new length is reported
    // ahead of the detached error, and a buffer detached by that conversion is caught as well.
    if (data->detached)
        return type_error(method_text("ArrayBuffer.prototype.{} called on a detached ArrayBuffer", method));
    // Copied out of the record, so that nothing read through `data` is needed once the allocation
    // below has added an object to the store.
    const std::optional<std::uint64_t> maximum = data->max_byte_length;
    // A requested length above the kept maximum fails in the resizable allocation: with a maximum
    // of 16, transfer(32) is a RangeError, while transferToFixedLength(32) drops the maximum and
    // is held only to the general limits.
    const ObjId target = preserve == PreserveResizability::Yes && maximum
                             ? JS_TRY(allocate_resizable_array_buffer(interp, length, *maximum))
                             : JS_TRY(allocate_array_buffer(interp, length));
    // Both pointers are looked up after the allocation rather than carried across it.
    ArrayBufferData* from = interp.objects.kind_if<ArrayBufferData>(source);
    ArrayBufferData* to = interp.objects.kind_if<ArrayBufferData>(target);
    // Moving 8 bytes into 16 copies 8 and leaves the other 8 zero from the allocation; moving 16
    // into 4 copies the first 4 and drops the rest.
    const std::size_t copied = std::min<std::size_t>(from->bytes.size(), to->bytes.size());
    JS_TRY(interp.charge_work(copied, k_bytes_per_step));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (copied > 0) std::memcpy(to->bytes.data(), from->bytes.data(), copied);
    // Detached: no bytes kept, the maximum stays (the buffer still counts as
    // resizable).
    std::vector<std::uint8_t>().swap(from->bytes);
    // Having no bytes does not mark a buffer as detached, since a zero-length buffer is valid; the
    // methods and getters go by this flag.
    from->detached = true;
    return JsValue::object(target);
}

JsExpected<std::optional<std::uint64_t>> get_max_byte_length_option(Interpreter& interp,
                                                                    const std::optional<JsValue>& options) {
    // A second argument that is a primitive, null included, is ignored rather than rejected, and
    // the buffer becomes fixed-length. A function counts as an options object.
    if (!options || !is_object_like(*options)) return std::optional<std::uint64_t>();
    // The read can run a getter and the conversion below can run script too, so callers must do
    // this before they hold pointers into the store.
    JsValue maximum = JS_TRY(interp.get_v(*options, "maxByteLength"));
    if (maximum.is_undefined()) return std::optional<std::uint64_t>();
    return std::optional<std::uint64_t>(JS_TRY(to_index(interp, maximum)));
}

JsResult construct_array_buffer(Interpreter& interp, std::uint32_t, std::span<const JsValue> args,
                                std::uint32_t new_target) {
    // The order is visible to script: first the length is converted, then the option is read, then
    // the prototype is looked up on new_target. Allocation comes last, so an error in any of these
    // steps charges nothing to the budget.
    const std::uint64_t byte_length = JS_TRY(to_index(interp, argument(args, 0)));
    const std::optional<std::uint64_t> maximum = JS_TRY(get_max_byte_length_option(interp, optional_arg(args, 1)));
    const std::optional<ObjId> fallback = interp.intrinsics.array_buffer_prototype;
    const std::optional<ObjId> prototype = JS_TRY(get_prototype_from_constructor(interp, new_target, fallback));
    const ObjId buffer = maximum ? JS_TRY(allocate_resizable_array_buffer(interp, byte_length, *maximum))
                                 : JS_TRY(allocate_array_buffer(interp, byte_length));
    // The allocators set the intrinsic prototype, so the record is touched only when new_target
    // supplied another one, as for a class that extends ArrayBuffer.
    if (prototype != fallback) interp.objects.record(buffer).prototype = prototype;
    return JsValue::object(buffer);
}

JsResult array_buffer_constructor(Interpreter&, JsValue, std::span<const JsValue>) {
    return type_error("Constructor ArrayBuffer requires 'new'");
}

// Anything that is not an object, a missing argument or a function included, answers false instead
// of throwing.
JsResult array_buffer_is_view(Interpreter& interp, JsValue, std::span<const JsValue> args) {
    const JsValue value = argument(args, 0);
    if (!value.is_object()) return JsValue::boolean(false);
    const ObjectRecord& record = interp.objects.record(value.as_object());
    return JsValue::boolean(record.kind_if<TypedArrayData>() != nullptr || record.kind_if<DataViewData>() != nullptr);
}

JsResult array_buffer_slice(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    const ArrayBufferData* data = buffer_of(interp, this_value);
    if (!data) return type_error("ArrayBuffer.prototype.slice called on a non-ArrayBuffer");
    if (data->detached) return type_error("ArrayBuffer.prototype.slice called on a detached ArrayBuffer");
    const ObjId source = this_value.as_object();
    const std::uint64_t length = data->bytes.size();
    const std::uint64_t first = slice_position(optional_arg(args, 0), length);
    // A missing or undefined end means the end of the buffer, so it must not go through the number
    // conversion like the start does.
    const std::uint64_t final =
        args.size() >= 2 && !args[1].is_undefined() ? slice_position(args[1], length) : length;
    // A start at or past the end gives an empty result: slice(6, 2) on 10 bytes would otherwise
    // wrap to a huge unsigned count.
    const std::uint64_t count = final > first ? final - first : 0;
    // The result is fixed-length even when the source is resizable. Its bytes count against the
    // budget like those of any new buffer, and as work twice: once for the zeroing and once for
    // the copy below.
    const ObjId result = JS_TRY(allocate_array_buffer(interp, count));
    // No script ran since the positions were taken; the test keeps the copy
    // inside the source whatever happens to it.
    const std::vector<std::uint8_t>* from = array_buffer_data(interp.objects, source);
    // `final` is first + count, so a source at least that long contains the whole range.
    if (count > 0 && from && from->size() >= final) {
        JS_TRY(interp.charge_work(count, k_bytes_per_step));
        std::vector<std::uint8_t>& to = *array_buffer_data(interp.objects, result);
        std::memcpy(to.data(), from->data() + first, count);
    }
    return JsValue::object(result);
}

JsResult array_buffer_resize(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    if (!is_object_like(this_value)) return type_error("ArrayBuffer.prototype.resize called on a non-object");
    const ArrayBufferData* data = buffer_of(interp, this_value);
    // A fixed-length buffer and an object that is no buffer at all get the same message.
    if (!data || !data->max_byte_length)
        return type_error("ArrayBuffer.prototype.resize called on a non-resizable ArrayBuffer");
    const ObjId buffer = this_value.as_object();
    // The conversion can run script that detaches or resizes this buffer, so the record is fetched
    // again below and the detached test waits until then.
    const std::uint64_t new_length = JS_TRY(to_index(interp, optional_arg(args, 0)));
    data = interp.objects.kind_if<ArrayBufferData>(buffer);
    if (data->detached) return type_error("ArrayBuffer.prototype.resize called on a detached ArrayBuffer");
    // The maximum can be dereferenced because it was present above and detaching keeps it. With a
    // maximum of 16, 16 is accepted and 17 is a RangeError.
    if (new_length > *data->max_byte_length)
        return range_error("resize newLength exceeds the ArrayBuffer's maxByteLength");
    JS_TRY(array_buffer_resize_accounting(interp, buffer, new_length));
    return JsValue::undefined();
}

JsResult array_buffer_transfer_method(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return array_buffer_transfer(interp, this_value, optional_arg(args, 0), PreserveResizability::Yes, "transfer");
}

// Differs from transfer only in passing No, which makes the result fixed-length whatever the
// source was.
JsResult array_buffer_transfer_to_fixed_length(Interpreter& interp, JsValue this_value, std::span<const JsValue> args) {
    return array_buffer_transfer(interp, this_value, optional_arg(args, 0), PreserveResizability::No,
                                 "transferToFixedLength");
}

JsResult array_buffer_byte_length_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ArrayBufferData* data = JS_TRY(getter_receiver(interp, this_value, "byteLength"));
    return JsValue::number(data->detached ? 0 : static_cast<double>(data->bytes.size()));
}

JsResult array_buffer_max_byte_length_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ArrayBufferData* data = JS_TRY(getter_receiver(interp, this_value, "maxByteLength"));
    // Needed because transfer leaves the maximum in place; without this test a detached resizable
    // buffer would still report its old maximum.
    if (data->detached) return JsValue::number(0);
    // A fixed-length buffer answers its own length: 8 bytes give 8, while 8 bytes with a maximum
    // of 16 give 16.
    return JsValue::number(static_cast<double>(data->max_byte_length.value_or(data->bytes.size())));
}

JsResult array_buffer_resizable_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ArrayBufferData* data = JS_TRY(getter_receiver(interp, this_value, "resizable"));
    // Goes by the maximum alone, so the answer stays true for a resizable buffer after it has been
    // detached.
    return JsValue::boolean(data->max_byte_length.has_value());
}

JsResult array_buffer_detached_getter(Interpreter& interp, JsValue this_value, std::span<const JsValue>) {
    const ArrayBufferData* data = JS_TRY(getter_receiver(interp, this_value, "detached"));
    return JsValue::boolean(data->detached);
}

VARN_EVERY_RUN void init_array_buffer(Interpreter& interp) {
    Intrinsics& in = interp.intrinsics;
    // The set-up made the prototype before this step; a bare interpreter
    // gets it here.
    if (!in.array_buffer_prototype) in.array_buffer_prototype = realm::make_plain_object(interp, in.object_prototype);
    const ObjId prototype = *in.array_buffer_prototype;
    realm::define_getter(interp, prototype, "byteLength", array_buffer_byte_length_getter);
    realm::define_getter(interp, prototype, "maxByteLength", array_buffer_max_byte_length_getter);
    realm::define_getter(interp, prototype, "resizable", array_buffer_resizable_getter);
    realm::define_getter(interp, prototype, "detached", array_buffer_detached_getter);
    constexpr realm::NativeSpec k_methods[] = {
        {"slice", array_buffer_slice, 2},
        {"resize", array_buffer_resize, 1},
        {"transfer", array_buffer_transfer_method, 0},
        {"transferToFixedLength", array_buffer_transfer_to_fixed_length, 0},
    };
    realm::define_methods(interp, prototype, k_methods);
    realm::define_symbol_value(interp, prototype, WellKnownSymbol::ToStringTag, JsValue::string("ArrayBuffer"));

    // Plain calls reach array_buffer_constructor, which just throws; `new` goes to
    // construct_array_buffer, tied to the same function index by the registration below. Both are
    // needed for the constructor to behave correctly.
    const std::uint32_t constructor = realm::make_native(interp, array_buffer_constructor, "ArrayBuffer", 1);
    in.array_buffer_constructor = constructor;
    register_builtin_construct(interp, constructor, construct_array_buffer);
    const ObjId constructor_object = realm::function_object_of(interp, constructor);
    // Configurable, unlike the other constructors' "prototype".
    realm::define_value(interp, constructor_object, "prototype", JsValue::object(prototype), realm::Attributes::C);
    // Closes the loop between the two objects: the constructor's "prototype" leads to this object,
    // and its "constructor" leads back.
    realm::define_value(interp, prototype, "constructor", JsValue::function(constructor));
    realm::define_method(interp, constructor_object, "isView", array_buffer_is_view, 1);
    realm::declare_global(interp, "ArrayBuffer", JsValue::function(constructor));
}

}  // namespace js
