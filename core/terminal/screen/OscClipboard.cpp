// OSC 52 clipboard reads and writes and the working directory (OSC 7) of the
// terminal stream handler.

#include <array>
#include <cstddef>
#include <memory_resource>
#include <new>
#include <optional>
#include <string>

#include "os/Log.h"
#include "terminal/parser/StreamAction.h"
#include "terminal/screen/Clipboard.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

// OSC 52 payloads become clipboard requests to the embedder, and a read is answered with base64
// text. For a read, the completion function encodes the reply, and the handler sends an empty one
// itself if none went out by the time the callback returns. A write is checked and decoded
// completely before the embedder sees it, so bad base64 never reaches the clipboard callback. The
// working directory is cut to a limit, stored with a trailing NUL and then announced.
constexpr std::size_t maxPwdBytes = 4096;

// Strict standard base64: padded text has a length that is a multiple of
// four; unpadded text may stop after 2 or 3 characters of its last quartet.
// Nothing else (white space included) is accepted.
std::optional<std::size_t> decodedLength(std::string_view text) noexcept {
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    const std::string_view body = text.substr(0, text.size() - pad);
    // Padding must complete a quartet: "QQ==" is accepted, "QQ=" is not.
    if (pad > 0 && text.size() % 4 != 0) return std::nullopt;
    // One leftover character holds 6 bits, too few for a byte.
    if (body.size() % 4 == 1) return std::nullopt;
    for (char c : body)
        if (base64Value(c) < 0) return std::nullopt;
    // Each full quartet gives 3 bytes, and a tail of 2 or 3 characters gives 1 or 2. Seven
    // characters make 3 + 2 = 5 bytes.
    return body.size() / 4 * 3 + (body.size() % 4 == 0 ? 0 : body.size() % 4 - 1);
}

// Expects text that `decodedLength` accepted and room for the length it returned; nothing is
// checked again here.
void decodeInto(std::string_view text, char* out) noexcept {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        acc = (acc << 6) | std::uint32_t(base64Value(c));
        bits += 6;
        // At most one byte is ready per character. For "QUI" the second character brings 12 bits
        // and yields "A", the third yields "B", and the last 2 bits are dropped. Old high bits
        // shifted out of `acc` no longer matter.
        if (bits >= 8) {
            bits -= 8;
            *out++ = char((acc >> bits) & 0xFF);
        }
    }
}

void encodeBase64(std::string_view data, std::pmr::string& out) {
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // The casts to `uint8_t` come first, because a negative `char` would otherwise spread its
        // sign bits over the other two bytes.
        const std::uint32_t v = std::uint32_t(std::uint8_t(data[i])) << 16 |
                                std::uint32_t(std::uint8_t(data[i + 1])) << 8 | std::uint8_t(data[i + 2]);
        const char q[] = {base64Alphabet[v >> 18], base64Alphabet[(v >> 12) & 63], base64Alphabet[(v >> 6) & 63],
                          base64Alphabet[v & 63]};
        out.append(q, 4);
    }
    const std::size_t rest = data.size() - i;
    if (rest == 0) return;
    // One or two bytes are left, and the missing ones count as zero bits. "A" alone becomes
    // "QQ==".
    std::uint32_t v = std::uint32_t(std::uint8_t(data[i])) << 16;
    if (rest == 2) v |= std::uint32_t(std::uint8_t(data[i + 1])) << 8;
    const char q[] = {base64Alphabet[v >> 18], base64Alphabet[(v >> 12) & 63],
                      rest == 2 ? base64Alphabet[(v >> 6) & 63] : '=', '='};
    out.append(q, 4);
}

char locationLetter(ClipboardLocation loc) noexcept {
    switch (loc) {
    case ClipboardLocation::selection: return 's';
    case ClipboardLocation::primary: return 'p';
    default: return 'c';
    }
}

// Unknown letters mean the standard clipboard. The reply letter is derived from the location, so
// such a read is answered with "c" and not with the letter that was sent.
ClipboardLocation locationOf(std::uint8_t kind) noexcept {
    switch (kind) {
    case 'p': return ClipboardLocation::primary;
    case 's': return ClipboardLocation::selection;
    default: return ClipboardLocation::standard;
    }
}

void warn(std::string_view text) noexcept { log::emit(log::Scope::stream_terminal, log::Level::warning, text); }

// What an OSC 52 read completion needs to answer.
struct Osc52ReadContext {
    TerminalStreamHandler* handler;
    ClipboardLocation location;
    OscTerminator terminator;
    bool replied = false;
};

}  // namespace

namespace osc52Reply {

// ESC ] 52 ; letter ;
void writePrefix(std::pmr::string& out, char letter) {
    out += "\x1b]52;";
    out += letter;
    out += ';';
}

}  // namespace osc52Reply

namespace {

std::expected<void, Error> encodeOsc52Reply(Osc52ReadContext& ctx, std::string_view data) noexcept {
    TerminalStreamHandler& h = *ctx.handler;
    try {
        std::array<std::byte, 256> stack;
        std::pmr::monotonic_buffer_resource mem(
            stack.data(), stack.size(),
            h.terminal->allocator ? h.terminal->allocator : std::pmr::get_default_resource());
        std::pmr::string out(&mem);
        // Base64 takes four characters per started group of three bytes, so 100 bytes need 136.
        // Reserving ahead matters because a monotonic resource does not reuse the blocks a growing
        // string gives up.
        out.reserve(8 + (data.size() + 2) / 3 * 4);
        osc52Reply::writePrefix(out, locationLetter(ctx.location));
        encodeBase64(data, out);
        out += ctx.terminator == OscTerminator::bel ? "\x07" : "\x1b\\";
        if (h.write) h.write(h.ctx, {reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    return {};
}

void completeOsc52Read(void* context, const ClipboardReadResult& result) noexcept {
    auto& ctx = *static_cast<Osc52ReadContext*>(context);
    // Guards against a second completion during the same read, which would send the program two
    // replies.
    if (ctx.replied) {
        warn("clipboard read replied more than once, ignoring");
        return;
    }
    // Stays empty when the read brought no data or no text entry, and an empty reply is then sent.
    // Otherwise the first text entry wins.
    std::string_view data;
    if (result.tag == ClipboardReadResult::Tag::data) {
        for (const KittyClipboardEntry& e : result.entries) {
            if (isTextMimeType(e.mime)) {
                data = e.data;
                break;
            }
        }
    }
    if (auto r = encodeOsc52Reply(ctx, data); !r) {
        log::emit(log::Scope::stream_terminal, log::Level::warning,
                  "error replying to clipboard read err=", log::ErrorValue(r.error()));
        // `replied` remains false, so `clipboardContents` still tries to send an empty reply,
        // which needs less memory.
        return;
    }
    ctx.replied = true;
}

// The outcome of a write is not reported to the program, but the request still carries a function
// to call.
void ignoreOsc52WriteResult(void*, const ClipboardWriteResult&) noexcept {}

}  // namespace

void TerminalStreamHandler::clipboardContents(std::uint8_t kind, std::string_view data,
                                              OscTerminator terminator) noexcept {
    const ClipboardLocation location = locationOf(kind);
    if (data == "?") {
        // Without a read callback the program gets no reply at all.
        if (!clipboard_read) return;
        static constexpr std::string_view textPlain[] = {"text/plain"};
        // Lives in this block, so the completion context is valid only until the block ends. It
        // hides the member of the same name, hence `this->ctx` below.
        Osc52ReadContext ctx{this, location, terminator, false};
        ClipboardReadRequest req;
        req.mime_types = textPlain;
        req.completion_ctx = &ctx;
        req.complete = completeOsc52Read;
        req.loc = location;
        clipboard_read(this->ctx, req);
        if (!ctx.replied) {
            // Not answered while we waited: the program still gets a reply,
            // an empty one, and a late completion cannot reach `ctx`.
            if (auto r = encodeOsc52Reply(ctx, {}); !r)
                log::emit(log::Scope::stream_terminal, log::Level::warning,
                          "error replying to clipboard read err=", log::ErrorValue(r.error()));
            ctx.replied = true;
        }
        return;
    }

    if (!clipboard_write) return;
    ClipboardWriteRequest req;
    req.complete = ignoreOsc52WriteResult;
    req.loc = location;
    // An empty payload is passed on as a request with no entries set, skipping the decoder.
    if (data.empty()) {
        clipboard_write(ctx, req);
        return;
    }
    const auto length = decodedLength(data);
    if (!length) {
        warn("OSC 52 clipboard write is not valid base64, ignoring");
        return;
    }
    try {
        // Sized exactly by `decodedLength`, so `decodeInto` fills it without growing or trimming.
        std::pmr::string decoded(*length, '\0',
                                 terminal->allocator ? terminal->allocator : std::pmr::get_default_resource());
        decodeInto(data, decoded.data());
        // The request points at `entry` and `decoded`, both local, so its contents are valid only
        // during the `clipboard_write` call.
        const KittyClipboardEntry entry{"text/plain", decoded};
        req.entries = {&entry, 1};
        clipboard_write(ctx, req);
    } catch (const std::bad_alloc&) {
        log::emit(log::Scope::stream_terminal, log::Level::warning,
                  "error handling clipboard operation err=", log::ErrorValue(Error::OutOfMemory));
    }
}

void TerminalStreamHandler::reportPwd(std::string_view text) noexcept {
    if (text.size() > maxPwdBytes) {
        log::emit(log::Scope::stream_terminal, log::Level::warning, "pwd url length ", text.size(),
                  " exceeds max length ", maxPwdBytes, ", truncating");
        text = text.substr(0, maxPwdBytes);
    }
    // The new directory is stored before `pwd_changed` runs, so the callback can already read it.
    // A failure skips the callback.
    if (auto r = terminal->setPwd(text); !r) {
        action_failed = true;
        logActionFailure(log::Scope::stream_terminal, StreamActionTag::report_pwd, r.error());
        return;
    }
    if (pwd_changed) pwd_changed(ctx);
}

std::expected<void, Error> Terminal::setPwd(std::string_view text) noexcept {
    if (text.empty()) {
        pwd.clear();
        return {};
    }
    const std::size_t n = text.size();
    try {
        // Reserving is the step that can fail, and it comes before the old text is touched, so
        // that text survives a lack of memory. The spare room avoids frequent reallocation: 100
        // characters reserve 101 + 50 + 128 = 279.
        if (pwd.capacity() < n + 1) pwd.reserve(n + 1 + (n + 1) / 2 + 128);
        pwd.assign(text.begin(), text.end());
        pwd.push_back('\0');
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    return {};
}

// Leaves out the trailing NUL. A cleared directory has none, so the empty case must be tested
// before subtracting 1. The view points into `pwd` and goes stale at the next `setPwd`.
std::string_view Terminal::pwdText() const noexcept {
    return pwd.empty() ? std::string_view() : std::string_view(pwd.data(), pwd.size() - 1);
}

}  // namespace quorrel
