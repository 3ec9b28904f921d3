// The setup screen and Settings > About draw the design system's mark and wordmark.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

#include "Tolvane/Actions/ActionsTestSupport.h"
#include "Tolvane/DesignSystem/Brand/BrandMark.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/Settings/SettingsView.h"
#include "Tolvane/Shell/BrandMarks.h"
#include "Tolvane/Shell/Placeholders.h"

namespace tolvane {
namespace {

// The widget's own paint beside the shapes filled straight onto a clear image.
QImage paintedBy(QWidget& w) {
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Passing DrawChildren alone leaves out the window background that render() draws by default.
    // With it, the image would be filled behind the mark and could not equal shapes drawn on a
    // clear one.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Uses the same pixel format, clear ground and antialiasing as the widget's image, since the tests
// compare the two pixel for pixel.
QImage shapes(QSize size, const std::vector<QPainterPath>& paths, const QColor& color) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (const QPainterPath& path : paths) p.fillPath(path, color);
    return img;
}

// The brand views carry no meta-object of their own: found by their C++ type.
template <typename View>
View* findView(QWidget* root) {
    // Searches the descendants only, not root itself, and returns the first match, or null if
    // there is none.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* v = dynamic_cast<View*>(w)) return v;
    return nullptr;
}

// Counts each pixel that is not fully transparent, so faint antialiased edges count too. Callers
// compare it with a low floor, not an exact number.
int inked(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y).alpha() > 0;
    return n;
}

TEST(BrandViews, DrawTheDesignSystemsOutlines) {
    const QColor ink = P::color(P::TokenName::text);
    PanelMarkView mark(24, P::TokenName::text);
    EXPECT_EQ(mark.variant(), BrandMark::Variant::standard);
    // A size of 16 still takes the small variant, while 16.5 already takes the standard one.
    EXPECT_EQ(PanelMarkView(16, ink).variant(), BrandMark::Variant::small);
    EXPECT_EQ(PanelMarkView(16.5, ink).variant(), BrandMark::Variant::standard);
    const QImage drawn = paintedBy(mark);
    // Checked before the comparison, because two blank images would also be equal.
    EXPECT_GT(inked(drawn), 40);
    EXPECT_EQ(drawn, shapes(mark.size(),
                            {BrandMarkShape{.variant = BrandMark::Variant::standard}.path(QRectF(0, 0, 24, 24))}, ink));

    BrandLockup lockup(2, true, P::TokenName::text);
    EXPECT_EQ(lockup.accessibleName(), "Tolvane");
    EXPECT_EQ(paintedBy(lockup), shapes(lockup.size(),
                                        {BrandMarkShape{.variant = std::nullopt, .tight = true}.path(lockup.markRect()),
                                         BrandWordmarkShape{}.path(lockup.wordmarkRect())},
                                        ink));
    // Doubling the unit doubles the lockup.
    BrandLockup twice(4, true, P::TokenName::text);
    // The rectangles are floating point, so they are compared within a tiny tolerance and not for
    // exact equality.
    EXPECT_NEAR(twice.wordmarkRect().width(), 2 * lockup.wordmarkRect().width(), 1e-9);
    EXPECT_NEAR(twice.markRect().height(), 2 * lockup.markRect().height(), 1e-9);
}

TEST(BrandViews, TheSetupScreenAndAboutShowThem) {
    testing::ActionsFixture f;
    std::unique_ptr<QWidget> setup(makeOnboarding(*f.store, 1));
    auto* mark = findView<PanelMarkView>(setup.get());
    ASSERT_TRUE(mark);
    EXPECT_GT(inked(paintedBy(*mark)), 40);

    std::unique_ptr<QWidget> settings(makeSettingsView(*f.store));
    auto* view = qobject_cast<SettingsView*>(settings.get());
    ASSERT_TRUE(view);
    // The pane is chosen by its index. The check of paneKind() stops the test here if 6 ever leads
    // to another pane, before a lockup is looked for in the wrong place.
    view->choose(6);
    QApplication::processEvents();
    ASSERT_EQ(view->paneKind(), "About");
    auto* lockup = findView<BrandLockup>(view);
    ASSERT_TRUE(lockup);
    const QImage drawn = paintedBy(*lockup);
    // Mark and wordmark both inked: the left of the wordmark's box and the mark's box.
    EXPECT_GT(inked(drawn.copy(lockup->markRect().toAlignedRect())), 40);
    // Each part is cropped and counted alone, so a missing wordmark cannot hide behind a painted
    // mark. toAlignedRect() rounds outwards, which keeps the edge pixels in the crop.
    EXPECT_GT(inked(drawn.copy(lockup->wordmarkRect().toAlignedRect())), 100);
}

}  // namespace
}  // namespace tolvane
