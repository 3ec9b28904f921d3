/*
 * Checks toasts, error, empty and loading blocks, and banners: which buttons their content calls
 * for, how they lay out at a given width, and what they tell a screen reader. Most tests fill a
 * content struct, build the widget and read its parts back, with a show first where layout or keys
 * matter. Loading delays run through a scheduler that the test fires by hand, so no test waits.
 * The clipboard and the accessibility listener are shared by the whole process and have to be set
 * up or cleared around their use.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/AccessibleEvents.h"
#include "Tolvane/DesignSystem/Chrome/Elevation.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/Surfaces/Toast.h"

namespace tolvane {
namespace {

TEST(TToast, StripeTokens) {
    EXPECT_EQ(toastStripe(Tone::ok), P::TokenName::okDot);
    EXPECT_EQ(toastStripe(Tone::warn), P::TokenName::warnDot);
    EXPECT_EQ(toastStripe(Tone::bad), P::TokenName::badDot);
    // Info and neutral have no dot token in this mapping; they take the accent and the third text
    // colour.
    EXPECT_EQ(toastStripe(Tone::info), P::TokenName::accent);
    EXPECT_EQ(toastStripe(Tone::neutral), P::TokenName::text3);
}

TEST(TToast, OnlyAMessageHasNoButtons) {
    TToast toast(TToastContent{.message = QStringLiteral("Saved")});
    // Buttons exist only for what the content carries, so a bare message leaves these pointers
    // null. The widths are bounds for whatever column the toast is put in.
    EXPECT_TRUE(toast.actionButtons().empty());
    EXPECT_FALSE(toast.closeButton());
    EXPECT_FALSE(toast.copyButton());
    EXPECT_EQ(toast.minimumWidth(), 240);
    EXPECT_EQ(toast.maximumWidth(), 480);
    EXPECT_EQ(toast.accessibleName().toStdString(), "Saved");
}

// A screen reader tells a toast as an alert when it shows, with its hint as the description.
TEST(TToast, IsAnAlertAnnouncedAsItShows) {
    std::vector<std::pair<QAccessible::Event, QString>> heard;
    AccessibleEvents::setListener([&](QAccessibleEvent* event) {
        QAccessibleInterface* iface = event->accessibleInterface();
        // An event can come without an interface, so the name is read only when there is one.
        heard.emplace_back(event->type(), iface ? iface->text(QAccessible::Name) : QString());
    });
    QWidget column;
    column.show();
    auto* toast = new TToast(
        TToastContent{.message = QStringLiteral("Forget planner?"), .hint = QStringLiteral("Forget confirms")},
        &column);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(toast);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::AlertMessage);
    EXPECT_EQ(iface->text(QAccessible::Description).toStdString(), "Forget confirms");
    // The column is already visible, but a child added to a visible parent stays hidden, so
    // building the toast must not announce it yet.
    EXPECT_TRUE(heard.empty());
    toast->show();
    // The listener refers to the local list, so it is removed before the first ASSERT that could
    // leave the test early.
    AccessibleEvents::setListener({});
    // Exactly one event: a second would make a screen reader say the toast twice.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, QAccessible::Alert);
    EXPECT_EQ(heard[0].second.toStdString(), "Forget planner?");
}

TEST(TToast, CastsTheRaisedShadowWhereverItIsPut) {
    QWidget column;
    // Declared after the column, so it is destroyed first. A parent deletes the children it still
    // has, which must not happen to a widget on the stack.
    TToast loose(TToastContent{.message = QStringLiteral("Saved")});
    ElevationShadow* shadow = ElevationShadow::shadowOf(&loose);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->level(), Elevation::raised);
    // The shadow exists from the start, but without a parent for the toast there is nothing to
    // cast it on.
    EXPECT_FALSE(shadow->isVisibleTo(&loose));
    loose.setParent(&column);
    // Changing the parent moves the same shadow along; it is neither left behind in the old place
    // nor made anew.
    EXPECT_EQ(shadow->parentWidget(), &column);
    EXPECT_EQ(ElevationShadow::shadowOf(&loose), shadow);
    auto* placed = new TToast(TToastContent{.message = QStringLiteral("Moved")}, &column);
    ASSERT_TRUE(ElevationShadow::shadowOf(placed));
    EXPECT_NE(ElevationShadow::shadowOf(placed), shadow);
    loose.setParent(nullptr);
}

TEST(TToast, ActionsInOrderWithProminentKeysAndCloseLast) {
    std::vector<std::string> ran;
    TToastContent content{.message = QStringLiteral("Stopped api")};
    for (const char* id : {"a", "b", "c"}) {
        // id is captured by value, since the loop variable changes with each pass, while ran is
        // shared by reference.
        content.actions.push_back(
            {QString::fromUtf8(id), QString::fromUtf8(id), QStringLiteral("⌘Z"), [&ran, id] { ran.push_back(id); }});
    }
    content.onClose = [&] { ran.push_back("close"); };
    TToast toast(content);
    ASSERT_EQ(toast.actionButtons().size(), 3u);
    // 480 is the toast's maximum width; the height has to be asked for at that width because the
    // text can wrap.
    toast.resize(480, toast.heightForWidth(480));
    toast.show();
    const auto& buttons = toast.actionButtons();
    EXPECT_LT(buttons[0]->x(), buttons[1]->x());
    EXPECT_LT(buttons[1]->x(), buttons[2]->x());
    // Close comes after the last action, whatever their number.
    EXPECT_LT(buttons[2]->x(), toast.closeButton()->x());
    EXPECT_TRUE(buttons[0]->showsKeyCap());
    // The close button's tooltip carries its key after the text.
    EXPECT_EQ(toast.closeButton()->toolTip().toStdString(), "Dismiss  Esc");
}

// The message row is centre-aligned: a one-line message sits level with the close button and
// keeps its own height, so no empty band opens between it and the hint below.
TEST(TToast, AOneLineMessageSitsLevelWithItsButtonsAboveTheHint) {
    TToast toast(TToastContent{.message = QStringLiteral("refused \"-5%\""),
                               .hint = QStringLiteral("The backend would read it as an option."),
                               .onClose = [] {}});
    toast.resize(420, toast.heightForWidth(420));
    toast.show();
    const TText* message = toast.messageView();
    const QRect line = message->geometry();
    const QRect close = toast.closeButton()->geometry();
    // Equal heights mean the row did not stretch the message to the height of the button beside
    // it.
    EXPECT_EQ(line.height(), message->heightForWidth(line.width()));
    // The two heights may differ by an odd number, which puts the rounded centres one pixel apart.
    EXPECT_LE(std::abs(line.center().y() - close.center().y()), 1);
}

TEST(TToast, CopyChordLeavesExactlyTheCommand) {
    // Starts with other text, so a chord that copies nothing cannot pass on what an earlier test
    // left behind.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    TToast toast(
        TToastContent{.message = QStringLiteral("Failed"), .command = QStringLiteral("tolvane doctor --host a")});
    toast.show();
    // The chord goes to the toast itself, not to its copy button. The clipboard then holds the
    // command alone, without the message.
    QTest::keyClick(&toast, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "tolvane doctor --host a");
    EXPECT_EQ(toast.copyButton()->label().toStdString(), "Copy");
}

TEST(ErrorBlock, ButtonsOnlyWhenAskedAndTheOutline) {
    ErrorBlock bare(ErrorBlockContent{.message = QStringLiteral("No route")});
    EXPECT_FALSE(bare.copyButton());
    EXPECT_FALSE(bare.retryButton());
    // The name carries the word "Error", so the kind of block is told in speech and not by colour
    // alone.
    EXPECT_EQ(bare.accessibleName().toStdString(), "Error: No route");
    // QColor stores alpha in steps, so 0.4 does not come back exactly.
    EXPECT_NEAR(bare.outlineColor().alphaF(), 0.4, 0.01);
    int retries = 0;
    ErrorBlock full(ErrorBlockContent{
        .message = QStringLiteral("No route"), .command = QStringLiteral("ssh box"), .retry = [&] { ++retries; }});
    // Checked with ASSERT because the next line goes through the pointer.
    ASSERT_TRUE(full.retryButton());
    EXPECT_EQ(full.retryButton()->label().toStdString(), "Try again");
    full.show();
    // What is copied is the command, not the message.
    QTest::keyClick(&full, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "ssh box");
}

TEST(EmptyBlock, AtMostThreeActionsStackedWhenNarrow) {
    std::vector<TEmptyAction> actions;
    for (int i = 0; i < 5; ++i)
        actions.push_back(
            {QString::number(i), QStringLiteral("Action number ") + QString::number(i), std::nullopt, [] {}});
    EmptyBlock wide(QStringLiteral("Nothing here"), QStringLiteral("Yet."), actions);
    // Five actions are given and the first limit is the count: no more than three become buttons.
    EXPECT_EQ(wide.buttons().size(), 3u);
    wide.resize(1000, 400);
    wide.show();
    EXPECT_FALSE(wide.stacked());
    // The same block is resized while shown, so stacking has to be decided again for each width
    // and not once at construction.
    wide.resize(150, 400);
    EXPECT_TRUE(wide.stacked());
    EmptyBlock none(QStringLiteral("Nothing"), std::nullopt, {});
    EXPECT_TRUE(none.buttons().empty());
}

TEST(LoadingBlock, InvisibleUntilTheDelayAndNeverOnceRemoved) {
    std::vector<std::pair<double, std::function<void()>>> pending;
    // Takes the place of a timer: it stores the delay and the work instead of waiting. It drops
    // the QObject passed with them, so nothing here cancels the work when that object dies.
    DelayScheduler manual = [&](double s, QObject*, std::function<void()> work) {
        pending.emplace_back(s, std::move(work));
    };
    {
        LoadingBlock block({0.6, 0.4, 0.5}, 0.3, false, manual);
        block.resize(1000, block.sizeHint().height());
        // One request in all: the resize before it must not schedule another.
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_DOUBLE_EQ(pending[0].first, 0.3);
        EXPECT_FALSE(block.isShown());
        EXPECT_EQ(block.opacity(), 0);
        // Running the stored work is the moment the delay ends. Before it the block is there but
        // reports itself as not shown, with an opacity of 0.
        pending[0].second();
        EXPECT_TRUE(block.isShown());
        const auto bars = block.bars();
        ASSERT_EQ(bars.size(), 3u);
        const double row = 1000 - 16;  // trailing padding at zoom 0
        // Each fraction is of the row without its padding: 0.6 * 984 = 590.4. The tolerance of 1
        // allows for whole-pixel bars.
        EXPECT_NEAR(bars[0].width(), 0.6 * row, 1);
        EXPECT_NEAR(bars[1].width(), 0.4 * row, 1);
        EXPECT_NEAR(bars[2].width(), 0.5 * row, 1);
        EXPECT_EQ(bars[0].height(), 12);
    }
    // Dropped before the next block is built, so index 0 below is that block's work.
    pending.clear();
    { LoadingBlock gone({0.5}, 0.3, false, manual); }
    ASSERT_EQ(pending.size(), 1u);
    // The stored work outlives its block here, so it must notice by itself that the block is gone.
    pending[0].second();  // the block is gone: nothing happens
}

TEST(TBanner, TwoActionsCloseOnlyWithAnActionAndTwoRowsWhenNarrow) {
    std::vector<TToastAction> actions;
    for (int i = 0; i < 3; ++i)
        actions.push_back({QString::number(i), QStringLiteral("Do it ") + QString::number(i), std::nullopt, [] {}});
    TBanner banner(TBannerContent{
        .tone = Tone::warn, .text = QStringLiteral("Battery low"), .actions = actions, .onClose = [] {}});
    // Three actions are given; the banner keeps two.
    EXPECT_EQ(banner.actionButtons().size(), 2u);
    ASSERT_TRUE(banner.closeButton());
    // Unlike on a toast, the tooltip names no key.
    EXPECT_EQ(banner.closeButton()->toolTip().toStdString(), "Dismiss");
    banner.resize(1000, 60);
    banner.show();
    EXPECT_FALSE(banner.twoRows());
    banner.resize(200, 90);
    // Decided from the current width, like the stacking of an empty block.
    EXPECT_TRUE(banner.twoRows());
    TBanner plain(TBannerContent{.text = QStringLiteral("Note")});
    // With no onClose there is nothing for a close button to do, so there is none.
    EXPECT_FALSE(plain.closeButton());
}

// In a narrow column a wrapping banner grows to show its texts whole.
TEST(TBanner, WrappingTextsGrowTheBannerInANarrowColumn) {
    QWidget column;
    auto* box = new QVBoxLayout(&column);
    box->setContentsMargins(0, 0, 0, 0);
    auto* banner = new TBanner(TBannerContent{.text = QStringLiteral("Drop files here"),
                                              .detail = QStringLiteral("They're added to /home/someone/src/example."),
                                              .onClose = [] {},
                                              .wraps = true});
    box->addWidget(banner);
    // The stretch takes the spare height of the column, so the banner gets the height it asks for
    // and no more.
    box->addStretch(1);
    column.resize(150, 300);
    column.show();
    // A new width can change the height the banner needs, which asks for another layout pass.
    // Those requests are queued and are delivered here before the sizes are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto texts = banner->findChildren<TText*>();
    ASSERT_EQ(texts.size(), 2);
    for (TText* t : texts) {
        // Wrapping drops the blanks at line ends, so both sides are compared without spaces. An
        // equal rest means that no word was cut. The text is copied first because remove changes
        // the string it is called on.
        EXPECT_EQ(t->lines(t->width()).join(QString()).remove(' '), QString(t->text()).remove(' '));
        EXPECT_GE(t->height(), t->heightForWidth(t->width())) << t->text().toStdString();
        // Shows that the narrow column really forced a wrap; on a single line the checks above
        // would hold without one.
        EXPECT_GT(t->lines(t->width()).size(), 1) << t->text().toStdString();
    }
    // The second text has to end inside the banner rather than run past its lower edge.
    EXPECT_LE(texts[1]->geometry().bottom(), banner->height());
}

}  // namespace
}  // namespace tolvane
