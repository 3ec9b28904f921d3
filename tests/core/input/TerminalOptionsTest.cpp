/*
 * Checks that keyEncoderOptions copies a terminal's current modes, flags and kitty keyboard state
 * into the encoder's options, and that the encoder then acts on them. The options are a snapshot,
 * so they must be taken again after the terminal changes.
 */
#include <gtest/gtest.h>

#include "input/KeyEncoder.h"
#include "terminal/screen/Terminal.h"

namespace quorrel::input {
namespace {

// The options follow the terminal's modes; the defaults give the legacy
// encoding with 1035 and 1036 on.
TEST(KeyEncoderOptionsFromTerminal, FollowTheModes) {
    Terminal term;
    Terminal::Options o;
    o.cols = 10;
    o.rows = 3;
    ASSERT_TRUE(term.init({}, std::pmr::get_default_resource(), o));

    auto opts = keyEncoderOptions(term, OptionAsAlt::left);
    EXPECT_EQ(opts.option_as_alt, OptionAsAlt::left);
    // One combined check: if any of these four were on, the whole expression would be true and
    // fail.
    EXPECT_FALSE(opts.cursor_keys || opts.keypad_keys || opts.backarrow_sends_bs || opts.modify_other_keys_2);
    EXPECT_TRUE(opts.ignore_keypad_with_numlock);
    EXPECT_TRUE(opts.alt_esc_prefix);
    EXPECT_EQ(opts.kitty_flags.bits, 0);

    term.modes.set(Mode::cursor_keys, true);
    term.modes.set(Mode::keypad_keys, true);
    term.modes.set(Mode::backarrow_sends_bs, true);
    term.modes.set(Mode::numlock_keypad, false);
    term.flags.setModifyOtherKeys2(true);
    term.kittyKeyboardPush(3);
    opts = keyEncoderOptions(term, OptionAsAlt::true_);
    EXPECT_TRUE(opts.cursor_keys && opts.keypad_keys && opts.backarrow_sends_bs && opts.modify_other_keys_2);
    EXPECT_FALSE(opts.ignore_keypad_with_numlock);
    EXPECT_EQ(opts.kitty_flags.bits, 3);

    KeyEvent up;
    up.key = Key::arrow_up;
    // With kitty flags 3 the arrow carries its modifiers and event type: 1 for no modifiers, then
    // :1 for a press.
    EXPECT_EQ(KeyEncoder::encodeToBytes(up, opts), "\x1b[1;1:1A");
    // The pop brings the flags back to 0, but opts still holds 3. Fresh options are needed to see
    // the legacy form, which is ESC O A because cursor_keys is still on.
    term.kittyKeyboardPop(1);
    EXPECT_EQ(KeyEncoder::encodeToBytes(up, keyEncoderOptions(term, OptionAsAlt::true_)), "\x1bOA");
}

}  // namespace
}  // namespace quorrel::input
