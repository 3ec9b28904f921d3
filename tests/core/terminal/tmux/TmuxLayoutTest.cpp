// Window layout strings: checksums and the cell tree.

#include <gtest/gtest.h>

#include "TmuxTestSupport.h"
#include "terminal/tmux/TmuxLayout.h"

namespace quorrel::tmux {
namespace {

using namespace quorrel::tmux::testing;

TEST(TmuxLayout, SinglePane) {
    auto l = TmuxLayout::parse(singleLayout);
    ASSERT_TRUE(l) << errorName(l.error());
    EXPECT_EQ(l->width, 80u);
    EXPECT_EQ(l->height, 24u);
    ASSERT_TRUE(std::holds_alternative<TmuxLayout::Pane>(l->content));
    // A leaf cell reads width x height, x, y, pane id, so in "80x24,0,0,0" the id is the last 0.
    EXPECT_EQ(std::get<TmuxLayout::Pane>(l->content).id, 0u);
}

TEST(TmuxLayout, NestedSplitsKeepShapeAndOrder) {
    auto l = TmuxLayout::parse(nestedLayout);
    ASSERT_TRUE(l) << errorName(l.error());
    // Braces hold cells side by side and brackets hold stacked ones: 40 columns, a divider and 39
    // more fill the 80.
    const auto& top = std::get<TmuxLayout::Children>(l->content);
    EXPECT_EQ(top.split, TmuxLayout::Split::horizontal);
    ASSERT_EQ(top.cells.size(), 2u);
    EXPECT_EQ(std::get<TmuxLayout::Pane>(top.cells[0].content).id, 0u);
    const auto& right = std::get<TmuxLayout::Children>(top.cells[1].content);
    EXPECT_EQ(right.split, TmuxLayout::Split::vertical);
    ASSERT_EQ(right.cells.size(), 2u);
    // The upper pane takes rows 0 to 11 and the divider row 12, so the lower one starts at 13 and
    // its 11 rows end the 24.
    EXPECT_EQ(right.cells[1].y, 13u);
    EXPECT_EQ(right.cells[1].height, 11u);
    EXPECT_EQ(std::get<TmuxLayout::Pane>(right.cells[1].content).id, 2u);
}

TEST(TmuxLayout, Errors) {
    std::string flipped(nestedLayout);
    // Index 10 is the comma after "80x24", so the body becomes "80x2450,0{..." under the old sum:
    // the mismatch must be reported ahead of any syntax error.
    flipped[10] = '5';
    const struct {
        std::string text;
        TmuxError want;
    } cases[] = {
        {std::string(flipped), TmuxError::ChecksumMismatch},
        {"B25D,80x24,0,0,0", TmuxError::ChecksumMismatch},
        {"b25d", TmuxError::SyntaxError},
        {"b25d;80x24,0,0,0", TmuxError::SyntaxError},
        {withChecksum("80x24,0,0,0\n"), TmuxError::SyntaxError},
        {withChecksum("80x24,0,0,0 "), TmuxError::SyntaxError},
        {withChecksum("80x24,0,0{40x24,0,0,1]"), TmuxError::SyntaxError},
        {withChecksum("80x24,0,0{40x24,0,0,1"), TmuxError::SyntaxError},
        {withChecksum("80x24,0,0,"), TmuxError::SyntaxError},
        {withChecksum("80x24,0,0"), TmuxError::SyntaxError},
        {withChecksum("80y24,0,0,1"), TmuxError::SyntaxError},
        {withChecksum(std::string(200, '{')), TmuxError::SyntaxError},
    };
    for (const auto& c : cases) {
        auto l = TmuxLayout::parse(c.text);
        // Bodies built by withChecksum carry a matching sum, so their refusal comes from the
        // grammar.
        ASSERT_FALSE(l) << c.text;
        EXPECT_EQ(l.error(), c.want) << c.text;
    }
}

TEST(TmuxLayout, DeepNestingIsRefusedNotOverflowed) {
    std::string body = "1x1,0,0";
    // Each pass adds an opening brace in front and none is closed; parse must return an error at
    // 10,000 levels instead of exhausting the stack.
    for (int i = 0; i < 10000; ++i) body = "1x1,0,0{" + body;
    EXPECT_FALSE(TmuxLayout::parse(withChecksum(body)));
}

}  // namespace
}  // namespace quorrel::tmux
