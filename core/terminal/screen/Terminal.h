#pragma once
// The whole state of one terminal: two screens, modes, tab stops, colours,
// size, scrolling region and a few reported states, with the grid operations
// that act on the active screen (printing, scrolling, inserting and deleting,
// erasing, prompt marks). No lock of its own: the owner serialises access.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "os/Error.h"
#include "os/Log.h"
#include "terminal/WorkMeter.h"
#include "terminal/kitty/ApcExecute.h"
#include "terminal/kitty/ApcHandler.h"
#include "terminal/parser/DcsHandler.h"
#include "terminal/parser/MouseShape.h"
#include "terminal/parser/OscCommand.h"
#include "terminal/parser/Reports.h"
#include "terminal/parser/StreamHandler.h"
#include "terminal/screen/Clipboard.h"
#include "terminal/screen/GlyphRegistry.h"
#include "terminal/screen/KittyClipboard.h"
#include "terminal/screen/KittyDragDropState.h"
#include "terminal/screen/Modes.h"
#include "terminal/screen/Palette.h"
#include "terminal/screen/Screen.h"
#include "terminal/screen/Tabstops.h"

namespace quorrel {

enum class ScreenKey : std::uint8_t { primary = 0, alternate = 1 };

struct ScreenSet {
    Screen* active = nullptr;
    std::unique_ptr<Screen> screens[2];
    std::uint64_t generation[2] = {0, 0};
    ScreenKey active_key = ScreenKey::primary;

    Screen* get(ScreenKey k) const noexcept { return screens[std::size_t(k)].get(); }
};

enum class MouseEvents : std::uint8_t { none = 0, x10 = 1, normal = 2, button = 3, any = 4 };
enum class MouseFormat : std::uint8_t { x10 = 0, utf8 = 1, sgr = 2, urxvt = 3, sgr_pixels = 4 };
enum class StatusDisplay : std::uint8_t { main = 0, status_line = 1 };

// The terminal's 24-bit flags word.
struct TerminalFlags {
    static constexpr std::uint32_t initial = 0x3800;
    std::uint32_t word = initial;

    template <unsigned Lo, unsigned Width>
    std::uint32_t get() const noexcept {
        return (word >> Lo) & ((1u << Width) - 1);
    }
    template <unsigned Lo, unsigned Width>
    void put(std::uint32_t v) noexcept {
        constexpr std::uint32_t m = ((1u << Width) - 1) << Lo;
        word = (word & ~m) | ((v << Lo) & m);
    }

    PromptRedraw prompt_redraw() const noexcept { return PromptRedraw(get<0, 2>()); }
    void setPromptRedraw(PromptRedraw v) noexcept { put<0, 2>(std::uint32_t(v)); }
    bool modify_other_keys_2() const noexcept { return get<2, 1>(); }
    void setModifyOtherKeys2(bool v) noexcept { put<2, 1>(v); }
    MouseEvents mouse_event() const noexcept { return MouseEvents(get<3, 3>()); }
    void setMouseEvent(MouseEvents v) noexcept { put<3, 3>(std::uint32_t(v)); }
    MouseFormat mouse_format() const noexcept { return MouseFormat(get<6, 3>()); }
    void setMouseFormat(MouseFormat v) noexcept { put<6, 3>(std::uint32_t(v)); }
    std::uint8_t mouse_shift_capture() const noexcept { return std::uint8_t(get<9, 2>()); }
    void setMouseShiftCapture(std::uint8_t v) noexcept { put<9, 2>(v); }
    bool focused() const noexcept { return get<11, 1>(); }
    void setFocused(bool v) noexcept { put<11, 1>(v); }
    bool state_2033() const noexcept { return get<12, 1>(); }
    void setState2033(bool v) noexcept { put<12, 1>(v); }
    bool cursor_anchored() const noexcept { return get<13, 1>(); }
    void setCursorAnchored(bool v) noexcept { put<13, 1>(v); }
    bool password_input() const noexcept { return get<14, 1>(); }
    void setPasswordInput(bool v) noexcept { put<14, 1>(v); }
    bool dirty_search() const noexcept { return get<16, 1>(); }
    void setDirtySearch(bool v) noexcept { put<16, 1>(v); }
    bool dirty_palette() const noexcept { return get<17, 1>(); }
    void setDirtyPalette(bool v) noexcept { put<17, 1>(v); }
    // DEC 5 changed: every cell's default colours swap, so the renderer rebuilds all rows.
    bool dirty_reverse_colors() const noexcept { return get<18, 1>(); }
    void setDirtyReverseColors(bool v) noexcept { put<18, 1>(v); }
    bool dirty_clear() const noexcept { return get<19, 1>(); }
    void setDirtyClear(bool v) noexcept { put<19, 1>(v); }
    bool dirty_glyphs() const noexcept { return get<21, 1>(); }
    void setDirtyGlyphs(bool v) noexcept { put<21, 1>(v); }
};

struct ScrollingRegion {
    std::uint16_t top = 0;
    std::uint16_t bottom = 0;
    std::uint16_t left = 0;
    std::uint16_t right = 0;
    friend bool operator==(const ScrollingRegion&, const ScrollingRegion&) = default;
};

// An OSC 133 command as the OSC parser hands it over: its kind and the
// options after the letter and ";" (borrowed, possibly empty).
enum class PromptMarkKind : std::uint8_t {
    fresh_line = 0,          // L
    prompt_start = 1,        // A
    new_command = 2,         // N
    prompt_line = 3,         // P
    input_start = 4,         // B
    input_start_to_eol = 5,  // I
    output_start = 6,        // C
    command_end = 7,         // D
};

struct PromptMark {
    PromptMarkKind kind = PromptMarkKind::fresh_line;
    std::string_view options;
};

enum class EraseDisplay : std::uint8_t { below = 0, above = 1, complete = 2, scrollback = 3, scroll_complete = 22 };
enum class EraseLine : std::uint8_t { right = 0, left = 1, complete = 2, right_unless_pending_wrap = 4 };

// ".right", ".left", ... or the unnamed form for other values.
void logFormat(log::Writer& w, EraseLine mode) noexcept;

// Moves the rows of the active area that have content into the scrollback.
std::expected<void, Error> scrollClear(PageList& list) noexcept;

class Terminal {
public:
    struct Options {
        std::optional<std::uint64_t> max_scrollback_bytes;
        std::optional<std::uint64_t> max_scrollback_rows;
        TerminalColors colors;
        std::uint64_t default_modes = defaultModeWord;
        std::uint64_t image_storage_limit = 320'000'000;
        // A budget the images of both screens share with other terminals'
        // (the panes of one tmux session); it outlives the terminal.
        kitty::ImageBudget* image_budget = nullptr;
        ImageOptions image_options;
        std::uint16_t cols = 80;
        std::uint16_t rows = 24;
        CursorStyle cursor_style = CursorStyle::block;
        std::optional<bool> cursor_blink;
    };

    Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal() { deinit(); }

    std::expected<void, Error> init(TerminalHandle handle, std::pmr::memory_resource* allocator,
                                    const Options& options) noexcept;
    void deinit() noexcept;

    Screen& screen() const noexcept { return *screens.active; }

    // DECSC: the active screen's saved cursor.
    void saveCursor() noexcept;

    // Inserting and deleting.
    void insertBlanks(std::uint64_t n) noexcept;
    void deleteLines(std::uint64_t n) noexcept;
    void clearWideSplitsAtMargins(Page& page, Row* row) noexcept;
    // Rows [y, y + run) of one page shift `k` rows within the left and right
    // margins (`up`: each row takes the cells `k` rows below it); the `k` rows
    // whose cells went end with blank margins. Whether that pays over moving
    // cell by cell, and the work it did.
    bool shiftInPagePays(std::size_t run, std::size_t k) const noexcept;
    std::uint64_t shiftWithinMarginsInPage(Page& page, std::size_t y, std::size_t run, std::size_t k, bool up) noexcept;

    // Index and scrolling.
    std::expected<void, Error> index() noexcept;
    std::expected<void, Error> scrollUp(std::uint64_t n) noexcept;
    // A full-screen scroll up (SU) left by a hold that reached its meter's
    // pause: the scrolls still to do, done before anything parsed after it.
    std::uint64_t scrolls_left = 0;
    // A link refused for want of room in its page (opened, or taken by a cell) was logged.
    bool link_refusal_logged = false;
    // Scrolls whose image placements are moved at once, and what looking a placement over costs.
    static constexpr std::uint64_t placementScrollStep = 8;
    static constexpr std::uint64_t placementScrollWork = 64;
    bool scrollsLeft() const noexcept { return scrolls_left > 0; }
    std::expected<void, Error> resumeScroll() noexcept;
    // Does the scrolls left at once, unmetered: a resize comes after the whole scroll up, as
    // it would after one done in one go.
    void endScroll() noexcept;
    // Lines deleted (`up`) or inserted at the scrolling region's top, the cursor,
    // its pending wrap and the image placements kept: SU and SD within margins.
    void shiftRegionFromTop(std::uint64_t n, bool up) noexcept;
    void scrollUpRegion(Screen& s, std::uint16_t n) noexcept;
    std::expected<void, Error> scrollUpKeepingImages() noexcept;
    // The active screen as image placing, deleting and scrolling see it.
    kitty::ImageScreen imageScreen() noexcept;
    kitty::ImageScreen imageScreen(Screen& s) noexcept;
    // Carries out a finished graphics or glyph command; the reply to send
    // (NUL-terminated in `out`), empty for none.
    std::string_view executeApc(kitty::ApcCommand& command, kitty::ApcReplyBuffer& out) noexcept;
    // While set, a graphics command whose image needs inflating or decoding
    // leaves that work here and answers nothing yet; its owner runs the job
    // without the lock and hands it back to `finishImageJob`, which does the
    // rest of the command (store, place, cursor) and gives the reply.
    std::optional<kitty::ImageJob>* image_jobs = nullptr;
    // Whether an image of known size left there is stored and placed ahead of its pixels
    // (its owner parses on while the job runs); unset, the owner runs the job before the
    // next action and nothing is stored until it is back.
    bool image_jobs_ahead = true;
    // While set, images and frames that commands, erasing and resetting drop
    // go here rather than being freed, for the owner to free once it let go
    // of the lock: one may hold hundreds of megabytes.
    std::vector<kitty::KittyImage>* image_garbage = nullptr;
    std::string_view finishImageJob(kitty::ImageJob& job, kitty::ApcReplyBuffer& out) noexcept;
    // While set (its owner resumes them), a delete over many image placements is looked over a
    // share at a time, and `resumeDeletes` goes on with it, before anything parsed after it,
    // until the meter's pause.
    bool carries_deletes = false;
    bool deletesLeft() const noexcept;
    void resumeDeletes() noexcept;
    // Whether `command` is a transmission that replaces an image, or a placement on a parent
    // while the table is due a prune, and the placements are too many to look over at once:
    // their delete (or the prune) is begun, and the command is to run once it ended.
    bool clearsPlacementsFirst(const kitty::ApcCommand& command) noexcept;
    void scrollRegionUpKeepingImages() noexcept;

    // Printing.
    std::expected<void, Error> print(std::uint32_t c) noexcept;
    std::expected<void, Error> printWrap() noexcept;
    void printCell(std::uint32_t c, Wide wide) noexcept;
    std::expected<void, Error> printSlice(std::span<const std::uint32_t> cps) noexcept { return printRuns(cps, false); }
    // The same for code points all in 0x20-0x7E, which need no look first.
    std::expected<void, Error> printAscii(std::span<const std::uint32_t> cps) noexcept { return printRuns(cps, true); }

    // Erasing.
    void eraseDisplay(EraseDisplay mode, bool selective) noexcept;
    void eraseLine(EraseLine mode, bool selective) noexcept;

    // Semantic prompts (OSC 133).
    std::expected<void, Error> applyPromptMark(const PromptMark& mark) noexcept;

    // Resizing the grid (and, when known, the cell size in pixels).
    struct CellSize {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    struct ResizeOptions {
        std::optional<CellSize> cell_size;
        std::uint16_t cols = 0;
        std::uint16_t rows = 0;
        // The active screen is erased right after (a column switch): its cells need not be kept.
        bool erased_after = false;
    };
    std::expected<void, Error> resize(std::pmr::memory_resource* alloc, const ResizeOptions& opts) noexcept;

    // Screen switching, column mode, cursor restore and full reset.
    std::expected<Screen*, Error> switchScreen(ScreenKey key) noexcept;
    std::expected<void, Error> switchScreenMode(Mode mode, bool value) noexcept;
    std::expected<void, Error> setColumnMode(std::pmr::memory_resource* alloc, bool value) noexcept;
    // A column switch (DECCOLM) whose reflow of the primary screen goes over
    // several holds of a meter with a pause: the new pages are built beside
    // the old ones, which stay what every reader sees, and nothing parsed
    // after the switch is acted on until it is done. Anything else that
    // changes the terminal meanwhile either ends the switch first (a resize,
    // a reset) or makes it start again from what the list holds then.
    struct ColumnSwitch {
        bool wide = false;
        std::pmr::memory_resource* alloc = nullptr;
        int starts = 0;
        // Begun on a screen as a switch leaves it (see `switchedScreen`): a switch that comes
        // right after, with nothing between, takes its place (`foldColumnSwitch`).
        bool foldable = false;
        // A switch it stands for went to another width than the screen had: the tab stops
        // are made anew even where the last one comes back to that width.
        bool crossed = false;
    };
    std::optional<ColumnSwitch> column_switch;
    // Whether a switch that comes right after the one under way may take its place. From a
    // screen a switch leaves, a run of switches ends as its last one alone: every width the
    // rows went through leaves them as one reflow to the last, so the scrollback is reflowed
    // once for the run, not at every switch of it.
    bool foldsColumnSwitch() const noexcept {
        return column_switch && column_switch->foldable && !host_resize && scrolls_left == 0;
    }
    // Set by the road around a switch it feeds right after the one under way (nothing parsed
    // between): `setColumnMode` then folds it in.
    bool fold_column_switch = false;
    // Whether the primary screen is as a switch leaves it, so that the switches of a run fold
    // into one: shown with no alternate screen, erased (blank rows, each a line of its own, the
    // line above ending there), the cursor home in output with the whole screen its region, and
    // nothing pinned on it (the saved cursor included) at a column the narrower width cuts.
    // Charges the cells looked at.
    bool switchedScreen() noexcept;
    // Something else kept changing the list this many times: a reflow built
    // over holds then goes in one go rather than starting over again.
    static constexpr int mostReflowStarts = 3;
    // The saved cursor's pin, tracked when a switch's reflow begins so that
    // the reflow moves it with the rest.
    Pin* column_switch_saved = nullptr;
    bool switchingColumns() const noexcept { return column_switch.has_value(); }
    std::expected<void, Error> resumeColumnSwitch() noexcept;
    // A resize from the host whose reflow of the primary screen costs more
    // than `oneGo` (work units) goes over several holds the same way (its
    // saved cursor's pin kept as a switch's is); anything else is done at
    // once. Only a reflow that comes before the rows change can be built
    // ahead: a narrower width whose rows change too is one go.
    struct HostResize {
        ResizeOptions opts;
        std::pmr::memory_resource* alloc = nullptr;
        int starts = 0;
        // Not begun yet: it waits for the work its owner still carries (see `deferHostResize`).
        bool waiting = false;
        // Asked by the bytes (back to the window's grid as mode 40 changes): work parsed before a
        // resize the host makes meanwhile, which comes after it.
        bool asked = false;
    };
    std::optional<HostResize> host_resize;
    // A resize from the host that came while one the bytes asked for was under way: it waits,
    // as a deferred one does, once that one is done.
    std::optional<HostResize> resize_after;
    std::expected<void, Error> resizeOverHolds(std::pmr::memory_resource* alloc, const ResizeOptions& opts,
                                               std::uint64_t oneGo, bool asked = false) noexcept;
    bool resizingAsAsked() const noexcept { return host_resize && host_resize->asked; }
    std::expected<void, Error> startResize(std::pmr::memory_resource* alloc, const ResizeOptions& opts,
                                           std::uint64_t oneGo, bool asked) noexcept;
    // A resize from the host that comes while its owner still carries work parsed before it (a
    // column switch, a repeat, a scroll, deletes) waits for that work to end and is begun then
    // (`beginWaitingHostResize`), so that the screen ends as if it came after that work in one
    // go. A newer size takes its place.
    void deferHostResize(std::pmr::memory_resource* alloc, const ResizeOptions& opts) noexcept;
    bool hostResizeWaits() const noexcept { return host_resize && host_resize->waiting; }
    std::expected<void, Error> beginWaitingHostResize(std::uint64_t oneGo) noexcept;
    bool resizingForHost() const noexcept { return host_resize.has_value(); }
    std::expected<void, Error> resumeHostResize() noexcept;
    // Ends a resize under way as in one go.
    void endHostResize() noexcept;
    // Drops one under way or waiting, what it prepared with it.
    void dropHostResize() noexcept;
    // Once no resize is under way, the one that came after it waits to be begun.
    void takeResizeAfter() noexcept;
    // One hold's share of the primary screen's reflow to `nc` built beside its pages (begun
    // again while `starts` allows): false while more holds are wanted, true once it is copied
    // or when it is not built ahead (without a pausing meter or wraparound, or dropped for
    // good), where the resize in one go does the rest.
    // Where the primary screen's pages only change width (looked at first, a share a hold),
    // there is nothing to build: true at once. `erasedAfter`: a column switch's erase follows.
    bool reflowAhead(std::uint16_t nc, int& starts, bool erasedAfter) noexcept;
    // Whether carrying every tracked pin of the primary screen fits in what the hold has left
    // (a few always do).
    bool pinsFitHold() const noexcept;
    // Whether a resize to `nc` columns only changes the primary screen's pages' width; nothing
    // while the pause of a pausing meter came due before every page was looked at.
    std::optional<bool> primaryKeepsLayout(std::uint16_t nc, bool erasedAfter) noexcept;
    // Ends a switch under way as in one go; with `widthFollows` (a resize to
    // another width comes next) without its own resize.
    void endColumnSwitch(bool widthFollows = false) noexcept;
    // The switch in one go: resize, erase, cursor home.
    std::expected<void, Error> switchColumns(std::pmr::memory_resource* alloc, bool wide) noexcept;
    // The switch under way goes to `wide` in place of where it went; what was built for it goes.
    void foldColumnSwitch(bool wide) noexcept;
    // What is left of a switch under way once its width is set (the screen was `before` wide):
    // the tab stops of the switches it stands for.
    void endFoldedSwitches(const ColumnSwitch& sw, std::uint16_t before) noexcept;
    void restoreCursor() noexcept;
    void resetAll() noexcept;
    // Gives back the page memory both screens keep for reuse while output flows (for when it
    // has gone quiet). Returns the bytes given back.
    std::size_t releaseIdleMemory() noexcept;
    // The cursor to the home position (the region's top-left in origin mode).
    void cursorHome() noexcept;

    // Cursor motion and tab stops. Rows and columns of positions are 1-based
    // (0 counts as 1) and follow origin mode; counts of 0 count as 1.
    void carriageReturn() noexcept;
    void reverseIndex() noexcept;
    // Inline: the most common move of cursor-addressed output.
    void setCursorPos(std::uint16_t row, std::uint16_t col) noexcept {
        screen().cursor.pending_wrap = false;
        moveCursorTo(positionColumn(col), positionRow(row));
    }
    void setCursorCol(std::uint16_t col) noexcept;
    void setCursorRow(std::uint16_t row) noexcept;
    void cursorColRelative(std::uint16_t offset) noexcept;
    void cursorRowRelative(std::uint16_t offset) noexcept;
    void cursorUp(std::uint64_t count) noexcept;
    void cursorDown(std::uint64_t count) noexcept;
    void cursorRight(std::uint64_t count) noexcept;
    void cursorLeft(std::uint64_t count) noexcept;
    void horizontalTab(std::uint16_t count) noexcept;
    void horizontalTabBack(std::uint16_t count) noexcept;
    void tabSet() noexcept;
    void tabClear() noexcept;
    void tabClearAll() noexcept;

    // Editing: ECH, DCH, IL, SD and DECALN.
    void blankCells(std::uint16_t column) noexcept;
    void eraseChars(std::uint64_t count) noexcept;
    void deleteChars(std::uint64_t count) noexcept;
    void insertLines(std::uint64_t count) noexcept;
    void scrollDown(std::uint64_t count) noexcept;
    std::expected<void, Error> fillAlignmentPattern() noexcept;

    // Margins and settings the program makes.
    void setTopAndBottomMargin(std::uint16_t top, std::uint16_t bottom) noexcept;
    void setLeftAndRightMargin(std::uint16_t left, std::uint16_t right) noexcept;
    void saveCursorOrResetMargins() noexcept;
    void setCursorStyle(CursorStyleRequest request) noexcept;
    void setProtectedMode(ProtectedMode mode) noexcept;
    void kittyKeyboardPush(std::uint8_t flags) noexcept;
    void kittyKeyboardPop(std::uint16_t count) noexcept;
    void kittyKeyboardSet(std::uint8_t flags, KittyKeyboardSetMode mode) noexcept;
    std::uint8_t kittyKeyboardFlags() const noexcept;
    void setModifyKeyFormat(ModifyKeyFormat format) noexcept;
    void setMouseShiftCapture(MouseShiftCapture value) noexcept;
    std::expected<void, Error> setTitle(std::string_view bytes) noexcept;
    std::string_view titleText() const noexcept;  // without the NUL
    // The working directory as the program reported it (URL or path), kept
    // with a NUL after it; an empty text clears it.
    std::expected<void, Error> setPwd(std::string_view text) noexcept;
    std::string_view pwdText() const noexcept;  // without the NUL

    // Fields, in order.
    ScreenSet screens;
    Tabstops tabstops;
    std::vector<char> pwd;
    std::vector<char> title;
    TerminalColors colors;
    ModeState modes;
    GlyphRegistry glyph_registry;
    std::unique_ptr<KittyDragDropState> kitty_drag_drop;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::optional<std::uint32_t> previous_char;
    MouseShape mouse_shape = MouseShape::text;
    TerminalFlags flags;
    std::uint16_t rows = 0;
    std::uint16_t cols = 0;
    ScrollingRegion scrolling_region;
    StatusDisplay status_display = StatusDisplay::main;
    bool cursor_style_is_default = true;
    CursorStyle default_cursor_style = CursorStyle::block;
    std::optional<bool> default_cursor_blink;

    std::pmr::memory_resource* allocator = nullptr;
    // While set, the grid operations charge what they move and clear to it,
    // and a run of prints or scrolls stops once it is spent.
    WorkMeter* work = nullptr;
    void chargeWork(std::uint64_t units) noexcept {
        if (work) work->charge(units);
    }
    bool workSpent() const noexcept { return work && work->spent(); }
    // What a piece of printed text may be charged beyond its bytes at the
    // rate of the piece before. In insert mode a run of characters side by
    // side shifts its row once, and once more where it wraps onto the next,
    // every cell a grapheme: a piece pays two rows and a cell a byte (the
    // stream looks at the work after every control, so runs never add up
    // unseen). Where each character goes through `print` alone and shifts
    // its row (a translating charset, a single shift, left and right
    // margins the cursor may stand outside of), a whole row a byte. Out of
    // insert mode, text inside left and right margins wraps every margin's
    // width of bytes, and at the region's bottom each wrap moves the region's
    // rows within the margins (each cell's cluster and link entries with it,
    // where the cursor's page has any, and each row read for what it still
    // holds): a piece pays one wrap, and a byte its share of one.
    struct PrintWorkBound {
        std::uint64_t fixed = 0;
        std::uint64_t perByte = 0;
        bool operator==(const PrintWorkBound&) const = default;
    };
    PrintWorkBound printWorkBound() const noexcept;
    // Work the next actions may start that is done whole (the cursor's page grown, all its
    // cells copied, once a map or set of it is all but full); 0 when none is near.
    std::uint64_t workAhead() const noexcept;

private:
    // A graphics command's end: images synced, the cursor moved, the reply encoded.
    std::string_view afterGraphics(const std::optional<kitty::KittyGraphicsResponse>& resp,
                                   const kitty::CursorMove& move, kitty::ApcReplyBuffer& out) noexcept;
    std::expected<void, Error> printPlaced(std::uint32_t c, unsigned width) noexcept;
    // Insert mode's shift for characters of `n` cells in all, the last `last`
    // cells wide; false when the work budget is spent (nothing moved).
    bool insertBlanksForRun(std::uint64_t n, std::uint64_t last) noexcept;
    std::expected<void, Error> printInserting(std::span<const std::uint32_t> cps) noexcept;
    std::expected<std::size_t, Error> printInsertedRun(std::span<const std::uint32_t> cps) noexcept;
    std::expected<void, Error> printJoin(std::uint32_t c, Cell* p, std::uint16_t d, std::uint32_t lastCp,
                                         std::uint16_t rightLimit) noexcept;
    std::expected<void, Error> freshLine() noexcept;
    std::expected<void, Error> resizeScreen(Screen& s, std::uint16_t cols, std::uint16_t rows, bool reflow,
                                            PromptRedraw redraw, bool erasedAfter = false) noexcept;
    std::expected<std::unique_ptr<Screen>, Error> makeAlternateScreen(std::pmr::memory_resource* alloc,
                                                                      std::uint16_t cols, std::uint16_t rows) noexcept;
    std::uint16_t rightLimit() const noexcept {
        return screen().cursor.x > scrolling_region.right ? cols : std::uint16_t(scrolling_region.right + 1);
    }
    void moveCursorTo(std::uint16_t x, std::uint16_t y) noexcept {
        Screen& s = screen();
        if (y == s.cursor.y) s.cursorHorizontalAbsolute(x);
        else s.cursorAbsolute(x, y);
    }
    std::uint16_t positionColumn(std::uint16_t col) const noexcept {
        const std::uint32_t c = std::max<std::uint32_t>(col, 1);
        if (modes.is<Mode::origin>())
            return std::uint16_t(std::min<std::uint32_t>(scrolling_region.left + c - 1, scrolling_region.right));
        return std::uint16_t(std::min<std::uint32_t>(c - 1, cols - 1u));
    }
    std::uint16_t positionRow(std::uint16_t row) const noexcept {
        const std::uint32_t r = std::max<std::uint32_t>(row, 1);
        if (modes.is<Mode::origin>())
            return std::uint16_t(std::min<std::uint32_t>(scrolling_region.top + r - 1, scrolling_region.bottom));
        return std::uint16_t(std::min<std::uint32_t>(r - 1, rows - 1u));
    }
    void homeCursorInRegion() noexcept;
    std::expected<void, Error> printRuns(std::span<const std::uint32_t> cps, bool ascii) noexcept;
    // Charges `rows` rows moved or cleared (and the row copied wherever they
    // cross into another page) and `cells` cells moved or cleared in them.
    void chargeRows(std::uint64_t rows, std::uint64_t cells) noexcept;
    // What a resize to `newCols` columns may cost at most (the pages charge what it does).
    std::uint64_t resizeWorkBound(std::uint16_t newCols) const noexcept;
    std::expected<std::size_t, Error> writeNarrowRun(std::span<const std::uint32_t> cps) noexcept;
    bool writeOneNarrow(std::uint32_t cp) noexcept;
    std::expected<std::size_t, Error> writeWideRun(std::span<const std::uint32_t> cps) noexcept;
};

// While alive: the images `terminal` drops go to `to` (see `image_garbage`),
// to be freed by the caller once it let go of the lock. Declare `to` before
// the lock, so that it goes after the lock is let go.
class ImagesDroppedTo {
public:
    ImagesDroppedTo(Terminal& terminal, std::vector<kitty::KittyImage>* to) noexcept
        : terminal_(terminal), before_(std::exchange(terminal.image_garbage, to)) {}
    ~ImagesDroppedTo() { terminal_.image_garbage = before_; }
    ImagesDroppedTo(const ImagesDroppedTo&) = delete;
    ImagesDroppedTo& operator=(const ImagesDroppedTo&) = delete;

private:
    Terminal& terminal_;
    std::vector<kitty::KittyImage>* before_;
};

struct StreamAction;

// What the terminal's own stream handler holds and does for the actions that
// reach the terminal model here.
struct TerminalStreamHandler {
    struct SizeReport {
        std::uint32_t cell_width = 0;
        std::uint32_t cell_height = 0;
        std::uint16_t rows = 0;
        std::uint16_t cols = 0;
    };

    Terminal* terminal = nullptr;
    void (*write)(void* ctx, std::span<const std::uint8_t> bytes) = nullptr;
    std::optional<SizeReport> (*size)(void* ctx) = nullptr;
    void (*synchronized_output)(void* ctx, bool value) = nullptr;
    void* ctx = nullptr;
    bool action_failed = false;

    // A run of printable code points: the stream hands them here straight.
    void printSlice(std::span<const std::uint32_t> cps) noexcept;
    void printAscii(std::span<const std::uint32_t> cps) noexcept;
    // A repeat (REP) left by a hold that reached its meter's pause: the
    // characters still to print, printed before anything parsed after them.
    std::size_t repeats_left = 0;
    std::uint32_t repeated_char = 0;
    bool repeatsLeft() const noexcept { return repeats_left > 0; }
    void resumeRepeat() noexcept;
    // A full-screen scroll up left the same way (see `Terminal::scrolls_left`).
    bool scrollsLeft() const noexcept { return terminal && terminal->scrollsLeft(); }
    void resumeScroll() noexcept;
    // And a column switch whose reflow is still being built.
    bool switchingColumns() const noexcept { return terminal && terminal->switchingColumns(); }
    void resumeColumnSwitch() noexcept;
    bool foldsColumnSwitch() const noexcept { return terminal && terminal->foldsColumnSwitch(); }
    // And a resize from the host.
    bool resizingForHost() const noexcept { return terminal && terminal->resizingForHost(); }
    void resumeHostResize() noexcept;
    // CUP, straight from the stream.
    void cursorPos(std::uint16_t row, std::uint16_t col) noexcept { terminal->setCursorPos(row, col); }
    // A whole SGR: its attributes reach the screen in one call.
    void setAttributes(std::span<const std::uint16_t> params, std::uint32_t separators) noexcept;
    // APC strings: the protocol of each is told apart and collected here.
    // Strings of no known protocol are collected only when `apc` is given
    // room for them, and reach `apc_other` when they end with ST.
    kitty::ApcHandler apc;
    void (*apc_other)(void* ctx, const kitty::OtherApc& command) = nullptr;
    // After a glyph registration or clear, whatever its outcome: the renderer
    // has new glyphs to draw.
    void (*glyphs_changed)(void* ctx) = nullptr;
    void apcPutSlice(std::span<const std::uint8_t> bytes) noexcept { apc.feedSlice(bytes); }
    bool apcAction(const StreamAction& a) noexcept;
    // While set (an image's job runs without the lock), a graphics or glyph
    // command that ends waits in `waiting_apc`, and its owner parses nothing
    // after it until `resumeApc` ran it, once the job has ended.
    bool hold_apc = false;
    std::optional<kitty::ApcCommand> waiting_apc;
    bool apcWaiting() const noexcept { return waiting_apc.has_value(); }
    void resumeApc() noexcept;
    bool placements_cleared = false;  // the waiting command's placements went first
    // A delete over many image placements left by a hold (see `Terminal::carries_deletes`).
    bool deletesLeft() const noexcept { return terminal && terminal->deletesLeft(); }
    void resumeDeletes() noexcept { terminal->resumeDeletes(); }
    // Ends a graphics command whose image work ran without the lock (see
    // `Terminal::image_jobs`) and sends its reply.
    void finishImageJob(kitty::ImageJob& job) noexcept;
    void semanticPrompt(const PromptMark& mark) noexcept;
    void runApc(kitty::ApcCommand& command) noexcept;

    // What DA1, DA2 and DA3 report; `features` is only read while the reply
    // is built.
    struct DeviceAttributes {
        std::uint16_t conformance_level = 62;
        std::span<const std::uint16_t> features;
        std::uint16_t device_type = 1;
        std::uint16_t firmware_version = 10;
        std::uint16_t rom_cartridge = 0;
        std::uint32_t unit_id = 0;
    };

    // The other optional callbacks; like the ones above each gets `ctx`.
    // `write` takes the reply bytes, which are followed by a NUL that the
    // length does not count.
    void (*bell)(void* ctx) = nullptr;
    void (*desktop_notification)(void* ctx, std::string_view title, std::string_view body) = nullptr;
    std::optional<std::uint8_t> (*color_scheme)(void* ctx) = nullptr;  // 0 light, 1 dark
    DeviceAttributes (*device_attributes)(void* ctx) = nullptr;
    std::string_view (*enquiry)(void* ctx) = nullptr;
    void (*title_changed)(void* ctx) = nullptr;
    void (*pwd_changed)(void* ctx) = nullptr;
    void (*progress_report)(void* ctx, ProgressState state, std::optional<std::uint8_t> percent) = nullptr;
    std::string_view (*xtversion)(void* ctx) = nullptr;
    // CSI 21 t reports the title only while this is on.
    bool title_report = false;
    // Clipboard access for OSC 52; absent callbacks refuse.
    void (*clipboard_read)(void* ctx, const ClipboardReadRequest& request) = nullptr;
    void (*clipboard_write)(void* ctx, const ClipboardWriteRequest& request) = nullptr;
    // The kitty clipboard protocol: the open write session, remembered
    // grants and the most decoded bytes one write may collect.
    std::unique_ptr<KittyClipboardSession, KittyClipboardSessionDelete> clipboard_session;
    ClipboardGrants clipboard_grants;
    std::uint64_t clipboard_write_limit = 67'108'864;
    // Kitty drag and drop: 0 data done or state dropped, 1 MIME list done,
    // 2-4 a pending drop was taken (by operation class).
    void (*drag_drop)(void* ctx, std::uint8_t event) = nullptr;

    static constexpr bool acceptsKittyDragDrop = true;

    // DECRQSS and XTGETTCAP requests; `terminal_name` answers TN when it is
    // 1 to 128 bytes long (not owned).
    DcsHandler dcs;
    std::string_view terminal_name;
    std::expected<void, Error> dcsCommand(DcsCommand& command) noexcept;

    // One operation per stream action.
    void vt(const StreamAction& action) noexcept;

    // Mode changes and their side effects on the terminal.
    std::expected<void, Error> applyModeSideEffects(Mode mode, bool value) noexcept;
    void restoreMode(Mode mode) noexcept;

    // OSC operations: colours, the clipboard and the working directory.
    void colorOperation(const ColorOperationList& operations, OscTerminator terminator) noexcept;
    void kittyColorReport(const osc::KittyColor& command) noexcept;
    void clipboardContents(std::uint8_t kind, std::string_view data, OscTerminator terminator) noexcept;
    void reportPwd(std::string_view text) noexcept;
    void kittyClipboard(std::string_view metadata, std::optional<std::string_view> payload,
                        OscTerminator terminator) noexcept;
    void kittyDragDrop(std::string_view metadata, std::optional<std::string_view> payload,
                       OscTerminator terminator) noexcept;
    void report999() noexcept;
    void reportInBandSize() noexcept;
};
static_assert(StreamHandler<TerminalStreamHandler> && TakesApcSlices<TerminalStreamHandler> &&
              AcceptsKittyDragDrop<TerminalStreamHandler>);

}  // namespace quorrel
