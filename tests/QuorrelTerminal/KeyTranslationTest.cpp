#include <gtest/gtest.h>

#include "QuorrelTerminal/KeyTranslation.h"
#include "QuorrelTerminal/TerminalSurfaceCoordinator.h"

namespace quorrel::view {
namespace {

struct KeyCase {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    bool repeat;
    quorrel_input_action_e action;
    std::uint32_t keycode;
    const char* sentText;  // null: none
    int consumed;
};

TEST(KeyTranslation, QtKeysBecomeCoreKeyEvents) {
    const KeyCase cases[] = {
        {QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", false, QUORREL_INPUT_PRESS, 38, "a", 0},
        {QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A", false, QUORREL_INPUT_PRESS, 38, "A", QUORREL_MODS_SHIFT},
        {QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true, QUORREL_INPUT_REPEAT, 38, "a", 0},
        {QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", false, QUORREL_INPUT_RELEASE, 38, nullptr, 0},
        {QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, "A", false, QUORREL_INPUT_RELEASE, 38, nullptr, 0},
        {QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "\x03", false, QUORREL_INPUT_PRESS, 54, nullptr, 0},
        {QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", false, QUORREL_INPUT_PRESS, 36, nullptr, 0},
        {QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, "", false, QUORREL_INPUT_PRESS, 111, nullptr, 0},
        {QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\x7f", false, QUORREL_INPUT_PRESS, 22, nullptr, 0},
        {QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, "é", false, QUORREL_INPUT_PRESS, 0, "é", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        QKeyEvent e(c.type, c.key, c.mods, c.text, c.repeat);
        const TranslatedKey t = translateKey(e);
        EXPECT_EQ(t.event.action, c.action);
        EXPECT_EQ(t.event.keycode, c.keycode);
        EXPECT_EQ(int(t.event.consumed_mods), c.consumed);
        if (c.sentText) EXPECT_STREQ(t.event.text, c.sentText);
        else EXPECT_EQ(t.event.text, nullptr);
    }
    QKeyEvent native(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, 99, 0, 0, "a");
    EXPECT_EQ(keycodeOf(native), 99u);
    EXPECT_EQ(int(modsFromQt(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)),
              QUORREL_MODS_CTRL | QUORREL_MODS_ALT | QUORREL_MODS_SUPER);
}

TEST(ResizeThrottleOverride, OnlyNonNegativeNumbersCount) {
    EXPECT_EQ(resizeThrottleOverrideFrom("50"), 0.05);
    EXPECT_EQ(resizeThrottleOverrideFrom("0"), 0.0);
    EXPECT_EQ(resizeThrottleOverrideFrom("12.5"), 0.0125);
    for (const char* bad : {"-5", "fast", "", "5ms", "nan"})
        EXPECT_EQ(resizeThrottleOverrideFrom(bad), std::nullopt) << bad;
    EXPECT_EQ(resizeThrottleOverrideFrom(nullptr), std::nullopt);
}

}  // namespace
}  // namespace quorrel::view
