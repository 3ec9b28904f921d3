/*
 * Turns the bytes of an OSC string into a command in two phases: the digits before the first ';'
 * walk a state table, then the bytes after it are gathered in a buffer. The number reached decides
 * which buffer is used and whether an allocator is required. At the end of the string, end() picks
 * a builder by state, and the builder slices the payload and fills command_, which the returned
 * pointer refers to. Once the state is invalid, further bytes do nothing, so callers can keep
 * feeding until reset() starts the next string.
 */
#include "terminal/parser/OscParser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "terminal/parser/KittyColor.h"
#include "terminal/parser/OscAnnounce.h"

namespace quorrel {

namespace {

// The order must follow the values of OscState, since the value is the index here. Prefixes such
// as "30", "300" and "55" need entries of their own, or the walk could not reach 3008 and 5522.
constexpr std::array<std::string_view, oscStateCount> stateNames = {
    "start", "invalid", "0",   "1",   "2",   "3",   "4",   "5",   "6",    "7",    "8",   "9",   "30",
    "300",   "3008",    "10",  "11",  "12",  "13",  "14",  "15",  "16",   "17",   "18",  "19",  "21",
    "22",    "52",      "55",  "66",  "72",  "77",  "99",  "104", "110",  "111",  "112", "113", "114",
    "115",   "116",     "117", "118", "119", "133", "552", "777", "1337", "5522",
};

// The digit steps of the number walk: a state moves to the state whose name
// is its own name plus the digit, when that state exists.
constexpr auto digitSteps = [] {
    std::array<std::array<std::uint8_t, 10>, oscStateCount> t{};
    for (std::size_t s = 0; s < oscStateCount; ++s) {
        for (std::size_t d = 0; d < 10; ++d) {
            t[s][d] = std::uint8_t(OscState::invalid);
            if (s == std::size_t(OscState::invalid)) continue;
            char buf[8] = {};
            std::size_t n = 0;
            if (s != std::size_t(OscState::start))
                for (char c : stateNames[s]) buf[n++] = c;
            buf[n++] = char('0' + d);
            std::string_view want(buf, n);
            // Starts at 2 to pass over the names of start and invalid. From "13" the digit 3 leads
            // to "133" and then 7 to "1337", while "00" matches no name and its entry stays
            // invalid.
            for (std::size_t o = 2; o < oscStateCount; ++o)
                if (stateNames[o] == want) t[s][d] = std::uint8_t(o);
        }
    }
    return t;
}();

// Compares the enum values, so lo and hi must bound an unbroken run in OscState, as n10 to n19 and
// n110 to n119 do.
bool between(OscState s, OscState lo, OscState hi) noexcept {
    return std::uint8_t(s) >= std::uint8_t(lo) && std::uint8_t(s) <= std::uint8_t(hi);
}

// prefixByte() demands an allocator for these numbers, and end() sends them to buildColor() even
// when no ';' followed.
bool isColorState(OscState s) noexcept {
    return s == OscState::n4 || s == OscState::n5 || s == OscState::n104 || between(s, OscState::n10, OscState::n19) ||
           between(s, OscState::n110, OscState::n119);
}

// An index of the colour commands: [+-] digits with inner underscores, 0-511,
// '-' only for zero.
std::optional<std::uint16_t> parseIndex(std::string_view t) noexcept {
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '_') {
            // An underscore needs a digit on both sides: "1_0" gives 10, while "_1", "1_" and
            // "1__0" fail. The position tests come first and keep t[i - 1] and t[i + 1] in range.
            if (i == 0 || i + 1 == t.size() || t[i - 1] == '_' || t[i + 1] == '_') return std::nullopt;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + std::uint32_t(c - '0');
        // Checked after each digit, so v is at most 511 before the next multiplication and a long
        // run of digits cannot overflow. Callers narrow the range further.
        if (v > 511) return std::nullopt;
    }
    if (negative && v != 0) return std::nullopt;
    return std::uint16_t(v);
}

// The ';'-separated tokens of a colour payload, empty tokens skipped.
class Tokens {
public:
    explicit Tokens(std::string_view s) noexcept : rest_(s) {}
    std::optional<std::string_view> next() noexcept {
        while (!rest_.empty()) {
            std::size_t p = rest_.find(';');
            std::string_view tok = rest_.substr(0, p);
            // The last token has to be handled apart: npos + 1 wraps to 0, and substr(0) would
            // return the same text forever.
            rest_ = p == std::string_view::npos ? std::string_view{} : rest_.substr(p + 1);
            if (!tok.empty()) return tok;
        }
        return std::nullopt;
    }

private:
    std::string_view rest_;
};

void logUnknownHyperlinkOption(std::string_view key) noexcept {
    log::emit(log::Scope::osc_hyperlink, log::Level::warning, "unknown hyperlink option: '", key, "'");
}

}  // namespace

std::string_view oscStateName(OscState state) noexcept {
    auto i = std::size_t(state);
    // A value beyond the table reads as "invalid" instead of indexing past its end.
    return i < oscStateCount ? stateNames[i] : std::string_view("invalid");
}

void logFormat(log::Writer& w, OscState state) noexcept { w.write(oscStateName(state)); }

bool isEscapeCodeSafeUtf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    while (i < n) {
        // A block of 16 printable ASCII bytes at once.
        if (n - i >= 16) {
            bool plain = true;
            for (std::size_t k = 0; k < 16; ++k) {
                std::uint8_t b = p[i + k];
                plain &= (b >= 0x20) & (b < 0x7F);
            }
            // The block test only saves time. When it fails, one code point is checked below and
            // the block is tried again from the new position.
            if (plain) {
                i += 16;
                continue;
            }
        }
        std::uint8_t b = p[i];
        std::uint32_t cp;
        std::size_t len;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        } else {
            // Reached by a stray continuation byte (0x80-0xBF), by 0xC0 and 0xC1, which could only
            // start overlong forms, and by 0xF5-0xFF, which lie past U+10FFFF.
            return false;
        }
        // A sequence cut off by the end of the input fails here, before the loop would read beyond
        // it.
        if (n - i < len) return false;
        for (std::size_t k = 1; k < len; ++k) {
            std::uint8_t c = p[i + k];
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The lead byte alone cannot rule out overlong forms and surrogates: E0 80 80 decodes to 0
        // and ED A0 80 to 0xD800, so the decoded value is tested.
        if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        // The C1 range is tested on the code point, not on bytes: C2 9B is U+009B and is refused,
        // though 9B is a valid continuation byte in other characters.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) return false;
        i += len;
    }
    return true;
}

// ---------------------------------------------------------------------------
// ColorOperationList

std::expected<void, Error> ColorOperationList::append(const ColorOperation& op) noexcept {
    // The first operations need no allocator. Later ones go to segments that are added and not
    // resized, so stored operations stay where they are as the list grows.
    if (count_ < inlineCount) {
        inline_[count_++] = op;
        return {};
    }
    // Takes whole segments off k until it falls inside segment seg. operator[] does the same walk,
    // and the two must stay in step.
    std::size_t k = count_ - inlineCount;
    std::size_t seg = 0;
    while (k >= segmentSize(seg)) {
        k -= segmentSize(seg);
        ++seg;
    }
    if (seg >= maxSegments) return std::unexpected(Error::OutOfMemory);
    // Operations arrive one at a time, so seg equals segmentCount_ just when this one opens a new
    // segment. If the allocation fails, count_ is unchanged and the earlier operations remain
    // readable.
    if (seg == segmentCount_) {
        if (!alloc_) return std::unexpected(Error::OutOfMemory);
        try {
            segments_[seg] = static_cast<ColorOperation*>(
                alloc_->allocate(segmentSize(seg) * sizeof(ColorOperation), alignof(ColorOperation)));
        } catch (const std::bad_alloc&) {
            return std::unexpected(Error::OutOfMemory);
        }
        ++segmentCount_;
    }
    segments_[seg][k] = op;
    ++count_;
    return {};
}

// The index must be below the number of stored operations; it is not checked here.
const ColorOperation& ColorOperationList::operator[](std::size_t i) const noexcept {
    if (i < inlineCount) return inline_[i];
    std::size_t k = i - inlineCount, seg = 0;
    while (k >= segmentSize(seg)) {
        k -= segmentSize(seg);
        ++seg;
    }
    return segments_[seg][k];
}

void ColorOperationList::clear() noexcept {
    while (segmentCount_ > 0) {
        --segmentCount_;
        // The size must equal the one append() allocated, hence segmentSize() of the same index. A
        // segment exists only if append() had an allocator, so alloc_ is not null here.
        alloc_->deallocate(segments_[segmentCount_], segmentSize(segmentCount_) * sizeof(ColorOperation),
                           alignof(ColorOperation));
        segments_[segmentCount_] = nullptr;
    }
    count_ = 0;
}

// ---------------------------------------------------------------------------
// OscParser

void OscParser::freeGrowable() noexcept {
    // Only a heap buffer goes back to the allocator; fixed_ is a member and has growable_ false.
    // cap_ doubles as the size to release, so it must stay the exact allocated size.
    if (growable_ && cap_ != 0 && buf_ != nullptr) alloc_->deallocate(buf_, cap_, 1);
    growable_ = false;
    buf_ = nullptr;
    cap_ = 0;
}

void OscParser::reset() noexcept {
    if (capturing_) freeGrowable();
    // Replaces the object that the last end() pointed to, so a caller must be done with that
    // command before calling reset().
    command_.emplace<osc::Invalid>();
    buf_ = nullptr;
    len_ = cap_ = 0;
    limit_ = 0;
    growable_ = false;
    capturing_ = false;
    state_ = OscState::start;
}

void OscParser::startCapture(Capture kind) noexcept {
    auto useFixed = [this] {
        buf_ = fixed_.data();
        cap_ = fixedSize;
        limit_ = fixedSize;
        growable_ = false;
    };
    switch (kind) {
    case Capture::none: state_ = OscState::invalid; return;
    case Capture::fixed: useFixed(); break;
    case Capture::growable: {
        // Set up first, so that a missing allocator or a failed allocation can leave the switch
        // with a usable buffer. limit_ then stays at fixedSize, and a payload over 2048 bytes is
        // dropped.
        useFixed();
        if (!alloc_) break;
        // Starts with 2048 bytes, or fewer when maxPayload_ is smaller. A maxPayload_ of 0
        // allocates nothing, and append() then refuses the first byte.
        std::size_t size = std::size_t(std::min<std::uint64_t>(maxPayload_, fixedSize));
        std::uint8_t* heap = nullptr;
        if (size != 0) {
            try {
                heap = static_cast<std::uint8_t*>(alloc_->allocate(size, 1));
            } catch (const std::bad_alloc&) {
                break;  // falls back to the fixed buffer, silently
            }
        }
        buf_ = heap;
        cap_ = size;
        limit_ = maxPayload_;
        growable_ = true;
        break;
    }
    case Capture::allocatorRequired:
        if (!alloc_) {
            // The message names the number through state_, so state_ may turn invalid only
            // afterwards.
            log::emit(log::Scope::osc, log::Level::warning, "An allocator is required to process OSC ", state_,
                      " but none was provided.");
            state_ = OscState::invalid;
            return;
        }
        useFixed();
        break;
    }
    // The refusals above return before this point, so capturing_ implies that a buffer was chosen.
    // From now on next() treats digits and ';' as payload.
    capturing_ = true;
}

void OscParser::prefixByte(std::uint8_t byte) noexcept {
    if (state_ == OscState::invalid) return;
    if (byte >= '0' && byte <= '9') {
        state_ = OscState(digitSteps[std::size_t(state_)][byte - '0']);
        return;
    }
    if (byte != ';') {
        state_ = OscState::invalid;
        return;
    }
    Capture kind = Capture::none;
    switch (state_) {
    case OscState::n0:
    case OscState::n1:
    case OscState::n2:
    case OscState::n7:
    case OscState::n8:
    case OscState::n9:
    case OscState::n22:
    case OscState::n133:
    case OscState::n777:
    case OscState::n1337:
    case OscState::n3008: kind = Capture::fixed; break;
    case OscState::n52:
    case OscState::n66:
    case OscState::n72:
    case OscState::n99:
    case OscState::n5522: kind = Capture::growable; break;
    case OscState::n21: kind = Capture::allocatorRequired; break;
    default:
        // Numbers that are only steps to longer ones, such as 30 or 55, and a ';' without digits
        // keep Capture::none and end up invalid.
        if (isColorState(state_)) kind = Capture::allocatorRequired;
        break;
    }
    startCapture(kind);
}

bool OscParser::grow(std::size_t needed, bool bytePath) noexcept {
    // With the default limit, capacity doubles from 2048 up to 1 MiB; the next step asks for 2 MiB
    // and is given the full 8 MiB.
    std::size_t want = bytePath ? std::max<std::size_t>(cap_ * 2, 1) : std::max(cap_ * 2, needed);
    want = std::max(want, needed);
    // Past 1 MiB the buffer takes its limit at once: the bytes gathered are
    // copied once more, not at every doubling (4 MiB in one go on the way to
    // 8), and the pages are only touched as the bytes arrive.
    if (want > (std::size_t(1) << 20)) want = std::size_t(limit_);
    want = std::size_t(std::min<std::uint64_t>(want, limit_));
    if (want < needed) return false;
    std::uint8_t* fresh;
    try {
        fresh = static_cast<std::uint8_t*>(alloc_->allocate(want, 1));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The old buffer is released only after the new one exists and holds its bytes. When
    // allocation fails it stays in place for freeGrowable().
    if (len_ != 0) std::memcpy(fresh, buf_, len_);
    if (cap_ != 0 && buf_ != nullptr) alloc_->deallocate(buf_, cap_, 1);
    buf_ = fresh;
    cap_ = want;
    return true;
}

void OscParser::append(std::span<const std::uint8_t> bytes) noexcept {
    if (state_ == OscState::invalid || bytes.empty()) return;
    if (len_ + bytes.size() > limit_) {
        // Too long: the whole string is dropped.
        state_ = OscState::invalid;
        return;
    }
    if (len_ + bytes.size() > cap_) {
        // A fixed buffer has cap_ equal to limit_, so the length test above already stops it; what
        // arrives here is a growable buffer that is full.
        if (!growable_ || !grow(len_ + bytes.size(), bytes.size() == 1)) {
            state_ = OscState::invalid;
            return;
        }
    }
    std::memcpy(buf_ + len_, bytes.data(), bytes.size());
    len_ += bytes.size();
}

void OscParser::next(std::uint8_t byte) noexcept {
    if (!capturing_) {
        prefixByte(byte);
        return;
    }
    append({&byte, 1});
}

void OscParser::nextSlice(std::span<const std::uint8_t> bytes) noexcept {
    std::size_t i = 0;
    // The number may end inside the slice. For "0;ab" the loop stops with i at 2, and "ab" is
    // appended in one copy.
    while (!capturing_ && i < bytes.size()) {
        if (state_ == OscState::invalid) return;
        prefixByte(bytes[i++]);
    }
    if (state_ == OscState::invalid) return;
    append(bytes.subspan(i));
}

bool OscParser::zeroTerminate() noexcept {
    // The zero sits behind the payload and is not counted in len_, so payload() does not show it.
    // It needs a free byte below limit_: a command that calls this can hold 2047 bytes in the
    // fixed buffer, not 2048.
    if (len_ >= limit_) return false;
    if (len_ == cap_) {
        if (!growable_ || !grow(len_ + 1, true)) return false;
    }
    buf_[len_] = 0;
    return true;
}

const OscCommand* OscParser::end(std::optional<std::uint8_t> terminator) noexcept {
    // Whatever is not BEL counts as ST, a missing terminator included.
    OscTerminator term = terminator && *terminator == 0x07 ? OscTerminator::bel : OscTerminator::st;
    switch (state_) {
    case OscState::start:
    case OscState::invalid:
    case OscState::n3:
    case OscState::n6:
    case OscState::n30:
    case OscState::n300:
    case OscState::n55:
    case OscState::n77:
    case OscState::n552: return nullptr;
    default: break;
    }
    // Handled before the capturing_ test because colour numbers also work without a ';': a bare
    // "104" resets the palette. startCapture() has not run in that case, so the allocator is
    // checked here, and the payload is empty.
    if (isColorState(state_)) {
        if (!alloc_) return reject();
        return buildColor(term);
    }
    if (state_ == OscState::n21) {
        if (!alloc_ || !capturing_) return reject();
        auto& cmd = command_.emplace<osc::KittyColor>(alloc_);
        cmd.terminator = term;
        if (!kittyColor::parse(cmd, payload())) return reject();
        return &command_;
    }
    if (!capturing_) return reject();
    switch (state_) {
    case OscState::n0:
    case OscState::n2: return buildText(1);
    case OscState::n1: return buildText(2);
    case OscState::n7: return buildText(5);
    case OscState::n22: return buildText(6);
    case OscState::n8: return buildHyperlink();
    case OscState::n52: return buildClipboard(term);
    case OscState::n72: return buildKittyFramed(true, term);
    case OscState::n5522: return buildKittyFramed(false, term);
    case OscState::n66: {
        if (!zeroTerminate()) return reject();
        auto& cmd = command_.emplace<osc::KittyTextSizing>();
        if (!kittyTextSizing::parse(cmd, payload())) return reject();
        return &command_;
    }
    case OscState::n9: return buildAnnounce(9, true);
    case OscState::n133: return buildAnnounce(133, false);
    case OscState::n777: return buildAnnounce(777, true);
    case OscState::n1337: return buildAnnounce(1337, true);
    case OscState::n99: {
        const OscCommand* cmd = buildAnnounce(99, false);
        // buildAnnounce() takes no terminator, so it is filled in afterwards, and only if the
        // result is a notification.
        if (auto* n = cmd ? std::get_if<osc::KittyNotification>(&command_) : nullptr) n->terminator = term;
        return cmd;
    }
    case OscState::n3008: return buildAnnounce(3008, false);
    default: return nullptr;
    }
}

const OscCommand* OscParser::buildAnnounce(unsigned number, bool terminate) noexcept {
    if (terminate && !zeroTerminate()) return reject();
    // The qualified name calls the free function; the plain name would find this member again.
    const auto cmd = osc::buildAnnounce(number, payload());
    // Rejected also turns state_ invalid, while Invalid returns null and leaves state_ as it was.
    if (std::holds_alternative<osc::Rejected>(cmd)) return reject();
    if (std::holds_alternative<osc::Invalid>(cmd)) return nullptr;
    std::visit(
        [this](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            // Rejected has already returned, but the visitor is compiled for each alternative, so
            // its branch must be left out at compile time.
            if constexpr (!std::is_same_v<T, osc::Rejected>) command_.emplace<T>(c);
        },
        cmd);
    return &command_;
}

const OscCommand* OscParser::buildText(std::size_t tag) noexcept {
    if (!zeroTerminate()) return reject();
    std::string_view text = payload();
    // The tags are private to end() and this switch and are not OSC numbers: OSC 7 passes 5 and
    // OSC 22 passes 6.
    switch (tag) {
    case 1: command_.emplace<osc::WindowTitle>(text); break;
    case 2: command_.emplace<osc::WindowIcon>(text); break;
    case 5: command_.emplace<osc::ReportPwd>(text); break;
    default: command_.emplace<osc::MouseShapeName>(text); break;
    }
    return &command_;
}

const OscCommand* OscParser::buildHyperlink() noexcept {
    if (!zeroTerminate()) return reject();
    std::string_view all = payload();
    // Only the first ';' splits, so the URI may contain more of them.
    std::size_t semi = all.find(';');
    if (semi == std::string_view::npos) return reject();
    std::string_view params = all.substr(0, semi);
    std::string_view uri = all.substr(semi + 1);
    std::optional<std::string_view> id;
    // An item without '=' (an empty one included) ends the scan.
    while (true) {
        std::size_t colon = params.find(':');
        std::string_view item = params.substr(0, colon);
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) break;
        std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
        if (key == "id") {
            // The last non-empty id wins: "id=a:id=b" gives "b", and a later "id=" leaves it
            // unchanged.
            if (!value.empty()) id = value;
        } else {
            logUnknownHyperlinkOption(key);
        }
        if (colon == std::string_view::npos) break;
        params.remove_prefix(colon + 1);
    }
    if (!uri.empty()) {
        command_.emplace<osc::HyperlinkStart>(id, uri);
        return &command_;
    }
    // An empty URI ends a link only when no id was given: the payload ";" ends it, "id=a;" is
    // refused.
    if (id) return reject();
    command_.emplace<osc::HyperlinkEnd>();
    return &command_;
}

const OscCommand* OscParser::buildClipboard(OscTerminator term) noexcept {
    if (!zeroTerminate()) return reject();
    std::string_view all = payload();
    if (all.empty()) return reject();
    // With no selection before the ';', 'c' is used. Otherwise exactly one byte may precede it:
    // "p;data" passes and "pc;data" is refused.
    if (all[0] == ';') {
        command_.emplace<osc::ClipboardContents>(std::uint8_t('c'), all.substr(1), term);
        return &command_;
    }
    if (all.size() < 2 || all[1] != ';') return reject();
    command_.emplace<osc::ClipboardContents>(std::uint8_t(all[0]), all.substr(2), term);
    return &command_;
}

const OscCommand* OscParser::buildKittyFramed(bool dragDrop, OscTerminator term) noexcept {
    std::string_view all = payload();
    std::size_t semi = all.find(';');
    std::string_view metadata = all.substr(0, semi);
    std::optional<std::string_view> rest;
    // Without a ';' rest stays unset, while "a;" gives an empty view, so the two cases can be told
    // apart.
    if (semi != std::string_view::npos) rest = all.substr(semi + 1);
    if (dragDrop) command_.emplace<osc::KittyDragDrop>(metadata, rest, term);
    else command_.emplace<osc::KittyClipboard>(metadata, rest, term);
    return &command_;
}

const OscCommand* OscParser::buildColor(OscTerminator term) noexcept {
    OscState st = state_;
    auto& cmd = command_.emplace<osc::ColorOperationCommand>(alloc_);
    cmd.terminator = term;
    auto u = std::uint8_t(st);
    if (st == OscState::n4) cmd.source = ColorOperationSource::osc_4;
    else if (st == OscState::n5) cmd.source = ColorOperationSource::osc_5;
    else if (st == OscState::n104) cmd.source = ColorOperationSource::osc_104;
    else if (between(st, OscState::n10, OscState::n19))
        cmd.source = ColorOperationSource(2 + (u - std::uint8_t(OscState::n10)));
    else cmd.source = ColorOperationSource(14 + (u - std::uint8_t(OscState::n110)));

    std::string_view data = payload();
    auto add = [&](ColorOperation op) -> bool {
        if (cmd.operations.append(op)) return true;
        // Running out of memory empties the list, so no half of a request is carried out. The
        // command itself is still returned, with no operations.
        cmd.operations.clear();
        log::emit(log::Scope::osc_color, log::Level::info, "failed to parse OSC ", st,
                  " color request err=", log::ErrorValue(Error::OutOfMemory), " data=", data);
        return false;
    };
    Tokens tokens(data);

    if (st == OscState::n4 || st == OscState::n5) {
        // Tokens are read in pairs of index and colour. A bad pair ends the loop, but earlier
        // pairs stay: "1;?;x;red" yields one query for index 1.
        while (auto idxTok = tokens.next()) {
            auto specTok = tokens.next();
            if (!specTok) break;
            auto idx = parseIndex(*idxTok);
            if (!idx) break;
            ColorTarget target;
            if (st == OscState::n4) {
                // Indexes 0-255 are palette entries and 256-260 continue into the special colours,
                // so 258 becomes SpecialColor 2. OSC 5 counts those from 0 directly.
                if (*idx >= 261) break;
                target = *idx < 256 ? ColorTarget::palette(std::uint8_t(*idx))
                                    : ColorTarget::special(SpecialColor(*idx - 256));
            } else {
                if (*idx > 4) break;
                target = ColorTarget::special(SpecialColor(*idx));
            }
            ColorOperation op{ColorOperation::Tag::query, target, {}};
            if (*specTok != "?") {
                auto rgb = RGB::parse(*specTok);
                if (!rgb) break;
                op.tag = ColorOperation::Tag::set;
                op.color = *rgb;
            }
            if (!add(op)) break;
        }
    } else if (between(st, OscState::n10, OscState::n19)) {
        unsigned n = 10 + (u - std::uint8_t(OscState::n10));
        // Each further token belongs to the next number: OSC 11 with "?;?" queries 11 and 12.
        // Tokens left after 19 are ignored.
        while (n <= 19) {
            auto tok = tokens.next();
            if (!tok) break;
            ColorOperation op{ColorOperation::Tag::query, ColorTarget::dynamic(DynamicColor(n)), {}};
            if (*tok != "?") {
                auto rgb = RGB::parse(*tok);
                if (!rgb) break;
                op.tag = ColorOperation::Tag::set;
                op.color = *rgb;
            }
            if (!add(op)) break;
            ++n;
        }
    } else if (st == OscState::n104) {
        bool failed = false;
        while (auto tok = tokens.next()) {
            auto idx = parseIndex(*tok);
            // Unlike the pairs above, a bad index is skipped and the rest still counts: "x;5"
            // resets entry 5.
            if (!idx || *idx >= 261) continue;
            ColorTarget target =
                *idx < 256 ? ColorTarget::palette(std::uint8_t(*idx)) : ColorTarget::special(SpecialColor(*idx - 256));
            if (!add({ColorOperation::Tag::reset, target, {}})) {
                failed = true;
                break;
            }
        }
        // An empty list means a reset of the whole palette. failed marks a list that add() emptied
        // after an allocation failure, which would otherwise look the same.
        if (!failed && cmd.operations.size() == 0) add({ColorOperation::Tag::reset_palette, {}, {}});
    } else {
        unsigned n = 10 + (u - std::uint8_t(OscState::n110));
        // Resets only when the payload is empty or made of ';' alone; other text gives a command
        // without operations.
        if (data.find_first_not_of(';') == std::string_view::npos)
            add({ColorOperation::Tag::reset, ColorTarget::dynamic(DynamicColor(n)), {}});
    }
    return &command_;
}

}  // namespace quorrel
