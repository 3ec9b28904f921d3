/*
 * Runs passwd::get against fake lookup functions shaped like getpwuid_r, so that different
 * outcomes of an account lookup can be forced. A lookup answers through a return code and a result
 * pointer, and the fakes combine them as error, success without an entry, and an entry that lacks
 * a shell. The first two still give an entry, with its fields empty and a warning logged, whereas
 * a failed copy of the strings gives an error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "os/Passwd.h"
#include "support/core/LogCapture.h"

using namespace quorrel;
using quorrel::testsupport::LogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

int failsWithErange(uid_t, struct ::passwd*, char*, std::size_t, struct ::passwd** result) {
    *result = nullptr;
    return ERANGE;
}

int noEntry(uid_t, struct ::passwd*, char*, std::size_t, struct ::passwd** result) {
    *result = nullptr;
    // Zero with a null result is how getpwuid_r says that the user is not in the database; it is
    // not an error code.
    return 0;
}

int entryWithoutShell(uid_t, struct ::passwd* pw, char* buf, std::size_t len, struct ::passwd** result) {
    const char home[] = "/home/ann-with-a-longer-home";
    const char name[] = "ann";
    // Both sizes count the terminating zero: 29 + 4 = 33 bytes are needed.
    if (len < sizeof home + sizeof name) return ERANGE;
    std::memcpy(buf, home, sizeof home);
    std::memcpy(buf + sizeof home, name, sizeof name);
    *pw = {};
    // As with the real call, the fields point into the caller's buffer, so they are valid only as
    // long as it is and must be copied out.
    pw->pw_dir = buf;
    pw->pw_name = buf + sizeof home;
    pw->pw_shell = nullptr;
    *result = pw;
    return 0;
}

std::size_t seenBufferSize = 0;
int recordsBufferSize(uid_t, struct ::passwd*, char*, std::size_t len, struct ::passwd** result) {
    seenBufferSize = len;
    *result = nullptr;
    // ERANGE means the buffer was too small, which would invite a retry with a larger one; the
    // recorded size would then no longer be 1024.
    return ERANGE;
}

}  // namespace

TEST(Passwd, DatabaseFailuresGiveAnEmptyEntryAndAWarning) {
    const struct {
        // The 34 is the numeric value of ERANGE.
        quorrel::passwd::Lookup lookup;
        std::string line;
    } cases[] = {
        {&failsWithErange, "warning(passwd): error retrieving pw entry code=34"},
        {&noEntry, "warning(passwd): no pw entry to detect default shell, will default to 'sh'"},
    };
    for (const auto& c : cases) {
        LogCapture logs(log::destStderr);
        const auto entry = quorrel::passwd::get(std::pmr::get_default_resource(), c.lookup);
        ASSERT_TRUE(entry.has_value());
        EXPECT_FALSE(entry->shell || entry->home || entry->name);
        EXPECT_THAT(logs.stderrLines(), ElementsAre(c.line));
    }
}

TEST(Passwd, OneAttemptWithA1024ByteBuffer) {
    LogCapture logs(log::destStderr);
    (void)quorrel::passwd::get(std::pmr::get_default_resource(), &recordsBufferSize);
    EXPECT_EQ(seenBufferSize, 1024u);
}

TEST(Passwd, MissingShellKeepsTheOtherFields) {
    LogCapture logs(log::destStderr);
    // Handing in an arena lets the test check below that the copied home string really uses the
    // caller's memory resource.
    std::pmr::monotonic_buffer_resource arena;
    const auto entry = quorrel::passwd::get(&arena, &entryWithoutShell);
    ASSERT_TRUE(entry.has_value());
    EXPECT_FALSE(entry->shell.has_value());
    EXPECT_EQ(entry->home, "/home/ann-with-a-longer-home");
    EXPECT_EQ(entry->name, "ann");
    EXPECT_EQ(entry->home->get_allocator().resource(), &arena);
    EXPECT_THAT(logs.stderrLines(), IsEmpty());
}

TEST(Passwd, CopyFailureIsOutOfMemory) {
    LogCapture logs(log::destStderr);
    // This resource throws on every allocation. The 28-character home does not fit the usual
    // in-place string storage, so copying it has to allocate.
    const auto entry = quorrel::passwd::get(std::pmr::null_memory_resource(), &entryWithoutShell);
    ASSERT_FALSE(entry.has_value());
    EXPECT_EQ(entry.error(), Error::OutOfMemory);
}

TEST(Passwd, RealAccountMatchesTheDatabase) {
    struct ::passwd* pw = ::getpwuid(::getuid());
    // Some environments run under a user id without an account, where there is nothing to compare.
    if (!pw) GTEST_SKIP() << "no account entry for this user";
    const auto entry = quorrel::passwd::get(std::pmr::get_default_resource());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, pw->pw_name);
    EXPECT_EQ(entry->home, pw->pw_dir);
}
