#pragma once

// The notices of a chat above its composer, and the read-only footer's texts, as plain values
// built from the chat session; the views only draw them.

#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Model/Decision.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class ChatSession;

// One error block: message, hint and the command line to copy.
struct NoticeBlock {
    std::string message;
    std::optional<std::string> hint;
    std::string command;
    bool retry = true;  // false when running it again cannot help (a refused name)
    bool operator==(const NoticeBlock&) const = default;
};

struct ChatNotice {
    enum class Kind {
        commands,
        decision,
        dialog,
        dialogFailure,
        interrupt,
        queue,
        send,
        attachment,
        unavailable,
        failure,
        ended
    };
    Kind kind;
    NoticeBlock block;                 // failures only
    std::optional<Decision> decision;  // decision cards
    std::string host;                  // decision cards
    bool current = false;              // decision cards
    bool operator==(const ChatNotice&) const = default;
};

namespace ChatNoticesModel {

// The texts of a failure envelope, with defaults where it has none.
NoticeBlock block(const std::optional<Envelope>& failure, const std::string& message,
                  const std::optional<std::string>& hint, const std::vector<std::string>& args,
                  const std::string& host);
// Every notice in its order; `slashOpen` hides the command-list failure the popup shows.
std::vector<ChatNotice> notices(const ChatSession& chat, const TermTarget& term,
                                const std::vector<std::pair<std::string, Decision>>& proposals, bool slashOpen);
// The conversation's notice and the repair row follow a failed or unavailable stream.
bool showsRepair(const ChatNotice& notice);

// A unit whose run is over: a finished activity or a result with members.
bool finished(const std::optional<Unit>& unit);
// A programmatic agent conversation that the operator may take over.
bool canTakeOver(const std::optional<Unit>& unit);
std::string footerStatus(const std::optional<Unit>& unit);
// Row 1 of the footer: the stream's problem (an error block or "Conversation disconnected").
std::optional<ChatNotice> footerProblem(const ChatSession& chat, const TermTarget& term);

}  // namespace ChatNoticesModel
}  // namespace tolvane
