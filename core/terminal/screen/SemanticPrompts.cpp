// OSC 133 prompt marks: the row marks, the cursor's semantic content and the
// two settings a shell announces with them.

#include <optional>
#include <string_view>

#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

enum class PromptKind : std::uint8_t { initial = 0, right = 1, continuation = 2, secondary = 3 };

// The value of the first entry with `key`, if any.
std::optional<std::string_view> option(std::string_view options, std::string_view key) noexcept {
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

} // namespace

std::expected<void, Error> Terminal::freshLine() noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
    const std::uint16_t home = c.x < scrolling_region.left ? 0 : scrolling_region.left;
    if (c.x == home) return {};
    c.pending_wrap = false;
    s.cursorHorizontalAbsolute(modes.is<Mode::origin>() ? scrolling_region.left : home);
    return index();
}

std::expected<void, Error> Terminal::applyPromptMark(const PromptMark& mark) noexcept {
    Screen& s = screen();
    Cursor& c = s.cursor;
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
        if (auto redraw = redrawOption(mark.options)) flags.setPromptRedraw(*redraw);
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
        s.prompt_clear_input_cells = 0;
        s.prompt_clear_state = PromptClearState::none;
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

} // namespace quorrel
