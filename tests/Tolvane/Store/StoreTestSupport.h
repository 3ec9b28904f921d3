/*
 * Lets a store run in a test without processes, streams or real time. StoreFixture hands the fakes
 * to the store through StorePlatform; the store's commands reach FakeRunner, which records them
 * and answers from its reply table or parks them until release(). Status comes in the other way,
 * through the feed's signals or directly through frame(). Script replies before the call that
 * needs them, and run the event loop with settle() or waitFor() after releasing a command or
 * advancing the clock.
 */
#pragma once

// Fakes around the store: a scripted runner, a feed the test drives, a badge and a
// notification center that record, and a clock that moves only when told.

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Store/TolvaneStore.h"
#include "support/ManualFeedClock.h"

namespace tolvane::testing {

// Without an argument the envelope has no data at all, which is also what an unscripted command
// gets.
inline Envelope ok(std::optional<JSONValue> data = std::nullopt) {
    Envelope envelope;
    envelope.schema = "tolvane/v1";
    envelope.ok = true;
    envelope.data = std::move(data);
    return envelope;
}

// An empty message or hint is stored as absent, not as an empty string, so failure("x") lets a
// test reach the fallbacks for a missing message.
inline Envelope failure(std::string code, std::string message = "", std::string hint = "") {
    Envelope envelope;
    envelope.ok = false;
    envelope.error = CLIError{"user", std::move(code), message.empty() ? std::nullopt : std::optional(message),
                              hint.empty() ? std::nullopt : std::optional(hint), std::nullopt};
    return envelope;
}

// Precondition: the text is valid JSON, since the parse result is dereferenced directly.
inline JSONValue json(std::string_view text) { return *JSONValue::parse(text); }

// Builds the keys for replies, held and waiting. Words are not quoted, and an empty word after
// others still adds its space: {"--provider", ""} gives "--provider ".
inline std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

// Answers by the joined words; unknown commands succeed with no data. A held command waits
// until the test releases it.
class FakeRunner final : public CLIRunner {
public:
    // Host and timeout are recorded here but are not part of the reply key, so a test that cares
    // about them must look at the call.
    struct Call {
        std::vector<std::string> words;
        std::optional<std::string> host;
        std::optional<double> timeout;
        std::optional<std::string> input;  // what went to standard input
    };

    std::optional<std::string> runnerPath = "/fake/tolvane";
    std::map<std::string, Envelope> replies;
    std::vector<Call> calls;
    std::vector<std::string> inputs;  // what runInput wrote to standard input, in order
    std::vector<std::pair<std::vector<std::string>, std::string>> detached;
    std::optional<Envelope> detachReply;  // what a detached launch answers; success when unset
    // Commands to park, by joined words. release() does not remove them, so the same command is
    // parked again the next time.
    std::set<std::string> held;
    // One promise per joined command, so a held command can be in flight only once at a time.
    std::map<std::string, std::shared_ptr<QPromise<Envelope>>> waiting;

    std::optional<std::string> path() const override { return runnerPath; }

    // In the order issued, including commands that are still held, because a call is recorded
    // before it is answered.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& call : calls) out.push_back(joined(call.words));
        return out;
    }

    // The command must already be waiting, or at() throws. The entry is removed before the promise
    // finishes, so a repeat of the command gets its own. The caller's coroutine resumes through
    // the event loop, not inside this call.
    void release(const std::string& command, Envelope reply) {
        auto promise = waiting.at(command);
        waiting.erase(command);
        promise->addResult(std::move(reply));
        promise->finish();
    }

private:
    // The scripted reply for a command, or a wait until the test releases a held one.
    QCoro::Task<Envelope> answer(std::string key) {
        // Checked before the reply table: a held command ignores its scripted reply and gets the
        // one passed to release().
        if (held.contains(key)) {
            auto promise = std::make_shared<QPromise<Envelope>>();
            promise->start();
            // Stored before the await, which hands control back to the test that will look the
            // promise up.
            waiting[key] = promise;
            QFuture<Envelope> future = promise->future();
            co_return co_await future;
        }
        auto reply = replies.find(key);
        // A mistyped key shows up as a success without data, not as an error.
        co_return reply == replies.end() ? ok() : reply->second;
    }

protected:
    QCoro::Task<Envelope> runCommand(std::vector<std::string> words, std::optional<std::string> host,
                                     std::optional<double> timeout) override {
        calls.push_back({words, host, timeout});
        return answer(joined(words));
    }
    QCoro::Task<Envelope> runCommandInput(std::vector<std::string> words, std::optional<std::string> host,
                                          std::string input) override {
        // Copied here first, because the next statement moves the input into the call record.
        inputs.push_back(input);
        calls.push_back({words, host, std::nullopt, std::move(input)});
        return answer(joined(words));
    }
    Envelope spawnCommandDetached(const std::vector<std::string>& words, const std::optional<std::string>&,
                                  const std::string& log) override {
        // Detached launches are kept apart from calls, so they do not appear in commands(); the
        // host is dropped.
        detached.emplace_back(words, log);
        return detachReply.value_or(ok());
    }
};

// The test speaks for the stream by emitting the feed's signals.
class FakeFeed final : public StatusFeed {
public:
    std::vector<std::string> calls;
    void start(int interval) override { calls.push_back("start " + std::to_string(interval)); }
    void stop() override { calls.push_back("stop"); }
    void restart() override { calls.push_back("restart"); }
    void refresh() override { calls.push_back("refresh"); }
    void setInterval(int interval) override { calls.push_back("interval " + std::to_string(interval)); }
};

class FakeBadge final : public DockBadge {
public:
    std::vector<std::optional<std::string>> labels;
    void setLabel(std::optional<std::string> label) override { labels.push_back(std::move(label)); }
};

class FakeCenter final : public NotificationCenter {
public:
    struct Posted {
        std::string id, title, body;
        NotificationLevel level;
    };
    // A test may change this before the store asks; requestAuthorization() counts the request but
    // leaves it as it is.
    AuthorizationStatus status = AuthorizationStatus::authorized;
    std::vector<Posted> posted;
    int requests = 0;
    int settingsOpened = 0;
    void settings(std::function<void(AuthorizationStatus)> answer) override { answer(status); }
    void requestAuthorization(std::function<void()> done) override {
        ++requests;
        done();
    }
    void add(const std::string& id, const std::string& title, const std::string& body, NotificationLevel level,
             std::function<void(std::optional<std::string>)> done) override {
        posted.push_back({id, title, body, level});
        // Calls back before add() returns, so no event loop is needed for the answer.
        done(std::nullopt);
    }
    void openSettings() override { ++settingsOpened; }
};

// A store over fakes, in the state a launch leaves it in when the test wants one.
struct StoreFixture {
    std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
    std::shared_ptr<ManualFeedClock> clock = std::make_shared<ManualFeedClock>();
    std::shared_ptr<FakeBadge> badge = std::make_shared<FakeBadge>();
    Environment env;
    // Raw pointers that are valid only as long as the store keeps the feed.
    std::vector<FakeFeed*> feeds;  // owned by the store
    int activations = 0;
    std::function<void()> endCalls;  // what quitting does to the calls in flight
    MemoryPreferences preferences;
    // Declared last so that it is destroyed first, while the preferences and the fakes it uses
    // still exist.
    std::unique_ptr<TolvaneStore> store;

    explicit StoreFixture(Environment storeEnv = {}) { make(std::move(storeEnv)); }

    // The platform callbacks capture this fixture, so it must stay in place while the store lives.
    // Calling make() again replaces the store but keeps runner, clock, preferences and counters.
    void make(Environment storeEnv) {
        StorePlatform platform;
        platform.clock = clock;
        platform.badge = badge;
        // Read from env at each request, separately from the environment passed once to the
        // store's constructor.
        platform.environment = [this] { return env; };
        platform.activate = [this] { ++activations; };
        platform.endCalls = [this] {
            // Looked up when called, so a test can set endCalls after the store exists.
            if (endCalls) endCalls();
        };
        platform.feeds = [this](std::optional<std::string>,
                                std::optional<std::filesystem::path>) -> std::unique_ptr<StatusFeed> {
            auto feed = std::make_unique<FakeFeed>();
            feeds.push_back(feed.get());
            return feed;
        };
        store = std::make_unique<TolvaneStore>(std::move(storeEnv), runner, preferences, platform);
    }

    // A successful launch with a started feed, reported up.
    void launch() {
        runner->replies["version"] = ok(json(R"({"version":"1.2.0","schema":"tolvane/v1"})"));
        QCoro::waitFor(store->launch());
        // The fake feed emits nothing by itself, so the up signal is given by hand once the launch
        // has created the feed.
        Q_EMIT feed().upChanged(true);
        // Clears only the runner's calls. The feed keeps its "start" entry, which tests comparing
        // feed calls must expect or clear.
        runner->calls.clear();
    }
    // The feed made last; the store must have asked for one before this is used.
    FakeFeed& feed() { return *feeds.back(); }

    // Bypasses the feed, so it also works on a store that was not launched. The status must parse
    // as a HostStatus.
    void frame(const std::string& host, std::string_view status) {
        store->apply(FeedLine{FeedLine::Host{host, *parseJSON<HostStatus>(status), std::nullopt}});
    }
    void settle() {
        // Several passes, because handling one event can post the next. The number is fixed, so a
        // longer chain would not be finished.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
};

}  // namespace tolvane::testing
