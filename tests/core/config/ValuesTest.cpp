/*
 * Sets single keys on a Config and checks the value grammar of each: which texts are accepted,
 * which error a bad one gives, and what ends up in the field. A table of key, text and expected
 * error covers the rejections, using a new Config per row. The later tests keep one Config over
 * several calls, so the order of their lines matters: they show whether a second value replaces,
 * extends or only partly changes the first. The comma splitter, the unescaper and durations are
 * also tested directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ConfigTestSupport.h"

using namespace quorrel;
using namespace quorrel::config;
using namespace quorrel::config::testing;
using ::testing::ElementsAre;

namespace {

// Starts from a new Config on every call, so list keys and partly applied values from one row
// cannot affect the next. An empty result means the value was accepted.
std::optional<ConfigError> errorOf(std::string_view key, OptText value) {
    Config c = fresh();
    auto r = set(c, key, value);
    if (r) return std::nullopt;
    return r.error();
}

}  // namespace

TEST(ValueGrammars, ErrorsByKey) {
    struct Case {
        std::string_view key;
        // No value at all, as when a key is given without =, differs from an empty text. Written
        // as {} in the rows below.
        OptText value;
        std::optional<ConfigError> error;
    };
    // Some rows differ by one detail. A comma before = is refused after a single code point but
    // accepted after a range. A palette index that is a number outside 0 to 255 overflows, while
    // "x" is simply invalid. Durations need a unit, even on a zero that follows another part. The
    // theme rows separate a wrong form from an unclosed quote, an unknown escape and an escape cut
    // off at the end.
    const Case cases[] = {
        {"font-synthetic-style", "no-bold", {}},
        {"font-synthetic-style", "no-bold,", ConfigError::InvalidValue},
        {"font-synthetic-style", "no-", ConfigError::InvalidValue},
        {"font-variation", "wght=700", {}},
        {"font-variation", "wgh=700", ConfigError::InvalidValue},
        {"font-variation", "wght", ConfigError::InvalidValue},
        {"font-codepoint-map", "U+E000-U+E0FF,U+F101=Symbols", {}},
        {"font-codepoint-map", "U+E0FF-U+E000=X", ConfigError::InvalidValue},
        {"font-codepoint-map", "u+E000=X", ConfigError::InvalidValue},
        {"font-codepoint-map", "U+E000,=X", ConfigError::InvalidValue},
        {"font-codepoint-map", "U+E000-U+E0FF,=X", {}},
        {"font-codepoint-map", "=X", {}},
        {"clipboard-codepoint-map", "U+2500-U+257F=+", {}},
        {"clipboard-codepoint-map", "U+00A0=U+", ConfigError::InvalidValue},
        {"clipboard-codepoint-map", "U+00A0=\xff", ConfigError::InvalidValue},
        {"adjust-cell-width", "word", ConfigError::InvalidFormat},
        {"adjust-cell-width", "0x10", ConfigError::InvalidFormat},
        {"theme", "light:A", ConfigError::InvalidValue},
        {"theme", "light=A,dark=B", ConfigError::InvalidValue},
        {"theme", "light:A,dusk:B", ConfigError::InvalidValue},
        {"theme", "light:\"A,dark:B", ConfigError::UnclosedQuote},
        {"theme", "light:A\\q,dark:B", ConfigError::IllegalEscape},
        {"theme", "light:A\\", ConfigError::UnfinishedEscape},
        {"theme", {}, ConfigError::ValueRequired},
        {"selection-word-chars", "\\q", ConfigError::InvalidValue},
        {"selection-word-chars", "ab\xe2\x94", ConfigError::InvalidValue},
        {"command", "   ", ConfigError::ValueRequired},
        {"env", "FOO", ConfigError::ValueRequired},
        {"input", "abc\\", ConfigError::InvalidString},
        {"input", "\\u{D800}", ConfigError::Utf8CannotEncodeSurrogateHalf},
        {"scrollback-limit-lines", "-1", ConfigError::InvalidValue},
        {"undo-timeout", "1m30", ConfigError::InvalidValue},
        {"undo-timeout", "500", ConfigError::InvalidValue},
        {"undo-timeout", "10 ms", ConfigError::InvalidValue},
        {"undo-timeout", "1h 0", ConfigError::InvalidValue},
        {"undo-timeout", "_5s", ConfigError::InvalidValue},
        {"undo-timeout", " \t", ConfigError::ValueRequired},
        {"selection-background", "neither", ConfigError::InvalidValue},
        {"palette", "256=#fff", ConfigError::Overflow},
        {"palette", "-1=#fff", ConfigError::Overflow},
        {"palette", "x=#fff", ConfigError::InvalidValue},
        {"palette", "1", ConfigError::InvalidValue},
        {"mouse-scroll-multiplier", "precision:2,foo", ConfigError::InvalidValue},
        {"background-blur", "300", ConfigError::InvalidValue},
        {"window-padding-x", "1,2,3", ConfigError::InvalidValue},
        {"window-decoration", "maybe", ConfigError::InvalidValue},
        {"quick-terminal-size", "50", ConfigError::MissingUnit},
        {"quick-terminal-size", "50%,500px,3px", ConfigError::TooManyArguments},
        {"quick-terminal-size", "-5%", ConfigError::InvalidValue},
        {"quick-terminal-size", "50%,", ConfigError::ValueRequired},
        {"macos-icon-screen-color", ",,", ConfigError::InvalidValue},
        {"macos-icon-screen-color", {}, ConfigError::ValueRequired},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(errorOf(tc.key, tc.value), tc.error) << tc.key << "=" << tc.value.value_or("<none>");
}

TEST(ValueGrammars, FlagSetsStartFromTheirDefaults) {
    Config c = fresh();
    ASSERT_TRUE(set(c, "font-synthetic-style", "no-bold"));
    // Starting from 0b111, no-bold clears the lowest bit and leaves 0b110.
    EXPECT_EQ(c.font_synthetic_style.bits, 0b110);
    ASSERT_TRUE(set(c, "font-synthetic-style", "false"));
    EXPECT_EQ(c.font_synthetic_style.bits, 0);
    ASSERT_TRUE(set(c, "font-synthetic-style", "true"));
    EXPECT_EQ(c.font_synthetic_style.bits, 0b111);
    ASSERT_TRUE(set(c, "shell-integration-features", "no-cursor"));
    // Had this built on the line before, the cursor bit would still be cleared. Each assignment
    // begins again from the start value, so flags to be combined must be given in one value.
    ASSERT_TRUE(set(c, "shell-integration-features", "sudo"));
    EXPECT_EQ(c.shell_integration_features.bits, 0b100111) << "the start value plus sudo, not the previous value";
    ASSERT_TRUE(set(c, "bell-features", " audio , no-title "));
    EXPECT_EQ(c.bell_features.bits, 0b0110);
}

TEST(ValueGrammars, FontValues) {
    Config c = fresh();
    ASSERT_TRUE(set(c, "font-variation", "wght = 700"));
    ASSERT_EQ(c.font_variation.list.size(), 1u);
    // The tag packs its four letters with the first one highest: w is 0x77, g 0x67, h 0x68 and t
    // 0x74. This is why a tag of three letters is refused in the table above.
    EXPECT_EQ(c.font_variation.list[0].axis, 0x77676874u);
    EXPECT_DOUBLE_EQ(c.font_variation.list[0].value, 700.0);

    // One value yields an entry per range, in the order written, and a single code point also
    // becomes an entry. Spaces and tabs around the dash, the comma and the = are ignored, but the
    // space inside the family name is kept.
    ASSERT_TRUE(set(c, "font-codepoint-map", "U+E000 - U+E0FF ,\tU+F101 = Symbols Nerd"));
    const auto& entries = c.font_codepoint_map.map.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, 0xE000u);
    EXPECT_EQ(entries[0].last, 0xE0FFu);
    EXPECT_EQ(entries[1].first, 0xF101u);
    EXPECT_EQ(entries[1].descriptor.family, "Symbols Nerd");
    // Comparing the data pointers, not the text, shows that both entries view the same string.
    EXPECT_EQ(entries[0].descriptor.family.data(), entries[1].descriptor.family.data()) << "one shared copy";

    // A failing range keeps the entries before it.
    EXPECT_FALSE(set(c, "font-codepoint-map", "U+1,U+3-U+2=Y"));
    EXPECT_EQ(c.font_codepoint_map.map.entries().size(), 3u);

    ASSERT_TRUE(set(c, "clipboard-codepoint-map", "U+00A0=U+0020"));
    ASSERT_TRUE(set(c, "clipboard-codepoint-map", "U+2500-U+257F=+"));
    // A replacement in U+ form is stored as a code point, and other text as text, so the variant
    // tells which one was written.
    EXPECT_EQ(std::get<std::uint32_t>(c.clipboard_codepoint_map.list[0].replacement), 0x20u);
    EXPECT_EQ(std::get<std::string_view>(c.clipboard_codepoint_map.list[1].replacement), "+");

    ASSERT_TRUE(set(c, "adjust-cell-width", "20%"));
    EXPECT_EQ(c.adjust_cell_width->kind, MetricModifier::Kind::percent);
    // A percentage is a change from the original size: 20% gives 1 + 0.20 = 1.2. For -150% the sum
    // is -0.5, which is held at 0 so that a size cannot turn negative. A number without % is
    // stored as an absolute amount.
    EXPECT_DOUBLE_EQ(c.adjust_cell_width->factor, 1.2);
    ASSERT_TRUE(set(c, "adjust-cell-height", "-150%"));
    EXPECT_DOUBLE_EQ(c.adjust_cell_height->factor, 0.0);
    ASSERT_TRUE(set(c, "adjust-font-baseline", "-2"));
    EXPECT_EQ(c.adjust_font_baseline->absolute, -2);

    ASSERT_TRUE(set(c, "font-style", "Heavy Oblique"));
    EXPECT_EQ(c.font_style.kind, FontStyleSetting::Kind::name);
    EXPECT_EQ(c.font_style.name, "Heavy Oblique");
}

TEST(ValueGrammars, ThemeAndWordChars) {
    Config c = fresh();
    // A single name fills both the light and the dark slot, so code that reads the theme need not
    // ask which form was used.
    ASSERT_TRUE(set(c, "theme", " Nord "));
    EXPECT_EQ(c.theme->light, "Nord");
    EXPECT_EQ(c.theme->dark, "Nord");
    // The quotes keep the comma from starting a third part and are then removed from the name.
    ASSERT_TRUE(set(c, "theme", "light:A,dark:\"B, with comma\""));
    EXPECT_EQ(c.theme->light, "A");
    EXPECT_EQ(c.theme->dark, "B, with comma");

    ASSERT_TRUE(set(c, "selection-word-chars", "\\t,\xe2\x94\x82"));
    // The leading 0 is not in the text; the parser puts it in front of the characters given. The
    // escape \t becomes 9, the comma is an ordinary character here with code 44, and the three
    // UTF-8 bytes form the single code point 0x2502.
    EXPECT_THAT(c.selection_word_chars.chars, ElementsAre(0u, 9u, 44u, 0x2502u));
}

TEST(ValueGrammars, CommaSplitter) {
    struct Case {
        std::string_view text;
        std::vector<std::string> items;
    };
    // Items come back as written, with quotes and escapes intact, so a consumer has to decode them
    // itself. An empty item before a comma is kept, but a comma at the end adds none. An escaped
    // quote does not open a quoted stretch, so the comma after it still splits.
    const Case cases[] = {
        {"", {}},
        {"a,b", {"a", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a"}},
        {"\"x,y\",z", {"\"x,y\"", "z"}},
        {"a\\\"b,c", {"a\\\"b", "c"}},
        {"\\x41,\\u{1F600}", {"\\x41", "\\u{1F600}"}},
    };
    for (const Case& tc : cases) {
        CommaSplitter split(tc.text);
        std::vector<std::string> got;
        while (true) {
            // The result has three states: an error, an item, or success without an item at the
            // end. The outer check must come first, since *item may be read only when there is no
            // error.
            auto item = split.next();
            ASSERT_TRUE(item.has_value()) << tc.text;
            if (!*item) break;
            got.emplace_back(**item);
        }
        EXPECT_EQ(got, tc.items) << tc.text;
    }
    // Code points end at 0x10FFFF, so this value is one too high. A comma is not an escapable
    // character, and \x needs two digits; running out of text after the first counts as unfinished
    // rather than illegal.
    CommaSplitter tooBig("\\u{110000}");
    EXPECT_EQ(tooBig.next().error(), ConfigError::IllegalEscape);
    CommaSplitter comma("a\\,b");
    EXPECT_EQ(comma.next().error(), ConfigError::IllegalEscape);
    CommaSplitter cut("\\x4");
    EXPECT_EQ(cut.next().error(), ConfigError::UnfinishedEscape);
}

TEST(ValueGrammars, CommandEnvInputAndDirectory) {
    Config c = fresh();
    ASSERT_TRUE(set(c, "command", "direct:/bin/echo hi"));
    EXPECT_EQ(c.command->kind, Command::Kind::direct);
    EXPECT_THAT(c.command->args, ElementsAre("/bin/echo", "hi"));
    // The direct form splits at every single space, so two spaces give an empty argument between a
    // and b. There is no shell to join or unquote the words.
    ASSERT_TRUE(set(c, "command", "direct:a  b"));
    EXPECT_THAT(c.command->args, ElementsAre("a", "", "b"));
    ASSERT_TRUE(set(c, "command", "shell:top"));
    EXPECT_EQ(c.command->kind, Command::Kind::shell);
    EXPECT_EQ(c.command->shell, "top");
    // The colon in host:22 is not taken for a prefix like direct: or shell:, so the whole trimmed
    // text becomes the command.
    ASSERT_TRUE(set(c, "initial-command", "  ssh host:22 "));
    EXPECT_EQ(c.initial_command->shell, "ssh host:22");

    std::string rendered;
    Command sh(c.arena());
    ASSERT_TRUE(Command::parse(sh, c.arena(), "sh"));
    sh.format(rendered);
    // Strings are rendered as lists of decimal byte values: s is 115 and h is 104. An empty
    // argument shows up as an empty pair of braces.
    EXPECT_EQ(rendered, ".{ .shell = { 115, 104 } }");
    rendered.clear();
    ASSERT_TRUE(Command::parse(sh, c.arena(), "direct:a  b"));
    sh.format(rendered);
    EXPECT_EQ(rendered, ".{ .direct = { { 97 }, {  }, { 98 } } }");

    ASSERT_TRUE(set(c, "env", " FOO = bar "));
    ASSERT_TRUE(set(c, "env", "BAZ=1"));
    // A repeated name replaces the value in place. A name with nothing after the = removes its
    // entry, so BAZ moves up to index 0.
    ASSERT_TRUE(set(c, "env", "FOO=again"));
    ASSERT_EQ(c.env.entries.size(), 2u);
    EXPECT_EQ(c.env.entries[0].first, "FOO");
    EXPECT_EQ(c.env.entries[0].second, "again") << "an existing key keeps its place";
    ASSERT_TRUE(set(c, "env", "FOO="));
    ASSERT_EQ(c.env.entries.size(), 1u);
    EXPECT_EQ(c.env.entries[0].first, "BAZ");

    ASSERT_TRUE(set(c, "input", "raw:hello"));
    ASSERT_TRUE(set(c, "input", "path:/tmp/x"));
    // The C++ literal holds a backslash, x, 4 and 1. Parsing refuses a broken escape, as the table
    // above shows, yet stores a good one undecoded, so whoever writes the text must unescape it.
    ASSERT_TRUE(set(c, "input", "plain\\x41"));
    ASSERT_EQ(c.input.list.size(), 3u);
    EXPECT_EQ(c.input.list[0].text, "hello");
    EXPECT_EQ(c.input.list[1].kind, RepeatableInput::Entry::Kind::path);
    EXPECT_EQ(c.input.list[1].text, "/tmp/x");
    EXPECT_EQ(c.input.list[2].text, "plain\\x41") << "escapes stay until the text is written";

    struct Wd {
        std::string_view text;
        WorkingDirectory::Kind kind;
        std::string_view path;
    };
    // Blanks are trimmed and quotes removed before the keywords are compared, so "home" in quotes
    // is still the keyword and not a directory of that name. A ~ remains as written, because
    // expanding it is a separate step.
    for (const Wd& w :
         {Wd{"home", WorkingDirectory::Kind::home, ""}, Wd{"inherit", WorkingDirectory::Kind::inherit, ""},
          Wd{"\"home\"", WorkingDirectory::Kind::home, ""}, Wd{"~", WorkingDirectory::Kind::path, "~"},
          Wd{" \"/a b/c\" ", WorkingDirectory::Kind::path, "/a b/c"}}) {
        ASSERT_TRUE(set(c, "working-directory", w.text)) << w.text;
        EXPECT_EQ(c.working_directory->kind, w.kind) << w.text;
        EXPECT_EQ(c.working_directory->path, w.path) << w.text;
    }
}

TEST(ValueGrammars, UnescapeString) {
    // One small buffer takes each result, so a result is compared before the next call writes
    // there.
    char buf[16];
    auto r = unescapeString(buf, "\\x41");
    ASSERT_TRUE(r);
    EXPECT_EQ(std::string_view(r->data(), r->size()), "A");
    r = unescapeString(buf, "\\u{E9}\\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(std::string_view(r->data(), r->size()), "\xc3\xa9\n");
    // A span of one byte cannot hold "ab". The call reports OutOfMemory rather than returning a
    // shortened result.
    r = unescapeString(std::span<char>(buf, 1), "ab");
    EXPECT_EQ(r.error(), ConfigError::OutOfMemory);
    r = unescapeString(buf, "\\xff");
    ASSERT_TRUE(r);
    // Plain char may be signed, in which case the byte would compare as -1 and not as 0xFF.
    EXPECT_EQ(static_cast<unsigned char>((*r)[0]), 0xFFu) << "a hex escape writes its byte as is";
}

TEST(ValueGrammars, LimitsAndDurations) {
    Config c = fresh();
    // Limits accept a hexadecimal prefix: 0x100 is 256. The word unlimited is stored as the
    // largest 64-bit value, so no separate flag is needed.
    ASSERT_TRUE(set(c, "scrollback-limit-lines", "0x100"));
    EXPECT_EQ(c.scrollback_limit_lines.value, 256u);
    ASSERT_TRUE(set(c, "scrollback-limit-lines", "unlimited"));
    EXPECT_EQ(c.scrollback_limit_lines.value, UINT64_MAX);

    struct Case {
        std::string_view text;
        std::uint64_t ns;
    };
    // Parts add up: 1h30m is 3600 + 1800 = 5400 seconds. A year counts as 365 days, or 31,536,000
    // seconds. A thousand of them would be about 3.15e19 ns, above the 64-bit limit of about
    // 1.84e19, so the result stops at the maximum instead of wrapping. A lone 0 is the one number
    // that needs no unit.
    for (const Case& tc :
         {Case{"5s", 5'000'000'000ull}, Case{"1h30m", 5'400'000'000'000ull}, Case{" 1h  30m ", 5'400'000'000'000ull},
          Case{"0", 0}, Case{"2ms", 2'000'000ull}, Case{"3\xC2\xB5s", 3'000ull}, Case{"3us", 3'000ull},
          Case{"1y", 31'536'000'000'000'000ull}, Case{"1000y", UINT64_MAX}}) {
        ASSERT_TRUE(set(c, "undo-timeout", tc.text)) << tc.text;
        EXPECT_EQ(c.undo_timeout.ns, tc.ns) << tc.text;
    }
    // Formatting puts a space between parts and leaves out zero ones, so a zero duration gives an
    // empty string.
    EXPECT_EQ(Duration{5'400'000'000'000ull}.formatted(), "1h 30m");
    EXPECT_EQ(Duration{1'500}.formatted(), "1\xC2\xB5s 500ns");
    EXPECT_EQ(Duration{0}.formatted(), "");
}

TEST(ValueGrammars, ColourWindowAndPointerValues) {
    Config c = fresh();
    ASSERT_TRUE(set(c, "selection-background", "cell-foreground"));
    EXPECT_EQ(c.selection_background->kind, TerminalColor::Kind::cell_foreground);
    ASSERT_TRUE(set(c, "selection-background", "#102030"));
    EXPECT_EQ(c.selection_background->rgb, (RGB{0x10, 0x20, 0x30}));
    ASSERT_TRUE(set(c, "bold-color", "bright"));
    EXPECT_EQ(c.bold_color->kind, BoldColor::Kind::bright);

    ASSERT_TRUE(set(c, "palette", "0x0f=#010203"));
    EXPECT_EQ(c.palette.colors[15], (RGB{1, 2, 3}));
    // The mask marks only entries the user has set, which keeps them apart from defaults. Entry 14
    // still has its default colour and its bit stays clear.
    EXPECT_TRUE(c.palette.mask.test(15));
    EXPECT_EQ(c.palette.mask.count(), 1u);
    EXPECT_EQ(c.palette.colors[14], (RGB{0x70, 0xC0, 0xB1}));

    // A bare number sets both fields, a named part changes just its own, and a named part without
    // a number returns that field to its default of 3. The checks depend on this order.
    ASSERT_TRUE(set(c, "mouse-scroll-multiplier", "2"));
    EXPECT_DOUBLE_EQ(c.mouse_scroll_multiplier.precision, 2.0);
    EXPECT_DOUBLE_EQ(c.mouse_scroll_multiplier.discrete, 2.0);
    ASSERT_TRUE(set(c, "mouse-scroll-multiplier", "precision:0.5"));
    EXPECT_DOUBLE_EQ(c.mouse_scroll_multiplier.precision, 0.5);
    EXPECT_DOUBLE_EQ(c.mouse_scroll_multiplier.discrete, 2.0);
    ASSERT_TRUE(set(c, "mouse-scroll-multiplier", "discrete:"));
    EXPECT_DOUBLE_EQ(c.mouse_scroll_multiplier.discrete, 3.0);

    ASSERT_TRUE(set(c, "background-blur", "20"));
    EXPECT_EQ(c.background_blur.kind, BackgroundBlur::Kind::radius);
    EXPECT_EQ(c.background_blur.radius, 20);
    // A key without a value switches the blur on, and the radius set just before no longer decides
    // the kind.
    ASSERT_TRUE(set(c, "background-blur", std::nullopt));
    EXPECT_EQ(c.background_blur.kind, BackgroundBlur::Kind::true_);
    ASSERT_TRUE(set(c, "background-blur", "macos-glass-clear"));
    EXPECT_EQ(c.background_blur.kind, BackgroundBlur::Kind::macos_glass_clear);

    // One number serves both sides; a pair sets them separately, with blanks allowed after the
    // comma.
    ASSERT_TRUE(set(c, "window-padding-x", "4"));
    EXPECT_EQ(c.window_padding_x.first, 4u);
    EXPECT_EQ(c.window_padding_x.second, 4u);
    ASSERT_TRUE(set(c, "window-padding-x", "4, 8"));
    EXPECT_EQ(c.window_padding_x.second, 8u);
    ASSERT_TRUE(set(c, "window-decoration", "false"));
    EXPECT_EQ(c.window_decoration.value, WindowDecoration::Value::none);

    ASSERT_TRUE(set(c, "quick-terminal-size", "50%,500px"));
    EXPECT_FLOAT_EQ(c.quick_terminal_size.primary.percent, 50.f);
    EXPECT_EQ(c.quick_terminal_size.secondary.unit, QuickTerminalSize::Size::Unit::pixels);
    EXPECT_EQ(c.quick_terminal_size.secondary.pixels, 500u);

    std::string sixtyFour, sixtyFive;
    for (int i = 0; i < 64; ++i) sixtyFour += "#000000,";
    sixtyFive = sixtyFour + "#ffffff";
    // The text already ends in a comma, so three commas follow the last colour. The empty items
    // are skipped and do not count towards the limit of 64, while a real 65th colour is refused.
    ASSERT_TRUE(set(c, "macos-icon-screen-color", sixtyFour + ",,"));
    EXPECT_EQ(c.macos_icon_screen_color->colors.size(), 64u);
    EXPECT_EQ(c.macos_icon_screen_color->colors2.size(), 64u);
    EXPECT_EQ(set(c, "macos-icon-screen-color", sixtyFive).error(), ConfigError::InvalidValue);
}
