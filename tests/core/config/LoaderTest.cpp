/*
 * Feeds argument lists and small files in a temporary directory through the configuration loader,
 * then compares the resulting fields, diagnostics, log lines and replay steps. Bad input does not
 * stop parsing: the call still succeeds and the problem is kept as a diagnostic, so tests assert
 * success first and read the diagnostics afterwards. Replay steps tie the parts together, since
 * parsing appends them and the replay tests run them into a second Config. Values given as
 * arguments keep relative paths until expandPaths is called with a base, whereas loading a file
 * also expands them against that file's directory.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "ConfigTestSupport.h"
#include "config/ConfigApi.h"
#include "support/core/LogCapture.h"

using namespace quorrel;
using namespace quorrel::config;
using namespace quorrel::config::testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Goes through a real file so that the path and line number in a diagnostic can be checked. Tests
// that compare messages rebuild the same path from dir and the default name.
Result loadText(Config& c, const TempDir& dir, const std::string& text, const std::string& name = "config") {
    return Config::loadOptionalFile(c, dir.write(name, text));
}

}  // namespace

TEST(ArgumentLoop, DiagnosticsOfBadArguments) {
    Config c = fresh();
    // Three of the fourteen arguments leave no diagnostic: --window-decoration=true, the empty
    // --font-size= and --title=a=b. The other eleven give one message each, in argument order.
    ASSERT_TRUE(args(c, {"--", "pos", "-x", "--nope=1", "--cursor-style", "--font-size", "--alpha-blending=foo",
                         "--font-size=abc", "--macos-option-as-alt=sideways", "--scrollbar=off", "--link=x",
                         "--window-decoration=true", "--font-size=", "--title=a=b"}));
    // A bare -- loses its dashes and leaves an empty key, so its message has no "key: " in front.
    // Text without the two dashes is an invalid field, while a well-formed but unfamiliar key is
    // an unknown field. A missing value and a wrong value are also told apart, and keys with a
    // fixed set of values list them.
    EXPECT_THAT(diagnostics(c),
                ElementsAre("unknown field", "pos: invalid field", "-x: invalid field", "nope: unknown field",
                            "cursor-style: value required, valid values are: bar, block, underline, block_hollow",
                            "font-size: value required",
                            "alpha-blending: invalid value \"foo\", valid values are: native, linear, linear-corrected",
                            "font-size: invalid value \"abc\"", "macos-option-as-alt: invalid value \"sideways\"",
                            "scrollbar: invalid value \"off\", valid values are: system, never",
                            "link: unknown error error.NotImplemented"));
    // Only the first = separates key from value, so "a=b" arrives whole.
    EXPECT_EQ(c.title, std::optional<std::string_view>("a=b"));
    // Every argument is recorded, valid or not.
    EXPECT_EQ(c._replay_steps.size(), 14u);
    // Step 0 is the bare --, so the rejected "pos" sits at index 1 with its text unchanged.
    EXPECT_EQ(c._replay_steps[1].text, "pos");
}

// Everything behind -e becomes the command, one list entry per argument, with no shell in between.
// The flag also changes other settings, which is why fields that were never named here are
// checked.
TEST(ArgumentLoop, CommandFlag) {
    Config c = fresh();
    ASSERT_TRUE(args(c, {"--shell-integration=zsh", "-e", "vim", "--font-size=3"}));
    ASSERT_TRUE(c.initial_command);
    EXPECT_EQ(c.initial_command->kind, Command::Kind::direct);
    EXPECT_THAT(c.initial_command->args, ElementsAre("vim", "--font-size=3"));
    EXPECT_FLOAT_EQ(c.font_size, 13.0f) << "nothing after -e is a key";
    // The next three values come from -e itself: the instance is not shared, the program quits
    // with its last window, and the zsh chosen earlier on the same line is replaced by detect.
    EXPECT_EQ(c.gtk_single_instance, GtkSingleInstance::false_);
    EXPECT_TRUE(c.quit_after_last_window_closed);
    EXPECT_EQ(c.shell_integration, ShellIntegration::detect);

    // With nothing behind -e a diagnostic is recorded instead of a command. A shell integration of
    // none given before the flag is still none afterwards, unlike zsh above.
    Config lone = fresh();
    ASSERT_TRUE(args(lone, {"--shell-integration=none", "-e"}));
    EXPECT_THAT(diagnostics(lone), ElementsAre("missing command after -e"));
    EXPECT_EQ(lone.shell_integration, ShellIntegration::none);
}

TEST(Diagnostics, LineFormats) {
    Config c = fresh();
    // ASSERT_TRUE returns from the enclosing function, so the lambda has to return void, and a
    // failed append leaves the lambda without ending the test.
    auto add = [&](ConfigDiagnostic::Location loc, std::string_view key) {
        ASSERT_TRUE(c._diagnostics.append({loc, key, "msg"}));
    };
    using K = ConfigDiagnostic::Location::Kind;
    add({K::file, 0, "/a/config", 12}, "cursor-style");
    add({K::file, 0, "/a/config", 3}, "");
    add({K::cli, 7, {}, 0}, "k");
    add({K::cli, 7, {}, 0}, "");
    add({}, "k");
    add({}, "");
    EXPECT_THAT(diagnostics(c), ElementsAre("/a/config:12:cursor-style: msg", "/a/config:3: msg", "cli:7:k: msg",
                                            "cli:7: msg", "k: msg", "msg"));
    Config* heap = api::configNew();
    ASSERT_NE(heap, nullptr);
    ASSERT_TRUE(Config::parseArgs(*heap, std::vector<std::string_view>{"--bogus"}));
    EXPECT_EQ(api::diagnosticsCount(heap), 1u);
    EXPECT_STREQ(api::diagnostic(heap, 0), "bogus: unknown field");
    // Index 1 is one past the single diagnostic and yields an empty C string rather than null, so
    // a caller can print the result without a check.
    EXPECT_STREQ(api::diagnostic(heap, 1), "");
    api::configFree(heap);
}

TEST(ConfigFiles, LineGrammar) {
    TempDir dir;
    Config c = fresh();
    const std::string text =
        "\xEF\xBB\xBF# comment\n"
        "\n"
        "  font-size  =  \"15\"  \r\n"
        "title = \"only opening\n"
        "class = \"\"\n"
        "x11-instance-name = a # not a comment\n"
        "cursor-style = Block\n"
        "   \t\n"
        "window-width=30";
    ASSERT_TRUE(loadText(c, dir, text));
    EXPECT_FLOAT_EQ(c.font_size, 15.0f);
    // Quotes are removed only as a pair. The lone opening quote stays part of the title, whereas
    // "15" above loses both and parses as a number.
    EXPECT_EQ(c.title, std::optional<std::string_view>("\"only opening"));
    EXPECT_FALSE(c.class_) << "two quotes are an empty value";
    // A # starts a comment only at the beginning of a line; later in the line it belongs to the
    // value.
    EXPECT_EQ(c.x11_instance_name, std::optional<std::string_view>("a # not a comment"));
    EXPECT_EQ(c.window_width, 30u);
    const std::string path = (dir.path() / "config").string();
    EXPECT_THAT(diagnostics(c),
                ElementsAre(path + ":7:cursor-style: invalid value \"Block\", valid values are: bar, block, underline, "
                                   "block_hollow"));
    ASSERT_GE(c._replay_steps.size(), 2u);
    // A file line is recorded in argument form, with blanks and quotes already removed, so replay
    // can treat it like a command-line argument.
    EXPECT_EQ(c._replay_steps[0].text, "--font-size=15");
    // The last step of a file holds its directory. It has to follow the file's values, because
    // expansion works on paths that have already been parsed.
    EXPECT_EQ(c._replay_steps.back().kind, ConfigReplayStep::Kind::expand);
    EXPECT_EQ(c._replay_steps.back().text, dir.path().string());
}

TEST(ConfigFiles, LongLinesAreSkippedAlone) {
    TempDir dir;
    Config c = fresh();
    // "title=" takes 6 bytes, so 4094 - 6 letters make a line of exactly 4094 bytes, the longest
    // accepted, and the next string is one byte over.
    const std::string fits = "title=" + std::string(4094 - 6, 'a');
    const std::string tooLong = "title=" + std::string(4095 - 6, 'b');
    ASSERT_TRUE(loadText(c, dir, fits + "\n" + tooLong + "\n" + tooLong + "\nfont-size=20\ncursor-style=x\n"));
    ASSERT_TRUE(c.title);
    EXPECT_EQ(c.title->size(), 4094u - 6) << "a 4094-byte line is read";
    EXPECT_FLOAT_EQ(c.font_size, 20.0f) << "lines after an overlong one still apply";
    const std::string path = (dir.path() / "config").string();
    EXPECT_THAT(diagnostics(c), ElementsAre(path + ":2: line too long (at most 4094 bytes), skipped",
                                            path + ":3: line too long (at most 4094 bytes), skipped",
                                            ::testing::StartsWith(path + ":5:cursor-style: invalid value")));
}

TEST(ConfigFiles, OpenResults) {
    TempDir dir;
    // The capture has to exist before the first load, since the expected warnings are written
    // while loading runs.
    testsupport::LogCapture logs(log::destStderr);
    Config c = fresh();
    EXPECT_EQ(Config::loadOptionalFile(c, (dir.path() / "missing").string()).error(), ConfigError::FileNotFound);
    EXPECT_EQ(loadText(c, dir, "", "empty").error(), ConfigError::FileIsEmpty);
    // A directory is not an error: the load succeeds, nothing is read and a warning is logged.
    // Missing and empty files, in contrast, come back as errors the caller can tell apart.
    std::filesystem::create_directory(dir.path() / "adir");
    EXPECT_TRUE(Config::loadOptionalFile(c, (dir.path() / "adir").string()));
    EXPECT_THAT(logs.stderrLines(), Contains("warning(config): config-file " + (dir.path() / "adir").string() +
                                             ": not reading because it is not a file"));
    ASSERT_TRUE(loadText(c, dir, "font-size=9\n"));
    EXPECT_THAT(logs.stderrLines(),
                Contains("info: reading configuration file path=" + (dir.path() / "config").string()));

    // The C-style entry point reports failure only as false, so the reason has to be found in the
    // log line.
    Config* heap = api::configNew();
    EXPECT_FALSE(api::configLoadFile(heap, (dir.path() / "missing").c_str()));
    EXPECT_THAT(logs.stderrLines(), Contains("error(config): error loading config from file path=" +
                                             (dir.path() / "missing").string() + " err=error.FileNotFound"));
    api::configFree(heap);
}

TEST(Replay, RebuildsFromRecordedSteps) {
    Config c = fresh();
    ASSERT_TRUE(args(c, {"--font-size=20", "--nope", "-e", "top"}));
    Config rebuilt = fresh();
    // The iterator reads the steps of c while parsing appends to those of rebuilt, so the list
    // being walked does not grow underneath it.
    Config::ReplayIterator it(rebuilt, c._replay_steps);
    ASSERT_TRUE(Config::parseArgs(rebuilt, it));
    EXPECT_FLOAT_EQ(rebuilt.font_size, 20.0f);
    EXPECT_THAT(rebuilt.initial_command->args, ElementsAre("top"));
    EXPECT_THAT(diagnostics(rebuilt), ElementsAre("nope: unknown field"));
    // Replay records the steps again, including the rejected --nope, and ends with the same
    // number. The rebuilt record can therefore be replayed in turn.
    EXPECT_EQ(rebuilt._replay_steps.size(), c._replay_steps.size());
}

TEST(Replay, ConditionalStepsFollowTheState) {
    Config source = fresh();
    const ConfigCondition dark[] = {{ConfigCondition::Key::theme, ConfigCondition::Op::eq, "dark"}};
    // This condition holds on systems other than Linux, so the title stays unset in both rounds
    // only while the state's os is linux.
    const ConfigCondition notLinux[] = {{ConfigCondition::Key::os, ConfigCondition::Op::ne, "linux"}};
    source._replay_steps.push_back({ConfigReplayStep::Kind::conditional_arg, "--font-size=30", dark, {}});
    source._replay_steps.push_back({ConfigReplayStep::Kind::conditional_arg, "--title=elsewhere", notLinux, {}});
    source._replay_steps.push_back({ConfigReplayStep::Kind::diagnostic, {}, {}, {{}, "k", "stored"}});
    for (auto theme : {ConditionalState::Theme::light, ConditionalState::Theme::dark}) {
        Config t = fresh();
        // Conditions are judged against the target's state and not the source's, so the theme is
        // set before replay begins. With dark the first step applies and gives 30; with light it
        // is passed over and the default of 13 remains.
        t._conditional_state.theme = theme;
        Config::ReplayIterator it(t, source._replay_steps);
        ASSERT_TRUE(Config::parseArgs(t, it));
        EXPECT_FLOAT_EQ(t.font_size, theme == ConditionalState::Theme::dark ? 30.0f : 13.0f);
        EXPECT_FALSE(t.title);
        EXPECT_THAT(diagnostics(t), ElementsAre("k: stored"));
        // A passing conditional step is recorded as a plain argument; the stored problem is kept.
        std::vector<ConfigReplayStep::Kind> kinds;
        for (const auto& step : t._replay_steps) kinds.push_back(step.kind);
        // The light round keeps just the diagnostic, since a conditional step that fails leaves no
        // trace in the target. Its record cannot later be replayed for the dark theme; the source
        // steps are needed for that.
        if (theme == ConditionalState::Theme::dark)
            EXPECT_THAT(kinds, ElementsAre(ConfigReplayStep::Kind::arg, ConfigReplayStep::Kind::diagnostic));
        else EXPECT_THAT(kinds, ElementsAre(ConfigReplayStep::Kind::diagnostic));
    }
}

// Old spellings are tried only after normal parsing has failed. The log lines show the original
// error: InvalidField where the key is gone, InvalidValue where the key remains but no longer
// takes that value.
TEST(Compatibility, RetiredKeysAndValues) {
    testsupport::LogCapture logs(log::destStderr);
    Config c = fresh();
    ASSERT_TRUE(args(
        c, {"--bold-is-bright=true", "--copy-on-select=true", "--scrollback-limit=1000", "--gtk-tabs-location=hidden",
            "--cursor-invert-fg-bg", "--gtk-single-instance=desktop", "--macos-dock-drop-behavior=window",
            "--background-blur-radius", "--adw-toolbar-style=flat", "--selection-invert-fg-bg=false"}));
    EXPECT_THAT(diagnostics(c), IsEmpty());
    EXPECT_EQ(c.bold_color->kind, BoldColor::Kind::bright);
    EXPECT_EQ(c.copy_on_select, CopyOnSelect::clipboard);
    EXPECT_EQ(c.scrollback_limit_bytes.value, 1000u);
    EXPECT_EQ(c.window_show_tab_bar, ShowMode::never);
    // One retired switch fills two fields: the cursor takes the cell's foreground colour and the
    // text under it the background. The matching selection switch with false sets nothing.
    EXPECT_EQ(c.cursor_color->kind, TerminalColor::Kind::cell_foreground);
    EXPECT_EQ(c.cursor_text->kind, TerminalColor::Kind::cell_background);
    EXPECT_EQ(c.gtk_single_instance, GtkSingleInstance::detect);
    EXPECT_EQ(c.macos_dock_drop_behavior, MacDockDropBehavior::new_window);
    EXPECT_EQ(c.background_blur.kind, BackgroundBlur::Kind::true_);
    EXPECT_EQ(c.gtk_toolbar_style, GtkToolbarStyle::flat);
    EXPECT_FALSE(c.selection_foreground);
    EXPECT_THAT(logs.stderrLines(),
                Contains("info(cli): compatibility handler for bold-is-bright handled error, you may be using a "
                         "deprecated field: error.InvalidField"));
    EXPECT_THAT(logs.stderrLines(),
                Contains("info(cli): compatibility handler for copy-on-select handled error, you may be using a "
                         "deprecated field: error.InvalidValue"));

    Config d = fresh();
    // A handler that does not accept the value leaves the original error in place. For
    // scrollback-limit the user therefore sees an unknown field under the old name, and only the
    // log tells that the value failed under the new one.
    ASSERT_TRUE(args(d, {"--bold-is-bright=yes", "--scrollback-limit=lots", "--gtk-tabs-location=left"}));
    EXPECT_THAT(diagnostics(d),
                ElementsAre("bold-is-bright: unknown field", "scrollback-limit: unknown field",
                            "gtk-tabs-location: invalid value \"left\", valid values are: top, bottom"));
    EXPECT_THAT(logs.stderrLines(),
                Contains("warning(cli): error parsing renamed field scrollback-limit-bytes: error.InvalidValue"));
}

TEST(PathExpansion, FieldsBecomeAbsolute) {
    TempDir dir;
    EnvScope home("HOME", "/home/tester");
    const std::string base = (dir.path() / "a" / "b").string();
    // Only real.glsl exists among the relative targets. x.glsl and img.png are made absolute all
    // the same, so a file need not exist to be expanded.
    std::filesystem::create_directories(base + "/shaders");
    dir.write("a/b/shaders/real.glsl", "x");
    Config c = fresh();
    ASSERT_TRUE(
        args(c, {"--custom-shader=shaders/real.glsl", "--custom-shader=shaders/x.glsl", "--background-image=../img.png",
                 "--bell-audio-path=~/ding.wav", "--config-file=/abs/c", "--gtk-custom-css=~"}));
    ASSERT_TRUE(Config::expandPaths(c, base));
    EXPECT_EQ(c.custom_shader.list[0].path, base + "/shaders/real.glsl");
    EXPECT_EQ(c.custom_shader.list[1].path, base + "/shaders/x.glsl");
    // The .. is resolved and not left in the text: from a/b it leads to a/img.png.
    EXPECT_EQ(c.background_image->path, (dir.path() / "a" / "img.png").string());
    EXPECT_EQ(c.bell_audio_path->path, "/home/tester/ding.wav");
    EXPECT_EQ(c.config_file.list[0].path, "/abs/c");
    EXPECT_EQ(c.gtk_custom_css.list[0].path, base + "/~") << "a lone ~ is a relative name";
    EXPECT_THAT(diagnostics(c), IsEmpty());

    // Only a relative value needs the base; a base that cannot be opened ends the expansion.
    ASSERT_TRUE(args(c, {"--custom-shader=rel.glsl"}));
    // The three arguments so far have appended to one list, so the new shader is entry 2. It keeps
    // its relative text when the base fails to open.
    const auto r = Config::expandPaths(c, (dir.path() / "nowhere").string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ConfigError::FileNotFound);
    EXPECT_EQ(c.custom_shader.list[2].path, "rel.glsl");
}

TEST(PathExpansion, UnresolvableValuesBecomeDiagnostics) {
    TempDir dir;
    dir.write("file", "x");
    Config c = fresh();
    // "file" is a regular file, so nothing can lie below it and resolving fails with NotDir. The
    // entry stays in the list with an empty path, and the one after it is still expanded, so code
    // reading the list must expect empty paths.
    ASSERT_TRUE(args(c, {"--config-file=file/below", "--config-file=ok"}));
    ASSERT_TRUE(Config::expandPaths(c, dir.path().string()));
    EXPECT_EQ(c.config_file.list[0].path, "");
    EXPECT_TRUE(c.config_file.list[0].required);
    EXPECT_EQ(c.config_file.list[1].path, (dir.path() / "ok").string());
    EXPECT_THAT(diagnostics(c), ElementsAre("error resolving file path file/below: error.NotDir"));
}

TEST(PathExpansion, HomeProblems) {
    Config c = fresh();
    {
        // An empty HOME is no home: the account database answers instead.
        EnvScope home("HOME", "");
        ASSERT_TRUE(args(c, {"--bell-audio-path=~/ding.wav"}));
        ASSERT_TRUE(Config::expandPaths(c, "/"));
        // Joining an empty home with the rest would give exactly "/ding.wav", a file in the root
        // directory.
        EXPECT_NE(c.bell_audio_path->path, "/ding.wav");
        EXPECT_TRUE(c.bell_audio_path->path.ends_with("/ding.wav"));
    }
    {
        // The value is 1101 bytes long, more than home detection accepts. Expansion still succeeds
        // as a whole and reports the path as a diagnostic.
        EnvScope home("HOME", ("/" + std::string(1100, 'h')).c_str());
        Config d = fresh();
        ASSERT_TRUE(args(d, {"--bell-audio-path=~/ding.wav"}));
        ASSERT_TRUE(Config::expandPaths(d, "/"));
        EXPECT_THAT(diagnostics(d),
                    ElementsAre("error expanding home directory for path ~/ding.wav: error.HomeDetectionFailed"));
        testsupport::LogCapture logs(log::destStderr);
        // The standalone helper has no Config to hold a diagnostic, so it returns its input
        // unchanged and logs a warning.
        EXPECT_EQ(Path::expandHome("~/x"), "~/x");
        EXPECT_THAT(logs.stderrLines(), Contains("warning(config): failed to expand home directory in path \"~/x\": "
                                                 "error.HomeDetectionFailed"));
    }
    EnvScope home("HOME", "/h");
    EXPECT_EQ(Path::expandHome("~/x"), "/h/x");
    // Only a leading ~/ is replaced; a ~ inside the path is an ordinary name.
    EXPECT_EQ(Path::expandHome("x/~/y"), "x/~/y");
    WorkingDirectory wd{WorkingDirectory::Kind::path, "~/src"};
    ASSERT_TRUE(WorkingDirectory::expandHome(wd, c.arena()));
    EXPECT_EQ(wd.path, "/h/src");
}

TEST(PathExpansion, BareFileNameResolvesAgainstTheCurrentDirectory) {
    TempDir dir;
    dir.write("config", "custom-shader=shaders/x.glsl\n");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    Config c = fresh();
    const auto r = Config::loadOptionalFile(c, "config");
    // The working directory belongs to the whole process. It is put back before the assertion,
    // because a failing ASSERT returns at once and would leave later tests inside the temporary
    // directory.
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(r);
    EXPECT_EQ(c.custom_shader.list[0].path, (dir.path() / "shaders" / "x.glsl").string());
}

// A chain as the first keybind line extends the last binding put, a default one,
// in the record that was moved out of makeDefault.
TEST(ConfigFiles, LeadingChainKeybind) {
    TempDir dir;
    Config c = fresh();
    // Moving first checks that the memory of the last binding follows the record. If it still
    // referred to c, the leading chain would extend the wrong object.
    Config moved = std::move(c);
    ASSERT_TRUE(loadText(moved, dir, "keybind = chain=new_tab\nkeybind = ctrl+b=new_tab\nkeybind = chain=close_tab\n"));
    EXPECT_THAT(diagnostics(moved), IsEmpty());
    using input::InputMods;
    using input::Trigger;
    // get_if yields null when the entry holds another alternative, such as a single action, so a
    // non-null result shows that the chain was attached. The default action plus new_tab make two.
    const auto* last = std::get_if<input::ChainedLeaf>(
        moved.keybind.root.get(Trigger::physical(input::Key::arrow_right, InputMods::alt)));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->actions.size(), 2u);
    EXPECT_NE(std::get_if<input::ChainedLeaf>(moved.keybind.root.get(Trigger::unicode('b', InputMods::ctrl))), nullptr);
}

TEST(ConfigTeardown, NothingPointsIntoTheReleasedArena) {
    auto made = Config::makeDefault();
    ASSERT_TRUE(made);
    // A binding with the same nav/ prefix is added again after the release, so anything still
    // pointing at the old arena would be met by the second call.
    ASSERT_TRUE(Config::parseIntoField(*made, "keybind", "nav/j=new_tab"));
    Config::deinit(*made);
    // The emptied record is still a record: it takes values and goes away cleanly.
    EXPECT_TRUE(Config::parseIntoField(*made, "keybind", "nav/k=new_tab"));

    // A moved-from record may outlive the record that took its arena.
    auto from = Config::makeDefault();
    { Config to = std::move(*from); }
}
