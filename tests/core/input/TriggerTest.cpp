/*
 * Covers the text side of key bindings: parsing a single trigger, accepting or refusing sequences
 * joined by ">", and mapping physical keys to the character they carry on the base layout.
 * Failures are reported as nullopt or false.
 */
#include <gtest/gtest.h>

#include "core/input/ModShorthands.h"
#include "input/Binding.h"
#include "input/KeyEvent.h"

namespace quorrel::input {
namespace {

using namespace mod_shorthands;

// Forms beyond those the configuration tests cover.
TEST(Triggers, MoreTextForms) {
    // Some pairs are easy to confuse. "A" stays a capital and does not turn into shift plus a.
    // "ctrl+" parses, as an unidentified key with ctrl. caps_lock before a plus is a modifier,
    // while CapsLock alone is a key.
    const struct {
        const char* text;
        std::optional<Trigger> expected;
    } cases[] = {
        {"ctrl+shift+a", Trigger::unicode('a', C | S)},
        {"A", Trigger::unicode('A')},
        {"physical:apostrophe", Trigger::physical(Key::quote)},
        {"f1", Trigger::physical(Key::f1)},
        {"ctrl+", Trigger::physical(Key::unidentified, C)},
        {"caps_lock+a", Trigger::unicode('a', InputMods::caps_lock)},
        {"CapsLock", Trigger::physical(Key::caps_lock)},
        {"Escape", Trigger::physical(Key::escape)},
        {"escape", Trigger::physical(Key::escape)},
        {"ArrowUp", Trigger::physical(Key::arrow_up)},
        {"AudioVolumeUp", Trigger::physical(Key::audio_volume_up)},
        {"kp_enter", Trigger::physical(Key::numpad_enter)},
        {"physical:plus", std::nullopt},
        {"nonsense", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseTrigger(c.text), c.expected) << c.text;

    // A catch-all names no key but keeps its modifiers, so kind and mods are compared separately.
    const auto catchAll = parseTrigger("shift+catch_all");
    ASSERT_TRUE(catchAll);
    EXPECT_EQ(catchAll->kind, Trigger::Kind::catch_all);
    EXPECT_EQ(catchAll->mods.bits, S);
}

TEST(Triggers, SequencesInBindingText) {
    BindingSet set;
    EXPECT_TRUE(set.parseAndPut("ctrl+a>b=new_tab"));
    // An empty step is refused wherever it stands: in the middle, at the end, at the start or as
    // the whole trigger. The last case shows that the all: prefix cannot be combined with a
    // sequence.
    for (const char* bad : {"a>>b=new_tab", "ctrl+a>=new_tab", ">a=new_tab", "=new_tab", "all:a>b=new_tab"})
        EXPECT_FALSE(set.parseAndPut(bad)) << bad;
}

TEST(Triggers, BaseLayoutCodepoints) {
    EXPECT_EQ(keyCodepoint(Key::key_q), 'q');
    EXPECT_EQ(keyCodepoint(Key::digit_0), '0');
    EXPECT_EQ(keyCodepoint(Key::numpad_9), '9');
    EXPECT_EQ(keyCodepoint(Key::backquote), 0x60u);
    EXPECT_EQ(keyCodepoint(Key::numpad_multiply), '*');
    EXPECT_EQ(keyCodepoint(Key::tab), 0x09u);
    // Tab yields its control character 0x09, but enter, escape and backspace yield nothing, so
    // callers cannot expect a codepoint from every key that has an ASCII code.
    for (Key k : {Key::enter, Key::escape, Key::backspace, Key::f1, Key::intl_ro})
        EXPECT_EQ(keyCodepoint(k), std::nullopt) << keyName(k);
}

}  // namespace
}  // namespace quorrel::input
