// The wrapper's own trace: off until a caller enables it, seven categories, a replaceable sink.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel::view {

struct TerminalDebugCategory {
    std::uint16_t rawValue = 0;
    static constexpr std::uint16_t lifecycle = 1, metrics = 2, input = 4, output = 8, ime = 16, actions = 32,
                                   render = 64, standard = 63, all = 127;
};

namespace TerminalDebugLog {

namespace detail {
template <class T>
void put(std::ostringstream& out, const T& v) {
    if constexpr (std::is_same_v<T, bool>) out << (v ? "true" : "false");
    else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) out << static_cast<int>(v);
    else out << v;
}
}  // namespace detail

// `value` with `digits` decimals and a full stop, whatever the locale.
std::string fixed(double value, int digits);
// Upper-case hexadecimal with at least two digits.
std::string hex2(unsigned value);

// `pattern` with each "{}" replaced by the next argument, in order (booleans as true/false).
template <class... A>
std::string text(std::string_view pattern, const A&... args) {
    std::ostringstream out;
    auto next = [&](const auto& v) {
        const auto at = pattern.find("{}");
        out << pattern.substr(0, at);
        if (at == std::string_view::npos) {
            pattern = {};
            return;
        }
        detail::put(out, v);
        pattern.remove_prefix(at + 2);
    };
    (next(args), ...);
    out << pattern;
    return out.str();
}

using Sink = std::function<void(const std::string&)>;

bool isEnabled();
void setEnabled(bool on);
std::uint16_t categories();
void setCategories(std::uint16_t categories);
Sink sink();
void setSink(Sink sink);
void enable(std::uint16_t categories);
void disable();

// Builds the message only when the line is written.
void log(std::uint16_t category, const std::function<std::string()>& message);

// Printable text; TAB LF CR ESC as \t \n \r \e, other controls as \u{XX}; "..." after `limit`.
std::string escaped(std::string_view utf8, int limit = 96);
// The escaped text between double quotes, as messages show texts.
std::string quoted(std::string_view utf8);
// "bytes=N utf8=\"...\" hex=.." over the first `limit` bytes.
std::string describe(std::span<const std::uint8_t> bytes, std::size_t limit = 48);
std::string describeAction(int tag);
// Lone line feeds in `utf8` (a CR LF pair counts as one character and is not counted).
std::size_t lineCount(std::string_view utf8);
// ["text/plain", "text/html"]; [] for none.
std::string mimeList(const std::vector<std::string>& mimes);
std::string describeKeyAction(int action);
std::string describeMouseState(int state);

}  // namespace TerminalDebugLog

}  // namespace quorrel::view
