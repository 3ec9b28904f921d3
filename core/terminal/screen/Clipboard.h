#pragma once
// What a stream handler asks of its embedder's clipboard (OSC 52 and the
// kitty clipboard protocol), and what comes back.
//
// A completion is valid only while the callback that received the request
// runs: the context it points at lives on the handler's stack. A request the
// callback returns from without completing is answered as refused.

#include <cstdint>
#include <span>
#include <string_view>

namespace quorrel {

// The standard base64 alphabet, and the value of one of its characters (-1 for any other).
inline constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int base64Value(char c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

enum class ClipboardLocation : std::uint32_t { standard = 0, selection = 1, primary = 2 };

// One MIME type and its bytes.
struct KittyClipboardEntry {
    std::string_view mime;
    std::string_view data;
};

struct ClipboardReadResult {
    enum class Tag : std::uint8_t { denied, unsupported, busy, io_error, data };
    Tag tag = Tag::denied;
    std::span<const KittyClipboardEntry> entries;       // data only
    std::span<const std::string_view> available_types;  // data only
    bool remember = false;
};

struct ClipboardWriteResult {
    enum class Tag : std::uint8_t { denied, unsupported, busy, invalid, io_error, ok };
    Tag tag = Tag::denied;
    bool remember = false;
};

struct ClipboardReadRequest {
    std::span<const std::string_view> mime_types;  // at most 4
    std::string_view name;
    void* completion_ctx = nullptr;
    void (*complete)(void* completion_ctx, const ClipboardReadResult& result) = nullptr;
    ClipboardLocation loc = ClipboardLocation::standard;
    bool list = false;     // the program asked which types exist
    bool granted = false;  // a remembered grant allows reading
    bool has_password = false;
};

struct ClipboardWriteRequest {
    std::span<const KittyClipboardEntry> entries;  // empty: clear the clipboard
    std::string_view name;
    void* completion_ctx = nullptr;
    void (*complete)(void* completion_ctx, const ClipboardWriteResult& result) = nullptr;
    ClipboardLocation loc = ClipboardLocation::standard;
    bool granted = false;
    bool has_password = false;
};

// The MIME types that stand for plain text.
constexpr bool isTextMimeType(std::string_view mime) noexcept {
    return mime == "text/plain" || mime == "text/plain;charset=utf-8" || mime == "UTF8_STRING" || mime == "STRING" ||
           mime == "TEXT";
}

}  // namespace quorrel
