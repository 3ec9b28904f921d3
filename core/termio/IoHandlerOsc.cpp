// The io session's OSC actions: title, notifications, working directory,
// colours, OSC 52 clipboard requests and prompt marks.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string>

#include "os/Log.h"
#include "termio/IoStreamHandler.h"

namespace quorrel {

namespace {

void oscWarn(std::string_view text) noexcept { log::emit(log::Scope::io_handler, log::Level::warning, text); }

// The longest prefix of at most `max` bytes that ends on a character boundary.
std::string_view cutUtf8(std::string_view s, std::size_t max) noexcept {
    // Past this return `s` is longer than `max`, which is what makes reading `s[n]` with `n ==
    // max` valid in the loop below.
    if (s.size() <= max) return s;
    // `s[n]` is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back. Cutting "aé" (61 C3 A9) to 2 bytes looks at A9,
    // steps back to C3 and returns "a".
    std::size_t n = max;
    while (n > 0 && (std::uint8_t(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// Accepts both letter cases. The -1 lets percentDecode tell "not a digit" from the value 0, so
// test for `>= 0`, not for truth.
int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" becomes the byte; any other "%" stays.
std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bound needs two more bytes after the "%", so a cut-off "%4" at the end is copied as
        // it stands. Decoding is a single pass: "%2541" becomes "%41", not "A".
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out.push_back(char(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

enum class UriError : std::uint8_t { InvalidFormat, UnexpectedCharacter, InvalidPort, UriMissingHost };
constexpr std::string_view errorName(UriError e) noexcept {
    switch (e) {
    case UriError::InvalidFormat: return "InvalidFormat";
    case UriError::UnexpectedCharacter: return "UnexpectedCharacter";
    case UriError::InvalidPort: return "InvalidPort";
    case UriError::UriMissingHost: return "UriMissingHost";
    }
    // Reached only for a value outside the enumerators. There is no `default` case, so a compiler
    // can still warn when a new error lacks a name.
    return "InvalidFormat";
}

// The views point into the URL given to parseUri and own nothing, so that string must outlive the
// Uri.
struct Uri {
    std::string_view scheme;
    std::optional<std::string_view> host;
    std::string_view path;
    // Lets a caller take the rest of the URL including "?" and "#", which `path` leaves out.
    std::size_t pathStart = 0;  // offset of the path in the whole URL
};

bool isAlpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Scheme, authority and path of a generic URI; query and fragment dropped.
std::expected<Uri, UriError> parseUri(std::string_view url) noexcept {
    Uri u;
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return std::unexpected(UriError::InvalidFormat);
    u.scheme = url.substr(0, colon);
    // The emptiness test must come first, since `u.scheme[0]` needs at least one character; ":foo"
    // ends here.
    if (u.scheme.empty() || !isAlpha(u.scheme[0])) return std::unexpected(UriError::UnexpectedCharacter);
    for (char c : u.scheme)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return std::unexpected(UriError::UnexpectedCharacter);
    // Without "//" the path starts right after the colon and no host is set: "file:/tmp" gives the
    // path "/tmp".
    std::size_t at = colon + 1;
    if (url.substr(at).starts_with("//")) {
        at += 2;
        // `find_first_of` returns npos when nothing follows the authority; the `min` turns that
        // into the end of the URL, leaving an empty path.
        const std::size_t end = std::min(url.find_first_of("/?#", at), url.size());
        std::string_view authority = url.substr(at, end - at);
        // User information is dropped up to the last "@", so "me@box" leaves "box".
        if (const auto userEnd = authority.rfind('@'); userEnd != std::string_view::npos)
            authority = authority.substr(userEnd + 1);
        std::string_view host = authority;
        // A bracketed IPv6 address contains colons itself. Narrowing `authority` to what follows
        // the "]" keeps the port search below from splitting the address; `host` keeps its
        // brackets.
        if (authority.starts_with('[')) {
            const auto close = authority.find(']');
            if (close == std::string_view::npos) return std::unexpected(UriError::InvalidFormat);
            host = authority.substr(0, close + 1);
            std::string_view rest = authority.substr(close + 1);
            if (!rest.empty() && rest[0] != ':') return std::unexpected(UriError::InvalidFormat);
            authority = rest;
        }
        if (const auto portColon = authority.rfind(':'); portColon != std::string_view::npos) {
            const std::string_view port = authority.substr(portColon + 1);
            unsigned value = 0;
            // An empty port, as in "box:", is accepted. The port's value is only checked, never
            // stored.
            if (!port.empty()) {
                auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
                // from_chars stops at the first non-digit without an error, so the end pointer has
                // to be compared too: "22x" would otherwise pass as 22.
                if (ec != std::errc{} || p != port.data() + port.size() || value > 65535)
                    return std::unexpected(UriError::InvalidPort);
            }
            // Removes the colon and the port from the end. For "box:22" the authority has 6
            // characters and the colon is at 3, so 3 are cut and "box" remains.
            if (!host.starts_with('[')) host = host.substr(0, host.size() - (authority.size() - portColon));
        }
        if (!host.empty()) u.host = host;
        at = end;
    }
    const std::size_t pathEnd = std::min(url.find_first_of("?#", at), url.size());
    u.path = url.substr(at, pathEnd - at);
    u.pathStart = at;
    return u;
}

}  // namespace

void IoStreamHandler::windowTitle(std::string_view title) noexcept {
    // The limit counts bytes, so 255 is the longest title accepted. A longer one is dropped whole,
    // and the earlier title and `titleSet` stay as they were.
    if (title.size() >= 256) {
        oscWarn("change title requested larger than our buffer size, ignoring");
        return;
    }
    Terminal& t = *links.terminal;
    // A failure to store the title is only logged; the message to the surface is still posted.
    if (auto r = t.setTitle(title); !r)
        log::emit(log::Scope::io_handler, log::Level::warning,
                  "error setting title in terminal state: ", log::ErrorValue(r.error()));
    SurfaceMessage m;
    m.tag = SurfaceMessageTag::set_title;
    if (!title.empty()) {
        m.text = std::string(title);
        titleSet = true;
        post(std::move(m));
        return;
    }
    // An empty title falls back to the working directory, or to empty text if that is over 255
    // bytes. Clearing `titleSet` afterwards lets later reportPwd calls set the title again.
    if (t.pwdText().size() <= 255) m.text = std::string(t.pwdText());
    post(std::move(m));
    titleSet = false;
}

void IoStreamHandler::desktopNotification(std::string_view title, std::string_view body) noexcept {
    SurfaceMessage m;
    m.tag = SurfaceMessageTag::desktop_notification;
    // Unlike an overlong window title, overlong text here is shortened, to 63 bytes for the title
    // and 255 for the body.
    m.text = std::string(cutUtf8(title, 63));
    m.body = std::string(cutUtf8(body, 255));
    post(std::move(m));
}

// Checks the URL step by step (syntax, scheme, host) and changes the terminal only once all checks
// have passed. A rejected URL is logged and still returns success with the old directory kept;
// errors come back only from setPwd or from running out of memory.
std::expected<void, Error> IoStreamHandler::reportPwd(std::string_view url) noexcept {
    Terminal& t = *links.terminal;
    auto notify = [&](std::string path) {
        SurfaceMessage m;
        m.tag = SurfaceMessageTag::pwd;
        m.text = std::move(path);
        post(std::move(m));
    };
    if (url.empty()) {
        // An empty URL clears the directory. This has to precede windowTitle, which reads
        // `pwdText()` for its fallback and would otherwise show the old directory.
        if (auto r = t.setPwd({}); !r) return r;
        if (!titleSet) windowTitle({});
        notify({});
        return {};
    }
    const bool kitty = url.size() >= 18 && url.starts_with("kitty-shell-cwd://");
    const auto uri = parseUri(url);
    if (!uri) {
        log::emit(log::Scope::io_handler, log::Level::warning, "invalid url in OSC 7: ", log::ErrorValue(uri.error()));
        return {};
    }
    // The comparison is case-sensitive, so "FILE" is refused.
    if (uri->scheme != "file" && uri->scheme != "kitty-shell-cwd") {
        log::emit(log::Scope::io_handler, log::Level::warning,
                  "OSC 7 scheme must be file or kitty-shell-cwd, got: ", uri->scheme);
        return {};
    }
    if (!uri->host) {
        log::emit(log::Scope::io_handler, log::Level::warning,
                  "OSC 7 uri must contain a hostname: ", log::ErrorValue(UriError::UriMissingHost));
        return {};
    }
    try {
        std::string host(*uri->host);
        // Decoding comes before the comparison, so "my%2Dbox" matches a machine named "my-box". A
        // decoded name is capped at 255 bytes.
        if (host.find('%') != std::string::npos) host = percentDecode(host).substr(0, 255);
        if (host != "localhost") {
            std::array<char, 72> local{};
            if (::gethostname(local.data(), local.size()) != 0) {
                log::emit(log::Scope::io_handler, log::Level::warning, "failed to get hostname for OSC 7 validation: ",
                          log::ErrorValue(errno == EPERM ? "PermissionDenied" : "Unexpected"));
                return {};
            }
            // gethostname need not write a terminating zero when the name is cut to fit, so the
            // length search is bounded by the array.
            const std::string_view name(local.data(), ::strnlen(local.data(), local.size()));
            if (host != name) {
                log::emit(log::Scope::io_handler, log::Level::warning, "OSC 7 host (", host, ") must be local");
                return {};
            }
        }
        std::string path = kitty ? std::string(url.substr(uri->pathStart)) : std::string(uri->path);
        if (!kitty && path.find('%') != std::string::npos) path = percentDecode(path);
        if (auto r = t.setPwd(path); !r) return r;
        notify(path);
        // The directory serves as title only while the program has set none. windowTitle marks any
        // non-empty title as set, so the flag is put back; without that, the next directory change
        // would no longer update the title.
        if (!titleSet) {
            windowTitle(path);
            titleSet = false;
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    return {};
}

namespace {

constexpr std::string_view dynamicName(std::uint8_t n) noexcept {
    constexpr std::string_view names[] = {"foreground",           "background",           "cursor",
                                          "pointer_foreground",   "pointer_background",   "tektronix_foreground",
                                          "tektronix_background", "highlight_background", "tektronix_cursor",
                                          "highlight_foreground"};
    // The range test guards the array index. 13 gives names[3], "pointer_foreground"; 20 gives
    // "unknown".
    return n >= 10 && n <= 19 ? names[n - 10] : "unknown";
}

void appendChannel(std::string& out, std::uint8_t c, bool wide) {
    constexpr char digits[] = "0123456789abcdef";
    // Multiplying by 257 repeats the byte in both halves, so 0x1f becomes 0x1f1f and 0xff becomes
    // the full 0xffff.
    const unsigned v = wide ? unsigned(c) * 257u : c;
    // Writes from the highest hex digit down, four digits when wide and two otherwise, keeping
    // leading zeros.
    for (int shift = wide ? 12 : 4; shift >= 0; shift -= 4) out.push_back(digits[(v >> shift) & 0xF]);
}

}  // namespace

// Applies the items in list order, so a query sees the sets and resets before it in the same list.
// Query answers gather in `out` and leave as one reply after the last item, while colour changes
// are posted to the surface at once.
std::expected<void, Error> IoStreamHandler::colorOperation(const ColorOperationList& items,
                                                           OscTerminator terminator) noexcept {
    Terminal& t = *links.terminal;
    TerminalColors& colors = t.colors;
    const std::string_view term = terminator == OscTerminator::bel ? "\x07" : "\x1b\\";
    std::string out;  // grows as needed: a query of all 256 entries is common
    // `kind` is 0 for a palette entry and 2 for a dynamic colour; `index` is then the palette
    // index or the dynamic colour's number.
    auto notice = [&](RGB rgb, std::uint8_t kind, std::uint8_t index) {
        SurfaceMessage m;
        m.tag = SurfaceMessageTag::color_change;
        m.color = {rgb, kind, index};
        post(std::move(m));
    };
    // Only 10, 11 and 12 have storage here. Null sends the set, query and reset cases on to their
    // "not implemented" log lines.
    auto dynamic = [&](std::uint8_t n) -> DynamicRGB* {
        switch (n) {
        case 10: return &colors.foreground;
        case 11: return &colors.background;
        case 12: return &colors.cursor;
        default: return nullptr;
        }
    };
    // Copies the default back and clears the entry's `changed` bit, so a later reset of the whole
    // palette skips it.
    auto resetPalette = [&](std::uint8_t i) {
        t.flags.setDirtyPalette(true);
        colors.palette.current[i] = (*colors.palette.default_)[i];
        colors.palette.changed.reset(i);
        notice(colors.palette.current[i], 0, i);
    };
    try {
        for (std::size_t k = 0; k < items.size(); ++k) {
            const ColorOperation& op = items[k];
            const auto kind = op.target.kind;
            const std::uint8_t v = op.target.value;
            switch (op.tag) {
            case ColorOperation::Tag::set:
                if (kind == ColorTarget::Kind::palette) {
                    t.flags.setDirtyPalette(true);
                    colors.palette.current[v] = op.color;
                    colors.palette.changed.set(v);
                    notice(op.color, 0, v);
                } else if (auto* d = kind == ColorTarget::Kind::dynamic ? dynamic(v) : nullptr) {
                    d->override_ = op.color;
                    notice(op.color, 2, v);
                } else if (kind == ColorTarget::Kind::dynamic) {
                    log::emit(log::Scope::io_handler, log::Level::info, "setting dynamic color ", dynamicName(v),
                              " not implemented");
                } else {
                    log::emit(log::Scope::io_handler, log::Level::info, "setting special colors not implemented");
                }
                break;
            case ColorOperation::Tag::query: {
                // With reporting off a query gets no answer at all, not an empty one.
                if (colorReportFormat == OscColorReportFormat::none) break;
                std::optional<RGB> value;
                // A cursor without a colour of its own reports the foreground. That test must stay
                // ahead of the general dynamic branch, which would also match 12 and leave `value`
                // empty.
                if (kind == ColorTarget::Kind::palette) value = colors.palette.current[v];
                else if (kind == ColorTarget::Kind::dynamic && v == 12)
                    value = colors.cursor.get() ? colors.cursor.get() : colors.foreground.get();
                else if (auto* d = kind == ColorTarget::Kind::dynamic ? dynamic(v) : nullptr) value = d->get();
                else if (kind == ColorTarget::Kind::dynamic) {
                    log::emit(log::Scope::io_handler, log::Level::info, "reporting dynamic color ", dynamicName(v),
                              " not implemented");
                    break;
                } else {
                    log::emit(log::Scope::io_handler, log::Level::info, "reporting special colors not implemented");
                    break;
                }
                if (!value) break;
                const bool wide = colorReportFormat == OscColorReportFormat::bits16;
                // Palette answers carry the "4;" prefix, dynamic ones just their number. Palette
                // entry 1 at cc0000 in 16-bit format gives "ESC ]4;1;rgb:cccc/0000/0000" plus the
                // terminator.
                out += kind == ColorTarget::Kind::palette ? "\x1b]4;" : "\x1b]";
                out += std::to_string(v);
                out += ";rgb:";
                appendChannel(out, value->r, wide);
                out += '/';
                appendChannel(out, value->g, wide);
                out += '/';
                appendChannel(out, value->b, wide);
                out += term;
                break;
            }
            case ColorOperation::Tag::reset:
                if (kind == ColorTarget::Kind::palette) {
                    resetPalette(v);
                } else if (auto* d = kind == ColorTarget::Kind::dynamic ? dynamic(v) : nullptr) {
                    d->override_.reset();
                    // The message carries the default colour now in force; if there is none, no
                    // message is posted.
                    if (d->default_) notice(*d->default_, 2, v);
                } else if (kind == ColorTarget::Kind::dynamic) {
                    log::emit(log::Scope::io_handler, log::Level::warning, "resetting dynamic color ", dynamicName(v),
                              " not implemented");
                } else {
                    log::emit(log::Scope::io_handler, log::Level::info, "resetting special colors not implemented");
                }
                break;
            case ColorOperation::Tag::reset_palette:
                // Only entries marked as changed are restored, so resetting an untouched palette
                // posts nothing.
                for (unsigned i = 0; i < 256; ++i)
                    if (colors.palette.changed.test(i)) resetPalette(std::uint8_t(i));
                colors.palette.changed.reset();
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // Items already applied stay applied, but the answers collected so far are lost.
        return std::unexpected(Error::OutOfMemory);
    }
    if (!out.empty()) return reply(out);
    return {};
}

std::expected<void, Error> IoStreamHandler::clipboardContents(std::uint8_t kind, std::string_view data) noexcept {
    SurfaceMessage m;
    // Any letter other than "p" and "s" selects the standard clipboard.
    m.clipboard = kind == 'p'   ? ClipboardKind::primary
                  : kind == 's' ? ClipboardKind::selection
                                : ClipboardKind::standard;
    // A payload of exactly "?" asks for the contents instead of setting them, so it is tested
    // before the size check.
    if (data == "?") {
        m.tag = SurfaceMessageTag::clipboard_read;
    } else if (deferLargePosts && data.size() >= largePostBytes) {
        // Success here means only that the write was set aside in `largePost`; no message has been
        // posted yet. postLarge turns such a record into one.
        largePost = LargePost{m.clipboard, data};
        return {};
    } else {
        m.tag = SurfaceMessageTag::clipboard_write;
        try {
            m.text = std::string(data);
        } catch (const std::bad_alloc&) {
            return std::unexpected(Error::OutOfMemory);
        }
    }
    post(std::move(m));
    return {};
}

// Builds the same clipboard_write message as clipboardContents, from a record set aside earlier.
// The parameter `post` hides the member function of that name, so the message is pushed to the
// mailbox directly.
void IoStreamHandler::postLarge(const LargePost& post) noexcept {
    if (!links.mailbox) return;
    SurfaceMessage m;
    m.tag = SurfaceMessageTag::clipboard_write;
    m.clipboard = post.kind;
    try {
        m.text = std::string(post.text);
    } catch (const std::bad_alloc&) {
        // There is no return value to carry the error, so it is logged and the write is dropped.
        logActionFailure(log::Scope::io_handler, StreamActionTag::clipboard_contents, Error::OutOfMemory);
        return;
    }
    links.mailbox->push(std::move(m), AppMailbox::Mode::forever);
}

// Reads the text before the first ";" as a decimal exit code: "130;x=1" gives 130. Missing or
// malformed text counts as 0, a number outside 0 to 255 as 1.
std::uint8_t promptExitCode(std::string_view options) noexcept {
    const std::string_view field = options.substr(0, options.find(';'));
    if (field.empty()) return 0;
    std::size_t i = 0;
    bool negative = false;
    if (field[0] == '+' || field[0] == '-') {
        negative = field[0] == '-';
        i = 1;
    }
    // Catches a lone sign and an underscore at either end of the digits. Underscores between
    // digits are skipped, so "1_0" reads as 10.
    if (i >= field.size() || field[i] == '_' || field.back() == '_') return 0;
    std::int64_t value = 0;
    for (; i < field.size(); ++i) {
        if (field[i] == '_') continue;
        if (!isDigit(field[i])) return 0;
        // The limit is checked after each digit, so `value` is at most 0x80000000 before the
        // multiplication and cannot overflow 64 bits.
        value = value * 10 + (field[i] - '0');
        if (value > 0x80000000LL) return 1;  // outside 32 bits: no exit code
    }
    if (negative) value = -value;
    // 255 is returned as it is; 256 and -1 both become 1, so a failing command never turns into 0
    // by being cut to a byte.
    return value >= 0 && value <= 255 ? std::uint8_t(value) : 1;
}

std::expected<void, Error> IoStreamHandler::semanticPrompt(const osc::SemanticPrompt& mark) noexcept {
    // Converts by number, so both enums must give the same mark the same value.
    const auto kind = PromptMarkKind(std::uint8_t(mark.kind));
    // Command messages are posted before the terminal applies the mark, and go out even if
    // applying it fails. Other kinds of mark only reach the terminal.
    if (kind == PromptMarkKind::output_start) {
        SurfaceMessage m;
        m.tag = SurfaceMessageTag::command_started;
        post(std::move(m));
    } else if (kind == PromptMarkKind::command_end) {
        SurfaceMessage m;
        m.tag = SurfaceMessageTag::command_finished;
        m.exitCode = promptExitCode(mark.options);
        m.flag = true;
        post(std::move(m));
    }
    return links.terminal->applyPromptMark(PromptMark{kind, mark.options});
}

}  // namespace quorrel
