#pragma once

// The composer drafts of every target the chat has shown, keyed by the target's identity and,
// when durable, kept in the user defaults across restarts.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/MessageQueue.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

class Preferences;

struct ConversationDraft {
    static constexpr bool requiredFailsRecord = true;

    std::string text;
    std::optional<std::string> session;
    std::int64_t slashSelection = 0;
    std::optional<std::string> slashDismissed;
    std::optional<Envelope> failure;
    std::vector<std::string> command;
    std::optional<std::vector<std::string>> deliveredIDs;
    std::optional<std::vector<DraftAttachment>> attachments;
    std::optional<Envelope> attachmentFailure;
    std::optional<std::vector<std::string>> attachmentCommand;
};
TOLVANE_RECORD(ConversationDraft, text, session, slashSelection, slashDismissed, failure, command, deliveredIDs,
               attachments, attachmentFailure, attachmentCommand)
TOLVANE_RECORD_EXTERN(ConversationDraft)

class ConversationDrafts {
public:
    using Draft = ConversationDraft;
    static constexpr const char* key = "conversationDrafts.v1";

    explicit ConversationDrafts(Preferences& defaults) : defaults_(defaults) {}

    Draft get(const std::string& key) const;
    void put(Draft draft, const std::string& key);
    // The draft of `from` becomes that of `to` (a renamed target).
    void rename(const std::string& from, const std::string& to);
    // Durable drafts are read once when switched on and written on every put.
    void configure(bool durable);
    bool durable() const { return durable_; }

    // The stored text: one object of drafts by target identity. Reading is lenient per draft:
    // an unreadable draft is dropped, the others stay.
    static std::map<std::string, Draft> decode(std::string_view text);
    static std::optional<std::string> encode(const std::map<std::string, Draft>& drafts);

private:
    Preferences& defaults_;
    std::map<std::string, Draft> values_;
    bool durable_ = false;
};

}  // namespace tolvane
