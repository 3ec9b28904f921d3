// Grading, ordering and grouping of backend checks, and the self-test's outcomes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/Setup/CheckGrouping.h"
#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Setup/SelfTest.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::json;

// The text must decode to a list of checks, because the result is dereferenced without being
// tested first.
std::vector<Check> checksOf(std::string_view text) { return *json(text).decode<std::vector<Check>>(); }

// A check without an id becomes "", so the output keeps one entry per check and positions still
// line up.
std::vector<std::string> ids(const std::vector<Check>& checks) {
    std::vector<std::string> out;
    for (const Check& c : checks) out.push_back(c.id.value_or(""));
    return out;
}

TEST(CheckGroupingTest, GradesAndStableRanks) {
    // The input mixes the ways a grade can arrive: in upper case (c), from status when level is
    // missing (f), with level and status at odds (h), as a word outside the usual grades (g), and
    // with neither field (i).
    const auto checks = checksOf(R"([{"id":"a","level":"warn"},{"id":"b","level":"pass"},{"id":"c","level":"FAIL"},
        {"id":"d","level":"info"},{"id":"e","level":"wait"},{"id":"f","status":"pass"},{"id":"g","level":"skipped"},
        {"id":"h","level":"warn","status":"pass"},{"id":"i"}])");
    // The order is fail, wait, warn, info, pass. Equal grades keep their input order, so a stays
    // before h, and g and i rank with the info check d.
    EXPECT_EQ(ids(CheckGrouping::sorted(checks)),
              (std::vector<std::string>{"c", "e", "a", "h", "d", "g", "i", "b", "f"}));
    EXPECT_EQ(CheckGrouping::grade(checks[8]), "info");
    // Index 7 is h in the input order: its level "warn" outweighs its status "pass". Index 5 is f,
    // which has no level, so its status decides.
    EXPECT_FALSE(CheckGrouping::passed(checks[7]));
    EXPECT_TRUE(CheckGrouping::passed(checks[5]));
}

TEST(CheckListView, OpenRowsFirstAndPassedFolded) {
    CheckList list(checksOf(R"([{"id":"w","level":"warn"},{"id":"p1","level":"pass"},{"id":"f","level":"fail"},
        {"id":"i","level":"info"},{"id":"t","level":"wait"},{"id":"p2","level":"Pass"}])"));
    ASSERT_TRUE(list.passedGroup());
    EXPECT_EQ(list.passedGroup()->header()->shownTitle(), QStringLiteral("2 passed"));
    EXPECT_FALSE(list.passedGroup()->isExpanded());
    // Rows folded inside the collapsed group still count: four open plus two passed.
    EXPECT_EQ(list.rows().size(), 6u);
    EXPECT_EQ(list.accessibleName(), QStringLiteral("4 open checks, 2 passed"));

    // With no open check beside it, a passed check gets no group to fold into; the summary carries
    // the result.
    CheckList one(checksOf(R"([{"id":"x","level":"pass","remedy":"r","command":["a"]}])"));
    EXPECT_EQ(one.summary(), QStringLiteral("All 1 check passed"));
    EXPECT_FALSE(one.passedGroup());
    CheckList none({});
    EXPECT_EQ(none.summary(), QStringLiteral("No checks"));
    EXPECT_EQ(none.accessibleName(), QStringLiteral("0 open checks, 0 passed"));
}

TEST(CheckListView, FixCommandIsQuotedAndCopiedOnlyWhileOpen) {
    // The argument with a space is quoted, so the pasted line still splits into three arguments.
    CheckRow open(*json(R"({"id":"x","level":"fail","command":["brew","install","a b"]})").decode<Check>());
    EXPECT_EQ(open.commandLine(), QStringLiteral("brew install 'a b'"));
    ASSERT_TRUE(open.copyButton());
    open.copyButton()->accessiblePress();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("brew install 'a b'"));
    CheckRow passed(*json(R"({"id":"x","level":"pass","command":["brew"]})").decode<Check>());
    EXPECT_TRUE(passed.commandLine().isEmpty());
    // An empty command array acts like no command: even a failed row gets no copy button.
    CheckRow empty(*json(R"({"id":"x","level":"fail","command":[]})").decode<Check>());
    EXPECT_FALSE(empty.copyButton());
}

TEST(SelfTestDecoding, StrictStepsAndDurations) {
    EXPECT_FALSE(SelfTestResult::decode(json(R"({})")));
    // One step without "ok" rejects the whole result, not just that step.
    EXPECT_FALSE(SelfTestResult::decode(json(R"({"steps":[{"name":"a"}]})")));
    // Wrong types in "ms" and "detail" are milder: those fields come out empty and the step
    // survives.
    const auto result = SelfTestResult::decode(json(R"({"steps":[{"name":"a","ok":true,"ms":"x","detail":3}]})"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->steps[0].ms);
    EXPECT_FALSE(result->steps[0].detail);
    // The fraction is cut off, not rounded.
    EXPECT_EQ(SelfTestResult::duration(41.9), "41 ms");
    EXPECT_FALSE(SelfTestResult::duration(std::nullopt));
    // 1e300 is beyond every built-in integer type and NaN has no integer value, so both give no
    // text instead of reaching a conversion that C++ leaves undefined.
    EXPECT_FALSE(SelfTestResult::duration(1e300));
    EXPECT_FALSE(SelfTestResult::duration(std::numeric_limits<double>::quiet_NaN()));
}

TEST(SelfTestRun, OutcomesFollowTheReplyAndItsSteps) {
    struct Case {
        Envelope reply;
        QString state;
        std::optional<QString> failure;
        // Zero covers both an empty list of steps and a reply that gave no result.
        size_t steps;
    };
    const std::vector<Case> cases{
        {testing::ok(json(R"({"steps":[]})")), "Passed", std::nullopt, 0},
        // A failed step in an ok reply is a failure, not a pass.
        {testing::ok(json(R"({"steps":[{"name":"a","ok":true},{"name":"b","ok":false}]})")), "Failed",
         "A self-test step failed", 2},
        {testing::ok(json(R"({"steps":[{"name":"a"}]})")), "Failed", "No self-test results received", 0},
        {testing::failure("x"), "Failed", "Self-test failed", 0},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps the call count below at one run.
        testing::StoreFixture f;
        f.runner->replies["tour --runtime stub"] = c.reply;
        SelfTestView view(*f.store);
        QCoro::waitFor(view.run());
        EXPECT_EQ(view.headerState(), c.state);
        EXPECT_EQ(view.failure(), c.failure);
        EXPECT_EQ(view.result() ? view.result()->steps.size() : 0u, c.steps);
        ASSERT_EQ(f.runner->calls.size(), 1u);
        EXPECT_EQ(f.runner->calls[0].timeout, 120.0);
    }
}

}  // namespace
}  // namespace tolvane
