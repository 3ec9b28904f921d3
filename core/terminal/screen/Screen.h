#pragma once
// One grid of a terminal (primary or alternate): its page list, its cursor
// and the small per-screen states the stream and the renderer read.
//
// The cursor names its cell twice: by active-area coordinates (x, y) and by a
// tracked pin with direct references to its row and cell words. Its style and
// hyperlink are registered in the page that holds the cursor; moving to
// another page re-registers them there. Nothing here locks: the terminal's
// owner serialises every call.

#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/Error.h"
#include "terminal/page/PageList.h"
#include "terminal/screen/Charset.h"
#include "terminal/screen/ImageStorage.h"
#include "terminal/screen/Selection.h"

namespace quorrel {

struct SgrAttribute;

// The opaque value a terminal's creator hands in; only stored and copied.
struct TerminalHandle {
    void* ref = nullptr;
    const void* functions = nullptr;
    friend bool operator==(const TerminalHandle&, const TerminalHandle&) = default;
};

enum class CursorStyle : std::uint8_t { bar = 0, block = 1, underline = 2 };
enum class ProtectedMode : std::uint8_t { off = 0, iso = 1, dec = 2 };

// OSC 8 link the cursor gives to printed cells.
struct CursorHyperlink {
    HyperlinkKind kind = HyperlinkKind::implicit;
    std::uint32_t implicit_id = 0;
    std::pmr::string explicit_id;
    std::pmr::string uri;

    // A copy whose bytes come from `alloc` (throws when it refuses).
    CursorHyperlink copy(std::pmr::memory_resource* alloc) const {
        return {kind, implicit_id, std::pmr::string(explicit_id, alloc), std::pmr::string(uri, alloc)};
    }

    HyperlinkInput input() const noexcept { return {kind, implicit_id, explicit_id, uri}; }
};

struct Cursor {
    std::optional<CursorHyperlink> hyperlink;
    Pin* page_pin = nullptr;
    Row* page_row = nullptr;
    Cell* page_cell = nullptr;
    Style style;
    std::uint32_t hyperlink_implicit_id = 0;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t style_id = 0;
    std::uint16_t hyperlink_id = 0;
    CursorStyle cursor_style = CursorStyle::block;
    bool pending_wrap = false;
    bool protected_ = false;
    SemanticContent semantic_content = SemanticContent::output;
    bool semantic_content_clear_eol = false;
};

struct SavedCursor {
    Style style;
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool protected_ = false;
    bool pending_wrap = false;
    bool origin = false;
    CharsetState charset;
};

enum class PromptClearState : std::uint8_t { none = 0, cleared = 1, input_started = 2, input_only = 3 };
enum class ClickMoveMode : std::uint8_t { line = 0, multiple = 1, vertical = 2, smart_vertical = 3 };

// How a click in the prompt's input reaches the shell.
struct PromptClick {
    enum class Tag : std::uint8_t { none = 0, click_events = 1, cl = 2 } tag = Tag::none;
    std::uint8_t mode = 0;  // click-events mode, or a `ClickMoveMode`
    friend bool operator==(const PromptClick&, const PromptClick&) = default;
};

struct PromptClickMove {
    std::uint64_t left = 0;
    std::uint64_t right = 0;
    friend bool operator==(const PromptClickMove&, const PromptClickMove&) = default;
};

enum class PromptRedraw : std::uint8_t { full = 0, none = 1, last = 2 };

struct KittyKeyboardStack {
    std::uint8_t flags[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::uint8_t index = 0;
};

class Screen final : public CursorAnchor {
public:
    struct Options {
        std::optional<std::uint64_t> max_scrollback_bytes;
        std::optional<std::uint64_t> max_scrollback_rows;
        std::uint64_t image_storage_limit = 0;
        kitty::ImageBudget* image_budget = nullptr;  // shared with other screens' images, when set
        ImageOptions image_options;
        std::uint16_t cols = 0;
        std::uint16_t rows = 0;
    };

    // The viewport request of `moveViewport`.
    struct Scroll {
        enum class Tag : std::uint8_t { top = 0, active = 1, delta = 2, row = 3 } tag = Tag::active;
        std::int64_t value = 0;
    };

    static constexpr std::uint8_t dirtySelection = 1;

    Screen() = default;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    ~Screen() { deinit(); }

    std::expected<void, Error> init(TerminalHandle handle, std::pmr::memory_resource* allocator,
                                    const Options& options) noexcept;
    void deinit() noexcept;

    // Cursor moves. Preconditions: the target lies in the active area.
    void cursorAbsolute(std::uint16_t x, std::uint16_t y) noexcept {
        const std::int32_t row = std::int32_t(cursor.page_pin->y) + y - cursor.y;
        if (row < 0 || row >= std::int32_t(cursor.page_pin->node->header.size.rows)) {
            cursorAbsoluteAcrossPages(x, y);
            return;
        }
        cursor.x = x;
        cursor.y = y;
        moveCursorInPage(std::uint16_t(row), x);
    }
    void cursorHorizontalAbsolute(std::uint16_t x) noexcept {
        cursor.page_pin->x = x;
        // Read directly: the cursor's page is never compressed.
        cursor.page_cell = cursor.page_pin->node->header.getCells(cursor.page_row) + x;
        cursor.x = x;
    }
    void cursorDown(std::uint16_t n) noexcept;
    void cursorUp(std::uint16_t n) noexcept;
    // Re-derives the cursor from its pin after the page list changed.
    void cursorReload() noexcept;
    void moveViewport(Scroll request) noexcept;

    // Style and hyperlink upkeep.
    std::expected<void, Error> syncCursorStyle() noexcept;
    // SGR: one attribute applied to the cursor's style; on failure the old
    // style is kept (or the default one when even that cannot be registered).
    // While `more` attributes of the sequence follow, the style is only
    // changed: the page learns of it once, after the last one.
    std::expected<void, Error> setAttribute(const SgrAttribute& attribute) noexcept;
    // SGR: every attribute of one sequence applied at once, then the page
    // learns of the result; on failure as above.
    std::expected<void, Error> setAttributes(std::span<const std::uint16_t> params, std::uint32_t separators) noexcept;
    // The cursor's style registered after an SGR changed it from `old`;
    // `old` comes back when the new one cannot be registered.
    std::expected<void, Error> commitStyle(const Style& old) noexcept;
    std::expected<void, Error> startHyperlink(std::string_view uri, std::optional<std::string_view> id) noexcept;
    void endHyperlink() noexcept;
    std::expected<void, PageError> startHyperlinkOnce(const CursorHyperlink& link) noexcept;
    std::expected<PageNode*, Error> increaseCapacity(PageNode* node, std::optional<CapacityDimension> dim) noexcept;
    // `Page.cloneRowFrom` into `dst`, growing it until the copy fits; the
    // node that finally holds the row.
    PageNode* cloneRowFromWithCapacity(PageNode* dst, std::size_t dstY, const Page& src, const Row* srcRow,
                                       std::size_t xStart, std::size_t xEnd) noexcept;

    // Scrolling (the line-feed scroll at the bottom of a region from row 0).
    std::expected<void, Error> cursorDownScroll() noexcept;

    // Printing support.
    std::expected<void, Error> appendGrapheme(Cell* cell, std::uint32_t cp) noexcept;
    std::expected<void, Error> cursorSetHyperlink() noexcept;
    Cell* cursorCellEndOfPrev() noexcept;

    // Erasing.
    void clearRows(Point tl, std::optional<Point> br, bool keepProtected) noexcept;
    void cursorResetWrap() noexcept;

    // Semantic prompts.
    std::uint64_t promptInputCellCount(const Pin& pin) const noexcept;
    void resizeClearPrompt(PromptRedraw redraw) noexcept;
    PromptClickMove promptClickMove(const Pin& pin) const noexcept;

    // Selections built from a position; each result is untracked and plain.
    std::optional<Selection> selectAll() const noexcept;
    std::optional<Selection> selectLine(const Pin& pin,
                                        std::optional<std::span<const std::uint32_t>> whitespace) const noexcept;
    // The soft-wrapped line around `pin` (as `selectLine` without trimming), walking at most
    // `rows` rows above and below it: a bounded look at a line of any length. `cut`, when
    // given, says on which sides the line went on past the rows walked.
    struct LineCut {
        bool before = false, after = false;
    };
    std::optional<Selection> lineAround(const Pin& pin, std::uint64_t rows, LineCut* cut) const noexcept;
    std::optional<Selection> selectWord(const Pin& pin, std::span<const std::uint32_t> boundary) const noexcept;
    std::optional<Selection> selectWordBetween(const Pin& from, const Pin& to,
                                               std::span<const std::uint32_t> boundary) const noexcept;
    std::optional<Selection> selectOutput(const Pin& pin) const noexcept;
    // Stores a selection (its pins become tracked) or, with none, drops it.
    std::expected<void, Error> select(std::optional<Selection> sel) noexcept;
    void clearSelection() noexcept;

    // Helpers over the cursor's page.
    Page& cursorPage() const noexcept { return cursor.page_pin->node->page(); }
    // The blank cell that erasing writes now.
    Cell blank() const noexcept { return blankCell(cursor.style_id, cursor.style); }
    // Clears cells to blank cells, releasing what they referred to.
    void clearCells(Page& page, Row* row, Cell* first, std::size_t len) const noexcept {
        page.clearCells(row, first, len, blank());
    }
    void cursorMarkDirty() noexcept { cursor.page_row->setDirty(true); }
    void refreshCursorRefs() noexcept;

    // CursorAnchor
    Pin cursorPin() const noexcept override { return *cursor.page_pin; }
    void cursorChangedPage(const Pin& before) noexcept override;

    // Fields, in order.
    TerminalHandle handle;
    std::pmr::memory_resource* allocator = nullptr;
    PageList pages;
    Cursor cursor;
    ImageStorage kitty_images;
    std::uint64_t prompt_clear_input_cells = 0;
    PromptClearState prompt_clear_state = PromptClearState::none;
    std::uint64_t prompt_clear_count = 0;
    std::optional<SavedCursor> saved_cursor;
    bool no_scrollback = false;
    CharsetState charset;
    ProtectedMode protected_mode = ProtectedMode::off;
    KittyKeyboardStack kitty_keyboard;
    PromptClick prompt_click;
    std::uint8_t dirty = 0;
    // At most one; its pins are tracked pins of `pages`.
    std::optional<Selection> selection;

private:
    // Moves the cursor pin to `target` (same active-area cell as x, y),
    // marking both rows dirty when it changes.
    void moveCursorPin(const Pin& target) noexcept;
    // cursorAbsolute to a row in another page, through the page list.
    void cursorAbsoluteAcrossPages(std::uint16_t x, std::uint16_t y) noexcept;
    // The same for a target in the cursor's own page, at `row` of it.
    void moveCursorInPage(std::uint16_t row, std::uint16_t x) noexcept {
        Pin& pin = *cursor.page_pin;
        if (row == pin.y && x == pin.x) return;
        // The page holding the cursor is never compressed and its rows lie
        // in one array: the target row is found from the current one.
        Row* target = cursor.page_row + (std::int32_t(row) - std::int32_t(pin.y));
        cursor.page_row->setDirty(true);
        target->setDirty(true);
        if (row != pin.y) pin.stale = false;
        pin.y = row;
        pin.x = x;
        cursor.page_row = target;
        cursor.page_cell = pin.node->header.getCells(target) + x;
    }
    // The page-change protocol: the registrations held in `oldNode` move to
    // the page the cursor pin is set to.
    void cursorChangePage(PageNode* oldNode, const Pin& target) noexcept;
    // Registers the cursor's style and hyperlink again in its page, whose
    // earlier registrations are gone (a replaced or renewed page).
    void restoreCursorRegistrations() noexcept;

    // The cursor's style before the SGR sequence under way, while its later attributes follow.
    std::optional<Style> style_before_sgr_;
    bool initialised_ = false;
};

}  // namespace quorrel
