/*
 * Drives the embedded app from both ends, with a recording host behind the C callbacks and fake
 * surfaces registered with the app. Posts go into the mailbox and wake the host; the host's tick
 * then delivers them to surfaces or turns them into host actions, which the host records with
 * their targets. Configuration and colour scheme changes skip the mailbox and act during the call.
 * Failures show up in the captured log, because tick and updateConfig return nothing to the
 * caller.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apprt/ConfigClone.h"
#include "apprt/EmbeddedApp.h"
#include "support/core/LogCapture.h"

using namespace quorrel;
using namespace quorrel::apprt;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// One recorded callback. Target and action are copied, but pointers inside the payload are not
// followed later.
struct Sent {
    quorrel_target_s target;
    quorrel_action_s action;
    // Read while the callback runs, so a test need not rely on the configuration pointer staying
    // valid afterwards.
    float configFontSize = 0;  // of a config_change payload
};

// The host side: records every action and counts wake-ups.
struct Host {
    std::vector<Sent> sent;
    int wakeups = 0;
    quorrel_runtime_callbacks_s callbacks() {
        quorrel_runtime_callbacks_s cb{};
        // The app keeps this address, so the host must stay in place and outlive the app.
        cb.userdata = this;
        cb.wakeup = [](void* ud) { ++static_cast<Host*>(ud)->wakeups; };
        // The action callback has no userdata argument, so the host is found through the callbacks
        // stored in the app. A lambda without captures is needed to convert to the C pointer.
        cb.action = [](quorrel_app_t app, quorrel_target_s target, quorrel_action_s action) {
            auto* host = static_cast<Host*>(EmbeddedApp::from(app)->callbacks().userdata);
            Sent s{target, action};
            if (action.tag == QUORREL_ACTION_CONFIG_CHANGE)
                s.configFontSize = static_cast<config::Config*>(action.action.config_change.config)->font_size;
            host->sent.push_back(s);
            // Reports the action as handled, which performAppAction passes on as its own result.
            return true;
        };
        return cb;
    }
    std::vector<int> tags() const {
        std::vector<int> t;
        for (const Sent& s : sent) t.push_back(s.action.tag);
        return t;
    }
};

// A surface whose failures and leftovers each test switches on. It records what it was given, so
// the tests can compare both order and omissions.
struct FakeSurface : AppSurface {
    std::vector<std::uint8_t> handled;
    // Empty means no failure, since an empty optional never equals a tag.
    std::optional<std::uint8_t> failOn;
    bool failUpdate = false;
    int updates = 0;
    int closeRequests = 0;
    AppMailbox* repostTo = nullptr;  // each message handled posts the next, up to tag 40
    bool leavesWork = false;         // what poll answers
    std::expected<void, Error> handleMessage(const SurfaceMessage& msg) override {
        // Fails before recording, so a refused message is missing from the handled list.
        if (failOn == msg.tag) return std::unexpected(Error::Unexpected);
        handled.push_back(msg.tag);
        // Adding 2 keeps the two chains apart: 1 posts 3 and 2 posts 4. The limit makes the chain
        // end, so a tick that drained until empty would fail the test and not hang it.
        if (repostTo && msg.tag < 40)
            repostTo->pushSurfaceMessage(this, SurfaceMessage{std::uint8_t(msg.tag + 2)}, AppMailbox::Mode::instant);
        return {};
    }
    bool poll() override { return leavesWork; }
    std::expected<void, Error> updateConfig(const config::Config&) override {
        // Counted before the failure, so a rejected update still shows that the surface was asked.
        ++updates;
        if (failUpdate) return std::unexpected(Error::InvalidValue);
        return {};
    }
    void requestClose() override { ++closeRequests; }
};

// Builds a finished configuration the way a command line would: defaults, then arguments, then
// finalize. Each step is expected to succeed, since the result is dereferenced at the end.
config::Config configWith(std::vector<std::string_view> args) {
    auto c = config::Config::makeDefault();
    EXPECT_TRUE(c);
    EXPECT_TRUE(config::Config::parseArgs(*c, args));
    EXPECT_TRUE(config::Config::finalize(*c));
    return std::move(*c);
}

// The host is declared before the app, so it is built first and destroyed last; the app's
// callbacks point into it. The configuration passed to create is a temporary that is gone before
// any test body runs.
struct AppFixture : ::testing::Test {
    Host host;
    std::unique_ptr<EmbeddedApp> app = EmbeddedApp::create(host.callbacks(), configWith({"--font-size=15"}));
    AppMailbox& box() { return app->app().mailbox; }
    // The message carries just the surface's address. Whether that surface is registered matters
    // at delivery, not here.
    void post(FakeSurface& s, std::uint8_t tag) {
        box().pushSurfaceMessage(&s, SurfaceMessage{tag}, AppMailbox::Mode::instant);
    }
    void postQuit() { box().push(AppMessage{.tag = 3}, AppMailbox::Mode::instant); }
};

}  // namespace

TEST(ConfigClone, CopyOutlivesItsSource) {
    auto source = std::make_unique<config::Config>(configWith({"--font-size=17", "--title=hello"}));
    auto copy = cloneConfig(*source);
    ASSERT_TRUE(copy);
    // The title is a string view, so a copy sharing storage with the source would now point at
    // freed memory.
    source.reset();
    EXPECT_EQ(copy->font_size, 17.0f);
    EXPECT_EQ(copy->title, std::optional<std::string_view>("hello"));
}

TEST_F(AppFixture, CreationCopiesTheConfigurationAndWakesOnPosts) {
    ASSERT_TRUE(app);
    EXPECT_EQ(app->config().font_size, 15.0f);
    FakeSurface s;
    app->app().addSurface(&s);
    post(s, 1);
    // Only the post wakes the host; creating the app and adding a surface do not.
    EXPECT_EQ(host.wakeups, 1);
}

TEST_F(AppFixture, TickDeliversInOrderAndDropsUnregisteredSurfaces) {
    FakeSurface a, gone;
    app->app().addSurface(&a);
    app->app().addSurface(&gone);
    post(a, 1);
    post(gone, 2);
    post(a, 3);
    // The message with tag 2 is already queued and still holds this address. The tick has to look
    // the address up among the registered surfaces before using it.
    app->app().removeSurface(&gone);  // freed before the tick
    app->tick();
    EXPECT_THAT(a.handled, ElementsAre(1, 3));
    EXPECT_TRUE(gone.handled.empty());
    EXPECT_EQ(box().size(), 0u);
}

// A poster as fast as the host cannot hold a tick: a turn takes what was queued when it began,
// and wakes the host when anything is left, in the mailbox or with a surface; a turn that
// leaves nothing wakes nobody.
TEST_F(AppFixture, ATurnTakesWhatWasQueuedAndWakesTheHostForTheRest) {
    FakeSurface s;
    app->app().addSurface(&s);
    s.repostTo = &box();
    post(s, 1);
    post(s, 2);
    // The two posts are already counted here, so what follows is measured from this point.
    int woken = host.wakeups;
    app->tick();
    EXPECT_THAT(s.handled, ElementsAre(1, 2));
    // These are 3 and 4, posted while 1 and 2 were being handled; they must wait for the next
    // turn.
    EXPECT_EQ(box().size(), 2u);
    EXPECT_EQ(host.wakeups, woken + 3);  // the two posts, then the turn's own
    s.repostTo = nullptr;
    // The next turn empties the mailbox, so its single wake-up can come only from the surface
    // still reporting work.
    s.leavesWork = true;
    woken = host.wakeups;
    app->tick();
    EXPECT_THAT(s.handled, ElementsAre(1, 2, 3, 4));
    EXPECT_EQ(host.wakeups, woken + 1);
    s.leavesWork = false;
    woken = host.wakeups;
    app->tick();
    EXPECT_EQ(host.wakeups, woken);
}

TEST_F(AppFixture, QuitStopsTheDrainAndLeavesTheRestQueued) {
    FakeSurface s;
    app->app().addSurface(&s);
    post(s, 1);
    postQuit();
    post(s, 2);
    testsupport::LogCapture logs;
    // Handles 1, tells the host to quit and returns with 2 still queued.
    app->tick();
    EXPECT_THAT(s.handled, ElementsAre(1));
    EXPECT_THAT(host.tags(), ElementsAre(QUORREL_ACTION_QUIT));
    EXPECT_EQ(host.sent[0].target.tag, QUORREL_TARGET_APP);
    EXPECT_THAT(logs.stderrText(), HasSubstr("quit message received, short circuiting mailbox drain"));
    // Quitting is a request to the host, not a state of the app: the next tick carries on with the
    // queue.
    app->tick();
    EXPECT_THAT(s.handled, ElementsAre(1, 2));
}

TEST_F(AppFixture, HandlerErrorStopsTheDrainWithoutLosingMessages) {
    FakeSurface s;
    s.failOn = 2;
    app->app().addSurface(&s);
    post(s, 1);
    post(s, 2);
    post(s, 3);
    testsupport::LogCapture logs;
    app->tick();
    EXPECT_THAT(s.handled, ElementsAre(1));
    EXPECT_THAT(logs.stderrText(), HasSubstr("error app tick err="));
    s.failOn.reset();
    // The failing message was already taken out, so 3 comes next and 2 is not tried again,
    // although it would now succeed.
    app->tick();
    EXPECT_THAT(s.handled, ElementsAre(1, 3));
}

TEST_F(AppFixture, AppMessagesOtherThanSurfaceMessages) {
    // The second surface is never registered, so to the app its address looks like that of a
    // surface already freed.
    FakeSurface s, freed;
    app->app().addSurface(&s);
    box().push(AppMessage{.value = 1, .tag = 0}, AppMailbox::Mode::instant);
    // For tags 1 and 2 the value is a surface address: the parent of a new window, or the surface
    // asked to close.
    box().push(AppMessage{.value = reinterpret_cast<std::uintptr_t>(&s), .tag = 1}, AppMailbox::Mode::instant);
    box().push(AppMessage{.value = reinterpret_cast<std::uintptr_t>(&freed), .tag = 1}, AppMailbox::Mode::instant);
    box().push(AppMessage{.value = reinterpret_cast<std::uintptr_t>(&s), .tag = 2}, AppMailbox::Mode::instant);
    box().push(AppMessage{.value = reinterpret_cast<std::uintptr_t>(&freed), .tag = 2}, AppMailbox::Mode::instant);
    app->tick();
    ASSERT_THAT(host.tags(),
                ElementsAre(QUORREL_ACTION_OPEN_CONFIG, QUORREL_ACTION_NEW_WINDOW, QUORREL_ACTION_NEW_WINDOW));
    EXPECT_EQ(host.sent[0].action.action.open_config.flag, 1u);
    EXPECT_EQ(host.sent[1].target.tag, QUORREL_TARGET_SURFACE);
    EXPECT_EQ(host.sent[1].target.target.surface, static_cast<void*>(&s));
    EXPECT_EQ(host.sent[2].target.tag, QUORREL_TARGET_APP);  // the parent is gone
    EXPECT_EQ(s.closeRequests, 1);
    // A close for an unknown surface is dropped, whereas a new window with an unknown parent still
    // opens, aimed at the app.
    EXPECT_EQ(freed.closeRequests, 0);
}

TEST_F(AppFixture, ColorSchemeChangeAsksForOneSoftReload) {
    app->setColorScheme(QUORREL_COLOR_SCHEME_DARK);
    // A repeated scheme changes nothing, and 2 on the next line is no valid scheme, so neither may
    // reach the host.
    app->setColorScheme(QUORREL_COLOR_SCHEME_DARK);
    app->setColorScheme(static_cast<quorrel_color_scheme_e>(2));
    ASSERT_THAT(host.tags(), ElementsAre(QUORREL_ACTION_RELOAD_CONFIG));
    EXPECT_TRUE(host.sent[0].action.action.reload_config.soft);
    app->setColorScheme(QUORREL_COLOR_SCHEME_LIGHT);
    // Going back to light is a change again and asks for a second reload.
    EXPECT_EQ(host.sent.size(), 2u);
}

TEST_F(AppFixture, ConfigUpdateReachesSurfacesThenTheHost) {
    FakeSurface a, b;
    app->app().addSurface(&a);
    app->app().addSurface(&b);
    auto next = std::make_unique<config::Config>(configWith({"--font-size=20"}));
    app->updateConfig(*next);
    next.reset();  // the app holds its own copy
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(b.updates, 1);
    EXPECT_EQ(app->config().font_size, 20.0f);
    ASSERT_THAT(host.tags(), ElementsAre(QUORREL_ACTION_CONFIG_CHANGE));
    // The host was shown the new configuration during its callback, not the one being replaced.
    EXPECT_EQ(host.sent[0].configFontSize, 20.0f);
}

TEST_F(AppFixture, FailedSurfaceUpdateKeepsTheOldConfiguration) {
    FakeSurface a, b;
    // The first surface refuses, which ends the update: the second is not asked, the app keeps
    // size 15 and the host hears nothing.
    a.failUpdate = true;
    app->app().addSurface(&a);
    app->app().addSurface(&b);
    testsupport::LogCapture logs;
    app->updateConfig(configWith({"--font-size=20"}));
    EXPECT_EQ(b.updates, 0);
    EXPECT_EQ(app->config().font_size, 15.0f);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_THAT(logs.stderrText(), HasSubstr("error updating config err=error.InvalidValue"));
}

TEST_F(AppFixture, ConditionalConfigIsEvaluatedForTheAppTheme) {
    app->setColorScheme(QUORREL_COLOR_SCHEME_DARK);
    // Drops the reload request caused by the scheme change, so only the configuration change
    // remains to be checked.
    host.sent.clear();
    app->updateConfig(configWith({"--theme=light:Ayu Light,dark:Ayu"}));
    ASSERT_THAT(host.tags(), ElementsAre(QUORREL_ACTION_CONFIG_CHANGE));
    // The configuration passed in knows nothing of the app's scheme; the app evaluates the light
    // and dark choice for dark before storing it.
    EXPECT_EQ(app->config()._conditional_state.theme, config::ConditionalState::Theme::dark);
}

TEST_F(AppFixture, AppScopedBindingActions) {
    using input::ActionTag;
    EXPECT_EQ(appActionFor(ActionTag::open_config), AppAction::open_config);
    EXPECT_EQ(appActionFor(ActionTag::quit), AppAction::quit);
    EXPECT_EQ(appActionFor(ActionTag::reload_config), AppAction::reload_config);
    EXPECT_EQ(appActionFor(ActionTag::copy_to_clipboard), std::nullopt);  // a surface's

    // These two report false and send nothing, so the list of host actions below starts with
    // open_config.
    EXPECT_FALSE(app->performAppAction(AppAction::unbind, 0));
    EXPECT_FALSE(app->performAppAction(AppAction::ignore, 0));
    EXPECT_TRUE(app->performAppAction(AppAction::open_config, 3));
    EXPECT_TRUE(app->performAppAction(AppAction::reload_config, 0));
    EXPECT_TRUE(app->performAppAction(AppAction::redo, 0));
    ASSERT_THAT(host.tags(),
                ElementsAre(QUORREL_ACTION_OPEN_CONFIG, QUORREL_ACTION_RELOAD_CONFIG, QUORREL_ACTION_REDO));
    // The parameter was 3 and arrives as 1.
    EXPECT_EQ(host.sent[0].action.action.open_config.flag, 1u);
    // A reload asked for by a binding is a full one, unlike the soft reload after a scheme change.
    EXPECT_FALSE(host.sent[1].action.action.reload_config.soft);
}
