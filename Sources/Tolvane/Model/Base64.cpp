/*
 * Converts bytes to Base64 text and back, and wraps both directions for JSON records. Encoding
 * packs three bytes into a 24-bit number and cuts it into four 6-bit indexes; decoding reverses
 * that through a lookup table derived from the same alphabet. Decoding failures travel up as an
 * empty optional, not as an exception.
 */
#include "Tolvane/Model/Base64.h"

#include <array>

namespace tolvane {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet map to -1, because 0 is the valid value of "A".
constexpr std::array<int, 256> makeReverse() {
    std::array<int, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}
constexpr auto reverse = makeReverse();

}  // namespace

std::string base64Encode(const std::vector<std::uint8_t>& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // For the bytes 77, 97, 110 the four indexes are 19, 22, 5 and 46, which gives "TWFu".
        const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    const size_t rest = data.size() - i;
    // One byte left over gives two characters and "==", two give three characters and "=": 77
    // alone becomes "TQ==", 77 and 97 become "TWE=".
    if (rest > 0) {
        std::uint32_t n = std::uint32_t{data[i]} << 16;
        if (rest == 2) n |= std::uint32_t{data[i + 1]} << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding counts in the last group alone; "=" in an earlier group is looked up like other
        // text and fails.
        const size_t pad = last ? padding : 0;
        std::uint32_t n = 0;
        for (size_t j = 0; j < 4; ++j) {
            // A padded place adds six zero bits, so the real bytes stay at the same shifts and the
            // pushes below just leave out one or two.
            const bool padded = j >= 4 - pad;
            const int value = padded ? 0 : reverse[static_cast<unsigned char>(text[i + j])];
            if (value < 0) return std::nullopt;  // "=" inside the text lands here too
            n = (n << 6) | static_cast<std::uint32_t>(value);
        }
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

std::optional<Bytes> tolvaneReadJSON(const Bytes*, const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    auto data = base64Decode(json.get_ref<const std::string&>());
    if (!data) return std::nullopt;
    return Bytes{std::move(*data)};
}

std::expected<nlohmann::json, std::string> tolvaneWriteJSON(const Bytes& bytes) {
    return nlohmann::json(base64Encode(bytes.data));
}

}  // namespace tolvane
