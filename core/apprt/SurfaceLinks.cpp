#include "apprt/SurfaceLinks.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "apprt/EmbeddedApp.h"
#include "apprt/EmbeddedSurface.h"
#include "os/Log.h"
#include "terminal/export/ScreenText.h"

namespace quorrel::apprt {

namespace {

constexpr std::uint64_t linkRetryLimit = 100000;
constexpr std::uint16_t linkModsMask = 0xF;  // shift, ctrl, alt, super

bool wantsMods(const config::LinkHighlight& h) noexcept {
    return h.kind == config::LinkHighlightKind::alwaysMods || h.kind == config::LinkHighlightKind::hoverMods;
}

// A link is looked for in the cells around the pin, never in the whole line: a line
// without a break may hold megabytes, and a key with a modifier looks again.
constexpr std::uint64_t linkWindowCells = 4096;  // either side of the pin
// The word under the pin is followed past the window, up to this many cells: a
// link is found whole or not at all.
constexpr std::uint64_t linkMaxCells = 32768;

std::uint64_t rowsFor(const Pin& pin, std::uint64_t cells) noexcept {
    const std::uint64_t cols = std::uint64_t(pin.lastCol()) + 1;
    return (cells + cols - 1) / cols;
}

bool linkSpace(char c) noexcept { return c == ' ' || c == '\t'; }

// The first byte that came from `pin` or a cell after it.
std::size_t byteOfPin(const ScreenText& text, const Pin& pin) noexcept {
    std::size_t lo = 0, hi = text.text.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const auto at = text.pinOf(mid);
        if (at && at->before(pin)) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The bytes a search runs over: about `window` bytes either side of the pin, cut
// after a blank so no pattern matches part of a longer text, and always the whole
// word under the pin. `runsOn` says that word goes on past what was read.
struct ScanRange {
    std::size_t lo = 0, hi = 0;
    bool runsOn = false, tooLong = false;
};

ScanRange scanRange(std::string_view bytes, std::size_t at, const Screen::LineCut& cut, std::size_t window) noexcept {
    at = std::min(at, bytes.size());
    std::size_t ws = at, we = at;
    if (at < bytes.size() && !linkSpace(bytes[at])) {
        while (ws > 0 && !linkSpace(bytes[ws - 1])) --ws;
        while (we < bytes.size() && !linkSpace(bytes[we])) ++we;
    }
    ScanRange r{0, bytes.size(), (ws == 0 && cut.before) || (we == bytes.size() && cut.after), we - ws > linkMaxCells};
    if (at > window || cut.before) {
        std::size_t i = at > window ? at - window : 0;
        while (i < ws && !linkSpace(bytes[i])) ++i;
        r.lo = i < ws ? i + 1 : ws;
    }
    if (bytes.size() - at > window || cut.after) {
        std::size_t i = std::min(at + window, bytes.size());
        while (i > we && !linkSpace(bytes[i - 1])) --i;
        r.hi = i > we ? i - 1 : we;
    }
    return r;
}

}  // namespace

std::expected<std::optional<SurfaceLink>, RenderError> patternLinkAt(const Screen& screen, const Pin& pin,
                                                                     std::span<const CompiledLink> links,
                                                                     std::uint16_t mods, bool honourMods) {
    const auto eligible = [&](const CompiledLink& link) {
        return link.pattern && !(honourMods && wantsMods(link.highlight) &&
                                 (link.highlight.mods & linkModsMask) != (mods & linkModsMask));
    };
    // A pointer moving without the modifiers reads nothing.
    if (std::none_of(links.begin(), links.end(), eligible)) return std::nullopt;
    Screen::LineCut cut;
    auto line = screen.lineAround(pin, rowsFor(pin, linkWindowCells), &cut);
    if (!line) return std::nullopt;
    auto text = ScreenText::of(screen, *line);
    if (!text) return std::unexpected(RenderError::OutOfMemory);
    ScanRange range = scanRange(text->text, byteOfPin(*text, pin), cut, linkWindowCells);
    if (range.tooLong) return std::nullopt;
    if (range.runsOn) {
        // The word under the pin runs past the window: read on through it. Only
        // the word is added to the search, and past the limit there is no link.
        line = screen.lineAround(pin, rowsFor(pin, linkMaxCells), &cut);
        if (!line) return std::nullopt;
        text = ScreenText::of(screen, *line);
        if (!text) return std::unexpected(RenderError::OutOfMemory);
        range = scanRange(text->text, byteOfPin(*text, pin), cut, linkWindowCells);
        if (range.runsOn || range.tooLong) return std::nullopt;
    }
    const std::string_view bytes = std::string_view(text->text).substr(0, range.hi);
    for (const CompiledLink& link : links) {
        if (!eligible(link)) continue;
        for (std::size_t from = range.lo; from < bytes.size();) {
            auto m = link.pattern->search(bytes, from, linkRetryLimit);
            if (!m && m.error() == RenderError::RetryLimit) break;
            if (!m) return std::unexpected(m.error());
            if (!*m) break;
            const auto [start, end] = **m;
            if (end > start) {
                const auto first = text->pinOf(start);
                const auto last = text->pinOf(end - 1);
                if (first && last) {
                    const Selection sel = Selection::init(*first, *last);
                    if (sel.contains(screen, pin)) return SurfaceLink{sel, LinkKind(std::uint8_t(link.action) & 1)};
                }
            }
            // An empty match moves on by one byte so the scan always ends.
            from = end > from ? end : from + 1;
        }
    }
    return std::nullopt;
}

// The surface's side: links under the pointer and what they lead to.

namespace log = quorrel::log;
using input::InputMods;

bool EmbeddedSurface::shiftCaptured() const {
    switch (config_->mouse_shift_capture) {
    case config::MouseShiftCapture::always: return true;
    case config::MouseShiftCapture::never: return false;
    case config::MouseShiftCapture::true_:
    case config::MouseShiftCapture::false_: break;
    }
    switch (MouseShiftCapture(terminal_.flags.mouse_shift_capture())) {
    case MouseShiftCapture::true_: return true;
    case MouseShiftCapture::false_: return false;
    case MouseShiftCapture::unset: break;
    }
    return config_->mouse_shift_capture == config::MouseShiftCapture::true_;
}

std::uint16_t EmbeddedSurface::linkMods() const {
    std::uint16_t mods = mouse_.mods.bits;
    if (terminal_.flags.mouse_event() != MouseEvents::none && (mods & InputMods::shift) && !shiftCaptured())
        mods &= std::uint16_t(~InputMods::shift);
    return mods;
}

std::expected<std::optional<SurfaceLink>, RenderError> EmbeddedSurface::linkAtPos(float px, float py) {
    auto pin = pinAt(px, py);
    if (!pin) {
        log::emit(log::Scope::surface, log::Level::warning, "failed to get pin for clicked point");
        return std::nullopt;
    }
    const std::uint16_t mods = linkMods();
    if (config_->link_osc8 && (mods & linkModsMask) == InputMods::super && pin->hyperlinkUri())
        return SurfaceLink{Selection::init(*pin, *pin), LinkKind::hyperlink};
    return linkAtPin(*pin, mods, true);
}

std::expected<std::optional<SurfaceLink>, RenderError> EmbeddedSurface::linkAtPin(const Pin& pin, std::uint16_t mods,
                                                                                  bool honourMods) {
    return patternLinkAt(terminal_.screen(), pin, links_, mods, honourMods);
}

std::expected<std::optional<std::string>, RenderError> EmbeddedSurface::linkTarget(const SurfaceLink& link, bool trim) {
    if (link.kind == LinkKind::hyperlink) {
        const auto uri = link.selection.start().hyperlinkUri();
        if (!uri) {
            log::emit(log::Scope::surface, log::Level::warning, "failed to get URI for OSC8 hyperlink");
            return std::nullopt;
        }
        return std::string(*uri);
    }
    auto text = selectionString(terminal_.screen(), link.selection, trim);
    if (!text) return std::unexpected(RenderError::OutOfMemory);
    return std::move(*text);
}

std::expected<bool, log::ErrorValue> EmbeddedSurface::openLinkAt(float px, float py) {
    std::string url;
    auto kind = QUORREL_OPEN_URL_KIND_UNKNOWN;
    {
        std::lock_guard lock(rendererState_.mutex);
        auto link = linkAtPos(px, py);
        if (!link) return std::unexpected(link.error());
        if (!*link) return false;
        auto target = linkTarget(**link, false);
        if (!target) return std::unexpected(target.error());
        if (!*target) return false;
        url = std::move(**target);
        if ((*link)->kind == LinkKind::hyperlink) kind = QUORREL_OPEN_URL_KIND_HYPERLINK;
        // Text naming a file under the program's working directory opens that file.
        const std::string_view pwd = terminal_.pwdText();
        if (kind == QUORREL_OPEN_URL_KIND_UNKNOWN && !url.starts_with("/") && !pwd.empty()) {
            const std::filesystem::path joined = (std::filesystem::path(pwd) / url).lexically_normal();
            std::error_code ec;
            if (std::filesystem::exists(joined, ec)) url = joined.string();
        }
    }
    if (auto r = openUrl(kind, url); !r) return std::unexpected(r.error());
    return true;
}

std::expected<bool, SurfaceError> EmbeddedSurface::copyUrlToClipboard() {
    if (!overLink_) return false;
    std::string url;
    {
        std::lock_guard lock(rendererState_.mutex);
        auto link = linkAtPos(pointerX_, pointerY_);
        if (!link)
            return std::unexpected(link.error() == RenderError::OutOfMemory ? SurfaceError::OutOfMemory
                                                                            : SurfaceError::Unexpected);
        if (!*link) return false;
        auto target = linkTarget(**link, config_->clipboard_trim_trailing_spaces);
        if (!target) {
            log::emit(log::Scope::surface, log::Level::error,
                      "error reading url string err=", log::ErrorValue(target.error()));
            return false;
        }
        if (!*target) return false;
        url = std::move(**target);
    }
    if (!app_.callbacks().write_clipboard) {
        log::emit(log::Scope::surface, log::Level::error,
                  "error copying url to clipboard err=", log::ErrorValue(std::string_view("Unsupported")));
        return false;
    }
    const quorrel_clipboard_content_s content{"text/plain", reinterpret_cast<const std::uint8_t*>(url.c_str()),
                                              url.size()};
    app_.callbacks().write_clipboard(options_.userdata, QUORREL_CLIPBOARD_STANDARD, &content, 1, false);
    return true;
}

}  // namespace quorrel::apprt
