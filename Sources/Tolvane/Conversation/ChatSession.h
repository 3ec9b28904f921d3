/*
 * Holds the state of the chat pane and the asynchronous work that changes it. open() drops the
 * previous follower, renews token_ and starts a new follower, whose batches pass through handle()
 * and consume() into history_. While the newest page is being read again, batches wait in
 * deferred_ and are replayed afterwards. Work that suspends on the CLI compares what it captured
 * when it resumes: following and paging compare token_, sends and queue changes compare
 * draftTarget_, dialog reads compare dialogToken. A reply that comes back after a switch therefore
 * can't overwrite what is shown now.
 */
#pragma once

// The one chat session behind the chat pane: follows the shown unit's conversation, keeps the
// composer's draft per target, sends, interrupts, edits the message queue, reads blocked dialogs
// and attaches files. Main thread only; every field announces a change when its value changes.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tolvane/Conversation/AttachmentPanel.h"
#include "Tolvane/Conversation/ChatHistory.h"
#include "Tolvane/Conversation/ComposerCommands.h"
#include "Tolvane/Conversation/ConversationDrafts.h"
#include "Tolvane/Conversation/ConversationFind.h"
#include "Tolvane/Conversation/TranscriptRecords.h"
#include "Tolvane/Model/Blocked.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/MessageQueue.h"
#include "Tolvane/Store/ChatSessionBase.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class TolvaneStore;

// A running transcript follower, as the session sees it.
class TranscriptStream {
public:
    using Handler = std::function<void(std::vector<TranscriptLine>)>;
    // Streams are owned and deleted through a pointer to this base, so the destructor has to be
    // virtual.
    virtual ~TranscriptStream() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// Makes the follower of a target for the backend tool at a path.
using TranscriptFactory =
    std::function<std::unique_ptr<TranscriptStream>(std::string path, TermTarget target, TranscriptStream::Handler)>;
TranscriptFactory processTranscripts();

// Being a QObject lets coroutines hold a QPointer to the session and notice its destruction across
// a co_await. The dialog, its output, its failure and dialogToken aren't declared here; they come
// from ChatSessionBase.
class ChatSession : public QObject, public ChatSessionBase {
    Q_OBJECT
public:
    // Cap on the lines held back while the newest page loads. handle() drops the oldest ones
    // beyond it.
    static constexpr size_t deferredLimit = 400;
    // How long a submitted first message may stay without a visible conversation before
    // awaitingFirst() gives up, in the unit of the store's clock.
    static constexpr double firstMessageWait = 120;
    static constexpr size_t maxAttachments = 10;
    // 20,971,520 bytes. The product is computed as int before it is widened, so a limit of 2 GiB
    // or more needs a 64-bit factor.
    static constexpr std::int64_t maxFileSize = 20 * 1024 * 1024;
    static constexpr std::int64_t maxTotalSize = 50 * 1024 * 1024;

    // Names what changed() reports. TOLVANE_CHAT_FIELD builds Field::name from its argument, so an
    // enumerator must be spelled exactly like the field it stands for.
    enum class Field {
        contextSession,
        contextAnchor,
        loading,
        paging,
        selectedToolID,
        failure,
        command,
        unavailable,
        ended,
        draft,
        draftAttachments,
        attachmentFailure,
        attachmentCommand,
        draftTarget,
        draftSession,
        interrupting,
        interruptFailure,
        interruptNotice,
        queueFailure,
        queueCommand,
        queueBusy,
        deliveredQueueIDs,
        queueOverride,
        editingMessage,
        queueEditText,
        queueEditRevision,
        sending,
        sendFailure,
        failedSendCommand,
        failedSendTargetID,
        dialog,
        stream,
        loadingTail,
        currentTarget,
        deferred,
    };

    // The follower factory is a parameter, so a session can run on something other than the
    // default process-backed streams.
    ChatSession(Preferences& draftPreferences, bool durableDrafts, TranscriptFactory streams = processTranscripts());
    ~ChatSession() override;

    ChatHistory& history() { return history_; }
    ConversationFind& find() override { return find_; }
    ComposerCommands& composerCommands() { return composerCommands_; }
    ConversationDrafts& drafts() { return drafts_; }
    const QUuid& token() const { return token_; }
    bool hasStream() const { return stream_ != nullptr; }
    const std::vector<TranscriptLine>& deferred() const { return deferred_; }
    bool restoringDraft() const { return restoringDraft_; }

#define TOLVANE_TYPE(...) __VA_ARGS__
// Makes a getter, a setter that goes through assign(), and the private member. It ends without a
// semicolon so that a use can append an initializer such as "= false". Each use leaves the access
// level private, which is why the section after the last one has to say public again.
#define TOLVANE_CHAT_FIELD(Type, name, Name)                                       \
public:                                                                            \
    const Type& name() const { return name##_; }                                   \
    void set##Name(Type value) { assign(Field::name, name##_, std::move(value)); } \
                                                                                   \
private:                                                                           \
    Type name##_

    // Set while the surroundings of a search hit are shown instead of the live conversation. It
    // blocks sending, interrupting and queue observation, and makes paging and whole-message reads
    // address that session.
    TOLVANE_CHAT_FIELD(std::optional<std::string>, contextSession, ContextSession);
    TOLVANE_CHAT_FIELD(std::optional<std::string>, contextAnchor, ContextAnchor);
    // True from open() or showHit() until a page, a failure or the end of the stream arrives.
    // Sending is refused meanwhile.
    TOLVANE_CHAT_FIELD(bool, loading, Loading) = false;
    TOLVANE_CHAT_FIELD(bool, paging, Paging) = false;
    TOLVANE_CHAT_FIELD(std::optional<std::string>, selectedToolID, SelectedToolID);
    TOLVANE_CHAT_FIELD(std::optional<Envelope>, failure, Failure);
    TOLVANE_CHAT_FIELD(std::vector<std::string>, command, Command);
    // Why the conversation can't be shown, as told by a page. apply() holds most reasons back
    // while the session is still starting.
    TOLVANE_CHAT_FIELD(std::optional<std::string>, unavailable, Unavailable);
    TOLVANE_CHAT_FIELD(bool, ended, Ended) = false;
    TOLVANE_CHAT_FIELD(std::vector<std::string>, attachmentCommand, AttachmentCommand);
    // The target that draft_ and the attachments belong to. It is separate from currentTarget,
    // which names the conversation in history_, and replies to sends check this one.
    TOLVANE_CHAT_FIELD(std::optional<std::string>, draftTarget, DraftTarget);
    TOLVANE_CHAT_FIELD(std::optional<std::string>, draftSession, DraftSession);
    TOLVANE_CHAT_FIELD(bool, interrupting, Interrupting) = false;
    TOLVANE_CHAT_FIELD(std::optional<Envelope>, interruptFailure, InterruptFailure);
    TOLVANE_CHAT_FIELD(std::optional<std::string>, interruptNotice, InterruptNotice);
    TOLVANE_CHAT_FIELD(std::optional<Envelope>, queueFailure, QueueFailure);
    TOLVANE_CHAT_FIELD(std::vector<std::string>, queueCommand, QueueCommand);
    // Admits one queue change at a time; changeQueue() returns at once while it is set.
    TOLVANE_CHAT_FIELD(bool, queueBusy, QueueBusy) = false;
    // Queue messages already recognized in the transcript. observeQueue() feeds the set back in to
    // compute the next one.
    TOLVANE_CHAT_FIELD(std::set<std::string>, deliveredQueueIDs, DeliveredQueueIDs);
    // The queue as last read by this session. While set, it wins over the queue reported with the
    // unit.
    TOLVANE_CHAT_FIELD(std::optional<MessageQueue>, queueOverride, QueueOverride);
    TOLVANE_CHAT_FIELD(std::optional<QueuedMessage>, editingMessage, EditingMessage);
    TOLVANE_CHAT_FIELD(std::string, queueEditText, QueueEditText);
    // The revision an edit is based on, refreshed after a failed change so that a retry can build
    // on the queue as it now stands.
    TOLVANE_CHAT_FIELD(std::optional<std::int64_t>, queueEditRevision, QueueEditRevision);
    TOLVANE_CHAT_FIELD(bool, sending, Sending) = false;
    TOLVANE_CHAT_FIELD(std::vector<std::string>, failedSendCommand, FailedSendCommand);
    TOLVANE_CHAT_FIELD(std::optional<std::string>, failedSendTargetID, FailedSendTargetID);
    // While true, handle() puts incoming lines aside instead of applying them.
    TOLVANE_CHAT_FIELD(bool, loadingTail, LoadingTail) = false;
    TOLVANE_CHAT_FIELD(std::optional<std::string>, currentTarget, CurrentTarget);
#undef TOLVANE_CHAT_FIELD
#undef TOLVANE_TYPE

public:
    // Fields whose every assignment persists the draft, equal or not.
    const std::string& draft() const { return draft_; }
    void setDraft(std::string draft);
    const std::vector<DraftAttachment>& draftAttachments() const { return draftAttachments_; }
    void setDraftAttachments(std::vector<DraftAttachment> attachments);
    const std::optional<Envelope>& attachmentFailure() const { return attachmentFailure_; }
    void setAttachmentFailure(std::optional<Envelope> failure);
    const std::optional<Envelope>& sendFailure() const { return sendFailure_; }
    void setSendFailure(std::optional<Envelope> failure);
    // The dialog card's fields (held by the store's view of the session).
    void setDialog(std::optional<Blocked> dialog, std::optional<std::string> output, std::optional<Envelope> failure);
    void clearDialog() override;

    // ---- Following ----
    QCoro::Task<void> open(TermTarget target, QPointer<TolvaneStore> store);
    void close() override;
    QCoro::Task<void> latest(TermTarget target, QPointer<TolvaneStore> store);
    bool awaitingFirst(const TermTarget& target, const TolvaneStore& store) const;

    // ---- Earlier pages, whole messages, history hits ----
    QCoro::Task<void> earlier(TermTarget target, QPointer<TolvaneStore> store);
    QCoro::Task<void> full(TranscriptEvent event, TermTarget target, QPointer<TolvaneStore> store);
    QCoro::Task<void> showHit(HistoryHit hit, TermTarget target, QPointer<TolvaneStore> store);

    // ---- Dialog ----
    QCoro::Task<void> readDialog(TermTarget target, std::optional<Blocked> blocked, TolvaneStore* store) override;

    // ---- Drafts ----
    void selectDraft(const TermTarget& target, TolvaneStore& store) override;
    // close() calls this before it renews the token, and observeQueue() calls it when the
    // delivered ids change.
    void persistDraft();
    void renameTarget(const std::string& from, const std::string& to) override;

    // ---- Queue ----
    void changeQueue(const std::string& action, std::optional<QueuedMessage> message, std::vector<std::string> order,
                     std::optional<std::int64_t> revision, const TermTarget& target, TolvaneStore& store);
    void observeQueue(const MessageQueue& queue, const TermTarget& target);
    // The queue the chat shows for a target: the session's own, else the unit's, else empty.
    MessageQueue shownQueue(const TermTarget& target, const TolvaneStore& store) const;

    // ---- Sending ----
    void send(const TermTarget& target, TolvaneStore& store);
    // Stores the text as the target's draft before the first send. If the target is shown, its
    // draft is selected first and then filled, so the text can't land in another target's draft.
    void keepFirstDraft(const std::string& text, const TermTarget& target, TolvaneStore& store) override;
    QCoro::Task<void> sendFirst(TermTarget target, std::string text, QPointer<TolvaneStore> store) override;
    // Starts an interrupt and returns at once; the outcome arrives as interruptNotice or
    // interruptFailure. A call made while one is running is ignored.
    void interrupt(const TermTarget& target, TolvaneStore& store);

    // ---- Attachments ----
    void attachFiles(const std::vector<std::string>& paths, const TermTarget& target, TolvaneStore& store) override;
    void attachImage(const std::string& data, const TermTarget& target, TolvaneStore& store) override;
    std::vector<DraftAttachment> attachments(const TermTarget& target) const;
    void keepAttachment(const DraftAttachment& attachment, const TermTarget& target);
    void attachmentFailed(const Envelope& failure, const std::vector<std::string>& command, const TermTarget& target);
    // Where pasted images are saved (created 0700 when needed).
    void setPastedImagesFolder(std::string folder) { pastedImages_ = std::move(folder); }
    // Lets the operator pick files in an open panel and attaches them to the target's draft.
    void chooseAttachments(const TermTarget& target, TolvaneStore& store);
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

Q_SIGNALS:
    // Emitted after the member holds its new value. A directly connected slot runs before the
    // setter returns, so it may rebuild or delete views in the middle of a session method.
    void changed(tolvane::ChatSession::Field field);

private:
    // The member and the value must have the same type, and that type must be comparable with ==.
    template <class T>
    void assign(Field field, T& member, T value) {
        // Equal values stay silent, so setters can be called repeatedly without waking the views.
        if (member == value) return;
        member = std::move(value);
        Q_EMIT changed(field);
    }
    // For members changed in place, where there is no old value left to compare with.
    void touched(Field field) { Q_EMIT changed(field); }
    void later(std::function<void()> work);
    void setStream(std::unique_ptr<TranscriptStream> stream);
    void handle(std::vector<TranscriptLine> lines, const QUuid& token, const TermTarget& target,
                QPointer<TolvaneStore> store);
    void consume(std::vector<TranscriptLine> lines, const TermTarget& target, QPointer<TolvaneStore> store);
    void apply(const TranscriptPage& page, const TermTarget& target, TolvaneStore& store);
    bool starting(const TermTarget& target, const TolvaneStore& store) const;
    void reopenLater(const TermTarget& target, QPointer<TolvaneStore> store);
    QCoro::Task<void> queueTask(std::vector<std::string> words, TermTarget target, QPointer<TolvaneStore> store);
    QCoro::Task<void> sendTask(TermTarget target, std::string text, std::string atSend,
                               std::vector<DraftAttachment> sent, std::optional<ComposerCommand> command,
                               QPointer<TolvaneStore> store);
    QCoro::Task<void> interruptTask(TermTarget target, QPointer<TolvaneStore> store);
    QCoro::Task<void> openAfterSend(TermTarget target, QPointer<TolvaneStore> store);
    void attachmentIssue(const std::string& message, const std::string& hint, const std::string& code,
                         const std::vector<std::string>& command, const TermTarget& target);

    ChatHistory history_;
    ConversationFind find_;
    ComposerCommands composerCommands_;
    ConversationDrafts drafts_;
    const TranscriptFactory streams_;
    std::string draft_;
    std::vector<DraftAttachment> draftAttachments_;
    std::optional<Envelope> attachmentFailure_;
    std::optional<Envelope> sendFailure_;
    bool restoringDraft_ = false;
    // Null before the first open(), after close() and after the stream has ended. Null is how
    // reopenLater() and the send paths know that nothing is being followed.
    std::unique_ptr<TranscriptStream> stream_;
    // Identifies the current following period. close() replaces it, which turns every copy
    // captured earlier stale.
    QUuid token_ = QUuid::createUuid();
    std::vector<TranscriptLine> deferred_;
    // Counts reopenings of a session that has no conversation yet. A page with content sets it
    // back to zero.
    int reopenAttempt_ = 0;
    std::string pastedImages_;
    FileChooser chooser_ = AttachmentPanel::chooser();
};

}  // namespace tolvane
