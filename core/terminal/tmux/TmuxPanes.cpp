// Writing into the pane terminals: live %output, and the captures that fill
// a new pane's scrollback and screen.

#include <string>

#include "terminal/parser/Stream.h"
#include "terminal/tmux/TmuxViewer.h"

namespace quorrel::tmux {
namespace {

bool isOctal(char c) noexcept { return c >= '0' && c <= '7'; }

// tmux writes control bytes as "\ooo": the backslash too in %output, as "\\"
// in captures taken with -C.
std::string unescape(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 3 < bytes.size() && isOctal(bytes[i + 1]) && isOctal(bytes[i + 2]) &&
            isOctal(bytes[i + 3])) {
            out.push_back(char(((bytes[i + 1] - '0') << 6) | ((bytes[i + 2] - '0') << 3) | (bytes[i + 3] - '0')));
            i += 3;
            continue;
        }
        if (bytes[i] == '\\' && i + 1 < bytes.size() && bytes[i + 1] == '\\') ++i;
        out.push_back(bytes[i]);
    }
    return out;
}

// Captured lines end in a bare LF; each is started again at the left margin.
std::string capture(std::string_view escaped) {
    const std::string bytes = unescape(escaped);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 32);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out.push_back('\r');
        out.push_back(bytes[i]);
    }
    return out;
}

// A stream of its own for one call: no replies, no host callbacks, and any
// partial sequence left at the end is dropped with it.
void feed(Terminal& t, std::string_view bytes) {
    Stream<TerminalStreamHandler> stream(t.allocator);
    stream.handler.terminal = &t;
    stream.nextSlice({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace

void TmuxViewer::handleOutput(std::uint64_t paneId, std::string_view bytes) {
    if (!find(paneId)) {
        log::emit(viewerScope, log::Level::info, "received output for untracked pane id=", paneId);
        return;
    }
    if (Terminal* t = terminalFor(paneId)) feed(*t, unescape(bytes));
}

std::expected<void, Error> TmuxViewer::loadPaneHistory(bool alternate, std::uint64_t paneId, std::string_view bytes) {
    if (!find(paneId)) {
        log::emit(viewerScope, log::Level::info, "received pane history for untracked pane id=", paneId);
        return {};
    }
    Terminal* t = terminalFor(paneId);
    if (!t) return std::unexpected(Error::OutOfMemory);
    if (auto s = t->switchScreen(alternate ? ScreenKey::alternate : ScreenKey::primary); !s)
        return std::unexpected(s.error());
    feed(*t, capture(bytes));
    // Push the captured lines out of the active area into the scrollback.
    t->carriageReturn();
    for (std::uint16_t i = 0; i < t->rows; ++i)
        if (auto r = t->index(); !r) return r;
    t->setCursorPos(1, 1);
    return {};
}

std::expected<void, Error> TmuxViewer::loadPaneVisible(bool alternate, std::uint64_t paneId, std::string_view bytes) {
    if (!find(paneId)) {
        log::emit(viewerScope, log::Level::info, "received pane visible for untracked pane id=", paneId);
        return {};
    }
    Terminal* t = terminalFor(paneId);
    if (!t) return std::unexpected(Error::OutOfMemory);
    if (auto s = t->switchScreen(alternate ? ScreenKey::alternate : ScreenKey::primary); !s)
        return std::unexpected(s.error());
    t->eraseDisplay(EraseDisplay::complete, false);
    t->setCursorPos(1, 1);
    feed(*t, capture(bytes));
    return {};
}

}  // namespace quorrel::tmux
