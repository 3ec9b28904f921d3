/*
 * Checks TSettingsRow, which places a label column beside or above its content, along with
 * LayoutAssert and the TDisclosure group. A row measures its content after layout and reports an
 * overflow to LayoutAssert, which keeps a shared list of violations. Tests that use this list
 * switch it on and clear it first, and the fixture undoes both afterwards. Disclosure tests drive
 * the header and watch the group, since the header takes the input while the group holds the
 * expanded state.
 */
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/LayoutAssert.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {

class TSettingsRowTest : public ControlsTest {
protected:
    // LayoutAssert keeps its switch and its list outside any one row, so they would carry over
    // into later tests. Recording is turned off before the list is cleared, and the base fixture's
    // own cleanup runs last.
    void TearDown() override {
        LayoutAssert::setEnabledForTesting(false);
        LayoutAssert::resetForTesting();
        ControlsTest::TearDown();
    }
};

// Content that needs a given width.
class Needs : public QWidget {
public:
    explicit Needs(int w) : w_(w) {}
    // Hint and minimum are equal, so a layout has no smaller size to fall back on and the content
    // overflows a narrow row.
    QSize sizeHint() const override { return {w_, 20}; }
    QSize minimumSizeHint() const override { return {w_, 20}; }

private:
    int w_;
};

}  // namespace

TEST_F(TSettingsRowTest, RoomForTheContent) {
    TSettingsRow side("Interval", {}, new QWidget);
    TSettingsRow stacked("Interval", {.stacked = true}, new QWidget);
    // The label column takes 160 and the gap 12, so 600 - 172 = 428 is left. A stacked row puts
    // the label above and gives the content the full 600.
    EXPECT_DOUBLE_EQ(side.availableWidth(600), 428);
    EXPECT_DOUBLE_EQ(stacked.availableWidth(600), 600);

    side.resize(600, 40);
    side.show();
    EXPECT_EQ(side.content()->width(), 428);
    EXPECT_EQ(side.labelText()->parentWidget()->width(), 160);
    stacked.resize(120, 80);
    stacked.show();
    EXPECT_EQ(stacked.content()->width(), 120);
    EXPECT_GT(stacked.content()->y(), 0);
}

// A fixed-size control (a switch) and the label column keep to the leading edge of their
// room in a centred row, as growing content does.
TEST_F(TSettingsRowTest, FixedContentSitsAtTheLeadingEdge) {
    for (const bool centred : {false, true}) {
        auto* fixed = new QWidget;
        fixed->setFixedSize(40, 20);
        TSettingsRow row("Open at login", {.centred = centred}, fixed);
        row.resize(600, 40);
        row.show();
        EXPECT_EQ(row.labelText()->parentWidget()->x(), 0) << centred;
        // The control is narrower than its room of 428, and centring must act on the height alone.
        // Centred sideways as well, it would sit at 172 + 194 = 366 instead of 172.
        EXPECT_EQ(fixed->x(), 160 + 12) << centred;
    }
}

TEST_F(TSettingsRowTest, LabelWrapsInItsColumnAndExplainsItself) {
    TSettingsRow row(QString("A label far longer than the column it has to live in"),
                     {.info = QString("Shown in the sidebar")}, new QWidget);
    EXPECT_EQ(row.infoButton(), nullptr);
    // Info that gets no button is shown as the label's tooltip. Without info the tooltip repeats
    // the label, which helps when a long one is hard to read.
    EXPECT_EQ(row.labelText()->toolTip(), "Shown in the sidebar");
    EXPECT_GT(row.labelText()->heightForWidth(160), row.labelText()->heightForWidth(1000));
    TSettingsRow risky("Worktree", {.info = QString("Deletes the worktree"), .code = QString("rm -rf x")}, new QWidget);
    ASSERT_TRUE(risky.infoButton());
    EXPECT_EQ(risky.infoButton()->size(), InfoSize::sm);
    TSettingsRow plain("Worktree", {}, new QWidget);
    EXPECT_EQ(plain.labelText()->toolTip(), "Worktree");
}

TEST_F(TSettingsRowTest, ReportsOverflowAfterAQuietPeriod) {
    LayoutAssert::setEnabledForTesting(true);
    LayoutAssert::resetForTesting();
    QWidget page;
    TSettingsRow* row = new TSettingsRow("Model", {}, new Needs(500), &page);
    // A check before the row has been laid out must record nothing, as its widths do not mean
    // anything yet.
    row->checkLayout();  // not measured yet
    EXPECT_TRUE(LayoutAssert::violations().isEmpty());
    row->resize(600, 40);
    page.show();
    EXPECT_DOUBLE_EQ(row->rowWidth(), 600);
    EXPECT_DOUBLE_EQ(row->contentWidth(), 500);
    EXPECT_TRUE(LayoutAssert::violations().isEmpty());  // waits for 0.1 s of quiet
    // The report comes from a delayed check, so the event loop has to run. QTRY_COMPARE does this
    // and goes on as soon as the one entry appears.
    QTRY_COMPARE(LayoutAssert::violations().size(), 1);
    EXPECT_EQ(LayoutAssert::violations().front(), "Settings row \u201CModel\u201D: content 500 pt wider than 428 pt");
}

TEST_F(TSettingsRowTest, LayoutCheckTolerance) {
    LayoutAssert::setEnabledForTesting(true);
    LayoutAssert::resetForTesting();
    // An excess of 0.4 is let through as rounding noise, while 0.6 is reported.
    LayoutAssert::check("Row", 100.4, 100);
    EXPECT_TRUE(LayoutAssert::violations().isEmpty());
    LayoutAssert::check("Row", 100.6, 100);
    LayoutAssert::check("Row", 100.6, 100);
    // Two identical reports leave one entry. The message cuts the fraction off, so 100.6 is
    // written as 100 and both numbers look the same.
    EXPECT_EQ(LayoutAssert::violations(), QStringList{"Row: content 100 pt wider than 100 pt"});
    LayoutAssert::check("Huge", std::numeric_limits<double>::infinity(), 100);  // reported, never converted
    EXPECT_EQ(LayoutAssert::violations().size(), 2);
    LayoutAssert::setEnabledForTesting(false);
    // While switched off, check() adds nothing, but the entries already recorded stay.
    LayoutAssert::check("Off", 500, 100);
    EXPECT_EQ(LayoutAssert::violations().size(), 2);
}

TEST_F(TSettingsRowTest, DisclosureTitleAndPadding) {
    TDisclosure counted("Advanced", 3, false, new QWidget);
    // The count is joined to the title with a middle dot, and is left out when there is none.
    EXPECT_EQ(counted.header()->shownTitle(), "Advanced \u00B7 3");
    TDisclosure plain("Advanced", std::nullopt, false, new QWidget);
    EXPECT_EQ(plain.header()->shownTitle(), "Advanced");
    EXPECT_DOUBLE_EQ(plain.header()->leadingPadding(), 16);
    // The last argument replaces the default leading padding of 16.
    TDisclosure flush("Advanced", std::nullopt, false, new QWidget, 0);
    EXPECT_DOUBLE_EQ(flush.header()->leadingPadding(), 0);
    EXPECT_EQ(plain.header()->sizeHint().height(), 28);
    ZoomState::shared().set(4);
    EXPECT_EQ(plain.header()->sizeHint().height(), 39);
}

TEST_F(TSettingsRowTest, DisclosureKeysClicksAndOwnerChanges) {
    TDisclosure group("Advanced", std::nullopt, false, new QWidget);
    std::vector<bool> reported;
    QObject::connect(&group, &TDisclosure::expandedChanged, [&](bool on) { reported.push_back(on); });
    auto& header = *group.header();
    // Left on a collapsed group and Right on an expanded one have nothing to do, so the header
    // does not take the key and it stays free for others.
    EXPECT_FALSE(press(header, Qt::Key_Left));
    EXPECT_TRUE(press(header, Qt::Key_Right));
    EXPECT_TRUE(group.isExpanded());
    EXPECT_TRUE(group.contentShown());
    EXPECT_EQ(header.accessibleValue(), "expanded");
    EXPECT_DOUBLE_EQ(header.chevronAngle(), 90);
    EXPECT_FALSE(press(header, Qt::Key_Right));
    EXPECT_TRUE(press(header, Qt::Key_Left));
    EXPECT_FALSE(group.isExpanded());
    EXPECT_FALSE(group.contentShown());
    EXPECT_TRUE(press(header, Qt::Key_Space));
    EXPECT_TRUE(press(header, Qt::Key_Space));
    header.resize(300, 28);
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(2, 14));  // the padding counts too
    // One entry for each change by the user: Right, Left, Space, Space and the click. The two
    // refused arrows add none. The click at x 2 lies inside the leading padding of 16.
    EXPECT_EQ(reported, (std::vector<bool>{true, false, true, false, true}));
    group.setExpanded(false);  // the owner's change follows, without a report
    EXPECT_FALSE(group.contentShown());
    EXPECT_EQ(reported.size(), 5u);
    EXPECT_EQ(header.accessibleValue(), "collapsed");
}

TEST_F(TSettingsRowTest, DisclosureAnimatesOverItsOwnDuration) {
    Motion::setInstant(false);
    TDisclosure group("Advanced", std::nullopt, false, new QWidget);
    group.setExpanded(true);
    EXPECT_TRUE(group.contentShown());
    EXPECT_LT(group.header()->chevronAngle(), 90);
    QTRY_COMPARE(group.header()->chevronAngle(), 90.0);
    group.setExpanded(false);
    // On collapse the expanded state changes first and the content is hidden when the animation
    // ends. On expansion the content is shown at once, so there is something to reveal.
    EXPECT_TRUE(group.contentShown());  // fading out
    QTRY_VERIFY(!group.contentShown());
    EXPECT_EQ(Motion::disclosureMilliseconds(), 160);
    Motion::setReduceMotion(true);
    // Reduced motion halves the time from 160 to 80 but does not bring it to zero.
    EXPECT_EQ(Motion::disclosureMilliseconds(), 80);
    EXPECT_EQ(Motion::controlMilliseconds(), 60);
}

}  // namespace tolvane
