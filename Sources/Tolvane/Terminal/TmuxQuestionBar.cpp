/*
 * Shows one tmux question or refusal at a time in a bar that is otherwise hidden. ask and refuse
 * set the id and go through present, which fills in the text and picks the buttons; answer, close
 * and the Dismiss button all end in finish, which clears the state and hides the bar. The id ties
 * each message to its question, so news about another one does not disturb an open question.
 * Keyboard focus enters through takeKeys and goes back to the owner through onReturnKeys.
 */
#include "Tolvane/Terminal/TmuxQuestionBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "Tolvane/DesignSystem/AccessibleEvents.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/KeyEvent.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

namespace {

// The table's chord is the ⌘ one; where a terminal has the keys Control+Shift gives it.
std::optional<Chord> shownChord() {
    // This is a copy, so adding Shift for display leaves the shortcut table as it is.
    auto chord = Shortcuts::find(ShortcutID::terminalQuestion).chord;
    if (chord) chord->mods.shift = true;
    return chord;
}

// Escape on a button of the bar is the bar's (back to the terminal), before any list's.
class TmuxQuestionButton : public TButton {
public:
    using TButton::TButton;
    bool activatedBy(int qtKey) const override { return qtKey == Qt::Key_Escape || TButton::activatedBy(qtKey); }
};

}  // namespace

bool TmuxQuestionBar::isChord(const QKeyEvent& key) {
    // Read as a terminal reads it, so Control+Shift is the ⌘ of the table's chord in both places.
    const auto& chord = Shortcuts::find(ShortcutID::terminalQuestion).chord;
    return chord && chord->match(keyEvent(key, true)).has_value();
}

QString TmuxQuestionBar::chordText() {
    const auto chord = shownChord();
    return chord ? KeyCap::display(chord->text()) : QString();
}

TmuxQuestionBar::TmuxQuestionBar(QWidget* parent) : TokenBackground(P::TokenName::raised, parent) {
    // A question that appears is told at once, wherever the focus is.
    AccessibleEvents::serveAs<TmuxQuestionBar, QAccessible::AlertMessage>();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // Run once now and again at each zoom change. At zoom 1 the margins are 12, 7, 8 and 6 with
    // spacing 8; at 1.5 they are 18, 10, 12 and 9 with spacing 12. The hairline's pixel does not
    // scale.
    const auto measure = [row] {
        const double z = tolvane::z();
        row->setContentsMargins(int(12 * z), int(6 * z) + 1, int(8 * z), int(6 * z));  // 1: the hairline
        row->setSpacing(int(8 * z));
    };
    measure();
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, measure);
    text_ = new TText(QString(), TType::small, P::TokenName::text, 2, this);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    const auto chord = shownChord();
    auto* cap = new KeyCap(chord ? chord->text() : QString(), true, std::nullopt, false, this);
    cap->setToolTip(tr("Moves the keys to this bar; Esc gives them back to the terminal"));
    row->addWidget(cap, 0, Qt::AlignVCenter);
    const TButton::Options small{.kind = TButtonKind::secondary, .size = TButtonSize::sm};
    follow_ = new TmuxQuestionButton(
        tr("Follow"), {.kind = TButtonKind::primary, .size = TButtonSize::sm}, [this] { answer(true); }, this);
    ignore_ = new TmuxQuestionButton(
        tr("Ignore"), small, [this] { answer(false); }, this);
    dismiss_ = new TmuxQuestionButton(
        tr("Dismiss"), small, [this] { finish(); }, this);
    setAccessibleDescription(tr("%1 moves the keys here; Esc gives them back to the terminal").arg(chordText()));
    follow_->setAccessibleDescription(tr("Show the tmux session's windows here"));
    ignore_->setAccessibleDescription(tr("Refuse the tmux session"));
    for (TButton* b : {follow_, ignore_, dismiss_}) {
        row->addWidget(b, 0, Qt::AlignVCenter);
        // The bar filters its buttons' events, so the keys that leave the bar are caught before a
        // button handles them.
        b->installEventFilter(this);
    }
    hide();
}

// A new question takes the place of one still open. A later close for the older id then no longer
// matches and is ignored.
void TmuxQuestionBar::ask(std::uint64_t id, const QString& holder) {
    id_ = id;
    holder_ = holder;
    present(Mode::asking);
}

// While question 7 is open, a refusal of 8 is ignored, but a refusal of 7 turns the bar into a
// notice that still names the holder. A refusal with an id the bar does not hold has no known
// holder, so an old name is cleared and the general text is used.
void TmuxQuestionBar::refuse(std::uint64_t id) {
    if (mode_ == Mode::asking && id_ != id) return;
    if (id_ != id) holder_.clear();
    id_ = id;
    present(Mode::refused);
}

void TmuxQuestionBar::close(std::uint64_t id) {
    // Only an open question can be closed from outside; a refusal notice stays until the user
    // dismisses it or a new message replaces it.
    if (mode_ != Mode::asking || id_ != id) return;
    finish();
}

QString TmuxQuestionBar::message() const {
    switch (mode_) {
    case Mode::asking:
        return holder_.isEmpty() ? tr("A program in this terminal started tmux control mode")
                                 : tr("%1 started tmux control mode").arg(holder_);
    case Mode::refused:
        return holder_.isEmpty()
                   ? tr("A tmux session was refused: it sent more than can be held while waiting for your answer")
                   : tr("The tmux session of %1 was refused: it sent more than can be held while waiting for your "
                        "answer")
                         .arg(holder_);
    case Mode::hidden: break;
    }
    return {};
}

void TmuxQuestionBar::present(Mode mode) {
    // Read before any button is hidden, because hiding a focused button makes Qt move the focus
    // away.
    const bool keys = holdsKeys();
    // Has to be set before message() and takeKeys(), which both choose by mode_.
    mode_ = mode;
    const bool asking = mode == Mode::asking;
    const QString text = message();
    text_->setText(text);
    setAccessibleName(text);
    follow_->setVisible(asking);
    ignore_->setVisible(asking);
    dismiss_->setVisible(!asking);
    // A focused button that just went away hands its keys to the one that stays.
    if (keys && !holdsKeys()) takeKeys();
    show();
    // Sent last, when the name is set and the bar is visible, so a screen reader announces the new
    // text.
    AccessibleEvents::send(this, QAccessible::Alert);
}

bool TmuxQuestionBar::holdsKeys() const {
    const QWidget* focus = QApplication::focusWidget();
    // A hidden focus widget does not count, which is how present notices that the focused button
    // has gone.
    return focus && focus->isVisible() && isAncestorOf(focus);
}

void TmuxQuestionBar::takeKeys() {
    if (mode_ == Mode::hidden) return;
    TFocus::keyboard(true);  // reached by its chord: the ring shows where the keys went
    (mode_ == Mode::asking ? follow_ : dismiss_)->setFocus(Qt::ShortcutFocusReason);
}

void TmuxQuestionBar::answer(bool follow) {
    // A second click finds the mode already hidden and stops here, so one question gets at most
    // one answer.
    if (mode_ != Mode::asking || !id_) return;
    const std::uint64_t id = *id_;
    // From a copy: giving the keys back and the answer itself may take the bar away.
    const auto answered = onAnswer;
    // Finishing comes before the callback: if the answer leads straight to a new question, hiding
    // afterwards would take that one away. It also clears id_, which is why the id was copied.
    finish();
    if (answered) answered(id, follow);
}

// Sends no answer, so Dismiss only removes the notice. The focus is checked first, and the keys
// are returned only if the bar had them; a user typing elsewhere is not moved.
void TmuxQuestionBar::finish() {
    const bool keys = holdsKeys();
    mode_ = Mode::hidden;
    id_.reset();
    holder_.clear();
    // The keys go back before the bar hides, so Qt never hands them to a neighbour.
    if (keys && onReturnKeys) onReturnKeys();
    hide();
}

bool TmuxQuestionBar::leavesBar(const QKeyEvent& key) const {
    // Only a plain Escape leaves the bar; with Ctrl, Shift or Alt held it is passed on.
    if (key.key() == Qt::Key_Escape && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) return true;
    return isChord(key);
}

bool TmuxQuestionBar::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress, override = event->type() == QEvent::ShortcutOverride;
    // Both event types are accepted so that no app shortcut takes the key, but the focus moves
    // only on the press. The widget check must precede the cast, as a filter may be handed any
    // QObject.
    if ((press || override) && watched->isWidgetType() && isAncestorOf(static_cast<QWidget*>(watched)) &&
        leavesBar(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        if (press && onReturnKeys) onReturnKeys();
        return true;
    }
    return TokenBackground::eventFilter(watched, event);
}

void TmuxQuestionBar::paintEvent(QPaintEvent* event) {
    TokenBackground::paintEvent(event);
    QPainter p(this);
    // Drawn after the base class has painted, or the background would cover the line.
    p.fillRect(QRect(0, 0, width(), 1), P::color(P::TokenName::border));
}

}  // namespace tolvane

#include "moc_TmuxQuestionBar.cpp"
