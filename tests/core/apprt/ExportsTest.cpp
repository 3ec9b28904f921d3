/*
 * Calls the exported C functions as a host would, including the round trip written in C, and
 * checks what initialization stores. Init works on process-wide state, so the tests that use it
 * put the environment and logging back or expect the state to be overwritten. The rest pins what
 * null handles answer and who frees a string.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "apprt/GlobalState.h"
#include "os/Log.h"
#include "quorrel.h"

extern "C" int quorrel_c_header_roundtrip(void);

// A failure prints the number of the step that went wrong in the C function.
TEST(Exports, CHostDrivesTheAppThroughTheHeader) { EXPECT_EQ(quorrel_c_header_roundtrip(), 0); }

TEST(Exports, InitSnapshotsTheEnvironment) {
    ::setenv("QUORREL_LOG", "no-macos, stderr", 1);
    ::setenv("TMPDIR", "/var/tmp//", 1);
    ::setenv("QUORREL_RESOURCES_DIR", "/opt/quorrel/share/quorrel", 1);
    // The variables must be set before this call, because init takes the copy that later lookups
    // read.
    ASSERT_EQ(quorrel_init(0, nullptr), 0);
    ::setenv("TMPDIR", "/elsewhere", 1);  // seen by nothing after init

    const auto& g = quorrel::apprt::globalState();
    EXPECT_TRUE(g.initialized);
    EXPECT_EQ(g.tmpDir, "/var/tmp");
    // The snapshot keeps the raw text; only the derived directory loses its trailing slashes.
    EXPECT_EQ(g.getenv("TMPDIR"), "/var/tmp//");
    EXPECT_EQ(g.resourcesDir, "/opt/quorrel/share/quorrel");
    EXPECT_FALSE(g.action.has_value());
    EXPECT_EQ(quorrel::log::destinations(), quorrel::log::destStderr);
    // Log destinations are shared by the whole process, so the choice made by init must not carry
    // over into later tests.
    quorrel::log::configure("false");
    ::unsetenv("TMPDIR");
    ::unsetenv("QUORREL_RESOURCES_DIR");
    ::unsetenv("QUORREL_LOG");
}

TEST(Exports, InitFailsOnAnUnknownAction) {
    char prog[] = "quorrel";
    char bad[] = "+bogus";
    char* argv[] = {prog, bad};
    EXPECT_EQ(quorrel_init(2, argv), 1);
    // In a full run the previous test left this true, so a failed init has to clear it.
    EXPECT_FALSE(quorrel::apprt::globalState().initialized);
}

TEST(Exports, NeutralAnswersForMissingHandles) {
    quorrel_runtime_callbacks_s callbacks{};
    EXPECT_EQ(quorrel_app_new(&callbacks, nullptr), nullptr);
    EXPECT_EQ(quorrel_config_diagnostics_count(nullptr), 0u);
    EXPECT_STREQ(quorrel_config_get_diagnostic(nullptr, 0).message, "");
    EXPECT_EQ(quorrel_app_userdata(nullptr), nullptr);
    quorrel_app_tick(nullptr);
    quorrel_app_free(nullptr);
}

TEST(Exports, StringFreeReleasesTheSentinelAllocation) {
    // Four bytes are three letters and the terminator, while the length passed on is 3; the flag
    // says the extra byte exists.
    char* bytes = static_cast<char*>(std::malloc(4));
    std::memcpy(bytes, "abc", 4);
    quorrel_string_free(quorrel_string_s{bytes, 3, true});  // leak checking catches a miss
}
