/*
 * Checks how a chord text is parsed into a key, modifier bits and a cap, and how the result
 * matches key events. The second test also sends Qt key presses to plain widgets, where a handler
 * set with onChord runs for Control+K because Qt's Control modifier counts as ⌘.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "Tolvane/Keyboard/KeyChord.h"

namespace tolvane {
namespace {

TEST(KeyChord, ParseTable) {
    struct Case {
        const char* text;
        std::optional<std::pair<const char*, int>> parsed;  // key and modifier bits
    };
    // The bits add up: ⌃ is 1, ⌥ 2, ⇧ 4 and ⌘ 8, so ⌘⇧K gives 12 in either order, and a repeated ⌘
    // still gives 8. Named keys are case-sensitive: "Space" parses, "space" does not.
    const Case cases[] = {
        {"⌘⇧K", std::pair{"k", 12}},
        {"⇧⌘K", std::pair{"k", 12}},
        {"⌘⌘K", std::pair{"k", 8}},
        {"K", std::pair{"k", 0}},
        {"⌘Space", std::pair{"space", 8}},
        {"⌃⏎", std::pair{"return", 1}},
        {"⌥↑", std::pair{"up arrow", 2}},
        {"⌘", std::nullopt},
        {"", std::nullopt},
        {"⌘space", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto chord = KeyChord::parse(QString::fromUtf8(c.text));
        ASSERT_EQ(chord.has_value(), c.parsed.has_value()) << c.text;
        if (!chord) continue;
        EXPECT_EQ(chord->key.toStdString(), c.parsed->first) << c.text;
        EXPECT_EQ(chord->modifiers.raw(), c.parsed->second) << c.text;
        EXPECT_EQ(chord->cap.toStdString(), c.text);
    }
    // Letter case in the text counts when results are compared, although parsing "⌘K" yields a
    // lowercase key.
    EXPECT_NE(KeyChord::parse(QStringLiteral("⌘K")), KeyChord::parse(QStringLiteral("⌘k")));
}

TEST(KeyChord, MatchingAndTheViewHandler) {
    const auto chord = *KeyChord::parse(QStringLiteral("⌘K"));
    EXPECT_TRUE(chord.matches(KeyEvent{0, KeyFlags::command | KeyFlags::capsLock, QStringLiteral("K")}));
    EXPECT_FALSE(chord.matches(KeyEvent{0, KeyFlags::command | KeyFlags::shift, QStringLiteral("k")}));
    EXPECT_TRUE(KeyChord::parse(QStringLiteral("⏎"))->matches(KeyEvent{KeyCode::returnKey, 0, QString()}));

    QWidget view;
    int runs = 0;
    onChord(&view, QStringLiteral("⌘K"), [&] { ++runs; });
    int never = 0;
    QWidget other;
    onChord(&other, QStringLiteral("⌘nope"), [&] { ++never; });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    QApplication::sendEvent(&view, &press);
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier);
    QApplication::sendEvent(&view, &plain);
    QApplication::sendEvent(&other, &press);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(never, 0);
}

}  // namespace
}  // namespace tolvane
