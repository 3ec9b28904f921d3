/*
 * Checks that each activity converts to its raw word and back, and that other words give nothing.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/Activity.h"

namespace tolvane {

TEST(Activity, RawValuesRoundTripInOrder) {
    const char* raws[] = {"needs_you", "asked", "starting", "working", "refreshing", "moving", "idle",
                          "running",   "shell", "done",     "failed",  "stopped",    "unknown"};
    // raws is matched by position, so a new activity needs its word at the same index.
    for (size_t i = 0; i < allActivities.size(); ++i) {
        EXPECT_EQ(rawValue(allActivities[i]), raws[i]);
        EXPECT_EQ(activityFromRaw(raws[i]), allActivities[i]);
    }
    EXPECT_EQ(title(Activity::done), "Finished");
    EXPECT_EQ(title(Activity::refreshing), "Refreshing context");
}

TEST(Activity, UnknownWordsGiveNothing) {
    // Matching is exact: a capital, a hyphen or a trailing space is enough to fail.
    for (const char* word : {"", "Working", "needs-you", "idle ", "stale"}) {
        EXPECT_FALSE(activityFromRaw(word).has_value()) << word;
    }
}

}  // namespace tolvane
