/*
 * Shows one decision as a card and turns clicks, typed replies and keys into answers sent through
 * the store. Nearly every state change ends in rebuild(), which makes the upper and lower sections
 * anew from decision_ and a few flags, while the reply row between them is built once and kept so
 * that typing survives. Answers pass through answer(), which marks the card busy and starts a
 * coroutine; that coroutine outlives the call and reaches the card only through a guarded pointer.
 * Much of the remaining code keeps keyboard focus in place while widgets are replaced or disabled.
 */
#include "Tolvane/Inbox/DecisionCard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <utility>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/Inbox/CardParts.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/DialogKeys.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Model/DecisionChoices.h"
#include "Tolvane/Model/Unicode.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

using namespace CardParts;
namespace DC = DecisionChoices;

namespace {

// A check's line: title, message or id, and " · " with its detail.
std::string checkLine(const Check& check) {
    // Falls back only when a field is absent, not when it is empty. A title "SSH" with the detail
    // "port 22" gives "SSH · port 22".
    std::string line = check.title.value_or(check.message.value_or(check.id.value_or("")));
    if (check.detail && !check.detail->empty()) line += " \u00B7 " + *check.detail;
    return line;
}

TButton* button(const QString& label, TButtonKind kind, TButtonSize size, std::optional<QString> help,
                std::function<void()> action, QWidget* parent, std::optional<Glyph> glyph = std::nullopt) {
    TButton::Options o;
    o.kind = kind;
    o.size = size;
    o.help = std::move(help);
    o.glyph = glyph;
    return new TButton(label, o, std::move(action), parent);
}

// The record as the card reads it: the fields it never shows are left out.
Decision shownPart(Decision decision) {
    // setDecision() compares two records after this reset, so a field cleared here can change
    // without causing a rebuild. If the card starts to show one of these fields, its reset has to
    // go, or the card would display a stale value.
    decision.host.reset();
    decision.delivery_hint.reset();
    decision.asker_live.reset();
    decision.age_s.reset();
    return decision;
}

}  // namespace

DecisionCard::DecisionCard(TolvaneStore& store, ShellState& shell, std::string host, Decision decision, bool current,
                           QWidget* parent)
    : InboxCard(current, decision.status == "moving", parent),
      store_(store),
      shell_(shell),
      host_(std::move(host)),
      decision_(std::move(decision)),
      focus_(new TChoiceFocus(this)),
      keys_(new DialogKeys(this)) {
    setFocusPolicy(Qt::ClickFocus);
    keys_->setHandler([this](const KeyEvent& event) { return handle(DialogKey::read(event)); });
    chord_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // The chord works from anywhere in the window, not just when this card has focus, so rebuild()
    // enables it on the current card only.
    chord_->setContext(Qt::WindowShortcut);
    connect(chord_, &QShortcut::activated, this, &DecisionCard::acceptRecommendation);
    connect(focus_, &TChoiceFocus::valueChanged, this, [this] {
        // An empty focus value is ignored, so selectedChoice_ remembers the last row and the arrow
        // keys resume from there after focus has left the rows.
        if (focus_->value()) selectedChoice_ = *focus_->value();
    });
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field f) {
        using F = TolvaneStore::Field;
        // Approval changes alter what the card displays and rebuild it at once. Sending changes go
        // through syncSending(), which rebuilds only if this decision's own state flipped.
        if (f == F::machineApprovals || f == F::machineApprovalFailures) rebuild();
        if (f == F::sending || f == F::retrying) syncSending();
    });
    connect(&store_.answers(), &AnswerQueue::itemsChanged, this, [this] { rebuild(); });
    body_ = new QWidget;
    bodyColumn_ = column(body_, 12);
    setContent(body_);
    // Read before the first rebuild, so that later store signals are compared with the real
    // starting state.
    sentElsewhere_ = decision_.id && store_.answerInFlight(*decision_.id);
    // Has to come last: rebuild() uses chord_, keys_, focus_, body_ and bodyColumn_ without
    // checking them.
    rebuild();
}

std::string DecisionCard::meta(const Decision& decision, const std::string& host, const TolvaneStore& store) {
    // "operator" stands when there is no asker, or when the asker has neither unit nor label. A
    // unit wins over a label, and only a label gets the "(external)" suffix.
    std::string who = "operator";
    if (const auto& asker = decision.asker) {
        if (asker->unit) who = foreignLabel(*asker->unit);
        else if (asker->label) who = foreignLabel(*asker->label) + " (external)";
    }
    std::string line = who + " \u00B7 " + foreignLabel(store.label(host));
    const std::string age = Fmt::elapsed(decision.created, store.clock().now());
    // An empty elapsed text drops the whole last part, so the line never ends in a bare "ago".
    if (!age.empty()) line += " \u00B7 " + age + " ago";
    return line;
}

void DecisionCard::setDecision(Decision decision) {
    // A frame that only reads the decision again (a new age_s, say) changes nothing the card
    // shows: the card is not rebuilt under the keys.
    const bool same = shownPart(decision) == shownPart(decision_);
    // Stored even when nothing visible changed, so that sending works with the newest record.
    decision_ = std::move(decision);
    if (same) return refreshAge();
    setDimmed(decision_.status == "moving");
    rebuild();
}

void DecisionCard::setCurrentCard(bool on) {
    if (on == current()) return;
    setCurrent(on);
    // Being current decides the active keys and the key hints on the rows, so a change needs a
    // full rebuild.
    rebuild();
}

std::string DecisionCard::metaLine() const {
    std::string line = meta(decision_, host_, store_);
    if (decision_.status == "moving") line += " \u00B7 moving to " + decision_.moving_to.value_or("another host");
    return line;
}

void DecisionCard::refreshAge() {
    if (!meta_) return;
    const QString line = qs(metaLine());
    // Leaves the label alone when the line is the same, which avoids needless layout and repaint.
    if (meta_->text() != line) meta_->setText(line);
}

bool DecisionCard::deliveryUnknown() const { return isDeliveryUnknown(decision_); }
bool DecisionCard::proposal() const { return decision_.action && decision_.action->kind == hostAddAction; }
bool DecisionCard::approving() const { return decision_.id && store_.machineApprovals().contains(*decision_.id); }

std::string DecisionCard::replyText() const { return text_; }

void DecisionCard::setReplyText(const std::string& text) {
    text_ = text;
    // The field's textChanged signal calls back into this method. Writing only a differing text
    // ends that loop and leaves the cursor alone while the user types. text_ is the lasting copy,
    // and the field and the Send button follow it.
    if (reply_ && reply_->text().toStdString() != text) reply_->setText(qs(text));
    if (sendButton_) sendButton_->setVisible(!text_.empty());
}

void DecisionCard::setBusy(bool on) {
    if (on == busy_) return;
    busy_ = on;
    rebuild();
}

void DecisionCard::syncSending() {
    const bool sending = decision_.id && store_.answerInFlight(*decision_.id);
    // The store signals for all decisions, so most calls may not concern this card. Stopping here
    // avoids rebuilding under the user's hands.
    if (sending == sentElsewhere_) return;
    sentElsewhere_ = sending;
    rebuild();
}

void DecisionCard::openReply() {
    if (replyOpen_) return;
    replyOpen_ = true;
    rebuild();
    // The field takes the keys when it appears, and only then.
    if (reply_) reply_->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void DecisionCard::closeReply() {
    if (!replyOpen_) return;
    // Only the flag changes. text_ is kept, so reopening the reply shows the draft again.
    replyOpen_ = false;
    // Dropped first: hiding the field with the keys would pass them on along the window.
    const bool hadFocus = reply_ && reply_->isAncestorOf(QApplication::focusWidget());
    if (hadFocus) QApplication::focusWidget()->clearFocus();
    rebuild();
    if (hadFocus) {
        // With replyOpen_ now false, rebuild() has normally made a new Reply button, and the keys
        // return to it. If that button is disabled, or there is none, the card's own focus target
        // is tried.
        if (replyButton_ && replyButton_->isEnabled()) replyButton_->setFocus(Qt::OtherFocusReason);
        else if (QWidget* target = focusTarget()) target->setFocus(Qt::OtherFocusReason);
    }
}

bool DecisionCard::eventFilter(QObject* watched, QEvent* event) {
    if (reply_ && watched == reply_->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            closeReply();
            // Consuming the event means a plain Escape closes just the reply field and goes no
            // further. Escape with a modifier passes through.
            return true;
        }
    }
    return InboxCard::eventFilter(watched, event);
}

void DecisionCard::acceptRecommendation() {
    if (!current() || !DC::hasRecommendation(decision_)) return;
    answer(std::nullopt, true);
}

void DecisionCard::answer(std::optional<std::string> text, bool accept) {
    if (deliveryUnknown()) return;
    // A recommendation is accepted without any text. Any other answer must carry a non-empty one,
    // so pressing Return in an empty field does nothing.
    if (!accept && (!text || text->empty())) return;
    // Without an id the store cannot send it; keep what was typed.
    if (busy() || !decision_.id) return;
    // Set before the coroutine starts, so a second click or key press finds the card busy and
    // cannot send the same answer twice.
    setBusy(true);
    send(QPointer<DecisionCard>(this), &store_, decision_, host_, std::move(text), accept);
}

// The parameters are taken by value because the coroutine goes on after answer() has returned, and
// decision_ may have been replaced by then. The card is reached through self alone.
QCoro::Task<void> DecisionCard::send(QPointer<DecisionCard> self, TolvaneStore* store, Decision decision,
                                     std::string host, std::optional<std::string> text, bool accept) {
    QPointer<TolvaneStore> alive(store);
    const bool proposal = decision.action && decision.action->kind == hostAddAction;
    bool delivered = true;
    // A machine proposal is approved by a separate store call. Typing the recommended text has the
    // same effect as accepting it, but only on an exact match: for the recommendation "Add",
    // typing "Add" approves, while "add" is sent as an ordinary answer.
    if (proposal && (accept || (text && decision.recommendation && *text == *decision.recommendation))) {
        Envelope reply = co_await store->approveMachine(decision);
        // The card or the store may have been destroyed during the wait. Guarded pointers then
        // read as null, and nothing below may run.
        if (!self || !alive) co_return;
        // Anything other than ok being true is kept as a failure for rebuild() to show. A success
        // clears an earlier one.
        self->failure_ = reply.ok == true ? std::nullopt : std::optional(reply);
    } else {
        // A failed answer leaves the typed reply in the field; the store's toast says why.
        delivered = co_await store->answer(decision, host, text, accept);
        if (!self || !alive) co_return;
    }
    if (!accept && delivered) self->setReplyText("");
    self->setBusy(false);
    self->rebuild();
}

void DecisionCard::markResolved() {
    // The id becomes a positional word of the command, so an absent id or one that starts with "-"
    // is refused.
    if (!safeWord(decision_.id) || busy()) return;
    setBusy(true);
    resolve(QPointer<DecisionCard>(this), &store_, *decision_.id, host_);
}

QCoro::Task<void> DecisionCard::resolve(QPointer<DecisionCard> self, TolvaneStore* store, std::string id,
                                        std::string host) {
    std::vector<std::string> words{"decisions", "resolve", std::move(id), "--operator"};
    Envelope reply = co_await store->action(std::move(words), std::move(host), false);
    if (!self) co_return;
    self->failure_ = reply.ok == true ? std::nullopt : std::optional(reply);
    // Clears the flag directly, since setBusy() would do a rebuild of its own before the one
    // below.
    self->busy_ = false;
    self->rebuild();
}

void DecisionCard::openTerminal() {
    const auto& asker = decision_.asker;
    if (!asker || !asker->unit) return;
    // The row is activated before terminal() is read, so the mode is set on the terminal the store
    // holds after that. Focus is requested last.
    shell_.activate(RowID::unit(host_, *asker->unit).key(), store_, true);
    if (const auto& term = store_.terminal()) store_.setTerminalMode(term->id(), true);
    ShellNotifications::shared().postFocusTerminal();
}

bool DecisionCard::handleKey(const QKeyEvent& event) { return handle(DialogKey::read(event)); }

// Returns true when the key is used up and false when the caller may pass it on. A card that is
// not current, or whose answer delivery is unknown, takes no keys at all.
bool DecisionCard::handle(DialogKey::Press press) {
    using K = DialogKey::Kind;
    if (press.kind == K::none || !current() || deliveryUnknown()) return false;
    // Tested before the row count and the busy state, so Escape gives the keys back to the list
    // even from a card without choices or one that is still sending.
    if (press.kind == K::escape) {
        ShellNotifications::shared().postFocusList();
        return true;
    }
    const bool recommended = DC::hasRecommendation(decision_);
    const int highest = DC::highestRow(decision_);
    if (highest < 0) return false;
    // While an answer is being sent, keys are swallowed rather than passed on to act somewhere
    // else.
    if (busy()) return true;
    const int from = focus_->value().value_or(selectedChoice_);
    switch (press.kind) {
    case K::digit:
        if (const auto alt = DC::alternativeForDigit(decision_, press.digit)) {
            answer(*alt, false);
            return true;
        }
        return false;
    case K::next:
    case K::previous: {
        // Stops at the ends instead of wrapping: with rows 0 to 2, moving on from row 2 gives 3,
        // which is clamped back to 2.
        const int row = std::clamp(from + (press.kind == K::next ? 1 : -1), 0, highest);
        selectedChoice_ = row;
        focus_->setValue(row);
        return true;
    }
    case K::confirm: {
        // The remembered row may come from a longer list. If row 3 was selected and the decision
        // now ends at row 1, row 1 is confirmed.
        const int row = std::min(from, highest);
        if (recommended && row == 0) {
            answer(std::nullopt, true);
        } else if (const auto alt = DC::alternativeForRow(decision_, row)) {
            answer(*alt, false);
        }
        // The key counts as used even when the row has no alternative to send.
        return true;
    }
    default: return false;
    }
}

void DecisionCard::keyPressEvent(QKeyEvent* event) {
    // Digits typed into the card answer, as the dialog keys do for the current card.
    if (handleKey(*event)) return;
    InboxCard::keyPressEvent(event);
}

QStringList DecisionCard::texts() const { return visibleTexts(this); }

// Swaps a section without losing its place or the keyboard focus. The new widget must already have
// a layout, as its item count decides whether it is shown. An empty slot appends the section at
// the end of the column.
void DecisionCard::replaceSection(QWidget*& slot, QWidget* next) {
    QWidget* old = slot;
    QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = old && focused && old->isAncestorOf(focused);
    // The focus position has to be recorded while the old section is still intact.
    const auto spot = hadFocus ? FocusChain::spotOf(old, focused) : std::nullopt;
    const int at = old ? bodyColumn_->indexOf(old) : bodyColumn_->count();
    bodyColumn_->insertWidget(at, next);
    slot = next;
    // Comes after the insertion, which gives the widget its parent; a parentless widget made
    // visible would open as a window. An empty section is hidden so that it adds no spacing.
    next->setVisible(next->layout()->count() > 0);
    if (hadFocus) {
        QWidget* target = spot ? FocusChain::atSpot(next, *spot) : nullptr;
        // Without a match the card keeps the keys rather than some other view.
        if (target && target->isEnabled()) target->setFocus(Qt::OtherFocusReason);
        else setFocus(Qt::OtherFocusReason);
    }
    if (old) {
        bodyColumn_->removeWidget(old);
        old->hide();
        // A rebuild is often started by a button inside the old section, whose click handler is
        // still running. Deleting at once would destroy the button under it, so deletion waits for
        // the event loop.
        old->deleteLater();
    }
}

void DecisionCard::buildReplyRow() {
    // Parented to body_ rather than to a replaceable section, so the field keeps its cursor and
    // text through later rebuilds.
    replyRow_ = new QWidget(body_);
    replyRow_->setAccessibleName(QStringLiteral("Reply"));
    auto* row = new QHBoxLayout(replyRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    TFieldOptions fo;
    fo.onSubmit = [this] { answer(text_, false); };
    reply_ = new TField(fo, replyRow_);
    reply_->lineEdit()->installEventFilter(this);
    // Filled before the signal is connected, so restoring the draft does not count as typing.
    reply_->setText(qs(text_));
    connect(reply_, &TField::textChanged, this, [this](const QString& t) { setReplyText(t.toStdString()); });
    row->addWidget(reply_, 1);
    TButton::Options so;
    so.kind = TButtonKind::secondary;
    so.help = QStringLiteral("Send this answer  ") + chordLabel(QStringLiteral("\u23CE"));
    sendButton_ = new TButton(
        QStringLiteral("Send"), so, [this] { answer(text_, false); }, replyRow_);
    row->addWidget(sendButton_);
    // Placed directly after the upper section, which keeps the order upper, reply, lower even
    // though this row is made last.
    bodyColumn_->insertWidget(top_ ? bodyColumn_->indexOf(top_) + 1 : 0, replyRow_);
}

// Needs the row to exist already; rebuild() calls it only once replyRow_ is set.
void DecisionCard::syncReplyRow(bool moving) {
    const QString placeholder = moving ? QStringLiteral("Answer after the move\u2026") : QStringLiteral("Answer\u2026");
    reply_->setPlaceholder(placeholder);
    sendButton_->setLabel(moving ? QStringLiteral("Queue") : QStringLiteral("Send"));
    sendButton_->setVisible(!text_.empty());
}

void DecisionCard::chainTabOrder() {
    // The parts made anew come next to the card in the tab chain, not at the window's end.
    FocusChain::follow(this, FocusChain::inLayoutOrder(this));
}

void DecisionCard::rebuild() {
    rows_.clear();
    const bool moving = decision_.status == "moving";
    const bool unknown = deliveryUnknown();
    const bool isProposal = proposal();
    const bool isApproving = approving();
    const bool cur = current();
    // Several cards can share a window, and Qt reports a chord enabled on more than one of them as
    // ambiguous instead of activating it. Only the current card may therefore have it enabled.
    chord_->setEnabled(cur && !unknown && DC::hasRecommendation(decision_));
    keys_->setActive(cur && !unknown);

    const int spacing = decision_.action ? 8 : 12;
    bodyColumn_->setSpacing(spacing);
    auto* body = new QWidget;
    auto* c = column(body, spacing);

    // Header
    auto* header = new QWidget(body);
    auto* h = column(header, 4);
    const QString title = qs(decision_.question, "Decision");
    auto* titleText = text(title, TType::heading, P::TokenName::text, more_ ? 0 : 4, header);
    titleText->setToolTip(plainToolTip(title));
    h->addWidget(titleText);
    // The button depends on the length in UTF-16 units, not on whether the title was really cut:
    // 200 units give no button, 201 do.
    if (title.size() > 200) {
        h->addWidget(button(
            more_ ? QStringLiteral("Show Less") : QStringLiteral("Show More"), TButtonKind::link, TButtonSize::sm,
            std::nullopt,
            [this] {
                more_ = !more_;
                rebuild();
            },
            header));
    }
    TText* metaText = text(qs(metaLine()), TType::caption, P::TokenName::text3, 1, header);
    // Remembered so that refreshAge() can update this one label without a rebuild. It has to be
    // set again here because the old label goes away with the old section.
    meta_ = metaText;
    if (moving) metaText->setToolTip(QStringLiteral("Answers are queued until the move finishes"));
    h->addWidget(metaText);
    c->addWidget(header);

    // Proposal summary
    if (isProposal && decision_.action->check && decision_.action->check->checks) {
        QStringList lines;
        for (const Check& check : *decision_.action->check->checks) lines << qs(checkLine(check));
        c->addWidget(text(lines.join(QStringLiteral("  \u2022  ")), TType::small, P::TokenName::text2, 0, body));
        auto* asks =
            text(QStringLiteral("Installs Tolvane \u00B7 Asks first"), TType::caption, P::TokenName::text3, 1, body);
        asks->setToolTip(QStringLiteral("Your agent receives the deployment and health result."));
        c->addWidget(asks);
    }

    // Failure block
    const std::string id = decision_.id.value_or("");
    // While delivery is unknown, a stored failure comes from trying to resolve the record, so the
    // block names the resolve command. In the other branch errors concern adding a machine.
    if (unknown && failure_ && failure_->error) {
        c->addWidget(errorBlock(*failure_, QStringLiteral("Could not resolve delivery"),
                                QStringLiteral("Check Terminal, then try again."),
                                commandLine(CLIArgs::full({"decisions", "resolve", id, "--operator"}, host_)), body));
    } else {
        // Picks one error in order of preference: this card's own failure, then the store's
        // failure for this id, then the error in the action itself. A card failure without an
        // error part still skips the store's entry and goes on to the action's error.
        std::optional<Envelope> source = failure_;
        if (!source && decision_.id) {
            const auto& failures = store_.machineApprovalFailures();
            if (auto it = failures.find(*decision_.id); it != failures.end()) source = it->second;
        }
        std::optional<CLIError> error = source ? source->error : std::nullopt;
        if (!error && decision_.action) error = decision_.action->error;
        if (error) {
            Envelope shown;
            shown.error = error;
            c->addWidget(errorBlock(shown, QStringLiteral("Could not add machine"),
                                    QStringLiteral("Fix the connection, then retry."),
                                    commandLine({"host", "approve", id, "--operator"}), body));
        }
    }
    if (isApproving)
        c->addWidget(text(QStringLiteral("Adding and checking\u2026"), TType::caption, P::TokenName::text2, 1, body));

    // Context
    if (!decision_.action && decision_.context && !decision_.context->empty()) {
        // Reached only for decisions without an action. A machine proposal shows its context under
        // "Check details" instead, and both use contextOpen_.
        c->addWidget(button(
                         QStringLiteral("Context"), TButtonKind::quiet, TButtonSize::sm, std::nullopt,
                         [this] {
                             contextOpen_ = !contextOpen_;
                             rebuild();
                         },
                         body, contextOpen_ ? Glyph::chevronDown : Glyph::chevronRight),
                     0, Qt::AlignLeft);
        if (contextOpen_) c->addWidget(text(qs(*decision_.context), TType::small, P::TokenName::text2, 0, body));
    }

    // Answer area
    if (unknown) {
        if (decision_.delivery_pending == true) {
            c->addWidget(text(QStringLiteral("Confirming answer\u2026"), TType::small, P::TokenName::text2, 1, body));
        } else {
            c->addWidget(
                text(QStringLiteral("Answer delivery unknown"), TType::bodyMedium, P::TokenName::warnFg, 1, body));
            c->addWidget(text(QStringLiteral("Check Terminal before continuing. This answer will never be sent again "
                                             "automatically."),
                              TType::small, P::TokenName::text2, 0, body));
            if (decision_.answer) c->addWidget(text(qs(*decision_.answer), TType::small, P::TokenName::text, 4, body));
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(button(
                QStringLiteral("Mark resolved"), TButtonKind::quiet, TButtonSize::sm,
                QStringLiteral("Close this record after checking Terminal; sends no input"), [this] { markResolved(); },
                body));
            if (decision_.asker && decision_.asker->unit)
                row->addWidget(button(
                    QStringLiteral("Open Terminal"), TButtonKind::link, TButtonSize::sm,
                    QStringLiteral("Check whether the answer arrived"), [this] { openTerminal(); }, body));
            row->addStretch(1);
            c->addLayout(row);
        }
    } else {
        const bool recommended = DC::hasRecommendation(decision_);
        const auto alternatives = DC::alternatives(decision_);
        // The container is skipped when the reply field is open and there is nothing to choose,
        // since it would only add empty spacing.
        if (recommended || !alternatives.empty() || !replyOpen_) {
            auto* choices = new QWidget(body);
            auto* cc = column(choices, 6);
            if (recommended) {
                const QString label = qs(DC::recommendedLabel(decision_));
                TChoiceRow::Options o;
                // The hint appears only on the current card, because the chord is disabled on the
                // others.
                if (cur) o.key = QStringLiteral("\u2318\u23CE");
                o.destructive = TChoiceRow::isDestructive(label);
                o.primary = !o.destructive;
                o.focus = focus_;
                o.focusValue = 0;
                auto* row = new TChoiceRow(
                    label, o, [this] { answer(std::nullopt, true); }, choices);
                row->setToolTip(
                    plainToolTip(qs(decision_.recommendation) +
                                 (moving ? QStringLiteral(" \u00B7 queues until the move finishes") : QString()) +
                                 QStringLiteral("  ") + chordLabel(QStringLiteral("\u2318\u23CE"))));
                rows_.push_back(row);
                cc->addWidget(row);
            }
            for (size_t i = 0; i < alternatives.size(); ++i) {
                const QString label = qs(alternatives[i]);
                TChoiceRow::Options o;
                o.number = int(i) + 1;
                o.destructive = TChoiceRow::isDestructive(label);
                // The first alternative takes the primary look only when there is no
                // recommendation to carry it, and never when it is destructive.
                o.primary = i == 0 && !recommended && !o.destructive;
                o.focus = focus_;
                // Focus rows and digits are counted differently. With a recommendation, it is row
                // 0 and the first alternative is row 1 with digit 1; without one, the first
                // alternative is row 0 but still digit 1. handle() relies on this numbering.
                o.focusValue = recommended ? int(i) + 1 : int(i);
                // Copied for the lambda, because the click comes long after this local list is
                // gone.
                const std::string alt = alternatives[i];
                auto* row = new TChoiceRow(
                    label, o, [this, alt] { answer(alt, false); }, choices);
                row->setToolTip(plainToolTip(QStringLiteral("Answer \u201C") + label + QStringLiteral("\u201D") +
                                             (cur ? QStringLiteral("  ") + QString::number(i + 1) : QString())));
                rows_.push_back(row);
                cc->addWidget(row);
            }
            if (!replyOpen_) {
                replyButton_ = button(
                    QStringLiteral("Reply\u2026"), TButtonKind::quiet, TButtonSize::sm,
                    QStringLiteral("Write a different answer"), [this] { openReply(); }, choices);
                cc->addWidget(replyButton_, 0, Qt::AlignLeft);
            }
            c->addWidget(choices);
        }
    }

    // The upper section goes in before the lower one is built, which sets their order the first
    // time round, when both slots are empty.
    replaceSection(top_, body);

    // Check details
    auto* lower = new QWidget;
    auto* l = column(lower, spacing);
    if (isProposal) {
        auto* details = new QWidget;
        auto* dc = column(details, 6);
        if (decision_.context && !decision_.context->empty())
            dc->addWidget(text(qs(*decision_.context), TType::small, P::TokenName::text2, 0, details));
        if (decision_.action->check && decision_.action->check->checks)
            for (const Check& check : *decision_.action->check->checks)
                dc->addWidget(text(qs(checkLine(check)), TType::small, P::TokenName::text, 0, details));
        auto* disclosure =
            new TDisclosure(QStringLiteral("Check details"), std::nullopt, contextOpen_, details, 0, lower);
        // Just records the state, so that the next rebuild opens the section the same way. The
        // disclosure has already expanded itself and needs no rebuild.
        connect(disclosure, &TDisclosure::expandedChanged, this, [this](bool on) { contextOpen_ = on; });
        l->addWidget(disclosure);
    }

    // Queued answer
    const bool queued = decision_.id && std::ranges::any_of(store_.answers().items(), [&](const QueuedAnswer& a) {
                            return a.id == *decision_.id;
                        });
    if (queued && !unknown) {
        auto* label = text(QStringLiteral("Queued \u00B7 sent when the move finishes"), TType::small,
                           P::TokenName::warnFg, 1, lower);
        label->setToolTip(QStringLiteral("Kept across restarts"));
        l->addWidget(label);
    }
    replaceSection(bottom_, lower);

    // Unknown delivery hides the reply row without touching replyOpen_ or the draft, so both come
    // back if the decision can be answered again.
    const bool replying = replyOpen_ && !unknown;
    if (replying && !replyRow_) buildReplyRow();
    if (replyRow_) {
        syncReplyRow(moving);
        replyRow_->setVisible(replying);
    }
    chainTabOrder();
    // A decision without an id cannot be sent, so its controls stay disabled.
    const bool enabled = !busy() && !isApproving && decision_.id.has_value();
    QWidget* focused = QApplication::focusWidget();
    if (!enabled && focused && body_->isAncestorOf(focused)) {
        // A control disabled under the keys would drop them: the card holds them while it waits,
        // and hands them on (or back to its answers) when it goes or comes back.
        setFocus(Qt::OtherFocusReason);
        keysHeld_ = true;
    }
    // Disables the reply row too, since it lives in body_. The card itself stays enabled and can
    // hold the focus meanwhile.
    body_->setEnabled(enabled);
    // keysHeld_ is cleared only once the controls are enabled again. Focus is handed on only if
    // the card still has it, so a user who has moved elsewhere in the meantime is not pulled back.
    if (enabled && std::exchange(keysHeld_, false) && hasFocus()) focusTarget()->setFocus(Qt::OtherFocusReason);
    setAccessibleName(title);
}

}  // namespace tolvane

#include "moc_DecisionCard.cpp"
