#pragma once

// The frame of every inbox card, and the dialog keys that the current card answers.

#include <QObject>
#include <QWidget>
#include <vector>

#include "Tolvane/DesignSystem/Chrome/TSurface.h"
#include "Tolvane/Keyboard/KeyEvent.h"

class QKeyEvent;
class QVBoxLayout;

namespace tolvane {

class TChoiceRow;

// The content padded 10 pt on a surface drawn selected for the current card, faded when dimmed.
class InboxCard : public TSurface {
    Q_OBJECT
public:
    InboxCard(bool current, bool dimmed, QWidget* parent = nullptr);
    bool current() const { return selected(); }
    void setCurrent(bool on);
    bool dimmed() const { return dimmed_; }
    void setDimmed(bool on);
    // Replaces the card's body.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Brings the card's "· N ago" up to the current time without rebuilding it: a frame that
    // repeats what the card shows still moves the clock.
    virtual void refreshAge() {}
    // Where the keys go when the card takes the focus: its first control in screen order, or
    // the card itself when it has none.
    virtual QWidget* focusTarget();

protected:
    // The selected answer row while it can take the keys, else the card's first control.
    QWidget* choiceTarget(const std::vector<TChoiceRow*>& rows, int selected);

private:
    bool dimmed_;
    QWidget* content_ = nullptr;
};

// The keys of the dialog rows: Escape, digits 1 to 9, arrows and Return, without modifiers.
namespace DialogKey {
enum class Kind { none, escape, digit, next, previous, confirm };
struct Press {
    Kind kind = Kind::none;
    int digit = 0;
};
// A press the card's own widget receives.
Press read(const QKeyEvent& event);
// A press the key router offers the current card: the chords of the dialog rows.
Press read(const KeyEvent& event);
}  // namespace DialogKey

}  // namespace tolvane
