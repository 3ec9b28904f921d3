#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Binary data inside a record; its JSON form is Base64 text (standard alphabet, padded, one line).
struct Bytes {
    std::vector<std::uint8_t> data;
    friend bool operator==(const Bytes&, const Bytes&) = default;
};

std::string base64Encode(const std::vector<std::uint8_t>& data);

// Strict: only the standard alphabet, length a multiple of four, at most two "=" at the end.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

// Bytes are read from a JSON string of valid Base64 and nothing else.
std::optional<Bytes> tolvaneReadJSON(const Bytes*, const nlohmann::json& json);
std::expected<nlohmann::json, std::string> tolvaneWriteJSON(const Bytes& bytes);

}  // namespace tolvane

template <>
struct std::hash<tolvane::Bytes> {
    size_t operator()(const tolvane::Bytes& bytes) const {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data.data()), bytes.data.size()));
    }
};
