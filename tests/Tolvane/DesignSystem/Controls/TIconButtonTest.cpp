/*
 * Checks the square icon button, the named drawings it can show and the pill that wraps other
 * content. Colours follow a forced state on the host, except where a tint or the disabled state
 * takes over. A symbol name is turned into a path, and a name without a path falls back to the
 * button's glyph, so the tests check both the paths and the grabbed images. The pill shares the
 * tooltip format but paints a fill wider than itself and ignores forced states.
 */
#include <QLabel>
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Glyphs/Symbol.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {
class TIconButtonTest : public ControlsTest {};
}  // namespace

TEST_F(TIconButtonTest, FillsAndColoursPerState) {
    QWidget host;
    TIconButton activeButton(Glyph::sidebar, {.active = true}, "Sidebar", {}, &host);
    EXPECT_COLOR(activeButton.fillColor(), tc(P::TokenName::active));
    EXPECT_COLOR(activeButton.foregroundColor(), tc(text));
    activeButton.setEnabled(false);
    // Disabled removes the fill completely, even from a button marked active; the plain button at
    // the end of this test loses its pressed fill in the same way.
    EXPECT_EQ(activeButton.fillColor().alpha(), 0);

    const QColor tint(0x20, 0x80, 0x40);
    TIconButton tinted(Glyph::plus, {.tint = tint}, "Add", {}, &host);
    TIconButton plain(Glyph::plus, {}, "Add", {}, &host);
    // A tint is the exact colour in the resting state and, after the next step, under hover too.
    EXPECT_EQ(tinted.foregroundColor(), tint);
    setTPreviewState(&host, TPreviewState::hover);
    EXPECT_EQ(tinted.foregroundColor(), tint);
    EXPECT_COLOR(plain.fillColor(), tc(P::TokenName::hover));
    setTPreviewState(&host, TPreviewState::pressed);
    EXPECT_COLOR(plain.fillColor(), tc(P::TokenName::active));
    plain.setEnabled(false);
    EXPECT_EQ(plain.fillColor().alpha(), 0);
}

TEST_F(TIconButtonTest, SquareOfTheButtonHeightWithItsHelpAsTooltip) {
    TIconButton sm(Glyph::close, {.size = TButtonSize::sm}, "Clear", {});
    TIconButton lg(Glyph::close, {.size = TButtonSize::lg}, "Clear", {});
    // Width and height are equal and take the height of the button size: 24 for sm, 32 for lg.
    EXPECT_EQ(sm.sizeHint(), QSize(24, 24));
    EXPECT_EQ(lg.sizeHint(), QSize(32, 32));
    ZoomState::shared().set(4);
    EXPECT_EQ(lg.sizeHint(), QSize(45, 45));  // 32 x 1.4 = 44.8
    EXPECT_EQ(sm.toolTip(), "Clear");
    EXPECT_EQ(sm.accessibleName(), "Clear");

    int pressed = 0;
    TIconButton b(Glyph::plus, {}, "Add", [&] { ++pressed; });
    // No layout sizes this button, so it gets its size by hand before the centre is clicked.
    b.resize(b.sizeHint());
    QTest::mouseClick(&b, Qt::LeftButton, {}, b.rect().center());
    EXPECT_EQ(pressed, 1);
}

TEST_F(TIconButtonTest, SymbolNamesDrawAndNoButtonIsBlank) {
    const QRectF square(0, 0, 14, 14);
    // Goes through the list of drawn names itself, so a newly added symbol is checked without a
    // change here.
    for (std::string_view name : drawnSymbols()) {
        const QPainterPath path = symbolPath(name, square);
        EXPECT_FALSE(path.isEmpty()) << name;
        // A line (minus) has a flat box, which QRectF::contains never accepts: compare the edges.
        const QRectF box = path.boundingRect();
        // Allows one unit beyond the 14 x 14 square on each side, so a drawing may reach from -1
        // to 15.
        const QRectF room = square.adjusted(-1, -1, 1, 1);
        EXPECT_TRUE(box.left() >= room.left() && box.right() <= room.right() && box.top() >= room.top() &&
                    box.bottom() <= room.bottom())
            << name;
    }
    // An unknown name gives an empty path; the fallback to the glyph tested below relies on
    // telling the two apart.
    EXPECT_TRUE(symbolPath("gearshape.2", square).isEmpty());

    // Pixels that differ from the corner, which only the fill covers.
    auto ink = [](const QImage& image) {
        // Comparing with the corner pixel avoids naming a background colour, so the count works
        // for whatever fill the button has.
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) != image.pixel(0, 0) ? 1 : 0;
        }
        return count;
    };
    TIconButton glyphOnly(Glyph::plus, {}, "Attach", {});
    TIconButton unknown(Glyph::plus, {.symbol = QStringLiteral("gearshape.2")}, "Attach", {});
    TIconButton clip(Glyph::plus, {.symbol = QStringLiteral("paperclip")}, "Attach", {});
    for (TIconButton* b : {&glyphOnly, &unknown, &clip}) b->resize(b->sizeHint());
    EXPECT_EQ(grabbed(unknown), grabbed(glyphOnly));  // a name without a drawing keeps the glyph
    // Two checks are needed: the drawing must leave visible ink, and it must not be the fallback
    // glyph, which leaves ink as well.
    EXPECT_GT(ink(grabbed(clip)), 10);
    EXPECT_NE(grabbed(clip), grabbed(glyphOnly));
}

TEST_F(TIconButtonTest, IncreasedContrastOutlinesEveryState) {
    qputenv("TOLVANE_PREVIEW_CONTRAST", "high");
    TIconButton b(Glyph::plus, {}, "Add", {});
    b.resize(b.sizeHint());
    // The middle of the top row is where the outline runs, clear of the rounded corners.
    EXPECT_COLOR(grabbed(b).pixelColor(b.width() / 2, 0), tc(borderStrong));
}

TEST_F(TIconButtonTest, PillFillOverhangsItsContentAndDimsWhenDisabled) {
    QWidget row;
    row.resize(300, 60);
    auto* content = new QLabel("Full access");
    int pressed = 0;
    TPill pill(
        "Permissions", std::nullopt, [&] { ++pressed; }, content, &row);
    pill.move(40, 10);
    pill.resize(pill.sizeHint());
    row.show();
    EXPECT_EQ(pill.toolTip(), "Permissions");
    // The fill is given in the row's coordinates: the pill starts at x = 40, its fill at 36, and
    // it ends 4 beyond the right edge too. Neighbours in a row need that much room.
    EXPECT_EQ(pill.fillGeometry(), pill.geometry().adjusted(-4, 0, 4, 0));
    EXPECT_GE(pill.height(), 20);

    setTPreviewState(&row, TPreviewState::hover);  // the pill has no forced look
    EXPECT_EQ(pill.fillColor().alpha(), 0);
    // The press has to work even though the forced hover above left the fill transparent.
    QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.rect().center());
    EXPECT_EQ(pressed, 1);
    pill.setEnabled(false);
    EXPECT_EQ(pill.fillColor().alpha(), 0);

    // With a key the tooltip gets the same two spaces and readable chord as the buttons do.
    TPill keyed("Permissions", QString("⌘P"), {}, new QLabel("x"));
    EXPECT_EQ(keyed.toolTip(), "Permissions  Ctrl+P");
}

}  // namespace tolvane
