// A terminal whose renderer cannot draw shows a notice in the pane and leaves one line in the
// log saying why, however many panes meet the same problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvane/Terminal/TolvaneQuorrelView.h"

namespace tolvane {
namespace {

TEST(TerminalRendererProblem, LogsOneLineWithTheReason) {
    std::vector<std::string> lines;
    const LogSink saved = TolvaneQuorrelView::rendererLog();
    TolvaneQuorrelView::rendererLog() = [&lines](std::string_view line) { lines.emplace_back(line); };
    TolvaneQuorrelView::rendererProblemLogged = false;

    TolvaneQuorrelView first, second;
    first.coordinator().bridge().onRendererHealth(true);
    EXPECT_TRUE(lines.empty()) << "a healthy renderer says nothing";
    first.coordinator().bridge().onRendererHealth(false);
    EXPECT_FALSE(first.rendererHealthy());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no usable graphics renderer (OpenGL through EGL)"), std::string::npos) << lines[0];

    second.coordinator().bridge().onRendererHealth(false);
    first.coordinator().bridge().onRendererHealth(true);
    first.coordinator().bridge().onRendererHealth(false);
    EXPECT_EQ(lines.size(), 1u);

    TolvaneQuorrelView::rendererLog() = saved;
}

}  // namespace
}  // namespace tolvane
