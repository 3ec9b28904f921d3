// Text out of a surface: reads through the interface, the selection, copies to the
// host's clipboard.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "apprt/EmbeddedApp.h"
#include "apprt/EmbeddedSurface.h"
#include "apprt/RuntimeAction.h"
#include "os/Log.h"
#include "terminal/export/TerminalFormatter.h"

namespace quorrel::apprt {

namespace log = quorrel::log;

namespace {

// A point of the interface as a pin of `screen`, clamped to the grid.
std::optional<Pin> pinOfPoint(const Screen& screen, std::uint16_t cols, std::uint16_t rows, const quorrel_point_s& p) {
    // The host may pass any 32-bit tag; the mask folds it into the four spaces, so 5 becomes 1.
    const auto space = static_cast<PointTag>(p.tag & 3u);
    if (p.coord == QUORREL_POINT_COORD_EXACT) {
        // With 80 columns an x of 500 becomes 79. The zero checks keep `cols - 1u` and `rows - 1u`
        // from wrapping to a huge limit. y is held to the screen's height in every space, so with
        // 24 rows an exact point reaches rows 0 to 23 of that space.
        const auto x = std::uint16_t(std::min<std::uint32_t>(p.x, cols ? cols - 1u : 0u));
        const std::uint32_t y = std::min<std::uint32_t>(p.y, rows ? rows - 1u : 0u);
        return screen.pages.pin(Point{space, x, y});
    }
    // Every coord value other than exact and top left ends up as the bottom right.
    if (p.coord == QUORREL_POINT_COORD_TOP_LEFT) return screen.pages.getTopLeft(space);
    return screen.pages.getBottomRight(space);
}

// The copy is the receiver's to free. An empty text still gets one byte for the NUL, so null means
// only that memory ran out.
char* copyText(std::string_view s) {
    auto* out = static_cast<char*>(std::malloc(s.size() + 1));
    if (!out) return nullptr;
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    return out;
}

}  // namespace

// Caller holds the renderer-state mutex.
static bool dumpText(const Terminal& terminal, const Selection& sel, const RendererSize& size,
                     const font::GridMetrics& metrics, float scaleX, float scaleY, quorrel_text_s& out) {
    const Screen& screen = terminal.screen();
    // The last argument is the trailing-space trimming that copySelection takes from the
    // configuration; here it is off.
    auto text = selectionString(screen, sel, false);
    if (!text) {
        log::emit(log::Scope::embedded_window, log::Level::warning,
                  "error reading text err=", log::ErrorValue(std::string_view("WriteFailed")));
        return false;
    }
    // These values stand when the region lies wholly outside the viewport; the text is returned
    // all the same.
    quorrel_text_s t{-1, -1, 0, 0, nullptr, 0};
    const auto at = [&](const Pin& p) { return screen.pages.pointFromPin(PointTag::screen, p); };
    // Reading order: by row first, then by column within a row.
    const auto before = [](const Point& p, const Point& q) { return p.y < q.y || (p.y == q.y && p.x < q.x); };
    const auto viewBottom = screen.pages.getBottomRight(PointTag::viewport);
    const auto a = at(sel.topLeft(screen));
    const auto b = at(sel.bottomRight(screen));
    const auto top = at(screen.pages.getTopLeft(PointTag::viewport));
    const auto bottom = viewBottom ? at(*viewBottom) : std::nullopt;
    // Partial overlap is enough: this fails only when the selection ends before the viewport's
    // first cell or starts after its last.
    if (a && b && top && bottom && !before(*b, *top) && !before(*bottom, *a)) {
        const std::uint16_t cols = terminal.cols;
        // Screen rows become viewport rows, and an end outside the viewport is clipped to its
        // edge. With the viewport's top at screen row 100, a selection starting on row 103 starts
        // on viewport row 3.
        const Point first = before(*a, *top) ? Point{} : Point{PointTag::viewport, a->x, a->y - top->y};
        const Point last = before(*bottom, *b) ? Point{PointTag::viewport, std::uint16_t(cols - 1), bottom->y - top->y}
                                               : Point{PointTag::viewport, b->x, b->y - top->y};
        // Pixels divided by the scale give the host's points. The y is the text baseline, not the
        // cell's top: row 3 with cell height 20, baseline 5, top padding 4 and scale 2 gives (60 +
        // 20 - 5 + 4) / 2 = 39.5.
        t.tl_px_x = (double(size.cellWidth) * first.x + size.paddingLeft) / scaleX;
        t.tl_px_y =
            (double(size.cellHeight) * first.y + size.cellHeight - metrics.cellBaseline + size.paddingTop) / scaleY;
        // Offsets count viewport cells, not bytes of the text. With 80 columns, row 3 column 5 is
        // 245; ending at row 4 column 9 (329) makes the length 84, the distance from first to last
        // cell.
        t.offset_start = first.y * cols + first.x;
        t.offset_len = (last.y * cols + last.x) - t.offset_start;
    }
    char* copy = copyText(*text);
    if (!copy) return false;
    t.text = copy;
    t.text_len = text->size();
    // Written only on success, so a caller that gets false finds its structure unchanged.
    out = t;
    return true;
}

bool EmbeddedSurface::readText(const quorrel_selection_s& sel, quorrel_text_s& out) {
    // One lock covers making the pins and reading through them, so the terminal cannot change in
    // between.
    std::lock_guard lock(rendererState_.mutex);
    const Screen& screen = terminal_.screen();
    auto tl = pinOfPoint(screen, terminal_.cols, terminal_.rows, sel.top_left);
    if (!tl) return false;
    auto br = pinOfPoint(screen, terminal_.cols, terminal_.rows, sel.bottom_right);
    if (!br) return false;
    return dumpText(terminal_, Selection::init(*tl, *br, sel.rectangle), size_, metrics_, scaleX_, scaleY_, out);
}

bool EmbeddedSurface::readSelection(quorrel_text_s& out) {
    std::lock_guard lock(rendererState_.mutex);
    const Screen& screen = terminal_.screen();
    if (!screen.selection) return false;
    return dumpText(terminal_, *screen.selection, size_, metrics_, scaleX_, scaleY_, out);
}

bool EmbeddedSurface::hasSelection() {
    std::lock_guard lock(rendererState_.mutex);
    return terminal_.screen().selection.has_value();
}

// Takes the mutex itself, so callers must not hold it; setSelection calls it only after its own
// lock has ended.
std::optional<std::string> EmbeddedSurface::selectionText() {
    std::lock_guard lock(rendererState_.mutex);
    const Screen& screen = terminal_.screen();
    if (!screen.selection) return std::nullopt;
    auto text = selectionString(screen, *screen.selection, false);
    if (!text) return std::nullopt;
    return std::move(*text);
}

void EmbeddedSurface::setSelection(std::optional<Selection> sel) {
    // The old state is read and the new selection set under one lock. The lock ends here because
    // the action, the clipboard callbacks and selectionText all come after it.
    const bool had = [&] {
        std::lock_guard lock(rendererState_.mutex);
        const bool before = terminal_.screen().selection.has_value();
        (void)terminal_.screen().select(sel);
        return before;
    }();
    // Clearing an already empty selection is not reported; setting, replacing or dropping one is.
    if (had || sel) perform(action::plain(QUORREL_ACTION_SELECTION_CHANGED));
    if (sel && config_->copy_on_select != config::CopyOnSelect::none) {
        // Copy on select: the selection clipboard, and with "clipboard" the standard one too.
        if (auto text = selectionText(); text && app_.callbacks().write_clipboard) {
            // The entry borrows the string's buffer, which lives only to the end of this block, so
            // the host must copy it during the callback.
            quorrel_clipboard_content_s c{"text/plain", reinterpret_cast<const std::uint8_t*>(text->c_str()),
                                          text->size()};
            if (app_.callbacks().supports_selection_clipboard)
                app_.callbacks().write_clipboard(options_.userdata, QUORREL_CLIPBOARD_SELECTION, &c, 1, false);
            if (config_->copy_on_select == config::CopyOnSelect::clipboard)
                app_.callbacks().write_clipboard(options_.userdata, QUORREL_CLIPBOARD_STANDARD, &c, 1, false);
        }
    }
    wakeRenderer();
}

// Format 1 puts VT output under text/plain, 2 gives HTML alone, 3 gives plain text and HTML, and
// any other value gives plain text. The plain text is built first in every case, so its failure
// fails them all.
bool EmbeddedSurface::copySelection(std::uint8_t format) {
    std::string plain;
    std::string styled;
    {
        std::lock_guard lock(rendererState_.mutex);
        const Screen& screen = terminal_.screen();
        if (!screen.selection) return false;
        auto text = selectionString(screen, *screen.selection, config_->clipboard_trim_trailing_spaces);
        if (!text) return false;
        plain = std::move(*text);
        if (format == 1 || format == 2 || format == 3) {
            // The formatter reads the live screen through a pointer, so it has to finish before
            // the lock ends. The callback below uses only the finished strings.
            TerminalFormatter f;
            f.screen = &screen;
            f.selection = *screen.selection;
            f.options.emit = format == 1 ? FormatEmit::vt : FormatEmit::html;
            f.options.unwrap = true;
            StringWriter w(styled);
            (void)f.format(w);
        }
    }
    // True means that a selection was there and could be read, not that a host took it.
    if (!app_.callbacks().write_clipboard) return true;
    const auto bytes = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.c_str()); };
    // Two slots suffice: only format 3 fills both, with the plain text first.
    quorrel_clipboard_content_s contents[2];
    std::size_t n = 0;
    if (format == 2) {
        contents[n++] = {"text/html", bytes(styled), styled.size()};
    } else if (format == 1) {
        contents[n++] = {"text/plain", bytes(styled), styled.size()};
    } else {
        contents[n++] = {"text/plain", bytes(plain), plain.size()};
        if (format == 3) contents[n++] = {"text/html", bytes(styled), styled.size()};
    }
    app_.callbacks().write_clipboard(options_.userdata, QUORREL_CLIPBOARD_STANDARD, contents, n, false);
    return true;
}

void EmbeddedSurface::clipboardWriteOsc52(std::string_view data, quorrel_clipboard_e clipboard) {
    // Denied writes stop before any decoding.
    if (config_->clipboard_write == config::ClipboardAccess::deny) {
        log::emit(log::Scope::surface, log::Level::info,
                  "application attempted to write clipboard, but 'clipboard-write' is set to deny");
        return;
    }
    auto decoded = decodeOsc52(data);
    if (!decoded) {
        log::emit(log::Scope::surface, log::Level::info, "application sent invalid base64 data for OSC 52");
        return;
    }
    if (!app_.callbacks().write_clipboard) return;
    quorrel_clipboard_content_s c{"text/plain", reinterpret_cast<const std::uint8_t*>(decoded->c_str()),
                                  decoded->size()};
    // The last argument asks the host to confirm with the user, and is true only for `ask`.
    app_.callbacks().write_clipboard(options_.userdata, clipboard, &c, 1,
                                     config_->clipboard_write == config::ClipboardAccess::ask);
}

void EmbeddedSurface::text(std::string_view utf8) {
    // A failed paste ends in the log; the caller gets no result.
    if (auto r = paste(utf8, true); !r)
        log::emit(log::Scope::embedded_window, log::Level::error,
                  "error in key callback err=", log::ErrorValue(r.error()));
}

}  // namespace quorrel::apprt
