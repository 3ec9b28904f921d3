/*
 * Checks what the activity indicators say and draw: tooltip text, colours, when a glyph pulses and
 * how the pulse is timed. An ActivityInfo feeds a StatusGlyph, which turns it into a tooltip, an
 * opacity and a decision to pulse. PulseDot remembers when it first appeared and holds the shared
 * PulseClock while it is visible. The reduced-motion setting and that clock are common to the
 * whole process, so tests have to leave both as they found them.
 */
#include <QHelpEvent>
#include <cmath>

#include "../Controls/ControlsFixture.h"
#include "Tolvane/DesignSystem/Activity/ActivityInfo.h"
#include "Tolvane/DesignSystem/Activity/StatusGlyph.h"
#include "Tolvane/DesignSystem/Glyphs/Pulse.h"

namespace tolvane {

using namespace tolvane::testing;

namespace {
class ActivityInfoTest : public ControlsTest {
protected:
    // One test switches the shared setting on; without this reset, glyphs in later tests would not
    // pulse.
    void TearDown() override {
        Motion::setReduceMotion(false);
        ControlsTest::TearDown();
    }
};
}  // namespace

TEST_F(ActivityInfoTest, TooltipLines) {
    const double now = 10'000;
    struct Case {
        ActivityInfo info;
        const char* tooltip;
    };
    // Times are given as an age before now: 95 seconds reads "1m", 180 "3m" and 7200 "2h". The
    // idle row leaves out the agent name, and the failed row puts its last field on top and shows
    // neither agent nor age.
    const Case cases[] = {
        {{Activity::working, "editing", now - 95, "claude", {}},
         "Claude \u00b7 Working \u00b7 1m into this turn \u2014 editing\nMid-turn: the agent is thinking or running "
         "tools"},
        {{Activity::asked, "Which branch?", now - 180, "codex", {}},
         "Codex \u00b7 Asked a question \u00b7 3m ago\n\u201cWhich branch?\u201d\nTurn ended on a question; a guess "
         "from "
         "its last message, not a dialog"},
        {{Activity::idle, "", {}, {}, {}}, "Idle\nTurn finished; waiting for its next instruction"},
        {{Activity::idle, "", now - 7200, "gemini", {}},
         "Idle \u00b7 2h\nTurn finished; waiting for its next instruction"},
        {{Activity::failed, "exit 2", now - 50, "Claude", "Host is stale"},
         "Host is stale\nFailed \u2014 exit 2\nExited with an error"},
        {{Activity::done, "", now, {}, {}}, "Finished\nLane exited cleanly"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.info.tooltip(now), c.tooltip);
}

TEST_F(ActivityInfoTest, ColoursAndMeanings) {
    EXPECT_EQ(colorToken(Activity::needsYou), P::TokenName::badDot);
    EXPECT_EQ(colorToken(Activity::asked), P::TokenName::warnDot);
    EXPECT_EQ(colorToken(Activity::running), P::TokenName::accent);
    EXPECT_EQ(colorToken(Activity::done), P::TokenName::okDot);
    EXPECT_EQ(colorToken(Activity::moving), P::TokenName::text3);
    EXPECT_EQ(meaning(Activity::shell), "A bare shell; no agent running");
    // The spelling has to match exactly. Because of value_or, the check passes for no result as
    // well as for unknown.
    EXPECT_EQ(activityFromRaw("Needs_you").value_or(Activity::unknown), Activity::unknown);
}

TEST_F(ActivityInfoTest, StatusGlyphPulsesOnlyWhenBusyFreshAndMoving) {
    StatusGlyph working({Activity::working, "", {}, {}, {}});
    EXPECT_TRUE(working.pulsing());
    EXPECT_EQ(working.sizeHint(), QSize(16, 16));
    EXPECT_EQ(working.toolTip(), "Working\nMid-turn: the agent is thinking or running tools");
    EXPECT_EQ(working.accessibleName(), working.toolTip());

    StatusGlyph running({Activity::running, "", {}, {}, {}});
    // Running keeps a steady dot at full opacity, whereas a stale one is steady and dimmed to
    // 0.45.
    EXPECT_FALSE(running.pulsing());
    EXPECT_DOUBLE_EQ(running.dotOpacity(), 1.0);

    StatusGlyph stale({Activity::working, "", {}, {}, "stale"});
    EXPECT_FALSE(stale.pulsing());
    EXPECT_DOUBLE_EQ(stale.dotOpacity(), 0.45);

    working.setReduceMotion(true);
    EXPECT_FALSE(working.pulsing());
    working.setReduceMotion(false);
    EXPECT_TRUE(working.pulsing());
    // The glyph's own switch is off again at this point, so this covers the shared setting, which
    // must also hold after new info arrives.
    Motion::setReduceMotion(true);
    working.setInfo({Activity::refreshing, "", {}, {}, {}});
    EXPECT_FALSE(working.pulsing());
}

TEST_F(ActivityInfoTest, PulseDotBreathesFromItsFirstAppearance) {
    PulseDot dot(Qt::red);
    // Before the dot is first shown there is no start time, and it counts as fully opaque.
    EXPECT_DOUBLE_EQ(dot.opacityAt(5), 1.0);
    dot.resize(6, 6);
    dot.show();
    ASSERT_TRUE(dot.startedAt());
    const double t0 = *dot.startedAt();
    // One breath lasts 3.2 seconds: down to half opacity at 1.6 and back to full at the end.
    EXPECT_NEAR(dot.opacityAt(t0 + 1.6), 0.5, 1e-9);
    EXPECT_NEAR(dot.opacityAt(t0 + 3.2), 1.0, 1e-9);
    EXPECT_EQ(PulseClock::shared().holders(), 1);
    dot.hide();
    dot.show();
    // Hiding and showing again keeps the first start time, so the breath carries on without a
    // jump.
    EXPECT_EQ(*dot.startedAt(), t0);
    dot.hide();
    // A hidden dot must let go of the clock, or the count would stay above zero.
    EXPECT_EQ(PulseClock::shared().holders(), 0);
}

// The breath is drawn in steps of equal opacity that follow the eased curve within a step, and
// the clock's next tick falls on the next step: about six a second, none that draws nothing new.
TEST_F(ActivityInfoTest, TheBreathTicksOnlyWhenItTakesAStep) {
    constexpr double half = PulseClock::halfSeconds;
    // The breath moves between 1.0 and 0.5, and that range is divided evenly among the steps.
    constexpr double step = 0.5 / PulseClock::steps;
    double previous = PulseClock::breath(0);
    EXPECT_EQ(previous, 1.0);
    double t = 0;
    // Two full breaths go down, up, down and up, and each way takes PulseClock::steps ticks.
    for (int ticks = 0; ticks < 4 * PulseClock::steps; ++ticks) {
        const double wait = PulseClock::untilNextStep(t);
        ASSERT_GT(wait, 0.0) << t;
        // The longest wait is the breath's turn, where the eased curve is flat.
        ASSERT_LE(wait, 2 * half * std::sqrt(0.25 / PulseClock::steps) + 1e-9) << t;
        // Nothing changes before the step; one step of opacity at it.
        EXPECT_EQ(PulseClock::breath(t + wait * 0.99), previous) << t;
        // The small extra lands just past the boundary, so rounding cannot leave t on the old
        // step.
        t += wait + 1e-6;
        const double now = PulseClock::breath(t);
        EXPECT_NEAR(std::abs(now - previous), step, 1e-9) << t;
        // The drawn value is the nearest step and may differ from the smooth curve by at most half
        // a step.
        EXPECT_NEAR(now, pulseOpacity(t, 1.0, 0.5, half), step / 2 + 1e-9) << t;
        previous = now;
    }
    EXPECT_LT(t, 4 * half) << "two cycles of 3.2 s take four ways of steps";
    // The next step lies beyond the second breath, so together with the check above exactly 4 ×
    // steps ticks fit into it.
    EXPECT_GT(t + PulseClock::untilNextStep(t), 4 * half);
    EXPECT_EQ(PulseClock::breath(half), 0.5);
    EXPECT_EQ(PulseClock::breath(2 * half), 1.0);
}

TEST_F(ActivityInfoTest, StaleDotIsDrawnDim) {
    StatusGlyph stale({Activity::failed, "", {}, {}, "stale"});
    stale.resize(16, 16);
    const QImage img = grabbed(stale);
    // The corner pixel lies outside the dot and gives the background, while (8, 8) is the middle
    // of the 16 by 16 widget.
    const QColor background = img.pixelColor(1, 1);
    EXPECT_COLOR(img.pixelColor(8, 8), over(color(Activity::failed), background, 0.45));
}

}  // namespace tolvane
