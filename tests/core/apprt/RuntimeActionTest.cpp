/*
 * Checks the builders that turn internal values into the C structs handed to the host. C has no
 * optional, so a missing number becomes -1, and the cases with 0 show that a real zero stays
 * distinct from it. Key and table actions must also leave unused fields cleared, so that no stale
 * data reaches the host.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "apprt/RuntimeAction.h"

using namespace quorrel::apprt;

TEST(RuntimeAction, ValuesConvertedOnTheWayToTheHost) {
    // Percentages above 100 are cut to 100; 150 is sent as 100 and 42 stays 42.
    EXPECT_EQ(action::progressReport(QUORREL_PROGRESS_STATE_SET, 150).action.progress_report.progress, 100);
    EXPECT_EQ(action::progressReport(QUORREL_PROGRESS_STATE_SET, 42).action.progress_report.progress, 42);
    EXPECT_EQ(
        action::progressReport(QUORREL_PROGRESS_STATE_INDETERMINATE, std::nullopt).action.progress_report.progress, -1);
    EXPECT_EQ(action::commandFinished(std::nullopt, 5).action.command_finished.exit_code, -1);
    EXPECT_EQ(action::commandFinished(0, 5).action.command_finished.exit_code, 0);
    // The field must be wider than a signed byte, where 255 would turn into -1 and read as no exit
    // code.
    EXPECT_EQ(action::commandFinished(255, 5).action.command_finished.exit_code, 255);
    EXPECT_EQ(action::searchTotal(std::nullopt).action.search_total, -1);
    EXPECT_EQ(action::searchTotal(7).action.search_total, 7);
    EXPECT_EQ(action::searchSelected(std::nullopt).action.search_selected, -1);
    EXPECT_EQ(action::searchSelected(0).action.search_selected, 0);
}

TEST(RuntimeAction, KeySequenceAndKeyTable) {
    auto cp = action::keySequence(QUORREL_KEY_TRIGGER_UNICODE, 0xFFE00061u, 3).action.key_sequence;
    EXPECT_TRUE(cp.active);
    // 0xFFE00061 has its top 11 bits set; masking with 0x1FFFFF leaves 0x61. A physical key,
    // checked below, keeps all 32 bits.
    EXPECT_EQ(cp.trigger_key, 0x61u);  // a codepoint keeps 21 bits
    EXPECT_EQ(cp.trigger_mods, 3);
    EXPECT_EQ(action::keySequence(QUORREL_KEY_TRIGGER_PHYSICAL, 0xFFE00061u, 0).action.key_sequence.trigger_key,
              0xFFE00061u);

    quorrel_action_s end = action::keySequenceEnd();
    quorrel_action_u zero{};
    EXPECT_EQ(end.tag, QUORREL_ACTION_KEY_SEQUENCE);
    // Compares the whole union, so leftovers in bytes outside the key sequence would be caught as
    // well.
    EXPECT_EQ(std::memcmp(&end.action, &zero, sizeof zero), 0);  // active false, every other field zero

    auto off = action::keyTable(QUORREL_KEY_TABLE_DEACTIVATE, "ignored").action.key_table;
    EXPECT_EQ(off.tag, QUORREL_KEY_TABLE_DEACTIVATE);
    // The name matters only when a table is activated; otherwise it is dropped, even if one is
    // passed.
    EXPECT_EQ(off.name, nullptr);
    EXPECT_EQ(off.len, 0u);
    std::string_view name = "vim";
    auto on = action::keyTable(QUORREL_KEY_TABLE_ACTIVATE, name).action.key_table;
    // Pointer and length belong together, so the name is rebuilt from both and no terminator is
    // relied on.
    EXPECT_EQ(std::string_view(on.name, on.len), "vim");
}
