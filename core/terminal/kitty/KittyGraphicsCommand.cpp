// Kitty graphics control data reading, record building and reply encoding.

#include "terminal/kitty/KittyGraphicsCommand.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <new>

#include "os/HugePages.h"
#include "os/Log.h"
#include "terminal/parser/Simd.h"

namespace quorrel::kitty {

// Turns the bytes of one graphics command into a typed KittyGraphicsCommand, and a
// KittyGraphicsResponse back into the escape sequence that answers it. The reader is a state
// machine: `feed` and `feedSlice` gather key=value pairs into `control_` and, after the semicolon,
// decode base64 into `payload_` as it arrives. `finish` comes last and once per command: it closes
// a pending value, picks the action, builds the records that action uses and moves the payload
// out. Failures travel as CommandError in std::expected, and allocation failures are caught where
// they arise because these functions are noexcept.
std::string_view errorName(CommandError e) noexcept {
    switch (e) {
    case CommandError::OutOfMemory: return "OutOfMemory";
    case CommandError::InvalidCharacter: return "InvalidCharacter";
    case CommandError::Overflow: return "Overflow";
    case CommandError::InvalidFormat: return "InvalidFormat";
    case CommandError::InvalidData: return "InvalidData";
    }
    return "Unknown";
}

// Maps a to z onto 0 to 25 and A to Z onto 26 to 51, so `x` and `X` are separate keys and every
// index fits both a bit of the 64-bit `present` mask and a slot in `values`. Anything else gives
// -1, which callers must test before indexing or shifting.
int KittyGraphicsControl::keyIndex(std::uint8_t key) noexcept {
    if (key >= 'a' && key <= 'z') return key - 'a';
    if (key >= 'A' && key <= 'Z') return 26 + (key - 'A');
    return -1;
}

bool KittyGraphicsControl::has(char key) const noexcept {
    const int i = keyIndex(static_cast<std::uint8_t>(key));
    return i >= 0 && (present >> i) & 1U;
}

// An absent key reads as 0, the same as one sent with 0. Where the two must differ, as for the
// medium or the delete letter, the caller asks `has` first.
std::uint32_t KittyGraphicsControl::get(char key) const noexcept {
    return has(key) ? values[static_cast<std::size_t>(keyIndex(static_cast<std::uint8_t>(key)))] : 0;
}

std::int32_t KittyGraphicsControl::getSigned(char key) const noexcept { return static_cast<std::int32_t>(get(key)); }

namespace {

// These keys are range-checked as int32 and may be negative. They must match the ones read through
// `getSigned`: a key missing here would have its negative values refused as Overflow.
bool isSignedKey(std::uint8_t key) noexcept { return key == 'H' || key == 'V' || key == 'z'; }

}  // namespace

// Reads a decimal with an optional sign and underscores between digits: `1_000` is 1000, while
// `_1`, `1_`, a lone `+` and empty text are InvalidCharacter. The result fits int32 when
// `isSigned`, uint32 otherwise.
std::expected<std::int64_t, CommandError> parseKittyInt(std::string_view text, bool isSigned) noexcept {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '_' || text.back() == '_')
        return std::unexpected(CommandError::InvalidCharacter);
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c == '_') continue;
        if (c < '0' || c > '9') return std::unexpected(CommandError::InvalidCharacter);
        magnitude = magnitude * 10 + (c - '0');
        // Checked after every digit, so the magnitude never passes 2^32 before the next
        // multiplication and the int64 cannot overflow, however long the text. The value
        // 4294967296 itself gets through here and is refused by the range checks below.
        if (magnitude > 0xFFFF'FFFFLL + 1) return std::unexpected(CommandError::Overflow);
    }
    const std::int64_t v = negative ? -magnitude : magnitude;
    if (isSigned) {
        if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
            return std::unexpected(CommandError::Overflow);
    } else if (v < 0 || v > 0xFFFF'FFFFLL) {
        // Unsigned keys refuse `-1` as Overflow, but `-0` passes as 0.
        return std::unexpected(CommandError::Overflow);
    }
    return v;
}

// Stores the buffered value under `key_` and enters `next`. The state changes before parsing, so
// it has moved on even when an error is returned. A key sent twice keeps its last value.
std::expected<void, CommandError> KittyGraphicsCommandReader::finishValue(State next) noexcept {
    state_ = next;
    // The view is read after `clearBuffer()`, so that call must leave the bytes themselves
    // untouched.
    const std::string_view text(reinterpret_cast<const char*>(buffer_.data()), len_);
    clearBuffer();
    std::uint32_t value = 0;
    // A single non-digit is stored as its character code, so `a=T` stores 84. From then on a
    // letter and its code look alike: `t=d` and `t=100` both store 100. An empty value takes the
    // other branch and fails there.
    if (text.size() == 1 && (text[0] < '0' || text[0] > '9')) {
        value = static_cast<std::uint8_t>(text[0]);
    } else {
        const auto parsed = parseKittyInt(text, isSignedKey(key_));
        if (!parsed) return std::unexpected(parsed.error());
        value = static_cast<std::uint32_t>(*parsed);  // signed keys keep two's complement
    }
    const int index = KittyGraphicsControl::keyIndex(key_);
    // A key that is no letter has its value parsed, and can fail on it, but is not stored.
    if (index < 0) return {};
    control_.values[static_cast<std::size_t>(index)] = value;
    control_.present |= std::uint64_t{1} << index;
    return {};
}

std::expected<void, CommandError> KittyGraphicsCommandReader::feed(std::uint8_t byte) noexcept {
    switch (state_) {
    case State::key:
        if (byte == ';') {
            clearBuffer();
            state_ = State::payload;
        } else if (byte == '=') {
            // Only one-character keys are kept. An empty or longer one sends its value to
            // `skip_value`, where it is passed over without being parsed and so cannot raise an
            // error.
            state_ = len_ == 1 ? State::value : State::skip_value;
            key_ = buffer_[0];
            clearBuffer();
        } else if (len_ == buffer_.size()) {
            clearBuffer();
            state_ = State::skip_key;
        } else {
            buffer_[len_++] = byte;
        }
        return {};
    case State::skip_key:
        if (byte == '=') state_ = State::skip_value;
        return {};
    case State::value:
        if (byte == ',') return finishValue(State::key);
        if (byte == ';') return finishValue(State::payload);
        // A value too long for the buffer is dropped whole, not cut short, and the command goes on
        // without that key.
        if (len_ == buffer_.size()) {
            clearBuffer();
            state_ = State::skip_value;
        } else {
            buffer_[len_++] = byte;
        }
        return {};
    case State::skip_value:
        if (byte == ',') state_ = State::skip_key;
        if (byte == ';') state_ = State::payload;
        return {};
    // This does not recurse further: `feedSlice` calls back into `feed` only while the state is
    // not `payload`.
    case State::payload: return feedSlice(std::span(&byte, 1));
    }
    return {};
}

std::expected<void, CommandError> KittyGraphicsCommandReader::feedSlice(std::span<const std::uint8_t> bytes) noexcept {
    // Control data goes through the state machine byte by byte. Once the semicolon is taken,
    // whatever remains of the slice is handled as payload in one piece.
    while (!bytes.empty() && state_ != State::payload) {
        if (auto r = feed(bytes.front()); !r) return r;
        bytes = bytes.subspan(1);
    }
    if (bytes.empty()) return {};
    // The limit counts base64 characters, not decoded bytes. Comparing with the room left, rather
    // than adding first, avoids overflow, and `payload_text_` cannot pass the limit because it
    // grows only after this check.
    if (bytes.size() > max_payload_ - payload_text_) return std::unexpected(CommandError::OutOfMemory);
    payload_text_ += bytes.size();
    try {
        // Past 1 MiB the payload takes room for its limit at once: what came
        // is copied once more, not at every doubling, and the pages are only
        // touched as the bytes arrive.
        const std::size_t at = payload_.size();
        // An upper bound on what this slice can decode to, with a group to spare for characters
        // left over from the slice before: 10 characters give 10 / 4 * 3 + 3 = 9 bytes.
        const std::size_t room = bytes.size() / 4 * 3 + 3;
        if (at + room > std::max<std::size_t>(payload_.capacity(), 1u << 20))
            os::reserveHuge(payload_, std::size_t(max_payload_ / 4 * 3 + 3));
        payload_.resize(at + room);
        // The vector was first grown so that the decoder can write in place; this cuts it back to
        // the bytes it produced.
        payload_.resize(at + decoder_.feed(bytes.data(), bytes.size(), payload_.data() + at));
    } catch (const std::bad_alloc&) {
        return std::unexpected(CommandError::OutOfMemory);
    }
    return {};
}

std::expected<KittyGraphicsTransmission, CommandError> KittyGraphicsTransmission::parse(
    const KittyGraphicsControl& c) noexcept {
    KittyGraphicsTransmission t;
    t.width = c.get('s');
    t.height = c.get('v');
    t.size = c.get('S');
    t.offset = c.get('O');
    t.image_id = c.get('i');
    t.image_number = c.get('I');
    t.placement_id = c.get('p');
    t.n = c.get('N');
    switch (c.get('f')) {
    case 0:
    case 32: t.format = ImageFormat::rgba; break;
    case 24: t.format = ImageFormat::rgb; break;
    case 100: t.format = ImageFormat::png; break;
    // An unknown format is only flagged, so the parse succeeds and the record keeps its ids. An
    // unknown medium or compression fails the whole command.
    default: t.format_unsupported = true; break;
    }
    if (c.has('t')) {
        switch (c.get('t')) {
        case 'd': t.medium = Medium::direct; break;
        case 'f': t.medium = Medium::file; break;
        case 't': t.medium = Medium::temporary_file; break;
        case 's': t.medium = Medium::shared_memory; break;
        default: return std::unexpected(CommandError::InvalidFormat);
        }
    }
    if (c.has('o')) {
        if (c.get('o') != 'z') return std::unexpected(CommandError::InvalidFormat);
        t.compression = true;
    }
    // `m` counts only for direct data; with a file or shared memory it is ignored.
    if (t.medium == Medium::direct) t.more_chunks = c.get('m') != 0;
    return t;
}

KittyGraphicsDisplay KittyGraphicsDisplay::parse(const KittyGraphicsControl& c) noexcept {
    KittyGraphicsDisplay d;
    d.image_id = c.get('i');
    d.image_number = c.get('I');
    d.placement_id = c.get('p');
    d.x = c.get('x');
    d.y = c.get('y');
    d.width = c.get('w');
    d.height = c.get('h');
    d.x_offset = c.get('X');
    d.y_offset = c.get('Y');
    d.columns = c.get('c');
    d.rows = c.get('r');
    d.parent_id = c.get('P');
    d.parent_placement_id = c.get('Q');
    d.horizontal_offset = c.getSigned('H');
    d.vertical_offset = c.getSigned('V');
    d.z = c.getSigned('z');
    // Only exactly 1 keeps the cursor in place, whereas any nonzero `U` makes the placement
    // virtual.
    d.cursor_stays = c.get('C') == 1;
    d.virtual_ = c.get('U') != 0;
    return d;
}

std::expected<KittyGraphicsDelete, CommandError> KittyGraphicsDelete::parse(const KittyGraphicsControl& c) noexcept {
    KittyGraphicsDelete d;
    d.image_id = c.get('i');
    d.image_number = c.get('I');
    d.placement_id = c.get('p');
    d.x = c.get('x');
    d.y = c.get('y');
    d.z = c.getSigned('z');
    d.frame = c.get('r');
    // Without `d` the delete means `a`. A `d=0` is present, matches no selector and is refused.
    const std::uint32_t letter = c.has('d') ? c.get('d') : 'a';
    if (letter >= 256) return std::unexpected(CommandError::InvalidFormat);
    d.delete_data = letter >= 'A' && letter <= 'Z';
    // An uppercase letter picks the same selector as its lowercase form but also sets
    // `delete_data`: `I` is 73, and 73 - 65 + 97 = 105 is `i`.
    switch (d.delete_data ? letter - 'A' + 'a' : letter) {
    case 'a': d.selector = DeleteSelector::all; break;
    case 'i': d.selector = DeleteSelector::id; break;
    case 'n': d.selector = DeleteSelector::newest; break;
    case 'c': d.selector = DeleteSelector::cursor; break;
    case 'f': d.selector = DeleteSelector::frames; break;
    case 'p': d.selector = DeleteSelector::cell; break;
    case 'q': d.selector = DeleteSelector::cell_z; break;
    case 'r': d.selector = DeleteSelector::range; break;
    case 'x': d.selector = DeleteSelector::column; break;
    case 'y': d.selector = DeleteSelector::row; break;
    case 'z': d.selector = DeleteSelector::z; break;
    default: return std::unexpected(CommandError::InvalidFormat);
    }
    return d;
}

namespace {

std::expected<KittyGraphicsAction, CommandError> actionOf(const KittyGraphicsControl& c) noexcept {
    if (!c.has('a')) return KittyGraphicsAction::transmit;
    switch (c.get('a')) {
    case 'q': return KittyGraphicsAction::query;
    case 't': return KittyGraphicsAction::transmit;
    case 'T': return KittyGraphicsAction::transmit_and_display;
    case 'p': return KittyGraphicsAction::display;
    case 'd': return KittyGraphicsAction::delete_;
    case 'f': return KittyGraphicsAction::transmit_animation_frame;
    case 'a': return KittyGraphicsAction::control_animation;
    case 'c': return KittyGraphicsAction::compose_animation;
    default: return std::unexpected(CommandError::InvalidFormat);
    }
}

// Fills only the records the action uses, since the same key means different things in different
// ones: `s` is a width for a transmission and a state for animation control. The braced lists are
// positional, so their order must follow the fields of the structs they fill.
std::expected<void, CommandError> buildRecords(KittyGraphicsCommand& cmd, const KittyGraphicsControl& c) noexcept {
    using A = KittyGraphicsAction;
    const bool transmits = cmd.action == A::query || cmd.action == A::transmit ||
                           cmd.action == A::transmit_and_display || cmd.action == A::transmit_animation_frame;
    if (transmits) {
        auto t = KittyGraphicsTransmission::parse(c);
        if (!t) return std::unexpected(t.error());
        cmd.transmission = *t;
    }
    if (cmd.action == A::transmit_and_display || cmd.action == A::display) cmd.display = KittyGraphicsDisplay::parse(c);
    if (cmd.action == A::delete_) {
        auto d = KittyGraphicsDelete::parse(c);
        if (!d) return std::unexpected(d.error());
        cmd.delete_ = *d;
    }
    if (cmd.action == A::transmit_animation_frame)
        cmd.frame = {c.get('x'), c.get('y'), c.get('c'), c.get('r'), c.getSigned('z'), c.get('Y'), c.get('X') == 1};
    if (cmd.action == A::control_animation) {
        // States above 3 become 0 rather than an error, so `s=7` acts like an absent `s`.
        const std::uint32_t s = c.get('s');
        cmd.animation = {c.get('i'),       c.get('I'), c.get('p'), c.get('r'),
                         c.getSigned('z'), c.get('c'), c.get('v'), static_cast<std::uint8_t>(s < 4 ? s : 0)};
    }
    if (cmd.action == A::compose_animation)
        cmd.compose = {c.get('i'), c.get('I'), c.get('p'), c.get('c'), c.get('r'), c.get('x'),
                       c.get('y'), c.get('w'), c.get('h'), c.get('X'), c.get('Y'), c.get('C') != 0};
    return {};
}

}  // namespace

std::expected<KittyGraphicsCommand, CommandError> KittyGraphicsCommandReader::finish() noexcept {
    // Input that ends inside a key, or before any, is refused. That includes a trailing comma, as
    // in `a=t,`.
    if (state_ == State::key || state_ == State::skip_key) return std::unexpected(CommandError::InvalidFormat);
    // The last value has no terminator when there is no payload. It must be stored before the
    // action is read, as it may be the `a` key itself.
    if (state_ == State::value) {
        if (auto r = finishValue(State::payload); !r) return std::unexpected(r.error());
    }
    KittyGraphicsCommand cmd;
    auto action = actionOf(control_);
    if (!action) return std::unexpected(action.error());
    cmd.action = *action;
    if (auto r = buildRecords(cmd, control_); !r) return std::unexpected(r.error());
    const std::uint32_t q = control_.get('q');
    // Any value above 1 counts as 2.
    cmd.quiet = q == 0 ? 0 : q == 1 ? 1 : 2;
    if (payload_text_ != 0) {
        std::uint8_t tail[2];
        // Base64 ending in a partial group still yields one or two bytes, written only now; a
        // negative count means the text was malformed.
        const std::ptrdiff_t n = decoder_.finish(tail);
        if (n < 0) {
            log::emit(log::Scope::kitty_gfx, log::Level::warning,
                      "failed to decode base64 payload data: error.Base64Invalid");
            payload_.clear();
            return std::unexpected(CommandError::InvalidData);
        }
        try {
            payload_.insert(payload_.end(), tail, tail + n);
        } catch (const std::bad_alloc&) {
            return std::unexpected(CommandError::OutOfMemory);
        }
        // Not shrunk here: a large payload would be copied whole. Whoever
        // keeps the bytes (a stored image) makes them fit.
        cmd.data = std::move(payload_);
    }
    return cmd;
}

namespace {

// Appends to a fixed span without allocating. A piece that does not fit is left out whole and
// clears `ok` for good, though shorter pieces after it may still be written, so the text counts
// only while `ok` holds. `len` never passes the span's size, which keeps the subtraction in `put`
// from wrapping.
struct BoundedWriter {
    std::span<char> out;
    std::size_t len = 0;
    bool ok = true;
    void put(std::string_view s) noexcept {
        if (s.size() > out.size() - len) {
            ok = false;
            return;
        }
        std::copy(s.begin(), s.end(), out.begin() + static_cast<std::ptrdiff_t>(len));
        len += s.size();
    }
    void num(std::uint32_t v) noexcept {
        // A uint32 has at most 10 digits, so the conversion cannot fail.
        char tmp[16];
        const auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
        put(std::string_view(tmp, static_cast<std::size_t>(r.ptr - tmp)));
    }
};

}  // namespace

// Writes the reply and returns its length, or 0 when there is neither an image id nor a number to
// name. Image 5, placement 2 and message `OK` give `i=5,p=2;OK` between the opening and closing
// escapes, 15 bytes in all.
std::expected<std::size_t, CommandError> KittyGraphicsResponse::encode(std::span<char> out) const noexcept {
    if (image_id == 0 && image_number == 0) return 0;
    BoundedWriter w{out};
    w.put("\x1b_G");
    if (image_id != 0) {
        w.put("i=");
        w.num(image_id);
    }
    if (image_id != 0 && image_number != 0) w.put(",");
    if (image_number != 0) {
        w.put("I=");
        w.num(image_number);
    }
    if (placement_id != 0) {
        // The leading comma is always right here, because an id or a number has been written
        // before it.
        w.put(",p=");
        w.num(placement_id);
    }
    if (frame != 0) {
        w.put(",r=");
        w.num(frame);
    }
    w.put(";");
    w.put(message);
    w.put("\x1b\\");
    // Checked once at the end; on failure `out` may hold part of a reply that must not be sent.
    if (!w.ok) return std::unexpected(CommandError::OutOfMemory);
    return w.len;
}

}  // namespace quorrel::kitty
