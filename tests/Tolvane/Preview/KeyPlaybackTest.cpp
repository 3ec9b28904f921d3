/*
 * Checks how a written list of keys becomes timed presses, Qt key events and finally deliveries to
 * a widget. keyPresses() parses the list, qtKey() and qtModifiers() translate a press, and
 * playKeys() hands one piece of work per press to a scheduler. The tests pass their own scheduler,
 * so they see the delays without waiting for them and decide when the work runs.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "Tolvane/Preview/KeyPlayback.h"

namespace tolvane::PreviewWindow {
namespace {

// Pairs a key list with the presses expected from it, each given as delay in milliseconds,
// modifier flags, characters, key code and name.
struct KeyCase {
    const char* list;
    std::vector<PlayedKey> presses;
};

class KeyLists : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyLists, BecomePressesOnTheSchedule) { EXPECT_EQ(keyPresses(GetParam().list), GetParam().presses); }

const std::string downArrow = "\xef\x9c\x81";

// The first token fires at 1500 ms and each later one 500 ms after the one before. A token that is
// not a known key, such as "Return" with a capital, passes through as text with key code 0. An
// unknown modifier like "hyper" is dropped while its key remains, and a comma ends typed text, so
// the b in "t:a,b" is an ordinary key.
INSTANTIATE_TEST_SUITE_P(
    Grammar, KeyLists,
    ::testing::Values(KeyCase{"cmd+shift+l,return",
                              {{1500, command | shift, "l", 37, "l"}, {2000, 0, "\r", 36, "return"}}},
                      KeyCase{"down,down", {{1500, 0, downArrow, 125, "down"}, {2000, 0, downArrow, 125, "down"}}},
                      // Typed text: one press per character, all at once, no flags, key code 0.
                      KeyCase{"t:abc", {{1500, 0, "a", 0, "a"}, {1500, 0, "b", 0, "b"}, {1500, 0, "c", 0, "c"}}},
                      // Empty tokens take no time slot.
                      KeyCase{"a,,b", {{1500, 0, "a", 0, "a"}, {2000, 0, "b", 11, "b"}}},
                      KeyCase{"Return", {{1500, 0, "Return", 0, "Return"}}},
                      KeyCase{"cmd+", {{1500, 0, "cmd", 0, "cmd"}}},
                      KeyCase{"t:a,b", {{1500, 0, "a", 0, "a"}, {2000, 0, "b", 11, "b"}}},
                      KeyCase{"hyper+k", {{1500, 0, "k", 40, "k"}}},
                      // A space after a comma belongs to the next token.
                      KeyCase{"down, down", {{1500, 0, downArrow, 125, "down"}, {2000, 0, " down", 0, " down"}}},
                      KeyCase{"ctrl+opt+esc", {{1500, control | option, "\x1b", 53, "esc"}}}, KeyCase{"", {}}));

TEST(KeyPlayback, TypedTextKeepsCombiningMarksWithTheirBase) {
    // The letter and its combining accent are two code points but one character to the reader, so
    // the text gives two presses, not three.
    const auto presses = keyPresses("t:e\xcc\x81x");
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[0].characters, "e\xcc\x81");
}

TEST(KeyPlayback, MapsToQtKeysAndTheLinuxModifiers) {
    const auto presses = keyPresses("cmd+shift+l,ctrl+k,opt+up,delete,t:?");
    ASSERT_EQ(presses.size(), 5u);
    EXPECT_EQ(qtKey(presses[0]), Qt::Key_L);
    // Command maps to Qt's Control and control maps to Meta, so shortcuts written with "cmd" reach
    // the Ctrl bindings on Linux.
    EXPECT_EQ(qtModifiers(presses[0].flags), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(qtModifiers(presses[1].flags), Qt::MetaModifier);
    EXPECT_EQ(qtKey(presses[2]), Qt::Key_Up);
    EXPECT_EQ(qtModifiers(presses[2].flags), Qt::AltModifier);
    EXPECT_EQ(qtKey(presses[3]), Qt::Key_Backspace);
    EXPECT_EQ(qtKey(presses[4]), Qt::Key_Question);
    std::unique_ptr<QKeyEvent> arrow(qtKeyEvent(presses[2]));
    // The press carries characters for the arrow, but the Qt event must have no text, or an input
    // field could insert them.
    EXPECT_TRUE(arrow->text().isEmpty());
}

class KeyRecorder : public QWidget {
public:
    std::vector<std::pair<int, QString>> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.emplace_back(event->key(), event->text()); }
};

TEST(KeyPlayback, PostsEveryPressToTheTargetWhenItFires) {
    KeyRecorder recorder;
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    // The scheduler stores the work instead of starting timers. The work refers to the recorder by
    // reference, so the recorder has to be alive when it runs.
    playKeys(
        "return,t:hi", [&] { return static_cast<QObject*>(&recorder); },
        [&](int ms, std::function<void()> work) { scheduled.emplace_back(ms, std::move(work)); });
    ASSERT_EQ(scheduled.size(), 3u);
    EXPECT_EQ(scheduled[0].first, 1500);
    // Both letters of the typed text share the second token's slot: 1500 + 500 = 2000.
    EXPECT_EQ(scheduled[2].first, 2000);
    EXPECT_TRUE(recorder.keys.empty());
    for (auto& [ms, work] : scheduled) work();
    // Running the work posts the events to the queue, and the widget receives them when the queue
    // is processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.keys.size(), 3u);
    EXPECT_EQ(recorder.keys[0].first, Qt::Key_Return);
    EXPECT_EQ(recorder.keys[1].second, QStringLiteral("h"));
    EXPECT_EQ(recorder.keys[2].second, QStringLiteral("i"));
}

TEST(KeyPlayback, DropsPressesWithoutATarget) {
    bool fired = false;
    playKeys(
        "a",
        [&] {
            // Reports that the target was asked for and gives none, so the press must be dropped
            // without touching a null object.
            fired = true;
            return static_cast<QObject*>(nullptr);
        },
        [](int, std::function<void()> work) { work(); });
    EXPECT_TRUE(fired);
}

}  // namespace
}  // namespace tolvane::PreviewWindow
