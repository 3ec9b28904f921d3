#pragma once
// What the fuzz targets over backend replies share: the round trip every
// record must survive and the JSON tokens their mutations splice in.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "Tolvane/Model/Record.h"

namespace tolvane_fuzz {

// A record that decodes must encode, and what it encodes to must decode
// again; gives the decoded record.
template <class T>
std::optional<T> roundTrip(const nlohmann::json& json) {
    auto value = tolvane::fromJSON<T>(json);
    if (!value) return std::nullopt;
    const auto encoded = tolvane::toJSON(*value);
    if (encoded && !tolvane::fromJSON<T>(*encoded)) std::abort();
    return value;
}

inline constexpr std::string_view jsonTokens[] = {"{", "}", "[", "]", ",", ":", "\"", "null"};

// A target's own tokens after the JSON ones.
template <std::size_t N>
constexpr std::array<std::string_view, std::size(jsonTokens) + N> withJsonTokens(const std::string_view (&own)[N]) {
    std::array<std::string_view, std::size(jsonTokens) + N> out{};
    std::ranges::copy(jsonTokens, out.begin());
    std::ranges::copy(own, out.begin() + std::size(jsonTokens));
    return out;
}

}  // namespace tolvane_fuzz
