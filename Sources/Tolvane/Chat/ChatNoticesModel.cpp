/*
 * Turns the state of a chat session into plain ChatNotice values that views can compare and draw.
 * notices() goes through the session's sources in one fixed order, and each failed request passes
 * through block(), which lets the envelope's own texts win over the defaults given by the caller.
 * footerProblem() picks at most one problem of the stream; notices() puts it last, and it can also
 * be asked for alone. The unit predicates build on finished(), so the footer text and the
 * take-over rule agree on when a run is over.
 */
#include "Tolvane/Chat/ChatNoticesModel.h"

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Chat/ChatPaneModel.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Store/UnitRoles.h"

namespace tolvane::ChatNoticesModel {

namespace {

ChatNotice failureNotice(ChatNotice::Kind kind, NoticeBlock block) {
    ChatNotice n{kind, std::move(block), std::nullopt, {}, false};
    return n;
}

}  // namespace

NoticeBlock block(const std::optional<Envelope>& failure, const std::string& message,
                  const std::optional<std::string>& hint, const std::vector<std::string>& args,
                  const std::string& host) {
    NoticeBlock b;
    // Null when there is no envelope or it carries no error. Message and hint then fall back
    // separately: an error with a message but no hint keeps its message and gets the default hint.
    const CLIError* error = failure && failure->error ? &*failure->error : nullptr;
    b.message = error && error->message ? *error->message : message;
    b.hint = error && error->hint ? error->hint : hint;
    b.command = ChatPaneModel::commandLine(args, host);
    b.retry = !Envelopes::refusedName(failure);
    return b;
}

std::vector<ChatNotice> notices(const ChatSession& chat, const TermTarget& term,
                                const std::vector<std::pair<std::string, Decision>>& proposals, bool slashOpen) {
    using K = ChatNotice::Kind;
    // The accessor needs a non-const session; below, the command list is only asked for its
    // failure.
    auto& commands = const_cast<ChatSession&>(chat).composerCommands();
    const auto& host = term.host;
    std::vector<ChatNotice> out;
    // With the draft "/re" and the popup closed the failure is listed here; with the draft "hello"
    // it is left out, since no command is being typed.
    if (chat.draft().starts_with("/") && !slashOpen && commands.failure()) {
        out.push_back(failureNotice(
            K::commands, block(commands.failure(), "Could not load commands", "Check the host connection and retry.",
                               CLICommands::shown(CLICommands::unitCommands(term.target, true)), host)));
    }
    // Just the first proposal can be current, and an open dialog takes that place from it. With
    // proposals A and B and no dialog, A is current; with a dialog, neither is.
    const std::optional<std::string> firstID = proposals.empty() ? std::nullopt : proposals.front().second.id;
    for (const auto& [h, d] : proposals) {
        ChatNotice n{K::decision, {}, d, h, d.id == firstID && !chat.dialog};
        out.push_back(std::move(n));
    }
    // The notice holds the host but nothing of the dialog itself, so two lists compare equal
    // although the dialog's content changed between them.
    if (chat.dialog) out.push_back({K::dialog, {}, std::nullopt, host, false});
    if (chat.dialogFailure) {
        out.push_back(failureNotice(K::dialogFailure,
                                    block(chat.dialogFailure, "Could not read dialog", "Open Terminal to answer there.",
                                          CLICommands::shown(CLICommands::dialog(term.target)), host)));
    }
    if (chat.interruptFailure()) {
        out.push_back(failureNotice(
            K::interrupt,
            block(chat.interruptFailure(), "Could not interrupt turn", "Open Terminal to check the current turn.",
                  CLICommands::shown(CLICommands::unitVerb("interrupt", term.target)), host)));
    }
    if (chat.queueFailure()) {
        out.push_back(failureNotice(K::queue, block(chat.queueFailure(), "Could not change queue",
                                                    "Reload the queue and try again.", chat.queueCommand(), host)));
    }
    if (chat.sendFailure()) {
        out.push_back(failureNotice(K::send, block(chat.sendFailure(), "Message was not sent",
                                                   "Your draft is preserved. Try again when the unit is ready.",
                                                   chat.failedSendCommand(), host)));
    }
    if (chat.attachmentFailure()) {
        out.push_back(failureNotice(K::attachment, block(chat.attachmentFailure(), "Attachment failed", std::nullopt,
                                                         chat.attachmentCommand(), host)));
    }
    // footerProblem() gives a failure without a default hint. Its block is built again here to add
    // one, while the unavailable and ended notices pass through unchanged.
    if (auto problem = footerProblem(chat, term)) {
        if (problem->kind == K::failure) {
            problem->block = block(chat.failure(), "Could not load conversation",
                                   "Check the host connection and try again.", chat.command(), host);
        }
        out.push_back(std::move(*problem));
    }
    return out;
}

bool showsRepair(const ChatNotice& notice) {
    return notice.kind == ChatNotice::Kind::unavailable || notice.kind == ChatNotice::Kind::failure;
}

// A missing unit is not finished. Without a final activity the result decides: "working" with an
// empty object is still running, "working" with an object that has members is over, and a result
// that is not an object does not count.
bool finished(const std::optional<Unit>& unit) {
    if (!unit) return false;
    const auto activity = unit->activity.value_or("");
    if (activity == "done" || activity == "failed" || activity == "stopped") return true;
    return unit->result && unit->result->asObject() && !unit->result->asObject()->empty();
}

bool canTakeOver(const std::optional<Unit>& unit) {
    return unit && UnitRoles::isProgrammatic(*unit) && !UnitRoles::isCommand(*unit) && !finished(unit);
}

std::string footerStatus(const std::optional<Unit>& unit) {
    return finished(unit) ? "Finished conversation · read only" : "Agent conversation · read only";
}

std::optional<ChatNotice> footerProblem(const ChatSession& chat, const TermTarget& term) {
    using K = ChatNotice::Kind;
    // The order sets the precedence: a session that is both failed and ended reports the failure,
    // as the first match returns.
    if (chat.unavailable()) {
        NoticeBlock b{"Chat unavailable", chat.unavailable(), ChatPaneModel::commandLine(chat.command(), term.host)};
        return failureNotice(K::unavailable, std::move(b));
    }
    if (chat.failure()) {
        return failureNotice(
            K::failure, block(chat.failure(), "Could not load conversation", std::nullopt, chat.command(), term.host));
    }
    if (chat.ended()) return failureNotice(K::ended, {});
    return std::nullopt;
}

}  // namespace tolvane::ChatNoticesModel
