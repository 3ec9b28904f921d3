/*
 * Checks the backdrop gradient twice: as the QLinearGradient built for a theme, and as pixels of a
 * grabbed widget. The widget takes the theme from ThemeState and the dark or light side from the
 * system appearance, so with "sync" stored, flipping the system swaps the pair's themes.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "Tolvane/DesignSystem/ThemeBackdrop.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

namespace {

QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

// Compares per channel and ignores alpha: against 0x171329 a red of 20 to 26 passes, as 0x17 is
// 23. The slack covers corner pixels, whose centres lie just inside the gradient's end points.
bool near(const QColor& a, ColorValue b, int tolerance = 3) {
    return std::abs(a.red() - static_cast<int>((b >> 16) & 0xFF)) <= tolerance &&
           std::abs(a.green() - static_cast<int>((b >> 8) & 0xFF)) <= tolerance &&
           std::abs(a.blue() - static_cast<int>(b & 0xFF)) <= tolerance;
}

}  // namespace

TEST(ThemeBackdrop, GradientStops) {
    const QLinearGradient cyber =
        backdropGradient(*AppThemes::find("cyber-wave"), QRectF(0, 0, 10, 20), Qt::LeftToRight);
    ASSERT_EQ(cyber.stops().size(), 2);
    EXPECT_EQ(cyber.stops()[0].second, QColor(0x17, 0x13, 0x29));
    EXPECT_EQ(cyber.stops()[1].second, QColor(0x25, 0x27, 0x47));
    EXPECT_EQ(cyber.start(), QPointF(0, 0));
    EXPECT_EQ(cyber.finalStop(), QPointF(10, 20));

    // Grove is flat, yet its gradient still has two stops, of equal colour. Right to left starts
    // it at the top right corner, x = 10.
    const QLinearGradient plain = backdropGradient(*AppThemes::find("grove"), QRectF(0, 0, 10, 20), Qt::RightToLeft);
    EXPECT_EQ(plain.stops()[0].second, plain.stops()[1].second);
    EXPECT_EQ(plain.start(), QPointF(10, 0));
}

TEST(ThemeBackdrop, PaintsTheThemeInEffectForTheLook) {
    MemoryPreferences defaults;
    defaults.set("theme", std::string("sync"));
    defaults.set("darkTheme", std::string("cyber-wave"));
    defaults.set("lightTheme", std::string("solar-light"));
    ThemeState state(defaults, {});
    FixedSystemAppearance system(true, false);
    ThemeBackdrop backdrop(state, system);
    backdrop.resize(64, 64);

    QImage dark = backdrop.grab().toImage();
    EXPECT_TRUE(near(pixel(dark, 0, 0), 0x171329));
    EXPECT_TRUE(near(pixel(dark, 63, 63), 0x252747));

    system.set(false, false);
    const QImage light = backdrop.grab().toImage();
    EXPECT_TRUE(near(pixel(light, 0, 0), 0xF9F4E5));
    EXPECT_TRUE(near(pixel(light, 63, 63), 0xF9F4E5));
}

}  // namespace tolvane
