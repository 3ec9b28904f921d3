/*
 * Shows sign-in rows and the runtime list of a host on screen widgets, with scripted command
 * replies and a recorder in place of the browser. Showing a row triggers the first status check;
 * button presses then send commands, and the shared model's new state decides which text, buttons,
 * code field and error block appear. Polls follow the store's clock, so they happen when a test
 * advances it and settles. Tests hold a command to look at the state in between and release it to
 * go on.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QUrl>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/Hosts/RuntimeSignInView.h"
#include "Tolvane/Store/RuntimeSignInModel.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;

const std::string signInClaude = "runtimes sign-in claude";
const std::string signInStatusClaude = "runtimes sign-in-status claude";

// The opener is one function shared by all rows, and the one set here captures this fixture. The
// destructor must replace it, or a row in a later test would write to a vector that is gone. With
// several fixtures alive, the one built last receives the pages.
struct SignInViewFixture {
    testing::StoreFixture f;
    std::vector<QUrl> opened;

    SignInViewFixture() {
        f.launch();
        f.frame("box-a", R"({"id":"box-a","label":"Box A"})");
        RuntimeSignInView::openURL() = [this](const QUrl& url) { opened.push_back(url); };
    }
    ~SignInViewFixture() {
        RuntimeSignInView::openURL() = [](const QUrl&) {};
    }
    void state(const std::string& words, const std::string& data) { f.runner->replies[words] = ok(json(data)); }
    std::unique_ptr<RuntimeSignInView> row(RuntimeSignInRowOptions options = {}, std::string host = "box-a") {
        auto view = std::make_unique<RuntimeSignInView>(*f.store, std::move(host), "claude", std::move(options));
        view->resize(480, 200);
        view->show();
        f.settle();
        return view;
    }
    size_t count(const std::string& command) const {
        // The list is kept in a local so that begin and end belong to the same vector.
        const auto all = f.runner->commands();
        return size_t(std::count(all.begin(), all.end(), command));
    }
};

TEST(RuntimeSignInView, FirstCheckThenASignInThatOpensTheBrowserOnce) {
    SignInViewFixture s;
    // Holding the first check keeps the row in its checking state long enough to be examined; the
    // sign-in button is there already.
    s.f.runner->held.insert(signInStatusClaude);
    auto row = s.row();
    EXPECT_EQ(row->stateText(), "Checking sign-in…");
    ASSERT_NE(row->button("Sign in"), nullptr);
    EXPECT_EQ(row->button("Sign in")->toolTip().contains("Sign in on Box A"), true);
    s.f.runner->held.erase(signInStatusClaude);  // later checks answer at once
    s.f.runner->release(signInStatusClaude, ok(json(R"({"state":"signed_out","installed":true})")));
    s.f.settle();
    EXPECT_EQ(s.count(signInStatusClaude), 1u);
    EXPECT_EQ(row->stateText(), "Signed out");

    auto second = s.row();  // the same model: no second first check
    EXPECT_EQ(s.count(signInStatusClaude), 1u);

    s.state(signInClaude, R"({"state":"waiting","attempt":"A","url":"https://claude.ai/oauth/authorize?x=1",
                              "device_code":"WXYZ-1234"})");
    row->button("Sign in")->accessiblePress();
    s.f.settle();
    // Two rows on the same model are alive at this point, yet the page opens once, not once per
    // row.
    ASSERT_EQ(s.opened.size(), 1u);
    EXPECT_EQ(s.opened[0].host(), "claude.ai");
    EXPECT_NE(row->button("Open Browser"), nullptr);
    EXPECT_TRUE(row->button("Open Browser")->isEnabled());
    EXPECT_NE(row->button("Copy URL"), nullptr);
    EXPECT_NE(row->button("Cancel"), nullptr);
    EXPECT_FALSE(row->grab().toImage().isNull());
    second.reset();

    // Polls two seconds after each reply on the store's clock, then stops signed in and refreshes the feed.
    s.state(signInStatusClaude, R"({"state":"waiting","attempt":"A","url":"https://claude.ai/oauth/authorize?x=1"})");
    // The count of status checks goes from 1 to 2 here and to 3 after the next advance. The
    // signed-in reply ends the polling, so the last advance leaves it at 3. A polled page address
    // does not open the browser again.
    s.f.clock->advance(2);
    s.f.settle();
    EXPECT_EQ(s.count(signInStatusClaude), 2u);
    s.state(signInStatusClaude, R"({"state":"signed_in","attempt":"A"})");
    s.f.clock->advance(2);
    s.f.settle();
    EXPECT_EQ(row->stateText(), "Signed in");
    EXPECT_EQ(std::count(s.f.feed().calls.begin(), s.f.feed().calls.end(), "refresh"), 1);
    s.f.clock->advance(2);
    s.f.settle();
    EXPECT_EQ(s.count(signInStatusClaude), 3u);
    EXPECT_EQ(s.opened.size(), 1u);
}

TEST(RuntimeSignInView, UnknownPagesAreShownButNeverOpened) {
    SignInViewFixture s;
    s.state(signInStatusClaude, R"({"state":"signed_out"})");
    auto row = s.row();
    s.state(signInClaude, R"({"state":"waiting","attempt":"A","url":"https://evil.example/oauth/authorize"})");
    row->button("Sign in")->accessiblePress();
    s.f.settle();
    EXPECT_TRUE(s.opened.empty());
    // The button stays in place but is disabled, while the address can still be copied and judged
    // by the user.
    EXPECT_FALSE(row->button("Open Browser")->isEnabled());
    EXPECT_TRUE(row->button("Copy URL")->isEnabled());
}

TEST(RuntimeSignInView, BrowserReturnCodeGoesOutOnceAndNeverShows) {
    SignInViewFixture s;
    s.state(signInStatusClaude, R"({"state":"waiting","attempt":"A","url":"https://claude.ai/oauth/authorize",
                                    "manual_code":true})");
    auto row = s.row();
    ASSERT_NE(row->returnCodeField(), nullptr);
    EXPECT_FALSE(row->button("Continue")->isEnabled());
    row->returnCodeField()->lineEdit()->setText("abc#def");
    // QLineEdit::setText does not emit textEdited, so the signal is sent by hand, after the text
    // is set, to imitate typing and enable the button.
    Q_EMIT row->returnCodeField()->lineEdit()->textEdited("abc#def");
    EXPECT_TRUE(row->button("Continue")->isEnabled());
    s.f.runner->replies["runtimes sign-in claude --attempt A --stdin"] =
        failure("bad", "Code rejected", "Paste it all");
    row->button("Continue")->accessiblePress();
    s.f.settle();
    // The clock has not moved, so no poll follows and the last call is the one that carried the
    // code.
    EXPECT_EQ(s.f.runner->calls.back().input, "abc#def");
    ASSERT_NE(row->returnCodeField(), nullptr);
    // The field is empty even though the code was rejected: a typed code is not kept for another
    // try, unlike a decision card's reply.
    EXPECT_TRUE(row->returnCodeField()->text().isEmpty());
    ASSERT_NE(row->errorBlock(), nullptr);
    EXPECT_EQ(row->model().failedCommand(), (std::vector<std::string>{"runtimes", "sign-in-status", "claude"}));
}

TEST(RuntimeSignInView, ActionsByState) {
    SignInViewFixture s;
    s.state(signInStatusClaude, R"({"state":"expired","installed":true})");
    auto row = s.row();
    EXPECT_NE(row->errorBlock(), nullptr);
    EXPECT_NE(row->button("Sign in"), nullptr);

    // A new fixture is needed for each state because a store keeps one model per host and runtime,
    // and a second row on it makes no first check of its own.
    SignInViewFixture missing;
    missing.state(signInStatusClaude, R"({"state":"not_installed","installed":false})");
    auto absent = missing.row();
    EXPECT_EQ(absent->button("Sign in"), nullptr);
    EXPECT_EQ(absent->stateText(), "Not installed");

    // Signed in elsewhere: a blocked row offers "Sign in" again, an unblocked one with a target a restart.
    SignInViewFixture done;
    done.state(signInStatusClaude, R"({"state":"signed_in"})");
    // The first check found the runtime signed in, but no attempt was watched here, so there is no
    // completion to set against the block from time 5. The row therefore asks for a sign-in
    // instead of offering a restart.
    auto blocked = done.row({.target = "api", .loginBlocked = true, .blockedSince = 5});
    EXPECT_NE(blocked->button("Sign in"), nullptr);
    auto plain = done.row({.target = "api"});
    ASSERT_NE(plain->button("Restart session"), nullptr);
    done.f.runner->held.insert("restart api");
    plain->button("Restart session")->accessiblePress();
    done.f.settle();
    EXPECT_EQ(done.f.runner->commands().back(), "restart api");
    EXPECT_EQ(done.f.runner->calls.back().host, "box-a");
    // A second press while the restart runs sends nothing more.
    EXPECT_FALSE(plain->button("Restart session")->isEnabled());
    plain->button("Restart session")->accessiblePress();
    done.f.settle();
    EXPECT_EQ(done.count("restart api"), 1u);
    done.f.runner->release("restart api", ok());
    done.f.settle();
    EXPECT_TRUE(plain->button("Restart session")->isEnabled());
}

TEST(HostRuntimeSignIns, ListsNamedRuntimesAndShowsFailures) {
    SignInViewFixture s;
    s.f.runner->held.insert("runtimes ls");
    HostRuntimeSignIns list(*s.f.store, "box-a", false);
    list.show();
    s.f.settle();
    EXPECT_TRUE(list.loading());
    s.f.runner->release("runtimes ls",
                        ok(json(R"({"runtimes":[{"name":"claude"},{"installed":true},{"name":"codex"}]})")));
    s.f.settle();
    EXPECT_FALSE(list.loading());
    // Three runtimes came back but the second has no name, so it gets no row.
    ASSERT_EQ(list.rows().size(), 2u);
    // The list request is the first call; the last one may be a status check made by a row.
    EXPECT_EQ(s.f.runner->calls.front().host, "box-a");

    s.f.runner->held.clear();
    s.f.runner->replies["runtimes ls"] = failure("unreachable", "", "");
    QCoro::waitFor(list.load());
    s.f.settle();
    ASSERT_TRUE(list.failure());
    // A failed reload removes the two rows of the earlier list, so old entries do not stand beside
    // the error.
    EXPECT_TRUE(list.rows().empty());
    EXPECT_FALSE(list.grab().toImage().isNull());
}

}  // namespace
}  // namespace tolvane
