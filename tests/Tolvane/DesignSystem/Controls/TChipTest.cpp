/*
 * Checks the chip, the row that folds surplus chips into one, and the count badge. A chip with a
 * URL acts as a link: it takes focus, handles Return and dims on hover, while a plain one does
 * none of this. The row is given new items on a living object, so the tests also follow which
 * chips survive. Colours are read from the chip or from single grabbed pixels.
 */
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/TChip.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {
class TChipTest : public ControlsTest {};
}  // namespace

TEST_F(TChipTest, TooltipAndSpokenLabel) {
    // The tooltip takes the hint first, then the URL, then the chip's own text; the three chips
    // here cover one step each.
    TChip both("PR #12", {.hint = QString("Open pull request"), .url = QUrl("https://example.com/pr/12")});
    EXPECT_EQ(both.toolTip(), "Open pull request");
    EXPECT_EQ(both.accessibleName(), "PR #12, Open pull request");
    TChip link("PR #12", {.url = QUrl("https://example.com/pr/12")});
    EXPECT_EQ(link.toolTip(), "https://example.com/pr/12");
    EXPECT_EQ(link.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(link.accessibleRole(), QAccessible::Link);
    TChip plain("idle", {});
    EXPECT_EQ(plain.toolTip(), "idle");
    EXPECT_EQ(plain.focusPolicy(), Qt::NoFocus);
}

TEST_F(TChipTest, ReturnIsHandledOnlyWithALink) {
    QWidget host;
    TChip link("docs", {.url = QUrl("file:///etc/passwd")}, &host);  // not openable, still a link
    TChip plain("idle", {}, &host);
    // Each chip gets its own event, because the accepted flag stays on the event and would carry
    // over. The link accepts the key although its file URL is not opened.
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&link, &ret);
    EXPECT_TRUE(ret.isAccepted());
    QKeyEvent ret2(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&plain, &ret2);
    EXPECT_FALSE(ret2.isAccepted());
}

TEST_F(TChipTest, LongTextStopsAt160AndHoverDimsOnlyLinks) {
    TChip longChip(QString("a very long chip text ").repeated(10), {});
    // The width stops at 160 however long the text is, so the shown text has to end in an
    // ellipsis.
    EXPECT_EQ(longChip.sizeHint(), QSize(160, 18));
    longChip.resize(longChip.sizeHint());
    EXPECT_TRUE(longChip.shownText().endsWith(QChar(0x2026)));

    TChip link("docs", {.tone = Tone::ok, .url = QUrl("https://example.com")});
    TChip plain("docs", {.tone = Tone::ok});
    // Sent by hand to both chips, so the hover state does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&link, &enter);
    QCoreApplication::sendEvent(&plain, &enter);
    // Hover lowers the link's fill to 0.8 opacity; the small tolerance absorbs rounding in the
    // stored alpha.
    EXPECT_NEAR(link.fillColor().alphaF(), 0.8, 0.01);
    EXPECT_NEAR(plain.fillColor().alphaF(), 1.0, 0.01);
    EXPECT_COLOR(plain.fillColor(), tc(okSoft));
}

TEST_F(TChipTest, IncreasedContrastOutlinesEveryChip) {
    TChip chip("idle", {});
    chip.resize(chip.sizeHint());
    const QColor window = chip.palette().color(QPalette::Window);
    EXPECT_COLOR(grabbed(chip).pixelColor(chip.width() / 2, 0), tc(inset));
    // The chip already exists, so it has to pick up the contrast when it is painted again.
    qputenv("TOLVANE_PREVIEW_CONTRAST", "high");
    EXPECT_COLOR(grabbed(chip).pixelColor(chip.width() / 2, 0), tc(borderStrong));
    (void)window;
}

TEST_F(TChipTest, RowFoldsTheRestIntoAnOverflowChip) {
    // Gives each item one letter for both fields: items(5) yields a to e, and items(3) repeats a,
    // b and c.
    auto items = [](int n) {
        std::vector<TChipRow::Item> out;
        for (int i = 0; i < n; ++i) out.push_back({QString(QChar('a' + i)), QString(QChar('a' + i))});
        return out;
    };
    // Five items with a limit of 3 give chips a, b and c and a fourth reading "+2", whose tooltip
    // lists the hidden d and e.
    TChipRow row(items(5), 3, true);
    auto chips = row.chips();
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_EQ(chips[3]->text(), "+2");
    EXPECT_EQ(chips[3]->toolTip(), "d \u00B7 e");
    EXPECT_TRUE(chips[0]->options().flexible);
    EXPECT_FALSE(chips[3]->options().flexible);

    // Kept to compare addresses after the update: an item that stays must keep its chip instead of
    // getting a new one.
    TChip* first = chips[0];
    row.setItems(items(3));
    chips = row.chips();
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0], first);  // same id, same chip
    EXPECT_EQ(row.overflowChip(), nullptr);

    row.setItems({});
    EXPECT_TRUE(row.chips().empty());
    // A limit of 0 folds everything, so the overflow chip stands alone.
    TChipRow none(items(2), 0, false);
    ASSERT_EQ(none.chips().size(), 1u);
    EXPECT_EQ(none.chips()[0]->text(), "+2");
}

TEST_F(TChipTest, BadgeCounts) {
    // Zero and negative counts show and speak nothing. From 100 on the badge shows "99+", but the
    // spoken name keeps the real number.
    const std::tuple<int, QString, QString> cases[] = {
        {0, "", ""},
        {-1, "", ""},
        {1, "1", "1 need you"},
        {99, "99", "99 need you"},
        {100, "99+", "100 need you"},
        {250, "99+", "250 need you"},
    };
    for (const auto& [count, shown, spoken] : cases) {
        Badge badge(count);
        EXPECT_EQ(badge.shownText(), shown) << count;
        EXPECT_EQ(badge.accessibleName(), spoken) << count;
    }
    Badge one(1);
    EXPECT_GE(one.sizeHint().width(), 16);
    EXPECT_GE(one.sizeHint().height(), 16);
    EXPECT_EQ(Badge(0).sizeHint(), QSize(0, 0));
}

}  // namespace tolvane
