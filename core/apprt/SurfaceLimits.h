#pragma once
// The small rules a surface applies to what programs send it: bell and notification
// rate limits, OSC 52 payload decoding, the escaping of the host's initial input and
// the paste safety check and paste-event names.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorrel::apprt {

// Monotonic nanoseconds; tests replace it.
extern std::uint64_t (*monotonicNs)();

// At most one bell per 100 ms.
struct BellLimiter {
    std::optional<std::uint64_t> lastNs;
    bool allow(std::uint64_t nowNs);
};

// The app-wide desktop notification memory: one per whole second, and the same
// notification again only after more than 4 whole seconds.
enum class NotificationVerdict : std::uint8_t { deliver, rate_limited, duplicate };
struct NotificationGate {
    std::optional<std::uint64_t> lastNs;
    std::uint64_t lastHash = 0;
    NotificationVerdict check(std::uint64_t nowNs, std::string_view title, std::string_view body);
};

// The bytes of an OSC 52 payload, or nothing when it is not valid standard base64
// (padded data a multiple of 4 long; unpadded data of remainder 0, 2 or 3).
std::optional<std::string> decodeOsc52(std::string_view data);

// Standard base64 with "=" padding.
std::string base64Encode(std::string_view bytes);

// The host's initial input as an `input` entry keeps it: \n \r \t, \" and \\ escaped,
// other bytes outside printable ASCII as \xNN.
std::string escapeInput(std::string_view bytes);

// Whether a paste may go without the user's approval: no end-of-paste sequence, and
// no line feed unless bracketed paste is on and counted as safe.
bool pasteIsSafe(std::string_view text, bool bracketed, bool bracketedSafe);
// Control bytes that could act on the shell become spaces; without bracketed paste
// line feeds become carriage returns.
std::string encodePaste(std::string_view text, bool bracketed);

// The 22-character name a paste event is announced with, drawn from random bytes
// that `fill` supplies (false: no randomness, empty name). Letters that read alike
// (0, 1, l, I, O) never appear.
std::string pasteEventName(const std::function<bool(std::span<std::uint8_t>)>& fill);

}  // namespace quorrel::apprt
