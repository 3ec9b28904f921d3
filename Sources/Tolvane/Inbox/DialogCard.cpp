/*
 * Draws a blocking prompt as a card and sends the chosen option to the store. State changes end in
 * rebuild, which makes the upper and lower parts anew from the prompt, the options and the view
 * state, and keeps the sign-in rows between them. Key presses and row clicks meet in choose, which
 * marks the card busy until the store's task returns. Two coroutines, one answering and one
 * reading terminal text, can outlive the card, so each checks its guarded pointer after waiting. A
 * generation counter also discards terminal reads that a newer prompt or toggle has overtaken.
 */
#include "Tolvane/Inbox/DialogCard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Keyboard/DialogKeys.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Model/OtherPane.h"
#include "Tolvane/Model/Unicode.h"
#include "Tolvane/Models/ModelMenus.h"
#include "Tolvane/Store/RuntimeSignInModel.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

using namespace CardParts;

namespace {

// options() returns nothing for these kinds, so the card draws no answer rows for them and takes
// no digit or arrow keys.
bool terminalKind(const Blocked& b) { return b.kind == "login" || b.kind == "trust" || b.kind == "picker"; }

// What the card shows but its age: a prompt read again with a new `since` or `source` is the
// same prompt.
bool sameDialog(Blocked a, Blocked b) {
    // Both arguments are copies, so clearing the fields leaves the card's stored prompt untouched.
    a.since.reset();
    a.source.reset();
    b.since.reset();
    b.source.reset();
    return a == b;
}

}  // namespace

DialogCard::DialogCard(TolvaneStore& store, ShellState& shell, std::string host, std::string target, Blocked blocked,
                       Options options, QWidget* parent)
    : InboxCard(options.current, false, parent),
      store_(store),
      shell_(shell),
      host_(std::move(host)),
      target_(std::move(target)),
      blocked_(std::move(blocked)),
      options_(std::move(options)),
      focus_(new TChoiceFocus(this)),
      keys_(new DialogKeys(this)) {
    setFocusPolicy(Qt::ClickFocus);
    keys_->setHandler([this](const KeyEvent& event) { return handle(DialogKey::read(event)); });
    syncKeys();
    selected_ = primary();
    // The time the prompt was first seen, or now if the frame carries none. It stays fixed until
    // the fingerprint changes, because recovered() measures sign-ins against it.
    firstBlockedSince_ = blocked_.since ? blocked_.since : std::optional(store_.clock().now());
    // The selection follows the focus but ignores its loss, so the arrow keys and confirm carry on
    // from the last focused row.
    connect(focus_, &TChoiceFocus::valueChanged, this, [this] {
        if (focus_->value()) selected_ = *focus_->value();
    });
    rebuild();
}

void DialogCard::setBlocked(Blocked blocked) {
    // The same dialog read again (a frame that changed something else, or only its age or where
    // it was read from) leaves the card as it is, with its age brought up to date.
    if (sameDialog(blocked, blocked_)) {
        // Stored although nothing but the age can look different: the subtitle reads `since` from
        // here.
        blocked_ = std::move(blocked);
        return refreshAge();
    }
    take(std::move(blocked));
}

// The fingerprints are compared before the move overwrites the old one, and fresh() runs after it
// because it reads the new prompt. With an unchanged fingerprint the selection, the open output
// and a read in flight all survive the redraw.
void DialogCard::take(Blocked blocked) {
    const bool changed = blocked.fingerprint != blocked_.fingerprint;
    blocked_ = std::move(blocked);
    if (changed) fresh();
    rebuild();
}

void DialogCard::setBlocked(Blocked blocked, bool adoptFirst, bool canAnswer) {
    // The two flags count as changes too: one decides whether there are answer rows, the other the
    // subtitle and how an answer is sent.
    if (sameDialog(blocked, blocked_) && adoptFirst == options_.adoptFirst && canAnswer == options_.canAnswer) {
        blocked_ = std::move(blocked);
        return refreshAge();
    }
    // Read before the flags and the prompt change, since options() depends on both. A card that
    // goes from canAnswer false to true under the same fingerprint skips fresh(), so its selection
    // has to be set at the end.
    const bool hadChoices = !options().empty();
    options_.adoptFirst = adoptFirst;
    options_.canAnswer = canAnswer;
    take(std::move(blocked));
    // Choices that appear (a pane became adoptable in place) start at the recommended one.
    if (!hadChoices) selected_ = primary();
}

void DialogCard::setTerminalOutput(std::optional<std::string> output) {
    if (output == options_.terminalOutput) return;
    options_.terminalOutput = std::move(output);
    // Only an open output shows it; a closed one leaves the card and its focus alone.
    if (showOutput_) rebuild();
}

// Resets what belonged to the previous prompt. blocked_ must already hold the new one, as
// primary() and the first-seen time come from it. Raising the generation makes a read started for
// the old prompt drop its reply.
void DialogCard::fresh() {
    selected_ = primary();
    // The valueChanged handler skips an empty value, so the selection set just above stays.
    focus_->setValue(std::nullopt);
    firstBlockedSince_ = blocked_.since ? blocked_.since : std::optional(store_.clock().now());
    showOutput_ = false;
    fetchedOutput_.reset();
    outputFailure_.reset();
    ++readGeneration_;
}

void DialogCard::setCurrentCard(bool on) {
    if (on == options_.current) return;
    options_.current = on;
    setCurrent(on);
    syncKeys();
}

// The same condition is tested again in handle(), because handleKey and keyPressEvent reach it
// without going through the key view.
void DialogCard::syncKeys() { keys_->setActive(options_.current || options_.conversation); }

std::optional<std::string> DialogCard::runtime() const {
    const auto frame = store_.frames().find(host_);
    if (frame == store_.frames().end()) return std::nullopt;
    // Units are matched by their display name: the target is one.
    for (const Unit& unit : frame->second.units.value_or(std::vector<Unit>{}))
        if (displayName(unit) == target_ && unit.runtime) return unit.runtime;
    // Reached when no unit of that name carries a runtime; foreign panes are matched by their
    // reference instead.
    for (const OtherPane& pane : frame->second.other.value_or(std::vector<OtherPane>{}))
        if (paneRef(pane) == target_) return pane.runtime;
    return std::nullopt;
}

std::string DialogCard::runtimeLabel() const {
    const auto rt = runtime();
    if (!rt) return "Runtime";
    if (*rt == "claude") return "Claude Code";
    return ModelMenus::capitalized(qs(*rt)).toStdString();
}

bool DialogCard::recovered() const {
    if (blocked_.kind != "login") return false;
    const auto rt = runtime();
    if (!rt) return false;
    // The first-seen time wins over the latest one. If a prompt first seen at 100 is read again
    // with a `since` of 200, the model is still asked about 100, so a sign-in at 150 keeps
    // counting.
    return store_.runtimeSignIn(host_, *rt)->recoveredLogin(firstBlockedSince_ ? firstBlockedSince_ : blocked_.since);
}

std::string DialogCard::title() const {
    if (recovered()) return "Sign-in completed on " + store_.label(host_);
    return recoveryTitle(blocked_, runtimeLabel(), store_.label(host_));
}

std::vector<std::string> DialogCard::options() const {
    // An answer is tied to the prompt's fingerprint, so a prompt without one offers no rows.
    if (terminalKind(blocked_) || !options_.canAnswer || !blocked_.fingerprint) return {};
    auto out = blocked_.options.value_or(std::vector<std::string>{});
    // Rows are numbered for the digit keys 1 to 9. Of twelve options the last three are not shown,
    // and choose() refuses their numbers because it checks against this shortened list.
    if (out.size() > 9) out.resize(9);
    return out;
}

// Returns a zero-based index: "Yes" followed by "No (Recommended)" gives 1, as case is ignored. An
// empty list also gives 0, so callers must check the count before using it as a row.
int DialogCard::primary() const {
    const auto opts = options();
    for (size_t i = 0; i < opts.size(); ++i)
        if (qs(opts[i]).contains(QStringLiteral("(recommended)"), Qt::CaseInsensitive)) return int(i);
    return 0;
}

int DialogCard::focusedOrSelected() const { return focus_->value().value_or(selected_); }

void DialogCard::step(int delta) {
    const int count = int(options().size());
    // Must come before the clamp, whose upper bound would otherwise be -1, below its lower one,
    // which std::clamp does not allow.
    if (count == 0) return;
    // Stops at the ends instead of wrapping: with three rows, a step of 1 from row 2 gives 3,
    // which is clamped back to 2.
    const int row = std::clamp(focus_->value().value_or(selected_) + delta, 0, count - 1);
    selected_ = row;
    focus_->setValue(row);
}

void DialogCard::choose(int n) {
    if (busy_ || n < 1 || n > int(options().size())) return;
    // Set before the rebuild so the new parts are made disabled. Focus inside them then moves to
    // the card itself, where handle() swallows further presses until the answer is done.
    busy_ = true;
    rebuild();
    // The task gets its own copy of the prompt, so the answer carries the fingerprint the user saw
    // even if a newer frame arrives meanwhile. A QCoro task starts at once and runs on after its
    // handle is dropped.
    answerTask(QPointer<DialogCard>(this), &store_, host_, target_, blocked_, n, options_.adoptFirst);
}

QCoro::Task<void> DialogCard::answerTask(QPointer<DialogCard> self, TolvaneStore* store, std::string host,
                                         std::string target, Blocked blocked, int choice, bool adoptFirst) {
    co_await store->chooseDialog(std::move(host), std::move(target), std::move(blocked), choice, adoptFirst);
    // The card may have been deleted during the wait; nothing of it may be touched before this
    // check.
    if (!self) co_return;
    self->busy_ = false;
    self->rebuild();
}

bool DialogCard::handleKey(const QKeyEvent& event) { return handle(DialogKey::read(event)); }

bool DialogCard::handle(DialogKey::Press press) {
    using K = DialogKey::Kind;
    // False hands the press back to the caller, so a card that is neither current nor in a
    // conversation leaves the keys to others.
    if (press.kind == K::none || !(options_.current || options_.conversation)) return false;
    // Handled ahead of the busy test, so the user can leave the card while an answer is on its
    // way.
    if (press.kind == K::escape) {
        if (options_.conversation) ShellNotifications::shared().postFocusTerminal();
        else ShellNotifications::shared().postFocusList();
        return true;
    }
    // Taken but ignored, so a repeated confirm neither answers twice nor acts on something else.
    if (busy_) return true;
    const int count = int(options().size());
    if (count == 0) return false;
    switch (press.kind) {
    case K::digit:
        // With three options, a press of 4 is not taken and passes on.
        if (press.digit > count) return false;
        choose(press.digit);
        return true;
    case K::next: step(1); return true;
    case K::previous: step(-1); return true;
    // Rows count from 0 and answers from 1, so confirming row 2 sends option 3.
    case K::confirm: choose(focus_->value().value_or(selected_) + 1); return true;
    default: return false;
    }
}

void DialogCard::keyPressEvent(QKeyEvent* event) {
    if (handleKey(*event)) return;
    InboxCard::keyPressEvent(event);
}

void DialogCard::setShowOutput(bool on) {
    showOutput_ = on;
    ++readGeneration_;  // a change drops the read in flight
    rebuild();
    // Runs after the generation was raised, so the new read carries the current number. The
    // rebuild before it already shows the fallback text while the read is under way.
    readOutput();
}

void DialogCard::readOutput() {
    // Text from the caller or from an earlier read is enough. A failed read leaves fetchedOutput_
    // empty, so opening the output again retries.
    if (!showOutput_ || options_.terminalOutput || fetchedOutput_) return;
    // The target becomes a word of a command. If safeWord refuses it, nothing is run and the card
    // keeps showing the prompt's own text.
    if (!safeWord(target_)) return;
    read(QPointer<DialogCard>(this), &store_, host_, target_, readGeneration_);
}

QCoro::Task<void> DialogCard::read(QPointer<DialogCard> self, TolvaneStore* store, std::string host, std::string target,
                                   int generation) {
    const auto runner = store->cli();
    std::vector<std::string> words{"dialog", std::move(target)};
    Envelope reply = co_await runner->run(std::move(words), std::move(host));
    // Opening, hiding and opening again gives generations 1, 2 and 3. The reply to the first read
    // still carries 1 and is dropped, and only the read started with 3 may fill the card.
    if (!self || self->readGeneration_ != generation) co_return;
    if (reply.ok == true) {
        self->outputFailure_.reset();
        // A missing or non-text member leaves the output empty, and the display falls back to the
        // prompt's own text.
        const JSONValue* tail = reply.data ? reply.data->member("screen_tail") : nullptr;
        self->fetchedOutput_ = tail && tail->asString() ? std::optional(*tail->asString()) : std::nullopt;
    } else {
        self->outputFailure_ = reply;
    }
    self->rebuild();
}

void DialogCard::openTerminal() {
    // A pane that still has to be adopted has a pane row in the sidebar, not a unit row, so the
    // key must be built to match.
    const RowID row = options_.adoptFirst ? RowID::pane(host_, target_) : RowID::unit(host_, target_);
    shell_.activate(row.key(), store_, true);
    // Asked only after the row was activated. Without a terminal the mode is left alone and just
    // the focus request goes out.
    if (const auto& term = store_.terminal()) store_.setTerminalMode(term->id(), true);
    ShellNotifications::shared().postFocusTerminal();
}

QStringList DialogCard::texts() const { return visibleTexts(this); }

void DialogCard::rebuild() {
    // lowerPart() appends to this list, so it is emptied first; the old row pointers must not be
    // used once their widgets are retired.
    rows_.clear();
    // Made once and kept, since the sign-in rows live in it and have to outlast the parts around
    // them.
    if (!frame_) {
        frame_ = new QWidget;
        column(frame_, 6);
        setContent(frame_);
    }
    const QPointer<QWidget> oldUpper = upper_;
    const QPointer<QWidget> oldLower = lower_;
    // The window's own record of its focus widget, which also holds while the window is not
    // active.
    QWidget* focus = window()->focusWidget();
    const bool hadFocus =
        focus && ((oldUpper && oldUpper->isAncestorOf(focus)) || (oldLower && oldLower->isAncestorOf(focus)));
    // Set before upperPart(), which reads it to pick the hint. The sign-in handler later compares
    // against it to see whether the card is out of date.
    recovered_ = recovered();
    upper_ = upperPart();
    lower_ = lowerPart();
    auto* box = static_cast<QVBoxLayout*>(frame_->layout());
    // The new upper part goes to the top and the new lower part to the end while the old ones are
    // still in the layout. Once those are removed, the order is upper part, sign-in rows, lower
    // part.
    box->insertWidget(0, upper_);
    syncSignIn();
    box->addWidget(lower_);
    upper_->setEnabled(!busy_);
    lower_->setEnabled(!busy_);
    // Shown now, in the same layout pass that drops the old parts: left to the layout they would
    // show a turn later, and the card would shrink by them and grow back, moving the list.
    upper_->show();
    lower_->show();
    if (hadFocus && isVisible()) {
        // The keys stay on this card: on the answer the shared focus is on, else the card itself.
        const auto value = focus_->value();
        // The list now holds the new rows and may be shorter than before, so the focused index is
        // checked against its size.
        TChoiceRow* row = value && size_t(*value) < rows_.size() ? rows_[size_t(*value)] : nullptr;
        if (row && row->isEnabled()) row->setFocus(Qt::OtherFocusReason);
        else setFocus(Qt::OtherFocusReason);
    }
    // The old parts go later: this may run inside one of their buttons' handlers.
    for (QWidget* old : {oldUpper.data(), oldLower.data()}) {
        if (!old) continue;
        // Taken out and hidden at once, so the old parts take no space while they wait for
        // deletion.
        box->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // One element that holds its parts, named for the prompt.
    setAccessibleName(qs(std::string(kindLabel(blocked_)) + " on " + target_));
    // The parts made anew come next to the card in the tab chain, not at the window's end.
    FocusChain::follow(this, FocusChain::inLayoutOrder(this));
}

// The sign-in flow of a login prompt, kept between rebuilds; the card follows the shared model
// so its title and hint say when the sign-in has completed.
void DialogCard::syncSignIn() {
    const auto rt = blocked_.kind == "login" ? runtime() : std::nullopt;
    // A card can pass from a login prompt to another kind; the rows and the model connection then
    // go, and a later login makes them again.
    if (blocked_.kind != "login") {
        delete signIn_.data();
        QObject::disconnect(signInModel_);
        return;
    }
    if (!signIn_) {
        signIn_ = new LoginSignIn(store_, frame_);
        static_cast<QVBoxLayout*>(frame_->layout())->insertWidget(1, signIn_);
    }
    // Passed on at each rebuild so the kept rows follow the current prompt. A pane awaiting
    // adoption is given no target.
    signIn_->set(host_, rt,
                 RuntimeSignInRowOptions{
                     .target = options_.adoptFirst ? std::nullopt : std::optional(target_),
                     .loginBlocked = true,
                     .blockedSince = firstBlockedSince_ ? firstBlockedSince_ : blocked_.since,
                     .blockedFingerprint = blocked_.fingerprint,
                 });
    // Dropped before connecting again, since each rebuild comes through here and would otherwise
    // add another handler. The runtime, and with it the model, may also have changed.
    QObject::disconnect(signInModel_);
    if (!rt) return;
    // Queued, because the rebuild it can start replaces this very connection and should run after
    // the model has finished emitting.
    signInModel_ = connect(
        store_.runtimeSignIn(host_, *rt).get(), &RuntimeSignInModel::changed, this,
        [this] {
            // Other changes of the model do not alter the card's own text, so it is redrawn only
            // when the recovered state flips.
            if (recovered() != recovered_) rebuild();
        },
        Qt::QueuedConnection);
}

std::string DialogCard::subtitle() const {
    std::string sub = foreignLabel(target_) + " \u00B7 " + foreignLabel(store_.label(host_));
    // The age uses the latest `since`, not the first-seen time, and is left out when the prompt
    // has none.
    if (blocked_.since) sub += " \u00B7 " + Fmt::elapsed(blocked_.since, store_.clock().now()) + " ago";
    if (options_.adoptFirst) sub += " \u00B7 adopts the pane first";
    return sub;
}

void DialogCard::refreshAge() {
    // Empty until the first rebuild has made the label.
    if (!subtitle_) return;
    // One line of the same style: a new text never changes the card's height.
    const QString line = qs(subtitle());
    if (subtitle_->text() != line) subtitle_->setText(line);
}

QWidget* DialogCard::upperPart() {
    auto* upper = new QWidget(frame_);
    auto* c = column(upper, 6);
    const std::string hostLabel = foreignLabel(store_.label(host_));

    auto* header = new QWidget(upper);
    auto* h = column(header, 4);
    const QString titleText = qs(title());
    auto* t = text(titleText, TType::heading, P::TokenName::text, 3, header);
    t->setToolTip(plainToolTip(titleText));
    h->addWidget(t);
    TText* subtitle = text(qs(this->subtitle()), TType::caption, P::TokenName::text3, 1, header);
    // Points refreshAge() at the new label, so the age can change without a rebuild; the old label
    // lingers until its deferred deletion.
    subtitle_ = subtitle;
    subtitle->setToolTip(plainToolTip(options_.adoptFirst
                                          ? QStringLiteral("Tolvane takes over the pane in place; nothing restarts")
                                          : qs(target_ + " \u00B7 " + hostLabel)));
    h->addWidget(subtitle);
    c->addWidget(header);

    // Once the sign-in is done, the next step replaces the recovery hint, which would still ask
    // for it.
    if (recovered_) {
        c->addWidget(text(QStringLiteral("Restart the session to resume the same conversation with the signed-in "
                                         "account."),
                          TType::small, P::TokenName::text2, 0, upper));
    } else if (const auto hint = recoveryHint(blocked_)) {
        c->addWidget(text(qs(std::string(*hint)), TType::small, P::TokenName::text2, 0, upper));
    }
    return upper;
}

QWidget* DialogCard::lowerPart() {
    auto* body = new QWidget(frame_);
    auto* c = column(body, 6);
    const auto opts = options();
    if (!opts.empty()) {
        auto* choices = new QWidget(body);
        auto* cc = column(choices, 4);
        cc->setContentsMargins(3, 3, 3, 3);
        for (size_t i = 0; i < opts.size(); ++i) {
            const QString label = qs(opts[i]);
            TChoiceRow::Options o;
            o.number = int(i) + 1;
            o.destructive = TChoiceRow::isDestructive(label);
            // A destructive option is not highlighted even when it is the recommended one; in that
            // case no row is primary.
            o.primary = int(i) == primary() && !o.destructive;
            o.focus = focus_;
            o.focusValue = int(i);
            // Captured by value, since the handler runs long after the loop: row 0 answers with 1.
            const int n = int(i) + 1;
            auto* row = new TChoiceRow(
                label, o, [this, n] { choose(n); }, choices);
            rows_.push_back(row);
            cc->addWidget(row);
        }
        c->addWidget(choices);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    TButton::Options toggle;
    toggle.kind = TButtonKind::quiet;
    toggle.size = TButtonSize::sm;
    toggle.glyph = showOutput_ ? Glyph::chevronDown : Glyph::chevronRight;
    buttons->addWidget(new TButton(
        showOutput_ ? QStringLiteral("Hide terminal output") : QStringLiteral("Show terminal output"), toggle,
        [this] { setShowOutput(!showOutput_); }, body));
    buttons->addStretch(1);
    TButton::Options open;
    // Becomes the main button only when the card offers nothing else to act on, that is, with no
    // answer rows and no sign-in.
    open.kind = blocked_.kind == "login" || !opts.empty() ? TButtonKind::link : TButtonKind::primary;
    open.size = TButtonSize::sm;
    open.help = QStringLiteral("Continue in the terminal");
    buttons->addWidget(new TButton(
        QStringLiteral("Open Terminal"), open, [this] { openTerminal(); }, body));
    c->addLayout(buttons);

    if (showOutput_) {
        // The failure is shown above the output, not in place of it, so the fallback text stays
        // readable.
        if (outputFailure_)
            c->addWidget(errorBlock(*outputFailure_, QStringLiteral("Could not read terminal output"),
                                    QStringLiteral("Open Terminal to inspect this session."),
                                    commandLine(CLIArgs::full({"dialog", target_}, host_)), body));
        auto* scroll = new QScrollArea(body);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(160);
        // The caller's text comes first, then the fetched text, then the prompt's own, and last a
        // fixed sentence. During a read the prompt's own text is what shows.
        const std::string output = options_.terminalOutput.value_or(
            fetchedOutput_.value_or(blocked_.text.value_or("No terminal output available.")));
        scroll->setWidget(text(qs(output), TType::monoCaption, P::TokenName::text2, 0, scroll));
        c->addWidget(scroll);
    }
    return body;
}

}  // namespace tolvane

#include "moc_DialogCard.cpp"
