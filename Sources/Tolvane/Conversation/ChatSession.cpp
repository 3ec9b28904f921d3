/*
 * Holds the state of the one live conversation and its draft, and swaps that draft as the selected
 * target changes. Setters assign a field and then write the whole draft to the store under the
 * current target. Switching targets saves the old draft first, then loads the new one with saving
 * suspended. Streams come from a factory, so the session doesn't depend on how a transcript is
 * read.
 */
#include "Tolvane/Conversation/ChatSession.h"

#include <QTimer>

#include "Tolvane/Conversation/ConversationUnits.h"
#include "Tolvane/Conversation/Transcript.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Fits a Transcript to the stream interface by forwarding start and stop.
class ProcessTranscript final : public TranscriptStream {
public:
    ProcessTranscript(std::string path, TermTarget target, Handler handler)
        : transcript_(std::move(path), std::move(target), std::move(handler)) {}
    void start() override { transcript_.start(); }
    void stop() override { transcript_.stop(); }

private:
    Transcript transcript_;
};

}  // namespace

TranscriptFactory processTranscripts() {
    return [](std::string path, TermTarget target, TranscriptStream::Handler handler) {
        return std::make_unique<ProcessTranscript>(std::move(path), std::move(target), std::move(handler));
    };
}

ChatSession::ChatSession(Preferences& draftPreferences, bool durableDrafts, TranscriptFactory streams)
    : ChatSessionBase(draftPreferences, durableDrafts), drafts_(draftPreferences), streams_(std::move(streams)) {}

ChatSession::~ChatSession() = default;

// Runs the work on a later pass of the event loop. The session is the timer's context, so work
// still waiting when it is destroyed is dropped.
void ChatSession::later(std::function<void()> work) { QTimer::singleShot(0, this, std::move(work)); }

void ChatSession::setDraft(std::string draft) {
    assign(Field::draft, draft_, std::move(draft));
    // An edit starts the command list afresh: first entry selected, not dismissed. A restore skips
    // this, since selectDraft puts back the stored selection itself.
    if (!restoringDraft_) {
        composerCommands_.setSelected(0);
        composerCommands_.setDismissed(std::nullopt);
    }
    persistDraft();
}

void ChatSession::setDraftAttachments(std::vector<DraftAttachment> attachments) {
    assign(Field::draftAttachments, draftAttachments_, std::move(attachments));
    persistDraft();
}

void ChatSession::setAttachmentFailure(std::optional<Envelope> failure) {
    assign(Field::attachmentFailure, attachmentFailure_, std::move(failure));
    persistDraft();
}

void ChatSession::setSendFailure(std::optional<Envelope> failure) {
    assign(Field::sendFailure, sendFailure_, std::move(failure));
    persistDraft();
}

void ChatSession::setDialog(std::optional<Blocked> dialog, std::optional<std::string> output,
                            std::optional<Envelope> failure) {
    // All three parts are compared together, so an unchanged dialog notifies nobody.
    if (this->dialog == dialog && dialogOutput == output && dialogFailure == failure) return;
    this->dialog = std::move(dialog);
    dialogOutput = std::move(output);
    dialogFailure = std::move(failure);
    touched(Field::dialog);
}

void ChatSession::clearDialog() {
    // Must be read before the base class clears the fields.
    const bool shown = dialog || dialogOutput || dialogFailure;
    // A read in flight is made stale all the same; the views hear of it only when a dialog
    // went (every frame of the unit's host clears a dialog that is seldom there).
    ChatSessionBase::clearDialog();
    if (shown) touched(Field::dialog);
}

void ChatSession::setStream(std::unique_ptr<TranscriptStream> stream) {
    // The old stream is stopped before it is destroyed and before its successor takes its place.
    // Passing null just ends the current one.
    if (stream_) stream_->stop();
    stream_ = std::move(stream);
    touched(Field::stream);
}

// ---- Drafts ----

void ChatSession::selectDraft(const TermTarget& target, TolvaneStore& store) {
    drafts_.configure(store.mock() ? false : durableDrafts());
    const std::string key = target.id();
    const Unit* unit = ConversationUnits::unit(store, target);
    const auto session = unit ? unit->session_id : std::nullopt;
    // Already selected: only the unit's session can have changed, so the text being typed is left
    // alone.
    if (draftTarget_ == key) {
        setDraftSession(session);
        persistDraft();
        return;
    }
    // Saves the old target's draft while draftTarget_ still names it.
    persistDraft();
    // From here the key is new while the fields still hold the old target's values. Without this
    // flag the first setter to persist would write the old text under the new key.
    restoringDraft_ = true;
    setDraftTarget(key);
    const auto loaded = drafts_.get(key);
    setDraftSession(session);
    // value_or returns a temporary, which this reference keeps alive until the end of the
    // function.
    const auto& ids = loaded.deliveredIDs.value_or(std::vector<std::string>{});
    setDeliveredQueueIDs({ids.begin(), ids.end()});
    setDraftAttachments(loaded.attachments.value_or(std::vector<DraftAttachment>{}));
    setAttachmentCommand(loaded.attachmentCommand.value_or(std::vector<std::string>{}));
    setAttachmentFailure(loaded.attachmentFailure);
    setDraft(loaded.text);
    setSendFailure(loaded.failure);
    setFailedSendCommand(loaded.command);
    // The failed send belongs to this target only if its stored draft carries a failure.
    setFailedSendTargetID(loaded.failure ? std::optional(key) : std::nullopt);
    composerCommands_.invalidate(ComposerCommands::identity(target, store));
    composerCommands_.setSelected(static_cast<int>(loaded.slashSelection));
    composerCommands_.setDismissed(loaded.slashDismissed);
    setInterruptFailure(std::nullopt);
    setInterruptNotice(std::nullopt);
    setQueueFailure(std::nullopt);
    setQueueOverride(std::nullopt);
    setEditingMessage(std::nullopt);
    restoringDraft_ = false;
}

void ChatSession::renameTarget(const std::string& from, const std::string& to) {
    if (from == to) return;
    // Saved under the old name first, so that the rename carries the latest text along. The target
    // field changes only afterwards.
    if (draftTarget_ == from) persistDraft();
    drafts_.rename(from, to);
    if (draftTarget_ == from) setDraftTarget(to);
    if (failedSendTargetID_ == from) setFailedSendTargetID(to);
    // The conversation shown goes on under the new name: it is not emptied when it reopens.
    if (currentTarget_ == from) setCurrentTarget(to);
}

void ChatSession::persistDraft() {
    // Does nothing during a restore or before a target has been selected.
    if (restoringDraft_ || !draftTarget_) return;
    ConversationDraft draft;
    draft.text = draft_;
    draft.session = draftSession_;
    draft.slashSelection = composerCommands_.selected();
    draft.slashDismissed = composerCommands_.dismissed();
    draft.failure = sendFailure_;
    draft.command = failedSendCommand_;
    draft.deliveredIDs = std::vector<std::string>(deliveredQueueIDs_.begin(), deliveredQueueIDs_.end());
    draft.attachments = draftAttachments_;
    draft.attachmentFailure = attachmentFailure_;
    draft.attachmentCommand = attachmentCommand_;
    // Replaces the stored draft as a whole, so a field added to the draft has to be filled in
    // above or it is lost on the next save.
    drafts_.put(std::move(draft), *draftTarget_);
}

}  // namespace tolvane

#include "moc_ChatSession.cpp"
