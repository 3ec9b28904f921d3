/*
 * Exercises the card for a prompt that blocks a session: choosing an option, reading the terminal
 * text and signing in. Each new frame is handed in through setBlocked(), and the prompt's
 * fingerprint tells the card whether it is still the same prompt, whose highlight, sign-in row and
 * focus stay, or a new one. Answers become commands that carry that fingerprint. A login prompt
 * embeds the sign-in row, whose model comes from the store, so a sign-in made elsewhere in the app
 * also updates the card. The later tests use two cards in an active window because keys follow the
 * focus.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "InboxFixture.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/Hosts/RuntimeSignInView.h"
#include "Tolvane/Inbox/DialogCard.h"
#include "Tolvane/Inbox/LoginSignIn.h"
#include "Tolvane/Keyboard/DialogKeys.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Store/RuntimeSignInModel.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;
using Words = std::vector<std::string>;

Blocked blocked(std::string_view json) { return *parseJSON<Blocked>(json); }

// The raw string needs its own delimiter because the text contains a closing parenthesis followed
// by a quote, which would end a plain one.
const char* permission =
    R"j({"kind":"permission","text":"Run it?","fingerprint":"fp","options":["Yes","Yes, always (Recommended)","No, stop"]})j";

TEST(DialogCard, RecommendedOptionIsHighlightedAndDigitsAnswerWithTheFingerprint) {
    InboxFixture f;
    DialogCard card(*f.store, *f.shell, "h", "alpha", blocked(permission), {.current = true});
    // The marker in the second option sets both the preferred row and the starting highlight.
    // Indexes start at 0 while digits and --choose start at 1, so row 1 is answered with 2. Here
    // the digits count all rows, including the recommended one.
    EXPECT_EQ(card.primary(), 1);
    EXPECT_EQ(card.selected(), 1);
    EXPECT_EQ(card.title(), "Run it?");
    EXPECT_FALSE(card.handleKey(InboxFixture::key(Qt::Key_4)));
    EXPECT_TRUE(card.handleKey(InboxFixture::key(Qt::Key_2)));
    const auto sent = f.sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "dialog alpha --choose 2 --fingerprint fp --operator");

    // Steps are clamped to the rows: 1 + 5 stops at 2, the last of three, and 2 - 9 stops at 0.
    card.step(5);
    EXPECT_EQ(card.selected(), 2);
    card.step(-9);
    EXPECT_EQ(card.selected(), 0);
}

TEST(DialogCard, TheAccentStaysOnTheRecommendedRowWhileTheHighlightMoves) {
    InboxFixture f;
    // The marker is in lower case here and still found, so its case does not matter.
    const Blocked question =
        blocked(R"j({"kind":"question","fingerprint":"fp","options":["A","B (recommended)","C"]})j");
    DialogCard card(*f.store, *f.shell, "h", "alpha", question, {.current = true});
    // The rows are read anew on each call because setBlocked() may have replaced them.
    const auto accented = [&card] {
        std::vector<bool> out;
        for (TChoiceRow* row : card.rows()) out.push_back(row->borderColor() == tokenColor(P::TokenName::accent));
        return out;
    };
    EXPECT_EQ(accented(), (std::vector<bool>{false, true, false}));
    card.step(1);
    // The same fingerprint means the same prompt, so the highlight stays at 2 and does not jump
    // back to the recommended row 1.
    card.setBlocked(question);  // the page hands in every frame
    EXPECT_EQ(card.selected(), 2);
    EXPECT_EQ(accented(), (std::vector<bool>{false, true, false}));
}

TEST(DialogCard, KindsAnsweredInTheTerminalOfferNoChoices) {
    InboxFixture f;
    // The titles below take their runtime from this unit and their machine name from the label.
    f.frame("h", R"({"label":"Mac","units":[{"name":"alpha","runtime":"codex"}]})");
    struct Case {
        const char* json;
        DialogCard::Options options;
        std::string title;
    };
    // The first three kinds are handled in the terminal or by signing in, whatever options they
    // bring. The fourth is a permission without a fingerprint, which an answer would have to
    // carry, and the fifth forbids answering through its options. The same kind with both in place
    // does offer its choices.
    const Case cases[] = {
        {R"({"kind":"login","fingerprint":"f","options":["a"]})", {}, "Codex isn't signed in on Mac"},
        {R"({"kind":"trust","fingerprint":"f","options":["a"]})", {}, "Codex needs folder approval on Mac"},
        {R"({"kind":"picker","fingerprint":"f","options":["a"]})", {}, "Choose a conversation in Codex"},
        {R"({"kind":"permission","options":["a"]})", {}, "Choose an option to continue"},
        {R"({"kind":"permission","fingerprint":"f","options":["a"]})",
         {.canAnswer = false},
         "Choose an option to continue"},
    };
    for (const Case& c : cases) {
        DialogCard card(*f.store, *f.shell, "h", "alpha", blocked(c.json), c.options);
        EXPECT_TRUE(card.options().empty()) << c.json;
        EXPECT_TRUE(card.rows().empty()) << c.json;
        EXPECT_EQ(card.title(), c.title) << c.json;
    }
    Blocked many = blocked(R"({"kind":"question","fingerprint":"f"})");
    many.options = Words{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    // Twelve options give nine rows, as many as there are digit keys from 1 to 9.
    EXPECT_EQ(DialogCard(*f.store, *f.shell, "h", "alpha", many, {}).rows().size(), 9u);
}

TEST(DialogCard, TerminalTextIsReadOnceAndDroppedOnANewPrompt) {
    InboxFixture f;
    f.runner->replies["dialog alpha"] = ok(json(R"({"screen_tail":"$ prompt"})"));
    DialogCard card(*f.store, *f.shell, "h", "alpha", blocked(permission), {});
    card.setShowOutput(true);
    f.settle();
    EXPECT_EQ(card.fetchedOutput(), "$ prompt");
    // Hiding keeps the text that was read, so showing it again sends no second command.
    card.setShowOutput(false);
    card.setShowOutput(true);
    f.settle();
    EXPECT_EQ(f.runner->commands(), (Words{"dialog alpha"}));
    EXPECT_TRUE(card.texts().contains("$ prompt"));

    Blocked next = blocked(permission);
    // A changed fingerprint alone makes this a new prompt, although kind, text and options are
    // equal. The old terminal text would not belong to it, so it is dropped and the output closed.
    next.fingerprint = "fp2";
    card.setBlocked(next);
    EXPECT_FALSE(card.showOutput());
    EXPECT_FALSE(card.fetchedOutput());

    DialogCard given(*f.store, *f.shell, "h", "alpha", blocked(permission), {.terminalOutput = "given"});
    given.setShowOutput(true);
    f.settle();
    // Still the one command from the first card: text given in the options replaces the read.
    EXPECT_EQ(f.runner->commands().size(), 1u);
    EXPECT_TRUE(given.texts().contains("given"));
}

TEST(DialogCard, FailedReadShowsTheCommand) {
    InboxFixture f;
    f.runner->replies["dialog alpha"] = failure("gone");
    DialogCard card(*f.store, *f.shell, "h", "alpha", blocked(permission), {});
    card.setShowOutput(true);
    f.settle();
    const QString all = card.texts().join('|');
    EXPECT_TRUE(all.contains("Could not read terminal output"));
    // The failed words were "dialog alpha"; the shown command adds the host and --json so that it
    // can be run by hand.
    EXPECT_TRUE(all.contains("tolvane dialog alpha --host h --json"));
    EXPECT_TRUE(all.contains("Run it?"));  // the prompt text still shows
}

TEST(DialogCard, EscapeFocusesTheTerminalInAConversationAndTheListElsewhere) {
    InboxFixture f;
    int terminal = 0, list = 0;
    auto& n = ShellNotifications::shared();
    DialogCard chat(*f.store, *f.shell, "h", "alpha", blocked(permission), {.conversation = true});
    DialogCard page(*f.store, *f.shell, "h", "alpha", blocked(permission), {.current = true});
    // Both counters listen to the shared object, so each would count either card. One apiece shows
    // that each Escape sent a single notification to its own target. The conversation card is not
    // current and still takes the key.
    QObject::connect(&n, &ShellNotifications::tolvaneFocusTerminal, &chat, [&] { ++terminal; });
    QObject::connect(&n, &ShellNotifications::tolvaneFocusList, &chat, [&] { ++list; });
    EXPECT_TRUE(chat.handleKey(InboxFixture::key(Qt::Key_Escape)));
    EXPECT_TRUE(page.handleKey(InboxFixture::key(Qt::Key_Escape)));
    EXPECT_EQ(terminal, 1);
    EXPECT_EQ(list, 1);
}

TEST(DialogCard, LoginPromptShowsTheSignInRowAndSaysWhenItCompleted) {
    InboxFixture f;
    f.frame("h", R"({"label":"Mac","units":[{"name":"alpha","runtime":"codex"}]})");
    // The since value is what a completion is compared with: a sign-in that completed before it
    // would not clear this prompt.
    const Blocked login = blocked(R"({"kind":"login","fingerprint":"f","since":5})");
    DialogCard card(*f.store, *f.shell, "h", "alpha", login, {.current = true});
    card.resize(480, 480);
    card.show();
    f.settle();
    ASSERT_NE(card.signIn(), nullptr);
    RuntimeSignInView* row = card.signIn()->row();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(card.title(), "Codex isn't signed in on Mac");
    card.setBlocked(login);  // the next frame of the same prompt keeps the row and what is typed in it
    f.settle();
    EXPECT_EQ(card.signIn()->row(), row);

    // A sign-in this app watched complete after the prompt appeared.
    f.runner->replies["runtimes sign-in codex"] = ok(json(R"({"state":"waiting","attempt":"A"})"));
    f.runner->replies["runtimes sign-in-status codex"] = ok(json(R"({"state":"signed_in","attempt":"A"})"));
    // This is the model the card's row already uses, so what happens to it here reaches the card
    // without a direct call.
    auto model = f.store->runtimeSignIn("h", "codex");
    // start() must come first: it makes attempt A a watched one, and the recheck then finds A
    // signed in. A recheck alone would show signed in without a completion, and the card would not
    // count as recovered.
    QCoro::waitFor(model->start(f.runner, false));
    QCoro::waitFor(model->recheck(f.runner));
    f.settle();
    EXPECT_TRUE(card.recovered());
    EXPECT_EQ(card.title(), "Sign-in completed on Mac");
    EXPECT_TRUE(
        card.texts().contains("Restart the session to resume the same conversation with the signed-in account."));
    ASSERT_NE(row->button("Restart session"), nullptr);

    // A pane whose runtime is unknown lists the host's runtimes instead.
    DialogCard pane(*f.store, *f.shell, "h", "beta", login, {});
    // No frame mentions beta, so there is no runtime to build a single row for.
    ASSERT_NE(pane.signIn(), nullptr);
    EXPECT_NE(pane.signIn()->list(), nullptr);
    EXPECT_EQ(DialogCard(*f.store, *f.shell, "h", "alpha", blocked(permission), {}).signIn(), nullptr);
}

// Two cards, one above the other, in an active window as the inbox shows them.
struct TwoCards {
    // Adding the cards to the layout makes the window their parent. Tests therefore create them
    // with new and do not delete them.
    QWidget window;
    void show(DialogCard* top, DialogCard* bottom) {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(top);
        column->addWidget(bottom);
        window.resize(520, 700);
        window.show();
        window.activateWindow();
        // A fatal assertion leaves this function and not the calling test, and it compiles because
        // the return type is void.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// A login card whose return code is being typed, beside the current permission card: status
// polls refresh the row without taking the field's focus or text, and none of the keys answers
// the permission prompt.
TEST(DialogCard, StatusPollsLeaveTheReturnCodeFieldFocusedAndNoKeyAnswersAnotherCard) {
    InboxFixture f;
    f.frame("h", R"({"label":"Mac","units":[{"name":"alpha","runtime":"codex"},{"name":"beta"}]})");
    const std::string status = "runtimes sign-in-status codex";
    f.runner->replies[status] = ok(json(R"({"state":"waiting","attempt":"A","manual_code":true,
                                           "url":"https://auth.example/sign-in"})"));
    // Declared after the fixture, so the window and its cards are destroyed before the store they
    // were built on.
    TwoCards cards;
    auto* login =
        new DialogCard(*f.store, *f.shell, "h", "alpha", blocked(R"({"kind":"login","fingerprint":"f"})"), {});
    cards.show(login, new DialogCard(*f.store, *f.shell, "h", "beta", blocked(permission), {.current = true}));
    f.settle();
    RuntimeSignInView* row = login->signIn()->row();
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->returnCodeField(), nullptr);
    QLineEdit* field = row->returnCodeField()->lineEdit();
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "abc");

    // Each pass moves the clock by one polling interval and lets the reply arrive. The first check
    // may add to the count, hence at least three and not exactly three.
    for (int poll = 0; poll < 3; ++poll) {
        f.clock->advance(2);
        f.settle();
    }
    const auto polled = f.runner->commands();
    EXPECT_GE(std::count(polled.begin(), polled.end(), status), 3);
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), "123#state");
    EXPECT_EQ(field->text(), "abc123#state");
    // Even routed from the window, a digit typed while the focus is in the login card is not an answer.
    EXPECT_FALSE(DialogKeys::route(keyEvent(InboxFixture::key(Qt::Key_1, {}, "1")), &cards.window));

    f.runner->replies["runtimes sign-in codex --attempt A --stdin"] = ok(json(R"({"state":"signed_in"})"));
    row->button("Continue")->accessiblePress();
    const auto sent = f.sent();
    // The code travels as input and not among the words, so the call is found by its non-empty
    // input. The assertion must come before the iterator is dereferenced.
    const auto code = std::find_if(f.runner->calls.begin(), f.runner->calls.end(),
                                   [](const auto& call) { return call.input && !call.input->empty(); });
    ASSERT_NE(code, f.runner->calls.end());
    EXPECT_EQ(*code->input, "abc123#state");
    // Choosing an option in a dialog adds --choose to the command, so its absence shows that the
    // permission prompt was left unanswered.
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(),
                             [](const std::string& line) { return line.find("--choose") != std::string::npos; }));
}

// Replacing the answers after a click or a digit keeps the keys on the same card and row, so
// arrows move from there and Return answers the row they reached.
TEST(DialogCard, ArrowsAfterAClickOrADigitMoveFromTheSameRow) {
    InboxFixture f;
    const char* four = R"j({"kind":"permission","text":"Run it?","fingerprint":"fp","options":["A","B","C","D","E"]})j";
    TwoCards cards;
    auto* card = new DialogCard(*f.store, *f.shell, "h", "alpha", blocked(four), {.current = true});
    cards.show(card, new DialogCard(*f.store, *f.shell, "h", "beta", blocked(permission), {}));
    // Counts over both cards, so a ring left behind on the other card would show up too. Hidden
    // rows are skipped.
    const auto ringed = [&] {
        int n = 0;
        for (auto* r : cards.window.findChildren<TChoiceRow*>())
            if (r->isVisible() && r->ringRequested()) ++n;
        return n;
    };

    // A click answers the second row; the next frame of the same prompt rebuilds the rows.
    TChoiceRow* second = card->rows()[1];
    // The rebuild below may destroy this row, so the pointer is not used after setBlocked().
    QTest::mouseClick(second, Qt::LeftButton, {}, second->rect().center());
    EXPECT_EQ(f.sent().back(), "dialog alpha --choose 2 --fingerprint fp --operator");
    card->setBlocked(blocked(four));
    f.settle();
    // The next key goes to the focused widget, so a focus lost in the rebuild has to stop the test
    // here.
    ASSERT_TRUE(card->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == card);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The click put the highlight on index 1, the rebuild kept it, and Down moved it to 2.
    EXPECT_EQ(card->selected(), 2);
    EXPECT_EQ(ringed(), 1);

    // A digit, then a rebuild between the arrows: Return answers where the arrows went.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    EXPECT_EQ(f.sent().back(), "dialog alpha --choose 1 --fingerprint fp --operator");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    card->setBlocked(blocked(four));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(f.sent().back(), "dialog alpha --choose 5 --fingerprint fp --operator");
    EXPECT_EQ(ringed(), 1);
}

}  // namespace
}  // namespace tolvane
