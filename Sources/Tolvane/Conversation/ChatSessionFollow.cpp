// Following the shown conversation: open, close, the stream's batches, the newest page, earlier
// pages, whole messages, the context of a search hit and the dialog read.

#include <unordered_set>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Conversation/ConversationUnits.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Waits before looking again at a starting session. The index stops at the last entry, so
// successive attempts wait 1, 2, 5, 10, 10 and so on; a longer table also needs a higher cap in
// reopenLater().
constexpr std::array<double, 4> reopenBackOff = {1, 2, 5, 10};

// Gives no page when the reply isn't ok, carries no data or doesn't decode. Callers treat all
// three alike and show the reply itself as the failure.
std::optional<TranscriptPage> pageOf(const Envelope& reply) {
    if (reply.ok != true || !reply.data) return std::nullopt;
    return reply.data->decode<TranscriptPage>();
}

using ConversationUnits::launchOf;

// Ends the wait for the first message once the transcript shows something. The changed launch is
// handed back through setSession(); without a launch record nothing happens.
void firstMessageShown(TolvaneStore& store, const std::string& key) {
    if (const auto launch = launchOf(store, key)) {
        launch->awaitingSince.reset();
        launch->pendingText.clear();
        store.setSession(key, launch);
    }
}

}  // namespace

// With awaitingSince at 1000, a clock at 1119 still counts as waiting and 1120 doesn't. Any item
// in the history ends the wait regardless of time.
bool ChatSession::awaitingFirst(const TermTarget& target, const TolvaneStore& store) const {
    if (!history_.items().empty()) return false;
    const auto launch = launchOf(store, target.id());
    if (!launch || !launch->awaitingSince) return false;
    return store.clock().now() - *launch->awaitingSince < firstMessageWait;
}

// A launch that hasn't been submitted counts as starting without a time limit; a submitted one
// counts until awaitingFirst() turns false.
bool ChatSession::starting(const TermTarget& target, const TolvaneStore& store) const {
    const auto launch = launchOf(store, target.id());
    return launch && (!launch->submitted || awaitingFirst(target, store));
}

// Starts following a target. It also serves as the restart after a reset, after an empty start and
// when leaving a search hit, so it has to work for the target already shown.
QCoro::Task<void> ChatSession::open(TermTarget target, QPointer<TolvaneStore> store) {
    if (!store) co_return;
    const std::string key = target.id();
    if (!ConversationUnits::shown(*store, key) || target.isPane()) co_return;
    // A unit in terminal mode has no chat to follow, and the session is left exactly as it is.
    if (const auto mode = store->terminalModes().find(key); mode != store->terminalModes().end() && mode->second) {
        co_return;
    }
    selectDraft(target, *store);
    close();
    // The history is cleared on a change of target alone. Reopening the same target keeps the old
    // items on screen until the new page replaces them.
    if (currentTarget_ != key) {
        history_.reset();
        find_.close();
        setContextSession(std::nullopt);
        setContextAnchor(std::nullopt);
        setCurrentTarget(key);
        setDialog(std::nullopt, std::nullopt, std::nullopt);
    }
    // With the chat hidden, the target and its draft are still selected, but nothing is run.
    if (!store->chatVisible()) co_return;
    // Repeated for the unchanged target: after a search hit the key is the same, yet the context
    // has to go or sending would stay blocked.
    setContextSession(std::nullopt);
    setContextAnchor(std::nullopt);
    // Must be copied after close() above, which renews the token; an earlier copy would make every
    // later check fail.
    const QUuid token = token_;
    setLoading(true);
    setEnded(false);
    setFailure(std::nullopt);
    setUnavailable(std::nullopt);
    const auto line = CLICommands::transcriptTail(target.target);
    setCommand(CLICommands::shown(line));
    if (!line) {
        setLoading(false);
        setFailure(line.error());
        co_return;
    }

    // A mock store answers with a single page through run(); no follower is started.
    if (store->mock()) {
        QPointer<ChatSession> self(this);
        const Envelope reply = co_await store->cli()->run(*line, target.host);
        // The self check has to come first, because token_ is a member of a session that may have
        // been destroyed during the wait.
        if (!self || !store || token != token_ || !ConversationUnits::shown(*store, key) || !store->chatVisible()) {
            co_return;
        }
        setLoading(false);
        if (const auto page = pageOf(reply)) {
            apply(*page, target, *store);
        } else {
            setFailure(reply);
        }
        co_return;
    }
    const auto path = store->cli()->path();
    if (!path) {
        setLoading(false);
        setFailure(Envelopes::failure(std::nullopt, "cli_missing", "tolvane CLI not found",
                                      "Choose the CLI path in Settings."));
        co_return;
    }
    QPointer<ChatSession> self(this);
    // The handler keeps the token of this open(). Batches from a follower that has since been
    // replaced carry an older one and are dropped in handle().
    setStream(streams_(*path, target, [self, token, target, store](std::vector<TranscriptLine> lines) {
        if (self) self->handle(std::move(lines), token, target, store);
    }));
    // Started after it is stored, so that stream_ is already set when lines arrive and an "ended"
    // line has a stream to release.
    stream_->start();
}

void ChatSession::handle(std::vector<TranscriptLine> lines, const QUuid& token, const TermTarget& target,
                         QPointer<TolvaneStore> store) {
    // Guards against late batches from an earlier open() and against a chat hidden in the
    // meantime.
    if (!store || token != token_ || !store->chatVisible()) return;
    if (loadingTail_) {
        deferred_.insert(deferred_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
        if (deferred_.size() > deferredLimit) {
            // Keeps the newest lines: 395 held plus 10 new make 405, so the first 5 are erased.
            deferred_.erase(deferred_.begin(), deferred_.end() - static_cast<std::ptrdiff_t>(deferredLimit));
        }
        touched(Field::deferred);
        return;
    }
    consume(std::move(lines), target, store);
}

// Stops following but leaves the history and the current target alone. open() relies on that to
// keep items visible, and apply() to show a page after closing.
void ChatSession::close() {
    persistDraft();
    // From here on, replies still under way are recognized as stale. The dialog has a token of its
    // own, which is renewed for the same reason.
    token_ = QUuid::createUuid();
    dialogToken = QUuid::createUuid();
    if (stream_) setStream(nullptr);
    // These flags are cleared here because the coroutines that raised them return early on a stale
    // token and won't do it themselves.
    setLoading(false);
    setLoadingTail(false);
    setPaging(false);
    if (!deferred_.empty()) {
        deferred_.clear();
        touched(Field::deferred);
    }
}

// Applies a batch. Pages take effect at once while events are gathered and applied after the loop,
// so an event placed before a page in the same batch still ends up on top of that page.
void ChatSession::consume(std::vector<TranscriptLine> lines, const TermTarget& target, QPointer<TolvaneStore> store) {
    if (!store) return;
    std::vector<TranscriptEvent> events;
    for (auto& line : lines) {
        switch (line.kind()) {
        case TranscriptLine::Kind::page: apply(*line.page(), target, *store); break;
        case TranscriptLine::Kind::event: events.push_back(*line.event()); break;
        // The rest of the batch and the events gathered so far are abandoned, since reopening
        // reads the conversation anew.
        case TranscriptLine::Kind::reset: {
            history_.reset();
            QPointer<ChatSession> self(this);
            later([self, target, store] {
                if (self) self->open(target, store);
            });
            return;
        }
        case TranscriptLine::Kind::failure: {
            // Has to run before loading_ is cleared on the next line, because the shown command
            // depends on whether the first page was still awaited.
            setCommand(CLICommands::shown(CLICommands::transcriptTail(target.target, !loading_)));
            setLoading(false);
            setFailure(*line.failure());
            break;
        }
        case TranscriptLine::Kind::ended: {
            setLoading(false);
            // An end without items or a failure is expected while a session starts; it is then not
            // reported as ended.
            const bool waiting = starting(target, *store) && history_.items().empty() && !failure_;
            setEnded(!waiting);
            // Released here because the callback set up by reopenLater() does nothing while a
            // stream exists.
            if (stream_) setStream(nullptr);
            // A session still starting has no conversation yet: look again a little later.
            if (waiting) reopenLater(target, store);
            break;
        }
        }
    }
    if (!events.empty()) firstMessageShown(*store, target.id());
    // Counts distinct ids that the history doesn't hold yet: three events, one known and two
    // sharing an id, count as one. The views point into events, which must stay unchanged while
    // the set is in use.
    std::unordered_set<std::string_view> fresh;
    for (const auto& event : events) {
        if (!history_.index(event.id)) fresh.insert(event.id);
    }
    // When the new events would overflow the window, the newest page is read instead and this
    // batch is dropped. Someone browsing earlier messages is exempt, so their place isn't
    // replaced.
    if (!history_.browsing() && history_.items().size() + fresh.size() > ChatHistory::window) {
        QPointer<ChatSession> self(this);
        later([self, target, store] {
            if (self) self->latest(target, store);
        });
        return;
    }
    history_.apply(events, false);
}

// Schedules another open() for a session that had no conversation yet. A new token or a running
// stream means someone else has opened or closed meanwhile, and the timer then does nothing.
void ChatSession::reopenLater(const TermTarget& target, QPointer<TolvaneStore> store) {
    const double delay = reopenBackOff[static_cast<size_t>(std::min(reopenAttempt_, 3))];
    ++reopenAttempt_;
    const QUuid token = token_;
    QPointer<ChatSession> self(this);
    store->clock().after(this, delay, [self, token, target, store] {
        if (!self || !store || token != self->token_ || self->stream_) return;
        self->open(target, store);
    });
}

void ChatSession::apply(const TranscriptPage& page, const TermTarget& target, TolvaneStore& store) {
    setLoading(false);
    auto text = page.unavailableMessage();
    // A starting session may look unavailable simply because nothing is written yet, so the
    // message is held back. An unsupported runtime won't change by waiting and is shown at once.
    if (starting(target, store) && page.reason != "runtime_unsupported") text.reset();
    setUnavailable(text);
    // Following ends here, but the page is still put into the history below.
    if (unavailable_) close();
    history_.replace(page);
    // An empty page leaves the back-off and the waiting mark in place, so a starting session goes
    // on being retried.
    if (!history_.items().empty()) {
        reopenAttempt_ = 0;
        firstMessageShown(store, target.id());
    }
    // Puts the find bar into a chosen state for a mock preview. "earlier" and "error" run the
    // history search, while "loading" just sets its flag and so stays in that state.
    if (store.mock() && store.findPreview()) {
        const auto& word = *store.findPreview();
        find_.show();
        find_.setQuery(word == "zero" ? "unmatched phrase" : word == "one" ? "Conversation started" : "retry");
        find_.update(history_.items(), true);
        if (word == "earlier" || word == "loading" || word == "error") {
            find_.setEarlier(true);
            find_.history().setQuery("retry");
            if (word == "loading") {
                find_.history().setLoading(true);
            } else {
                find_.history().run(QPointer<TolvaneStore>(&store), target, false);
            }
        }
    }
}

// Jumps to the newest page, either on request or because consume() found too many new events.
QCoro::Task<void> ChatSession::latest(TermTarget target, QPointer<TolvaneStore> store) {
    if (!store) co_return;
    // Leaving a search hit needs a full open(), since showHit() stopped the follower. The store's
    // hit is cleared too, as send() refuses while it is set.
    if (contextSession_) {
        store->setHistoryHit(std::nullopt);
        co_await open(target, store);
        co_return;
    }
    if (loadingTail_ || !store->chatVisible()) co_return;
    const auto line = CLICommands::transcriptTail(target.target);
    if (!line) {
        setFailure(line.error());
        setCommand(CLICommands::shown(line));
        co_return;
    }
    // Lines that arrive from now on are deferred, so the page can't overwrite events newer than
    // itself.
    setLoadingTail(true);
    const QUuid token = token_;
    QPointer<ChatSession> self(this);
    const Envelope reply = co_await store->cli()->run(*line, target.host);
    // loadingTail_ needs no reset on a stale token: close() renewed the token and cleared the flag
    // with it.
    if (!self || !store || token != token_) co_return;
    setLoadingTail(false);
    if (const auto page = pageOf(reply)) {
        history_.replace(*page);
        setFailure(std::nullopt);
    } else {
        setFailure(reply);
        setCommand(CLICommands::shown(line));
    }
    // Replayed after a failed read as well, so live events that came in meanwhile aren't lost.
    // clear() gives the moved-from vector a definite empty state.
    auto lines = std::move(deferred_);
    deferred_.clear();
    touched(Field::deferred);
    consume(std::move(lines), target, store);
}

QCoro::Task<void> ChatSession::earlier(TermTarget target, QPointer<TolvaneStore> store) {
    // No "before" cursor means there is nothing older to read; paging_ keeps a second request from
    // using the same cursor.
    if (!store || paging_ || !history_.before() || !store->chatVisible()) co_return;
    setPaging(true);
    // Set before the wait, so a live batch that arrives meanwhile can't trigger a jump to the
    // newest page.
    history_.setBrowsing(true);
    const QUuid token = token_;
    const auto line = CLICommands::transcriptBefore(target.target, *history_.before(), contextSession_);
    QPointer<ChatSession> self(this);
    // g++ 12 frees the awaited reply early when co_await stands inside a conditional expression.
    Envelope reply = line ? Envelope{} : line.error();
    if (line) reply = co_await store->cli()->run(*line, target.host);
    if (!self || token != token_) co_return;
    setPaging(false);
    if (const auto page = pageOf(reply)) {
        history_.apply(page->events.value_or(std::vector<TranscriptEvent>{}), true);
        // Moves the cursor to the next older page, or clears it at the beginning of the
        // conversation. A failure leaves it as it was, so the same page can be asked for again.
        history_.setBefore(page->before);
        setFailure(std::nullopt);
    } else {
        setFailure(reply);
        setCommand(CLICommands::shown(line));
    }
}

QCoro::Task<void> ChatSession::full(TranscriptEvent event, TermTarget target, QPointer<TolvaneStore> store) {
    if (!store) co_return;
    const QUuid token = token_;
    const auto line = CLICommands::transcriptFull(target.target, event.id, contextSession_);
    QPointer<ChatSession> self(this);
    // g++ 12 frees the awaited reply early when co_await stands inside a conditional expression.
    Envelope reply = line ? Envelope{} : line.error();
    if (line) reply = co_await store->cli()->run(*line, target.host);
    if (!self || token != token_) co_return;
    if (reply.ok != true) {
        setFailure(reply);
        setCommand(CLICommands::shown(line));
        co_return;
    }
    setFailure(std::nullopt);
    if (!reply.data) co_return;
    // The reply may be one event or a page of events; the single event is tried first.
    if (auto one = reply.data->decode<TranscriptEvent>()) {
        history_.apply({std::move(*one)}, false);
    } else if (auto page = reply.data->decode<TranscriptPage>()) {
        history_.apply(page->events.value_or(std::vector<TranscriptEvent>{}), false);
    }
}

// Shows the surroundings of a search hit. Closing first stops live batches, which would otherwise
// mix with the older excerpt.
QCoro::Task<void> ChatSession::showHit(HistoryHit hit, TermTarget target, QPointer<TolvaneStore> store) {
    if (!store) co_return;
    close();
    history_.reset();
    const std::string key = target.id();
    setCurrentTarget(key);
    setLoading(true);
    setFailure(std::nullopt);
    setEnded(false);
    setContextSession(hit.session_id);
    setContextAnchor(hit.event_id);
    const QUuid token = token_;
    // Addressed by the hit's own unit and host, while the shown key comes from the target.
    const auto line = CLICommands::transcriptAround(hit.unit, hit.session_id, hit.event_id);
    setCommand(CLICommands::shown(line));
    QPointer<ChatSession> self(this);
    // g++ 12 frees the awaited reply early when co_await stands inside a conditional expression.
    Envelope reply = line ? Envelope{} : line.error();
    if (line) reply = co_await store->cli()->run(*line, hit.host);
    if (!self || !store || token != token_ || !ConversationUnits::shown(*store, key)) co_return;
    setLoading(false);
    const auto page = pageOf(reply);
    if (!page) {
        setFailure(reply);
        co_return;
    }
    history_.replace(*page);
    // Marks the excerpt as browsed, so it isn't treated as the live end of the conversation.
    history_.setBrowsing(true);
    find_.update(history_.items(), false);
    // Selects the first match inside the hit's event. If find has no match there, the first match
    // overall stays selected.
    int selected = 0;
    const auto& matches = find_.matches();
    for (size_t i = 0; i < matches.size(); ++i) {
        if (matches[i].event == hit.event_id) {
            selected = static_cast<int>(i);
            break;
        }
    }
    find_.setSelected(selected);
    find_.raiseRevision();
}

// Reads the dialog a unit is blocked on. The raw store pointer is wrapped before the first
// suspension, so a destroyed store is noticed afterwards.
QCoro::Task<void> ChatSession::readDialog(TermTarget target, std::optional<Blocked> blocked, TolvaneStore* raw) {
    QPointer<TolvaneStore> store(raw);
    if (!store) co_return;
    const std::string key = target.id();
    if (!ConversationUnits::shown(*store, key) || target.isPane()) co_return;
    if (const auto mode = store->terminalModes().find(key); mode != store->terminalModes().end() && mode->second) {
        co_return;
    }
    if (!blocked || !store->chatVisible()) {
        clearDialog();
        co_return;
    }
    const Unit* unit = ConversationUnits::unit(*store, target);
    const auto current = unit && unit->blocked ? unit->blocked->fingerprint : std::nullopt;
    // The unit may have moved on since the caller looked. A request for a dialog that is no longer
    // the current one is dropped.
    if (current != blocked->fingerprint) co_return;
    // Each read renews the token, so of two overlapping reads just the later one is shown.
    // Following has its own token and isn't disturbed.
    dialogToken = QUuid::createUuid();
    const QUuid token = dialogToken;
    const auto shownFingerprint = dialog ? dialog->fingerprint : std::nullopt;
    // A different dialog must not appear with the former one's screen output; the same dialog
    // keeps its output while it is read again.
    if (shownFingerprint != blocked->fingerprint) {
        setDialog(blocked, std::nullopt, dialogFailure);
    }
    setDialog(dialog, dialogOutput, std::nullopt);
    const auto words = CLICommands::dialog(target.target);
    Envelope reply = words ? Envelope{} : words.error();
    QPointer<ChatSession> self(this);
    if (words) reply = co_await store->cli()->run(*words, target.host);
    if (!self || !store || token != dialogToken || !ConversationUnits::shown(*store, key) || !store->chatVisible()) {
        co_return;
    }
    if (reply.ok != true) {
        // Keeps the dialog and its last output visible next to the error.
        setDialog(dialog, dialogOutput, reply);
        co_return;
    }
    // Both stay empty when the reply lacks them, so a successful reply without "blocked" removes
    // the dialog.
    std::optional<Blocked> next;
    std::optional<std::string> output;
    if (reply.data) {
        if (const auto* member = reply.data->member("blocked")) next = member->decode<Blocked>();
        if (const auto* tail = reply.data->member("screen_tail"); tail && tail->asString()) output = *tail->asString();
    }
    setDialog(std::move(next), std::move(output), dialogFailure);
}

}  // namespace tolvane
