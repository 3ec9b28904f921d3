/*
 * Runs Transcript against a fake command-line tool and compares the batches of lines it hands to
 * its callback. The fixture writes scripted output into a directory of its own, points the tool at
 * it through environment variables, and stores each callback as one string in batches_. A normal
 * run launches a snapshot, then a follow launch, and closes with an ended record. Scripts and
 * variables therefore have to be in place before start(). Deadlines move only with the manual
 * clock, while waitUntil gives the child processes real time to act.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tolvane/Conversation/Transcript.h"
#include "support/FakeTool.h"
#include "support/ManualFeedClock.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;
using testing::ManualFeedClock;
using testing::waitUntil;

using testing::fakeTool;
const std::string page = R"({"schema":"tolvane/v1","ok":true,"data":{"session_id":"s","events":[{"id":"a"}]}})";
// Has a code but no message, so describe() turns it into "failure " with a trailing space.
const std::string errorLine = R"({"schema":"tolvane/v1","ok":false,"error":{"code":"unit_unknown"}})";
// The id is pasted in without escaping, so it must not contain quotes or backslashes.
std::string eventLine(const std::string& id) {
    return R"({"schema":"tolvane/v1","event":{"type":"transcript","data":{"id":")" + id + R"("}}})";
}

// Reduces a line to a short text that can be compared. The kind decides which accessor is
// dereferenced, and a failure must also carry an error object.
std::string describe(const TranscriptLine& line) {
    switch (line.kind()) {
    case TranscriptLine::Kind::page: return "page";
    case TranscriptLine::Kind::event: return "event " + line.event()->id;
    case TranscriptLine::Kind::reset: return "reset";
    case TranscriptLine::Kind::failure: return "failure " + line.failure()->error->message.value_or("");
    case TranscriptLine::Kind::ended: return "ended";
    }
    return "";
}

class TranscriptTest : public ::testing::Test {
protected:
    // The process id and test name keep directories apart when several test processes run at once.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("transcript-test-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        fake("FAKE_TOLVANE_TRANSCRIPT_LOG", (dir_ / "launches").string());
    }
    void TearDown() override {
        // The stream goes first, because its callback writes to batches_. Left to the destructor,
        // batches_ would be destroyed before stream_, as members go in reverse order of
        // declaration.
        stream_.reset();
        for (const auto& name : set_) unsetenv(name.c_str());
        fs::remove_all(dir_);
    }
    // Changes the environment of the whole process, which the launched tool inherits. Names are
    // remembered so that TearDown can unset them; a name stored twice does no harm, since
    // unsetting an absent variable succeeds.
    void fake(const std::string& name, const std::string& value) {
        setenv(name.c_str(), value.c_str(), 1);
        set_.push_back(name);
    }
    // The phase ("TAIL" or "FOLLOW") prints `text` and exits with `status`.
    void phase(const std::string& name, const std::string& text, int status = 0) {
        const auto file = dir_ / name;
        // The temporary stream closes at the end of this statement, so the script is completely
        // written before a launch reads it. A second call for the same phase replaces the text.
        std::ofstream(file) << text;
        fake("FAKE_TOLVANE_" + name + "_LINES", file.string());
        fake("FAKE_TOLVANE_" + name + "_EXIT", std::to_string(status));
    }
    // Replaces any earlier stream, so a reference from a previous call is dangling afterwards.
    // Nothing is launched until the caller uses start().
    Transcript& make(const std::string& path = fakeTool, size_t followLimit = 1024 * 1024,
                     const std::string& unit = "u") {
        TranscriptSettings settings;
        settings.clock = clock_;
        settings.killGrace = 0.2;
        settings.followLineLimit = followLimit;
        stream_ = std::make_unique<Transcript>(
            path, TermTarget{"h", unit, unit, false},
            [this](std::vector<TranscriptLine> lines) {
                // Lines delivered together are joined, so a page and an event in one call would
                // read "page, event b", while two calls give two entries.
                std::string batch;
                for (const auto& line : lines) {
                    batch += (batch.empty() ? "" : ", ") + describe(line);
                }
                batches_.push_back(batch);
            },
            settings);
        return *stream_;
    }
    // Returns one entry per logged launch. If the log does not exist the first read fails and the
    // result is empty, which is how a test proves that the tool never ran.
    std::vector<std::string> launches() const {
        std::ifstream in(dir_ / "launches");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // True only when the last batch is exactly "ended"; an end that arrived joined to other lines
    // would not match.
    bool ended() const { return !batches_.empty() && batches_.back() == "ended"; }

    fs::path dir_;
    std::vector<std::string> set_;
    // Shared with the stream through its settings, so that a test can move the time the stream
    // sees.
    std::shared_ptr<ManualFeedClock> clock_ = std::make_shared<ManualFeedClock>();
    std::unique_ptr<Transcript> stream_;
    std::vector<std::string> batches_;
};

TEST_F(TranscriptTest, SnapshotThenFollow) {
    phase("TAIL", page + "\n");
    phase("FOLLOW", eventLine("b") + "\n" + eventLine("c"));  // the last line has no line feed
    make().start();
    ASSERT_TRUE(waitUntil([&] { return ended(); }));
    EXPECT_EQ(batches_, (std::vector<std::string>{"page", "event b", "event c", "ended"}));
    // Both launches ask for the same tail, and the second differs only by --follow.
    EXPECT_EQ(launches(), (std::vector<std::string>{"launch transcript u --tail 200 --host h --json",
                                                    "launch transcript u --tail 200 --follow --host h --json"}));
}

TEST_F(TranscriptTest, EndsWithoutFollowing) {
    struct Case {
        std::string tail;
        int status;
        std::vector<std::string> batches;
    };
    // With no output, the exit status picks the message: 0 gives the general one and 2 is quoted
    // in the text. The last case shows that a page followed by an error is still delivered, yet
    // prevents the follow launch.
    const std::vector<Case> cases = {
        {errorLine + "\n", 0, {"failure ", "ended"}},
        {"", 0, {"failure Could not read the conversation", "ended"}},
        {"", 2, {"failure Conversation stream exited (2)", "ended"}},
        {page + "\n" + errorLine + "\n", 0, {"page", "failure ", "ended"}},
    };
    for (const auto& c : cases) {
        // The rounds share one fixture. An old "ended" would satisfy the wait at once, and old log
        // entries would spoil the count of one launch.
        batches_.clear();
        fs::remove(dir_ / "launches");
        phase("TAIL", c.tail, c.status);
        make().start();
        ASSERT_TRUE(waitUntil([&] { return ended(); })) << c.tail;
        std::vector<std::string> flat;
        for (const auto& b : batches_) {
            std::stringstream parts(b);
            // Splits joined batches at the comma and skips the space after it, so "page, failure "
            // becomes "page" and "failure ". The page and its error may thus arrive together or
            // apart.
            for (std::string part; std::getline(parts, part, ',');) flat.push_back(part.substr(part[0] == ' '));
        }
        EXPECT_EQ(flat, c.batches) << c.tail;
        EXPECT_EQ(launches().size(), 1u);
    }
}

TEST_F(TranscriptTest, SnapshotDeadline) {
    fake("FAKE_TOLVANE_TAIL_SLEEP", "30");
    make().start();
    // Waits for the launch and for a registered delay. Advancing the clock earlier could pass the
    // time before the deadline was set.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_ / "launches") && !clock_->delays().empty(); }));
    clock_->advance(30);
    ASSERT_TRUE(waitUntil([&] { return !batches_.empty(); }));
    // A condition that is never true turns the wait into a plain pause, giving a wrong extra batch
    // the chance to appear.
    waitUntil([] { return false; }, 100);
    // A timeout is reported once, and no "ended" follows it.
    EXPECT_EQ(batches_, std::vector<std::string>{"failure Conversation read timed out"});
}

// A snapshot that ended before its deadline reports nothing when the deadline's time comes.
TEST_F(TranscriptTest, DeadlineEndsWithTheSnapshot) {
    // Three ways to finish early: a failing exit, a page followed by an error, and empty output.
    const std::pair<std::string, int> tails[] = {{"", 2}, {page + "\n" + errorLine + "\n", 0}, {"", 0}};
    for (const auto& [tail, status] : tails) {
        batches_.clear();
        phase("TAIL", tail, status);
        make().start();
        ASSERT_TRUE(waitUntil([&] { return ended(); })) << tail;
        const auto before = batches_;
        // Goes one past the 30 that triggers the timeout in the previous test.
        clock_->advance(31);
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(batches_, before) << tail;
    }
}

// A unit name that reads as an option never reaches the tool.
TEST_F(TranscriptTest, OptionLikeUnitIsRefused) {
    phase("TAIL", page + "\n");
    make(fakeTool, 1024 * 1024, "--host=box-a").start();
    ASSERT_TRUE(waitUntil([&] { return !batches_.empty(); }));
    waitUntil([] { return false; }, 100);
    ASSERT_EQ(batches_.size(), 1u);
    // Only the start is compared; it has to quote the refused name.
    EXPECT_TRUE(batches_[0].starts_with("failure refused \"--host=box-a\"")) << batches_[0];
    EXPECT_TRUE(launches().empty());
}

TEST_F(TranscriptTest, MissingToolFailsOnce) {
    make("/nonexistent/tolvane").start();
    ASSERT_TRUE(waitUntil([&] { return !batches_.empty(); }));
    waitUntil([] { return false; }, 100);
    ASSERT_EQ(batches_.size(), 1u);
    EXPECT_TRUE(batches_[0].starts_with("failure "));
}

TEST_F(TranscriptTest, OverlongFollowLineIsDropped) {
    phase("TAIL", page + "\n");
    // The 3000 characters exceed the limit of 1000 set below. The event after them must still be
    // read, so dropping a line has to resume at the next line feed.
    phase("FOLLOW", std::string(3000, 'x') + "\n" + eventLine("b") + "\n");
    make(fakeTool, 1000).start();
    ASSERT_TRUE(waitUntil([&] { return ended(); }));
    EXPECT_EQ(batches_, (std::vector<std::string>{"page", "event b", "ended"}));
}

TEST_F(TranscriptTest, NothingAfterStop) {
    phase("TAIL", page + "\n");
    phase("FOLLOW", eventLine("b") + "\n");
    // Meant to keep the follow launch alive after its line, so that stop() meets a running stream
    // and not one that has already ended.
    fake("FAKE_TOLVANE_FOLLOW_SLEEP", "30");
    fake("FAKE_TOLVANE_IGNORE_TERM", "1");
    auto& stream = make();
    stream.start();
    ASSERT_TRUE(waitUntil([&] { return batches_.size() == 2; }));
    stream.stop();
    // Leaves time for a late event or "ended" to show up; neither may reach the callback after
    // stop().
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(batches_, (std::vector<std::string>{"page", "event b"}));
}

}  // namespace
}  // namespace tolvane
