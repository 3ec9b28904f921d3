/*
 * Builds a chat session on top of the store's fakes and replaces its transcript follower with one
 * that only records what happens to it. The session asks the fixture's factory for a stream; the
 * fixture keeps that stream's state, and deliver() passes lines to the stored handler as a real
 * follower would. Tests call open() before deliver().
 */
#pragma once

// A chat session over the store's fakes, with a transcript follower the test feeds by hand.

#include <QCoroTask>

#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane::testing {

// What the test sees of one follower; it outlives the follower the session drops.
struct StreamState {
    TermTarget target;
    TranscriptStream::Handler handler;
    bool started = false;
    bool stopped = false;
};

// Owned by the session, while its state is shared with the fixture. That is how a test can still
// see the stopped flag after the session has destroyed the stream.
struct FakeStream final : TranscriptStream {
    std::shared_ptr<StreamState> state;
    void start() override { state->started = true; }
    void stop() override { state->stopped = true; }
};

inline TranscriptLine eventLine(const std::string& id, std::string text = "t") {
    TranscriptEvent e;
    e.id = id;
    e.text = std::move(text);
    return {TranscriptLine::Event{std::move(e)}};
}

inline TranscriptLine pageLine(std::vector<std::string> ids, std::optional<std::string> reason = std::nullopt) {
    TranscriptPage page;
    page.session_id = "s1";
    page.reason = std::move(reason);
    // Makes the optional list present, so pageLine({}) is a page with zero events and not a page
    // without a list.
    page.events.emplace();
    for (auto& id : ids) {
        TranscriptEvent e;
        e.id = std::move(id);
        page.events->push_back(std::move(e));
    }
    return {TranscriptLine::Page{std::move(page)}};
}

struct ChatFixture : StoreFixture {
    std::vector<std::shared_ptr<StreamState>> streams;
    std::shared_ptr<ChatSession> chat;
    TermTarget target{"h", "u", "u", false};

    explicit ChatFixture(bool durable = true) {
        // The factory captures this fixture by pointer, so the fixture must stay at its address
        // while the session can still open streams.
        chat = std::make_shared<ChatSession>(
            preferences, durable, [this](std::string, TermTarget t, TranscriptStream::Handler handler) {
                auto stream = std::make_unique<FakeStream>();
                stream->state = std::make_shared<StreamState>(StreamState{std::move(t), std::move(handler)});
                streams.push_back(stream->state);
                return std::unique_ptr<TranscriptStream>(std::move(stream));
            });
        store->setChat(chat);
        launch();
        // Lists a second unit "v" so that tests can switch away from "u". The session id is the
        // one pageLine() uses.
        frame("h", R"({"units":[{"name":"u","session_id":"s1","runtime":"claude","dir":"/w"},{"name":"v"}]})");
        store->openTerminal("h", "u");
    }

    QPointer<TolvaneStore> storePointer() { return QPointer<TolvaneStore>(store.get()); }
    void open() {
        QCoro::waitFor(chat->open(target, storePointer()));
        settle();
    }
    // Gives the most recently created stream; calling it before any stream exists is undefined.
    StreamState& stream() { return *streams.back(); }
    void deliver(std::vector<TranscriptLine> lines) {
        stream().handler(std::move(lines));
        settle();
    }
};

}  // namespace tolvane::testing
