/*
 * Checks the info button, the popover it opens, the label that embeds it and the filter for links.
 * The wording of an explanation decides its route: text that counts as a risk gets a visible
 * button beside the label, other text ends up in a tooltip. Clicks and keys then drive one open
 * state that the button, its popover and the glyph colour must agree on. Sizes are compared as
 * fixed numbers, because the button ignores the zoom and the popover has a greatest width.
 */
#include <QLabel>
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/Links.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {
class InfoTest : public ControlsTest {};
}  // namespace

TEST_F(InfoTest, RiskFragments) {
    // The match ignores case, as "PERMISSION prompts" shows, and for some words it needs the text
    // around them: "This stops the agent" is a risk, while "Stops" and "It stops." are not.
    const std::pair<const char*, bool> cases[] = {
        {"Deletes the worktree", true},
        {"This stops the agent", true},
        {"Stops", false},
        {"It stops.", false},
        {"PERMISSION prompts", true},
        {"Overriding the model", true},
        {"Approved by you", true},
        {"Removal of files", false},
        {"Full Access", true},
        {"", false},
        {"Runs in a sandbox", true},
        {"Shown in the sidebar", false},
    };
    for (const auto& [text, risk] : cases) EXPECT_EQ(InfoPurpose::isRisk(QString::fromUtf8(text)), risk) << text;
}

TEST_F(InfoTest, TooltipNamesTheActivateKeyAndSpeaksItsText) {
    Info info("Runs in a sandbox", {.code = QString("status --json")});
    // The code goes on a second line, and the key that activates the button follows after two
    // spaces. The spoken name below leaves out both.
    EXPECT_EQ(info.toolTip(), "Runs in a sandbox\nstatus --json  Space");
    EXPECT_EQ(info.accessibleName(), "info, Runs in a sandbox");
    EXPECT_EQ(info.sizeHint(), QSize(18, 18));
    // Step 4 scales other controls by 1.4, which would turn 18 into 25.2; here the size must not
    // move.
    ZoomState::shared().set(4);
    EXPECT_EQ(info.sizeHint(), QSize(18, 18));
}

TEST_F(InfoTest, ClickTogglesThePopoverAndTheGlyphStaysLitWhileOpen) {
    QWidget window;
    window.resize(300, 200);
    Info* info = new Info("Deletes the branch", {.code = QString("git branch -D x")}, &window);
    info->move(20, 20);
    window.show();
    // Read before the click, so that the change from text3 to text2 further down can only come
    // from opening the popover.
    EXPECT_COLOR(info->glyphColor(), tc(text3));
    QTest::mouseClick(info, Qt::LeftButton, {}, QPoint(9, 9));
    ASSERT_TRUE(info->isOpen());
    ASSERT_TRUE(info->popover());
    EXPECT_COLOR(info->glyphColor(), tc(text2));
    // The popover holds the text and the code, selectable, and stays within 280.
    auto* body = info->popover()->findChild<TPopoverBody*>();
    ASSERT_TRUE(body);
    EXPECT_LE(body->sizeHint().width(), 280);
    auto* code = info->popover()->findChild<QLabel*>();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->text(), "git branch -D x");
    EXPECT_TRUE(code->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Escape goes to the popover, not to the button, and the button's own state must still follow.
    QTest::keyClick(info->popover(), Qt::Key_Escape);
    EXPECT_FALSE(info->isOpen());
    // Space opens through the button and closes through the popover, so both widgets have to
    // handle the same key.
    info->setFocus();
    QTest::keyClick(info, Qt::Key_Space);
    ASSERT_TRUE(info->isOpen());
    QTest::keyClick(info->popover(), Qt::Key_Space);  // the open popover holds the keyboard
    EXPECT_FALSE(info->isOpen());
}

TEST_F(InfoTest, LongExplanationsWrapWithin280) {
    Info info(QString("A long explanation of what happens. ").repeated(12));
    info.toggle();
    auto* body = info.popover()->findChild<TPopoverBody*>();
    // The long text, 36 characters repeated 12 times, fills the width exactly, while the short one
    // below stays under 120: 280 is a limit, not a fixed width.
    EXPECT_EQ(body->sizeHint().width(), 280);
    info.toggle();
    Info shortInfo("Short");
    shortInfo.toggle();
    EXPECT_LT(shortInfo.popover()->findChild<TPopoverBody*>()->sizeHint().width(), 120);
    shortInfo.toggle();
}

TEST_F(InfoTest, LabelShowsAnInfoButtonOnlyForRisks) {
    // Harmless text creates no button, so the label's own tooltip has to carry it. Without any
    // info the tooltip repeats the label.
    TLabel plain("Name", {.info = QString("Shown in the sidebar")});
    EXPECT_EQ(plain.infoButton(), nullptr);
    EXPECT_EQ(plain.textView()->toolTip(), "Shown in the sidebar");
    TLabel bare("Name");
    EXPECT_EQ(bare.textView()->toolTip(), "Name");

    TLabel body("Branch",
                {.info = QString("Deletes the branch"), .code = QString("git branch -D x"), .style = TType::body});
    ASSERT_TRUE(body.infoButton());
    // The text style picks the button's size: body gives md, the default style gives sm.
    EXPECT_EQ(body.infoButton()->size(), InfoSize::md);
    EXPECT_EQ(body.infoButton()->code(), QString("git branch -D x"));
    TLabel caption("Branch", {.info = QString("Deletes the branch")});
    ASSERT_TRUE(caption.infoButton());
    EXPECT_EQ(caption.infoButton()->size(), InfoSize::sm);
}

TEST_F(InfoTest, OnlyWebAndMailLinksAreOpened) {
    EXPECT_TRUE(isOpenableLink(QUrl("https://example.com/docs")));
    EXPECT_TRUE(isOpenableLink(QUrl("http://example.com")));
    EXPECT_TRUE(isOpenableLink(QUrl("mailto:ops@example.com")));
    EXPECT_FALSE(isOpenableLink(QUrl("file:///usr/bin/xterm")));
    EXPECT_FALSE(isOpenableLink(QUrl("/home/me/run.desktop")));
    EXPECT_FALSE(isOpenableLink(QUrl("vscode://file/etc/passwd")));
    // The scheme is an allowed one, but there is no host, so the scheme alone does not make a link
    // openable.
    EXPECT_FALSE(isOpenableLink(QUrl("https:")));
    // The return value tells the caller that nothing was opened.
    EXPECT_FALSE(openLink(QUrl("file:///etc/passwd")));
}

}  // namespace tolvane
