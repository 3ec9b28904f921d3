/*
 * Checks the permission mark and the check mark by label, resolved colour and sampled pixels.
 * Static functions map a mode or grade string to text or colour, and the widgets are then built
 * from the same strings and rendered. Pixel positions are chosen to hit one part of a mark at a
 * time, such as the fill, the dot or the ring.
 */
#include <QLabel>
#include <QLayout>

#include "../../Controls/ControlsFixture.h"
#include "Tolvane/DesignSystem/Glyphs/TDot.h"
#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {
class MarksTest : public ControlsTest {};
}  // namespace

TEST_F(MarksTest, PermissionLabels) {
    // Modes are matched exactly. No mode, an empty one or "Auto" with a capital falls back to
    // "Asks first", so an unknown value is not shown as a wider permission.
    const std::pair<std::optional<std::string_view>, const char*> cases[] = {
        {std::nullopt, "Asks first"}, {"ask", "Asks first"},   {"", "Asks first"},
        {"Auto", "Asks first"},       {"auto", "Auto-review"}, {"unattended", "Full Access"},
    };
    for (auto [mode, text] : cases) EXPECT_EQ(PermissionMark::label(mode), text);
}

TEST_F(MarksTest, UnattendedIsAWarningPill) {
    PermissionMark mark("unattended", true);
    mark.resize(mark.sizeHint());
    ASSERT_TRUE(mark.labelView());
    EXPECT_EQ(mark.labelView()->text(), "Full Access");
    EXPECT_COLOR(mark.labelView()->palette().color(QPalette::WindowText), tc(warnFg));
    EXPECT_EQ(mark.height(), 20);
    EXPECT_EQ(mark.layout()->contentsMargins().left(), 6);
    const QImage img = grabbed(mark);
    // x = 3 lies within the 6 px margin, left of the dot, so the pixel shows just the pill's fill.
    EXPECT_COLOR(img.pixelColor(3, 10), tc(warnSoft));
    EXPECT_COLOR(img.pixelColor(mark.layout()->contentsMargins().left() + 5, 10), tc(warnFg));  // the dot
    ZoomState::shared().set(4);
    EXPECT_EQ(mark.layout()->contentsMargins().left(), 8);  // 8.4
    // The margins follow the zoom but the pill's height does not.
    EXPECT_EQ(mark.height(), 20);
}

TEST_F(MarksTest, AskIsAQuietRingWithAStaleDot) {
    PermissionMark mark("ask", true, QString("Host went quiet"));
    EXPECT_EQ(mark.accessibleName(), "Permissions: Asks first");
    EXPECT_COLOR(mark.foreground(), tc(text2));
    EXPECT_EQ(mark.layout()->contentsMargins().left(), 0);
    ASSERT_TRUE(mark.staleDot());
    EXPECT_EQ(mark.staleDot()->toolTip(), "Host went quiet");
    EXPECT_COLOR(mark.staleDot()->resolvedColor(), tc(warnDot));
    mark.resize(mark.sizeHint());
    const QImage img = grabbed(mark);
    EXPECT_FALSE(near(img.pixelColor(5, 10), tc(text3)));  // a ring: its centre is empty
    // Without a stale text there is no dot, and with false as the second argument there is no
    // label view, so both accessors return null.
    EXPECT_FALSE(PermissionMark("auto", false).staleDot());
    EXPECT_FALSE(PermissionMark("auto", false).labelView());
}

TEST_F(MarksTest, CheckGrades) {
    EXPECT_COLOR(CheckMark::color("fail"), tc(badFg));
    EXPECT_COLOR(CheckMark::color("wait"), tc(warnFg));
    EXPECT_COLOR(CheckMark::color("warn"), tc(warnFg));
    EXPECT_COLOR(CheckMark::color("pass"), tc(okFg));
    // Grades are case-sensitive too: "Pass" gets the neutral colour of an unknown grade.
    EXPECT_COLOR(CheckMark::color("Pass"), tc(text3));

    CheckMark running("running");
    EXPECT_TRUE(qobject_cast<TSpinner*>(running.spinner()));
    EXPECT_EQ(running.accessibleName(), "running");

    struct Case {
        const char* grade;
        P::TokenName ring;
        // Whether the ring's colour also reaches the middle pixel (7, 7); this holds for the warn
        // and fail marks.
        bool centreInked;
    };
    for (const Case& c : {Case{"pending", text4, false}, Case{"odd", text3, false}, Case{"pass", okFg, false},
                          Case{"warn", warnFg, true}, Case{"fail", badFg, true}}) {
        CheckMark mark(c.grade);
        // In contrast to "running", these grades are drawn and own no spinner.
        EXPECT_FALSE(mark.spinner());
        const QImage img = grabbed(mark);
        // Half the ring's line lies outside the square: the edge pixel is 5/8 covered.
        EXPECT_TRUE(near(img.pixelColor(7, 0), over(tc(c.ring), img.pixelColor(0, 0), 0.625), 12)) << c.grade;
        EXPECT_EQ(near(img.pixelColor(7, 7), tc(c.ring)), c.centreInked) << c.grade;
    }
}

}  // namespace tolvane
