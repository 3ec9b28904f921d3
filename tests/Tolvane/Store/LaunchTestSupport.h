/*
 * Builds the common starting point for launch tests on top of StoreFixture. A launch hands its
 * text and files to RecordingChat, while terminal pastes and focus requests arrive through the
 * shared notification object and are collected in the fixture.
 */
#pragma once

// A store with a local and a remote host, a chat session that records what the launch hands
// it, and the application notifications counted.

#include <QObject>

#include "StoreTestSupport.h"
#include "Tolvane/Keyboard/ShellNotifications.h"

namespace tolvane::testing {

class RecordingChat final : public ChatSessionBase {
public:
    using ChatSessionBase::ChatSessionBase;
    // The target is stored as its id, so tests can compare plain strings.
    std::vector<std::pair<std::string, std::string>> kept, sent;  // text, target key
    std::vector<std::vector<std::string>> attached;
    void keepFirstDraft(const std::string& text, const TermTarget& target, TolvaneStore&) override {
        kept.emplace_back(text, target.id());
    }
    QCoro::Task<void> sendFirst(TermTarget target, std::string text, QPointer<TolvaneStore>) override {
        sent.emplace_back(text, target.id());
        // Makes the body a coroutine; it never suspends, so a caller does not have to wait for the
        // send.
        co_return;
    }
    void attachFiles(const std::vector<std::string>& paths, const TermTarget&, TolvaneStore&) override {
        attached.push_back(paths);
    }
};

struct LaunchFixture : StoreFixture {
    std::shared_ptr<RecordingChat> chat;
    std::vector<QString> pasted;
    int focused = 0;
    // Serves as context for the connections below: when it is destroyed they end, so the shared
    // object cannot call back into a fixture that is gone.
    QObject listener;

    explicit LaunchFixture(Environment env = {}) : StoreFixture(std::move(env)) {
        chat = std::make_shared<RecordingChat>(preferences, false);
        store->setChat(chat);
        // The parse results are dereferenced unchecked, so these texts must stay valid. "far" has
        // no "local" member.
        store->setInventory({*parseJSON<InventoryHost>(R"({"id":"mac","label":"Studio","local":true})"),
                             *parseJSON<InventoryHost>(R"({"id":"far","label":"Far box"})")});
        auto& center = ShellNotifications::shared();
        QObject::connect(&center, &ShellNotifications::tolvanePasteTerminal, &listener,
                         [this](const QString& text) { pasted.push_back(text); });
        QObject::connect(&center, &ShellNotifications::tolvaneFocusTerminal, &listener, [this] { ++focused; });
        // Only "mac" reports runtimes, and only claude is marked as logged in.
        runner->replies["models ls --all"] = ok(json(
            R"({"hosts":[{"id":"mac","runtimes":{"codex":{"installed":true},"claude":{"installed":true,"logged_in":true}}}]})"));
    }

    // The launch's resolution finished (the fake runner answers at once unless held).
    void resolve(const std::shared_ptr<SessionLaunch>& launch) {
        settle();
        // A failure here ends only this helper; the calling test carries on.
        ASSERT_TRUE(launch->resolution && launch->resolution->done);
    }
};

}  // namespace tolvane::testing
