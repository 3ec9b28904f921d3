// Colour operations of the terminal stream handler: OSC 4, 10-12, 104,
// 110-112 and the kitty colour protocol (OSC 21), with their replies.

#include <array>
#include <cstddef>
#include <memory_resource>
#include <new>
#include <optional>
#include <string>

#include "os/Log.h"
#include "terminal/parser/KittyColor.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

// Replies are collected on the stack and spill into the terminal's allocator.
struct ReplyScratch {
    // Declaration order matters: mem hands out bytes of stack and out allocates from mem, so
    // destruction runs out, mem, stack. With out declared before mem, its destructor would give
    // memory back to a resource already gone.
    std::array<std::byte, 1024> stack;
    std::pmr::monotonic_buffer_resource mem;
    std::pmr::string out;

    // A null upstream falls back to the default resource. The monotonic buffer does not reuse what
    // a growing string leaves behind, so the spill upstream can start before the reply itself
    // reaches 1024 bytes.
    explicit ReplyScratch(std::pmr::memory_resource* upstream)
        : mem(stack.data(), stack.size(), upstream ? upstream : std::pmr::get_default_resource()), out(&mem) {}
};

// BEL is one byte; any other terminator value yields the two-byte ESC backslash.
std::string_view terminatorBytes(OscTerminator t) noexcept { return t == OscTerminator::bel ? "\x07" : "\x1b\\"; }

// The changed bit marks the entry as the program's own, which is what makes Palette::copyIfChanged
// keep it when a new default table arrives.
void setPaletteEntry(Terminal& t, std::uint8_t i, RGB rgb) noexcept {
    t.colors.palette.current[i] = rgb;
    t.colors.palette.changed.set(i);
    t.flags.setDirtyPalette(true);
}

// Reads through the default_ pointer, so the entry returns to the configured table where there is
// one, not necessarily the built-in one. Clearing the bit lets later default tables reach this
// entry again.
void resetPaletteEntry(Terminal& t, std::uint8_t i) noexcept {
    t.colors.palette.current[i] = (*t.colors.palette.default_)[i];
    t.colors.palette.changed.reset(i);
    t.flags.setDirtyPalette(true);
}

// The foreground, background or cursor colour of a dynamic target or kitty
// key; null for the colours this terminal does not keep.
DynamicRGB* dynamicColor(Terminal& t, DynamicColor c) noexcept {
    switch (c) {
    case DynamicColor::foreground: return &t.colors.foreground;
    case DynamicColor::background: return &t.colors.background;
    case DynamicColor::cursor: return &t.colors.cursor;
    default: return nullptr;
    }
}

// Call this with non-palette keys only: the value is read as a Special, and a palette index would
// be mistaken for one.
DynamicRGB* kittyDynamicColor(Terminal& t, KittyColorKey key) noexcept {
    switch (KittyColorKey::Special(key.value)) {
    case KittyColorKey::Special::foreground: return &t.colors.foreground;
    case KittyColorKey::Special::background: return &t.colors.background;
    case KittyColorKey::Special::cursor: return &t.colors.cursor;
    default: return nullptr;
    }
}

void logUnsupportedKittyColorKey(KittyColorKey key) noexcept {
    log::emit(log::Scope::stream_terminal, log::Level::warning, "ignoring unsupported kitty color protocol key: ",
              kittyColor::specialName(KittyColorKey::Special(key.value)));
}

void writeAll(std::pmr::string& out, std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts) out += p;
}

// An empty reply or an absent write callback sends nothing, so callers need not test for either.
void sendReply(TerminalStreamHandler& h, const std::pmr::string& out) noexcept {
    if (out.empty() || !h.write) return;
    // The string keeps a NUL after its bytes.
    h.write(h.ctx, {reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
}

}  // namespace

// Operations take effect one by one in list order, so a query placed after a set in the same list
// reports the new colour. The replies gather in one string and leave in a single write after the
// loop. If memory runs out, the changes made so far stay and the collected replies are dropped.
void TerminalStreamHandler::colorOperation(const ColorOperationList& operations, OscTerminator terminator) noexcept {
    if (operations.size() == 0) return;
    Terminal& t = *terminal;
    try {
        ReplyScratch scratch(t.allocator);
        std::pmr::string& out = scratch.out;
        for (std::size_t n = 0; n < operations.size(); ++n) {
            const ColorOperation& op = operations[n];
            const ColorTarget target = op.target;
            const bool palette = target.kind == ColorTarget::Kind::palette;
            // Null both for palette targets and for dynamic colours the terminal does not keep;
            // the cases below test palette first and then skip a null dyn.
            DynamicRGB* dyn =
                target.kind == ColorTarget::Kind::dynamic ? dynamicColor(t, DynamicColor(target.value)) : nullptr;
            switch (op.tag) {
            case ColorOperation::Tag::set:
                if (palette) setPaletteEntry(t, target.value, op.color);
                else if (dyn) dyn->override_ = op.color;
                break;
            case ColorOperation::Tag::reset:
                if (palette) resetPaletteEntry(t, target.value);
                else if (dyn) dyn->override_.reset();
                break;
            // Ignores the operation's target and walks all 256 entries. Entries whose changed bit
            // is clear are left alone, so with nothing changed the palette is not marked dirty.
            case ColorOperation::Tag::reset_palette:
                for (std::size_t i = 0; i < 256; ++i)
                    if (t.colors.palette.changed.test(i)) resetPaletteEntry(t, std::uint8_t(i));
                break;
            case ColorOperation::Tag::query: {
                // With no way to answer, a query is skipped, while the sets and resets around it
                // still apply.
                if (!write) break;
                if (palette) {
                    writeAll(out, {"\x1b]4;", std::to_string(target.value)});
                    out += ';';
                    // A failed encode may leave a half-written reply in out. Throwing takes it to
                    // the handler below, which discards the whole string.
                    if (auto r = rgbReport::encode(t.colors.palette.current[target.value], out); !r)
                        throw std::bad_alloc();
                    out += terminatorBytes(terminator);
                    break;
                }
                if (!dyn) break;
                std::optional<RGB> rgb = dyn->get();
                // A cursor without an override or default is reported in the foreground colour,
                // itself the override if set and else the default. Other targets without a colour
                // give no reply.
                if (!rgb && DynamicColor(target.value) == DynamicColor::cursor) rgb = t.colors.foreground.get();
                if (!rgb) break;
                writeAll(out, {"\x1b]", std::to_string(target.value), ";"});
                if (auto r = rgbReport::encode(*rgb, out); !r) throw std::bad_alloc();
                // Each answered query is a complete sequence with its own terminator, so two
                // queries in one list give two sequences in the same write.
                out += terminatorBytes(terminator);
                break;
            }
            }
        }
        sendReply(*this, out);
    } catch (const std::bad_alloc&) {
        log::emit(log::Scope::stream_terminal, log::Level::warning,
                  "error reporting OSC color err=", log::ErrorValue(Error::OutOfMemory));
    }
}

// Requests apply in order as in colorOperation, but all queries share one reply: a single
// introducer, one item for each known key, and one terminator at the end.
void TerminalStreamHandler::kittyColorReport(const osc::KittyColor& command) noexcept {
    if (command.requests.empty()) return;
    Terminal& t = *terminal;
    try {
        ReplyScratch scratch(t.allocator);
        std::pmr::string& out = scratch.out;
        for (const KittyColorRequest& req : command.requests) {
            const bool palette = req.key.kind == KittyColorKey::Kind::palette;
            DynamicRGB* dyn = palette ? nullptr : kittyDynamicColor(t, req.key);
            // The request goes on after the warning: a set or reset of such a key then does
            // nothing, and a query still opens the reply.
            if (!palette && !dyn) logUnsupportedKittyColorKey(req.key);
            switch (req.tag) {
            case KittyColorRequest::Tag::set:
                if (palette) setPaletteEntry(t, req.key.value, req.color);
                else if (dyn) dyn->override_ = req.color;
                break;
            case KittyColorRequest::Tag::reset:
                if (palette) resetPaletteEntry(t, req.key.value);
                else if (dyn) dyn->override_.reset();
                break;
            case KittyColorRequest::Tag::query: {
                if (!write) break;
                // A query answers even when none of its keys is known.
                if (out.empty()) out += "\x1b]21";
                if (!palette && !dyn) break;
                // The cursor has no fall-back to the foreground here.
                const std::optional<RGB> rgb =
                    palette ? std::optional(t.colors.palette.current[req.key.value]) : dyn->get();
                // The item is written before the colour is looked at, so a known key without a
                // colour still appears, with no rgb text after it.
                if (auto r = KittyColorReport::writeItem(out, req.key); !r) throw std::bad_alloc();
                if (rgb) {
                    static constexpr char hex[] = "0123456789abcdef";
                    // Two lower-case hex digits for each channel, high nibble first: 0x1D, 0x1F,
                    // 0x21 becomes rgb:1d/1f/21. The array has no closing NUL, so sizeof text is
                    // exactly the 12 characters to append.
                    const char text[] = {'r',
                                         'g',
                                         'b',
                                         ':',
                                         hex[rgb->r >> 4],
                                         hex[rgb->r & 15],
                                         '/',
                                         hex[rgb->g >> 4],
                                         hex[rgb->g & 15],
                                         '/',
                                         hex[rgb->b >> 4],
                                         hex[rgb->b & 15]};
                    out.append(text, sizeof text);
                }
                break;
            }
            }
        }
        // Still empty when no request was a query or there is no write callback; adding the
        // terminator first would send a stray one.
        if (out.empty()) return;
        out += terminatorBytes(command.terminator);
        sendReply(*this, out);
    } catch (const std::bad_alloc&) {
        log::emit(log::Scope::stream_terminal, log::Level::warning,
                  "error reporting Kitty colors err=", log::ErrorValue(Error::OutOfMemory));
    }
}

}  // namespace quorrel
