/*
 * Checks how key symbols become display text, tooltips and spoken words, and how a key cap is
 * sized and painted. The text forms come from static functions that need no widget, while the
 * painting tests grab real caps and compare single pixels. The last test covers a widget without a
 * size that exists to bind a shortcut to a callback.
 */
#include <QShortcut>
#include <QTest>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {
class KeyCapTest : public ControlsTest {};
}  // namespace

TEST_F(KeyCapTest, DisplayHelpAndSpokenForms) {
    EXPECT_EQ(KeyCap::display("⎋"), "Esc");
    // Symbols within a chord are joined by "+", while a space in the input stays a space and
    // separates two chords.
    EXPECT_EQ(KeyCap::display("⌘␣ ⇥"), "Ctrl+Space Tab");
    EXPECT_EQ(KeyCap::help("Close", QString("⎋")), "Close  Esc");
    EXPECT_EQ(KeyCap::help("Close", std::nullopt), "Close");
    // Symbols inside the help text itself are translated too, even when no key is given.
    EXPECT_EQ(KeyCap::help("Press ⎋", std::nullopt), "Press Esc");

    struct Case {
        const char* keys;
        const char* spoken;
    };
    // Modifiers are spoken in a fixed order, not as typed: "⌥⌘⌫" gives "control alt backspace".
    // Plain lower-case letters are spelled out one by one, so "esc" does not become "escape".
    const Case cases[] = {
        {"⎋", "escape"},
        {"␣", "space"},
        {"⌘⇧K", "control shift K"},
        {"⌘1", "control 1"},
        {"⌘+", "control +"},
        {"⌃⌥⏎", "super alt return"},
        {"⌥⌘⌫", "control alt backspace"},
        {"⇥ ↑", "tab up"},
        {"esc", "e s c"},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyCap::spoken(QString::fromUtf8(c.keys)).toStdString(), c.spoken) << c.keys;

    KeyCap cap("⎋");
    EXPECT_EQ(cap.accessibleName(), "escape");
}

TEST_F(KeyCapTest, MinimumSizesFollowTheZoom) {
    KeyCap empty("");
    // With no text the minimum shows: 16 for a normal cap, 14 for a compact one.
    EXPECT_EQ(empty.sizeHint(), QSize(16, 16));
    KeyCap compact("", false, std::nullopt, true);
    EXPECT_EQ(compact.sizeHint(), QSize(14, 14));
    ZoomState::shared().set(4);
    EXPECT_DOUBLE_EQ(KeyCap::sizeFor("", false, 1.4).width(), 16 * 1.4);
    ZoomState::shared().set(-2);
    EXPECT_DOUBLE_EQ(KeyCap::sizeFor("", false, 0.8).height(), 16 * 0.8);
    // A wider text grows the cap by the text and a fixed padding.
    EXPECT_GT(KeyCap::sizeFor("⌘⇧K", true, 1).width(), 14);
}

TEST_F(KeyCapTest, DimmingAndFilledCaps) {
    KeyCap plain("K");
    KeyCap dim("K", true);
    const QColor red(0xCC, 0x22, 0x22);
    KeyCap onFill("K", true, red);
    for (KeyCap* cap : {&plain, &dim, &onFill}) cap->resize(cap->sizeHint());
    const QColor window = plain.palette().color(QPalette::Window);
    const int y = plain.height() / 2;
    // Column 2 at mid-height lies inside the left edge and before the letter, so it shows the fill
    // alone.
    EXPECT_COLOR(grabbed(plain).pixelColor(2, y), tc(inset));
    EXPECT_COLOR(grabbed(dim).pixelColor(2, y), over(tc(inset), window, 0.6));
    // On a fill: never dimmed, the fill's colour at 0.18 and no outline.
    EXPECT_COLOR(grabbed(onFill).pixelColor(2, y), over(red, window, 0.18));
    // The middle of the top row is where an outline would run; finding the fill colour there
    // proves that none is drawn.
    EXPECT_COLOR(grabbed(onFill).pixelColor(onFill.width() / 2, 0), over(red, window, 0.18));
}

TEST_F(KeyCapTest, ShortcutKeyIsInvisibleAndBindsItsChord) {
    QWidget sheet;
    int fired = 0;
    // Declared after its parent and the counter, so it is destroyed before both; the callback
    // refers to the counter.
    ShortcutKey key(
        Qt::Key_M, Qt::ControlModifier, [&] { ++fired; }, &sheet);
    EXPECT_EQ(key.sizeHint().isValid() ? key.size() : QSize(0, 0), QSize(0, 0));
    EXPECT_EQ(key.shortcut()->key(), QKeySequence(Qt::CTRL | Qt::Key_M));
    // Emitting the signal directly tests the callback without a shown, active window, which real
    // shortcut handling would need.
    Q_EMIT key.shortcut()->activated();
    EXPECT_EQ(fired, 1);
}

}  // namespace tolvane
