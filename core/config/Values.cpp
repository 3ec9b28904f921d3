/*
 * Converts the text of configuration values into typed fields, on top of shared helpers for
 * integers, floats, escapes, quoted strings and comma lists. A parse function gets an optional
 * text: no text means the key stood alone, which most types refuse, while an empty text often
 * resets a list. Many parsers fill a local value and assign it last, so bad input leaves the field
 * alone. Text that is kept goes through dupZ into the given memory resource, as the fields hold
 * views, and errors travel back as ConfigError values.
 */
#include "config/Values.h"

#include <utf8proc.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace quorrel::config {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a digit that isHex has accepted; other characters give a meaningless number.
unsigned hexVal(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// The codepoint may be at most 0x10FFFF, the limit readEscape enforces, which fits the four-byte
// buffer.
void appendUtf8(std::string& out, std::uint32_t cp) {
    utf8proc_uint8_t buf[4];
    const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// The kind unfinished means the text ended inside the escape. CommaSplitter reports it apart from
// the other two, which it merges.
enum class EscapeError : std::uint8_t { unfinished, illegal, tooLarge };
struct Escape {
    std::uint32_t value;
    bool byte;  // the \xNN form: a raw byte, not a codepoint
    std::size_t length;
};

// Reads the escape that starts at text[0] == '\\'.
std::expected<Escape, EscapeError> readEscape(std::string_view text) {
    if (text.size() < 2) return std::unexpected(EscapeError::unfinished);
    switch (text[1]) {
    case 'n': return Escape{'\n', false, 2};
    case 'r': return Escape{'\r', false, 2};
    case 't': return Escape{'\t', false, 2};
    case '\\': return Escape{'\\', false, 2};
    case '\'': return Escape{'\'', false, 2};
    case '"': return Escape{'"', false, 2};
    case 'x':
        // A wrong digit outranks a missing one: "\x4" is unfinished, but "\xg" is illegal.
        if (text.size() < 4) {
            for (std::size_t i = 2; i < text.size(); ++i)
                if (!isHex(text[i])) return std::unexpected(EscapeError::illegal);
            return std::unexpected(EscapeError::unfinished);
        }
        if (!isHex(text[2]) || !isHex(text[3])) return std::unexpected(EscapeError::illegal);
        // For example \x41 gives 4 * 16 + 1 = 65.
        return Escape{hexVal(text[2]) * 16 + hexVal(text[3]), true, 4};
    case 'u': {
        if (text.size() < 3) return std::unexpected(EscapeError::unfinished);
        if (text[2] != '{') return std::unexpected(EscapeError::illegal);
        std::size_t i = 3;
        std::uint64_t v = 0;
        for (; i < text.size() && isHex(text[i]); ++i) {
            v = v * 16 + hexVal(text[i]);
            // Tested after each digit, so a long run of digits cannot overflow v.
            if (v > 0x10FFFF) return std::unexpected(EscapeError::tooLarge);
        }
        if (i == text.size()) return std::unexpected(EscapeError::unfinished);
        if (i == 3 || text[i] != '}') return std::unexpected(EscapeError::illegal);
        return Escape{static_cast<std::uint32_t>(v), false, i + 1};
    }
    default: return std::unexpected(EscapeError::illegal);
    }
}

// Sign and magnitude stay apart until the target type is known, so the lowest value of a signed
// type needs no special reading.
struct IntParse {
    unsigned __int128 magnitude = 0;
    bool negative = false;
};
enum class IntError : std::uint8_t { invalid, overflow };

// Reads an optional sign, an optional base prefix and digits that may be separated by "_". Range
// checks for the target type are left to fitInt.
std::expected<IntParse, IntError> readInt(std::string_view s, bool allowPrefix) {
    IntParse r;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        r.negative = s[0] == '-';
        s.remove_prefix(1);
    }
    unsigned base = 10;
    // At least one character must follow the prefix. A bare "0x" stays in base 10, where "x" is
    // not a digit, and is invalid.
    if (allowPrefix && s.size() >= 3 && s[0] == '0') {
        const char p = s[1];
        if (p == 'x' || p == 'X') base = 16;
        else if (p == 'o' || p == 'O') base = 8;
        else if (p == 'b' || p == 'B') base = 2;
        if (base != 10) s.remove_prefix(2);
    }
    // Runs after the prefix is removed, so "0x_1" is refused just like "_1" and "1_", while
    // "1_000" is 1000.
    if (s.empty() || s.front() == '_' || s.back() == '_') return std::unexpected(IntError::invalid);
    bool overflow = false;
    for (char c : s) {
        if (c == '_') continue;
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'z') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'Z') d = static_cast<unsigned>(c - 'A' + 10);
        else return std::unexpected(IntError::invalid);
        if (d >= base) return std::unexpected(IntError::invalid);
        // Once the number is too large only the arithmetic stops. The remaining characters are
        // still checked, so a huge number with a stray letter is invalid, not overflowing.
        if (!overflow) {
            r.magnitude = r.magnitude * base + d;
            // The bound lies above every 64-bit value yet far below 128 bits, so the next
            // multiplication by at most 16 cannot wrap.
            if (r.magnitude > (static_cast<unsigned __int128>(1) << 65)) overflow = true;
        }
    }
    if (overflow) return std::unexpected(IntError::overflow);
    return r;
}

// Checks the magnitude against the range of a type with the given width. A negative zero is
// accepted for unsigned types; any other negative number overflows them.
std::expected<__int128, IntError> fitInt(const IntParse& p, bool isSigned, unsigned bits) {
    if (!isSigned) {
        const unsigned __int128 max = bits == 64 ? UINT64_MAX : ((static_cast<unsigned __int128>(1) << bits) - 1);
        if (p.negative && p.magnitude != 0) return std::unexpected(IntError::overflow);
        if (p.magnitude > max) return std::unexpected(IntError::overflow);
        return static_cast<__int128>(p.magnitude);
    }
    const unsigned __int128 max = (static_cast<unsigned __int128>(1) << (bits - 1)) - 1;
    if (p.negative) {
        // The negative side reaches one further: with 16 bits max is 32767, and -32768 still fits.
        if (p.magnitude > max + 1) return std::unexpected(IntError::overflow);
        return -static_cast<__int128>(p.magnitude);
    }
    if (p.magnitude > max) return std::unexpected(IntError::overflow);
    return static_cast<__int128>(p.magnitude);
}

// Takes bare hex digits without "U+" and needs at least one. The bound is tested per digit, which
// also keeps v from wrapping.
std::optional<std::uint32_t> parseHexCodepoint(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : digits) {
        if (!isHex(c)) return std::nullopt;
        v = v * 16 + hexVal(c);
        if (v > 0x1FFFFF) return std::nullopt;
    }
    return v;
}

bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        utf8proc_int32_t cp;
        const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                        static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
        // utf8proc reports a malformed sequence as a negative length, so stopping here also
        // guarantees that i moves forward in each round.
        if (n <= 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes value only when the text is one of the accepted words, which are case-sensitive: "T"
// works, "True" does not.
bool isBoolText(std::string_view t, bool& value) {
    if (t == "true" || t == "t" || t == "T" || t == "1") return value = true, true;
    if (t == "false" || t == "f" || t == "F" || t == "0") return value = false, true;
    return false;
}

}  // namespace

// Copies text into the resource and adds a zero byte that the returned view does not count, so
// data() can also serve as a C string. Even an empty text gets its own one-byte block.
std::string_view dupZ(Mr mr, std::string_view text) {
    auto* p = static_cast<char*>(mr->allocate(text.size() + 1, 1));
    // An empty view may have a null data pointer, which memcpy must not be given.
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return {p, text.size()};
}

// Strips spaces and tabs only; trimSpace also takes line breaks, vertical tabs and form feeds.
std::string_view trimBlank(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view trimSpace(std::string_view s) {
    constexpr std::string_view ws = " \t\n\v\f\r";
    const auto b = s.find_first_not_of(ws);
    // Text made of whitespace alone has no first character to start from and gives an empty view.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Gives nothing for both malformed and out-of-range text, such as "256" for an 8-bit type. Callers
// that must tell the two apart ask intOverflows.
template <class T>
std::optional<T> parseInt(std::string_view text, bool allowPrefix) {
    auto p = readInt(text, allowPrefix);
    if (!p) return std::nullopt;
    auto v = fitInt(*p, std::is_signed_v<T>, sizeof(T) * 8);
    if (!v) return std::nullopt;
    return static_cast<T>(*v);
}
// The template body is visible only here, so a further integer type needs its own line in this
// list.
template std::optional<std::uint8_t> parseInt<std::uint8_t>(std::string_view, bool);
template std::optional<std::uint16_t> parseInt<std::uint16_t>(std::string_view, bool);
template std::optional<std::uint32_t> parseInt<std::uint32_t>(std::string_view, bool);
template std::optional<std::uint64_t> parseInt<std::uint64_t>(std::string_view, bool);
template std::optional<std::int16_t> parseInt<std::int16_t>(std::string_view, bool);
template std::optional<std::int32_t> parseInt<std::int32_t>(std::string_view, bool);

// True only for a well-formed number that does not fit: "256" with 8 unsigned bits, but not "abc".
bool intOverflows(std::string_view text, bool allowPrefix, bool isSigned, unsigned bits) {
    auto p = readInt(text, allowPrefix);
    if (!p) return p.error() == IntError::overflow;
    auto v = fitInt(*p, isSigned, bits);
    return !v && v.error() == IntError::overflow;
}

template <class T>
std::optional<T> parseFloat(std::string_view text) {
    // from_chars does not take a leading plus, so it is removed here. A second sign must then be
    // refused by hand, or "+-1" would read as -1.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    T out{};
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The number has to use up the whole text, so "1.5x" is refused.
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    // inf and nan read as numbers here; they would poison every size derived from them.
    if (!std::isfinite(out)) return std::nullopt;
    return out;
}
template std::optional<float> parseFloat<float>(std::string_view);
template std::optional<double> parseFloat<double>(std::string_view);

// Returns the next piece as written, quotes and escapes included, and an empty optional at the
// end. The text a:"x,y",b yields a:"x,y" and then b.
std::expected<std::optional<std::string_view>, ConfigError> CommaSplitter::next() {
    // A comma at the very end adds no empty piece: "a," gives only "a", while "a,,b" has an empty
    // one in the middle.
    if (pos_ >= text_.size()) return std::optional<std::string_view>{};
    const std::size_t start = pos_;
    bool quoted = false;
    std::size_t i = pos_;
    while (i < text_.size()) {
        const char c = text_[i];
        // Escapes are stepped over whole, inside and outside quotes, so an escaped quote does not
        // switch the quoted state.
        if (c == '\\') {
            auto e = readEscape(text_.substr(i));
            if (!e)
                return fail(e.error() == EscapeError::unfinished ? ConfigError::UnfinishedEscape
                                                                 : ConfigError::IllegalEscape);
            i += e->length;
            continue;
        }
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) {
            pos_ = i + 1;
            return std::optional<std::string_view>(text_.substr(start, i - start));
        }
        ++i;
    }
    if (quoted) return fail(ConfigError::UnclosedQuote);
    pos_ = text_.size();
    return std::optional<std::string_view>(text_.substr(start));
}

// The text must begin with the opening quote. Decoding ends at the first unescaped quote and does
// not look at what follows; a line break or the end of the text before that gives nothing.
std::optional<std::string> decodeStringLiteral(std::string_view q) {
    if (q.empty() || q.front() != '"') return std::nullopt;
    std::string out;
    std::size_t i = 1;
    while (i < q.size()) {
        const char c = q[i];
        if (c == '"') return out;
        if (c == '\n') return std::nullopt;
        if (c == '\\') {
            auto e = readEscape(q.substr(i));
            if (!e) return std::nullopt;
            if (e->byte) out.push_back(static_cast<char>(e->value));
            else appendUtf8(out, e->value);
            i += e->length;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return std::nullopt;
}

// Splits at the first colon, so "light:a:b" has the value "a:b". An item without a colon is an
// empty optional, not an error, which lets MouseScrollMultiplier fall back to a plain number.
std::expected<std::optional<KeyValueItem>, ConfigError> splitKeyValue(std::string_view item) {
    const auto colon = item.find(':');
    if (colon == std::string_view::npos) return std::optional<KeyValueItem>{};
    KeyValueItem kv{trimBlank(item.substr(0, colon)), std::string(trimBlank(item.substr(colon + 1)))};
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (kv.value.size() >= 2 && kv.value.front() == '"' && kv.value.back() == '"') {
        auto d = decodeStringLiteral(kv.value);
        if (!d) return fail(ConfigError::InvalidValue);
        kv.value = std::move(*d);
    }
    return std::optional<KeyValueItem>(std::move(kv));
}

// Writes the decoded text into out and returns the part used. An escape never decodes to more
// bytes than it takes to write, so a buffer as long as the text is enough.
std::expected<std::span<char>, ConfigError> unescapeString(std::span<char> out, std::string_view text) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (n >= out.size()) return fail(ConfigError::OutOfMemory);
        if (text[i] != '\\') {
            out[n++] = text[i++];
            continue;
        }
        auto e = readEscape(text.substr(i));
        if (!e) return fail(ConfigError::InvalidString);
        i += e->length;
        if (e->byte) {
            out[n++] = static_cast<char>(e->value);
            continue;
        }
        // readEscape lets surrogates through, but they have no valid UTF-8 form, so they are
        // stopped here.
        if (e->value >= 0xD800 && e->value <= 0xDFFF) return fail(ConfigError::Utf8CannotEncodeSurrogateHalf);
        utf8proc_uint8_t buf[4];
        const auto len = static_cast<std::size_t>(utf8proc_encode_char(static_cast<utf8proc_int32_t>(e->value), buf));
        // The check at the top of the loop covers one byte only, and an encoded codepoint may need
        // up to four.
        if (n + len > out.size()) return fail(ConfigError::OutOfMemory);
        std::memcpy(out.data() + n, buf, len);
        n += len;
    }
    return out.first(n);
}

// ---------------------------------------------------------------------------

Result RepeatableString::parse(RepeatableString& v, Mr mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    // An empty value empties the list, so a later line can discard what earlier ones added.
    if (text->empty()) {
        v.list.clear();
        return {};
    }
    v.list.push_back(dupZ(mr, *text));
    return {};
}

// Text other than the two exact keywords is taken as a style name, including an empty one.
Result FontStyleSetting::parse(FontStyleSetting& v, Mr mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    if (*text == "default") v = {Kind::default_, {}};
    else if (*text == "false") v = {Kind::false_, {}};
    else v = {Kind::name, dupZ(mr, *text)};
    return {};
}

// Reads either one boolean for all flags or a comma list of flag names, where "no-" in front
// switches a flag off.
template <class Tag>
Result FlagSet<Tag>::parse(FlagSet& v, Mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    // One bit for each name: three names give binary 111. The bits are held in 16-bit storage, so
    // a tag may have at most 16 names.
    const auto all = static_cast<std::uint16_t>((1u << std::size(Tag::names)) - 1);
    bool b = false;
    if (isBoolText(*text, b)) {
        v.bits = b ? all : 0;
        return {};
    }
    // Begins from the tag's starting set and not from v.bits, so an earlier value for the same key
    // has no influence.
    std::uint16_t bits = Tag::start;
    std::size_t pos = 0;
    while (true) {
        const auto comma = text->find(',', pos);
        std::string_view piece = trimBlank(text->substr(pos, comma == std::string_view::npos ? comma : comma - pos));
        bool on = true;
        if (piece.starts_with("no-")) {
            on = false;
            piece.remove_prefix(3);
        }
        // The number of names stands for "not found". An empty piece never matches, so an empty
        // value or a doubled comma is refused.
        std::size_t idx = std::size(Tag::names);
        for (std::size_t i = 0; i < std::size(Tag::names); ++i)
            if (!piece.empty() && Tag::names[i] == piece) idx = i;
        if (idx == std::size(Tag::names)) return fail(ConfigError::InvalidValue);
        if (on) bits = static_cast<std::uint16_t>(bits | (1u << idx));
        else bits = static_cast<std::uint16_t>(bits & ~(1u << idx));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    // Stored only after every piece was recognised, so a bad name leaves the old flags.
    v.bits = bits;
    return {};
}
// The member template is defined in this source, so a new flag type must be added to this list.
template struct FlagSet<FontSyntheticStyleFlags>;
template struct FlagSet<FontShapingBreakFlags>;
template struct FlagSet<FreetypeLoadFlagsFlags>;
template struct FlagSet<ScrollToBottomFlags>;
template struct FlagSet<SplitPreserveZoomFlags>;
template struct FlagSet<NotifyOnCommandFinishActionFlags>;
template struct FlagSet<ShellIntegrationFeaturesFlags>;
template struct FlagSet<BellFeaturesFlags>;
template struct FlagSet<AppNotificationsFlags>;

Result RepeatableFontVariation::parse(RepeatableFontVariation& v, Mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    const auto eq = text->find('=');
    if (eq == std::string_view::npos) return fail(ConfigError::InvalidValue);
    const auto tag = trimBlank(text->substr(0, eq));
    if (tag.size() != 4) return fail(ConfigError::InvalidValue);
    auto value = parseFloat<double>(trimBlank(text->substr(eq + 1)));
    if (!value) return fail(ConfigError::InvalidValue);
    std::uint32_t axis = 0;
    // Packs the four characters with the first in the highest byte: "wght" becomes 0x77676874.
    for (char c : tag) axis = (axis << 8) | static_cast<std::uint8_t>(c);
    v.list.push_back({*value, axis});
    return {};
}

// Reads one "U+41" or "U+41-U+5A" from the current position and steps past the comma behind it. A
// single codepoint comes back as a range whose ends are equal, and an empty optional marks the end
// of the text.
std::expected<std::optional<CodepointRange>, ConfigError> CodepointRangeIterator::next() {
    const auto bad = fail(ConfigError::InvalidValue);
    auto skipBlank = [&] {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    };
    auto readCp = [&]() -> std::optional<std::uint32_t> {
        // The "U" must be a capital. Hex digits may have either case.
        if (pos_ + 2 > text_.size() || text_[pos_] != 'U' || text_[pos_ + 1] != '+') return std::nullopt;
        std::size_t i = pos_ + 2;
        while (i < text_.size() && isHex(text_[i])) ++i;
        auto cp = parseHexCodepoint(text_.substr(pos_ + 2, i - pos_ - 2));
        pos_ = i;
        return cp;
    };
    if (pos_ >= text_.size()) return std::optional<CodepointRange>{};
    auto first = readCp();
    if (!first) return bad;
    if (pos_ >= text_.size()) return std::optional<CodepointRange>(CodepointRange{*first, *first});
    skipBlank();
    if (pos_ >= text_.size()) return std::optional<CodepointRange>(CodepointRange{*first, *first});
    if (text_[pos_] == '-') {
        ++pos_;
        skipBlank();
        auto last = readCp();
        if (!last) return bad;
        skipBlank();
        if (pos_ < text_.size()) {
            if (text_[pos_] != ',') return bad;
            ++pos_;
            skipBlank();
        }
        // Both ends belong to the range, so equal ends are fine and only a reversed pair is
        // refused.
        if (*first > *last) return bad;
        return std::optional<CodepointRange>(CodepointRange{*first, *last});
    }
    if (text_[pos_] == ',') {
        ++pos_;
        skipBlank();
        if (pos_ >= text_.size()) return bad;
        return std::optional<CodepointRange>(CodepointRange{*first, *first});
    }
    return bad;
}

namespace {
// Calls fn for each range as soon as it is read, so ranges ahead of a malformed one have already
// been handled when the error is returned.
template <class Fn>
Result forEachRange(std::string_view left, Fn&& fn) {
    CodepointRangeIterator it(left);
    while (true) {
        auto r = it.next();
        if (!r) return fail(r.error());
        if (!*r) return {};
        fn(**r);
    }
}
}  // namespace

Result RepeatableCodepointMap::parse(RepeatableCodepointMap& v, Mr mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    const auto eq = text->find('=');
    if (eq == std::string_view::npos) return fail(ConfigError::InvalidValue);
    // Copied once; the descriptors for all ranges on this line use the same text.
    const auto family = dupZ(mr, trimBlank(text->substr(eq + 1)));
    return forEachRange(trimBlank(text->substr(0, eq)), [&](CodepointRange r) {
        v.map.ensureCapacity(v.map.entries().size() + 1);
        v.map.append({r.first, r.last, font::FontDescriptor{family}});
    });
}

Result ClipboardCodepointMap::parse(ClipboardCodepointMap& v, Mr mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    const auto eq = text->find('=');
    if (eq == std::string_view::npos) return fail(ConfigError::InvalidValue);
    const auto right = trimBlank(text->substr(eq + 1));
    std::variant<std::uint32_t, std::string_view> replacement;
    // Text that begins with "U+" has to be a codepoint. Bad digits after it are an error and are
    // not kept as literal replacement text.
    if (right.size() >= 2 && right.starts_with("U+")) {
        auto cp = parseHexCodepoint(right.substr(2));
        if (!cp) return fail(ConfigError::InvalidValue);
        replacement = *cp;
    } else {
        // Checked now because the replacement is stored as text and not looked at again here.
        if (!validUtf8(right)) return fail(ConfigError::InvalidValue);
        replacement = dupZ(mr, right);
    }
    return forEachRange(trimBlank(text->substr(0, eq)), [&](CodepointRange r) { v.list.push_back({r, replacement}); });
}

Result MetricModifier::parse(MetricModifier& v, Mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    if (text->empty()) return fail(ConfigError::InvalidFormat);
    if (text->back() == '%') {
        auto f = parseFloat<double>(text->substr(0, text->size() - 1));
        if (!f) return fail(ConfigError::InvalidFormat);
        const double p = *f / 100.0;
        // A percentage is a change relative to the original and is stored as a factor: "20%" gives
        // 1.2 and "-20%" gives 0.8. Anything at or below -100% becomes 0, so the factor is never
        // negative.
        v = {Kind::percent, p > -1 ? p + 1 : 0.0, 0};
        return {};
    }
    auto n = parseInt<std::int32_t>(*text, false);
    if (!n) return fail(ConfigError::InvalidFormat);
    // An absolute change leaves the factor at 1.0 and stores the number as it is, so "-2" keeps
    // -2.
    v = {Kind::absolute, 1.0, *n};
    return {};
}

Result Theme::parse(Theme& v, Mr mr, OptText text) {
    if (!text || text->empty()) return fail(ConfigError::ValueRequired);
    // Without any of these characters the whole text is one name, used for both appearances.
    // Otherwise it must be a pair such as "light:a,dark:b".
    if (text->find_first_of(":,=") == std::string_view::npos) {
        const auto name = dupZ(mr, trimBlank(*text));
        v = {name, name};
        return {};
    }
    std::optional<std::string_view> light, dark;
    CommaSplitter split(*text);
    while (true) {
        auto item = split.next();
        if (!item) return fail(item.error());
        if (!*item) break;
        auto kv = splitKeyValue(**item);
        if (!kv) return fail(kv.error());
        if (!*kv) return fail(ConfigError::InvalidValue);
        // If a side is named twice, the later one counts.
        if ((*kv)->key == "light") light = dupZ(mr, (*kv)->value);
        else if ((*kv)->key == "dark") dark = dupZ(mr, (*kv)->value);
        else return fail(ConfigError::InvalidValue);
    }
    // Naming one side only is refused, since the other appearance would have no theme.
    if (!light || !dark) return fail(ConfigError::InvalidValue);
    v = {*light, *dark};
    return {};
}

SelectionWordChars::SelectionWordChars(Mr mr)
    : chars({0, ' ', '\t', '\'', '"', 0x2502, '`', '|', ':', ';', ',', '(', ')', '[', ']', '{', '}', '<', '>', '$'},
            mr) {}

Result SelectionWordChars::parse(SelectionWordChars& v, Mr mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    // Built apart from v, so a bad escape or malformed UTF-8 leaves the old set. On success the
    // new set replaces the defaults and does not extend them.
    std::pmr::vector<std::uint32_t> out(mr);
    // Zero is not something the user has to list; it comes first here as it does in the
    // constructor.
    out.push_back(0);
    std::size_t i = 0;
    while (i < text->size()) {
        if ((*text)[i] == '\\') {
            auto e = readEscape(text->substr(i));
            if (!e) return fail(ConfigError::InvalidValue);
            out.push_back(e->value);
            i += e->length;
            continue;
        }
        utf8proc_int32_t cp;
        const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text->data() + i),
                                        static_cast<utf8proc_ssize_t>(text->size() - i), &cp);
        if (n <= 0) return fail(ConfigError::InvalidValue);
        out.push_back(static_cast<std::uint32_t>(cp));
        i += static_cast<std::size_t>(n);
    }
    out.shrink_to_fit();
    v.chars = std::move(out);
    return {};
}

// ---------------------------------------------------------------------------

namespace {
// Removes spaces only, so tabs at either end of a command are kept.
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}
}  // namespace

// A "shell:" or "direct:" prefix picks the form. Any other word before a colon belongs to the
// command, so "foo:bar" is kept whole as a shell command.
Result Command::parse(Command& v, Mr mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    std::string_view t = trimSpaces(*text);
    if (t.empty()) return fail(ConfigError::ValueRequired);
    const auto colon = t.find(':');
    if (colon != std::string_view::npos) {
        const auto word = t.substr(0, colon);
        if (word == "shell") {
            t = t.substr(colon + 1);
        } else if (word == "direct") {
            const auto rest = trimSpaces(t.substr(colon + 1));
            std::pmr::vector<std::string_view> args(mr);
            std::size_t pos = 0;
            while (true) {
                // Splits at each single space and knows no quoting, so two spaces in a row produce
                // an empty argument between them.
                const auto sp = rest.find(' ', pos);
                args.push_back(dupZ(mr, rest.substr(pos, sp == std::string_view::npos ? sp : sp - pos)));
                if (sp == std::string_view::npos) break;
                pos = sp + 1;
            }
            v.kind = Kind::direct;
            v.args = std::move(args);
            // The form not in use is cleared, so nothing from an earlier value is left beside the
            // new one.
            v.shell = {};
            return {};
        }
    }
    v.kind = Kind::shell;
    v.shell = dupZ(mr, trimSpaces(t));
    v.args.clear();
    return {};
}

// Writes the strings as lists of decimal byte values: the shell command "ls" becomes ".{ .shell =
// { 108, 115 } }".
void Command::format(std::string& out) const {
    auto bytes = [&out](std::string_view s) {
        out += "{ ";
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (i) out += ", ";
            // Goes through unsigned char so that bytes above 127 are not printed as huge numbers.
            out += std::to_string(static_cast<unsigned>(static_cast<unsigned char>(s[i])));
        }
        out += " }";
    };
    out += ".{ .";
    if (kind == Kind::shell) {
        out += "shell = ";
        bytes(shell);
    } else {
        out += "direct = { ";
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i) out += ", ";
            bytes(args[i]);
        }
        out += " }";
    }
    out += " }";
}

// A linear search; parse keeps keys unique, so the first match is the only one.
std::optional<std::string_view> RepeatableStringMap::get(std::string_view key) const {
    for (const auto& [k, val] : entries)
        if (k == key) return val;
    return std::nullopt;
}

Result RepeatableStringMap::parse(RepeatableStringMap& v, Mr mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    if (text->empty()) {
        v.entries.clear();
        return {};
    }
    // Splits at the first "=", so "A=b=c" has the value "b=c".
    const auto eq = text->find('=');
    if (eq == std::string_view::npos) return fail(ConfigError::ValueRequired);
    const auto key = trimSpace(text->substr(0, eq));
    const auto value = trimSpace(text->substr(eq + 1));
    auto it = v.entries.begin();
    for (; it != v.entries.end(); ++it)
        if (it->first == key) break;
    // "KEY=" removes that key, and doing so for an unknown key has no effect.
    if (value.empty()) {
        if (it != v.entries.end()) v.entries.erase(it);
        return {};
    }
    const auto copy = dupZ(mr, value);
    // An existing key keeps its place in the order and only its value changes.
    if (it != v.entries.end()) it->second = copy;
    else v.entries.emplace_back(dupZ(mr, key), copy);
    return {};
}

Result RepeatableInput::parse(RepeatableInput& v, Mr mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    if (text->empty()) {
        v.list.clear();
        return {};
    }
    // Decoding serves as a check only. The scratch text is dropped and the entry keeps the escapes
    // as written, so whoever uses the entry has to decode them.
    std::string scratch(text->size(), '\0');
    if (auto r = unescapeString(scratch, *text); !r) return fail(r.error());
    const auto colon = text->find(':');
    const auto prefix = trimBlank(text->substr(0, colon));
    const std::string_view after = colon == std::string_view::npos ? std::string_view{} : text->substr(colon + 1);
    Entry e{};
    if (prefix == "path") e = {dupZ(mr, after), Entry::Kind::path};
    else if (prefix == "raw") e = {dupZ(mr, after), Entry::Kind::raw};
    else e = {dupZ(mr, *text), Entry::Kind::raw};
    v.list.push_back(e);
    return {};
}

Result WorkingDirectory::parse(WorkingDirectory& v, Mr mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    std::string_view t = trimSpace(*text);
    if (t.empty()) return fail(ConfigError::ValueRequired);
    // Quotes are removed before the keywords are compared, so a quoted "home" still selects the
    // home directory.
    if (t.size() > 1 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    if (t == "inherit") v = {Kind::inherit, {}};
    else if (t == "home") v = {Kind::home, {}};
    else v = {Kind::path, dupZ(mr, t)};
    return {};
}

Result Limit::parse(Limit& v, Mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    if (*text == "unlimited") {
        v.value = unlimited;
        return {};
    }
    auto n = parseInt<std::uint64_t>(*text);
    if (!n) return fail(ConfigError::InvalidValue);
    v.value = *n;
    return {};
}

namespace {
struct DurationUnit {
    std::string_view name;
    std::uint64_t ns;
};
// Ordered from the largest unit down, which Duration::format relies on to take out the big units
// first. A year is 365 days. Both spellings of the microsecond can be read.
constexpr DurationUnit kUnits[] = {
    {"y", 31'536'000'000'000'000ull},
    {"w", 604'800'000'000'000ull},
    {"d", 86'400'000'000'000ull},
    {"h", 3'600'000'000'000ull},
    {"m", 60'000'000'000ull},
    {"s", 1'000'000'000ull},
    {"ms", 1'000'000ull},
    {"\xC2\xB5s", 1'000ull},
    {"us", 1'000ull},
    {"ns", 1ull},
};
bool isWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

// Adds up groups of a number and a unit, with or without blanks between groups: "1h 30m" and
// "1h30m" are both 5,400,000,000,000 ns.
Result Duration::parse(Duration& v, Mr, OptText text) {
    if (!text || trimSpace(*text).empty()) return fail(ConfigError::ValueRequired);
    const std::string_view t = *text;
    std::uint64_t total = 0;
    std::size_t i = 0;
    bool anyGroup = false;
    while (true) {
        while (i < t.size() && isWs(t[i])) ++i;
        if (i >= t.size()) break;
        if (t[i] < '0' || t[i] > '9') return fail(ConfigError::InvalidValue);
        std::uint64_t n = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            const std::uint64_t d = static_cast<std::uint64_t>(t[i] - '0');
            // Stops before n would pass 64 bits. The next character is then still a digit, which
            // matches no unit, so such a number is refused.
            if (n > (UINT64_MAX - d) / 10) break;
            n = n * 10 + d;
            ++i;
        }
        if (i >= t.size()) {
            // A bare 0 is a whole value of its own; after other groups it is
            // as unit-less as any other number.
            if (n == 0 && !anyGroup) {
                v.ns = 0;
                return {};
            }
            return fail(ConfigError::InvalidValue);
        }
        const DurationUnit* unit = nullptr;
        // The longest matching name wins. Otherwise "5ms" would be read as 5 minutes followed by a
        // stray "s".
        for (const auto& u : kUnits)
            if (t.substr(i).starts_with(u.name) && (!unit || u.name.size() > unit->name.size())) unit = &u;
        if (!unit) return fail(ConfigError::InvalidValue);
        i += unit->name.size();
        std::uint64_t add = 0;
        // Too large a product or sum is held at the maximum and not treated as an error.
        if (__builtin_mul_overflow(n, unit->ns, &add)) add = UINT64_MAX;
        if (__builtin_add_overflow(total, add, &total)) total = UINT64_MAX;
        anyGroup = true;
    }
    v.ns = total;
    return {};
}

// Breaks the value down by unit: 90 seconds gives "1m 30s". Zero is smaller than any unit and adds
// no text at all.
void Duration::format(std::uint64_t ns, std::string& out) {
    bool first = true;
    for (const auto& u : kUnits) {
        if (u.ns > ns) continue;
        // The other microsecond spelling is the one written, so this one is for reading only.
        if (u.name == "us") continue;
        if (!first) out += ' ';
        first = false;
        out += std::to_string(ns / u.ns);
        out += u.name;
        ns %= u.ns;
    }
}

// ---------------------------------------------------------------------------

Result TerminalColor::parse(TerminalColor& v, Mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    // The two keywords are tested before the text is tried as a colour, and they refer to the cell
    // instead of a fixed value.
    if (*text == "cell-foreground") v = {Kind::cell_foreground, {}};
    else if (*text == "cell-background") v = {Kind::cell_background, {}};
    else {
        auto c = RGB::parse(*text);
        if (!c) return fail(ConfigError::InvalidValue);
        v = {Kind::color, *c};
    }
    return {};
}

Result BoldColor::parse(BoldColor& v, Mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    if (*text == "bright") {
        v = {Kind::bright, {}};
        return {};
    }
    auto c = RGB::parse(*text);
    if (!c) return fail(ConfigError::InvalidValue);
    v = {Kind::color, *c};
    return {};
}

Result ColorList::parse(ColorList& v, Mr, OptText text) {
    if (!text || text->empty()) return fail(ConfigError::ValueRequired);
    // A new value replaces the earlier list, and both vectors then receive the same colours in the
    // same order.
    v.colors.clear();
    v.colors2.clear();
    std::size_t pos = 0;
    while (pos <= text->size()) {
        const auto comma = text->find(',', pos);
        const auto piece = trimBlank(text->substr(pos, comma == std::string_view::npos ? comma : comma - pos));
        // Blank pieces are passed over, so "red,,blue" gives two colours. A text with commas alone
        // ends up empty and is refused below.
        if (!piece.empty()) {
            auto c = RGB::parse(piece);
            // At most 64 colours are held; a further one is an error and is not silently dropped.
            if (!c || v.colors.size() == 64) return fail(ConfigError::InvalidValue);
            v.colors.push_back(*c);
            v.colors2.push_back(*c);
        }
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    if (v.colors.empty()) return fail(ConfigError::InvalidValue);
    return {};
}

// Fills all 256 entries: 16 from the table, 216 from a colour cube and 24 greys.
ColorPalette::ColorPalette() {
    static constexpr std::uint32_t base[16] = {0x1D1F21, 0xCC6666, 0xB5BD68, 0xF0C674, 0x81A2BE, 0xB294BB,
                                               0x8ABEB7, 0xC5C8C6, 0x666666, 0xD54E53, 0xB9CA4A, 0xE7C547,
                                               0x7AA6DA, 0xC397D8, 0x70C0B1, 0xEAEAEA};
    // The shifts bring each channel into the low byte and the cast drops the rest: 0xCC6666 gives
    // 0xCC, 0x66, 0x66.
    for (int i = 0; i < 16; ++i)
        colors[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(base[i] >> 16),
                                               static_cast<std::uint8_t>(base[i] >> 8),
                                               static_cast<std::uint8_t>(base[i])};
    // Six levels per channel make up the cube. Red 5, green 0, blue 0 lands at 16 + 180 = 196 with
    // the colour 255, 0, 0.
    static constexpr std::uint8_t levels[6] = {0, 95, 135, 175, 215, 255};
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colors[static_cast<std::size_t>(16 + 36 * r + 6 * g + b)] = {levels[r], levels[g], levels[b]};
    // The greys go from 8 at index 232 to 238 at index 255, leaving out pure black and white.
    for (int n = 0; n < 24; ++n) {
        const auto l = static_cast<std::uint8_t>(8 + 10 * n);
        colors[static_cast<std::size_t>(232 + n)] = {l, l, l};
    }
}

Result ColorPalette::parse(ColorPalette& v, Mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    const auto eq = text->find('=');
    if (eq == std::string_view::npos) return fail(ConfigError::InvalidValue);
    const auto left = trimBlank(text->substr(0, eq));
    auto index = parseInt<std::uint8_t>(left);
    // Tells an index that is too large from one that is no number: "256" is Overflow, "x" is
    // InvalidValue.
    if (!index) return fail(intOverflows(left, true, false, 8) ? ConfigError::Overflow : ConfigError::InvalidValue);
    auto c = RGB::parse(text->substr(eq + 1));
    if (!c) return fail(ConfigError::InvalidValue);
    v.colors[*index] = *c;
    // Marks the entry as set by configuration, which its colour alone could not show when it
    // equals the default.
    v.mask.set(*index);
    return {};
}

Result MouseScrollMultiplier::parse(MouseScrollMultiplier& v, Mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    // Starts from the current values, so "precision:2" leaves the discrete multiplier as it was.
    MouseScrollMultiplier next = v;
    CommaSplitter split(*text);
    bool fallback = false;
    while (!fallback) {
        auto item = split.next();
        if (!item) return fail(item.error());
        if (!*item) break;
        auto kv = splitKeyValue(**item);
        if (!kv) return fail(kv.error());
        // An item without a known key means the text is not a key list, so the whole of it is
        // tried as one number instead.
        if (!*kv || ((*kv)->key != "precision" && (*kv)->key != "discrete")) {
            fallback = true;
            break;
        }
        const bool precision = (*kv)->key == "precision";
        // Used when the key has no value: "precision:" sets 1 and "discrete:" sets 3.
        double value = precision ? 1.0 : 3.0;
        if (!(*kv)->value.empty()) {
            auto f = parseFloat<double>((*kv)->value);
            if (!f) return fail(ConfigError::InvalidValue);
            value = *f;
        }
        (precision ? next.precision : next.discrete) = value;
    }
    if (fallback) {
        // Parses the complete text again and ignores items already read, so "2" sets both
        // multipliers while "precision:1,2" fails.
        auto f = parseFloat<double>(*text);
        if (!f) return fail(ConfigError::InvalidValue);
        next = {*f, *f};
    }
    v = next;
    return {};
}

Result BackgroundBlur::parse(BackgroundBlur& v, Mr, OptText text) {
    // The key without a value switches the blur on, unlike most types, which refuse it.
    if (!text) {
        v = {Kind::true_, 0};
        return {};
    }
    bool b = false;
    // Boolean words are tried before numbers, so "1" means true and not a radius of 1.
    if (isBoolText(*text, b)) v = {b ? Kind::true_ : Kind::false_, 0};
    else if (*text == "macos-glass-regular") v = {Kind::macos_glass_regular, 0};
    else if (*text == "macos-glass-clear") v = {Kind::macos_glass_clear, 0};
    else {
        auto r = parseInt<std::uint8_t>(*text);
        if (!r) return fail(ConfigError::InvalidValue);
        v = {Kind::radius, *r};
    }
    return {};
}

// One number sets both sides and two set them in order: "2" gives 2 and 2, "2,4" gives 2 and 4. A
// third number fails because "4,6" is not an integer.
Result WindowPadding::parse(WindowPadding& v, Mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    const auto comma = text->find(',');
    auto a = parseInt<std::uint32_t>(trimBlank(text->substr(0, comma)), false);
    if (!a) return fail(ConfigError::InvalidValue);
    if (comma == std::string_view::npos) {
        v = {*a, *a};
        return {};
    }
    auto b = parseInt<std::uint32_t>(trimBlank(text->substr(comma + 1)), false);
    if (!b) return fail(ConfigError::InvalidValue);
    v = {*a, *b};
    return {};
}

Result WindowDecoration::parse(WindowDecoration& v, Mr, OptText text) {
    if (!text) {
        v.value = Value::auto_;
        return {};
    }
    bool b = false;
    if (isBoolText(*text, b)) {
        v.value = b ? Value::auto_ : Value::none;
        return {};
    }
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (names[i] == *text) {
            // The position in names is the enum value, so the two must keep the same order.
            v.value = static_cast<Value>(i);
            return {};
        }
    return fail(ConfigError::InvalidValue);
}

Result QuickTerminalSize::parse(QuickTerminalSize& v, Mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    // Reads one size with its required unit: whole pixels as in "200px", or a percentage as in
    // "50%" that may have a fraction but not a minus sign. A bare "200" is MissingUnit, and an
    // empty part is ValueRequired.
    auto readSize = [](std::string_view part) -> std::expected<Size, ConfigError> {
        part = trimBlank(part);
        if (part.empty()) return fail(ConfigError::ValueRequired);
        Size s;
        s.present = true;
        if (part.size() > 1 && part.ends_with("px")) {
            auto n = parseInt<std::uint32_t>(part.substr(0, part.size() - 2), false);
            if (!n) return fail(ConfigError::InvalidValue);
            s.unit = Size::Unit::pixels;
            s.pixels = *n;
            return s;
        }
        if (part.ends_with('%')) {
            auto f = parseFloat<float>(part.substr(0, part.size() - 1));
            if (!f || *f < 0) return fail(ConfigError::InvalidValue);
            s.unit = Size::Unit::percent;
            s.percent = *f;
            return s;
        }
        return fail(ConfigError::MissingUnit);
    };
    const auto comma = text->find(',');
    auto primary = readSize(text->substr(0, comma));
    if (!primary) return fail(primary.error());
    QuickTerminalSize next{*primary, {}};
    if (comma != std::string_view::npos) {
        const auto rest = text->substr(comma + 1);
        const auto comma2 = rest.find(',');
        // Read before the check for a third part, so a bad second size is reported as such and not
        // as too many arguments.
        auto secondary = readSize(rest.substr(0, comma2));
        if (!secondary) return fail(secondary.error());
        if (comma2 != std::string_view::npos) return fail(ConfigError::TooManyArguments);
        next.secondary = *secondary;
    }
    // Assigned whole, so giving only one size also clears an earlier secondary one.
    v = next;
    return {};
}

// ---------------------------------------------------------------------------

namespace {
// A leading "?" makes the path optional and has to stand outside the quotes. Inside them it
// belongs to the file name. Gives nothing if no path is left, as for "?" alone or an empty pair of
// quotes.
std::optional<Path> readPath(Mr mr, std::string_view t) {
    bool required = true;
    if (!t.empty() && t.front() == '?') {
        required = false;
        t.remove_prefix(1);
    }
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    if (t.empty()) return std::nullopt;
    return Path{dupZ(mr, t), required};
}
}  // namespace

Result parsePath(std::optional<Path>& v, Mr mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    // A text without a path is accepted and leaves the current value alone.
    if (auto p = readPath(mr, *text)) v = *p;
    return {};
}

Result RepeatablePath::parse(RepeatablePath& v, Mr mr, OptText text) {
    if (!text) return fail(ConfigError::ValueRequired);
    // Only a completely empty value clears the list; a lone "?" or empty quotes change nothing.
    if (text->empty()) {
        v.list.clear();
        return {};
    }
    if (auto p = readPath(mr, *text)) v.list.push_back(*p);
    return {};
}

// The third alternative must not start right after "$" and digits. Oniguruma
// refuses an unbounded look-behind, but digits are word characters, which the
// (?<!\w) next to it already excludes, so only a bare "$" needs its own test.
const std::string_view defaultLinkRegex =
    R"RE((?:https?://|mailto:|ftp://|file:|ssh:|git://|ssh://|tel:|magnet:|ipfs://|ipns://|gemini://|gopher://|news:)(?:(?:\[[:0-9a-fA-F]+(?:[:0-9a-fA-F]*)+\](?::[0-9]+)?)|[\w\-.~:/?#@!$&*+,;=%]+(?:[\(\[]\w*[\)\]])?)+(?<![,.])|(?:\.\.\/|\.\/|(?<!\w)~\/|(?:[\w][\w\-.]*\/)*(?<!\w)\$[A-Za-z_]\w*\/|\.[\w][\w\-.]*\/|(?<![\w~\/])\/(?!\/))(?:(?=[\w\-.~:\/?#@!$&*+;=%]*\.)[\w\-.~:\/?#@!$&*+;=%]+(?:(?<!:) (?!\w+:\/\/)(?!\.{0,2}\/)(?!~\/)[\w\-.~:\/?#@!$&*+;=%]*[\/.])*(?<!:)|(?![\w\-.~:\/?#@!$&*+;=%]*\.)[\w\-.~:\/?#@!$&*+;=%]+(?:(?<!:) (?!\w+:\/\/)(?!\.{0,2}\/)(?!~\/)[\w\-.~:\/?#@!$&*+;=%]+)*(?<!:))|(?=[\w\-.~:\/?#@!$&*+;=%]*\.)(?<!\$)(?<!\w)[\w][\w\-.]*\/[\w\-.~:\/?#@!$&*+;=%]+(?<!:))RE";

}  // namespace quorrel::config
