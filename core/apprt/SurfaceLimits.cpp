/*
 * Gates, decodes and rewrites what passes between a program and its surface, without locks or
 * terminal access. The bell and notification gates take the time as an argument and keep their
 * memory in their own fields, which change only on a call that lets something through. The other
 * functions keep no state between calls: pasteIsSafe judges a paste without changing it, while
 * encodePaste rewrites one without refusing it.
 */
#include "apprt/SurfaceLimits.h"

#include <array>
#include <chrono>
#include <vector>

#include "terminal/page/Wyhash.h"
#include "terminal/parser/Simd.h"

namespace quorrel::apprt {

namespace {
std::uint64_t steadyNs() {
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
}  // namespace

std::uint64_t (*monotonicNs)() = &steadyNs;

bool BellLimiter::allow(std::uint64_t nowNs) {
    // A refused bell leaves lastNs alone, so a constant stream still rings once 100 ms have passed
    // since the last allowed one. A time earlier than lastNs is allowed and becomes the new
    // reference.
    if (lastNs && nowNs >= *lastNs && nowNs - *lastNs < 100'000'000u) return false;
    lastNs = nowNs;
    return true;
}

NotificationVerdict NotificationGate::check(std::uint64_t nowNs, std::string_view title, std::string_view body) {
    Wyhash h(0);
    h.update(title.data(), title.size());
    h.update(body.data(), body.size());
    const std::uint64_t hash = h.final();
    if (lastNs) {
        // Rounded down: 4.9 s counts as 4 and still blocks a repeat, 5.0 s lets it through. A
        // clock that went back counts as 0 and is rate limited.
        const std::uint64_t seconds = nowNs > *lastNs ? (nowNs - *lastNs) / 1'000'000'000u : 0;
        if (seconds == 0) return NotificationVerdict::rate_limited;
        if (hash == lastHash && seconds <= 4) return NotificationVerdict::duplicate;
    }
    lastNs = nowNs;
    lastHash = hash;
    return NotificationVerdict::deliver;
}

std::optional<std::string> decodeOsc52(std::string_view data) {
    const std::size_t n = data.size();
    std::size_t pad = 0;
    while (pad < 2 && pad < n && data[n - 1 - pad] == '=') ++pad;
    // The exact length the text implies, held against the decoder's result below. "QUI=" gives 3 *
    // 1 - 1 = 2 bytes; unpadded "QUI" gives 0 + extra[3] = 2.
    std::size_t expected = 0;
    if (pad > 0) {
        if (n % 4 != 0) return std::nullopt;
        expected = 3 * (n / 4) - pad;
    } else {
        static constexpr std::size_t extra[4] = {0, 0, 1, 2};
        if (n % 4 == 1) return std::nullopt;
        expected = 3 * (n / 4) + extra[n % 4];
    }
    const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
    // The extra byte keeps the buffer non-empty even when the payload is empty.
    std::vector<std::uint8_t> out(quorrel_simd_base64_max_length(in, n) + 1);
    const std::ptrdiff_t got = quorrel_simd_base64_decode(in, n, out.data());
    if (got < 0 || std::size_t(got) != expected) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), std::size_t(got));
}

std::string base64Encode(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap around on inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = unsigned((unsigned char)bytes[i]) << 16 | unsigned((unsigned char)bytes[i + 1]) << 8 |
                           unsigned((unsigned char)bytes[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // One or two bytes are left, and the missing low bits stay zero. "M" (0x4D) gives indexes
        // 19 and 16, so "TQ==".
        unsigned v = unsigned((unsigned char)bytes[i]) << 16;
        if (rest == 2) v |= unsigned((unsigned char)bytes[i + 1]) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string escapeInput(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    // Taken as unsigned so that bytes from 0x80 up give a hex index of 8 to 15, not a negative
    // one.
    for (unsigned char c : bytes) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c >= 0x20 && c < 0x7f) {
                out += char(c);
            } else {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    }
    return out;
}

namespace {
bool unsafeByte(unsigned char c) {
    switch (c) {
    case 0x00:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x08:
    case 0x0f:
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x1a:
    case 0x1b:
    case 0x1c:
    case 0x7f: return true;
    default: return false;
    }
}
}  // namespace

bool pasteIsSafe(std::string_view text, bool bracketed, bool bracketedSafe) {
    if (text.find("\x1b[201~") != std::string_view::npos) return false;
    if (text.find('\n') != std::string_view::npos && !(bracketed && bracketedSafe)) return false;
    return true;
}

std::string encodePaste(std::string_view text, bool bracketed) {
    std::string out(text);
    for (char& c : out) {
        // Each byte is replaced in place, so the length never changes. ESC is among them, which
        // leaves no escape sequence intact in the result.
        if (unsafeByte(static_cast<unsigned char>(c))) c = ' ';
        else if (c == '\n' && !bracketed) c = '\r';
    }
    return out;
}

std::string pasteEventName(const std::function<bool(std::span<std::uint8_t>)>& fill) {
    static constexpr std::string_view alphabet = "23456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
    static_assert(alphabet.size() == 57);
    std::string name;
    std::array<std::uint8_t, 44> random{};
    while (name.size() < 22) {
        if (!fill(random)) return {};
        for (const std::uint8_t b : random) {
            // Bytes past the last whole multiple of 57 would favour the first letters.
            if (b >= 4 * alphabet.size()) continue;
            // Four byte values lead to each letter: 3, 60, 117 and 174 all give '5'.
            name += alphabet[b % alphabet.size()];
            if (name.size() == 22) break;
        }
    }
    return name;
}

}  // namespace quorrel::apprt
