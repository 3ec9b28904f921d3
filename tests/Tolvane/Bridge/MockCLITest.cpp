#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoroTask>
#include <filesystem>
#include <fstream>

#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/Model/Envelope.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// A text that does not parse is reported as a failure with the text itself, and the test goes on
// with a default value. ASSERT_TRUE could not be used here, as it needs a function returning void.
JSONValue json(std::string_view text) {
    auto value = JSONValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

// Gives each test its own folder tree, removed again in TearDown, so no fixture file leaks from
// one test into the next.
class MockCLITest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs in parallel processes apart, and the test name keeps the
        // tests of one process apart.
        root_ = fs::temp_directory_path() / ("mock-cli-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fixtures_ = root_ / "Fixtures";
        fs::create_directories(fixtures_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The parent folders come first because ofstream does not create them. The temporary stream
    // closes at the end of its statement, so the text is on disk before the mock looks for it.
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    void fixture(const std::string& name, const std::string& text) { write(fixtures_ / (name + ".json"), text); }
    // The mock with its clock at 1000 s.
    MockCLI mock() {
        // With the clock fixed, shifted times can be compared exactly: a "ts" of -10 becomes 990.
        return MockCLI(fixtures_, [] { return 1000.0; });
    }

    fs::path root_;
    // Lies one level below root_, so a test can put a file beside it that the mock must not reach.
    fs::path fixtures_;
};

TEST(MockCLINames, FollowTheCommandWords) {
    // Names run from most to least specific and use at most three words, so "a b c d" gives a-b-c,
    // a-b, a. An option ends the words, and targets such as u1:0 or studio:lead add nothing. For
    // "move check", a --to value other than "all" puts move-check-dest in front; "all" or a
    // missing value does not.
    const std::pair<Words, Words> cases[] = {
        {{"host", "show", "h1"}, {"host-show-h1", "host-show", "host"}},
        {{"move", "check", "u1:0", "--to", "h2"}, {"move-check-dest", "move-check", "move"}},
        {{"move", "check", "u1:0", "--to", "all"}, {"move-check", "move"}},
        {{"move", "check", "u1:0", "--to"}, {"move-check", "move"}},
        {{"status", "--json"}, {"status"}},
        {{"send", "studio:lead", "--text", "hi"}, {"send"}},
        {{"a", "b", "c", "d"}, {"a-b-c", "a-b", "a"}},
        {{"--json", "status"}, {}},
        {{}, {}},
    };
    for (const auto& [words, names] : cases) {
        EXPECT_EQ(MockCLI::fixtureNames(words), names) << ::testing::PrintToString(words);
    }
}

TEST_F(MockCLITest, TriesNamesInOrderAndRecordsCalls) {
    fixture("host", R"({"from":"host"})");
    fixture("host-show", R"({"from":"host-show"})");
    auto cli = mock();
    // There is no host-show-h1 file, so the next name, host-show, wins over the more general host.
    EXPECT_EQ(cli.answer({"host", "show", "h1"}, std::nullopt).data, json(R"({"from":"host-show"})"));
    EXPECT_EQ(cli.answer({"host", "ls"}, "studio").data, json(R"({"from":"host"})"));
    // Nothing fits: an ok reply with an empty object; options first try no name at all.
    const auto none = cli.answer({"--json"}, std::nullopt);
    EXPECT_EQ(none.ok, true);
    EXPECT_EQ(none.data, json("{}"));
    // Calls are kept in order, even one that no fixture answered. A host is added as --host before
    // the closing --json, and --json is not added twice.
    EXPECT_EQ(cli.calls(),
              (std::vector<Words>{
                  {"host", "show", "h1", "--json"}, {"host", "ls", "--host", "studio", "--json"}, {"--json"}}));
}

TEST_F(MockCLITest, FixtureShapes) {
    // Bare JSON without the envelope keys becomes the data of an ok reply, with the command taken
    // from the words.
    fixture("array", R"([1, {"ts": -10}])");
    fixture("plain", R"({"count": 2})");
    fixture("failed", R"({"schema":"tolvane/v1","ok":false,"command":"failed",
                          "error":{"kind":"user","code":"nope","message":"no such unit"}})");
    // A file that is already an envelope supplies the reply's own fields, and times inside its
    // data are still shifted: 1000 - 30 = 970.
    fixture("whole", R"({"schema":"tolvane/v1","ok":true,"command":"whole","host":"studio",
                         "data":{"since":-30},"warnings":[{"message":"old"}]})");
    fixture("broken", "{not json");
    fixture("broken-one", "{not json");  // unreadable names are passed over
    auto cli = mock();

    const auto array = cli.answer({"array"}, std::nullopt);
    EXPECT_EQ(array.schema, "tolvane/v1");
    EXPECT_EQ(array.ok, true);
    EXPECT_EQ(array.command, "array");
    EXPECT_EQ(array.host, std::nullopt);
    EXPECT_EQ(array.error, std::nullopt);
    EXPECT_EQ(array.warnings, std::vector<CLIWarning>{});
    EXPECT_EQ(array.data, json(R"([1, {"ts": 990}])"));

    EXPECT_EQ(cli.answer({"plain"}, std::nullopt).data, json(R"({"count": 2})"));

    const auto failed = cli.answer({"failed"}, std::nullopt);
    EXPECT_EQ(failed.ok, false);
    EXPECT_EQ(failed.error->code, "nope");

    const auto whole = cli.answer({"whole"}, std::nullopt);
    EXPECT_EQ(whole.host, "studio");
    EXPECT_EQ(whole.data, json(R"({"since": 970})"));
    ASSERT_EQ(whole.warnings->size(), 1u);

    // Tries broken-one, then broken; as neither parses, the reply is the same as when no file
    // exists.
    const auto broken = cli.answer({"broken", "one"}, std::nullopt);
    EXPECT_EQ(broken.ok, true);
    EXPECT_EQ(broken.data, json("{}"));
}

TEST_F(MockCLITest, CommandsWithFixtureFieldsAndRuntimes) {
    fixture("transcript", R"({"which":"default"})");
    fixture("transcript-two", R"({"which":"two"})");
    fixture("transcript-earlier", R"({"which":"earlier"})");
    fixture("transcript-full", R"({"which":"full"})");
    fixture("search-hits", R"({"which":"search"})");
    fixture("dialog", R"({"which":"dialog"})");
    fixture("host-setup-prompt-codex", R"({"which":"codex"})");
    fixture("host-setup-prompt", R"({"which":"any"})");
    auto cli = mock();

    EXPECT_EQ(cli.answer({"transcript", "lead"}, std::nullopt).data, json(R"({"which":"default"})"));
    cli.withState([](MockCLI::State& s) {
        s.transcriptFixture = "transcript-two";
        s.searchFixture = "search-hits";
    });
    EXPECT_EQ(cli.answer({"transcript", "lead"}, std::nullopt).data, json(R"({"which":"two"})"));
    // The options --before and --full select their own fixtures even though transcriptFixture
    // still names transcript-two.
    EXPECT_EQ(cli.answer({"transcript", "lead", "--before", "9"}, std::nullopt).data, json(R"({"which":"earlier"})"));
    EXPECT_EQ(cli.answer({"transcript", "lead", "--full", "1"}, std::nullopt).data, json(R"({"which":"full"})"));
    EXPECT_EQ(cli.answer({"search", "needle"}, std::nullopt).data, json(R"({"which":"search"})"));
    EXPECT_EQ(cli.answer({"dialog", "lead"}, std::nullopt).data, json(R"({"which":"dialog"})"));
    EXPECT_EQ(cli.answer({"host", "setup-prompt", "--runtime", "codex"}, std::nullopt).data,
              json(R"({"which":"codex"})"));
    // No file exists for this runtime, so the name without the runtime suffix answers.
    EXPECT_EQ(cli.answer({"host", "setup-prompt", "--runtime", "claude"}, std::nullopt).data,
              json(R"({"which":"any"})"));
}

TEST_F(MockCLITest, CannedReplyComesFirstAndIsStillRecorded) {
    fixture("interrupt", R"({"from":"file"})");
    auto cli = mock();
    Envelope canned;
    canned.ok = false;
    canned.command = "interrupt";
    // The key is the first command word alone, so this one entry serves both calls below, with or
    // without a target.
    cli.withState([&](MockCLI::State& s) { s.chatResponses["interrupt"] = canned; });
    EXPECT_EQ(QCoro::waitFor(cli.run({"interrupt", "lead"}, "studio")), canned);
    EXPECT_EQ(QCoro::waitFor(cli.runInput({"interrupt"}, std::nullopt, "secret")), canned);
    EXPECT_EQ(cli.calls().size(), 2u);
}

TEST_F(MockCLITest, SpawnDetachedOnlyRecords) {
    auto cli = mock();
    const auto log = (root_ / "jobs" / "adopt.log").string();
    const auto reply = cli.spawnDetached({"adopt", "pane"}, "studio", log);
    EXPECT_EQ(reply.ok, true);
    EXPECT_EQ(reply.command, "adopt pane");
    EXPECT_EQ(reply.data, JSONValue::object({{"log", JSONValue::string(log)}}));
    // Neither the log nor its folder is created; the path is just echoed in the reply's data and
    // stays out of the recorded words.
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(cli.calls(), (std::vector<Words>{{"adopt", "pane", "--host", "studio", "--json"}}));
}

TEST_F(MockCLITest, NamesFromWordsStayInsideTheFolder) {
    // These two files are bait: if "../secret" or "a/b" were pasted into the path unchanged, the
    // mock would find them and answer with "leaked".
    write(root_ / "secret.json", R"({"leaked":true})");
    write(fixtures_ / "a" / "b.json", R"({"leaked":true})");
    auto cli = mock();
    for (const Words& words : {Words{"../secret"}, Words{"..", "secret"}, Words{"a/b"},
                               Words{"host", "setup-prompt", "--runtime", "../../secret"}}) {
        EXPECT_EQ(cli.answer(words, std::nullopt).data, json("{}")) << ::testing::PrintToString(words);
    }
    EXPECT_EQ(Fixtures::file("/f", "../x"), fs::path("/f/%2E%2E%2Fx.json"));
    EXPECT_EQ(Fixtures::file("/f", "v1.2"), fs::path("/f/v1.2.json"));
    // The percent sign is encoded too, so a name that literally contains %2E cannot be confused
    // with an encoded dot.
    EXPECT_EQ(Fixtures::file("/f", "100%"), fs::path("/f/100%25.json"));
}

TEST_F(MockCLITest, MissingFolderAnswersEmptyObjects) {
    MockCLI cli(std::nullopt);
    EXPECT_EQ(cli.path(), "/mock/tolvane");
    EXPECT_EQ(cli.answer({"version"}, std::nullopt).data, json("{}"));
}

// Negative values under time keys are offsets from now and are rounded: 500.4 - 60 gives 440, and
// 500.4 - 0.5 gives 500. A positive "created" is left alone, while a "resets_at" of 300 counts
// forward to 800. Eight days ahead (691200) is too far to be an offset and stays as it is, though
// eight days back is still shifted. "count" is no time key, and the string "ts" is a value, not a
// key.
TEST(FixturesTest, RelativizeShiftsTimeKeys) {
    constexpr double eightDays = 8 * 24 * 3600;
    const auto in = JSONValue::object({
        {"ts", JSONValue::number(-60)},
        {"created", JSONValue::number(1.5)},
        {"resets_at", JSONValue::number(300)},
        {"count", JSONValue::number(-5)},
        {"nested", JSONValue::array({JSONValue::object({
                       {"since", JSONValue::number(-0.5)},
                       {"resets_at", JSONValue::number(-eightDays)},
                       {"label", JSONValue::string("ts")},
                   })})},
        {"later", JSONValue::object({{"resets_at", JSONValue::number(eightDays)}})},
    });
    const auto out = Fixtures::relativize(in, 500.4);
    EXPECT_EQ(out, JSONValue::object({
                       {"ts", JSONValue::number(440)},
                       {"created", JSONValue::number(1.5)},
                       {"resets_at", JSONValue::number(800)},
                       {"count", JSONValue::number(-5)},
                       {"nested", JSONValue::array({JSONValue::object({
                                      {"since", JSONValue::number(500)},
                                      {"resets_at", JSONValue::number(std::round(500.4 - eightDays))},
                                      {"label", JSONValue::string("ts")},
                                  })})},
                       {"later", JSONValue::object({{"resets_at", JSONValue::number(eightDays)}})},
                   }));
    // A bare number has no key, so it is not shifted even when negative.
    EXPECT_EQ(Fixtures::relativize(JSONValue::number(-3), 500), JSONValue::number(-3));
}

TEST_F(MockCLITest, DirectorySearch) {
    EXPECT_EQ(Fixtures::directory({{"TOLVANE_FIXTURES", ""}}), fs::path(""));
    // A folder named by the variable is returned without a check that it exists.
    EXPECT_EQ(Fixtures::directory({{"TOLVANE_FIXTURES", "/nowhere"}}), fs::path("/nowhere"));

    // Without status.jsonl a folder does not count.
    const auto deep = root_ / "1" / "2" / "3" / "4" / "5" / "6";
    fs::create_directories(deep);
    // SetUp has already made root_/Fixtures, so the climb does meet a folder of the right name
    // here and must reject it.
    EXPECT_EQ(Fixtures::find({deep}), std::nullopt);

    write(root_ / "app" / "Fixtures" / "status.jsonl", "");
    EXPECT_EQ(Fixtures::find({deep}), root_ / "app" / "Fixtures");  // the seventh folder
    EXPECT_EQ(Fixtures::find({deep / "7"}), std::nullopt);          // one too far
    // The path resolves to root_/Fixtures. Its ".." steps need app/Fixtures to exist, which the
    // write above has seen to.
    write(root_ / "app" / "Fixtures" / ".." / ".." / "Fixtures" / "status.jsonl", "");
    EXPECT_EQ(Fixtures::find({deep}), root_ / "Fixtures");  // before app/Fixtures
    write(root_ / "1" / "2" / "Fixtures" / "status.jsonl", "");
    // A start that does not exist is passed over, and the nearest match wins: 1/2 is the fifth
    // folder going up, root_ the seventh.
    EXPECT_EQ(Fixtures::find({"/nonexistent/start", deep}), root_ / "1" / "2" / "Fixtures");

    // The test executable lives in the build tree inside the repository.
    const auto found = Fixtures::directory({});
    ASSERT_TRUE(found);
    // Compares the folders themselves, not their spelling, so a symbolic link or ".." in either
    // path does no harm.
    EXPECT_TRUE(fs::equivalent(*found, fs::path(TOLVANE_SOURCE_DIR) / "Fixtures"));
}

TEST(FixturesTest, RepositoryFixturesAnswerTheLaunchCommands) {
    MockCLI cli(fs::path(TOLVANE_SOURCE_DIR) / "Fixtures");
    for (const Words& words : {Words{"version"}, Words{"doctor"}, Words{"host", "ls"}, Words{"framework", "describe"},
                               Words{"models", "ls"}, Words{"providers", "ls"}}) {
        const auto reply = cli.answer(words, std::nullopt);
        EXPECT_EQ(reply.ok, true) << ::testing::PrintToString(words);
        // Must stop the test on failure, because the next line dereferences both the data and the
        // object pointer.
        ASSERT_TRUE(reply.data && reply.data->asObject()) << ::testing::PrintToString(words);
        EXPECT_FALSE(reply.data->asObject()->empty()) << ::testing::PrintToString(words);
    }
    const auto version = cli.answer({"version"}, std::nullopt).data->decode<VersionInfo>();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->schema, "tolvane/v1");
    EXPECT_TRUE(Schema::version(version->version.value_or(""), "1.0.0"));
}

}  // namespace
}  // namespace tolvane
