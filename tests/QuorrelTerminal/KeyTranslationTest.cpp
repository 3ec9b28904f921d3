#include <gtest/gtest.h>

#include "QuorrelTerminal/KeyTranslation.h"
#include "QuorrelTerminal/TerminalSurfaceCoordinator.h"

namespace quorrel::view {
namespace {

struct KeyCase {
    const char* name;
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers mods;
    std::uint32_t scanCode;  // 0: a synthetic event, as QTest makes
    std::uint32_t keysym;
    QString text;  // what Qt attaches: X applies Control to it
    bool repeat;
    quorrel_input_action_e action;
    std::uint32_t keycode;
    const char* sentText;  // null: none
    int consumed;
};

constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
const QKeyEvent::Type Press = QEvent::KeyPress, Release = QEvent::KeyRelease;
const auto P = QUORREL_INPUT_PRESS;

TEST(KeyTranslation, QtKeysBecomeCoreKeyEvents) {
    const KeyCase cases[] = {
        {"a", Press, Qt::Key_A, Qt::NoModifier, 38, 0x61, "a", false, P, 38, "a", 0},
        {"shift a", Press, Qt::Key_A, Shift, 38, 0x41, "A", false, P, 38, "A", QUORREL_MODS_SHIFT},
        {"held a", Press, Qt::Key_A, Qt::NoModifier, 38, 0x61, "a", true, QUORREL_INPUT_REPEAT, 38, "a", 0},
        {"release a", Release, Qt::Key_A, Qt::NoModifier, 38, 0x61, "a", false, QUORREL_INPUT_RELEASE, 38, nullptr, 0},
        {"release shift a", Release, Qt::Key_A, Shift, 38, 0x41, "A", false, QUORREL_INPUT_RELEASE, 38, nullptr,
         QUORREL_MODS_SHIFT},
        {"alt x", Press, Qt::Key_X, Qt::AltModifier, 53, 0x78, "x", false, P, 53, "x", 0},
        {"super a", Press, Qt::Key_A, Qt::MetaModifier, 38, 0x61, "a", false, P, 38, "a", 0},
        {"e acute", Press, Qt::Key_Eacute, Qt::NoModifier, 0, 0, "é", false, P, 0, "é", 0},
        // Control's characters give way to the key's own.
        {"ctrl c", Press, Qt::Key_C, Ctrl, 54, 0x63, "\x03", false, P, 54, "c", 0},
        {"ctrl a", Press, Qt::Key_A, Ctrl, 38, 0x61, "\x01", false, P, 38, "a", 0},
        {"ctrl [", Press, Qt::Key_BracketLeft, Ctrl, 34, 0x5b, "\x1b", false, P, 34, "[", 0},
        {"ctrl i", Press, Qt::Key_I, Ctrl, 31, 0x69, "\t", false, P, 31, "i", 0},
        {"ctrl m", Press, Qt::Key_M, Ctrl, 58, 0x6d, "\r", false, P, 58, "m", 0},
        {"ctrl /", Press, Qt::Key_Slash, Ctrl, 61, 0x2f, "\x1f", false, P, 61, "/", 0},
        {"ctrl 8", Press, Qt::Key_8, Ctrl, 17, 0x38, "\x7f", false, P, 17, "8", 0},
        {"ctrl space", Press, Qt::Key_Space, Ctrl, 65, 0x20, QString(QChar(0)), false, P, 65, " ", 0},
        {"ctrl space, no text", Press, Qt::Key_Space, Ctrl, 65, 0x20, "", false, P, 65, nullptr, 0},
        {"ctrl shift a", Press, Qt::Key_A, Ctrl | Shift, 38, 0x41, "\x01", false, P, 38, "A", QUORREL_MODS_SHIFT},
        {"ctrl é", Press, Qt::Key_Eacute, Ctrl, 0, 0xe9, QString(QChar(0x1f)), false, P, 0, "é", 0},
        {"ctrl on a key with no character", Press, Qt::Key_Cancel, Ctrl, 0, 0xff69, "\x18", false, P, 0, nullptr, 0},
        {"synthetic ctrl [", Press, Qt::Key_BracketLeft, Ctrl, 0, 0, "\x1b", false, P, 34, "[", 0},
        {"synthetic ctrl shift a", Press, Qt::Key_A, Ctrl | Shift, 0, 0, "\x01", false, P, 38, "A", QUORREL_MODS_SHIFT},
        // Edit and move keys are encoded from the key alone.
        {"return", Press, Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, "\r", false, P, 36, nullptr, 0},
        {"ctrl return", Press, Qt::Key_Return, Ctrl, 36, 0xff0d, "\r", false, P, 36, nullptr, 0},
        {"escape", Press, Qt::Key_Escape, Qt::NoModifier, 9, 0xff1b, "\x1b", false, P, 9, nullptr, 0},
        {"tab", Press, Qt::Key_Tab, Qt::NoModifier, 23, 0xff09, "\t", false, P, 23, nullptr, 0},
        {"up", Press, Qt::Key_Up, Qt::NoModifier, 111, 0xff52, "", false, P, 111, nullptr, 0},
        {"shift left", Press, Qt::Key_Left, Shift, 113, 0xff51, "", false, P, 113, nullptr, QUORREL_MODS_SHIFT},
        {"backspace", Press, Qt::Key_Backspace, Qt::NoModifier, 22, 0xff08, "\x7f", false, P, 22, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent e(c.type, c.key, c.mods, c.scanCode, c.keysym, 0, c.text, c.repeat);
        const TranslatedKey t = translateKey(e);
        EXPECT_EQ(t.event.action, c.action);
        EXPECT_EQ(t.event.keycode, c.keycode);
        EXPECT_EQ(int(t.event.mods), int(modsFromQt(c.mods))) << "the modifiers stay as they were";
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
