// tmux control-mode lines: notifications, reply blocks and their log forms.
//
// The notification formats are fixed, so they are parsed by hand over bytes:
// %output carries raw pane bytes that need not be valid UTF-8.

#include "terminal/parser/TmuxControl.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace quorrel::tmux {
namespace {

// Past this a block's buffer grows to the block limit in one step.
constexpr std::size_t largeBlockBytes = 1 << 20;

// Indexed by the position of the alternative held in the Notification variant (see tagName), so
// the order here has to be the order of that variant: a new alternative needs its name at the same
// place, or every later one is logged under a wrong name.
constexpr std::array<std::string_view, 14> tagNames = {"enter",
                                                       "exit",
                                                       "block_end",
                                                       "block_err",
                                                       "output",
                                                       "session_changed",
                                                       "sessions_changed",
                                                       "layout_change",
                                                       "window_add",
                                                       "window_renamed",
                                                       "window_pane_changed",
                                                       "client_detached",
                                                       "client_session_changed",
                                                       "window_close"};

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// [0-9]+ at the front of `text`: the value and what follows, or nothing.
std::optional<std::pair<std::uint64_t, std::string_view>> digits(std::string_view text) noexcept {
    std::size_t n = 0;
    while (n < text.size() && isDigit(text[n])) ++n;
    // At least one digit is required, and a run too large for 64 bits gives nothing as well,
    // through parseNumber. "12 abc" yields 12 and " abc"; the caller judges what may follow. Since
    // just digits are passed on, the signs and underscores parseNumber accepts elsewhere never
    // count in an id.
    if (n == 0) return std::nullopt;
    const auto value = parseNumber(text.substr(0, n));
    if (!value) return std::nullopt;
    return std::pair{*value, text.substr(n)};
}

// `prefix` then digits at the front of `text`.
std::optional<std::pair<std::uint64_t, std::string_view>> prefixed(std::string_view text, char prefix) noexcept {
    if (text.empty() || text[0] != prefix) return std::nullopt;
    return digits(text.substr(1));
}

// " " then at least one byte: the rest.
std::optional<std::string_view> spaceRest(std::string_view text) noexcept {
    // Exactly one space is taken off, so further spaces belong to the value: "  a" gives " a". A
    // lone space gives nothing, which is how the callers refuse an empty name or empty data.
    if (text.size() < 2 || text[0] != ' ') return std::nullopt;
    return text.substr(1);
}

bool trailingEnd(std::string_view text) noexcept { return text.empty(); }

// "%N data": the data is whatever follows the first space, further spaces and non-ASCII bytes
// included. "%3 a b" gives pane 3 and "a b".
std::optional<Notification> matchOutput(std::string_view args) noexcept {
    auto id = prefixed(args, '%');
    if (!id) return std::nullopt;
    auto data = spaceRest(id->second);
    if (!data) return std::nullopt;
    return Output{id->first, *data};
}

std::optional<Notification> matchSessionChanged(std::string_view args) noexcept {
    auto id = prefixed(args, '$');
    if (!id) return std::nullopt;
    auto name = spaceRest(id->second);
    if (!name) return std::nullopt;
    return SessionChanged{id->first, *name};
}

// "@N L V F": the last space starts the flags (which may be empty), the space
// before it (leaving a non-empty visible layout) starts the visible layout.
std::optional<Notification> matchLayoutChange(std::string_view args) noexcept {
    auto id = prefixed(args, '@');
    if (!id || id->second.empty() || id->second[0] != ' ') return std::nullopt;
    const std::string_view rest = id->second.substr(1);
    const std::size_t last = rest.rfind(' ');
    // Three bytes are the least that can stand before the last space: a layout, a space and a
    // visible layout, one byte each. The check also keeps `last - 2` below from wrapping around.
    if (last == std::string_view::npos || last < 3) return std::nullopt;
    // Starting two bytes back leaves at least one byte between both spaces. In "@2 abcd efgh *"
    // the rest is "abcd efgh *": last is 9, the search starts at 7 and finds 4, which gives
    // "abcd", "efgh" and "*".
    const std::size_t mid = rest.rfind(' ', last - 2);
    // A space at 0 would leave the layout empty.
    if (mid == std::string_view::npos || mid == 0) return std::nullopt;
    return LayoutChange{id->first, rest.substr(0, mid), rest.substr(mid + 1, last - mid - 1), rest.substr(last + 1)};
}

// The id must end the arguments: "@5" matches, "@5 x" and "@5 " do not.
std::optional<Notification> matchWindowAdd(std::string_view args) noexcept {
    auto id = prefixed(args, '@');
    if (!id || !trailingEnd(id->second)) return std::nullopt;
    return WindowAdd{id->first};
}

std::optional<Notification> matchWindowClose(std::string_view args) noexcept {
    auto id = prefixed(args, '@');
    if (!id || !trailingEnd(id->second)) return std::nullopt;
    return WindowClose{id->first};
}

std::optional<Notification> matchWindowRenamed(std::string_view args) noexcept {
    auto id = prefixed(args, '@');
    if (!id) return std::nullopt;
    auto name = spaceRest(id->second);
    if (!name) return std::nullopt;
    return WindowRenamed{id->first, *name};
}

// "@W %P" with one space between and nothing after the pane id.
std::optional<Notification> matchWindowPaneChanged(std::string_view args) noexcept {
    auto window = prefixed(args, '@');
    if (!window || window->second.empty() || window->second[0] != ' ') return std::nullopt;
    auto pane = prefixed(window->second.substr(1), '%');
    if (!pane || !trailingEnd(pane->second)) return std::nullopt;
    return WindowPaneChanged{window->first, pane->first};
}

// The client is the whole rest of the line, spaces included; it just may not be empty.
std::optional<Notification> matchClientDetached(std::string_view args) noexcept {
    if (args.empty()) return std::nullopt;
    return ClientDetached{args};
}

// "C $N S" with the client as long as possible: the last " $digits " that
// leaves a non-empty client and name.
std::optional<Notification> matchClientSessionChanged(std::string_view args) noexcept {
    // Walks the " $" marks from right to left and takes the first that is followed by digits, a
    // space and a name. "a $1 b $2 c" gives client "a $1 b", id 2 and name "c"; in "c $1 x $y" the
    // right mark has no digits, so the left one wins with name "x $y". A mark at 0 would leave no
    // client and ends the search.
    for (std::size_t p = args.rfind(" $"); p != std::string_view::npos && p > 0; p = args.rfind(" $", p - 1)) {
        auto id = digits(args.substr(p + 2));
        if (id) {
            auto name = spaceRest(id->second);
            if (name) return ClientSessionChanged{args.substr(0, p), id->first, *name};
        }
        if (p == 0) break;
    }
    return std::nullopt;
}

// One notification word and the matcher for what follows its first space. A matcher returns
// nothing when the arguments do not have its form, and endLine then logs the mismatch.
struct Rule {
    std::string_view word;
    std::optional<Notification> (*match)(std::string_view args) noexcept;
};

// Words are compared whole, percent sign included, and the first equal one decides. %begin and
// %sessions-changed are missing because endLine handles them before it looks here.
constexpr Rule rules[] = {
    {"%output", matchOutput},
    {"%session-changed", matchSessionChanged},
    {"%layout-change", matchLayoutChange},
    {"%window-add", matchWindowAdd},
    {"%window-close", matchWindowClose},
    {"%unlinked-window-close", matchWindowClose},
    {"%window-renamed", matchWindowRenamed},
    {"%window-pane-changed", matchWindowPaneChanged},
    {"%client-detached", matchClientDetached},
    {"%client-session-changed", matchClientSessionChanged},
};

// Takes off a single CR, the one of a CR LF line ending; an earlier CR stays part of the line.
std::string_view withoutCr(std::string_view line) noexcept {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// "%end t n f" or "%error t n f": exactly four words, three numbers.
std::optional<bool> blockEnd(std::string_view line) noexcept {
    std::array<std::string_view, 4> words;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i == line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        // A fifth word means that this is ordinary block text, not a closing line.
        if (count == words.size()) return std::nullopt;
        words[count++] = line.substr(start, i - start);
    }
    if (count != 4) return std::nullopt;
    const bool error = words[0] == "%error";
    if (!error && words[0] != "%end") return std::nullopt;
    for (std::size_t k = 1; k < 4; ++k)
        if (!parseNumber(words[k])) return std::nullopt;
    // True for %error, false for %end; no value means that the block goes on. The three numbers
    // must parse, but their values are not passed on.
    return error;
}

std::string_view trimmed(std::string_view s) noexcept {
    constexpr std::string_view ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    // Text of nothing but whitespace ends here: substr with npos as its start would throw, and
    // this function is noexcept.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

void writeBytes(log::Writer& w, std::string_view bytes) noexcept {
    w.write("{ ");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) w.write(", ");
        // The cast keeps bytes from 0x80 up in the range 128-255 where char is signed; without it
        // they would widen to huge numbers. "hi" is written as "{ 104, 105 }".
        log::formatUnsigned(w, std::uint8_t(bytes[i]));
    }
    w.write(" }");
}

// ".name = value" pairs: integers in decimal, byte fields as number lists.
void field(log::Writer& w, bool first, std::string_view name, std::uint64_t v) noexcept {
    w.write(first ? "." : ", .");
    w.write(name);
    w.write(" = ");
    log::formatUnsigned(w, v);
}
void field(log::Writer& w, bool first, std::string_view name, std::string_view bytes) noexcept {
    w.write(first ? "." : ", .");
    w.write(name);
    w.write(" = ");
    writeBytes(w, bytes);
}

}  // namespace

// Reads a whole text as a decimal number: an optional sign, then digits that may have single
// underscores between them. "1_000" is 1000, while "_1", "1_" and "1__0" are refused. Anything
// left over refuses the text, so callers cut out the number first.
std::optional<std::uint64_t> parseNumber(std::string_view text) noexcept {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
        if (text.empty()) return std::nullopt;
    }
    std::uint64_t value = 0;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            if (!any || i + 1 == text.size() || !isDigit(text[i + 1])) return std::nullopt;
            continue;
        }
        if (!isDigit(c)) return std::nullopt;
        const std::uint64_t d = std::uint64_t(c - '0');
        // Tests before multiplying, so that value * 10 + d cannot wrap. With 1844674407370955161
        // so far, a 5 still fits and gives UINT64_MAX; a 6 lowers the bound to 1844674407370955160
        // and is refused.
        if (value > (UINT64_MAX - d) / 10) return std::nullopt;
        value = value * 10 + d;
        any = true;
    }
    // The result is unsigned, so a minus sign is accepted before zero alone: "-0" is 0, "-5" is
    // nothing.
    if (!any || (negative && value != 0)) return std::nullopt;
    return value;
}

std::string_view tagName(const Notification& n) noexcept { return tagNames[n.index()]; }

// The full form, payload included: the types without data print "void", block output is quoted as
// trimmed text, and the rest become field lists with their strings as byte numbers. Use the
// Summary form where the content should stay out of the log.
void logFormat(log::Writer& w, const Notification& n) noexcept {
    w.write("terminal.tmux.control.Notification{ .");
    w.write(tagName(n));
    w.write(" = ");
    std::visit(
        [&w](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Enter> || std::is_same_v<T, Exit> || std::is_same_v<T, SessionsChanged>) {
                w.write("void");
            } else if constexpr (std::is_same_v<T, BlockEnd> || std::is_same_v<T, BlockErr>) {
                w.write("\"");
                w.write(trimmed(v.output));
                w.write("\"");
            } else {
                w.write(".{ ");
                if constexpr (std::is_same_v<T, Output>) {
                    field(w, true, "pane_id", v.pane_id);
                    field(w, false, "data", v.data);
                } else if constexpr (std::is_same_v<T, SessionChanged>) {
                    field(w, true, "id", v.id);
                    field(w, false, "name", v.name);
                } else if constexpr (std::is_same_v<T, LayoutChange>) {
                    field(w, true, "window_id", v.window_id);
                    field(w, false, "layout", v.layout);
                    field(w, false, "visible_layout", v.visible_layout);
                    field(w, false, "raw_flags", v.raw_flags);
                } else if constexpr (std::is_same_v<T, WindowAdd> || std::is_same_v<T, WindowClose>) {
                    field(w, true, "id", v.id);
                } else if constexpr (std::is_same_v<T, WindowRenamed>) {
                    field(w, true, "id", v.id);
                    field(w, false, "name", v.name);
                } else if constexpr (std::is_same_v<T, WindowPaneChanged>) {
                    field(w, true, "window_id", v.window_id);
                    field(w, false, "pane_id", v.pane_id);
                } else if constexpr (std::is_same_v<T, ClientDetached>) {
                    field(w, true, "client", v.client);
                } else if constexpr (std::is_same_v<T, ClientSessionChanged>) {
                    field(w, true, "client", v.client);
                    field(w, false, "session_id", v.session_id);
                    field(w, false, "name", v.name);
                }
                w.write(" }");
            }
        },
        n);
    w.write(" }");
}

void logFormat(log::Writer& w, Summary s) noexcept {
    w.write(".");
    w.write(tagName(s.n));
    std::uint64_t bytes = 0;
    std::visit(
        [&bytes](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, BlockEnd> || std::is_same_v<T, BlockErr>) bytes = v.output.size();
            else if constexpr (std::is_same_v<T, Output>) bytes = v.data.size();
        },
        s.n);
    if (bytes) {
        w.write(" bytes=");
        log::formatUnsigned(w, bytes);
    }
}

// Text up to loggedTextBytes goes out whole; longer text is cut there and followed by its full
// size, so the reader sees that something is missing.
void logFormat(log::Writer& w, LoggedText t) noexcept {
    if (t.text.size() <= loggedTextBytes) return w.write(t.text);
    w.write(t.text.substr(0, loggedTextBytes));
    w.write("... (");
    log::formatUnsigned(w, t.text.size());
    w.write(" bytes)");
}

// True means that the event equals the previous one and was merely counted. For A, A, A, B the
// results are false, true, true, false, and B first makes count() report two more of A.
bool LogBurst::repeated(std::string_view e) noexcept {
    if (e == event) {
        ++repeats;
        return true;
    }
    // Has to come before `event` is replaced, because count() writes the old event beside its
    // repeats.
    count();
    event = e;
    return false;
}

// Reports the pending repeats, if there are any, and starts again from zero. `event` stays, so the
// same event arriving next is still treated as a repeat.
void LogBurst::count() noexcept {
    if (repeats != 0) log::emit(scope, level, prefix, event, "... ", repeats, " more times");
    repeats = 0;
}

// The block limit is raised to the line limit if it is smaller, so a block can hold at least as
// much as a single line.
ControlParser::ControlParser(std::pmr::memory_resource* alloc, std::uint64_t maxLine, std::uint64_t maxBlock)
    : buffer_(alloc), max_line_(maxLine), max_block_(maxBlock < maxLine ? maxLine : maxBlock) {
    buffer_.reserve(128);
}

// Enters the final state, in which `put` ignores its input and `putText` takes none. Swapping with
// an empty string gives the memory back, which clear() would not; the temporary uses the same
// allocator because pmr strings with unequal ones must not be swapped. Views into the buffer end
// here.
void ControlParser::breakDown() noexcept {
    state_ = State::broken;
    std::pmr::string(buffer_.get_allocator()).swap(buffer_);
}

// Feeds one byte. A notification comes out at the LF that completes it, or as Exit when a byte
// other than '%' arrives between lines. Running out of memory, or of line length, is reported once
// as an error; after that the parser is broken and returns nothing.
std::expected<std::optional<Notification>, Error> ControlParser::put(std::uint8_t byte) noexcept {
    if (state_ == State::broken) return std::nullopt;
    if (state_ == State::block && buffer_.size() >= max_block_) {
        // Keep control mode alive: the block's oldest bytes go, its tail stays.
        dropped_ += buffer_.size();
        buffer_.clear();
        line_start_ = 0;
    } else if (state_ == State::notification && buffer_.size() >= max_line_) {
        // Checked before the byte is looked at, so even an LF comes too late here: with a limit of
        // 4, "%abc" already fills the line and the next byte breaks the parser.
        breakDown();
        return std::unexpected(Error::OutOfMemory);
    }
    switch (state_) {
    case State::idle:
        if (byte != '%') {
            breakDown();
            return Notification{Exit{}};
        }
        // The previous line was kept until now because its notification was built from views into
        // the buffer; those views end here. The '%' itself is then appended below, so the words in
        // endLine start with it.
        buffer_.clear();
        state_ = State::notification;
        break;
    case State::notification:
        if (byte == '\n') return endLine();
        break;
    case State::block:
        if (byte == '\n') return endBlockLine();
        break;
    case State::broken: return std::nullopt;
    }
    try {
        // A large block takes all the room it may need at once: doubling
        // would copy tens of megabytes within one read. Room not written to
        // costs nothing yet.
        if (state_ == State::block && buffer_.size() == buffer_.capacity() && buffer_.size() >= largeBlockBytes)
            buffer_.reserve(std::max<std::uint64_t>(max_block_, buffer_.size() + 1));
        buffer_.push_back(char(byte));
    } catch (const std::bad_alloc&) {
        breakDown();
        return std::unexpected(Error::OutOfMemory);
    }
    return std::nullopt;
}

// The bulk path beside `put`: appends bytes up to the next LF or the limit and returns how many it
// took. From "abc\ndef" it takes 3. On 0 the caller has to give the next byte to `put`, which
// handles line ends, limits, failures and the start of a line.
std::size_t ControlParser::putText(std::span<const std::uint8_t> bytes) noexcept {
    if (state_ != State::block && state_ != State::notification) return 0;
    const std::uint64_t limit = state_ == State::block ? max_block_ : max_line_;
    if (buffer_.size() >= limit || bytes.empty()) return 0;
    const void* end = std::memchr(bytes.data(), '\n', bytes.size());
    std::size_t n = end ? std::size_t(static_cast<const std::uint8_t*>(end) - bytes.data()) : bytes.size();
    n = std::size_t(std::min<std::uint64_t>(n, limit - buffer_.size()));
    if (n == 0) return 0;
    try {
        // As in `put`: a large block takes all its room at once.
        if (state_ == State::block && buffer_.size() + n > buffer_.capacity() && buffer_.size() + n > largeBlockBytes)
            buffer_.reserve(std::max<std::uint64_t>(max_block_, buffer_.size() + n));
        buffer_.append(reinterpret_cast<const char*>(bytes.data()), n);
    } catch (const std::bad_alloc&) {
        return 0;  // `put` meets it again
    }
    return n;
}

std::optional<Notification> ControlParser::endLine() noexcept {
    // Set first, so that a line which is unknown or does not match leaves the parser ready for the
    // next one; %begin alone changes it again.
    state_ = State::idle;
    const std::string_view line = withoutCr(buffer_);
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    if (word == "%begin") {
        // Empties the buffer for the block's text, so `line` and `word` must not be read after
        // this. Whatever follows the word %begin is not examined.
        buffer_.clear();
        line_start_ = 0;
        dropped_ = 0;
        state_ = State::block;
        return std::nullopt;
    }
    // Has no arguments and so no space, which the rules below require; a trailing space already
    // makes it a mismatch.
    if (word == "%sessions-changed") {
        if (line.size() == word.size()) return SessionsChanged{};
        log_.emit("failed to match notification cmd=", LoggedText{word}, " bytes=", line.size());
        return std::nullopt;
    }
    for (const Rule& rule : rules) {
        if (rule.word != word) continue;
        const std::string_view args = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        if (space != std::string_view::npos)
            if (auto n = rule.match(args)) return n;
        // The line itself is not logged: it may carry pane output.
        log_.emit("failed to match notification cmd=", LoggedText{word}, " bytes=", line.size(),
                  " err=", log::ErrorValue("Mismatch"));
        return std::nullopt;
    }
    log_.emit("unknown tmux control mode notification=", LoggedText{word});
    return std::nullopt;
}

// Called at an LF inside a block, with the current line in the buffer from line_start_ on and the
// LF not yet stored. It either keeps the line as block text or, if it is a closing line, ends the
// block.
std::optional<Notification> ControlParser::endBlockLine() noexcept {
    const std::string_view all = buffer_;
    const std::string_view line = withoutCr(all.substr(line_start_));
    const auto end = blockEnd(line);
    if (!end) {
        try {
            // May move the buffer, after which `all` and `line` no longer point into it; this
            // branch does not use them again.
            buffer_.push_back('\n');
        } catch (const std::bad_alloc&) {
            // The line stays without its LF; the block goes on.
        }
        line_start_ = buffer_.size();
        return std::nullopt;
    }
    // Everything before the closing line, less the line ends at its tail. With "ab\r\n%end 1 2 3"
    // line_start_ is 4 and the output is "ab". It points into the buffer, so the buffer is left
    // untouched here.
    std::string_view output = all.substr(0, line_start_);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.remove_suffix(1);
    state_ = State::idle;
    if (dropped_)
        log::emit(log::Scope::terminal_tmux, log::Level::warning,
                  "tmux control mode block too large, dropped bytes=", dropped_);
    if (*end) {
        log_.emit("tmux control mode error=", LoggedText{output});
        return BlockErr{output};
    }
    return BlockEnd{output};
}

}  // namespace quorrel::tmux
