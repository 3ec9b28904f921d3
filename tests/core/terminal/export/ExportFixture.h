#pragma once
// Helpers for export tests: terminals with content, styled printing and
// exports to strings.

#include <gtest/gtest.h>

#include <string>

#include "core/terminal/screen/TerminalFixture.h"
#include "terminal/export/TerminalFormatter.h"

namespace quorrel::testing {

inline FormatterOptions opts(FormatEmit emit, bool unwrap = false, bool trim = false) {
    FormatterOptions o;
    o.emit = emit;
    o.unwrap = unwrap;
    o.trim = trim;
    return o;
}

struct PageOut {
    std::string text;
    TrailingState trailing;
};

// Formats with `pf` (page filled in from the terminal's first active row when unset).
inline PageOut formatPage(Term& term, PageFormatter pf) {
    if (!pf.page) pf.page = &term.pinAt(0, 0).node->page();
    PageOut out;
    StringWriter w(out.text);
    auto r = pf.format(w);
    EXPECT_TRUE(r.has_value());
    EXPECT_TRUE(w.flush().has_value());
    if (r) out.trailing = *r;
    return out;
}

inline std::string formatScreen(Term& term, const FormatterOptions& o, std::optional<Selection> sel = std::nullopt,
                                PinMap* map = nullptr, TerminalFormatter::Extra extra = {}, bool content = true) {
    TerminalFormatter tf;
    tf.screen = &term.s();
    tf.options = o;
    tf.selection = sel;
    tf.pin_map = map;
    tf.extra = extra;
    tf.content = content;
    std::string out;
    StringWriter w(out);
    EXPECT_TRUE(tf.format(w).has_value());
    EXPECT_TRUE(w.flush().has_value());
    return out;
}

// Prints with `style` as the cursor's style.
inline void typeStyled(Term& term, const Style& style, std::string_view text) {
    term.cur().style = style;
    ASSERT_TRUE(term.s().syncCursorStyle().has_value());
    term.type(text);
    term.cur().style = Style{};
    ASSERT_TRUE(term.s().syncCursorStyle().has_value());
}

inline Style flagStyle(std::uint16_t flags) {
    Style s;
    s.flags = flags;
    return s;
}

}  // namespace quorrel::testing
