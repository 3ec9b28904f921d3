#include <gtest/gtest.h>

#include <sstream>

#include "Tolvane/Shell/Launcher.h"

namespace tolvane {
namespace {

struct Recorder {
    std::vector<std::string> calls;
    std::vector<std::string> failures;
    Launcher::Steps steps() {
        Launcher::Steps s;
        s.checkResources = [this] { calls.push_back("check"); };
        s.runTmuxServer = [this] { calls.push_back("tmux"); };
        s.preparePreview = [this] { calls.push_back("preview"); };
        s.themeFailures = [this] {
            calls.push_back("audit");
            return failures;
        };
        s.themeCount = [] { return size_t(10); };
        s.runApplication = [this] {
            calls.push_back("app");
            return 0;
        };
        return s;
    }
};

int run(Recorder& r, std::vector<std::string> args, Environment env, std::string* printed = nullptr) {
    std::ostringstream out;
    const int status = Launcher::run(
        args, [&env] { return env; }, r.steps(), out);
    if (printed) *printed = out.str();
    return status;
}

TEST(Launcher, ModesByArgumentsAndExactSwitches) {
    const struct {
        std::vector<std::string> args;
        Environment env;
        std::vector<std::string> calls;
    } cases[] = {
        {{"Tolvane"}, {}, {"check", "app"}},
        {{"Tolvane", "--tmux-server"}, {{"TOLVANE_PREVIEW", "1"}}, {"check", "tmux"}},
        {{"--tmux-server"}, {}, {"check", "tmux"}},
        {{"Tolvane", "--tmux-server=x"}, {}, {"check", "app"}},
        {{"Tolvane"}, {{"TOLVANE_PREVIEW", "true"}, {"TOLVANE_THEME_AUDIT", "1"}}, {"check", "app"}},
        {{"Tolvane"}, {{"TOLVANE_THEME_AUDIT", "1"}}, {"check", "app"}},
        {{"Tolvane"}, {{"TOLVANE_PREVIEW", "1"}}, {"check", "preview", "app"}},
        {{"Tolvane"}, {{"TOLVANE_PREVIEW", "1"}, {"TOLVANE_THEME_AUDIT", "01"}}, {"check", "preview", "app"}},
        {{"Tolvane"}, {{"TOLVANE_PREVIEW", "1"}, {"TOLVANE_THEME_AUDIT", "1"}}, {"check", "preview", "audit"}},
    };
    for (const auto& c : cases) {
        Recorder r;
        run(r, c.args, c.env);
        EXPECT_EQ(r.calls, c.calls);
    }
}

TEST(Launcher, ThemeAuditPrintsFailuresThenTheSummary) {
    const Environment audit{{"TOLVANE_PREVIEW", "1"}, {"TOLVANE_THEME_AUDIT", "1"}};
    Recorder clean;
    std::string printed;
    EXPECT_EQ(run(clean, {"Tolvane"}, audit, &printed), 0);
    EXPECT_EQ(printed, "10 themes · 0 palette failures\n");

    Recorder failing;
    failing.failures = {"tolvane-dark: text3 on canvas"};
    EXPECT_EQ(run(failing, {"Tolvane"}, audit, &printed), 3);
    EXPECT_EQ(printed, "tolvane-dark: text3 on canvas\n10 themes · 1 palette failures\n");
}

}  // namespace
}  // namespace tolvane
