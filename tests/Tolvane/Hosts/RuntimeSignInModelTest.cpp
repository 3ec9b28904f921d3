/*
 * Drives the sign-in model of one runtime on one host through a scripted command runner and a
 * clock that the tests move by hand. A test stores a reply under the joined words of a command,
 * waits for start, recheck or update to end, then reads the snapshot, failure and completion time
 * the model kept. Replies, recorded calls and the clock belong to the store fixture, so the steps
 * of a test build on each other and their order matters. The first two tests need no model and
 * check labels and browser pages on plain state values.
 */
#include <gtest/gtest.h>

#include "Tolvane/Store/RuntimeSignInModel.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;

const std::string signInStatus = "runtimes sign-in-status claude";

// The model is the store's shared one, asked for after launch(). A reply set with state() stays
// until it is overwritten, so several commands in a row can read it. status() blocks until the
// recheck has ended.
struct SignInFixture {
    testing::StoreFixture f;
    std::shared_ptr<RuntimeSignInModel> model;

    explicit SignInFixture(std::string host = "box-a") {
        f.launch();
        model = f.store->runtimeSignIn(host, "claude");
    }
    void state(const std::string& words, const std::string& data) { f.runner->replies[words] = ok(json(data)); }
    void status() { QCoro::waitFor(model->recheck(f.runner)); }
};

TEST(RuntimeSignInState, LabelsAndActiveStates) {
    // The last pair differs from a known state by its capital W alone: states match by exact case,
    // and an unknown one gets a fallback label, not a blank.
    const std::pair<const char*, const char*> labels[] = {
        {"signed_in", "Signed in"},         {"signed_out", "Signed out"},
        {"starting", "Starting sign-in…"},  {"waiting", "Finish in your browser"},
        {"cancelling", "Cancelling…"},      {"cancelled", "Sign-in cancelled"},
        {"expired", "Sign-in expired"},     {"failed", "Sign-in failed"},
        {"not_installed", "Not installed"}, {"Waiting", "Sign-in needs checking"},
    };
    for (const auto& [state, label] : labels) {
        RuntimeSignInState s;
        s.state = state;
        EXPECT_EQ(s.label(), label);
    }
    EXPECT_EQ(RuntimeSignInState{}.label(), "Sign-in needs checking");
    EXPECT_FALSE(RuntimeSignInState{}.active());
}

TEST(RuntimeSignInState, OnlyKnownSignInPagesOpenInTheBrowser) {
    struct Case {
        const char* state;
        const char* url;
        bool opens;
    };
    // The two accepted rows have an active state, https, a known host and path, and no port, user
    // or fragment; a query is allowed. The third row has an accepted address but a finished state.
    // The row ending in /x shows that the path must match in full, not by prefix.
    const Case cases[] = {
        {"waiting", "https://claude.ai/oauth/authorize?code=true&state=x", true},
        {"starting", "https://auth.openai.com/codex/device", true},
        {"signed_in", "https://claude.ai/oauth/authorize", false},
        {"waiting", "http://claude.ai/oauth/authorize", false},
        {"waiting", "https://claude.ai:8443/oauth/authorize", false},
        {"waiting", "https://claude.ai/oauth/authorize#frag", false},
        {"waiting", "https://user@claude.ai/oauth/authorize", false},
        {"waiting", "https://claude.ai/oauth/authorize/x", false},
        {"waiting", "https://claude.ai/cai/oauth/authorize", false},
        {"waiting", "https://evil.example/oauth/authorize", false},
        {"waiting", "not a url at all", false},
    };
    for (const Case& c : cases) {
        RuntimeSignInState s;
        s.state = c.state;
        s.url = c.url;
        EXPECT_EQ(browserURL(s).has_value(), c.opens) << c.url;
    }
}

TEST(RuntimeSignInModel, OneSharedModelPerHostAndRuntime) {
    SignInFixture s;
    // Pointers are compared, so everyone who asks for this host and runtime shares one snapshot,
    // busy flag and completion time.
    EXPECT_EQ(s.f.store->runtimeSignIn("box-a", "claude"), s.model);
    EXPECT_NE(s.f.store->runtimeSignIn("box-a", "codex"), s.model);
    EXPECT_EQ(s.f.store->runtimeSignIns().size(), 2u);
}

TEST(RuntimeSignInModel, RepliesFailuresAndTheCommandShown) {
    SignInFixture s;
    // The command succeeds; the missing data alone makes it a failure, with a message and code the
    // reply did not contain.
    s.f.runner->replies[signInStatus] = ok();  // no data
    s.status();
    ASSERT_TRUE(s.model->failure());
    EXPECT_EQ(s.model->failure()->error->message, "Could not read sign-in state");
    EXPECT_EQ(s.model->failure()->error->code, "internal");
    EXPECT_EQ(s.model->failedCommand(), (std::vector<std::string>{"runtimes", "sign-in-status", "claude"}));
    EXPECT_FALSE(s.model->snapshot());
    EXPECT_EQ(s.f.runner->calls.back().host, "box-a");

    s.state(signInStatus, R"({"state":"waiting","attempt":"A","url":"https://claude.ai/oauth/authorize",
                              "manual_code":true})");
    s.status();
    EXPECT_FALSE(s.model->failure());
    EXPECT_EQ(s.model->snapshot()->label(), "Finish in your browser");

    // The browser return code travels on standard input; a failure shows the status check.
    s.f.runner->replies["runtimes sign-in claude --attempt A --stdin"] = failure("bad_code", "Code rejected");
    // The attempt in the command comes from the waiting snapshot. The second argument is the mock
    // flag; the third picks the action, a string being sent as the code and nullopt cancelling. A
    // code that starts with a dash could be taken for an option among the words, but as input it
    // arrives unchanged.
    QCoro::waitFor(s.model->update(s.f.runner, false, "-secret code"));
    const auto& sent = s.f.runner->calls.back();
    EXPECT_EQ(testing::joined(sent.words), "runtimes sign-in claude --attempt A --stdin");
    EXPECT_EQ(sent.input, "-secret code");
    EXPECT_EQ(s.model->failedCommand(), (std::vector<std::string>{"runtimes", "sign-in-status", "claude"}));
    EXPECT_EQ(s.model->snapshot()->state, "waiting");  // the last good state stays

    s.f.runner->replies["runtimes sign-in claude --attempt A --cancel"] = failure("gone");
    QCoro::waitFor(s.model->update(s.f.runner, false, std::nullopt));
    EXPECT_EQ(s.model->failedCommand(),
              (std::vector<std::string>{"runtimes", "sign-in", "claude", "--attempt", "A", "--cancel"}));
}

TEST(RuntimeSignInModel, OnlyAWatchedAttemptCountsAsCompleted) {
    SignInFixture s;
    s.state(signInStatus, R"({"state":"signed_in","attempt":"A"})");
    s.status();  // signed in before anyone watched
    EXPECT_FALSE(s.model->completedAt());
    EXPECT_FALSE(s.model->recoveredLogin(std::nullopt));

    s.state("runtimes sign-in claude", R"({"state":"waiting","attempt":"A"})");
    // From here the model watches attempt A, so signed_in counts as a completion when it names A;
    // the reply for B below does not.
    QCoro::waitFor(s.model->start(s.f.runner, false));
    EXPECT_TRUE(s.model->openOnArrival());
    s.state(signInStatus, R"({"state":"signed_in","attempt":"B"})");
    s.status();
    EXPECT_FALSE(s.model->completedAt());
    s.state(signInStatus, R"({"state":"waiting","attempt":"A"})");
    s.status();
    s.f.clock->advance(1000);
    // Read after the advance and with no movement before the reply, so the completion time can be
    // compared for exact equality.
    const double t = s.f.clock->now();
    s.state(signInStatus, R"({"state":"signed_in","attempt":"A"})");
    s.status();
    EXPECT_EQ(s.model->completedAt(), t);
    // The argument is the time the login block began. A completion at that very time still
    // recovers it, one a second too early does not, and with nullopt any completion will do.
    EXPECT_TRUE(s.model->recoveredLogin(std::nullopt));
    EXPECT_TRUE(s.model->recoveredLogin(t));
    EXPECT_FALSE(s.model->recoveredLogin(t + 1));
    // The completion at t is later than a block from t - 100, so just the restart remains. A block
    // from t + 100 is newer than the completion and needs another sign-in.
    EXPECT_EQ(s.model->statusLabel(true, t - 100), "Ready to restart");
    EXPECT_EQ(s.model->statusLabel(true, t + 100), "Sign-in required");

    // A new attempt must complete again.
    QCoro::waitFor(s.model->start(s.f.runner, false));
    // The stored start reply names attempt A again, yet the old completion is gone, so the label
    // comes from the snapshot.
    EXPECT_FALSE(s.model->completedAt());
    EXPECT_EQ(s.model->statusLabel(true, 0), "Finish in your browser");
}

TEST(RuntimeSignInModel, DroppedRequests) {
    SignInFixture s;
    s.state(signInStatus, R"({"state":"expired","attempt":"A"})");
    s.status();
    const size_t before = s.f.runner->calls.size();
    QCoro::waitFor(s.model->update(s.f.runner, false, "code"));  // no active attempt
    EXPECT_EQ(s.f.runner->calls.size(), before);

    s.f.runner->held.insert(signInStatus);
    // The coroutine runs as far as the held command before it returns, which makes the model busy.
    // The task is kept so that it can be awaited after the release; waiting for it here would not
    // end.
    auto first = s.model->recheck(s.f.runner);
    QCoro::waitFor(s.model->start(s.f.runner, false));  // busy: dropped
    QCoro::waitFor(s.model->recheck(s.f.runner));
    EXPECT_EQ(s.f.runner->calls.size(), before + 1);
    s.f.runner->release(signInStatus, ok(json(R"({"state":"signed_out"})")));
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(s.model->snapshot()->state, "signed_out");
    EXPECT_FALSE(s.model->busy());
}

TEST(RuntimeSignInModel, ThisMachineRunsWithoutAHost) {
    SignInFixture s("");
    s.state(signInStatus, R"({"state":"signed_out"})");
    s.status();
    // An empty host name means this machine and reaches the runner as no host, not as an empty
    // one.
    EXPECT_EQ(s.f.runner->calls.back().host, std::nullopt);
}

TEST(RuntimeSignInModel, MockModeImitatesTheFlow) {
    SignInFixture s;
    QCoro::waitFor(s.model->start(s.f.runner, true));
    EXPECT_TRUE(s.f.runner->calls.empty());
    EXPECT_FALSE(s.model->openOnArrival());
    EXPECT_EQ(s.model->snapshot()->state, "waiting");
    EXPECT_EQ(s.model->snapshot()->device_code->size(), 9u);
    EXPECT_EQ(s.model->snapshot()->url->size(), 31u);
    // The state is waiting, so it is the address that is refused: a mock sign-in does not lead to
    // a real page.
    EXPECT_FALSE(browserURL(*s.model->snapshot()));
    QCoro::waitFor(s.model->update(s.f.runner, true, "code"));
    EXPECT_EQ(s.model->snapshot()->label(), "Signed in");
    EXPECT_TRUE(s.model->completedAt());
    QCoro::waitFor(s.model->start(s.f.runner, true));
    QCoro::waitFor(s.model->update(s.f.runner, true, std::nullopt));
    EXPECT_EQ(s.model->snapshot()->label(), "Sign-in cancelled");
    EXPECT_TRUE(s.f.runner->calls.empty());
}

}  // namespace
}  // namespace tolvane
