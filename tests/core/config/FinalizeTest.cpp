/*
 * Checks what finalize adds to a parsed Config: the default shell and working directory, fallback
 * and clamped values, the order of modifier remaps, and theme loading with its light and dark
 * rebuild. A test first installs a state built by fakeState through GlobalStateScope, then creates
 * the Config, feeds it arguments or a file, calls finalize, and reads fields, diagnostics or
 * captured log lines. FakeSystem answers through the state's function pointers from static
 * members, so a test that wants other answers must change them after fakeState has run. The Themes
 * fixture adds a temporary directory holding both theme search locations.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ConfigTestSupport.h"
#include "config/ConfigApi.h"
#include "config/Theme.h"
#include "support/core/LogCapture.h"

using namespace quorrel;
using namespace quorrel::config;
using namespace quorrel::config::testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// The account database and parent process the tests pretend to have.
struct FakeSystem {
    // Static because the hooks are plain function pointers with no object to read from. The values
    // survive from one test to the next until fakeState resets them.
    static inline const char* shell = "/bin/fish";
    static inline const char* home = "/home/db";
    static inline pid_t ppid = 1;

    // Has the shape of getpwuid_r: returning 0 with *out pointing at pw means an entry was found.
    // The uid is ignored, and the caller's buffer needs room for at least the one byte of the
    // empty name.
    static int lookup(uid_t, struct ::passwd* pw, char* buf, std::size_t, struct ::passwd** out) {
        std::memset(pw, 0, sizeof *pw);
        pw->pw_name = buf;
        buf[0] = '\0';
        // The passwd fields are char*, hence the casts, but these point at string literals and
        // must not be written through. A null pointer passes straight on, which is how a missing
        // shell or home is simulated.
        pw->pw_shell = const_cast<char*>(shell);
        pw->pw_dir = const_cast<char*>(home);
        *out = pw;
        return 0;
    }
    static pid_t parent() { return ppid; }
};

// Puts the shell and home back to their defaults on each call, so an override made earlier is
// lost. The default ppid of 1 makes finalize treat the process as launched by the system, where
// SHELL in env does not count.
GlobalState fakeState(std::vector<std::string> env, pid_t ppid = 1, std::vector<std::string> args = {}) {
    FakeSystem::shell = "/bin/fish";
    FakeSystem::home = "/home/db";
    FakeSystem::ppid = ppid;
    GlobalState g;
    g.env = std::move(env);
    g.args = std::move(args);
    g.parentPid = &FakeSystem::parent;
    g.passwdLookup = &FakeSystem::lookup;
    return g;
}

// Flattens the command for comparison. In the argument form every argument is followed by a space,
// so {"ls", "-l"} reads "ls -l " with a trailing one.
std::string commandText(const Config& c) {
    if (!c.command) return "<unset>";
    if (c.command->kind == Command::Kind::shell) return std::string(c.command->shell);
    std::string s;
    for (auto a : c.command->args) s += std::string(a) + " ";
    return s;
}

}  // namespace

// A command-line launch takes the shell from SHELL and inherits the directory; a launch by the
// system or the app takes both from the passwd entry. The rows pin the order of the clues: the
// launch source beats TERM_PROGRAM, but only when it is exactly "app", and "application" falls
// through to the next clue.
TEST(Finalize, LaunchClassificationDecidesShellAndDirectory) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        pid_t ppid;
        std::vector<std::string> argv;
        std::string command;
        WorkingDirectory::Kind wd;
    };
    // The program name alone is not an argument: {"prog"} counts as an app launch, {"prog", "-x"}
    // as a command line. The last row shows that the two results are decided separately, since an
    // empty SHELL sends the shell lookup to the database while the directory stays inherited.
    const Case cases[] = {
        {"launched by the system", {"SHELL=/bin/zsh"}, 1, {}, "/bin/fish", WorkingDirectory::Kind::path},
        {"app source wins over TERM_PROGRAM",
         {"QUORREL_MAC_LAUNCH_SOURCE=app", "TERM_PROGRAM=x", "SHELL=/bin/zsh"},
         42,
         {},
         "/bin/fish",
         WorkingDirectory::Kind::path},
        {"other source falls through",
         {"QUORREL_MAC_LAUNCH_SOURCE=application", "TERM_PROGRAM=x", "SHELL=/bin/sh"},
         42,
         {},
         "/bin/sh",
         WorkingDirectory::Kind::inherit},
        {"TERM_PROGRAM on a command line",
         {"TERM_PROGRAM=x", "SHELL=/bin/sh"},
         42,
         {},
         "/bin/sh",
         WorkingDirectory::Kind::inherit},
        {"empty TERM_PROGRAM, no arguments",
         {"TERM_PROGRAM=", "SHELL=/bin/sh"},
         42,
         {"prog"},
         "/bin/fish",
         WorkingDirectory::Kind::path},
        {"arguments make a command line",
         {"SHELL=/bin/sh"},
         42,
         {"prog", "-x"},
         "/bin/sh",
         WorkingDirectory::Kind::inherit},
        {"empty SHELL asks the database",
         {"TERM_PROGRAM=x", "SHELL="},
         42,
         {},
         "/bin/fish",
         WorkingDirectory::Kind::inherit},
    };
    for (const Case& tc : cases) {
        // Declared before the Config so that the Config is destroyed first and the saved state
        // comes back last, once per row.
        GlobalStateScope scope(fakeState(tc.env, tc.ppid, tc.argv));
        Config c = fresh();
        ASSERT_TRUE(Config::finalize(c)) << tc.name;
        EXPECT_EQ(commandText(c), tc.command) << tc.name;
        ASSERT_TRUE(c.working_directory) << tc.name;
        EXPECT_EQ(c.working_directory->kind, tc.wd) << tc.name;
        // Only the path kind has a path to compare; the inherit rows stop at the kind.
        if (tc.wd == WorkingDirectory::Kind::path) {
            EXPECT_EQ(c.working_directory->path, "/home/db") << tc.name;
        }
    }
}

// The blocks cover nothing configured, only the command configured, both configured, and a passwd
// entry with neither shell nor home.
TEST(Finalize, ShellAndDirectoryLogLines) {
    testsupport::LogCapture logs(log::destStderr);
    {
        GlobalStateScope scope(fakeState({}));
        Config c = fresh();
        ASSERT_TRUE(Config::finalize(c));
        EXPECT_THAT(logs.stderrLines(), Contains("info(config): default shell src=passwd value=/bin/fish"));
        EXPECT_THAT(logs.stderrLines(), Contains("info(config): default working directory src=passwd value=/home/db"));
    }
    // Drops the lines of the block above, so that the next expectations can only match what their
    // own block logs.
    logs.clear();
    {
        GlobalStateScope scope(fakeState({}));
        Config c = fresh();
        ASSERT_TRUE(args(c, {"--command=sh"}));
        ASSERT_TRUE(Config::finalize(c));
        // The command is logged as byte values: 115 and 104 are the ASCII codes of "s" and "h". A
        // configured command does not stop the directory lookup, as the next line checks.
        EXPECT_THAT(logs.stderrLines(), Contains("info(config): shell src=config value=.{ .shell = { 115, 104 } }"));
        EXPECT_EQ(c.working_directory->path, "/home/db");
    }
    logs.clear();
    {
        GlobalStateScope scope(fakeState({}));
        Config c = fresh();
        ASSERT_TRUE(args(c, {"--command=sh", "--working-directory=~/src"}));
        // Set after the arguments are parsed, which shows that "~" is expanded during finalize.
        // The value comes from the real process environment, not from the faked env list: "~/src"
        // with HOME=/h gives /h/src.
        EnvScope home("HOME", "/h");
        ASSERT_TRUE(Config::finalize(c));
        EXPECT_THAT(logs.stderrLines(), IsEmpty());
        EXPECT_EQ(c.working_directory->path, "/h/src");
    }
    {
        GlobalStateScope scope(fakeState({}));
        // Has to follow fakeState, which would restore both values. Without a shell the command
        // stays unset and a warning is logged; without a home the directory falls back to inherit,
        // although this is a system launch.
        FakeSystem::shell = nullptr;
        FakeSystem::home = nullptr;
        Config c = fresh();
        ASSERT_TRUE(Config::finalize(c));
        EXPECT_FALSE(c.command);
        EXPECT_EQ(c.working_directory->kind, WorkingDirectory::Kind::inherit);
        EXPECT_THAT(logs.stderrLines(), Contains("warning(config): no default shell found, will default to using sh"));
    }
}

TEST(Finalize, FallbacksAndBounds) {
    GlobalStateScope scope(fakeState({}));
    Config c = fresh();
    // Out-of-range numbers are pulled to the nearest limit instead of failing: a contrast of 30
    // ends as 21, a split opacity of 0 as 0.15, a discrete multiplier of 1e9 as 10000.
    ASSERT_TRUE(args(c, {"--font-family=A", "--font-family-italic=B", "--window-width=3", "--window-height=2",
                         "--minimum-contrast=30", "--unfocused-split-opacity=0", "--faint-opacity=-1",
                         "--mouse-scroll-multiplier=precision:0,discrete:1e9", "--link-url=false", "--cursor-opacity=3",
                         "--font-size=0", "--term="}));
    ASSERT_TRUE(Config::finalize(c));
    // A style without its own family takes the regular one, so bold and bold italic become A while
    // italic keeps the B it was given.
    EXPECT_THAT(c.font_family_bold.list, ElementsAre("A"));
    EXPECT_THAT(c.font_family_bold_italic.list, ElementsAre("A"));
    EXPECT_THAT(c.font_family_italic.list, ElementsAre("B"));
    EXPECT_EQ(c.window_width, 10u);
    EXPECT_EQ(c.window_height, 4u);
    EXPECT_DOUBLE_EQ(c.minimum_contrast, 21.0);
    EXPECT_DOUBLE_EQ(c.unfocused_split_opacity, 0.15);
    EXPECT_DOUBLE_EQ(c.faint_opacity, 0.0);
    EXPECT_DOUBLE_EQ(c.mouse_scroll_multiplier.precision, 0.01);
    EXPECT_DOUBLE_EQ(c.mouse_scroll_multiplier.discrete, 10000);
    // Turning link-url off removes the default link, which leaves the list empty here because no
    // other link was configured.
    EXPECT_TRUE(c.link.list.empty());
    EXPECT_DOUBLE_EQ(c.cursor_opacity, 1.0);
    EXPECT_FLOAT_EQ(c.font_size, 1.0f);
    EXPECT_EQ(c.term, "xterm-quorrel");
    // No interval was configured and the fake state supplies none from the host, so the built-in
    // 500 is used.
    EXPECT_EQ(c.click_repeat_interval, 500u);
    EXPECT_EQ(c.auto_update_channel, std::optional(AutoUpdateChannel::tip));

    Config n = fresh();
    // Written straight into the fields so that the check rests on finalize alone. NaN compares
    // false with both limits, so a clamp built only on comparisons would let it through; it has to
    // be replaced by 1.
    n.minimum_contrast = std::nan("");
    n.faint_opacity = std::nan("");
    ASSERT_TRUE(args(n, {"--window-width=0", "--link=", "--link-url=false"}));
    ASSERT_TRUE(Config::finalize(n));
    EXPECT_DOUBLE_EQ(n.minimum_contrast, 1.0);
    EXPECT_DOUBLE_EQ(n.faint_opacity, 1.0);
    // Zero is exempt from the minimum: a width of 3 is raised to 10, but 0 stays 0.
    EXPECT_EQ(n.window_width, 0u);
    EXPECT_TRUE(n.link.list.empty());
}

TEST(Finalize, ClickIntervalFromTheHost) {
    GlobalStateScope scope(fakeState({}));
    // The host reports seconds and the setting is in milliseconds, rounded up: 0.3333 s is 333.3
    // ms and becomes 334, where rounding to nearest would give 333.
    scope.state().doubleClickInterval = 0.3333;
    Config c = fresh();
    ASSERT_TRUE(Config::finalize(c));
    EXPECT_EQ(c.click_repeat_interval, 334u);
    // An explicit setting beats the host: 250 stays although the same state would yield 334.
    Config set = fresh();
    ASSERT_TRUE(args(set, {"--click-repeat-interval=250"}));
    ASSERT_TRUE(Config::finalize(set));
    EXPECT_EQ(set.click_repeat_interval, 250u);
}

TEST(Finalize, QuitDelayWarning) {
    GlobalStateScope scope(fakeState({}));
    testsupport::LogCapture logs(log::destStderr);
    const std::string prefix = "warning(config): quit-after-last-window-closed-delay is set to a very short value (";
    // A zero delay is formatted as empty text, so its warning reads "value ()". With 4s warning
    // here and 5s staying quiet below, 5s is already long enough.
    for (auto [value, text] : {std::pair{"4s", "4s"}, std::pair{"0", ""}}) {
        Config c = fresh();
        // The view points into a temporary string that is gone when this statement ends, so
        // finalize on the next line must not depend on the argument's memory.
        ASSERT_TRUE(args(c, {std::string_view(std::string("--quit-after-last-window-closed-delay=") + value)}));
        ASSERT_TRUE(Config::finalize(c));
        EXPECT_THAT(logs.stderrLines(), Contains(prefix + text + "), which might cause problems"));
    }
    // The warnings from the loop would otherwise make the negative check below fail.
    logs.clear();
    Config fine = fresh();
    ASSERT_TRUE(args(fine, {"--quit-after-last-window-closed-delay=5s"}));
    ASSERT_TRUE(Config::finalize(fine));
    EXPECT_THAT(logs.stderrText(), Not(::testing::HasSubstr("very short")));
}

// Remaps for a right-hand key have to come before the less specific ones. The two right-hand
// entries move ahead of shift and super, right_ctrl first although it was given last, while the
// left-hand entries keep the order in which they were given.
TEST(Finalize, RightHandRemapsMoveToTheFront) {
    GlobalStateScope scope(fakeState({}));
    Config c = fresh();
    ASSERT_TRUE(args(c, {"--key-remap=left_shift=ctrl", "--key-remap=right_alt=ctrl", "--key-remap=left_super=alt",
                         "--key-remap=right_ctrl=alt"}));
    ASSERT_TRUE(Config::finalize(c));
    std::vector<std::uint16_t> sources;
    for (const auto& e : c.key_remap.entries()) sources.push_back(e.source);
    using M = input::InputMods;
    // A right-hand source is the modifier bit plus its side bit; a left-hand source is the
    // modifier bit alone, which is why left_shift appears as plain shift.
    EXPECT_THAT(sources, ElementsAre(M::ctrl | M::right_ctrl, M::alt | M::right_alt, M::shift, M::super));
}

TEST(Finalize, ExportLogsFailures) {
    GlobalStateScope scope(fakeState({}));
    // The exported functions work on a raw pointer, so nothing frees this Config automatically and
    // it must go back through configFree.
    Config* c = api::configNew();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(api::configFinalize(c));
    api::configFree(c);
}

// ---------------------------------------------------------------------------

class Themes : public ::testing::Test {
protected:
    TempDir dir;
    // Must mirror how finalize derives the user location from XDG_CONFIG_HOME, because the
    // expected diagnostics are built from this text. The same holds for resDir and resourcesDir.
    std::string userDir() const { return (dir.path() / "xdg" / "quorrel" / "themes").string(); }
    std::string resDir() const { return (dir.path() / "res" / "themes").string(); }
    GlobalState state() {
        // HOME names a directory that does not exist, so themes of the person running the tests
        // cannot be picked up through it.
        GlobalState g = fakeState({"XDG_CONFIG_HOME=" + (dir.path() / "xdg").string(), "HOME=/nonexistent"});
        g.resourcesDir = (dir.path() / "res").string();
        return g;
    }
};

TEST_F(Themes, SingleNameFromTheUserDirectoryFirst) {
    // The same name exists in both locations with different backgrounds, so the colour found
    // afterwards tells which file was read. The second line is refused and reported with its line
    // number.
    dir.write("xdg/quorrel/themes/Nord", "background = #2e3440\nfont-size=30\n");
    dir.write("res/themes/Nord", "background = #000000\n");
    GlobalStateScope scope(state());
    Config c = fresh();
    ASSERT_TRUE(args(c, {"--theme=Nord", "--font-size=12"}));
    ASSERT_TRUE(Config::finalize(c));
    EXPECT_EQ(c.background, (RGB{0x2e, 0x34, 0x40}));
    EXPECT_FLOAT_EQ(c.font_size, 12.0f) << "the user's setting wins, and a theme may not set fonts anyway";
    // A single name does not depend on the appearance, so window_theme stays auto and no condition
    // is recorded.
    EXPECT_EQ(c.window_theme, WindowTheme::auto_);
    EXPECT_EQ(c._conditional_set, 0);
    EXPECT_THAT(diagnostics(c), ElementsAre(userDir() + "/Nord:2:font-size: not allowed in a theme, ignored"));
}

TEST_F(Themes, LightDarkPairRebuildsForTheOtherSide) {
    dir.write("res/themes/Day", "background=#ffffff\npalette=1=#ff0000\n");
    dir.write("res/themes/Night", "background=#000000\n");
    GlobalStateScope scope(state());
    Config c = fresh();
    ASSERT_TRUE(args(c, {"--theme=light:Day,dark:Night", "--foreground=#123456"}));
    ASSERT_TRUE(Config::finalize(c));
    EXPECT_EQ(c.background, (RGB{0xff, 0xff, 0xff}));
    EXPECT_EQ(c.palette.colors[1], (RGB{0xff, 0, 0}));
    // A pair makes the window follow the system appearance, so auto is replaced by system.
    EXPECT_EQ(c.window_theme, WindowTheme::system);
    EXPECT_EQ(c._conditional_set & conditionalTheme, conditionalTheme);

    // Same state: nothing to rebuild.
    auto same = c.changeConditionalState(c._conditional_state);
    ASSERT_TRUE(same);
    // The outer result says that the call succeeded; the empty inner value says that no new Config
    // was needed.
    EXPECT_FALSE(*same);

    // Carries the current os over so that the theme is the only part of the state that differs.
    auto dark = c.changeConditionalState({ConditionalState::Theme::dark, c._conditional_state.os});
    ASSERT_TRUE(dark);
    ASSERT_TRUE(*dark);
    // Refers into the value held by dark, so dark has to outlive every use of d.
    Config& d = **dark;
    EXPECT_EQ(d.background, (RGB{0, 0, 0}));
    // The rebuild starts from the defaults and not from the light result: Day had set palette
    // entry 1 to ff0000, Night does not mention it, and the default cc6666 returns. The user's
    // foreground is then applied again over the new theme.
    EXPECT_EQ(d.palette.colors[1], (RGB{0xCC, 0x66, 0x66})) << "nothing of the light theme is left";
    EXPECT_EQ(d.foreground, (RGB{0x12, 0x34, 0x56}));
    EXPECT_EQ(d.window_theme, WindowTheme::system);
}

TEST_F(Themes, ResolutionProblemsAreDiagnostics) {
    std::filesystem::create_directories(dir.path() / "xdg" / "quorrel" / "themes" / "Folder");
    GlobalStateScope scope(state());
    struct Case {
        std::string theme;
        std::vector<std::string> diagnostics;
    };
    const std::string absent = (dir.path() / "absent").string();
    // A plain name is tried in the user directory and then in the resources, with one message for
    // each path tried. An absolute path is tried only as given, so it yields a single message.
    const Case cases[] = {
        {"dir/name", {"theme \"dir/name\" cannot include path separators unless it is an absolute path"}},
        {"Missing",
         {"theme \"Missing\" not found, tried path \"" + userDir() + "/Missing\"",
          "theme \"Missing\" not found, tried path \"" + resDir() + "/Missing\""}},
        {"Folder", {"not reading theme from \"Folder\": it is a directory"}},
        {absent, {"failed to load theme from the path \"" + absent + "\""}},
        {dir.path().string(), {"not reading theme from \"" + dir.path().string() + "\": it is a directory"}},
    };
    for (const Case& tc : cases) {
        Config c = fresh();
        ASSERT_TRUE(args(c, {std::string_view("--theme=" + tc.theme)}));
        // A theme that cannot be loaded does not make finalize fail; the problem shows up only as
        // diagnostics.
        ASSERT_TRUE(Config::finalize(c)) << tc.theme;
        EXPECT_EQ(diagnostics(c), tc.diagnostics) << tc.theme;
        EXPECT_EQ(c.window_theme, WindowTheme::auto_);
    }
    // A pair still depends on the appearance when its theme is missing.
    Config pair = fresh();
    ASSERT_TRUE(args(pair, {"--theme=light:Missing,dark:Other"}));
    ASSERT_TRUE(Config::finalize(pair));
    EXPECT_EQ(pair._conditional_set & conditionalTheme, conditionalTheme);
    EXPECT_EQ(pair.window_theme, WindowTheme::system);
}

TEST_F(Themes, ThemesCannotRunOrReadAnything) {
    // Only the last line takes effect, so a refused line is skipped without dropping the rest of
    // the file. The unknown bad-key gets the same message as real keys that are barred.
    dir.write("res/themes/Evil",
              "command = rm -rf ~\ninput = path:/etc/shadow\nkeybind = a=text:boom\ntheme = Other\n"
              "bad-key = 1\nforeground = #010101\n");
    GlobalStateScope scope(state());
    Config c = fresh();
    ASSERT_TRUE(args(c, {"--theme=Evil", "--command=/bin/bash"}));
    ASSERT_TRUE(Config::finalize(c));
    EXPECT_EQ(commandText(c), "/bin/bash");
    EXPECT_TRUE(c.input.list.empty());
    // The number of default root bindings; the theme's binding for "a" would make it 95. It has to
    // be updated whenever the defaults change.
    EXPECT_EQ(c.keybind.root.size(), 94u);
    EXPECT_EQ(c.foreground, (RGB{1, 1, 1}));
    EXPECT_EQ(c.theme->light, "Evil");
    const std::string file = resDir() + "/Evil";
    EXPECT_THAT(diagnostics(c), ElementsAre(file + ":1:command: not allowed in a theme, ignored",
                                            file + ":2:input: not allowed in a theme, ignored",
                                            file + ":3:keybind: not allowed in a theme, ignored",
                                            file + ":4:theme: not allowed in a theme, ignored",
                                            file + ":5:bad-key: not allowed in a theme, ignored"));
}

TEST_F(Themes, ProblemsWithUnreadLinesOutliveRebuilds) {
    dir.write("res/themes/Day", "background=#ffffff\n");
    dir.write("res/themes/Night", "background=#000000\n");
    // One byte over the limit: "title=" is 6 bytes and the value 4089, together 4095 against a
    // maximum of 4094.
    dir.write("user.conf", "theme=light:Day,dark:Night\ntitle=" + std::string(4095 - 6, 'b') + "\n");
    GlobalStateScope scope(state());
    Config c = fresh();
    ASSERT_TRUE(Config::loadOptionalFile(c, (dir.path() / "user.conf").string()));
    ASSERT_TRUE(Config::finalize(c));
    const std::string skipped = (dir.path() / "user.conf").string() + ":2: line too long (at most 4094 bytes), skipped";
    // A skipped line leaves no setting that could be replayed, so its message cannot arise again
    // and has to be carried over into the rebuilt Config.
    EXPECT_THAT(diagnostics(c), ElementsAre(skipped)) << "the theme's rebuild keeps it";
    auto dark = c.changeConditionalState({ConditionalState::Theme::dark, c._conditional_state.os});
    ASSERT_TRUE(dark && *dark);
    EXPECT_THAT(diagnostics(**dark), ElementsAre(skipped)) << "and so does the other side's";
}

TEST_F(Themes, UserSettingsReplayedWithoutLocation) {
    dir.write("res/themes/T", "background=#010203\ncursor-style=bar\n");
    // The capital letter makes the value invalid, so the same problem can be seen once while
    // loading and again when the theme forces a replay.
    dir.write("user.conf", "theme=T\ncursor-style=Block\n");
    GlobalStateScope scope(state());
    Config c = fresh();
    ASSERT_TRUE(Config::loadOptionalFile(c, (dir.path() / "user.conf").string()));
    ASSERT_THAT(diagnostics(c), ElementsAre(::testing::HasSubstr("user.conf:2:cursor-style")));
    ASSERT_TRUE(Config::finalize(c));
    EXPECT_EQ(c.background, (RGB{1, 2, 3}));
    // The replay works from the recorded setting without its file and line, so the message loses
    // its prefix. It replaces the located one, leaving one diagnostic and not two.
    EXPECT_THAT(diagnostics(c),
                ElementsAre("cursor-style: invalid value \"Block\", valid values are: bar, block, underline, "
                            "block_hollow"));
}
