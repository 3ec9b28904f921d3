/*
 * Exercises the log sink from setting string to output: how the setting becomes a set of
 * destination bits, and how one emit call becomes a stderr line, a syslog record or both. Most
 * tests build a LogCapture, emit, and compare what it collected; its constructor argument picks
 * the destinations, and without one both are on. The destination set and the stderr descriptor are
 * shared by the whole process, so a test that sets one directly puts it back before it ends. The
 * last tests cover state reached from several threads: scope handles and the once-per-key set.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "os/Log.h"
#include "os/LogSites.h"
#include "support/core/LogCapture.h"

using namespace quorrel;
using quorrel::testsupport::LogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(LogSink, DestinationsFromQuorrelLog) {
    constexpr std::uint8_t none = 0, sys = log::destSyslog, err = log::destStderr, both = sys | err;
    // Parsing starts from syslog alone. Tokens are split at commas, trimmed of spaces and tabs,
    // then applied left to right, so "no-stderr,stderr" ends with stderr on and "stderr,no-stderr"
    // with it off. One unknown or empty token rejects the whole list: "macos,foo" and "stderr,"
    // both give plain syslog. Matching is case-sensitive, so "T" is a boolean but "TRUE" is not.
    const struct {
        std::optional<std::string_view> value;
        std::uint8_t want;
    } cases[] = {
        {std::nullopt, sys},
        {"", sys},
        {"stderr", both},
        {"stderr,no-macos", err},
        {" stderr ,\tno-macos\t", err},
        {"no-macos", none},
        {"no- macos", sys},
        {"macos,foo", sys},
        {"stderr,", sys},
        {"macos", sys},
        {"no-stderr,stderr", both},
        {"stderr,no-stderr", sys},
        {"true", both},
        {"T", both},
        {"t", both},
        {"1", both},
        {"false", none},
        {"F", none},
        {"0", none},
        {"TRUE", sys},
        {"yes", sys},
        {"Stderr", sys},
    };
    // Absent and empty are different inputs with the same result, so a failure message has to tell
    // them apart.
    for (const auto& c : cases)
        EXPECT_EQ(log::parseDestinations(c.value), c.want) << (c.value ? std::string(*c.value) : "<absent>");
}

TEST(LogSink, NothingIsWrittenBeforeInitialisation) {
    // Holds only if the destination set is still 0, so a test that runs earlier in this process
    // must leave it that way.
    EXPECT_EQ(log::destinations(), 0);
    log::emit(log::Scope::app, log::Level::error, "dropped");  // must not touch fd 2 or syslog
    log::configure("stderr,no-macos");
    EXPECT_EQ(log::destinations(), log::destStderr);
    log::configure(std::nullopt);
    EXPECT_EQ(log::destinations(), log::destSyslog);
    // The real syslog socket: sent when there is a listener, silently dropped otherwise.
    log::emit(log::Scope::app, log::Level::info, "core.os test message");
    // The last configure call left the syslog bit on; without this reset it would stay on for
    // later tests.
    log::testing::setDestinations(0);
}

TEST(LogSink, LineAndRecordShapes) {
    LogCapture logs;
    log::pageListIncreaseCapacityCloneFailed(Error::OutOfMemory);
    log::emit(log::Scope::default_, log::Level::info, "quorrel version=", std::string_view("0.1.0"));
    log::screenGraphemeAppendFailed();
    log::initFailed(Error::OutOfMemory);

    // On stderr the scope stands in parentheses after the level. The default scope is left out,
    // which gives "info: " with no parentheses.
    EXPECT_EQ(logs.stderrText(),
              "error(page_list): increaseCapacity clone failed err=error.OutOfMemory\n"
              "info: quorrel version=0.1.0\n"
              "error(screen): grapheme append failed after capacity increase\n"
              "error: failed to initialize quorrel error=error.OutOfMemory\n");

    const auto recs = logs.syslogRecords();
    // Fatal on a mismatch, because the lines below index into the list.
    ASSERT_EQ(recs.size(), 4u);
    // Syslog carries a named scope twice, in the tag and as a "page_list: " prefix of the text.
    // The default scope appears in the tag only.
    EXPECT_EQ(recs[0].tag, "local.quorrel/page_list");
    EXPECT_EQ(recs[0].type, log::SyslogType::fault);
    EXPECT_EQ(recs[0].text, "page_list: increaseCapacity clone failed err=error.OutOfMemory");
    EXPECT_EQ(recs[1].tag, "local.quorrel/default");
    EXPECT_EQ(recs[1].type, log::SyslogType::info);
    EXPECT_EQ(recs[1].text, "quorrel version=0.1.0");
    EXPECT_EQ(recs[3].text, "failed to initialize quorrel error=error.OutOfMemory");
}

TEST(LogSink, EachDestinationOnlyWhenOn) {
    {
        LogCapture logs(log::destStderr);
        log::emit(log::Scope::os, log::Level::warning, "w");
        EXPECT_THAT(logs.stderrLines(), ElementsAre("warning(os): w"));
        EXPECT_THAT(logs.syslogRecords(), IsEmpty());
    }
    {
        LogCapture logs(log::destSyslog);
        log::emit(log::Scope::os, log::Level::warning, "w");
        EXPECT_EQ(logs.stderrText(), "");
        ASSERT_EQ(logs.syslogRecords().size(), 1u);
        // Syslog severities sit one step higher than the level: a warning is recorded as error and
        // an error as fault, while info stays info.
        EXPECT_EQ(logs.syslogRecords()[0].type, log::SyslogType::error);
    }
    {
        LogCapture logs(0);
        log::emit(log::Scope::os, log::Level::error, "w");
        EXPECT_EQ(logs.stderrText(), "");
        EXPECT_THAT(logs.syslogRecords(), IsEmpty());
    }
}

TEST(LogSink, ValueForms) {
    LogCapture logs(log::destStderr);
    // Arguments are joined with nothing between them, so the spaces come from the literals.
    // ErrnoName drops the leading E of ENOTTY, and ErrnoTag also puts a dot in front. For the
    // unknown 99999 the name form falls back to the bare number and the tag form to
    // @enumFromInt(99999).
    log::emit(log::Scope::os, log::Level::info, "a=", -42, " b=", std::uint64_t{18446744073709551615u},
              " c=", log::Hex{0x1F600}, " d=", log::Tag{"standard"}, " e=", log::UnnamedEnum{77},
              " f=", log::ErrnoName{ENOTTY}, " g=", log::ErrnoTag{ENOTTY}, " h=", log::ErrnoTag{99999},
              " i=", log::ErrnoName{99999});
    EXPECT_THAT(logs.stderrLines(), ElementsAre("info(os): a=-42 b=18446744073709551615 c=1f600 d=.standard "
                                                "e=@enumFromInt(77) f=NOTTY g=.NOTTY h=@enumFromInt(99999) i=99999"));
}

TEST(LogSink, LongLinesPassThroughTheSmallBufferWhole) {
    LogCapture logs;
    const std::string big(1000, 'x');
    log::metalError(big);
    EXPECT_THAT(logs.stderrLines(), ElementsAre("error(metal): metal error=" + big));
    EXPECT_EQ(logs.syslogTexts().at(0), "metal: metal error=" + big);
}

TEST(LogSink, FailedStderrWriteIsSilentAndSyslogStillGetsIt) {
    LogCapture logs;
    // Writing to a descriptor opened read-only fails with EBADF, which gives a dependable write
    // error.
    const int ro = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ro, 0);
    log::testing::setStderrFd(ro);
    log::emit(log::Scope::os, log::Level::error, std::string(300, 'y'));
    // Restored before the close, so the sink never holds a closed number that a later open could
    // hand out again.
    log::testing::setStderrFd(STDERR_FILENO);
    ::close(ro);
    EXPECT_EQ(logs.syslogRecords().size(), 1u);
}

namespace {
struct SelfLogging {};
// Lives in the namespace of SelfLogging so that argument-dependent lookup finds it. It emits while
// the outer line is still being formatted, which would hang if emit held a non-recursive lock
// during formatting.
void logFormat(log::Writer& w, const SelfLogging&) noexcept {
    log::emit(log::Scope::app, log::Level::info, "inner");
    w.write("outer-value");
}
}  // namespace

TEST(LogSink, FormatterThatLogsDoesNotDeadlock) {
    LogCapture logs(log::destStderr);
    log::emit(log::Scope::app, log::Level::info, "v=", SelfLogging{});
    const auto lines = logs.stderrLines();
    // Both lines must arrive whole; which comes first is left open.
    EXPECT_THAT(lines, ::testing::UnorderedElementsAre("info(app): inner", "info(app): v=outer-value"));
}

TEST(LogSink, ConcurrentLinesNeverInterleave) {
    LogCapture logs(log::destStderr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // One letter per thread, so a foreign letter inside a line shows that two writes were
            // mixed.
            const std::string body(150, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i) log::emit(log::Scope::app, log::Level::info, body);
        });
    for (auto& th : threads) th.join();
    const auto lines = logs.stderrLines();
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& l : lines) {
        // "info(app): " is 11 characters, followed by the 150 of the body.
        ASSERT_EQ(l.size(), 11u + 150u);
        EXPECT_EQ(l.find_first_not_of(l.back(), 11), std::string::npos) << l;
    }
}

TEST(LogSink, FirstMessagesOfAScopeRaceToOneHandle) {
    std::vector<std::thread> threads;
    std::vector<const log::SyslogHandle*> seen(8);
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Spinning until the flag is set lets the threads reach the first lookup at nearly the
            // same moment.
            while (!go.load()) {}
            // The vector already has its 8 slots and a thread writes only its own, so no lock is
            // needed.
            seen[i] = log::scopeHandle(log::Scope::kitty_gfx);
        });
    go = true;
    for (auto& th : threads) th.join();
    ASSERT_NE(seen[0], nullptr);
    for (auto* h : seen) EXPECT_EQ(h, seen[0]);
    EXPECT_STREQ(seen[0]->tag, "local.quorrel/kitty_gfx");
    // The tag is not always the enumerator's spelling: os_open becomes "os-open", while kitty_gfx
    // keeps its underscore.
    EXPECT_STREQ(log::scopeHandle(log::Scope::os_open)->tag, "local.quorrel/os-open");
}

TEST(LogSink, OncePerKeySet) {
    LogCapture logs;  // starts with an empty set
    // This key is refused even while the set is empty, so it cannot serve as a once key.
    EXPECT_FALSE(log::claimOnce(0xFFFFFFFFu));
    for (std::uint32_t k = 1; k <= 16; ++k) EXPECT_TRUE(log::claimOnce(k)) << k;
    EXPECT_FALSE(log::claimOnce(17));  // no room: never logged
    EXPECT_FALSE(log::claimOnce(17));
    // A refused key must not push out an earlier one: 1 to 16 are still remembered.
    for (std::uint32_t k = 1; k <= 16; ++k) EXPECT_FALSE(log::claimOnce(k)) << k;
}

TEST(LogSink, OncePerKeyClaimsRaceToOneWinner) {
    LogCapture logs;
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // Keys 100 to 115 are exactly the 16 that fit in an empty set. The 8 threads make 128
            // claims, of which 16 may succeed.
            for (std::uint32_t k = 100; k < 116; ++k)
                if (log::claimOnce(k)) ++winners;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(winners.load(), 16);
}
