// Actions reach the owner only through the events it takes; clipboard questions are answered once.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "QuorrelTerminal/TerminalCallbackBridge.h"
#include "QuorrelTerminal/TerminalCallbacks.h"

namespace quorrel::view {
namespace {

// Implements two delegate interfaces and no other, so one owner shows that the bridge finds each
// interface by itself and that an action for a third one, the bell, is let go. Both lists keep the
// order of arrival.
struct ProgressAndCommands final : TerminalSurfaceProgressReportDelegate, TerminalSurfaceCommandFinishedDelegate {
    std::vector<std::pair<TerminalProgressState, std::optional<int>>> progress;
    std::vector<std::pair<std::optional<int>, std::uint64_t>> finished;
    void terminalDidReportProgress(TerminalProgressState s, std::optional<int> p) override {
        progress.emplace_back(s, p);
    }
    void terminalDidFinishCommand(std::optional<int> code, std::uint64_t ns) override {
        finished.emplace_back(code, ns);
    }
};

// Value-initialised, so the payload union starts as zeros. A test fills in the payload when the
// action carries one; the others are complete with their tag.
quorrel_action_s actionOf(quorrel_action_tag_e tag) {
    quorrel_action_s a{};
    a.tag = tag;
    return a;
}

TEST(TerminalCallbackBridge, ActionsBecomeDelegateEventsAndHooks) {
    auto bridge = std::make_shared<TerminalCallbackBridge>();
    int renders = 0;
    bridge->onRenderRequest = [&] { ++renders; };
    auto owner = std::make_unique<ProgressAndCommands>();
    // The bridge gets a weak handle and does not keep the owner alive, which is what lets the
    // reset further down end the delegate while the bridge lives on.
    bridge->delegate = owner->weakHandle();

    auto progress = actionOf(QUORREL_ACTION_PROGRESS_REPORT);
    // Values that do not map: state 9 arrives as `set` and a percent of -1 as an empty optional.
    // The next report maps both, so 2 with 40 arrives as `error` with 40.
    progress.action.progress_report = {static_cast<quorrel_action_progress_report_state_e>(9), -1};
    bridge->handleAction(progress);
    progress.action.progress_report = {static_cast<quorrel_action_progress_report_state_e>(2), 40};
    bridge->handleAction(progress);
    auto finished = actionOf(QUORREL_ACTION_COMMAND_FINISHED);
    // An exit code of -1 means none and becomes an empty optional; the duration of 1234 ns passes
    // through unchanged.
    finished.action.command_finished = {-1, 1234};
    bridge->handleAction(finished);
    bridge->handleAction(actionOf(QUORREL_ACTION_CONFIG_CHANGE));
    bridge->handleAction(actionOf(QUORREL_ACTION_RING_BELL));  // not taken by this owner

    ASSERT_EQ(owner->progress.size(), 2u);
    EXPECT_EQ(owner->progress[0], std::pair(TerminalProgressState::set, std::optional<int>()));
    EXPECT_EQ(owner->progress[1], std::pair(TerminalProgressState::error, std::optional<int>(40)));
    ASSERT_EQ(owner->finished.size(), 1u);
    EXPECT_EQ(owner->finished[0], std::pair(std::optional<int>(), std::uint64_t(1234)));
    EXPECT_EQ(renders, 1);

    owner.reset();  // the owner is gone: events drop, hooks still run
    bridge->handleAction(actionOf(QUORREL_ACTION_RENDER));
    bridge->handleAction(progress);
    // The render action takes the count from 1 to 2. The progress action after it has no owner to
    // reach and adds no render.
    EXPECT_EQ(renders, 2);
}

struct TmuxQuestions final : TerminalSurfaceTmuxQuestionDelegate {
    std::vector<TerminalTmuxQuestion> seen;
    void terminalDidAskTmuxQuestion(const TerminalTmuxQuestion& q) override { seen.push_back(q); }
};

TEST(TerminalCallbackBridge, TmuxQuestionsReachTheOwnerWithTheHoldersNameCopied) {
    auto bridge = std::make_shared<TerminalCallbackBridge>();
    auto owner = std::make_unique<TmuxQuestions>();
    bridge->delegate = owner->weakHandle();
    // Pointer and length are separate arguments, so a case can pair a null name with a length of
    // 5, or a closed question with a name that must not be passed on.
    const auto question = [&](std::uint64_t id, const char* holder, std::uint32_t len, int state) {
        auto a = actionOf(QUORREL_ACTION_TMUX_QUESTION);
        a.action.tmux_question = {id, holder, len, static_cast<quorrel_tmux_question_state_e>(state)};
        bridge->handleAction(a);
    };
    // The name is the given length, not up to a NUL; closed and refused carry none.
    std::string name = "ssh studio and more";
    question(7, name.data(), 10, QUORREL_TMUX_QUESTION_OPEN);
    // Overwrites the characters in place, since the size stays the same. Had the bridge kept the
    // pointer, the first question would now read as x's; the expected "ssh studio" (the first 10
    // of 19 characters) shows it was copied during the call.
    name.assign(name.size(), 'x');
    question(8, nullptr, 5, QUORREL_TMUX_QUESTION_OPEN);
    question(7, "stale", 5, QUORREL_TMUX_QUESTION_CLOSED);
    question(9, nullptr, 0, QUORREL_TMUX_QUESTION_TOO_LARGE);
    question(10, "ssh", 3, 42);  // a state the core does not name is dropped
    using State = TerminalTmuxQuestion::State;
    // Five questions give four entries, in the order asked. The null name with length 5 comes out
    // empty, and "stale" is gone because its question is closed.
    EXPECT_EQ(owner->seen, (std::vector<TerminalTmuxQuestion>{{7, State::open, QStringLiteral("ssh studio")},
                                                              {8, State::open, QString()},
                                                              {7, State::closed, QString()},
                                                              {9, State::tooLarge, QString()}}));
}

TEST(TerminalCallbackBridge, APendingRequestIsAnsweredAtMostOnce) {
    auto bridge = std::make_shared<TerminalCallbackBridge>();  // no surface: answers are logged, not sent
    // The test uses just the addresses, as two distinct request keys.
    int a = 0, b = 0;
    bridge->registerPending(&a);
    bridge->registerPending(&b);
    EXPECT_TRUE(bridge->resolve(&a, true, {}, {}));
    // The first answer took `a` off the pending list, so a second one finds nothing, even with the
    // opposite verdict.
    EXPECT_FALSE(bridge->resolve(&a, false, {}, {}));
    // Takes `b` as well: the count falls to 0 and the later yes for `b` is refused.
    bridge->denyAllPendingClipboardRequests();
    EXPECT_EQ(bridge->pendingCount(), 0u);
    EXPECT_FALSE(bridge->resolve(&b, true, {}, {}));
}

TEST(TerminalClipboardConfirmationRequest, AnswersOnceAndNoWhenDropped) {
    std::vector<bool> answers;
    {
        TerminalClipboardConfirmationRequest r(QStringLiteral("text"), TerminalClipboardRequestKind::paste,
                                               [&](bool allow) { answers.push_back(allow); });
        // The first answer counts. The second, and the end of the scope, add nothing to `answers`.
        r.respond(true);
        r.respond(false);
    }
    {
        // Never answered, so its destruction at the end of the scope answers no. The scopes are
        // needed to run both destructors before `answers` is compared.
        TerminalClipboardConfirmationRequest r({}, TerminalClipboardRequestKind::osc52Read,
                                               [&](bool allow) { answers.push_back(allow); });
    }
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    EXPECT_EQ(mouseShapeFrom(8), TerminalMouseShape::text);
    // A number with no shape of its own falls back to `other` instead of being cast.
    EXPECT_EQ(mouseShapeFrom(99), TerminalMouseShape::other);
}

TEST(MainThreadHops, TheNextTurnRunsAfterTheCallerAndNowRunsAtOnce) {
    std::vector<std::string> order;
    // Queued first but run last. The closure refers to the local `order`, so the events must be
    // processed before the test returns.
    terminalRunOnMainNextTurn([&] { order.push_back("next turn"); });
    // The test already runs on the main thread, so this call is made in place, before "caller" is
    // added.
    terminalRunOnMain([&] { order.push_back("now"); });
    order.push_back("caller");
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"now", "caller", "next turn"}));
}

}  // namespace
}  // namespace quorrel::view
