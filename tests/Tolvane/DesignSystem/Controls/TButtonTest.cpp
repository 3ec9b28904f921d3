/*
 * Checks the text button: fill, outline and text colours per kind and state, its size under zoom,
 * its key cap and tooltip, and how it reacts to presses while loading. Most colour tests put the
 * button in a host with a known background and read single pixels, so a missing fill or outline
 * shows up as the host's colour. Preview state and compact mode are set on the parent and must
 * reach the buttons below it. Zoom is shared state, so tests that compare sizes set the step
 * before they read a hint.
 */
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/TType.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {

// Reads column 4 at mid-height through the helper below; the md padding is 12 at normal zoom, so
// that column comes before the label.
class TButtonTest : public ControlsTest {};

// A pixel well inside the fill, away from the label and the outline.
QColor fillPixel(TButton& b) { return grabbed(b).pixelColor(4, b.height() / 2); }

}  // namespace

TEST_F(TButtonTest, LoadingPrimaryKeepsItsLookAndIgnoresPresses) {
    int pressed = 0;
    QWidget host;
    TButton button(
        "Send", {.kind = TButtonKind::primary, .loading = true}, [&] { ++pressed; }, &host);
    // Disabling a parent disables its children in Qt, so the button is disabled here and must
    // still show the full accent colours because it is loading.
    host.setEnabled(false);
    host.resize(200, 60);
    host.show();
    button.adjustSize();
    EXPECT_COLOR(fillPixel(button), tc(accent));
    EXPECT_COLOR(button.foregroundColor(), tc(onAccent));

    // With the host enabled again, loading is the one thing left that can swallow the click.
    host.setEnabled(true);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(pressed, 0);
    button.setLoading(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(pressed, 1);
    button.setFocus();
    // The keyboard has to run the same action as the mouse, which brings the count from 1 to 2.
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(pressed, 2);
}

TEST_F(TButtonTest, FillsAndOutlinesPerKindAndState) {
    struct Case {
        TButtonKind kind;
        bool enabled;
        TPreviewState preview;
        std::optional<P::TokenName> fill;  // nothing: the host's background shows
    };
    // Each row names the token expected as fill. Disabled quiet and link buttons and a resting
    // destructive one have none, while a disabled secondary button takes the hover token as its
    // fill.
    const Case cases[] = {
        {TButtonKind::secondary, false, TPreviewState::normal, P::TokenName::hover},
        {TButtonKind::secondary, true, TPreviewState::normal, inset},
        {TButtonKind::secondary, true, TPreviewState::pressed, active},
        {TButtonKind::primary, true, TPreviewState::hover, accentHover},
        {TButtonKind::primary, true, TPreviewState::pressed, accentActive},
        {TButtonKind::quiet, false, TPreviewState::normal, std::nullopt},
        {TButtonKind::quiet, true, TPreviewState::hover, P::TokenName::hover},
        {TButtonKind::destructive, true, TPreviewState::normal, std::nullopt},
        {TButtonKind::destructive, true, TPreviewState::hover, badSoft},
        {TButtonKind::destructiveFilled, true, TPreviewState::normal, badFg},
        {TButtonKind::link, false, TPreviewState::normal, std::nullopt},
    };
    for (const Case& c : cases) {
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette pal = host.palette();
        // A fixed colour for the host makes "no fill" a value that can be compared, not just an
        // absence.
        pal.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
        host.setPalette(pal);
        TButton button("Label", {.kind = c.kind}, {}, &host);
        button.setEnabled(c.enabled);
        // Set on the host, not on the button: the state has to be found through the parent.
        setTPreviewState(&host, c.preview);
        button.adjustSize();
        // Grabs the host's area, not the button, so that whatever the button leaves unpainted
        // shows the host's background.
        const QColor got = host.grab(button.geometry()).toImage().pixelColor(4, button.height() / 2);
        EXPECT_COLOR(got, c.fill ? tc(*c.fill) : QColor(0x12, 0x34, 0x56))
            << "kind " << static_cast<int>(c.kind) << " enabled " << c.enabled;
    }
}

TEST_F(TButtonTest, OutlinesFollowKindAndContrast) {
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, Qt::black);
    host.setPalette(pal);
    // Builds a new button for each call and reads the middle of its top row, where the outline
    // runs. The grab has to happen in here, because the button is gone once the lambda returns.
    auto edge = [&](TButtonKind kind, bool enabled) {
        TButton button("Label", {.kind = kind}, {}, &host);
        button.setEnabled(enabled);
        button.adjustSize();
        return host.grab(button.geometry()).toImage().pixelColor(button.width() / 2, 0);
    };
    EXPECT_COLOR(edge(TButtonKind::secondary, false), tc(border));
    // The outline is the badFg colour at 0.4 over the black host, so the expected value is blended
    // the same way.
    EXPECT_COLOR(edge(TButtonKind::destructive, true), over(tc(badFg), Qt::black, 0.4));
    EXPECT_COLOR(edge(TButtonKind::destructive, false), tc(P::TokenName::hover));  // no outline, only the fill

    // From here on the buttons are built and painted under increased contrast. The three filled or
    // quiet kinds gain the strong outline, enabled or not, while a link stays bare and shows the
    // black host.
    qputenv("TOLVANE_PREVIEW_CONTRAST", "high");
    for (TButtonKind kind : {TButtonKind::primary, TButtonKind::quiet, TButtonKind::destructiveFilled}) {
        EXPECT_COLOR(edge(kind, true), tc(borderStrong)) << static_cast<int>(kind);
        EXPECT_COLOR(edge(kind, false), tc(borderStrong)) << static_cast<int>(kind);
    }
    EXPECT_COLOR(edge(TButtonKind::link, true), Qt::black);
}

TEST_F(TButtonTest, MetricsFollowTheZoomButRadiusAndMinimumStay) {
    TButton md("OK", {}, {});
    EXPECT_EQ(md.sizeHint(), QSize(64, 28));
    ZoomState::shared().set(4);
    // Step 4 means a factor of 1.4: 28 x 1.4 = 39.2, which the size hint rounds to 39. The minimum
    // width of 64 is not scaled.
    EXPECT_DOUBLE_EQ(height(TButtonSize::md), 39.2);
    EXPECT_DOUBLE_EQ(pad(TButtonSize::md), 12 * 1.4);
    EXPECT_EQ(md.sizeHint(), QSize(64, 39));
    ZoomState::shared().set(-2);
    // Step -2 means a factor of 0.8, so the height is 22.4.
    EXPECT_DOUBLE_EQ(height(TButtonSize::md), 28 * 0.8);
    TButton sm("OK", {.size = TButtonSize::sm}, {});
    EXPECT_LT(sm.sizeHint().width(), 64);  // no minimum for sm

    // Back to the normal zoom, so that the button and the font measured below use the same scale.
    ZoomState::shared().set(0);
    const QString longLabel = "A rather long label that must never be truncated by the button";
    TButton wide(longLabel, {}, {});
    // The hint has to exceed the bare text width, or the label would be cut at the button's
    // preferred size.
    EXPECT_GT(wide.sizeHint().width(), QFontMetrics(font(TType::bodyMedium)).horizontalAdvance(longLabel));
}

TEST_F(TButtonTest, LinkHasNaturalHeightNoPaddingAndNoKeyCap) {
    TButton link("Learn more", {.kind = TButtonKind::link, .key = QString("⌘L")}, {});
    TButton plain("Learn more", {.kind = TButtonKind::link}, {});
    EXPECT_FALSE(link.showsKeyCap());
    // One link has a key and the other has none; equal hints prove that the key takes up no room.
    EXPECT_EQ(link.sizeHint(), plain.sizeHint());
    EXPECT_LT(link.sizeHint().width(), 64 + 24);
    EXPECT_NE(link.sizeHint().height(), 28);
    // The key still appears in the tooltip, the one place where a link shows it.
    EXPECT_EQ(link.toolTip(), "Learn more  Ctrl+L");
}

TEST_F(TButtonTest, CompactHidesSecondaryKeyCapsButTheTooltipKeepsTheKey) {
    QWidget sheet;
    TButton secondary("Close", {.key = QString("⎋")}, {}, &sheet);
    TButton prominent("Move", {.kind = TButtonKind::primary, .key = QString("⌘⏎"), .prominentKey = true}, {}, &sheet);
    // Measured before compact mode is set, to show below that hiding the cap also frees its width.
    const int wide = secondary.sizeHint().width();
    EXPECT_TRUE(secondary.showsKeyCap());
    // Set after both buttons exist, so they have to follow a change and not just the value at
    // construction. The prominent key keeps its cap.
    setTCompact(&sheet, true);
    EXPECT_FALSE(secondary.showsKeyCap());
    EXPECT_TRUE(prominent.showsKeyCap());
    EXPECT_LT(secondary.sizeHint().width(), wide);
    EXPECT_EQ(secondary.toolTip(), "Close  Esc");

    TButton helped("Close", {.key = QString("⎋"), .help = QString("Close the sheet")}, {});
    // The help text replaces the label in the tooltip, but the spoken name stays the label.
    EXPECT_EQ(helped.toolTip(), "Close the sheet  Esc");
    EXPECT_EQ(helped.accessibleName(), "Close");
}

TEST_F(TButtonTest, QuietGlyphFollowsOnlyThePointer) {
    QWidget host;
    TButton quiet("Refresh", {.kind = TButtonKind::quiet, .glyph = Glyph::refresh}, {}, &host);
    // The forced hover look reaches the text, which turns to the text token, but not the glyph,
    // which stays at text2.
    setTPreviewState(&host, TPreviewState::hover);
    EXPECT_COLOR(quiet.glyphColor(), tc(text2));
    EXPECT_COLOR(quiet.foregroundColor(), tc(text));
}

}  // namespace tolvane

namespace tolvane {

// A button narrower than its label keeps the label's start at its padding and cuts the end:
// centred, the label would run off both edges.
TEST_F(TButtonTest, ANarrowButtonCutsItsLabelsEndNotBothEnds) {
    QWidget host;
    TButton button(
        QStringLiteral("Usage \u00B7 94% \u00B7 partial"), {.kind = TButtonKind::quiet, .size = TButtonSize::sm}, [] {},
        &host);
    host.resize(400, 60);
    host.show();
    // Half of the full width guarantees that the label cannot fit.
    const int full = button.sizeHint().width();
    button.setGeometry(0, 0, full / 2, button.sizeHint().height());
    const QImage image = grabbed(button);
    // A resting quiet button has no fill, so its corner has the same colour as the empty space
    // around the label. A pixel that differs from it belongs to the label.
    const QColor ground = image.pixelColor(0, 0);
    std::optional<int> first;
    std::optional<int> last;
    // Scans column by column from the left, so the first hit is the label's left end and the last
    // hit its right end.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != ground) {
                if (!first) first = x;
                last = x;
            }
    // If nothing was drawn, both stay empty and must not be dereferenced.
    ASSERT_TRUE(first && last);
    // For an image 100 wide, columns 0 to 6 and 94 to 99 have to be blank. A centred label would
    // break the first limit, an uncut one the second.
    EXPECT_GE(*first, 7);
    EXPECT_LE(*last, image.width() - 7);
}

}  // namespace tolvane
