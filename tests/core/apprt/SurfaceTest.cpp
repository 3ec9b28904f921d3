/*
 * Runs the C host's round trip under GoogleTest, printing its message on failure.
 */
#include <gtest/gtest.h>

extern "C" int quorrel_c_surface_round_trip(char* error, size_t error_len);

namespace {

TEST(Surface, ACHostRunsAShellReadsResizesCopiesAndZooms) {
    char error[256];
    EXPECT_EQ(quorrel_c_surface_round_trip(error, sizeof error), 0) << error;
}

}  // namespace
