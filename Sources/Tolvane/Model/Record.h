/*
 * Builds a constant table for each declared struct, one row per listed member, holding its JSON
 * key, its byte offset and the four functions for its type. decodeRecord, encodeRecord,
 * recordEquals and hashOf pass that table and an untyped pointer to the shared loops in
 * Record.cpp. Those loops call back through readSlot, writeSlot, equalsSlot and hashSlot, which
 * restore the member type and enter the type-driven templates here, so nested records recurse
 * along the same path. The tables never change after compilation, so no mutable state is shared
 * between calls.
 */
#pragma once

// One declaration of a record's fields gives its lenient decoding, encoding, equality and hash:
//
//     struct CLIWarning {
//         std::optional<std::string> code;
//         std::optional<std::string> message;
//         std::optional<std::string> hint;
//     };
//     TOLVANE_RECORD(CLIWarning, code, message, hint)
//
// Field types: std::optional of std::string, bool, double, std::int64_t (read as a lenient integer),
// JSONValue (JSON null is a present null), another record (fails only when not an object),
// std::vector<X> (a lossy list: elements that fail are dropped) and std::map<std::string, X>
// (read strictly: any failing member makes the whole map absent), or a value type with its own
// JSON form (see IsCustomValue).
// A member that is not std::optional is required: when it does not read it takes its default value,
// or the whole record fails when the record declares `static constexpr bool requiredFailsRecord = true`.
// The JSON key is the member name; a trailing underscore is dropped (`default_` reads "default").

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Tolvane/Model/JSONValue.h"
#include "Tolvane/Model/Unicode.h"

namespace tolvane {

// Only one underscore goes, so `x__` gives "x_". The result is a view into the caller's
// characters, not a copy; the macro passes a string literal, so the key stays valid for the whole
// program.
constexpr std::string_view recordKey(std::string_view name) {
    if (!name.empty() && name.back() == '_') name.remove_suffix(1);
    return name;
}

namespace record_detail {

// These traits match exact types only. A const-qualified type does not match, so callers pass the
// plain type, which template deduction from a const reference already yields.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
    using Element = T;
};
template <class T>
struct IsMap : std::false_type {};
// Only std::string keys with the default comparator and allocator match, since JSON object keys
// are strings.
template <class T>
struct IsMap<std::map<std::string, T>> : std::true_type {
    using Value = T;
};

template <class T, class = void>
struct IsRecord : std::false_type {};
// True when a tolvaneRecordFields overload accepts a pointer to T, found through T's own
// namespace. The call is never evaluated; the null pointer only carries the type. The answer is
// fixed the first time it is asked in a source file, so TOLVANE_RECORD must come before any use of
// the type as a record.
template <class T>
struct IsRecord<T, std::void_t<decltype(tolvaneRecordFields(static_cast<const T*>(nullptr)))>> : std::true_type {};

// A value type with its own JSON form (e.g. bytes as Base64 text) declares, next to the type:
//     std::optional<T> tolvaneReadJSON(const T*, const nlohmann::json&);
//     std::expected<nlohmann::json, std::string> tolvaneWriteJSON(const T&);
// plus operator== and std::hash<T>.
template <class T, class = void>
struct IsCustomValue : std::false_type {};
// Only the reading function is looked for. A type that declares it without tolvaneWriteJSON is
// still taken as a custom value, and the gap shows as a compile error once toJSON is compiled for
// it.
template <class T>
struct IsCustomValue<
    T, std::void_t<decltype(tolvaneReadJSON(static_cast<const T*>(nullptr), std::declval<const nlohmann::json&>()))>>
    : std::true_type {};

template <class T, class = void>
struct RequiredFailsRecord : std::false_type {};
// A record that declares the constant as false behaves like one that does not declare it, because
// the value is used and not just its presence.
template <class T>
struct RequiredFailsRecord<T, std::void_t<decltype(T::requiredFailsRecord)>>
    : std::bool_constant<T::requiredFailsRecord> {};

// Order matters: mixing a then b generally differs from b then a. A zero value still changes the
// seed, since the constant is added in every step; an absent optional, which hashes to 0,
// therefore still counts as a position. Unsigned arithmetic wraps, so overflow is well defined.
inline size_t mix(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Whole number of magnitude below 9e15 given as a double: the second chance of a lenient integer.
inline std::optional<std::int64_t> wholeDouble(double x) {
    // 3.0 gives 3, while 3.5, NaN, infinities and 9e15 itself give nothing. The bound lies under
    // 2^53 (9007199254740992), so every accepted double stands for exactly one integer and the
    // cast cannot overflow.
    if (!std::isfinite(x) || x != std::round(x) || std::fabs(x) >= 9e15) return std::nullopt;
    return static_cast<std::int64_t>(x);
}

inline std::optional<std::int64_t> integerLiteral(const nlohmann::json& json) {
    // Unsigned has to be tested first, because is_number_integer is also true for unsigned values
    // and reading those as signed would wrap. The parser stores non-negative literals as unsigned:
    // 9223372036854775807 passes, and 9223372036854775808 gives nothing.
    if (json.is_number_unsigned()) {
        const auto u = json.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    // Reached by negative literals and by signed values that code put into the JSON directly. A
    // floating-point number such as 3.0 is not a literal integer and falls through to nothing.
    if (json.is_number_integer()) return json.get<std::int64_t>();
    return std::nullopt;
}

// What one member type does in a record: read, write, compare and hash the member it is given.
// One table per member type, shared by every record that has a member of that type, so a record
// costs a small array of these rather than its own code per member.
struct FieldOps {
    // `value` is null when the key is absent; false when a required member did not read.
    bool (*read)(void* slot, const nlohmann::json* value);
    // Adds the member to `object` unless it is an absent optional; false with `error` set when it
    // cannot be written.
    bool (*write)(const void* slot, std::string_view key, nlohmann::json& object, std::string& error);
    // Must agree with hash: two members that compare equal here have to hash alike, or unordered
    // containers of records lose entries.
    bool (*equals)(const void* a, const void* b);
    size_t (*hash)(const void* slot);
};

// One row of a record's table. The offset and ops must describe the same member, because the
// functions behind ops cast the computed address without a check; the macro derives both from one
// name to keep them in step.
struct FieldEntry {
    // Points into the string literal made by the macro, so the row owns nothing.
    std::string_view key;
    size_t offset;  // of the member within the record
    const FieldOps* ops;
};

// Describes a whole record to the loops in Record.cpp. It holds a pointer to the rows and not the
// rows themselves, so the array must outlive it; the macro makes both static.
struct RecordTable {
    const FieldEntry* fields;
    size_t count;
    // Applies to members that are not std::optional, since reading an optional member never
    // reports failure.
    bool requiredFailsRecord;
};

// The record-wide loops, compiled once for every record (Record.cpp).
bool readRecordFields(const RecordTable& table, void* record, const nlohmann::json& object);
std::expected<nlohmann::json, std::string> writeRecordFields(const RecordTable& table, const void* record);
bool recordFieldsEqual(const RecordTable& table, const void* a, const void* b);
size_t hashRecordFields(const RecordTable& table, const void* record);

// Fetches the table through the overload the macro generated in the record's namespace. The null
// pointer selects that overload by type and is never dereferenced.
template <class Record>
const RecordTable& recordTable() {
    return tolvaneRecordFields(static_cast<const Record*>(nullptr));
}

}  // namespace record_detail

// Declared ahead because readField calls it with explicit template arguments before its definition
// appears.
template <class T>
std::optional<T> readStrict(const nlohmann::json& json);

// Lenient integer: an integer literal that fits 64 bits, else a whole double below 9e15.
inline std::optional<std::int64_t> readLenientInteger(const nlohmann::json& json) {
    // Rejects strings such as "5" and also booleans, which nlohmann::json does not count as
    // numbers.
    if (!json.is_number()) return std::nullopt;
    if (auto literal = record_detail::integerLiteral(json)) return literal;
    // Takes numbers such as 12.0 that are stored as floating point. An integer literal too large
    // for 64 signed bits also arrives here, but as a double it is far above 9e15 and is refused
    // again.
    return record_detail::wholeDouble(json.get<double>());
}

// Needed before readStrict, which names it for nested records while decodeRecord in turn reaches
// readStrict through the field table.
template <class Record>
std::optional<Record> decodeRecord(const nlohmann::json& json);

// The value of one field of a record, read leniently.
template <class T>
std::optional<T> readField(const nlohmann::json& json) {
    using namespace record_detail;
    // Leniency applies to the member's own level only. An integer member uses the lower 9e15
    // bound, whereas integers inside a list or map are read by readStrict with its wider bound.
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return readLenientInteger(json);
    } else if constexpr (IsVector<T>::value && !std::is_same_v<T, std::string>) {
        using Element = typename IsVector<T>::Element;
        // A value that is not an array makes the whole list fail, which differs from an empty
        // array: that reads as a present, empty list.
        if (!json.is_array()) return std::nullopt;
        T out;
        out.reserve(json.size());
        for (const auto& item : json) {
            // For a list of integers, [1, "x", 3] becomes 1, 3, so positions may shift from those
            // in the JSON. Elements are read strictly, so in a list of lists [[1, 2], [3, "x"]]
            // the second inner list is dropped as a whole and not trimmed to 3.
            if (auto element = readStrict<Element>(item)) out.push_back(std::move(*element));
        }
        return out;
    } else {
        return readStrict<T>(json);
    }
}

// A value by the decoder's plain rules: no element or member is dropped; records inside still read
// leniently (they fail only when they are not objects).
template <class T>
std::optional<T> readStrict(const nlohmann::json& json) {
    using namespace record_detail;
    if constexpr (std::is_same_v<T, std::string>) {
        if (!json.is_string()) return std::nullopt;
        // Borrows the stored string by reference, so the text is copied once, into the result.
        return json.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!json.is_boolean()) return std::nullopt;
        return json.get<bool>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!json.is_number()) return std::nullopt;
        // Integer literals are accepted and converted, so 5 reads as 5.0; integers beyond 2^53 may
        // be rounded.
        return json.get<double>();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        if (!json.is_number()) return std::nullopt;
        if (auto literal = integerLiteral(json)) return literal;
        const double x = json.get<double>();
        // The bound is just under 2^63 (about 9.223e18), which keeps the cast in range. It is
        // wider than the one for a lenient integer: 9.1e18 written as a floating-point number is
        // accepted here but not by readLenientInteger.
        if (!std::isfinite(x) || x != std::round(x) || std::fabs(x) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(x);
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        return JSONValue::fromJSON(json);
    } else if constexpr (IsVector<T>::value) {
        if (!json.is_array()) return std::nullopt;
        T out;
        out.reserve(json.size());
        for (const auto& item : json) {
            auto element = readStrict<typename IsVector<T>::Element>(item);
            // One bad element ends the whole list, in contrast to the list branch of readField.
            // This path is taken for lists inside lists or maps and for a list passed straight to
            // fromJSON.
            if (!element) return std::nullopt;
            out.push_back(std::move(*element));
        }
        return out;
    } else if constexpr (IsMap<T>::value) {
        if (!json.is_object()) return std::nullopt;
        T out;
        for (const auto& [key, item] : json.items()) {
            auto value = readStrict<typename IsMap<T>::Value>(item);
            // A null member also fails here for types such as strings and numbers; the rule that
            // null means absent belongs to readSlot and covers optional record members only.
            if (!value) return std::nullopt;
            out.insert_or_assign(key, std::move(*value));
        }
        return out;
    } else if constexpr (IsCustomValue<T>::value) {
        // Tested before records, so a type with both declarations is read by its own function. The
        // pointer is a type tag for overload choice and carries no object.
        return tolvaneReadJSON(static_cast<const T*>(nullptr), json);
    } else {
        // Turns an unsupported type into a readable compile error. It also catches std::optional
        // used as a list element or map value, which has no reading branch although toJSON can
        // write it.
        static_assert(IsRecord<T>::value, "not a record type: declare it with TOLVANE_RECORD");
        return decodeRecord<T>(json);
    }
}

template <class Record>
std::optional<Record> decodeRecord(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    // Value initialisation matters: readRecordFields leaves members it could not read untouched,
    // so without the braces plain numbers and booleans among them would be indeterminate.
    Record record{};
    // Failure is possible only for a record that sets requiredFailsRecord; the partly filled
    // record is then discarded.
    if (!record_detail::readRecordFields(record_detail::recordTable<Record>(), &record, json)) return std::nullopt;
    return record;
}

// Decodes a record (or a list of records, or any field type) from parsed JSON.
template <class T>
std::optional<T> fromJSON(const nlohmann::json& json) {
    // A list at the top level is strict: decoding a std::vector of records from [{}, 5] gives
    // nothing, while the same array as a record member keeps the first element and drops the
    // second.
    return readStrict<T>(json);
}

// Decodes from JSON text; text that is not JSON gives nothing.
template <class T>
std::optional<T> parseJSON(std::string_view text) {
    // With exceptions off, a syntax error comes back as a discarded value, which has to be checked
    // before the value is used. Well-formed text of the wrong shape also ends in nothing, so
    // callers cannot tell the two cases apart.
    auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return std::nullopt;
    return fromJSON<T>(json);
}

// ---- Encoding ----

template <class T>
std::expected<nlohmann::json, std::string> toJSON(const T& value);

// A separate function, not just a branch of toJSON, so that TOLVANE_RECORD_EXTERN has something to
// name for each record type.
template <class Record>
std::expected<nlohmann::json, std::string> encodeRecord(const Record& record) {
    return record_detail::writeRecordFields(record_detail::recordTable<Record>(), &record);
}

template <class T>
std::expected<nlohmann::json, std::string> toJSON(const T& value) {
    using namespace record_detail;
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t>) {
        return nlohmann::json(value);
    } else if constexpr (std::is_same_v<T, double>) {
        // JSON has no notation for NaN or infinity, and nlohmann::json would dump them as null, so
        // the encoding fails instead of changing the value silently.
        if (!std::isfinite(value)) return std::unexpected(std::string("number is not finite"));
        return nlohmann::json(value);
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        return value.toJSON();
    } else if constexpr (IsOptional<T>::value) {
        // Reached for an optional inside a list or map, or passed directly; there the absence is
        // written as null to keep its place. An absent record member does not get here, since
        // writeSlot leaves its key out.
        if (!value) return nlohmann::json(nullptr);
        return toJSON(*value);
    } else if constexpr (IsVector<T>::value) {
        auto out = nlohmann::json::array();
        for (const auto& item : value) {
            auto json = toJSON(item);
            // The first failure ends the encoding, and its text goes up unchanged: neither the
            // list index nor the map key is added, only record member names are, in writeSlot.
            if (!json) return json;
            out.push_back(std::move(*json));
        }
        return out;
    } else if constexpr (IsMap<T>::value) {
        auto out = nlohmann::json::object();
        for (const auto& [key, item] : value) {
            auto json = toJSON(item);
            if (!json) return json;
            out[key] = std::move(*json);
        }
        return out;
    } else if constexpr (IsCustomValue<T>::value) {
        // Checked before records, in the same order as readStrict, so both directions use the same
        // JSON form.
        return tolvaneWriteJSON(value);
    } else {
        static_assert(IsRecord<T>::value, "not a record type: declare it with TOLVANE_RECORD");
        return encodeRecord(value);
    }
}

template <class T>
std::expected<std::string, std::string> toJSONText(const T& value) {
    auto json = toJSON(value);
    // The error is wrapped again because the two results hold different value types.
    if (!json) return std::unexpected(json.error());
    return dumpJSON(*json);
}

// ---- Equality and hashing ----

template <class T>
bool valueEquals(const T& a, const T& b);

// Kept as its own template so that it can be compiled once per record; the operator== made by the
// macro forwards here. Members are compared in table order and the first difference ends it.
template <class Record>
bool recordEquals(const Record& a, const Record& b) {
    return record_detail::recordFieldsEqual(record_detail::recordTable<Record>(), &a, &b);
}

template <class T>
bool valueEquals(const T& a, const T& b) {
    using namespace record_detail;
    if constexpr (std::is_same_v<T, std::string>) {
        // Text is compared by unicodeEquals and not by operator==, which is why hashOf has to use
        // unicodeHash for the same strings.
        return unicodeEquals(a, b);
    } else if constexpr (IsOptional<T>::value) {
        if (a.has_value() != b.has_value()) return false;
        // Both sides have equal presence by now, so checking one is enough: two absent values are
        // equal, and otherwise both can be dereferenced.
        return !a || valueEquals(*a, *b);
    } else if constexpr (IsVector<T>::value) {
        // Also guards the loop, which indexes b by the length of a.
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!valueEquals(a[i], b[i])) return false;
        }
        return true;
    } else if constexpr (IsMap<T>::value) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, item] : a) {
            // The exact lookup is the quick path. It can miss a key that differs in its bytes but
            // satisfies unicodeEquals, so a miss is followed by a scan over all of b, at linear
            // cost for each such key.
            auto it = b.find(key);
            if (it == b.end()) {
                for (it = b.begin(); it != b.end() && !unicodeEquals(it->first, key); ++it) {}
            }
            if (it == b.end() || !valueEquals(item, it->second)) return false;
        }
        return true;
    } else if constexpr (IsRecord<T>::value) {
        return recordEquals(a, b);
    } else {
        // A NaN member is unequal to itself, so a record holding one does not even equal its own
        // copy. Custom values come here too and use their own operator==.
        return a == b;  // bool, integers, doubles (IEEE), JSONValue
    }
}

template <class T>
size_t hashOf(const T& value) {
    using namespace record_detail;
    if constexpr (std::is_same_v<T, std::string>) {
        return unicodeHash(value);
    } else if constexpr (std::is_same_v<T, double>) {
        // 0.0 and -0.0 compare equal, so both are hashed as 0.0 to keep equal values on equal
        // hashes.
        return std::hash<double>{}(value == 0 ? 0.0 : value);
    } else if constexpr (std::is_same_v<T, JSONValue>) {
        return value.hash();
    } else if constexpr (IsOptional<T>::value) {
        // Mixing with 1 sets a present value apart from an absent one: a present value whose hash
        // is 0 gives 1 ^ (constant + 64), while absence gives 0.
        return value ? mix(1, hashOf(*value)) : 0;
    } else if constexpr (IsVector<T>::value) {
        // Starting from the length makes it part of the hash, and chaining makes the element order
        // count, as it does in valueEquals.
        size_t seed = value.size();
        for (const auto& item : value) seed = mix(seed, hashOf(item));
        return seed;
    } else if constexpr (IsMap<T>::value) {
        size_t sum = 0;
        // Added up and not chained, because equal maps may iterate in different orders when their
        // keys differ in bytes but match under unicodeEquals. A sum does not depend on order; key
        // and value are mixed first so that swapping values between keys still changes the result.
        for (const auto& [key, item] : value) sum += mix(unicodeHash(key), hashOf(item));
        return sum;
    } else if constexpr (IsRecord<T>::value) {
        return hashRecordFields(recordTable<T>(), &value);
    } else {
        // Serves booleans, integers and custom values, which therefore need a std::hash
        // specialisation consistent with their operator==.
        return std::hash<T>{}(value);
    }
}

namespace record_detail {

// Runs on a freshly initialised record, so returning without an assignment means the member keeps
// its default. An optional member reports success in every case; a required one reports failure
// and leaves it to readRecordFields to decide what that means.
template <class Member>
bool readSlot(void* slot, const nlohmann::json* value) {
    auto& member = *static_cast<Member*>(slot);
    if constexpr (IsOptional<Member>::value) {
        using Inner = typename IsOptional<Member>::Inner;
        if (!value) return true;
        // Null counts as absent, except for JSONValue, where a null is a value in its own right
        // and must be passed on.
        if (value->is_null() && !std::is_same_v<Inner, JSONValue>) return true;
        // A value of the wrong type assigns an empty optional. If the struct gives the member an
        // initial value, that value survives a missing or null key but not a mistyped one.
        member = readField<Inner>(*value);
        return true;
    } else {
        if (!value) return false;
        // Read into a temporary first, so a failure does not disturb the default already in the
        // member.
        auto read = readField<Member>(*value);
        if (!read) return false;
        member = std::move(*read);
        return true;
    }
}

// Unwraps the optional here so that an absent member adds no key at all and reads back as absent,
// instead of going through the null that toJSON would write.
template <class Member>
bool writeSlot(const void* slot, std::string_view key, nlohmann::json& object, std::string& error) {
    const auto& member = *static_cast<const Member*>(slot);
    std::expected<nlohmann::json, std::string> json;
    if constexpr (IsOptional<Member>::value) {
        if (!member) return true;
        json = toJSON(*member);
    } else {
        json = toJSON(member);
    }
    if (!json) {
        // Each record level puts its key in front, which builds a path: a NaN in member price of a
        // record in member items is reported as "items: price: number is not finite".
        error = std::string(key) + ": " + json.error();
        return false;
    }
    object[std::string(key)] = std::move(*json);
    return true;
}

// The cast is valid only because the macro takes Member from decltype of the very member whose
// offset is in the same row. Both pointers must address members of that type.
template <class Member>
bool equalsSlot(const void* a, const void* b) {
    return valueEquals(*static_cast<const Member*>(a), *static_cast<const Member*>(b));
}

template <class Member>
size_t hashSlot(const void* slot) {
    return hashOf(*static_cast<const Member*>(slot));
}

// Being inline constexpr, there is one object per member type across the program, and its address
// is a constant that can go into the compile-time rows. It stands after the slot functions because
// it takes their addresses.
template <class Member>
inline constexpr FieldOps fieldOps{&readSlot<Member>, &writeSlot<Member>, &equalsSlot<Member>, &hashSlot<Member>};

}  // namespace record_detail

// For unordered containers of records.
struct RecordHash {
    // Works with the operator== from TOLVANE_RECORD, which std::unordered_set and
    // std::unordered_map use by default, so only the hash has to be named in the container type.
    template <class T>
    size_t operator()(const T& value) const {
        return hashOf(value);
    }
};

}  // namespace tolvane

// ---- The declaration macro ----

#define TOLVANE_RECORD_FIELD_(Type, name)                                                                            \
    ::tolvane::record_detail::FieldEntry {                                                                           \
        ::tolvane::recordKey(#name), offsetof(Type, name), &::tolvane::record_detail::fieldOps<decltype(Type::name)> \
    }

// Forces one more scan, so that __VA_ARGS__ handed to another macro is split at its commas even by
// preprocessors that would forward it as a single argument.
#define TOLVANE_RECORD_EXPAND_(x) x
// End of the chain below. Macros cannot call themselves, so there is one numbered macro per field
// count, each emitting its first field and passing the rest to the next lower one.
#define TOLVANE_RECORD_F1_(T, a) TOLVANE_RECORD_FIELD_(T, a)
#define TOLVANE_RECORD_F2_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F1_(T, __VA_ARGS__))
// With T, x, y, z this emits the row for x, then F2 emits y and F1 emits z. The rows keep the
// written order, which is also the order of reading, writing and hashing.
#define TOLVANE_RECORD_F3_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F2_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F4_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F3_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F5_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F4_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F6_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F5_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F7_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F6_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F8_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F7_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F9_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F8_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F10_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F9_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F11_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F10_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F12_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F11_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F13_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F12_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F14_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F13_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F15_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F14_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F16_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F15_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F17_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F16_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F18_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F17_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F19_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F18_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F20_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F19_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F21_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F20_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F22_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F21_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F23_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F22_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F24_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F23_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F25_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F24_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F26_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F25_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F27_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F26_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F28_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F27_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F29_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F28_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F30_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F29_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F31_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F30_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F32_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F31_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F33_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F32_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F34_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F33_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F35_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F34_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F36_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F35_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F37_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F36_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F38_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F37_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F39_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F38_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F40_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F39_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F41_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F40_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F42_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F41_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F43_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F42_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F44_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F43_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F45_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F44_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F46_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F45_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F47_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F46_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F48_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F47_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F49_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F48_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F50_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F49_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F51_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F50_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F52_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F51_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F53_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F52_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F54_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F53_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F55_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F54_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F56_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F55_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F57_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F56_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F58_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F57_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F59_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F58_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F60_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F59_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F61_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F60_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F62_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F61_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F63_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F62_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F64_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F63_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F65_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F64_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F66_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F65_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F67_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F66_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F68_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F67_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F69_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F68_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F70_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F69_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F71_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F70_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F72_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F71_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F73_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F72_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F74_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F73_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F75_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F74_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F76_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F75_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F77_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F76_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F78_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F77_(T, __VA_ARGS__))
#define TOLVANE_RECORD_F79_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F78_(T, __VA_ARGS__))
// Highest supported count. Raising the limit takes a further macro here, a further placeholder in
// TOLVANE_RECORD_COUNT_IMPL_ and a further number at the front of the list in
// TOLVANE_RECORD_COUNT_, all together.
#define TOLVANE_RECORD_F80_(T, a, ...) \
    TOLVANE_RECORD_FIELD_(T, a), TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_F79_(T, __VA_ARGS__))
// Skips 80 arguments and returns the next one; whatever follows is swallowed by the trailing dots.
#define TOLVANE_RECORD_COUNT_IMPL_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, \
                                   _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34,  \
                                   _35, _36, _37, _38, _39, _40, _41, _42, _43, _44, _45, _46, _47, _48, _49, _50,  \
                                   _51, _52, _53, _54, _55, _56, _57, _58, _59, _60, _61, _62, _63, _64, _65, _66,  \
                                   _67, _68, _69, _70, _71, _72, _73, _74, _75, _76, _77, _78, _79, _80, N, ...)    \
    N
// The field names push the descending numbers to the right, so the 81st argument is the count.
// With three names, 78 numbers fill the remaining places, 80 down to 3 less one: the 78th number
// is 3, and the next position holds it. An empty list still counts as 1, and with more than 80
// names a field name lands there, which leads to an undefined macro and a compile error.
#define TOLVANE_RECORD_COUNT_(...)                                                                                   \
    TOLVANE_RECORD_EXPAND_(TOLVANE_RECORD_COUNT_IMPL_(                                                               \
        __VA_ARGS__, 80, 79, 78, 77, 76, 75, 74, 73, 72, 71, 70, 69, 68, 67, 66, 65, 64, 63, 62, 61, 60, 59, 58, 57, \
        56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30,  \
        29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1))
// The ## operator pastes its operands as written, without expanding them first.
#define TOLVANE_RECORD_CAT2_(a, b) a##b
// The extra level lets arguments expand before they are pasted; without it the text of the
// counting macro would be glued on instead of its number.
#define TOLVANE_RECORD_CAT_(a, b) TOLVANE_RECORD_CAT2_(a, b)
// For n equal to 3 the inner call makes `3_` and the outer one TOLVANE_RECORD_F3_, whose argument
// list then follows at the place of use.
#define TOLVANE_RECORD_FIELDS_N_(n) TOLVANE_RECORD_CAT_(TOLVANE_RECORD_F, TOLVANE_RECORD_CAT_(n, _))

// A record shared through a header is compiled once: TOLVANE_RECORD_EXTERN(Type) after its
// TOLVANE_RECORD (in namespace tolvane) keeps every includer from compiling its decoding, encoding,
// equality and hash again, and TOLVANE_RECORD_INSTANTIATE(Type) in one source file compiles them.
#define TOLVANE_RECORD_EXTERN(Type)                                                             \
    extern template std::optional<Type> decodeRecord<Type>(const nlohmann::json&);              \
    extern template std::expected<nlohmann::json, std::string> encodeRecord<Type>(const Type&); \
    extern template bool recordEquals<Type>(const Type&, const Type&);                          \
    extern template size_t hashOf<Type>(const Type&);
// Must name the same four templates with the same signatures as TOLVANE_RECORD_EXTERN, in the same
// namespace. If a type is declared extern but never instantiated, uses of it can fail at link
// time; instantiating it in two source files breaks the one-definition rule.
#define TOLVANE_RECORD_INSTANTIATE(Type)                                                 \
    template std::optional<Type> decodeRecord<Type>(const nlohmann::json&);              \
    template std::expected<nlohmann::json, std::string> encodeRecord<Type>(const Type&); \
    template bool recordEquals<Type>(const Type&, const Type&);                          \
    template size_t hashOf<Type>(const Type&);

// Declares the fields of a record (at namespace scope, in the record's namespace, after the struct);
// up to 80 fields. Gives the record its field table, operator== and tolvane::hashOf.
// The table is a template of its own record type so that it is built only where a record's
// decoding, encoding, equality or hash is compiled, not in every file that includes the header.
// offsetof is asked of records holding library types that are not standard-layout; GCC gives
// the plain member offset for any class without virtual bases.
#define TOLVANE_RECORD_OFFSETS_BEGIN_ \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
// Pairs with TOLVANE_RECORD_OFFSETS_BEGIN_; without the pop the warning would stay off for the
// rest of each including file.
#define TOLVANE_RECORD_OFFSETS_END_ _Pragma("GCC diagnostic pop")
// A member missing from the list still compiles but is not read, written, compared or hashed, so
// new struct members must be added here too. The same_as constraint keeps a derived struct from
// picking up its base's table, which would silently ignore the added members. Rows and table are
// static because callers keep a reference to the table and the table points at the rows.
// operator== is an ordinary inline function, so headers can include it repeatedly, and it only
// forwards to recordEquals.
#define TOLVANE_RECORD(Type, ...)                                                                             \
    template <std::same_as<Type> TolvaneRecord_>                                                              \
    const ::tolvane::record_detail::RecordTable& tolvaneRecordFields(const TolvaneRecord_*) {                 \
        TOLVANE_RECORD_OFFSETS_BEGIN_                                                                         \
        static constexpr ::tolvane::record_detail::FieldEntry fields[] = {TOLVANE_RECORD_EXPAND_(             \
            TOLVANE_RECORD_FIELDS_N_(TOLVANE_RECORD_COUNT_(__VA_ARGS__))(TolvaneRecord_, __VA_ARGS__))};      \
        TOLVANE_RECORD_OFFSETS_END_                                                                           \
        static constexpr ::tolvane::record_detail::RecordTable table{                                         \
            fields, std::size(fields), ::tolvane::record_detail::RequiredFailsRecord<TolvaneRecord_>::value}; \
        return table;                                                                                         \
    }                                                                                                         \
    [[maybe_unused]] inline bool operator==(const Type& a, const Type& b) { return ::tolvane::recordEquals(a, b); }
