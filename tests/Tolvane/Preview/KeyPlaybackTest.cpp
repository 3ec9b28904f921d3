#include <gtest/gtest.h>

#include "Tolvane/Preview/KeyPlayback.h"

namespace tolvane::PreviewWindow {
namespace {

TEST(KeyPlayback, Placeholder) { EXPECT_EQ(keyPresses("a").size(), 1u); }

}  // namespace
}  // namespace tolvane::PreviewWindow
