/*
 * Exercises the text values of keybind, key-remap and command-palette-entry, together with the
 * action and trigger parsers beneath them. The config tests start from fresh, which already holds
 * the default bindings, feed one value at a time through parseIntoField, and inspect the resulting
 * sets, records or error code. Values given to the same Config build on each other, so the steps
 * within a test depend on their order: clear removes the defaults first, and chain= extends
 * whatever was bound just before it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "support/core/LogCapture.h"

using namespace quorrel;
using namespace quorrel::config;
using namespace quorrel::config::testing;
using input::ActionTag;
using input::BindingAction;
using input::BindingFlags;
using input::InputMods;
using input::Key;
using input::Trigger;
using ::testing::Contains;

namespace {

// Returns null for a trigger that is unbound and also for one that holds a leader or a chain. The
// pointer leads into the set, so look it up again after the binding changes.
const input::Leaf* leafOf(const input::BindingSet& set, const Trigger& t) {
    const auto* v = set.get(t);
    return v ? std::get_if<input::Leaf>(v) : nullptr;
}

std::string actionText(const input::Leaf* leaf) { return leaf ? leaf->action.formatted() : "<unbound>"; }

}  // namespace

TEST(DefaultBindings, Rows) {
    Config c = fresh();
    const auto& root = c.keybind.root;
    // Digits are bound twice, by key position and by character, so the shortcut works on either
    // match. The reverse lookup further down relies on this pair.
    EXPECT_EQ(actionText(leafOf(root, Trigger::physical(Key::digit_1, InputMods::super))), "goto_tab:1");
    EXPECT_EQ(actionText(leafOf(root, Trigger::unicode('1', InputMods::super))), "goto_tab:1");
    const auto* esc = leafOf(root, Trigger::physical(Key::escape));
    ASSERT_NE(esc, nullptr);
    EXPECT_EQ(esc->action.tag, ActionTag::end_search);
    // Compares the whole bit set, so an additional flag on this binding would fail as well.
    EXPECT_EQ(esc->flags.bits, BindingFlags::consumed | BindingFlags::performable);
    const auto* altLeft = leafOf(root, Trigger::physical(Key::arrow_left, InputMods::alt));
    ASSERT_NE(altLeft, nullptr);
    EXPECT_EQ(altLeft->action.tag, ActionTag::esc);
    EXPECT_EQ(altLeft->action.text, "b");
    // The stored parameter is a control byte, and formatted writes it as the four characters \x05;
    // the doubled backslash is only C++ escaping.
    EXPECT_EQ(actionText(leafOf(root, Trigger::physical(Key::arrow_right, InputMods::super))), "text:\\x05");
    EXPECT_EQ(actionText(leafOf(root, Trigger::physical(Key::arrow_up, InputMods::super | InputMods::ctrl))),
              "resize_split:up,10");
    EXPECT_EQ(actionText(leafOf(root, Trigger::unicode('J', InputMods::super | InputMods::ctrl | InputMods::shift))),
              "write_screen_file:copy,plain")
        << "codepoint triggers match across case";
    // The later trigger of an action is the one the reverse map keeps.
    auto reverse = root.triggerFor(*BindingAction::parse("goto_tab:1"));
    ASSERT_TRUE(reverse);
    EXPECT_EQ(reverse->kind, Trigger::Kind::unicode);
    // Performable bindings are not in the reverse map.
    EXPECT_FALSE(root.triggerFor(*BindingAction::parse("undo")));
}

TEST(KeybindValues, ClearTablesAndChains) {
    testsupport::LogCapture logs(log::destStderr);
    Config c = fresh();
    ASSERT_TRUE(set(c, "keybind", "clear"));
    EXPECT_THAT(logs.stderrLines(), Contains("info(config): config has 'keybind = clear', all keybinds cleared"));
    // Only the first colon separates the action from its parameter, so the later one stays part of
    // the text "key:value".
    ASSERT_TRUE(set(c, "keybind", "ctrl+a=text:key:value"));
    ASSERT_EQ(c.keybind.root.size(), 1u);
    EXPECT_EQ(leafOf(c.keybind.root, Trigger::unicode('a', InputMods::ctrl))->action.text, "key:value");

    ASSERT_TRUE(set(c, "keybind", "nav/j=scroll_page_lines:1"));
    // Kept across the next two values: chain= must change this same table in place.
    const auto* nav = c.keybind.tables.get("nav");
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->set.size(), 1u);
    // Remembers which table the last binding went to, because a following chain= names no table
    // itself.
    EXPECT_EQ(c.keybind.chainTarget, std::optional<std::string_view>("nav"));
    ASSERT_TRUE(set(c, "keybind", "chain=scroll_page_lines:2"));
    const auto* chained = std::get_if<input::ChainedLeaf>(nav->set.get(Trigger::unicode('j')));
    ASSERT_NE(chained, nullptr) << "chain= extends the binding inside the table";
    EXPECT_EQ(chained->actions.size(), 2u);
    // A chain always continues the previous binding, so giving it a table of its own is a format
    // error.
    EXPECT_EQ(set(c, "keybind", "nav/chain=new_tab").error(), ConfigError::InvalidFormat);
    // A table name with nothing after the slash empties the table but keeps it, so the lookup
    // below still finds it with size 0. The chain target is dropped too, since the binding it
    // would extend is gone.
    ASSERT_TRUE(set(c, "keybind", "nav/"));
    EXPECT_EQ(c.keybind.tables.get("nav")->set.size(), 0u);
    EXPECT_FALSE(c.keybind.chainTarget);

    // A root binding, then chain= extends the root binding.
    ASSERT_TRUE(set(c, "keybind", "ctrl+b=new_tab"));
    ASSERT_TRUE(set(c, "keybind", "chain=close_tab"));
    EXPECT_NE(std::get_if<input::ChainedLeaf>(c.keybind.root.get(Trigger::unicode('b', InputMods::ctrl))), nullptr);

    // "+" before "/" means the slash is a key, not a table separator.
    ASSERT_TRUE(set(c, "keybind", "ctrl+/=new_window"));
    EXPECT_EQ(actionText(leafOf(c.keybind.root, Trigger::unicode('/', InputMods::ctrl))), "new_window");

    // In order: no value at all, an unknown action, the same prefix given twice, and global: on a
    // key sequence, which it cannot be combined with.
    EXPECT_EQ(set(c, "keybind", std::nullopt).error(), ConfigError::ValueRequired);
    EXPECT_EQ(set(c, "keybind", "ctrl+x=nope").error(), ConfigError::InvalidAction);
    EXPECT_EQ(set(c, "keybind", "all:all:a=new_tab").error(), ConfigError::InvalidFormat);
    EXPECT_EQ(set(c, "keybind", "global:a>b=new_tab").error(), ConfigError::InvalidFormat);
}

TEST(KeybindValues, SequencesAndUnbind) {
    Config c = fresh();
    ASSERT_TRUE(set(c, "keybind", "clear"));
    // The first sequence turns "a" into a leader with a nested set; the second joins that set
    // instead of replacing it, so the size becomes 2.
    ASSERT_TRUE(set(c, "keybind", "a>b=close_tab"));
    ASSERT_TRUE(set(c, "keybind", "a>c=new_tab"));
    const auto* leader = std::get_if<input::Leader>(c.keybind.root.get(Trigger::unicode('a')));
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(leader->set->size(), 2u);
    ASSERT_TRUE(set(c, "keybind", "a>b=unbind"));
    EXPECT_EQ(leader->set->size(), 1u);
    // Removing the last continuation also removes the leader from the root set, so the leader
    // pointer must not be used after this step.
    ASSERT_TRUE(set(c, "keybind", "a>c=unbind"));
    EXPECT_EQ(c.keybind.root.size(), 0u) << "an emptied prefix disappears";

    ASSERT_TRUE(set(c, "keybind", "a=new_tab"));
    // Here "a" is a plain binding and no leader, so there is no sequence to remove and the binding
    // has to survive.
    ASSERT_TRUE(set(c, "keybind", "a>b=unbind"));
    EXPECT_EQ(actionText(leafOf(c.keybind.root, Trigger::unicode('a'))), "new_tab");
}

TEST(KeybindValues, TextParametersOutliveTheLineBuffer) {
    Config c = fresh();
    std::string line = "ctrl+t=text:hello";
    ASSERT_TRUE(set(c, "keybind", line));
    // Overwrites the characters in place at the same length, so a parameter still pointing into
    // the line would now read as "XXXXX".
    line.assign(line.size(), 'X');
    EXPECT_EQ(leafOf(c.keybind.root, Trigger::unicode('t', InputMods::ctrl))->action.text, "hello");
}

TEST(KeyRemapValues, EntriesAndSummary) {
    Config c = fresh();
    ASSERT_TRUE(set(c, "key-remap", "ctrl=super"));
    const auto& e = c.key_remap.entries();
    // A modifier without a side expands to two entries, the plain bit for the left key and the bit
    // combined with right_ctrl for the right one.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].source, InputMods::ctrl);
    EXPECT_EQ(e[1].source, InputMods::ctrl | InputMods::right_ctrl);
    EXPECT_EQ(e[0].target, InputMods::super);
    // The modifier's own position gives its bit, with +4 for the left key and +8 for the right.
    // For ctrl at position 1 that is bits 1, 5 and 9.
    EXPECT_EQ(c.key_remap.summary, (1u << 1) | (1u << 5) | (1u << 9));
    ASSERT_TRUE(set(c, "key-remap", "right_alt=ctrl"));
    EXPECT_EQ(c.key_remap.entries().size(), 3u);
    EXPECT_EQ(c.key_remap.entries()[2].source, InputMods::alt | InputMods::right_alt);
    // Alt is at position 2, so a right-only remap sets bit 10 and must leave the left bit 6 clear.
    EXPECT_EQ(c.key_remap.summary & (1u << (2 + 8)), 1u << 10);
    EXPECT_EQ(c.key_remap.summary & (1u << (2 + 4)), 0u);
    EXPECT_EQ(set(c, "key-remap", "ctrl").error(), ConfigError::InvalidValue);
    EXPECT_EQ(set(c, "key-remap", "center_ctrl=alt").error(), ConfigError::InvalidValue);
    // An empty value drops the entries and has to reset the summary with them.
    ASSERT_TRUE(set(c, "key-remap", ""));
    EXPECT_TRUE(c.key_remap.entries().empty());
    EXPECT_EQ(c.key_remap.summary, 0);
}

TEST(PaletteEntries, Grammar) {
    Config c = fresh();
    auto& p = c.command_palette_entry;
    ASSERT_TRUE(set(c, "command-palette-entry", "clear"));
    ASSERT_TRUE(set(c, "command-palette-entry", "title:New Tab,action:new_tab"));
    // The action's parameter may hold a colon without quotes, because only a comma ends the field.
    // Values that contain commas need the quotes used below.
    ASSERT_TRUE(set(c, "command-palette-entry", "title:Split,action:new_split:down,description:Split below"));
    ASSERT_TRUE(set(c, "command-palette-entry", "title:\"A, B\",action:new_tab"));
    // Inside the quotes, a parameter with several parts is written with field names, or with
    // positions as in "0:left,1:5". The record holds the normal form: "copy,vt" and "left,5".
    ASSERT_TRUE(set(c, "command-palette-entry", "title:Dump,action:\"write_screen_file:action:copy,emit:vt\""));
    ASSERT_TRUE(set(c, "command-palette-entry", "title:Grow,action:\"resize_split:0:left,1:5\""));
    ASSERT_EQ(p.entries.size(), 5u);
    // Records run parallel to the entries as C strings: actionKey is the bare action name, action
    // includes the parameter, and an absent description is an empty string, not null.
    ASSERT_EQ(p.records.size(), 5u);
    EXPECT_STREQ(p.records[0].actionKey, "new_tab");
    EXPECT_STREQ(p.records[0].action, "new_tab");
    EXPECT_STREQ(p.records[0].description, "");
    EXPECT_STREQ(p.records[1].actionKey, "new_split");
    EXPECT_STREQ(p.records[1].action, "new_split:down");
    EXPECT_STREQ(p.records[1].description, "Split below");
    EXPECT_STREQ(p.records[2].title, "A, B");
    EXPECT_STREQ(p.records[3].action, "write_screen_file:copy,vt");
    EXPECT_STREQ(p.records[4].action, "resize_split:left,5");

    // Covers a missing title, a missing action, a parameter where none is allowed, an unknown
    // action, an unknown field and a missing parameter. The comma form "copy,vt", which
    // BindingAction::parse accepts, is refused here.
    for (std::string_view bad :
         {"action:new_tab", "title:X", "title:X,action:new_tab:1", "title:X,action:nope",
          "title:X,action:\"write_screen_file:copy,vt\"", "title:X,colour:red", "title:X,action:goto_tab"})
        EXPECT_EQ(set(c, "command-palette-entry", bad).error(), ConfigError::InvalidValue) << bad;
    // A refused value must leave the list as it was.
    EXPECT_EQ(p.entries.size(), 5u);
}

TEST(PaletteEntries, ResetsAndLogs) {
    testsupport::LogCapture logs(log::destStderr);
    Config c = fresh();
    ASSERT_TRUE(set(c, "command-palette-entry", "clear"));
    ASSERT_TRUE(set(c, "command-palette-entry", "title:One,action:new_tab"));
    EXPECT_EQ(c.command_palette_entry.entries.size(), 1u);
    logs.clear();
    // An empty value replaces the list with the defaults, so the entry "One" is gone and the count
    // is 91, not 92. It does so silently, while a missing value restores the same list and logs
    // it.
    ASSERT_TRUE(set(c, "command-palette-entry", ""));
    EXPECT_EQ(c.command_palette_entry.entries.size(), 91u);
    EXPECT_TRUE(logs.stderrLines().empty());
    ASSERT_TRUE(set(c, "command-palette-entry", std::nullopt));
    EXPECT_EQ(c.command_palette_entry.entries.size(), 91u);
    EXPECT_THAT(logs.stderrLines(),
                Contains("info(config): config has 'command-palette-entry =', using default entries"));
    // Looked up by position, so inserting or reordering default entries ahead of this one breaks
    // the check.
    const auto& first = c.command_palette_entry.records[11];
    EXPECT_STREQ(first.title, "Copy Screen as ANSI Sequences to Temporary File and Copy Path");
    EXPECT_STREQ(first.action, "write_screen_file:copy,vt");
}

TEST(BindingActions, ParseAndFormatRoundTrip) {
    // These texts are already in normal form and must come back unchanged. -32768 is the lowest
    // value of a signed 16-bit integer, and "text:" is valid with an empty parameter.
    for (std::string_view text : {"copy_to_clipboard:mixed", "new_split:auto", "goto_split:up", "resize_split:up,10",
                                  "write_screen_file:open,plain", "set_font_size:12", "increase_font_size:0.5",
                                  "jump_to_prompt:-32768", "move_tab:-1", "text:", "csi:1;2:3"}) {
        auto a = BindingAction::parse(text);
        ASSERT_TRUE(a) << text;
        EXPECT_EQ(a->formatted(), text);
    }
    // Other spellings are normalised: a missing parameter gets its default, "top" becomes "up",
    // and 12.0 loses its fraction.
    EXPECT_EQ(BindingAction::parse("new_split")->formatted(), "new_split:auto");
    EXPECT_EQ(BindingAction::parse("goto_split:top")->formatted(), "goto_split:up");
    EXPECT_EQ(BindingAction::parse("set_font_size:12.0")->formatted(), "set_font_size:12");
    EXPECT_EQ(BindingAction::parse("write_screen_file:open")->formatted(), "write_screen_file:open,plain");
    // An action without a parameter refuses even a bare colon, tab numbers take neither a sign nor
    // hexadecimal, and 32768 is one past the signed 16-bit range.
    for (std::string_view bad :
         {"ignore:", "copy_to_clipboard:", "goto_tab:-1", "goto_tab:0x10", "jump_to_prompt:32768", "resize_split:left",
          "resize_split:left,10,2", "write_screen_file:open,xml", ""})
        EXPECT_EQ(BindingAction::parse(bad).error(), input::BindingError::InvalidFormat) << bad;
    // Action names are case-sensitive, and an unknown name gives a different error from a
    // malformed parameter.
    EXPECT_EQ(BindingAction::parse("Copy_to_clipboard").error(), input::BindingError::InvalidAction);
    EXPECT_EQ(BindingAction::name(ActionTag::crash), "crash");
}

TEST(Triggers, TextForms) {
    struct Case {
        std::string_view text;
        std::optional<Trigger> want;
    };
    // Names such as KeyA mean a physical key, while "one" means the character 1 unless physical:
    // is put in front. A final "+" is itself the key, so "ctrl++" parses but "ctrl++a" names two
    // keys and fails. Modifiers alone give an unidentified key, repeating one is an error, and
    // ESCAPE shows that key names ignore case.
    const Case cases[] = {
        {"ctrl+a", Trigger::unicode('a', InputMods::ctrl)},
        {"super+KeyA", Trigger::physical(Key::key_a, InputMods::super)},
        {"physical:one", Trigger::physical(Key::digit_1)},
        {"one", Trigger::unicode('1')},
        {"ctrl++", Trigger::unicode('+', InputMods::ctrl)},
        {"+", Trigger::unicode('+')},
        {"ctrl", Trigger::physical(Key::unidentified, InputMods::ctrl)},
        {"ESCAPE", Trigger::physical(Key::escape)},
        {"ctrl++a", std::nullopt},
        {"ctrl+ctrl+a", std::nullopt},
        {"a+b", std::nullopt},
    };
    for (const Case& tc : cases) EXPECT_EQ(input::parseTrigger(tc.text), tc.want) << tc.text;
}
