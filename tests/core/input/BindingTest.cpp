/*
 * Checks how binding text becomes lookups: strings are parsed into a BindingSet, which is then
 * queried by trigger, or by action through its reverse map. Sequences nest one set inside another,
 * and a later "chain" line extends the binding added last, so the order of the parseAndPut calls
 * matters. Modifier names for key remaps are parsed separately.
 */
#include <gtest/gtest.h>

#include "input/Binding.h"

namespace quorrel::input {
namespace {

constexpr std::uint16_t C = InputMods::ctrl;

TEST(BindingActions, NumberForms) {
    // Underscores may separate digits, so "1_0" reads as 10. A negative zero loses its sign when
    // it is formatted again.
    const auto resize = BindingAction::parse("resize_split:left,1_0");
    ASSERT_TRUE(resize);
    EXPECT_EQ(resize->amount, 10);
    EXPECT_EQ(BindingAction::parse("goto_tab:-0")->formatted(), "goto_tab:0");
}

TEST(BindingSets, EqualsKeyAndCaseFolding) {
    BindingSet set;
    // The first '=' is the key itself and the second separates trigger from action.
    ASSERT_TRUE(set.parseAndPut("ctrl+==reset_font_size"));
    EXPECT_NE(set.get(Trigger::unicode('=', C)), nullptr);

    ASSERT_TRUE(set.parseAndPut("ctrl+A=new_tab"));
    ASSERT_TRUE(set.parseAndPut("ctrl+a=close_tab"));
    // "A" was folded to "a", so both lines name one trigger and the later action replaced the
    // earlier. Caps lock is ignored too and finds the same entry.
    const auto* v = set.get(Trigger::unicode('a', C));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::get<Leaf>(*v).action.tag, ActionTag::close_tab);
    EXPECT_NE(set.get(Trigger::unicode('a', C | InputMods::caps_lock)), v);
}

TEST(BindingSets, ReverseMapFollowsRemovals) {
    BindingSet set;
    ASSERT_TRUE(set.parseAndPut("a=new_tab"));
    ASSERT_TRUE(set.parseAndPut("b=new_tab"));
    const auto newTab = *BindingAction::parse("new_tab");
    // The newest trigger wins; once it is unbound, the older one takes over again.
    EXPECT_EQ(set.triggerFor(newTab), Trigger::unicode('b'));
    ASSERT_TRUE(set.parseAndPut("b=unbind"));
    EXPECT_EQ(set.triggerFor(newTab), Trigger::unicode('a'));
}

// A chain reaches the last binding after the set has moved, at the root and
// inside a sequence.
TEST(BindingSets, ChainsSurviveAMove) {
    for (const char* first : {"a=new_tab", "x>y>a=new_tab"}) {
        BindingSet built;
        ASSERT_TRUE(built.parseAndPut(first));
        BindingSet set = std::move(built);
        ASSERT_TRUE(set.parseAndPut("chain=close_tab")) << first;
        const BindingSet* holder = &set;
        // Follows x, then y, down to the nested set that holds the final "a".
        if (std::string_view(first).starts_with("x"))
            holder =
                std::get<Leader>(*std::get<Leader>(*set.get(Trigger::unicode('x'))).set->get(Trigger::unicode('y')))
                    .set.get();
        const auto* chained = std::get_if<ChainedLeaf>(holder->get(Trigger::unicode('a')));
        ASSERT_NE(chained, nullptr) << first;
        EXPECT_EQ(chained->actions.size(), 2u);
    }
}

TEST(KeyRemaps, ModifierNames) {
    const auto r = KeyRemap::parseModifier("right_cmd");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->mod, RemapModifier::Mod::super);
    EXPECT_TRUE(r->sideGiven && r->right);
    EXPECT_FALSE(KeyRemap::parseModifier("hyper"));
}

}  // namespace
}  // namespace quorrel::input
