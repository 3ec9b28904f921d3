// A control's key hint as its shortcut: the chord presses the control (switches a toggle) only
// while it is shown and enabled; an absent or unparsable chord binds nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Surfaces/ChordModifier.h"

namespace tolvane {
namespace {

// Ctrl+R (⌘R) as the keyboard delivers it to the focused widget of `window`.
void pressChordR(QWidget& target) {
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_R, Qt::ControlModifier);
    QCoreApplication::sendEvent(&target, &override);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier);
    QCoreApplication::sendEvent(&target, &press);
}

TEST(ChordModifier, TheChordPressesOnlyAShownEnabledControl) {
    struct Case {
        const char* name;
        std::optional<QString> chord;
        bool enabled;
        int presses;
    };
    const Case cases[] = {
        {"bound", QStringLiteral("⌘R"), true, 1},
        {"disabled", QStringLiteral("⌘R"), false, 0},
        {"absent", std::nullopt, true, 0},
        {"no key", QStringLiteral("⌘"), true, 0},
        {"a word", QStringLiteral("Check again"), true, 0},
        {"another chord", QStringLiteral("⇧⌘R"), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* focus = new QWidget(&window);
        int presses = 0;
        auto* button = new TButton(
            QStringLiteral("Check again"), {.kind = TButtonKind::secondary, .size = TButtonSize::sm, .key = c.chord},
            [&] { ++presses; }, &window);
        EXPECT_EQ(chord(button, c.chord), button);
        button->setEnabled(c.enabled);
        window.show();
        pressChordR(*focus);
        EXPECT_EQ(presses, c.presses);
    }
}

TEST(ChordModifier, AChordSwitchesAToggleAndGoesWithIt) {
    QWidget window;
    auto* focus = new QWidget(&window);
    auto* toggle = new TSwitch(QStringLiteral("Leave behind"), false, std::nullopt, &window);
    chord(toggle, QStringLiteral("⌘R"));
    window.show();
    pressChordR(*focus);
    EXPECT_TRUE(toggle->isOn());
    pressChordR(*focus);
    EXPECT_FALSE(toggle->isOn());
    toggle->hide();
    pressChordR(*focus);
    EXPECT_FALSE(toggle->isOn()) << "a hidden control took the chord";
    delete toggle;
    pressChordR(*focus);  // the claim went with the control
}

}  // namespace
}  // namespace tolvane
