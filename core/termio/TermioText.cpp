// Printing error texts into the terminal.

#include "termio/TermioText.h"

#include <string>

#include "terminal/parser/Stream.h"

namespace quorrel {

namespace {

// Decodes one code point at `i` (already validated).
std::uint32_t decodeAt(std::string_view s, std::size_t& i) noexcept {
    const auto b = std::uint8_t(s[i]);
    std::uint32_t cp;
    int extra;
    // Below 0x80 the char is not negative, so the cast cannot sign-extend.
    if (b < 0x80) return std::uint32_t(s[i++]);
    // The lead byte's high bits give the length, and the mask keeps its payload. For C3 A9, 0xC3 &
    // 0x1F is 3 with one byte to follow, and (3 << 6) | 0x29 gives U+00E9.
    if (b >= 0xF0) cp = b & 0x07, extra = 3;
    else if (b >= 0xE0) cp = b & 0x0F, extra = 2;
    else cp = b & 0x1F, extra = 1;
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (std::uint8_t(s[i++]) & 0x3F);
    return cp;
}

}  // namespace

std::expected<void, TermioError> printErrorText(Terminal& t, std::string_view text) noexcept {
    // The whole text is checked before the first print because decodeAt tests neither lead nor
    // continuation bytes. A later failure of print or index returns at once and does not undo what
    // was already printed.
    if (!isValidUtf8(text)) return std::unexpected(TermioError::InvalidUtf8);
    for (std::size_t i = 0; i < text.size();) {
        const std::uint32_t cp = decodeAt(text, i);
        if (cp != '\n') {
            if (auto r = t.print(cp); !r) return std::unexpected(termioError(r.error()));
            continue;
        }
        // Index moves down without changing the column, so the carriage return is what starts the
        // next row at the left. Two newlines in a row pass here twice and leave a blank row.
        t.carriageReturn();
        if (auto r = t.index(); !r) return std::unexpected(termioError(r.error()));
        if (t.modes.get(Mode::linefeed)) t.carriageReturn();
    }
    return {};
}

std::string errorScreenText(TermioError err) {
    switch (err) {
    case TermioError::OpenptyFailed:
        return "Your system cannot allocate any more pty devices.\n\n"
               "Quorrel requires a pty device to launch a new terminal.\n"
               "This error is usually due to having too many terminal\n"
               "windows open or having another program that is using too\n"
               "many pty devices.\n\n"
               "Please free up some pty devices and try again.";
    case TermioError::InputNotFound:
    case TermioError::InputFailed:
        return "A configured `input` path was not found, was not readable,\n"
               "was too large, or the underlying pty failed to accept\n"
               "the write.\n\n"
               "Quorrel can't continue since it can't guarantee that\n"
               "initial terminal state will be as desired. Please review\n"
               "the value of `input` in your configuration file and\n"
               "ensure that all the path values exist and are readable.";
    default:
        // SystemResources, for instance, opens with "error starting IO thread:
        // error.SystemResources". The name is copied into a std::string so that + can join it to
        // the literals.
        return "error starting IO thread: error." + std::string(errorName(err)) +
               "\n\n"
               "The underlying shell or command was unable to be started.\n"
               "This error is usually due to exhausting a system resource.\n"
               "If this looks like a bug, please report it.\n\n"
               "This terminal is non-functional. Please close it and try again.";
    }
}

}  // namespace quorrel
