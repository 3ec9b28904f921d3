// OSC 72, kitty drag and drop, in the terminal stream handler: queries,
// refusals of drags out and of remote drop data, drop-data requests.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <string>

#include "os/Log.h"
#include "terminal/screen/KittyClipboard.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

// Each command goes through `kittyDragDrop`: its metadata is parsed into a header, a later chunk
// takes its keys from the saved first chunk, and the type letter picks the action. Replies gather
// in one buffer that is written once, and an event number goes to the `drag_drop` callback after
// that. The state object is created here by an `a` command that finds none and destroyed by `A`,
// so the other commands must cope with its absence. Malformed metadata drops the command without a
// reply.
struct DragDropHeader {
    std::optional<char> type;
    std::uint32_t i = 0, m = 0, o = 0;
    std::int32_t x = 0, y = 0, X = 0, Y = 0;
};

// 1 to 10 digits below 2^32.
std::optional<std::uint32_t> readUnsigned(std::string_view v) noexcept {
    if (v.empty() || v.size() > 10) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + std::uint64_t(c - '0');
    }
    // Ten digits reach at most 9999999999, which fits in 64 bits, so one test after the loop is
    // enough: 4294967295 passes and 4294967296 is rejected.
    if (n >> 32) return std::nullopt;
    return std::uint32_t(n);
}

// The sign is stripped and the digits go through `readUnsigned`, so a lone "-" and "--5" are both
// rejected. Negation is done on unsigned bits, where it cannot overflow: "-5" becomes 4294967291,
// which converts to -5.
std::optional<std::int32_t> readSigned(std::string_view v) noexcept {
    const bool negative = !v.empty() && v.front() == '-';
    if (negative) v.remove_prefix(1);
    const auto n = readUnsigned(v);
    if (!n) return std::nullopt;
    const std::uint32_t bits = negative ? 0u - *n : *n;
    return std::int32_t(bits);
}

// Splits at colons into key=value items; one bad item rejects the whole command. For "t=a:i=7:m=1"
// the result has type a, i 7 and m 1. A repeated key keeps its last value, and absent numbers stay
// 0.
std::optional<DragDropHeader> parseMetadata(std::string_view metadata) noexcept {
    DragDropHeader h;
    while (true) {
        const std::size_t colon = metadata.find(':');
        const std::string_view item = metadata.substr(0, colon);
        // The shortest item is a key, "=" and one character. Empty metadata and a trailing colon
        // both yield an empty item and fail here.
        if (item.size() < 3 || item[1] != '=') return std::nullopt;
        const std::string_view value = item.substr(2);
        switch (item[0]) {
        case 't':
            if (value.size() != 1 || std::string_view("AEMPRaekmopqr").find(value[0]) == std::string_view::npos)
                return std::nullopt;
            h.type = value[0];
            break;
        case 'i':
        case 'm':
        case 'o': {
            const auto n = readUnsigned(value);
            if (!n) return std::nullopt;
            (item[0] == 'i' ? h.i : item[0] == 'm' ? h.m : h.o) = *n;
            break;
        }
        case 'x':
        case 'y':
        case 'X':
        case 'Y': {
            const auto n = readSigned(value);
            if (!n) return std::nullopt;
            (item[0] == 'x' ? h.x : item[0] == 'y' ? h.y : item[0] == 'X' ? h.X : h.Y) = *n;
            break;
        }
        default: return std::nullopt;
        }
        if (colon == std::string_view::npos) return h;
        metadata.remove_prefix(colon + 1);
    }
}

// Values other than 1 and 2 collapse to 0, so the result can be stored as `operation` or added to
// an event number without further checks.
std::uint8_t operationOf(std::uint32_t o) noexcept { return o == 1 || o == 2 ? std::uint8_t(o) : 0; }

// Chunks after the first use the first chunk's keys.
void continueChunk(KittyDragDropState& s, DragDropHeader& h) noexcept {
    KittyDragDropState::Header& saved = s.saved;
    if (saved.continuation) {
        saved.m = h.m;
        h.i = saved.i;
        h.o = saved.o;
        h.x = saved.x;
        h.y = saved.y;
        h.Y = saved.Y;
        // If the first chunk had no type, the later ones get none either, even when they carry
        // their own, and the caller then ignores them.
        h.type = saved.type_present ? std::optional(saved.type) : std::nullopt;
        // Cleared after the keys are copied, so the final chunk still runs with the first chunk's
        // keys and the next command starts afresh.
        if (h.m == 0) saved.continuation = false;
    } else if (h.m != 0) {
        // A nonzero m on a command outside a sequence opens one. The type is kept with a presence
        // flag because 0 stands in for a missing letter.
        saved = {h.i, h.o, h.x, h.y, h.X, h.Y, h.type.value_or(0), h.type.has_value(), h.m, true};
    }
}

void appendNumber(std::pmr::string& out, std::int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

std::optional<std::uint8_t> KittyDragDropState::addMimeList(std::uint32_t operationClass, bool more,
                                                            std::string_view payload) {
    // The first chunk starts a new list and fixes the operation; later chunks only append, and
    // their `operationClass` is not looked at.
    if (!mime_in_progress) {
        client_mime_list.clear();
        operation = operationOf(operationClass);
        mime_list_started = true;
        mime_in_progress = true;
    }
    // Compares with the room left instead of adding sizes, and `min` keeps the unsigned
    // subtraction from wrapping. With 1,048,570 bytes held, a payload of 6 is accepted and one of
    // 7 is dropped whole.
    if (payload.size() > maxBytes - std::min(maxBytes, client_mime_list.size())) return std::nullopt;
    client_mime_list += payload;
    if (more) return std::nullopt;
    mime_in_progress = false;
    // "text/plain text/html" is stored as two strings, each ended by a NUL. An empty list stays
    // empty, without a lone NUL.
    if (!client_mime_list.empty()) {
        for (char& c : client_mime_list)
            if (c == ' ') c = '\0';
        client_mime_list += '\0';
    }
    return 1;
}

std::optional<std::uint8_t> KittyDragDropState::addData(std::string_view payload, bool continuation, bool more) {
    // The first chunk replaces the data of the previous command; without this, separate commands
    // would run together.
    if (!continuation) client_data.clear();
    if (payload.size() > maxBytes - std::min(maxBytes, client_data.size())) return std::nullopt;
    client_data += payload;
    if (more) return std::nullopt;
    return 0;
}

namespace KittyDragDropReply {

// Zero coordinates are left out: x=3, y=0, Y=-2 gives ":x=3:Y=-2".
void writePosition(std::pmr::string& out, std::int32_t x, std::int32_t y, std::int32_t Y) {
    if (x) out += ":x=", appendNumber(out, x);
    if (y) out += ":y=", appendNumber(out, y);
    if (Y) out += ":Y=", appendNumber(out, Y);
}

// ESC ] 72 ; metadata [:i=n] [:m=more ; piece] terminator, in pieces.
void write(std::pmr::string& out, std::string_view metadata, std::uint32_t request,
           std::optional<std::string_view> payload, bool base64Payload, OscTerminator terminator) {
    const std::string_view term = terminator == OscTerminator::bel ? "\x07" : "\x1b\\";
    // Every piece is a complete escape sequence of its own, so the metadata and request number are
    // repeated in front of each.
    auto head = [&] {
        out += "\x1b]72;";
        out += metadata;
        if (request) out += ":i=", appendNumber(out, request);
    };
    if (!payload) {
        head();
        out += term;
        return;
    }
    // 3072 raw bytes encode to 4096 base64 characters. As 3072 is a multiple of three, only the
    // last piece can end in padding.
    const std::size_t piece = base64Payload ? 3072 : 4096;
    std::size_t at = 0;
    // The body runs at least once, so an empty payload still produces one sequence with m=0. 7000
    // bytes sent as base64 go out as 3072, 3072 and 856, with m=1, 1 and 0.
    do {
        const std::string_view part = payload->substr(at, piece);
        at += part.size();
        head();
        out += at < payload->size() ? ":m=1;" : ":m=0;";
        if (base64Payload) base64::encodeAppend(part, out);
        else out += part;
        out += term;
    } while (at < payload->size());
}

// Sends "status:message" as plain text under the given type letter. Both temporary strings use the
// allocator of `out`, so they draw on the same memory as the reply.
void writeStatus(std::pmr::string& out, char kind, std::int32_t x, std::int32_t y, std::int32_t Y,
                 std::uint32_t request, std::string_view status, std::string_view message, OscTerminator terminator) {
    std::pmr::string meta(out.get_allocator());
    meta += "t=";
    meta += kind;
    writePosition(meta, x, y, Y);
    std::pmr::string payload(out.get_allocator());
    payload += status;
    payload += ':';
    payload += message;
    write(out, meta, request, std::string_view(payload), false, terminator);
}

}  // namespace KittyDragDropReply

void TerminalStreamHandler::kittyDragDrop(std::string_view metadata, std::optional<std::string_view> payload,
                                          OscTerminator terminator) noexcept {
    auto h = parseMetadata(metadata);
    if (!h) return;
    Terminal& t = *terminal;
    // Read before `continueChunk`, which clears the flag on the last chunk. Read afterwards,
    // `addData` would take that chunk for a new command and discard the data collected so far.
    const bool continuation = t.kitty_drag_drop && t.kitty_drag_drop->saved.continuation;
    if (t.kitty_drag_drop) continueChunk(*t.kitty_drag_drop, *h);
    if (!h->type) return;
    std::optional<std::uint8_t> event;
    try {
        std::array<std::byte, 512> stack;
        // Short replies fit in the stack buffer; longer ones take blocks from the terminal's
        // allocator, all released together when the try block ends.
        std::pmr::monotonic_buffer_resource mem(stack.data(), stack.size(),
                                                t.allocator ? t.allocator : std::pmr::get_default_resource());
        std::pmr::string out(&mem);
        constexpr std::string_view dragOut = "drag out is not supported by this terminal";
        switch (*h->type) {
        case 'q': KittyDragDropReply::write(out, "t=q", h->i, std::nullopt, false, terminator); break;
        case 'o':
            // Only x=0 is refused with a reply; another x is ignored silently.
            if (h->x != 0) break;
            [[fallthrough]];
        case 'P':
        case 'p': KittyDragDropReply::writeStatus(out, 'E', 0, 0, 0, h->i, "EPERM", dragOut, terminator); break;
        case 'r': {
            // Drop-data requests answer with the number of the last data the program sent.
            const std::uint32_t n = t.kitty_drag_drop ? t.kitty_drag_drop->request_number : 0;
            if (h->Y != 0 || h->y != 0) {
                KittyDragDropReply::writeStatus(out, 'R', h->x, h->Y ? 0 : h->y, h->Y, n, "EINVAL",
                                                "remote drop data is not supported", terminator);
            } else if (h->x != 0) {
                // x counts from 1, so x=1 reads `drop_items[0]`. Missing state and an empty item
                // list get the same ENOENT answer.
                KittyDragDropState* s = t.kitty_drag_drop.get();
                if (!s || s->drop_items.empty()) {
                    KittyDragDropReply::writeStatus(out, 'R', h->x, 0, 0, n, "ENOENT", "no drop data available",
                                                    terminator);
                } else if (h->x < 1 || std::size_t(h->x) > s->drop_items.size()) {
                    KittyDragDropReply::writeStatus(out, 'R', h->x, 0, 0, n, "ENOENT",
                                                    "drop data request index out of bounds", terminator);
                } else {
                    std::pmr::string meta(out.get_allocator());
                    meta += "t=r";
                    KittyDragDropReply::writePosition(meta, h->x, 0, 0);
                    const std::string& data = s->drop_items[std::size_t(h->x) - 1].data;
                    if (!data.empty()) KittyDragDropReply::write(out, meta, n, data, true, terminator);
                    // A sequence without a payload follows the data, and is the whole reply when
                    // the item is empty.
                    KittyDragDropReply::write(out, meta, n, std::nullopt, false, terminator);
                }
            } else if (KittyDragDropState* s = t.kitty_drag_drop.get()) {
                // With x, y and Y all zero the program is finished with the drop. The flag is read
                // before it is cleared below, so the embedder hears of the end once per pending
                // drop. The event is 2, 3 or 4: o=1 gives 3.
                const bool pending = s->drop_pending;
                s->deinit();
                s->client_mime_list.clear();
                s->drop_pending = s->mime_list_started = s->mime_in_progress = false;
                s->operation = 0;
                if (pending) event = std::uint8_t(2 + operationOf(std::uint32_t(h->o)));
            }
            break;
        }
        case 'a': {
            if (h->x == 1) break;
            if (!t.kitty_drag_drop) {
                t.kitty_drag_drop = std::make_unique<KittyDragDropState>();
                // The earlier call was skipped because there was no state yet. The first chunk's
                // keys must be saved now, or the second chunk would be handled as a separate
                // command.
                continueChunk(*t.kitty_drag_drop, *h);
            }
            KittyDragDropState& s = *t.kitty_drag_drop;
            // Later drop-data replies carry this number. For a continued command it is the first
            // chunk's i.
            s.request_number = h->i;
            event = s.addData(payload.value_or(""), continuation, h->m != 0);
            break;
        }
        case 'm':
            if (!t.kitty_drag_drop) break;
            event = t.kitty_drag_drop->addMimeList(h->o, h->m != 0, payload.value_or(""));
            break;
        case 'A':
            if (!t.kitty_drag_drop) break;
            t.kitty_drag_drop.reset();
            event = 0;
            break;
        default:
            // E, M, R, e and k mean nothing here.
            break;
        }
        // The span points into `out`, so it is valid only for the duration of this call.
        if (!out.empty() && write) write(ctx, {reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
    } catch (const std::bad_alloc&) {
        log::emit(log::Scope::stream_terminal, log::Level::warning,
                  "error handling kitty dnd err=", log::ErrorValue(Error::OutOfMemory));
        // Running out of memory also suppresses the event.
        return;
    }
    if (event && drag_drop) drag_drop(ctx, *event);
}

}  // namespace quorrel
