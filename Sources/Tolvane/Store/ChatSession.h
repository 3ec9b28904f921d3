#pragma once

// The parts of the conversation engine that the store creates, calls and clears. The engine
// itself builds on this: it follows a transcript, keeps drafts and reads dialogs.

#include <QCoroTask>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/Model/Blocked.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class Preferences;
class TolvaneStore;

// A hit of the search across conversations.
struct HistoryHit {
    std::string host;
    std::string unit;
    std::string session_id;
    std::string event_id;
    std::string snippet;
    std::optional<double> ts;
    std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> ranges;
    bool operator==(const HistoryHit&) const = default;
};

// The find bar of a conversation.
class ConversationFind {
public:
    virtual ~ConversationFind() = default;
    virtual void close() {}
};

// The conversation of the unit the chat pane shows.
class ChatSession {
public:
    ChatSession(Preferences& draftPreferences, bool durableDrafts)
        : draftPreferences_(draftPreferences), durableDrafts_(durableDrafts) {}
    virtual ~ChatSession() = default;

    ChatSession(const ChatSession&) = delete;
    ChatSession& operator=(const ChatSession&) = delete;

    // Stops following the transcript; replies still in flight are ignored.
    virtual void close() {}
    // Switches the composer to the draft of `target`.
    virtual void selectDraft(const TermTarget& /*target*/, TolvaneStore& /*store*/) {}
    // Reads the dialog of `target` again into `dialog` and `dialogOutput`.
    virtual QCoro::Task<void> readDialog(TermTarget target, std::optional<Blocked> blocked, TolvaneStore* store);

    ConversationFind& find() { return find_; }
    bool durableDrafts() const { return durableDrafts_; }
    Preferences& draftPreferences() const { return draftPreferences_; }

    // The runtime dialog shown in the chat, with its terminal text and the failure of its read.
    std::optional<Blocked> dialog;
    std::optional<std::string> dialogOutput;
    std::optional<Envelope> dialogFailure;
    // Identifies the current dialog read; a new one makes a read in flight stale.
    QUuid dialogToken = QUuid::createUuid();

    // Closes the dialog shown in the chat.
    void clearDialog() {
        dialogToken = QUuid::createUuid();
        dialog.reset();
        dialogOutput.reset();
        dialogFailure.reset();
    }

private:
    Preferences& draftPreferences_;
    const bool durableDrafts_;
    ConversationFind find_;
};

}  // namespace tolvane
