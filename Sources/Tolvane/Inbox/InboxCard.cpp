/*
 * Implements the frame shared by inbox cards, with its selection, fading, replaceable body and
 * focus target, and turns key presses into dialog actions. Both DialogKey::read overloads give the
 * same Press type, so a card can handle its own key events and routed chords alike.
 */
#include "Tolvane/Inbox/InboxCard.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"
#include "Tolvane/DesignSystem/FocusChain.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

// dimmed_ starts as the opposite of the wanted value so that the setDimmed call below doesn't
// return early and the first state is really applied.
InboxCard::InboxCard(bool current, bool dimmed, QWidget* parent) : TSurface(current, false, parent), dimmed_(!dimmed) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    setDimmed(dimmed);
}

void InboxCard::setCurrent(bool on) { setSelected(on); }

QWidget* InboxCard::focusTarget() {
    QWidget* first = FocusChain::firstStop(this);
    return first ? first : this;
}

QWidget* InboxCard::choiceTarget(const std::vector<TChoiceRow*>& rows, int selected) {
    if (selected >= 0 && size_t(selected) < rows.size() && rows[size_t(selected)]->isEnabled()) {
        return rows[size_t(selected)];
    }
    // The qualified call skips virtual dispatch, so a subclass whose focusTarget calls
    // choiceTarget doesn't recurse. With three rows, a selection of -1 or 3 ends here, as does a
    // disabled row.
    return InboxCard::focusTarget();
}

void InboxCard::setDimmed(bool on) {
    if (on == dimmed_) return;
    dimmed_ = on;
    if (on) {
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.7);
        setGraphicsEffect(fade);
    } else {
        // Setting another effect or none makes QWidget delete the one it owned.
        setGraphicsEffect(nullptr);
    }
}

// The content must be non-null and differ from the current body, which is scheduled for deletion.
// Deletion is deferred so that a handler running inside the old body can finish; hiding it frees
// its place in the layout at once.
void InboxCard::setContent(QWidget* content) {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = content;
    content->setParent(this);
    layout()->addWidget(content);
    content->show();
}

DialogKey::Press DialogKey::read(const QKeyEvent& event) {
    // Keypad keys carry their own modifier, which is dropped so that keypad Enter and digits count
    // too. Shift+Return still gives none.
    const auto mods = event.modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) return {};
    switch (event.key()) {
    case Qt::Key_Escape: return {Kind::escape};
    case Qt::Key_Down: return {Kind::next};
    case Qt::Key_Up: return {Kind::previous};
    case Qt::Key_Return:
    case Qt::Key_Enter: return {Kind::confirm};
    default: break;
    }
    if (event.key() >= Qt::Key_1 && event.key() <= Qt::Key_9) return {Kind::digit, event.key() - Qt::Key_0};
    return {};
}

DialogKey::Press DialogKey::read(const KeyEvent& event) {
    auto match = [&](ShortcutID id) {
        const auto& chord = Shortcuts::find(id).chord;
        return chord ? chord->match(event) : std::nullopt;
    };
    if (match(ShortcutID::dialogComposer)) return {Kind::escape};
    if (const auto n = match(ShortcutID::dialogChoice)) return {Kind::digit, *n};
    if (match(ShortcutID::dialogNext)) return {Kind::next};
    if (match(ShortcutID::dialogPrevious)) return {Kind::previous};
    if (match(ShortcutID::dialogConfirm)) return {Kind::confirm};
    return {};
}

}  // namespace tolvane

#include "moc_InboxCard.cpp"
