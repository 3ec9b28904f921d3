/*
 * Converts between nlohmann JSON and the variant that holds open-shaped values, and gives that
 * variant lookup, display text, equality and hashing. Text comes in through parse and fromJSON and
 * goes out through toJSON and dumpJSON, with nested values handled by recursion. The switches use
 * the variant's index, so their case numbers must follow the order of alternatives in Storage.
 * Equality and hash have to change together, because equal values must hash alike.
 */
#include "Tolvane/Model/JSONValue.h"

#include <charconv>
#include <cmath>

#include "Tolvane/Model/Unicode.h"

namespace tolvane {

namespace {

// Below this bound a double represents every whole number exactly, and the cast to int64 cannot
// overflow.
constexpr double integerWriteLimit = 1e15;

// The finite test is needed because infinity equals its own rounding.
bool isWhole(double x) { return std::isfinite(x) && x == std::round(x); }

size_t mix(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

}  // namespace

JSONValue JSONValue::fromJSON(const nlohmann::json& json) {
    using T = nlohmann::json::value_t;
    switch (json.type()) {
    case T::boolean: return boolean(json.get<bool>());
    case T::number_integer: return number(static_cast<double>(json.get<std::int64_t>()));
    // Integers beyond 2^53 can lose their low digits here: 9007199254740993 is held as
    // 9007199254740992.
    case T::number_unsigned: return number(static_cast<double>(json.get<std::uint64_t>()));
    case T::number_float: return number(json.get<double>());
    case T::string: return string(json.get_ref<const std::string&>());
    case T::array: {
        Array items;
        items.reserve(json.size());
        for (const auto& item : json) items.push_back(fromJSON(item));
        return array(std::move(items));
    }
    case T::object: {
        Object members;
        for (const auto& [key, item] : json.items()) members.insert_or_assign(key, fromJSON(item));
        return object(std::move(members));
    }
    // Besides JSON null, this takes the library's binary and discarded kinds.
    default: return null();
    }
}

std::optional<JSONValue> JSONValue::parse(std::string_view text) {
    auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return std::nullopt;
    return fromJSON(json);
}

std::expected<nlohmann::json, std::string> JSONValue::toJSON() const {
    switch (storage_.index()) {
    case 0: return nlohmann::json(nullptr);
    case 1: return nlohmann::json(*asBool());
    case 2: {
        const double x = *asNumber();
        // JSON has no spelling for NaN or infinity. One such number at any depth fails the
        // conversion of the whole value, since the array and object branches pass the error up.
        if (!std::isfinite(x)) return std::unexpected("number is not finite");
        // So 3.0 is written as 3 and 2.5 stays a double, as does 1e15 itself because the bound is
        // exclusive.
        if (isWhole(x) && std::fabs(x) < integerWriteLimit) return nlohmann::json(static_cast<std::int64_t>(x));
        return nlohmann::json(x);
    }
    case 3: return nlohmann::json(*asString());
    case 4: {
        auto out = nlohmann::json::array();
        for (const auto& item : *asArray()) {
            auto json = item.toJSON();
            if (!json) return json;
            out.push_back(std::move(*json));
        }
        return out;
    }
    default: {
        auto out = nlohmann::json::object();
        for (const auto& [key, item] : *asObject()) {
            auto json = item.toJSON();
            if (!json) return json;
            out[key] = std::move(*json);
        }
        return out;
    }
    }
}

std::expected<std::string, std::string> JSONValue::encode() const {
    auto json = toJSON();
    if (!json) return std::unexpected(json.error());
    return dumpJSON(*json);
}

const JSONValue* JSONValue::member(std::string_view key) const {
    const Object* members = asObject();
    if (!members) return nullptr;
    // The map finds a key with identical bytes quickly and gives it precedence. The scan below
    // then catches a key that is equal as Unicode text but spelled with other bytes, returning the
    // first in map order.
    if (auto it = members->find(std::string(key)); it != members->end()) return &it->second;
    for (const auto& [name, item] : *members) {
        if (unicodeEquals(name, key)) return &item;
    }
    return nullptr;
}

std::optional<JSONValue> JSONValue::subscript(std::string_view key) const {
    if (const JSONValue* found = member(key)) return *found;
    return std::nullopt;
}

std::string formatNumber(double x) {
    if (isWhole(x) && std::fabs(x) < integerWriteLimit) {
        return std::to_string(static_cast<std::int64_t>(x));  // -0 becomes 0
    }
    char buffer[64];
    // Without a precision argument to_chars produces the shortest text that reads back as the same
    // double, which fits well within the buffer.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
    if (ec != std::errc()) return "nan";
    return std::string(buffer, end);
}

std::string dumpJSON(const nlohmann::json& json) {
    // The replace handler substitutes U+FFFD for invalid UTF-8, where the default handler would
    // throw.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JSONValue::display() const {
    switch (storage_.index()) {
    case 0: return "\u2014";
    case 1: return *asBool() ? "on" : "off";
    case 2: return formatNumber(*asNumber());
    case 3: return *asString();
    case 4: {
        std::string out;
        bool first = true;
        for (const auto& item : *asArray()) {
            // Nested arrays lose their brackets, so [1,[2,3]] shows as "1, 2, 3".
            if (!first) out += ", ";
            first = false;
            out += item.display();
        }
        return out;
    }
    default: {
        auto json = toJSON();
        // Reached when a number somewhere inside the object is not finite.
        if (!json) return "{\u2026}";
        // A slash can only stand inside a string of JSON text, so escaping every one is safe.
        std::string text = dumpJSON(*json);
        std::string out;
        out.reserve(text.size());
        for (char c : text) {
            if (c == '/') out += '\\';
            out += c;
        }
        return out;
    }
    }
}

bool operator==(const JSONValue& a, const JSONValue& b) {
    if (a.storage_.index() != b.storage_.index()) return false;
    switch (a.storage_.index()) {
    case 0: return true;
    case 1: return *a.asBool() == *b.asBool();
    case 2: return *a.asNumber() == *b.asNumber();
    case 3: return unicodeEquals(*a.asString(), *b.asString());
    case 4: return *a.asArray() == *b.asArray();
    default: {
        const auto& left = *a.asObject();
        const auto& right = *b.asObject();
        if (left.size() != right.size()) return false;
        for (const auto& [key, item] : left) {
            const JSONValue* other = b.member(key);
            if (!other || !(item == *other)) return false;
        }
        return true;
    }
    }
}

size_t JSONValue::hash() const {
    size_t seed = storage_.index();
    switch (storage_.index()) {
    case 0: return seed;
    case 1: return mix(seed, *asBool() ? 1 : 0);
    case 2: {
        const double x = *asNumber();
        // Zero and negative zero compare equal, so both are hashed as 0.0.
        return mix(seed, std::hash<double>{}(x == 0 ? 0.0 : x));
    }
    case 3: return mix(seed, unicodeHash(*asString()));
    case 4:
        for (const auto& item : *asArray()) seed = mix(seed, item.hash());
        return seed;
    default: {
        // Order-independent, with each key mixed with its value.
        size_t sum = 0;
        // Addition makes the iteration order irrelevant, which matters because equal objects may
        // spell a key with different bytes and so store their members in another order.
        for (const auto& [key, item] : *asObject()) sum += mix(unicodeHash(key), item.hash());
        return mix(seed, sum);
    }
    }
}

size_t hashValue(const JSONValue& value) { return value.hash(); }

}  // namespace tolvane
