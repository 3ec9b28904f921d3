// OSC 133 prompt marks: the row marks, the cursor's semantic content and the
// two settings a shell announces with them.

#include <algorithm>
#include <optional>
#include <string_view>

#include "os/Log.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

// Only continuation and secondary change the row mark; initial, right and a missing kind all mark
// the row as an ordinary prompt.
enum class PromptKind : std::uint8_t { initial = 0, right = 1, continuation = 2, secondary = 3 };

// The value of the first entry with `key`, if any.
std::optional<std::string_view> option(std::string_view options, std::string_view key) noexcept {
    // For the key "k" in "aid=7;k=s", the entry "aid=7" does not match and 6 characters are
    // removed; then "k=s" splits at 1 and gives "s". Entries without "=" are skipped. The result
    // is a view into options and lives no longer than that text.
    while (!options.empty()) {
        const std::size_t end = options.find(';');
        const std::string_view entry = options.substr(0, end);
        const std::size_t eq = entry.find('=');
        if (eq != std::string_view::npos && entry.substr(0, eq) == key) return entry.substr(eq + 1);
        if (end == std::string_view::npos) break;
        options.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<PromptKind> kindOption(std::string_view options) noexcept {
    const auto v = option(options, "k");
    // A value of any other length counts as absent. As option stops at the first matching key, a
    // later valid entry does not replace a bad one.
    if (!v || v->size() != 1) return std::nullopt;
    switch ((*v)[0]) {
    case 'i': return PromptKind::initial;
    case 'r': return PromptKind::right;
    case 'c': return PromptKind::continuation;
    case 's': return PromptKind::secondary;
    default: return std::nullopt;
    }
}

std::optional<PromptRedraw> redrawOption(std::string_view options) noexcept {
    const auto v = option(options, "redraw");
    if (!v) return std::nullopt;
    if (*v == "1") return PromptRedraw::full;
    if (*v == "0") return PromptRedraw::none;
    if (*v == "last") return PromptRedraw::last;
    return std::nullopt;
}

std::optional<PromptClick> clickEventsOption(std::string_view options) noexcept {
    const auto v = option(options, "click_events");
    if (!v || v->size() != 1 || ((*v)[0] != '1' && (*v)[0] != '2')) return std::nullopt;
    // The digit is stored counting from zero: "1" becomes 0 and "2" becomes 1.
    return PromptClick{PromptClick::Tag::click_events, std::uint8_t((*v)[0] - '1')};
}

std::optional<PromptClick> clOption(std::string_view options) noexcept {
    const auto v = option(options, "cl");
    if (!v) return std::nullopt;
    ClickMoveMode m;
    if (*v == "line") m = ClickMoveMode::line;
    else if (*v == "m") m = ClickMoveMode::multiple;
    else if (*v == "v") m = ClickMoveMode::vertical;
    else if (*v == "w") m = ClickMoveMode::smart_vertical;
    else return std::nullopt;
    return PromptClick{PromptClick::Tag::cl, std::uint8_t(m)};
}

// Blank cells (no background, no code point, narrow) count for nothing.
bool hasContent(Cell c) noexcept {
    switch (c.content_tag()) {
    case ContentTag::bg_color_palette:
    case ContentTag::bg_color_rgb: return true;
    default: return c.codepoint() != 0 || c.wide() != Wide::narrow;
    }
}

// Cells can carry the input mark and still be blank, so both tests are needed to count typed
// characters.
bool isInput(Cell c) noexcept { return hasContent(c) && c.semantic_content() == SemanticContent::input; }

bool sameRow(const Pin& a, const Pin& b) noexcept { return a.node == b.node && a.y == b.y; }

// The span refers to the page's own cells, so clearing the row changes what it shows.
std::span<Cell> rowCells(const Pin& p) noexcept {
    Page& page = p.node->page();
    return {page.getCells(p.rowPtr()), page.size.cols};
}

}  // namespace

// Does nothing when the cursor already stands at the start of its line. With a left margin of 5, a
// cursor at column 8 has its home at 5, and one at column 3, outside the margin, at 0.
std::expected<void, Error> Terminal::freshLine() noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    const std::uint16_t home = c.x < scrolling_region.left ? 0 : scrolling_region.left;
    if (c.x == home) return {};
    // A pending wrap belongs to the column being left and would be wrong at the new position.
    c.pending_wrap = false;
    s.cursorHorizontalAbsolute(modes.is<Mode::origin>() ? scrolling_region.left : home);
    return index();
}

std::expected<void, Error> Terminal::applyPromptMark(const PromptMark& mark) noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    // Marks the row the cursor is on now, so prompt_start and new_command call it only after
    // freshLine has moved the cursor.
    auto startPrompt = [&] {
        const auto k = kindOption(mark.options);
        c.semantic_content = SemanticContent::prompt;
        c.semantic_content_clear_eol = false;
        const bool continuation = k == PromptKind::continuation || k == PromptKind::secondary;
        c.page_row->setSemanticPrompt(continuation ? SemanticPrompt::prompt_continuation : SemanticPrompt::prompt);
    };

    switch (mark.kind) {
    case PromptMarkKind::fresh_line: return freshLine();
    case PromptMarkKind::prompt_start:
    case PromptMarkKind::new_command: {
        if (auto r = freshLine(); !r) return r;
        startPrompt();
        if (mark.options.empty()) return {};
        // A setting that is missing or not understood leaves the earlier value in force.
        if (auto redraw = redrawOption(mark.options)) flags.setPromptRedraw(*redraw);
        // click_events wins over cl: once it is found, cl is not read.
        if (auto click = clickEventsOption(mark.options)) {
            s.prompt_click = *click;
            return {};
        }
        if (auto cl = clOption(mark.options)) s.prompt_click = *cl;
        return {};
    }
    case PromptMarkKind::prompt_line: startPrompt(); return {};
    case PromptMarkKind::input_start:
        c.semantic_content = SemanticContent::input;
        c.semantic_content_clear_eol = false;
        // After a resize has cleared the prompt, the start of input moves the state on: to
        // input_started if typed cells were counted, or straight to none if there was nothing to
        // wait for.
        if (s.prompt_clear_state == PromptClearState::cleared)
            s.prompt_clear_state =
                s.prompt_clear_input_cells == 0 ? PromptClearState::none : PromptClearState::input_started;
        return {};
    case PromptMarkKind::input_start_to_eol:
        c.semantic_content = SemanticContent::input;
        c.semantic_content_clear_eol = true;
        return {};
    case PromptMarkKind::output_start:
        c.semantic_content = SemanticContent::output;
        c.semantic_content_clear_eol = false;
        // The command is running, so what was remembered about a cleared prompt no longer applies.
        s.prompt_clear_input_cells = 0;
        s.prompt_clear_state = PromptClearState::none;
        // At column 0 the row holds output from its first cell, and a leftover mark would make
        // prompt searches stop there. Further right the row may begin with prompt text, so its
        // mark stays.
        if (c.x == 0 && c.page_row->semantic_prompt() != SemanticPrompt::none)
            c.page_row->setSemanticPrompt(SemanticPrompt::none);
        return {};
    case PromptMarkKind::command_end:
        c.semantic_content = SemanticContent::output;
        c.semantic_content_clear_eol = false;
        return {};
    }
    return {};
}

// ---------------------------------------------------------------------------
// What the prompt marks serve: resizing, the renderer and click-to-move

std::uint64_t Screen::promptInputCellCount(const Pin& pin) const noexcept {
    // Counts from the nearest prompt found upwards down to the end of the list, not just to the
    // pin. Without a prompt the count is 0.
    PromptIterator it = pages.promptIterator(Direction::up, pin);
    std::uint64_t n = 0;
    for (std::optional<Pin> row = it.next(); row; row = row->down(1))
        n += std::uint64_t(std::ranges::count_if(rowCells(*row), isInput));
    return n;
}

void Screen::resizeClearPrompt(PromptRedraw redraw) noexcept {
    // During output there is no prompt for the shell to redraw, so clearing would lose text.
    if (redraw == PromptRedraw::none || cursor.semantic_content == SemanticContent::output) return;
    // The count must be taken before any row is cleared, as it reads the cells.
    const std::uint64_t inputCells = promptInputCellCount(*cursor.page_pin);

    PromptClearState state = PromptClearState::cleared;
    bool hadContent = false;
    auto clearRow = [&](const Pin& row) {
        const std::span<Cell> cells = rowCells(row);
        // Has to run before clearCells, which removes the content it looks for.
        hadContent = hadContent || std::ranges::any_of(cells, hasContent);
        row.node->page().clearCells(row.rowPtr(), cells.data(), cells.size());
        ++pages.history_epoch;  // a prompt may reach above the active area
    };

    if (redraw == PromptRedraw::last) {
        const std::span<Cell> cells = rowCells(*cursor.page_pin);
        // If the cursor's row holds nothing but input, the prompt itself stands on another row and
        // is not cleared, which input_only records.
        const bool notOnlyInput = std::ranges::any_of(
            cells, [](Cell c) { return hasContent(c) && c.semantic_content() != SemanticContent::input; });
        if (!notOnlyInput) state = PromptClearState::input_only;
        clearRow(*cursor.page_pin);
    } else {
        PromptIterator it = pages.promptIterator(Direction::up, *cursor.page_pin);
        std::optional<Pin> row = it.next();
        if (!row) {
            log::emit(log::Scope::screen, log::Level::warning,
                      "cursor on prompt line but promptIterator found no prompt");
            return;
        }
        // Clears from the prompt row to the end of the list, including rows below the cursor.
        for (; row; row = row->down(1)) clearRow(*row);
    }

    if (!hadContent) return;
    ++prompt_clear_count;
    prompt_clear_state = state;
    // Several resizes can come before the shell has redrawn everything. If the first counted 12
    // cells and the next finds only 4 redrawn, 12 is kept.
    prompt_clear_input_cells = std::max(prompt_clear_input_cells, inputCells);
}

// Turns a click into cursor key steps, as a pair of left and right counts of which at most one is
// not zero. Only input cells count as steps, so prompt text and blanks cost nothing. The result is
// empty unless the shell announced a cl mode and the cursor is in input.
PromptClickMove Screen::promptClickMove(const Pin& pin) const noexcept {
    const Pin at = *cursor.page_pin;
    const bool onInput = cursor.page_cell->semantic_content() == SemanticContent::input;
    if ((cursor.semantic_content != SemanticContent::input && !onInput) || prompt_click.tag != PromptClick::Tag::cl ||
        pin.eql(at))
        return {};

    std::uint64_t count = 0;
    if (at.before(pin)) {
        // Rightwards, over the input rows that continue the cursor's row.
        for (std::optional<Pin> row = at; row; row = row->down(1)) {
            const bool first = sameRow(*row, at);
            const bool last = sameRow(*row, pin);
            if (!first && row->rowPtr()->semantic_prompt() != SemanticPrompt::prompt_continuation) break;
            const std::span<Cell> cells = rowCells(*row);
            // The cursor's own cell is not counted: from column 4 to a click on column 7, columns
            // 5, 6 and 7 give three steps.
            std::size_t x = first ? at.x + 1u : 0;
            if (!first)
                while (x < cells.size() && cells[x].semantic_content() != SemanticContent::input) ++x;
            for (; x < cells.size(); ++x) {
                if (!isInput(cells[x])) continue;
                ++count;
                if (last && x == pin.x) return {0, count};
            }
            if (!row->rowPtr()->wrap()) {
                // The end of the input: one step more past its last cell.
                if (onInput) ++count;
                break;
            }
            if (last) break;
        }
        return {0, count};
    }

    // Leftwards, back over the rows this one wrapped from.
    for (std::optional<Pin> row = at; row; row = row->up(1)) {
        const bool first = sameRow(*row, at);
        const bool last = sameRow(*row, pin);
        const std::span<Cell> cells = rowCells(*row);
        // The decrement in the condition makes the first cell visited the one left of the cursor:
        // from column 9 to a click on column 6, columns 8, 7 and 6 give three steps. On the rows
        // above, it starts at the last column.
        for (std::size_t x = first ? at.x : cells.size(); x-- > 0;) {
            if (!isInput(cells[x])) continue;
            ++count;
            if (last && x == pin.x) return {count, 0};
        }
        // A click on the prompt never matches an input cell, so the count covers all input to the
        // left and the cursor lands on the first typed character.
        if (last || !row->rowPtr()->wrap_continuation()) break;
    }
    return {count, 0};
}

}  // namespace quorrel
