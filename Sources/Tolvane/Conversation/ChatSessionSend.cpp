// Sending from the composer, the first message of a new session, interrupting a turn and
// editing the message queue.

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Conversation/ConversationUnits.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// An empty string counts as blank too, since the search then finds nothing.
bool blankText(const std::string& text) { return text.find_first_not_of(" \t\n\r\v\f") == std::string::npos; }

std::optional<std::string> resultOf(const Envelope& reply) {
    if (!reply.data) return std::nullopt;
    const auto* result = reply.data->member("result");
    return result && result->asString() ? std::optional(*result->asString()) : std::nullopt;
}

std::optional<MessageQueue> queueOf(const Envelope& reply) {
    return reply.data ? reply.data->decode<MessageQueue>() : std::nullopt;
}

// A missing queue or revision counts as 0, so with no queue held any non-negative revision is
// accepted.
std::int64_t revisionOf(const std::optional<MessageQueue>& queue) {
    return queue && queue->revision ? *queue->revision : 0;
}

using ConversationUnits::launchOf;

// Once submitted, a launch counts as starting only while awaitingFirst() holds.
void markSubmitted(TolvaneStore& store, const std::string& key) {
    if (const auto launch = launchOf(store, key)) {
        launch->markSubmitted();
        store.setSession(key, launch);
    }
}

// A unit without an entry is in chat mode.
bool terminalMode(const TolvaneStore& store, const std::string& key) {
    const auto mode = store.terminalModes().find(key);
    return mode != store.terminalModes().end() && mode->second;
}

// "send", the unit, "--text", the text, the attachments, then "--draft" or "--queue". The unit
// is the only outside word that could read as an option; the text and paths are option values.
std::expected<std::vector<std::string>, Envelope> sendWords(const std::string& unit, const std::string& text,
                                                            const std::vector<DraftAttachment>& attachments,
                                                            bool terminal) {
    CommandLine line{"send"};
    line.name(unit).option("--text", text);
    for (const auto& attachment : attachments) {
        if (!attachment.lineStart) {
            line.option("--attach", attachment.path);
        } else {
            // Written as path:start:end. A single line repeats its number: "a.txt" with start 5
            // and no end gives "a.txt:5:5".
            line.option("--attach-range", attachment.path + ":" + std::to_string(*attachment.lineStart) + ":" +
                                              std::to_string(attachment.lineEnd.value_or(*attachment.lineStart)));
        }
    }
    line.add(terminal ? "--draft" : "--queue");
    return line.words();
}

}  // namespace

// ---- Composer send ----

void ChatSession::send(const TermTarget& given, TolvaneStore& store) {
    // The target often lives in the view that sends; a terminal command switches that view
    // away and deletes it, so everything the send needs is copied before anything changes.
    const TermTarget target = given;
    const std::string key = target.id();
    // draft_ belongs to draftTarget_, so a different target would send someone else's text. A
    // search hit on screen, a page still loading or a send under way refuses as well.
    if (!store.canCompose(target) || store.historyHit() || contextSession_ || draftTarget_ != key || loading_ ||
        sending_) {
        return;
    }
    if (!store.chatVisible() || !ConversationUnits::shown(store, key)) return;
    if (const auto launch = launchOf(store, key); launch && launch->busy) return;
    // Attachments alone are enough to send; blank text without any isn't.
    if (blankText(draft_) && draftAttachments_.empty()) return;
    // A slash draft waits until the command list is loaded for this very target. Without it, a
    // command could go out as plain text or be matched against another target's list.
    if (draft_.starts_with("/") &&
        (!composerCommands_.ready() || composerCommands_.identity() != ComposerCommands::identity(target, store))) {
        return;
    }
    const auto command = ComposerMatch::command(draft_, composerCommands_.rows());
    if (command && command->behavior == "unsupported") return;
    // Replaces the slash and the name with the command's invocation and keeps what follows. For
    // the name "plan" and the draft "/plan now", substr(5) leaves " now".
    std::string text = command ? command->invocation + draft_.substr(command->name.size() + 1) : draft_;

    // The draft as typed, not the rewritten text, because it is later compared with the draft to
    // see whether the operator went on typing.
    std::string atSend = draft_;
    std::vector<DraftAttachment> sent = draftAttachments_;
    markSubmitted(store, key);
    // Raised before the task starts, so a second send triggered by any change below is refused.
    setSending(true);
    if (command && command->behavior == "terminal") store.setTerminalMode(key, true);
    // The returned task isn't kept; a QCoro task goes on running without its handle. It gets
    // copies of everything it needs, as both the view and the draft may change meanwhile.
    sendTask(target, std::move(text), std::move(atSend), std::move(sent), command, QPointer<TolvaneStore>(&store));
}

// Hands the message to the CLI, records the outcome in the stored draft, then updates the composer
// if it is still on this target.
QCoro::Task<void> ChatSession::sendTask(TermTarget target, std::string text, std::string atSend,
                                        std::vector<DraftAttachment> sent, std::optional<ComposerCommand> command,
                                        QPointer<TolvaneStore> store) {
    QPointer<ChatSession> self(this);
    const std::string key = target.id();
    const bool terminal = command && command->behavior == "terminal";
    const auto words = sendWords(target.target, text, sent, terminal);
    Envelope reply = words ? Envelope{} : words.error();
    // If the words couldn't be built, a short form stands in, so the failure still has a command
    // to show.
    const std::vector<std::string> argv = words ? *words : std::vector<std::string>{"send", target.target};
    // Files take longer to hand over than text.
    const double limit = sent.empty() ? 30.0 : 660.0;
    if (words && store) reply = co_await store->cli()->run(*words, target.host, limit);
    if (!self) co_return;
    // Cleared before the draft target is checked, otherwise switching targets during a send would
    // leave the composer blocked.
    setSending(false);
    if (store) ConversationUnits::refreshFeed(*store);
    const bool ok = reply.ok == true;

    // The stored draft learns the outcome even when the composer has moved on.
    auto stored = drafts_.get(key);
    if (ok) {
        // Clears the stored draft if it is still what was sent. Text extended from "hi" to "hi
        // there" during the send stays, at the price of repeating the sent part.
        if (stored.text == atSend && stored.attachments.value_or(std::vector<DraftAttachment>{}) == sent) {
            stored.text.clear();
            stored.attachments = std::vector<DraftAttachment>{};
            stored.slashSelection = 0;
            stored.slashDismissed.reset();
        }
        // The old failure goes even when newer text is kept, because the send itself succeeded.
        stored.failure.reset();
        stored.command.clear();
        stored.attachmentFailure.reset();
        stored.attachmentCommand = std::vector<std::string>{};
    } else {
        stored.failure = reply;
        stored.command = argv;
    }
    drafts_.put(std::move(stored), key);

    // The composer shows another target now. The outcome is already in the stored draft, so the
    // visible fields must not be touched.
    if (draftTarget_ != key) co_return;
    if (!ok) {
        setFailedSendCommand(argv);
        setFailedSendTargetID(key);
        setSendFailure(reply);
        co_return;
    }
    setFailedSendCommand({});
    setFailedSendTargetID(std::nullopt);
    setSendFailure(std::nullopt);
    setAttachmentFailure(std::nullopt);
    // The same comparison for the live composer, so typing done during the send survives.
    if (draft_ == atSend && draftAttachments_ == sent) {
        setDraftAttachments({});
        setDraft("");
    }
    if (!store || !ConversationUnits::shown(*store, key)) co_return;
    // The message is waiting in the unit's queue, so the list is read to show it without waiting
    // for the unit's own report.
    if (resultOf(reply) == "queued") {
        const auto ls = CLICommands::queueList(target.target);
        // g++ 12 frees the awaited reply early when co_await stands inside a conditional expression.
        Envelope queued = ls ? Envelope{} : ls.error();
        if (ls) queued = co_await store->cli()->run(*ls, target.host);
        // Everything is checked again, because this second wait allows another switch.
        if (!self || !store || draftTarget_ != key || !ConversationUnits::shown(*store, key)) co_return;
        if (queued.ok == true) {
            // A slower, older answer must not replace a newer queue: with revision 7 held, 6 is
            // ignored, while 7 or 8 is taken.
            if (auto queue = queueOf(queued); queue && queue->revision.value_or(0) >= revisionOf(queueOverride_)) {
                setQueueOverride(std::move(queue));
            }
        } else {
            setQueueFailure(queued);
            setQueueCommand(CLICommands::shown(ls));
        }
    }
    co_await openAfterSend(target, store);
}

QCoro::Task<void> ChatSession::openAfterSend(TermTarget target, QPointer<TolvaneStore> store) {
    // An existing stream will bring the new message by itself. A hidden chat or a unit in terminal
    // mode has nothing to follow.
    if (!store || stream_ || !store->chatVisible() || terminalMode(*store, target.id())) co_return;
    co_await open(target, store);
}

// ---- First message ----

void ChatSession::keepFirstDraft(const std::string& text, const TermTarget& target, TolvaneStore& store) {
    // Drafts are kept durably just when the session allows it and the store isn't a mock.
    drafts_.configure(durableDrafts() && !store.mock());
    const std::string key = target.id();
    auto stored = drafts_.get(key);
    // Changes the text alone; the other parts of the stored draft remain.
    stored.text = text;
    drafts_.put(std::move(stored), key);
    if (ConversationUnits::shown(store, key)) {
        selectDraft(target, store);
        setDraft(text);
    }
}

// Sends the opening message of a new session once its unit is ready. On failure the text goes back
// into the draft, so it isn't lost.
QCoro::Task<void> ChatSession::sendFirst(TermTarget target, std::string text, QPointer<TolvaneStore> store) {
    if (!store || store->mock()) co_return;
    QPointer<ChatSession> self(this);
    const std::string key = target.id();
    markSubmitted(*store, key);
    setSending(true);
    CommandLine wait{"wait"};
    wait.name(target.target).option("--until", "ready").option("--timeout", "45");
    const auto waitWords = wait.words();
    // The limit of 50 exceeds the 45 given to the command, which can thus time out by itself
    // first. The result is ignored: the send is tried anyway, and its own reply decides.
    if (waitWords) co_await store->cli()->run(*waitWords, target.host, 50.0);
    if (!self || !store) co_return;
    const auto words = sendWords(target.target, text, {}, false);
    Envelope reply = words ? Envelope{} : words.error();
    const std::vector<std::string> argv = words ? *words : std::vector<std::string>{"send", target.target};
    if (words) reply = co_await store->cli()->run(*words, target.host, 30.0);
    if (!self) co_return;
    setSending(false);
    if (!store) co_return;
    ConversationUnits::refreshFeed(*store);
    const bool ok = reply.ok == true;

    auto stored = drafts_.get(key);
    if (ok) {
        // Text that was changed while waiting is kept.
        if (stored.text == text) stored.text.clear();
        stored.failure.reset();
        stored.command.clear();
    } else {
        // Text typed for this target meanwhile is kept: the first message goes in front of it.
        if (stored.text.empty() || stored.text == text) {
            stored.text = text;
        } else if (!stored.text.starts_with(text)) {
            // With "fix it" as the first message and "add tests" typed since, the draft becomes
            // "fix it", a blank line, then "add tests". A draft that already begins with the
            // message is left alone, so it isn't doubled.
            stored.text = text + "\n\n" + stored.text;
        }
        stored.failure = reply;
        stored.command = argv;
        if (const auto launch = launchOf(*store, key)) {
            // The message is back in the draft, so it no longer counts as pending.
            launch->pendingText.clear();
            store->setSession(key, launch);
        }
    }
    // Copied before the stored draft is moved away; the composer needs the same text below.
    const std::string restored = stored.text;
    drafts_.put(std::move(stored), key);

    if (draftTarget_ == key) {
        if (!ok) {
            // Compared first because each assignment of the draft persists it, equal or not.
            if (draft_ != restored) setDraft(restored);
            setFailedSendCommand(argv);
            setFailedSendTargetID(key);
            setSendFailure(reply);
            co_return;
        }
        if (draft_ == text) setDraft("");
        setSendFailure(std::nullopt);
        // As after an ordinary send, a queued message is shown by reading the list, here without
        // comparing revisions.
        if (const auto ls = CLICommands::queueList(target.target); ls && resultOf(reply) == "queued") {
            const Envelope queued = co_await store->cli()->run(*ls, target.host);
            if (!self || !store) co_return;
            if (draftTarget_ == key && queued.ok == true) setQueueOverride(queueOf(queued));
        }
    } else if (!ok) {
        // A failed send for a target the composer has left ends here, with its outcome in the
        // stored draft.
        co_return;
    }
    // Success opens the conversation if nothing follows it yet, even when the composer has moved
    // to another target but this one is still shown.
    if (!stream_ && ConversationUnits::shown(*store, key) && store->chatVisible()) co_await open(target, store);
}

// ---- Interrupt ----

void ChatSession::interrupt(const TermTarget& given, TolvaneStore& store) {
    // Copied first, as for a send: the button that asks may be rebuilt by the change below.
    const TermTarget target = given;
    // A search hit shows past messages, so there is no live turn to interrupt from there.
    if (!store.canCompose(target) || contextSession_ || interrupting_ ||
        !ConversationUnits::shown(store, target.id())) {
        return;
    }
    // Set before the task starts, so a repeated click is ignored.
    setInterrupting(true);
    setInterruptFailure(std::nullopt);
    interruptTask(target, QPointer<TolvaneStore>(&store));
}

QCoro::Task<void> ChatSession::interruptTask(TermTarget target, QPointer<TolvaneStore> store) {
    QPointer<ChatSession> self(this);
    const auto words = CLICommands::unitVerb("interrupt", target.target);
    Envelope reply = words ? Envelope{} : words.error();
    if (words && store) reply = co_await store->cli()->run(*words, target.host);
    if (!self) co_return;
    setInterrupting(false);
    if (store) ConversationUnits::refreshFeed(*store);
    // The feed is refreshed for any target, but a notice or failure belongs to the composer that
    // asked.
    if (draftTarget_ != target.id()) co_return;
    if (reply.ok == true) {
        // An interrupt that found no running turn still counts as a success and just gets a
        // different notice.
        setInterruptNotice(resultOf(reply) == "not_working" ? "Turn already finished" : "Turn interrupted");
    } else {
        setInterruptFailure(reply);
    }
}

// ---- Queue ----

MessageQueue ChatSession::shownQueue(const TermTarget& target, const TolvaneStore& store) const {
    // The session's copy wins because it comes straight from a queue command, while the unit's
    // arrives with the feed.
    if (queueOverride_) return *queueOverride_;
    const Unit* unit = ConversationUnits::unit(store, target);
    if (unit && unit->queue) return *unit->queue;
    return {};
}

void ChatSession::changeQueue(const std::string& action, std::optional<QueuedMessage> message,
                              std::vector<std::string> order, std::optional<std::int64_t> revision,
                              const TermTarget& target, TolvaneStore& store) {
    if (!store.canCompose(target) || queueBusy_) return;
    // The change is based on the revision the caller saw, otherwise on that of the shown queue, or
    // 0 when there is none.
    const std::int64_t base = revision ? *revision : shownQueue(target, store).revision.value_or(0);
    // Reordering works without a message and leaves the id empty. Below, an action other than
    // "reorder" or "edit" is taken as a cancel.
    const std::string id = message ? message->id : "";
    // Outside words (the unit and message ids) may not read as options; the edited text goes
    // in as the value of "--text" whatever it begins with.
    const CLICommands::Line line = action == "reorder" ? CLICommands::queueReorder(target.target, order, base)
                                   : action == "edit"  ? CLICommands::queueEdit(target.target, id, base, queueEditText_)
                                                       : CLICommands::queueCancel(target.target, id, base);
    if (!line) {
        setQueueFailure(line.error());
        setQueueCommand(CLICommands::shown(line));
        return;
    }
    std::vector<std::string> words = *line;
    // Raised before the task starts; queueTask() clears it after the first reply.
    setQueueBusy(true);
    setQueueFailure(std::nullopt);
    setQueueCommand(words);
    queueTask(std::move(words), target, QPointer<TolvaneStore>(&store));
}

// Runs one queue change. Success takes over the returned queue and ends editing; failure keeps the
// edit open and reads the queue again.
QCoro::Task<void> ChatSession::queueTask(std::vector<std::string> words, TermTarget target,
                                         QPointer<TolvaneStore> store) {
    QPointer<ChatSession> self(this);
    if (!store) co_return;
    const Envelope reply = co_await store->cli()->run(words, target.host);
    if (!self) co_return;
    if (store) ConversationUnits::refreshFeed(*store);
    setQueueBusy(false);
    const std::string key = target.id();
    // Another target's queue may be on show by now, so this result is not displayed.
    if (!store || draftTarget_ != key) co_return;
    if (reply.ok == true) {
        // A reply that doesn't decode clears the override, and shownQueue() falls back to the
        // unit's queue.
        setQueueOverride(queueOf(reply));
        setEditingMessage(std::nullopt);
        co_return;
    }
    setQueueFailure(reply);
    const auto ls = CLICommands::queueList(target.target);
    if (!ls) co_return;
    const Envelope read = co_await store->cli()->run(*ls, target.host);
    if (!self || draftTarget_ != key || read.ok != true) co_return;
    setQueueOverride(queueOf(read));
    // If an edit based on revision 4 failed and the list now reads 5, the next attempt can use 5.
    // The edited text isn't touched.
    setQueueEditRevision(queueOverride_ ? queueOverride_->revision : std::nullopt);
}

// Finds out which queued messages have reached the transcript, by handing the user messages and
// the oldest loaded time to acknowledgedIDs().
void ChatSession::observeQueue(const MessageQueue& queue, const TermTarget& target) {
    const std::string key = target.id();
    // The history must be the live conversation of the same target as the queue and the draft, or
    // messages would be matched against the wrong transcript.
    if (contextSession_ || currentTarget_ != key || draftTarget_ != key) return;
    std::optional<double> oldest;
    std::vector<UserMessage> users;
    for (const auto& item : history_.items()) {
        // Tells how far back the loaded history reaches. Items without a time are skipped here,
        // though a user message without one is still passed on.
        if (item.event.ts && (!oldest || *item.event.ts < *oldest)) oldest = item.event.ts;
        if (item.event.kind == "user") users.push_back({item.event.text.value_or(""), item.event.ts});
    }
    auto ids = acknowledgedIDs(queue, deliveredQueueIDs_, users, oldest);
    // Without a change there is nothing to announce, and the draft isn't written again.
    if (ids == deliveredQueueIDs_) return;
    setDeliveredQueueIDs(std::move(ids));
    persistDraft();
}

}  // namespace tolvane
