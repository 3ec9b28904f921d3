/*
 * Runs shell commands against a test fixture and checks what they leave behind. JSON frames fill
 * the store with hosts, units and decisions; perform runs a command as a shortcut would, and
 * enabled asks whether it is offered. Results are read from three places: the store (toast, sheet,
 * terminal, palette), the shell (selection, filter, page, armed shortcut) and the list of commands
 * sent to the runner. Steps inside a test build on each other, so a later expectation often
 * depends on state an earlier command left.
 */
#include <gtest/gtest.h>

#include <map>

#include "Tolvane/Actions/ActionsTestSupport.h"
#include "Tolvane/Actions/ShellActionTable.h"
#include "Tolvane/Conversation/ChatSession.h"

namespace tolvane {
namespace {

using I = ShortcutID;
using testing::ActionsFixture;

// The fixture's clock stands in for real time. A confirmation counts when command and message both
// match what is armed and less than four seconds have passed: 3.9 runs the action, 4.0 does not.
TEST(Confirmation, SecondPressInsideFourSecondsRuns) {
    ActionsFixture f;
    int runs = 0;
    // Command and button label stay fixed here, so between two presses just the message and the
    // clock can differ.
    auto press = [&](const std::string& message) {
        ShellActions::confirm(I::acceptAll, *f.store, f.shell, message, "Accept", [&] { ++runs; });
    };
    press("Accept 3 recommendations?");
    ASSERT_TRUE(f.store->toast());
    EXPECT_EQ(*f.store->toast()->hint, "Accept confirms · Ctrl+Shift+A again · esc cancels");
    EXPECT_EQ(f.store->toast()->retryLabel, "Accept");
    f.clock->advance(3.9);
    press("Accept 3 recommendations?");
    // The second press ran the action and used up the confirmation: toast and armed state are both
    // gone, and the next press starts over.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(f.shell.armed());
    EXPECT_FALSE(f.store->toast());

    press("Accept 3 recommendations?");
    // The limit itself is already too late. The press after it arms afresh instead of running, so
    // runs stays at 1.
    f.clock->advance(4.0);
    press("Accept 3 recommendations?");  // too late: armed again
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(f.shell.armed());
    press("Accept 4 recommendations?");  // another message: armed again
    EXPECT_EQ(runs, 1);
    // The message equals the armed one and no time has passed, so the differing command alone
    // makes this ask again. The toast now carries the new command's label and keys.
    ShellActions::confirm(I::historyForget, *f.store, f.shell, "Accept 4 recommendations?", "Forget", [&] { ++runs; });
    EXPECT_EQ(runs, 0 + 1);  // another command never confirms
    EXPECT_EQ(*f.store->toast()->hint, "Forget confirms · Ctrl+Backspace again · esc cancels");

    // The toast's button confirms at once.
    auto retry = f.store->toast()->retry;
    // The callable was copied out of the toast first, so it stays valid even if running it
    // replaces or drops that toast.
    retry();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(f.shell.armed());

    // Disarm clears only its own toast.
    Toast other;
    other.message = "other";
    // Nothing is armed at this point and this toast did not come from confirm, so disarm has to
    // leave it. After press("x") the toast belongs to the confirmation and goes together with the
    // armed state.
    f.store->setToast(other);
    ShellActions::disarm(*f.store, f.shell);
    EXPECT_TRUE(f.store->toast());
    press("x");
    ShellActions::disarm(*f.store, f.shell);
    EXPECT_FALSE(f.store->toast());
    EXPECT_FALSE(f.shell.armed());
}

// All the state is set up before the first escape, so the test pins the order: toast and armed
// shortcut together, then filter, then selection, then the evacuate offer. Each press must leave
// the later layers alone.
TEST(ShellActionsCommands, EscapeClearsOneThingAtATime) {
    ActionsFixture f;
    f.frame("h", R"({"units":[{"name":"a"}]})");
    Toast toast;
    toast.message = "t";
    f.store->setToast(toast);
    // Armed directly, without confirm, beside an unrelated toast: the first escape still clears
    // both in one press.
    f.shell.setArmed(ArmedShortcut{I::acceptAll, "k", 0});
    f.shell.setFilterText("x");
    f.shell.setSelection(RowID::unit("h", "a"));
    f.store->setEvacuateOffer("h");
    f.perform(I::escape);
    EXPECT_FALSE(f.store->toast());
    EXPECT_FALSE(f.shell.armed());
    EXPECT_EQ(f.shell.filterText(), "x");
    f.perform(I::escape);
    EXPECT_EQ(f.shell.filterText(), "");
    EXPECT_TRUE(f.shell.selection());
    f.perform(I::escape);
    EXPECT_FALSE(f.shell.selection());
    EXPECT_TRUE(f.store->evacuateOffer());
    f.perform(I::escape);
    EXPECT_FALSE(f.store->evacuateOffer());
}

// Palette, sheet and terminal are open together, and each close takes the next one in that order.
// The window hook is reached when none of the three is left, so a single press can't lose the
// window while something is open in it.
TEST(ShellActionsCommands, CloseWorksInwardsOut) {
    ActionsFixture f;
    f.frame("h", R"({"units":[{"name":"a"}]})");
    int closed = 0;
    // Counts the requests, so the test can tell that the first three presses never got as far as
    // the window.
    ShellActions::hooks().closeKeyWindow = [&] { ++closed; };
    f.store->openTerminal("h", "a");
    f.store->setSheet(AppSheet::shortcuts());
    f.store->setPaletteOpen(true);
    f.perform(I::close);
    EXPECT_FALSE(f.store->paletteOpen());
    EXPECT_TRUE(f.store->sheet());
    f.perform(I::close);
    EXPECT_FALSE(f.store->sheet());
    EXPECT_TRUE(f.store->terminal());
    f.perform(I::close);
    EXPECT_FALSE(f.store->terminal());
    EXPECT_EQ(closed, 0);
    f.perform(I::close);
    EXPECT_EQ(closed, 1);
}

TEST(ShellActionsCommands, RangesAndAvailability) {
    ActionsFixture f;
    // The local flag is what matters later: removeHost is refused for mac, while box, which this
    // inventory doesn't list, can be removed.
    f.store->setInventory(*parseJSON<std::vector<InventoryHost>>(R"([{"id":"mac","local":true}])"));
    f.frame("mac", R"({"units":[{"name":"a","caps":{"refresh":true}},{"name":"b","activity":"moving"}]})");
    EXPECT_FALSE(f.enabled(I::move));  // one host
    f.frame("box", R"({"units":[{"name":"c","auto":true,"caps":{"refresh":true}}]})");
    // Unit numbers run on across hosts: a is 1 and b is 2 on mac, c is 3 on box. Number 4 has no
    // unit, and the selection stays empty.
    f.perform(I::unitN, 4);
    EXPECT_FALSE(f.shell.selection());
    f.perform(I::unitN, 3);
    EXPECT_EQ(f.shell.selection(), RowID::unit("box", "c"));
    // With two hosts, 3 is out of range and must keep the existing selection rather than clear it.
    // Number 2 then picks box.
    f.perform(I::hostN, 3);
    EXPECT_EQ(f.shell.selection(), RowID::unit("box", "c"));
    f.perform(I::hostN, 2);
    EXPECT_EQ(f.shell.selection(), RowID::host("box"));
    EXPECT_TRUE(f.enabled(I::removeHost));
    f.shell.setSelection(RowID::host("mac"));
    EXPECT_FALSE(f.enabled(I::removeHost));

    // b is moving and reports no refresh capability, and all three commands below are refused for
    // it. With two hosts present, the missing destination can no longer be the reason for move.
    f.shell.setSelection(RowID::unit("mac", "b"));
    EXPECT_FALSE(f.enabled(I::move));  // not draggable
    EXPECT_FALSE(f.enabled(I::refreshContext));
    EXPECT_FALSE(f.enabled(I::autoNudges));
    f.shell.setSelection(RowID::unit("mac", "a"));
    EXPECT_TRUE(f.enabled(I::move));
    f.perform(I::move);
    // box is the one host besides mac, so the sheet opens with it already filled in as the
    // destination.
    EXPECT_EQ(f.store->sheet()->pendingMove()->to, "box");
    f.store->setSheet(std::nullopt);
    // The command flips the unit's current setting: a reports no auto and is turned on, c reports
    // auto true and is turned off.
    f.perform(I::autoNudges);
    f.shell.setSelection(RowID::unit("box", "c"));
    f.perform(I::autoNudges);
    f.perform(I::copyName);
    // Copying a name sends nothing to the runner, so two commands are expected after three
    // performs. The copied text is host and unit joined by a colon.
    EXPECT_EQ(f.commands(), (std::vector<std::string>{"auto a on", "auto c off"}));
    EXPECT_EQ(f.copied.back().toStdString(), "box:c");

    f.perform(I::appearance, 0);
    f.perform(I::appearance, 4);  // out of range: nothing
    f.shell.setSelection(std::nullopt);
    f.store->closeTerminal();
    // With no selection and no open terminal to go by, the toggle opens a, the first unit of the
    // first host.
    f.perform(I::toggleTerminal);
    EXPECT_EQ(f.store->terminal()->target, "a");
}

TEST(ShellActionsCommands, AcceptAllAnswersWhatWasConfirmed) {
    ActionsFixture f;
    // d1 and d2 count towards the total, but d4, whose recommendation carries an action, does not.
    // In the next frame d3 counts and d5, already moving, does not: 2 + 1 gives the 3 in the
    // toast.
    f.frame("a", R"({"decisions":[{"id":"d1","recommendation":"yes"},{"id":"d2","recommendation":"no"},
        {"id":"d4","recommendation":"yes","action":{"kind":"host.add"}}]})");
    EXPECT_TRUE(f.enabled(I::acceptAll));
    f.frame("b",
            R"({"decisions":[{"id":"d3","recommendation":"ok"},{"id":"d5","status":"moving","recommendation":"x"}]})");
    f.perform(I::acceptAll);
    EXPECT_EQ(f.store->toast()->message, "Accept 3 recommendations?");
    // d3 was answered elsewhere and d6 arrived: still three, but another set asks again.
    f.frame("b", R"({"decisions":[{"id":"d6","recommendation":"late"}]})");
    // Before the frame the set was d1, d2, d3 and now it is d1, d2, d6. The message reads the same
    // both times, so the message alone can't decide; the ids have to be compared too, or d6 would
    // be accepted unasked.
    f.perform(I::acceptAll);
    EXPECT_TRUE(f.commands().empty());
    // Confirmed, and then d1 goes before the button is pressed: only what was listed and is still open.
    f.frame("a", R"({"decisions":[{"id":"d2","recommendation":"no"}]})");
    // The button answers the overlap of what was confirmed (d1, d2, d6) and what is still open
    // (d2, d6).
    auto retry = f.store->toast()->retry;
    retry();
    const auto commands = f.commands();
    // Stops the test here on a wrong count, since the lines below index the vector.
    ASSERT_EQ(commands.size(), 2u) << testing::joined(commands);
    EXPECT_TRUE(commands[0].starts_with("answer d2")) << commands[0];
    EXPECT_TRUE(commands[1].starts_with("answer d6")) << commands[1];

    ActionsFixture one;
    one.frame("a", R"({"decisions":[{"id":"d1","recommendation":"yes"}]})");
    // A single recommendation is not enough; accept all needs at least two.
    EXPECT_FALSE(one.enabled(I::acceptAll));
}

TEST(ShellActionsCommands, AcceptAllLeavesADecisionBeingAnsweredAlone) {
    ActionsFixture f;
    f.frame("a", R"({"decisions":[{"id":"dec-4f1a","recommendation":"yes","options":["Apply now"]},
        {"id":"d2","recommendation":"no"},{"id":"d3","recommendation":"ok"}]})");
    // An option was picked on a slow backend; its answer is still on its way.
    const std::string picked = "answer dec-4f1a --text Apply now --operator";
    // The hold must be in place before the answer is issued, otherwise the command would complete
    // and nothing would be in flight during accept all.
    f.runner->held.insert(picked);
    // Keeping the task lets the test finish it later. The first decision in the store is dec-4f1a,
    // answered here with option text instead of its recommendation.
    auto first = f.store->answer(f.store->decisions().front().second, "a", "Apply now", false);
    f.perform(I::acceptAll);
    EXPECT_EQ(f.store->toast()->message, "Accept 2 recommendations?");
    f.store->toast()->retry();
    // dec-4f1a appears once, with the picked text. Accept all skipped it, so the operator's choice
    // is not followed by a second, conflicting answer.
    EXPECT_EQ(f.commands(),
              (std::vector<std::string>{picked, "answer d2 --accept --operator", "answer d3 --accept --operator"}));
    f.runner->release(picked, testing::ok());
    // Release has to come first: waitFor blocks until the task is done, and a held command would
    // never let it finish.
    EXPECT_TRUE(QCoro::waitFor(first));
    // With one of two left to accept, Accept all has nothing to offer.
    f.runner->held.insert("answer d2 --accept --operator");
    f.frame("a", R"({"decisions":[{"id":"d2","recommendation":"no"},{"id":"d3","recommendation":"ok"}]})");
    // No text and a true last argument give the accept form of the command, matching the string
    // held above.
    auto second = f.store->answer(f.store->decisions().front().second, "a", std::nullopt, true);
    // d2 is in flight, which leaves d3 alone, one short of the two that accept all needs.
    EXPECT_FALSE(f.enabled(I::acceptAll));
    f.runner->release("answer d2 --accept --operator", testing::ok());
    QCoro::waitFor(second);
}

// Stepping starts at the first unit when nothing is selected and wraps both ways: from a back to
// c, from c on to a.
TEST(Stepping, UnitsWrapAndDecisionsSwitchPage) {
    ActionsFixture f;
    f.frame("h", R"({"units":[{"name":"a"},{"name":"b"},{"name":"c"}],"decisions":[{"id":"d1"},{"id":"d2"}]})");
    f.perform(I::nextUnit);
    EXPECT_EQ(f.shell.selection(), RowID::unit("h", "a"));
    f.perform(I::previousUnit);
    EXPECT_EQ(f.shell.selection(), RowID::unit("h", "c"));
    f.perform(I::nextUnit);
    EXPECT_EQ(f.shell.selection(), RowID::unit("h", "a"));

    // Starts on another page with a terminal open, so that stepping to a decision visibly has to
    // change the page and close the terminal. From d2, the last one, next wraps to d1.
    f.shell.setPage(SidebarPage::history);
    f.store->openTerminal("h", "a");
    f.shell.setSelection(RowID::decision("d2"));
    f.perform(I::nextDecision);
    EXPECT_EQ(f.shell.page(), SidebarPage::needsYou);
    EXPECT_FALSE(f.store->terminal());
    EXPECT_EQ(f.shell.selection(), RowID::decision("d1"));
    f.perform(I::previousDecision);
    EXPECT_EQ(f.shell.selection(), RowID::decision("d2"));
}

TEST(Answering, DigitsNumberTheOptionsBesideTheRecommendation) {
    struct Case {
        const char* decision;
        std::vector<std::string> numbered;
    };
    // The recommended option gets no digit. It is matched as a whole, ignoring case and outer
    // spaces: " yes " drops "Yes", but "No" doesn't drop "Not now", nor "Yes, always" drop "Yes".
    // A blank or absent recommendation drops nothing.
    const Case cases[] = {
        {R"({"options":["Yes","No","Later"],"recommendation":" yes "})", {"No", "Later"}},
        {R"({"options":["No","Not now"],"recommendation":"No"})", {"Not now"}},
        {R"({"options":["Yes","Yes, always"],"recommendation":"Yes, always"})", {"Yes"}},
        {R"({"options":["A","B"],"recommendation":"  "})", {"A", "B"}},
        {R"({"options":["A","B"]})", {"A", "B"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShellActions::numberedOptions(*parseJSON<Decision>(c.decision)), c.numbered) << c.decision;
    }

    ActionsFixture f;
    f.frame("h", R"({"decisions":[{"id":"d1","options":["Yes","No","Later"],"recommendation":"yes"}]})");
    EXPECT_TRUE(f.enabled(I::accept));
    // "Yes" is recommended, so the digits are 1 for "No" and 2 for "Later". Digit 3 has no option
    // and sends nothing, although the decision lists three.
    f.perform(I::chooseOption, 3);
    EXPECT_TRUE(f.commands().empty());
    f.perform(I::chooseOption, 2);
    f.perform(I::accept);
    const auto commands = f.commands();
    ASSERT_EQ(commands.size(), 2u) << testing::joined(commands);
    EXPECT_TRUE(commands[0].find("Later") != std::string::npos) << commands[0];
    EXPECT_TRUE(commands[1].find("--accept") != std::string::npos) << commands[1];

    // While a terminal is open there is no current item.
    f.frame("h", R"({"units":[{"name":"a"}],"decisions":[{"id":"d1","options":["Yes"],"recommendation":"yes"}]})");
    f.store->openTerminal("h", "a");
    EXPECT_FALSE(ShellActions::currentAnswerItem(*f.store, f.shell));
}

// The keys answer the card the Needs-you pane marks current: the pane's own list, under the
// sidebar's filter.
TEST(Answering, TheKeysAnswerTheItemThePaneShowsAsCurrent) {
    struct Case {
        const char* name;
        const char* frame;
        std::string filter;
        std::string current;
        std::string sent;  // the start of the command a digit sends
    };
    // In the first case the filter leaves d2, whose recommendation takes "Now", so digit 1 means
    // "Later". In the second, b blocked at 100 and a at 200, so b comes first despite the frame's
    // order. In the third, the pane is not yet a unit, and the first command sent adopts it.
    const Case cases[] = {
        {"the filter hides the first decision",
         R"({"decisions":[{"id":"d1","question":"Deploy web?","options":["Yes","No"],"recommendation":"yes"},
            {"id":"d2","question":"Rotate keys?","options":["Now","Later"],"recommendation":"now"}]})",
         "rotate", "decision-d2", "answer d2 --text Later"},
        {"blocked units by the time they blocked",
         R"({"units":[{"name":"a","blocked":{"kind":"permission","fingerprint":"fa","since":200,"options":["Yes"]}},
            {"name":"b","blocked":{"kind":"permission","fingerprint":"fb","since":100,"options":["Yes"]}}]})",
         "", "dialog-h:b", "dialog b --choose 1"},
        {"a foreign pane's dialog",
         R"({"other":[{"id":"s:%3","runtime":"claude","adoptable":{"in_place":true},
            "blocked":{"kind":"permission","fingerprint":"f3","options":["Allow"]}}]})",
         "", "dialog-h:s:%3", "adopt s:%3 --in-place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsFixture f;
        f.frame("h", c.frame);
        f.shell.setFilterText(c.filter);
        EXPECT_EQ(ShellActions::currentItemID(*f.store, f.shell), c.current);
        // Guards the dereference on the next line. The id and the item are looked up by separate
        // calls, and both must name the same card.
        ASSERT_TRUE(ShellActions::currentAnswerItem(*f.store, f.shell));
        EXPECT_EQ(ShellActions::currentAnswerItem(*f.store, f.shell)->id, c.current);
        f.perform(I::chooseOption, 1);
        const auto sent = f.commands();
        ASSERT_FALSE(sent.empty());
        // Looks at the start of the first command and no further, so a case may send more after
        // it.
        EXPECT_TRUE(sent[0].starts_with(c.sent)) << testing::joined(sent);
    }
}

TEST(Context, CurrentUnitAndHostFallBack) {
    ActionsFixture f;
    f.frame("h", R"({"units":[{"name":"a"},{"name":"a","role":"second"}]})");
    // A lone host is current without any selection. Once g reports as well, the choice is
    // ambiguous and there is none.
    EXPECT_EQ(ShellActions::currentHost(*f.store, f.shell), "h");
    f.frame("g", "{}");
    EXPECT_FALSE(ShellActions::currentHost(*f.store, f.shell));
    f.shell.setSelection(RowID::unit("h", "gone"));
    // A selected unit that no longer exists gives no unit; it must not slide over to another one.
    EXPECT_FALSE(ShellActions::currentUnit(*f.store, f.shell));
    f.store->openTerminal("h", "a");
    EXPECT_FALSE(ShellActions::currentUnit(*f.store, f.shell)->second.role);  // the first of two
    // A selected pane decides the host even though g's frame is empty and the open terminal is on
    // h.
    f.shell.setSelection(RowID::pane("g", "%1"));
    EXPECT_EQ(ShellActions::currentHost(*f.store, f.shell), "g");
    EXPECT_TRUE(ShellActions::chatLive(*f.store));
    f.store->openTerminal("h", "s:%1");
    // The target names a pane and matches no unit in h's frame, so the chat is not live.
    EXPECT_FALSE(ShellActions::chatLive(*f.store));
}

// Sending and the session chips wait for a launch still starting at the shown unit.
TEST(ShellActions, SendAndSessionChipsWaitForABusyLaunch) {
    enum class Launch { none, idle, busy };
    struct Case {
        Launch launch;
        bool send;
        bool chips;
    };
    // No launch allows sending but has no session to step through, an idle launch allows both, and
    // a busy one blocks both.
    const Case cases[] = {{Launch::none, true, false}, {Launch::idle, true, true}, {Launch::busy, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.launch));
        ActionsFixture f;
        auto chat = std::make_shared<ChatSession>(f.preferences, false);
        f.store->setChat(chat);
        f.frame("h", R"({"units":[{"name":"a"}]})");
        f.store->openTerminal("h", "a");
        chat->setDraft("hello");
        if (c.launch != Launch::none) {
            auto launch = std::make_shared<SessionLaunch>();
            launch->busy = c.launch == Launch::busy;
            // The launch is stored under the open terminal's id, so the terminal has to be opened
            // before this.
            f.store->setSession(f.store->terminal()->id(), launch);
        }
        EXPECT_EQ(f.enabled(I::chatSend), c.send);
        EXPECT_EQ(f.enabled(I::sessionNext), c.chips);
        EXPECT_EQ(f.enabled(I::sessionPrevious), c.chips);
    }
}

TEST(ShellActions, ChatModeAndSendStartAnOpenDraft) {
    // Both commands must start the draft; what differs is whether the session starts in the
    // terminal.
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal);
        ActionsFixture f;
        f.store->beginNew("agent", "mac", std::string("/src"));
        auto session = f.store->pendingSession();
        ASSERT_TRUE(session);
        session->text = "hello";
        // Drops whatever beginNew may have run, so a call found below was made by the command
        // under test.
        f.runner->calls.clear();
        f.perform(terminal ? ShortcutID::chatMode : ShortcutID::chatSend);
        f.settle();
        // Starting can show itself as a submitted draft, a target or a runner call, and one of
        // them is enough.
        EXPECT_TRUE(session->submitted || session->target || !f.runner->calls.empty());
        EXPECT_EQ(session->startInTerminal, terminal);
    }
}

// One place per command: the menus, keys, palette and buttons all reach the same entry.
TEST(ShellActionsTable, EveryCommandHasExactlyOneEntry) {
    std::map<ShortcutID, int> entries;
    // Duplicates raise the count above 1, and an id without an entry reads as 0 below, so both
    // mistakes fail the same check.
    for (const auto& entry : ShellActions::allActionEntries()) ++entries[entry.id];
    for (const ShortcutID id : allShortcutIDs()) {
        SCOPED_TRACE(rawValue(id).toStdString());
        EXPECT_EQ(entries[id], 1);
        const auto* entry = ShellActions::actionEntry(id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->id, id);
        // From chooseOption on nothing is ever offered, and from the dialog keys on nothing runs here.
        if (id >= I::chooseOption) {
            EXPECT_FALSE(entry->enabled);
        }
        // Both comparisons rest on the order in which ShortcutID declares its values, so moving an
        // id across chooseOption changes which rules apply to it. chooseOption itself is left out
        // here because it does run through the table.
        if (id > I::chooseOption) {
            EXPECT_FALSE(entry->perform);
        }
    }
    EXPECT_EQ(entries.size(), size_t(shortcutIDCount));
}

}  // namespace
}  // namespace tolvane
