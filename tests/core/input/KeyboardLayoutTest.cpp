/*
 * Pins how a layout name from the host becomes a layout kind, how a KeyboardLayout remembers what
 * its source told it, and how that kind decides the meaning of alt. Sources are callables
 * returning an optional name, so a test can play a host that has no answer yet. The resulting
 * layouts are then passed to resolveOptionAsAlt and keyTranslationMods.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "input/KeyboardLayout.h"
#include "support/core/LogCapture.h"

namespace quorrel::input {
namespace {

TEST(KeyboardLayout, NamesCompareWhole) {
    EXPECT_EQ(keyboardLayoutKind("us"), KeyboardLayoutKind::us);
    EXPECT_EQ(keyboardLayoutKind("us(intl)"), KeyboardLayoutKind::us_international);
    EXPECT_EQ(keyboardLayoutKind("*"), KeyboardLayoutKind::any_xkb);
    // A prefix match would accept "usx", and one that ignored case would accept "US"; both must
    // stay unknown.
    for (const char* other : {"us(dvorak)", "usx", "de", "", "US", "**"})
        EXPECT_EQ(keyboardLayoutKind(other), std::nullopt) << other;
}

TEST(KeyboardLayout, WarnsUntilTheHostTellsThenKeepsTheFirstLayout) {
    testsupport::LogCapture logs;
    std::optional<std::string> current;
    KeyboardLayout layout;
    // The lambda captures current by reference, so assigning to it later changes the host's answer
    // without another setSource.
    layout.setSource([&] { return current; });
    EXPECT_EQ(layout.load(), std::nullopt);
    EXPECT_EQ(layout.load(), std::nullopt);
    const auto warnings = logs.stderrLines();
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& l) {
                                return l.find("error initializing keymap err=error.GetInputSourceFailed") !=
                                       std::string::npos;
                            }),
              2);

    current = "us";
    EXPECT_EQ(layout.load(), KeyboardLayoutKind::us);
    // "de" has no kind, so asking the source again would give nullopt here; getting us shows that
    // the first success is kept.
    current = "de";
    EXPECT_EQ(layout.load(), KeyboardLayoutKind::us);
}

TEST(KeyboardLayout, OptionAsAltResolution) {
    KeyboardLayout us;
    us.setSource([] { return std::optional<std::string>("us"); });
    KeyboardLayout de;
    de.setSource([] { return std::optional<std::string>("de"); });
    const InputMods alt{InputMods::alt};

    EXPECT_EQ(resolveOptionAsAlt(OptionAsAlt::left, alt, de), OptionAsAlt::left);
    // With no option set the layout decides: us gives true_, while de, which has no kind, gives
    // false_.
    EXPECT_EQ(resolveOptionAsAlt(std::nullopt, alt, us), OptionAsAlt::true_);
    EXPECT_EQ(resolveOptionAsAlt(std::nullopt, alt, de), OptionAsAlt::false_);
    EXPECT_EQ(resolveOptionAsAlt(OptionAsAlt::false_, alt, us), OptionAsAlt::false_);
    KeyboardLayout platform;
    platform.setSource(platformKeyboardLayoutSource());
    // Linux keyboards are XKB's: alt there never produces characters, AltGr does.
    EXPECT_EQ(resolveOptionAsAlt(std::nullopt, alt, platform), OptionAsAlt::true_);
    EXPECT_EQ(platform.load(), KeyboardLayoutKind::any_xkb);
    KeyboardLayout untouched;
    EXPECT_EQ(resolveOptionAsAlt(std::nullopt, InputMods{}, untouched), OptionAsAlt::false_);
    EXPECT_FALSE(untouched.loaded());  // the layout is only asked while alt is held

    EXPECT_EQ(keyTranslationMods(std::nullopt, InputMods{InputMods::alt | InputMods::shift}, us).bits,
              InputMods::shift);
    EXPECT_EQ(keyTranslationMods(std::nullopt, alt, de).bits, InputMods::alt);
    // Without the right_alt bit the held key counts as the left one, so the option right leaves
    // alt in place; with the bit set, the next case strips both bits.
    EXPECT_EQ(keyTranslationMods(OptionAsAlt::right, alt, us).bits, InputMods::alt);
    EXPECT_EQ(keyTranslationMods(OptionAsAlt::right, InputMods{InputMods::alt | InputMods::right_alt}, us).bits, 0);
}

}  // namespace
}  // namespace quorrel::input
