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

    const QString eglSaid = "eglCreateContext(OpenGL 4.5 core) failed: EGL_BAD_MATCH (0x3009)";
    TolvaneQuorrelView first, second;
    first.coordinator().bridge().onRendererHealth(true, {});
    EXPECT_TRUE(lines.empty()) << "a healthy renderer says nothing";
    first.coordinator().bridge().onRendererHealth(false, eglSaid);
    EXPECT_FALSE(first.rendererHealthy());
    EXPECT_EQ(first.rendererProblem(), eglSaid);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Tolvane: terminals cannot be drawn: " + eglSaid.toStdString() +
                            "; terminal panes show a notice in place of their screen");

    second.coordinator().bridge().onRendererHealth(false, eglSaid);
    first.coordinator().bridge().onRendererHealth(true, {});
    EXPECT_TRUE(first.rendererProblem().isEmpty());
    first.coordinator().bridge().onRendererHealth(false, eglSaid);
    EXPECT_EQ(lines.size(), 1u);

    // A renderer that gave no reason still leaves a line that says what is wrong.
    TolvaneQuorrelView::rendererProblemLogged = false;
    TolvaneQuorrelView third;
    third.coordinator().bridge().onRendererHealth(false, {});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("no usable graphics renderer (OpenGL through EGL)"), std::string::npos) << lines[1];

    TolvaneQuorrelView::rendererLog() = saved;
}

}  // namespace
}  // namespace tolvane
