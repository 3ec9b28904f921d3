/*
 * Checks usage figures from the pure text functions up to the live indicator. The helpers build
 * windows and hosts against one fixed instant, and the table and text tests feed these straight to
 * the functions. The popover tests instead send JSON frames through the fixture's store and move
 * its clock by hand. There the order matters: `settle()` runs after a clock step, before the
 * rebuild count or the texts are read.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <cmath>
#include <limits>
#include <memory>

#include "Tolvane/Actions/ActionsTestSupport.h"
#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/Shell/UsageIndicator.h"

namespace tolvane {
namespace {

// Ages are subtracted from this instant, so a window made with `window(50, 901)` was observed at
// 9099.
constexpr double now = 10'000;

// An empty `percent` stands for a window that reports no figure. The default age of 10 seconds
// counts as current.
UsageWindow window(std::optional<double> percent, double observedAgo = 10) {
    UsageWindow w;
    w.used_percent = percent;
    w.freshness = "fresh";
    w.observed_at = now - observedAgo;
    w.window_minutes = 300;
    return w;
}

// An empty list still yields one account whose window list is present but empty, which is a
// different input from a host without a frame.
HostStatus hostWith(std::vector<UsageWindow> windows) {
    UsageAccount account;
    account.windows = std::move(windows);
    HostUsage usage;
    usage.accounts = std::vector<UsageAccount>{account};
    HostStatus status;
    status.usage = usage;
    return status;
}

// Reports no host as stale, so the percent and age of each window alone decide the result.
const StaleTest fresh = [](const std::string&) { return false; };

// The headline takes the highest usable percent and cuts the fraction: 94.7 beside 12 gives 94%.
// The dot starts at 90, so 89.9 stays without it. A figure above 100 or a window 901 seconds old
// is unusable, and a host without a frame or a window without a figure makes the rest partial.
TEST(UsageFigures, HeadlinePartialAndDot) {
    const struct {
        std::vector<std::string> hosts;
        std::map<std::string, HostStatus> frames;
        const char* label;
        bool dot;
    } cases[] = {
        {{}, {}, "Usage · unknown", false},
        {{"a", "b"}, {{"a", hostWith({window(92.5)})}}, "Usage · 92% · partial", true},
        {{"a"}, {{"a", hostWith({window(94.7), window(12)})}}, "Usage · 94%", true},
        {{"a"}, {{"a", hostWith({window(89.9)})}}, "Usage · 89%", false},
        {{"a"}, {{"a", hostWith({window(90)})}}, "Usage · 90%", true},
        {{"a"}, {{"a", hostWith({window(100)})}}, "Usage · 100%", true},
        {{"a"}, {{"a", hostWith({window(100.5)})}}, "Usage · unknown", false},
        {{"a"}, {{"a", hostWith({window(50, 901)})}}, "Usage · unknown", false},
        {{"a"}, {{"a", hostWith({window(50), window(std::nullopt)})}}, "Usage · 50% · partial", false},
        {{"a"}, {{"a", hostWith({})}}, "Usage · unknown", false},
    };
    for (const auto& c : cases) {
        const UsageFigures f = usageFigures(c.hosts, c.frames, fresh, now);
        EXPECT_EQ(f.label.toStdString(), c.label);
        EXPECT_EQ(f.nearLimit, c.dot) << c.label;
    }
}

// A stale host loses its 70% from the headline, yet the popover keeps its window with `freshness`
// changed from "fresh" to "stale". Host b has no frame and is still listed, with its accounts
// unset.
TEST(UsageFigures, StaleHostsLeaveTheHeadlineButStayInThePopover) {
    const std::map<std::string, HostStatus> frames{{"a", hostWith({window(70)})}};
    const StaleTest stale = [](const std::string&) { return true; };
    EXPECT_EQ(usageFigures({"a"}, frames, stale, now).label.toStdString(), "Usage · unknown");
    const auto hosts = usagePopoverHosts({"a", "b"}, frames, stale);
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ((*(*hosts[0].accounts)[0].windows)[0].freshness, "stale");
    EXPECT_EQ(hosts[1].id, "b");
    EXPECT_FALSE(hosts[1].accounts);
}

TEST(UsageWindowText, UnknownWithTheLastReportedLine) {
    // At 2000 seconds old the 40 is no longer shown as current; the last reported line takes
    // `reported_used_percent` instead, cut from 41.9 to 41.
    UsageWindow w = window(40, 2000);
    w.reported_used_percent = 41.9;
    auto t = usageWindowText(w, now);
    EXPECT_EQ(t.name.toStdString(), "5-hour");
    EXPECT_EQ(t.figure.toStdString(), "Unknown");
    EXPECT_EQ(t.lastReported->toStdString(), "Last reported 41% · stale snapshot");
    EXPECT_EQ(t.resets.toStdString(), "Reset unknown");
    // The snapshot is just as old as before, but a reset time one second in the past takes
    // precedence as the reason given.
    w.resets_at = now - 1;
    EXPECT_EQ(usageWindowText(w, now).lastReported->toStdString(), "Last reported 41% · reset passed; awaiting update");
    const auto current = usageWindowText(window(42.8), now);
    EXPECT_EQ(current.figure.toStdString(), "42% used");
    EXPECT_FALSE(current.lastReported);
    UsageWindow huge = window(10);
    // Infinity has no integer value to convert to, so the name needs a path of its own; only its
    // being non-empty is fixed here.
    huge.window_minutes = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(usageWindowText(huge, now).name.isEmpty());
}

// Each host gets its own group, in the order passed, and a host without units gets an empty one.
// The default `UsageUnit` shows the fallbacks: "Unit" for its name and "Unknown" for its tokens.
TEST(UsagePopover, TokenSpendBySessionIsAClosedGroupEvenWithoutUnits) {
    HostUsage spent;
    spent.id = "mac";
    UsageUnit unit;
    unit.unit = "alpha";
    unit.tokens = 12345;
    spent.units = std::vector<UsageUnit>{unit, UsageUnit{}};
    HostUsage none;
    none.id = "pi";
    // The caller owns the returned widget, so the pointer frees it with its children.
    std::unique_ptr<QWidget> popover(makeUsagePopover({spent, none}, now));
    const auto groups = popover->findChildren<TDisclosure*>(QStringLiteral("tokenSpend"));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_FALSE(groups[0]->isExpanded());
    QStringList texts;
    // The content exists while the group is closed, so its texts can be read without expanding it.
    for (const TText* t : groups[0]->content()->findChildren<TText*>()) texts << t->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("alpha · Runtime")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Unit · Runtime")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Unknown")));
    EXPECT_TRUE(groups[1]->content()->findChildren<TText*>().isEmpty());
}

// A host frame with one five-hour window, observed `ago` seconds before `at`.
std::string usageFrame(double at, double percent, double ago = 10) {
    // `std::to_string` writes 40 as 40.000000, which JSON still reads as the same number. The
    // reset lies 7200 seconds after `at`.
    return "{\"usage\":{\"id\":\"mac\",\"accounts\":[{\"runtime\":\"claude\",\"windows\":[{"
           "\"used_percent\":" +
           std::to_string(percent) +
           ",\"freshness\":\"fresh\",\"window_minutes\":300,\"observed_at\":" + std::to_string(at - ago) +
           ",\"resets_at\":" + std::to_string(at + 7200) + "}]}]}}";
}

// Looks the labels up afresh at each call, since a rebuild may replace them. The popover must
// already exist.
QStringList popoverTexts(const UsageIndicator& indicator) {
    QStringList out;
    for (const TText* t : indicator.popover()->content()->findChildren<TText*>()) out << t->text();
    return out;
}

TEST(UsageIndicatorPopover, FollowsFramesAndTheMinuteWhileOpenRebuildingOnlyOnChange) {
    testing::ActionsFixture f;
    // Read once, so that frames built from it with the same percent are identical even after other
    // steps.
    const double start = f.clock->now();
    f.frame("mac", usageFrame(start, 40));
    UsageIndicator indicator(*f.store);
    indicator.show();
    indicator.showPopover();
    ASSERT_TRUE(indicator.popoverOpen());
    EXPECT_TRUE(popoverTexts(indicator).contains(QStringLiteral("40% used")));

    // The same figures again change nothing on screen.
    f.frame("mac", usageFrame(start, 40));
    // Opening the popover does not count as a rebuild either, so the count is still zero here.
    EXPECT_EQ(indicator.popoverRebuilds(), 0);

    f.frame("mac", usageFrame(start, 55));
    EXPECT_EQ(indicator.popoverRebuilds(), 1);
    EXPECT_TRUE(popoverTexts(indicator).contains(QStringLiteral("55% used")));
    EXPECT_EQ(indicator.figures().label.toStdString(), "Usage · 55%");

    // A minute on, the reset time reads differently; what the operator opened stays open.
    auto spend = [&] {
        // Searches again after every rebuild; a pointer kept from before one could refer to a
        // deleted group.
        return indicator.popover()->content()->findChildren<TDisclosure*>(QStringLiteral("tokenSpend"));
    };
    ASSERT_EQ(spend().size(), 1);
    spend()[0]->setExpanded(true);
    // With 7200 seconds left the text says 2 h. After the 60-second step 7140 are left, one hour
    // and 59 minutes, which reads as 1 h.
    EXPECT_TRUE(popoverTexts(indicator).filter(QStringLiteral("Resets in 2 h")).size() == 1);
    f.clock->advance(60);
    f.settle();
    EXPECT_EQ(indicator.popoverRebuilds(), 2);
    EXPECT_TRUE(popoverTexts(indicator).filter(QStringLiteral("Resets in 1 h")).size() == 1);
    EXPECT_TRUE(spend()[0]->isExpanded());
    // Fifteen minutes on, the snapshot is too old to trust.
    f.clock->advance(900);
    // The observation is now 10 + 60 + 900 = 970 seconds old.
    f.settle();
    EXPECT_TRUE(popoverTexts(indicator).contains(QStringLiteral("Unknown")));
    // Taken only after the ageing step, so the last check compares against whatever count the open
    // popover reached.
    const int rebuilt = indicator.popoverRebuilds();

    // Nothing runs once the popover is closed.
    indicator.popover()->close();
    f.settle();
    // While open, a new percent like this one caused a rebuild, and so did a minute passing;
    // closed, neither may raise the count.
    f.frame("mac", usageFrame(f.clock->now(), 70));
    f.clock->advance(120);
    f.settle();
    EXPECT_EQ(indicator.popoverRebuilds(), rebuilt);
}

// The indicator sits at the foot of the window: its popover opens above it, wholly on screen.
TEST(UsageIndicatorPopover, OpensAboveTheIndicatorAndStaysOnScreen) {
    testing::ActionsFixture f;
    f.frame("mac", usageFrame(f.clock->now(), 40));
    // Declared after the fixture, so it and its child indicator are destroyed while the store
    // still exists. Within this test the name hides the `window()` helper.
    QWidget window;
    auto* indicator = new UsageIndicator(*f.store, &window);
    window.show();
    const QRect screen = window.screen()->availableGeometry();
    // Leaves about 20 pixels below the 40-pixel window, too little for a popover to open
    // downwards.
    window.setGeometry(screen.left() + 20, screen.bottom() - 60, 300, 40);
    indicator->setGeometry(0, 0, 300, 40);
    // Lets the move take effect before global positions are read.
    QCoreApplication::processEvents();
    indicator->showPopover();
    ASSERT_TRUE(indicator->popoverOpen());
    const QRect shown = indicator->popover()->frameGeometry();
    const QRect anchor(indicator->mapToGlobal(QPoint(0, 0)), indicator->size());
    EXPECT_TRUE(screen.contains(shown)) << shown.y() << "+" << shown.height();
    // `QRect::bottom()` is the last row inside the rectangle, so equality allows an overlap of one
    // pixel row and no more.
    EXPECT_LE(shown.bottom(), anchor.top());
}

}  // namespace
}  // namespace tolvane
