#pragma once

// What the store needs of the conversation engine: it creates, calls and clears the chat
// session through this; the engine's session (a layer above) implements it.

#include <QCoroTask>
#include <QPointer>
#include <QUuid>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Blocked.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/HistoryHit.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class Preferences;
class TolvaneStore;

// The find of a conversation, as far as the store opens, fills and closes it.
class ConversationFindBase {
public:
    virtual ~ConversationFindBase() = default;
    virtual void show() {}
    virtual void close() {}
    virtual void setQuery(std::string /*query*/) {}
    // Searching earlier history (the find bar's own search) rather than the loaded events.
    virtual bool earlier() const { return false; }
};

// The conversation of the unit the chat pane shows.
class ChatSessionBase {
public:
    ChatSessionBase(Preferences& draftPreferences, bool durableDrafts)
        : draftPreferences_(draftPreferences), durableDrafts_(durableDrafts) {}
    virtual ~ChatSessionBase() = default;

    ChatSessionBase(const ChatSessionBase&) = delete;
    ChatSessionBase& operator=(const ChatSessionBase&) = delete;

    // Stops following the transcript; replies still in flight are ignored.
    virtual void close() {}
    // Switches the composer to the draft of `target`.
    virtual void selectDraft(const TermTarget& /*target*/, TolvaneStore& /*store*/) {}
    // A target renamed (terminal keys `from` to `to`) keeps its draft and its conversation.
    virtual void renameTarget(const std::string& /*from*/, const std::string& /*to*/) {}
    // Reads the dialog of `target` again into `dialog` and `dialogOutput`.
    virtual QCoro::Task<void> readDialog(TermTarget target, std::optional<Blocked> blocked, TolvaneStore* store);

    // The first message of a new session: kept as the target's composer draft, or delivered
    // once the unit is ready (marking its launch submitted).
    virtual void keepFirstDraft(const std::string& /*text*/, const TermTarget& /*target*/, TolvaneStore& /*store*/) {}
    virtual QCoro::Task<void> sendFirst(TermTarget target, std::string text, QPointer<TolvaneStore> store);
    // Files and pictures dropped on the chat become attachments of the target's draft.
    virtual void attachFiles(const std::vector<std::string>& /*paths*/, const TermTarget& /*target*/,
                             TolvaneStore& /*store*/) {}
    virtual void attachImage(const std::string& /*data*/, const TermTarget& /*target*/, TolvaneStore& /*store*/) {}

    virtual ConversationFindBase& find() { return find_; }
    bool durableDrafts() const { return durableDrafts_; }
    Preferences& draftPreferences() const { return draftPreferences_; }

    // The runtime dialog shown in the chat, with its terminal text and the failure of its read.
    std::optional<Blocked> dialog;
    std::optional<std::string> dialogOutput;
    std::optional<Envelope> dialogFailure;
    // Identifies the current dialog read; a new one makes a read in flight stale.
    QUuid dialogToken = QUuid::createUuid();

    // Closes the dialog shown in the chat.
    virtual void clearDialog() {
        dialogToken = QUuid::createUuid();
        dialog.reset();
        dialogOutput.reset();
        dialogFailure.reset();
    }

private:
    Preferences& draftPreferences_;
    const bool durableDrafts_;
    ConversationFindBase find_;
};

}  // namespace tolvane
