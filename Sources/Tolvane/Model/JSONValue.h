#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvane {

template <class T>
std::optional<T> fromJSON(const nlohmann::json& json);

// A JSON value as the backend sends it where the protocol leaves the shape open.
// Every number is held as a double; member order of objects is not kept.
class JSONValue {
public:
    using Array = std::vector<JSONValue>;
    using Object = std::map<std::string, JSONValue>;
    enum class Kind { boolean, number, string, array, object, null };

    JSONValue() = default;  // null
    static JSONValue null() { return JSONValue(); }
    static JSONValue boolean(bool value) { return JSONValue(Storage(std::in_place_index<1>, value)); }
    static JSONValue number(double value) { return JSONValue(Storage(std::in_place_index<2>, value)); }
    static JSONValue string(std::string value) { return JSONValue(Storage(std::in_place_index<3>, std::move(value))); }
    static JSONValue array(Array value) { return JSONValue(Storage(std::in_place_index<4>, std::move(value))); }
    static JSONValue object(Object value) { return JSONValue(Storage(std::in_place_index<5>, std::move(value))); }

    // Any parsed JSON value lands in exactly one variant.
    static JSONValue fromJSON(const nlohmann::json& json);
    // Fails only when the text is not JSON.
    static std::optional<JSONValue> parse(std::string_view text);

    Kind kind() const { return static_cast<Kind>(storage_.index() == 0 ? 5 : storage_.index() - 1); }
    bool isNull() const { return storage_.index() == 0; }
    const bool* asBool() const { return std::get_if<1>(&storage_); }
    const double* asNumber() const { return std::get_if<2>(&storage_); }
    const std::string* asString() const { return std::get_if<3>(&storage_); }
    const Array* asArray() const { return std::get_if<4>(&storage_); }
    const Object* asObject() const { return std::get_if<5>(&storage_); }

    // Whole numbers below 1e15 in magnitude are written as integers, everything else as doubles;
    // a number that is not finite cannot be written.
    std::expected<nlohmann::json, std::string> toJSON() const;
    std::expected<std::string, std::string> encode() const;

    // The member under `key` (compared as Unicode text) when this is an object.
    std::optional<JSONValue> subscript(std::string_view key) const;
    const JSONValue* member(std::string_view key) const;

    // One line of text for the operator.
    std::string display() const;

    // A typed record (or list of records) out of this value, or nothing.
    template <class T>
    std::optional<T> decode() const {
        auto json = toJSON();
        if (!json) return std::nullopt;
        return tolvane::fromJSON<T>(*json);
    }

    friend bool operator==(const JSONValue& a, const JSONValue& b);
    size_t hash() const;

private:
    using Storage = std::variant<std::monostate, bool, double, std::string, Array, Object>;
    explicit JSONValue(Storage storage) : storage_(std::move(storage)) {}
    Storage storage_;
};

size_t hashValue(const JSONValue& value);

// Integral text of a whole number below 1e15 in magnitude, else the shortest round-trip text.
std::string formatNumber(double value);

// Dumps JSON compactly without throwing on text that is not valid UTF-8.
std::string dumpJSON(const nlohmann::json& json);

}  // namespace tolvane
