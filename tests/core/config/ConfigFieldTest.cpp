/*
 * Drives the configuration record through its text interface: fresh gives a record at its
 * defaults, and set applies one key and value and returns either success or a typed error. The
 * tests pin the default record, the accepted and refused spellings, what is stored, and that a
 * refused value changes nothing. Two kinds of missing value run through them: no value at all
 * (nullopt), which some fields refuse and others read as a choice, and an empty string, which
 * resets a field.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ConfigTestSupport.h"

using namespace quorrel;
using namespace quorrel::config;
using namespace quorrel::config::testing;

namespace quorrel::config::testing {
// Declared here by hand, so the namespace and parameter types must follow the definition. The
// tests expect text without a link to give an optional that holds an empty string, not nullopt.
std::optional<std::string> onigFirstMatch(std::string_view pattern, std::string_view text);
}

TEST(ConfigDefaults, RecordStartsAtTheTableDefaults) {
    Config c = fresh();
    // The number of keys and the first and last names are pinned, so adding, removing or moving a
    // key at either end means updating these three checks.
    EXPECT_EQ(Config::keyNames().size(), 209u);
    EXPECT_EQ(Config::keyNames().front(), "language");
    EXPECT_EQ(Config::keyNames().back(), "auto-update-channel");
    EXPECT_FLOAT_EQ(c.font_size, 13.0f);
    EXPECT_EQ(c.term, "xterm-quorrel");
    EXPECT_EQ(c.background, (RGB{0x28, 0x2C, 0x34}));
    EXPECT_EQ(c.font_thicken_strength, 255);
    EXPECT_EQ(c.scrollback_limit_lines.value, Limit::unlimited);
    EXPECT_EQ(c.notify_on_command_finish_after.ns, 5'000'000'000ull);
    EXPECT_EQ(c.gtk_quick_terminal_namespace, std::optional<std::string_view>("quorrel-quick-terminal"));
    // The flag sets are compared as raw bits, so reordering the flags fails here even if the same
    // ones are on.
    EXPECT_EQ(c.shell_integration_features.bits, 0b100101);
    EXPECT_EQ(c.freetype_load_flags.bits, 0b11001);
    EXPECT_EQ(c.selection_word_chars.chars.size(), 20u);
    EXPECT_EQ(c.selection_word_chars.chars[5], 0x2502u);
    EXPECT_EQ(c.palette.colors[0], (RGB{0x1D, 0x1F, 0x21}));
    // The colour cube starts at 16 and counts 36 · r + 6 · g + b. A non-zero step n has level 55 +
    // 40 · n, so steps 1, 2, 5 give 95, 135, 255 at index 69.
    EXPECT_EQ(c.palette.colors[16 + 36 * 1 + 6 * 2 + 5], (RGB{95, 135, 255}));
    // The grey ramp starts at 232 with level 8 + 10 · n, so n = 3 gives 38.
    EXPECT_EQ(c.palette.colors[232 + 3], (RGB{38, 38, 38}));
    EXPECT_TRUE(c.palette.mask.none());
    ASSERT_EQ(c.link.list.size(), 1u);
    EXPECT_EQ(c.link.list[0].highlight.kind, LinkHighlightKind::hoverMods);
    EXPECT_EQ(c.link.list[0].highlight.mods, 8);
    EXPECT_EQ(c.keybind.root.size(), 94u);
    EXPECT_EQ(c.command_palette_entry.entries.size(), 91u);
    EXPECT_EQ(c.command_palette_entry.records.size(), 91u);
    EXPECT_TRUE(c._diagnostics.empty());
    EXPECT_TRUE(c._replay_steps.empty());
    EXPECT_EQ(c._conditional_set, 0);
    // os is an index into osNames(), and the expected name ties this check to Linux.
    EXPECT_EQ(osNames()[c._conditional_state.os], "linux");
}

TEST(ConfigDefaults, DefaultLinkRegexCompilesWithLookaround) {
    // An edit to the pattern that changes its length has to update this number too.
    ASSERT_EQ(defaultLinkRegex.size(), 672u);
    // The match keeps the query but stops before the comma that follows the URL in the sentence.
    EXPECT_EQ(onigFirstMatch(defaultLinkRegex, "see https://example.com/a?b=1, then"), "https://example.com/a?b=1");
    EXPECT_EQ(onigFirstMatch(defaultLinkRegex, "open ./src/main.cpp now"), "./src/main.cpp");
    EXPECT_EQ(onigFirstMatch(defaultLinkRegex, "nothing here"), "");
    EXPECT_EQ(onigFirstMatch(defaultLinkRegex, "edit src/config/Values.cpp"), "src/config/Values.cpp");
    // Right after "$" or "$1" a bare relative path is not a link.
    EXPECT_EQ(onigFirstMatch(defaultLinkRegex, "$dir/a.txt"), "$dir/a.txt");
    // A search also tries later start positions, so an empty result means that a tail such as
    // a/b.c is refused as well.
    EXPECT_EQ(onigFirstMatch(defaultLinkRegex, "x$1a/b.c"), "");
}

TEST(ConfigDefaults, OutOfMemoryLeavesNothingBehind) {
    // An upstream that gives out a few blocks and then refuses.
    struct Limited : std::pmr::memory_resource {
        // A budget in bytes that is only ever spent: freeing a block does not add to it, so once a
        // request is refused, one of that size stays refused.
        std::size_t left;
        // Blocks handed out and not yet returned; zero at the end means that nothing leaked.
        std::size_t live = 0;
        explicit Limited(std::size_t n) : left(n) {}
        void* do_allocate(std::size_t n, std::size_t a) override {
            // The refusal comes before either counter changes, so live counts just the blocks that
            // were really given out.
            if (n > left) throw std::bad_alloc();
            left -= n;
            ++live;
            return std::pmr::new_delete_resource()->allocate(n, a);
        }
        void do_deallocate(void* p, std::size_t n, std::size_t a) override {
            --live;
            std::pmr::new_delete_resource()->deallocate(p, n, a);
        }
        // Equality is identity, because a block has to return to the instance whose live counter
        // it raised.
        bool do_is_equal(const memory_resource& o) const noexcept override { return this == &o; }
    };
    // 4096 bytes are too few for the default record, so building it fails and the exception has to
    // come back as an error value.
    Limited tiny(4096);
    auto c = Config::makeDefault(&tiny);
    ASSERT_FALSE(c.has_value());
    EXPECT_EQ(c.error(), ConfigError::OutOfMemory);
    // c is still in scope here, so whatever was built before the failure must have been released
    // inside makeDefault and not by a later destructor.
    EXPECT_EQ(tiny.live, 0u);
}

TEST(ConfigFields, ScalarValuesParseWithTypedErrors) {
    struct Case {
        std::string_view key;
        // nullopt stands for a key written without a value, which is a different case from an
        // empty string.
        OptText value;
        // Empty means that the value must be accepted.
        std::optional<ConfigError> error;
    };
    // Names and values match exactly, with no trimming and no folding of case. Plain flags take
    // "T" but not "True", while mouse-shift-capture has its own words and refuses "t". Numbers may
    // carry a base prefix, which needs at least one digit after it, and underscores between digits
    // but not in front. Range is checked too: 256 does not fit font-thicken-strength, and
    // window-height refuses -1 but takes -0.
    const Case cases[] = {
        {"font-size", "14.5", {}},
        {"font-size", "abc", ConfigError::InvalidValue},
        {"font-size", "inf", ConfigError::InvalidValue},
        {"font-thicken", "True", ConfigError::InvalidValue},
        {"font-thicken", " true", ConfigError::InvalidValue},
        {"font-thicken", "T", {}},
        {"cursor-style", "Block", ConfigError::InvalidValue},
        {"cursor-style", "block ", ConfigError::InvalidValue},
        {"cursor-style", "block_hollow", {}},
        {"Font-Size", "1", ConfigError::InvalidField},
        {"font-sise", "1", ConfigError::InvalidField},
        {"_arena", "1", ConfigError::InvalidField},
        {"window-position-x", "-20", {}},
        {"window-height", "-1", ConfigError::InvalidValue},
        {"window-height", "-0", {}},
        {"font-thicken-strength", "256", ConfigError::InvalidValue},
        {"font-thicken-strength", "1_0", {}},
        {"font-thicken-strength", "_10", ConfigError::InvalidValue},
        {"image-storage-limit", "0x100", {}},
        {"image-storage-limit", "0b", ConfigError::InvalidValue},
        {"abnormal-command-exit-runtime", "0o17", {}},
        {"link", "x", ConfigError::NotImplemented},
        {"link", {}, ConfigError::NotImplemented},
        {"mouse-shift-capture", "t", ConfigError::InvalidValue},
        {"mouse-shift-capture", "true", {}},
        {"gtk-single-instance", "True", ConfigError::InvalidValue},
        {"background-image", {}, ConfigError::ValueRequired},
        {"font-size", {}, ConfigError::ValueRequired},
        {"background", "#zz0000", ConfigError::InvalidValue},
        {"window-theme", "quorrel", {}},
    };
    for (const Case& tc : cases) {
        // A new record per case keeps an accepted value from affecting the next one.
        Config c = fresh();
        auto r = set(c, tc.key, tc.value);
        if (tc.error) {
            // The assertion has to stop the test here, since r.error() may be read only when r
            // holds no value.
            ASSERT_FALSE(r.has_value()) << tc.key << "=" << tc.value.value_or("<none>");
            EXPECT_EQ(r.error(), *tc.error) << tc.key << "=" << tc.value.value_or("<none>");
        } else {
            EXPECT_TRUE(r.has_value()) << tc.key << "=" << tc.value.value_or("<none>");
        }
    }
}

TEST(ConfigFields, StoredValues) {
    Config c = fresh();
    ASSERT_TRUE(set(c, "image-storage-limit", "0x100"));
    EXPECT_EQ(c.image_storage_limit, 256u);
    ASSERT_TRUE(set(c, "window-position-x", "-20"));
    EXPECT_EQ(c.window_position_x, std::optional<std::int16_t>(-20));
    // A flag without a value turns on, whereas font-size without one is refused with
    // ValueRequired.
    ASSERT_TRUE(set(c, "font-thicken", std::nullopt));
    EXPECT_TRUE(c.font_thicken);
    ASSERT_TRUE(set(c, "cursor-style-blink", std::nullopt));
    EXPECT_EQ(c.cursor_style_blink, std::optional<bool>(true));
    ASSERT_TRUE(set(c, "background-image-position", "center"));
    EXPECT_EQ(static_cast<int>(c.background_image_position), 9);
    ASSERT_TRUE(set(c, "background-image-position", "center-center"));
    // "center" and "center-center" are separate enumerators, 9 and 4, so code that switches on the
    // position must handle both.
    EXPECT_EQ(static_cast<int>(c.background_image_position), 4);
    ASSERT_TRUE(set(c, "mouse-shift-capture", "true"));
    EXPECT_EQ(c.mouse_shift_capture, MouseShiftCapture::true_);
    ASSERT_TRUE(set(c, "title", " spaced \"as is\""));
    // The leading space and the quotes are kept; a title is not unquoted the way a path value is.
    EXPECT_EQ(c.title, std::optional<std::string_view>(" spaced \"as is\""));
    // This reads one past the view, which is valid only because the stored text is followed by a
    // NUL. Storing it without the terminator would break this read.
    EXPECT_EQ(c.title->data()[c.title->size()], '\0');
    ASSERT_TRUE(set(c, "window-decoration", std::nullopt));
    EXPECT_EQ(c.window_decoration.value, WindowDecoration::Value::auto_);
}

TEST(ConfigFields, FailedValueKeepsThePreviousOne) {
    Config c = fresh();
    ASSERT_TRUE(set(c, "font-size", "20"));
    EXPECT_FALSE(set(c, "font-size", "big"));
    // The parser must finish before the field is written; otherwise a bad value would wipe out the
    // 20 set before.
    EXPECT_FLOAT_EQ(c.font_size, 20.0f);
    ASSERT_TRUE(set(c, "cursor-color", "#112233"));
    EXPECT_FALSE(set(c, "cursor-color", "nope"));
    EXPECT_EQ(c.cursor_color->rgb, (RGB{0x11, 0x22, 0x33}));
}

TEST(ConfigFields, EmptyValueRestoresTheDefault) {
    Config c = fresh();
    // The fields are first moved off their defaults so that the resets have something to undo. The
    // link key is left alone, because it refuses any non-empty value it is given here with
    // NotImplemented, but it still starts with one default entry.
    ASSERT_TRUE(set(c, "font-size", "20"));
    ASSERT_TRUE(set(c, "title", "x"));
    ASSERT_TRUE(set(c, "term", "vt100"));
    ASSERT_TRUE(set(c, "palette", "3=#010203"));
    ASSERT_TRUE(set(c, "selection-word-chars", "ab"));
    ASSERT_TRUE(set(c, "config-file", "a"));
    ASSERT_TRUE(set(c, "keybind", "ctrl+a=new_tab"));
    // The nav/ prefix puts this binding into a named table and not into root, so the reset has to
    // clear the tables as well as bring root back to 94.
    ASSERT_TRUE(set(c, "keybind", "nav/j=scroll_page_lines:1"));
    ASSERT_TRUE(set(c, "command-palette-entry", "clear"));
    for (std::string_view key : {"font-size", "title", "term", "palette", "selection-word-chars", "config-file",
                                 "keybind", "command-palette-entry", "link"})
        ASSERT_TRUE(set(c, key, "")) << key;
    EXPECT_FLOAT_EQ(c.font_size, 13.0f);
    EXPECT_FALSE(c.title);
    EXPECT_EQ(c.term, "xterm-quorrel");
    EXPECT_EQ(c.palette.colors[3], (RGB{0xF0, 0xC6, 0x74}));
    // Restoring the colours is not enough: the mask has to be cleared along with them.
    EXPECT_TRUE(c.palette.mask.none());
    EXPECT_EQ(c.selection_word_chars.chars.size(), 20u);
    EXPECT_TRUE(c.config_file.list.empty());
    EXPECT_EQ(c.keybind.root.size(), 94u);
    EXPECT_EQ(c.keybind.tables.size(), 0u);
    EXPECT_EQ(c.command_palette_entry.entries.size(), 91u);
    EXPECT_TRUE(c.link.list.empty()) << "an empty link value does not bring the default back";
}

TEST(ConfigFields, EveryKeyAcceptsAnEmptyValue) {
    Config c = fresh();
    // Taking the keys from keyNames() covers a newly added key without touching this test. EXPECT
    // lets the loop go on, so one run reports each key that fails.
    for (std::string_view key : Config::keyNames()) EXPECT_TRUE(set(c, key, "")) << key;
}

TEST(ConfigFields, PathValues) {
    Config c = fresh();
    ASSERT_TRUE(set(c, "background-image", "?"));
    EXPECT_FALSE(c.background_image) << "a lone ? stores nothing";
    // The leading ? is removed first and makes the path optional, then the quotes are stripped
    // from what is left.
    ASSERT_TRUE(set(c, "background-image", "?\"my file.png\""));
    ASSERT_TRUE(c.background_image);
    EXPECT_EQ(c.background_image->path, "my file.png");
    EXPECT_FALSE(c.background_image->required);
    // Two quotes are not an empty value: the raw text has two characters, so no reset happens, and
    // the path left after unquoting is empty and is ignored.
    ASSERT_TRUE(set(c, "background-image", "\"\""));
    EXPECT_EQ(c.background_image->path, "my file.png") << "an empty remainder keeps the previous path";
    // config-file collects its values in order, each with its own required flag, where
    // background-image holds a single path.
    ASSERT_TRUE(set(c, "config-file", "?extra"));
    ASSERT_TRUE(set(c, "config-file", "second"));
    ASSERT_EQ(c.config_file.list.size(), 2u);
    EXPECT_FALSE(c.config_file.list[0].required);
    EXPECT_TRUE(c.config_file.list[1].required);
}
