/*
 * Checks the small pieces a sheet is built from: a wrapping flow layout, the saved mark and the
 * block that shows command text. The placement rules are pinned first on the pure function
 * flowLayout with bare sizes, then through TFlow with real widgets. The MonoBlock tests look at
 * what its text view shows and then at what a copy puts on the clipboard, which is shared by the
 * whole process.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Surfaces/SheetBlocks.h"

namespace tolvane {
namespace {

// The first two children end at 40 + 8 + 40 = 88. The third would reach 136, past the 100, so it
// wraps. Its line starts below the taller child of the first line, at 20 + 8 = 28, and the total
// height is 28 + 15 = 43. The reported width is the given 100, not the 88 in use.
TEST(TFlow, BreaksLinesLikeTheWorkedExample) {
    const auto r = flowLayout({{40, 10}, {40, 20}, {40, 15}}, 100.0, 8);
    ASSERT_EQ(r.origins.size(), 3u);
    EXPECT_EQ(r.origins[1], QPointF(48, 0));
    EXPECT_EQ(r.origins[2], QPointF(0, 28));
    EXPECT_EQ(r.size, QSizeF(100, 43));
}

TEST(TFlow, EdgeCases) {
    // With no children the height is 0 and no gap is counted; the width is the given one, or 0
    // when it is open.
    EXPECT_EQ(flowLayout({}, std::nullopt, 8).size, QSizeF(0, 0));
    EXPECT_EQ(flowLayout({}, 120.0, 8).size, QSizeF(120, 0));
    // Open width: the widest line without its trailing gap.
    EXPECT_EQ(flowLayout({{40, 10}, {40, 10}}, std::nullopt, 8).size, QSizeF(88, 10));
    // Width 0: every child after the first on its own line.
    const auto zero = flowLayout({{10, 5}, {10, 5}, {10, 5}}, 0.0, 2);
    EXPECT_EQ(zero.origins[2], QPointF(0, 14));
    // A child wider than the width stands alone at its full width; the next starts a new line.
    const auto wide = flowLayout({{10, 5}, {300, 5}, {10, 5}}, 100.0, 2);
    EXPECT_EQ(wide.origins[1], QPointF(0, 7));
    EXPECT_EQ(wide.origins[2], QPointF(0, 14));
    // Exactly reaching the limit stays on the line.
    EXPECT_EQ(flowLayout({{46, 5}, {46, 5}}, 100.0, 8).origins[1], QPointF(54, 0));
}

TEST(TFlow, PlacesWidgetsAtTheirIdealSizes) {
    QWidget host;
    auto* flow = new TFlow(8, &host);
    std::vector<QWidget*> items;
    for (int i = 0; i < 3; ++i) {
        auto* w = new QWidget;
        w->setFixedSize(40, 10);
        flow->addWidget(w);
        items.push_back(w);
    }
    // Two 40-wide items fit in 100 and the third wraps, so the height is 10 + 8 + 10 = 28.
    host.resize(100, flow->heightForWidth(100));
    host.show();
    EXPECT_EQ(items[1]->geometry(), QRect(48, 0, 40, 10));
    EXPECT_EQ(items[2]->geometry(), QRect(0, 18, 40, 10));
    EXPECT_EQ(flow->heightForWidth(100), 28);
}

TEST(SheetBlocks, SavedMarkTakesNoRoomWhileHiddenAndMonoBlockElides) {
    // Qt layouts pass over a widget whose isHidden is true, unless its size policy retains the
    // room.
    TSavedMark hidden(false);
    EXPECT_TRUE(hidden.isHidden());
    TSavedMark shown(true);
    EXPECT_FALSE(shown.isHidden());

    const QString text = QStringLiteral("tolvane move check --from studio --to box-a --unit schema-migrate --verbose");
    MonoBlock mono(text, 1);
    mono.resize(160, mono.sizeHint().height());
    const QStringList lines = mono.shownLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QChar(0x2026)));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("tol")));
    EXPECT_EQ(mono.toolTip(), text);
}

TEST(SheetBlocks, MonoBlockTextCanBeSelectedAndCopied) {
    MonoBlock mono(QStringLiteral("tolvane doctor --host studio\nsecond line"), 4);
    mono.resize(400, mono.sizeHint().height());
    mono.show();
    QLabel* view = mono.textView();
    EXPECT_TRUE(view->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(view->text(), QStringLiteral("tolvane doctor --host studio\nsecond line"));
    // A drag across the first line selects it.
    const int y = view->fontMetrics().height() / 2;
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(1, y));
    // One pixel past the measured word puts the cursor at the boundary after its seventh letter,
    // so the drag ends neither short nor long.
    QTest::mouseMove(view, QPoint(view->fontMetrics().horizontalAdvance(QStringLiteral("tolvane")) + 1, y));
    QTest::mouseRelease(view, Qt::LeftButton, {},
                        QPoint(view->fontMetrics().horizontalAdvance(QStringLiteral("tolvane")) + 1, y));
    EXPECT_EQ(view->selectedText(), QStringLiteral("tolvane"));
    view->setSelection(0, 14);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("tolvane doctor"));
}

TEST(SheetBlocks, MonoBlockCopiesTheWholeTextOfAnElidedLine) {
    const QString text = QStringLiteral("tolvane move check --from studio --to box-a --unit schema-migrate --verbose");
    MonoBlock mono(text, 1);
    mono.resize(160, mono.sizeHint().height());
    mono.show();
    QLabel* view = mono.textView();
    // The text must really be cut here, or the copy below could not tell the shown text from the
    // whole one.
    ASSERT_NE(view->text(), text);
    view->setSelection(0, int(view->text().size()));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    view->setSelection(0, 3);  // a part copies as shown
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("tol"));
}

}  // namespace
}  // namespace tolvane
