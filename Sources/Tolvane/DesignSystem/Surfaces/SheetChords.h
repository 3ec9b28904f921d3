#pragma once

// Key chords that several places claim at once (a sheet's primary button and a menu item, a
// toast's Copy and a menu item) are decided here, by priority, so a chord never fires nothing.

#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "Tolvane/Keyboard/ChordText.h"

class QWidget;

namespace tolvane {

// Who wins a chord claimed twice: a modal sheet, then a toast or error block; menus come last
// because their shortcuts only fire when nothing here claims the chord.
enum class ChordPriority { block = 1, sheet = 2 };

class ChordDispatcher : public QObject {
    Q_OBJECT
public:
    static ChordDispatcher& shared();

    // Claims the chord for as long as `owner` lives; it counts while the owner is visible
    // and enabled in the window the key goes to.
    void claim(QWidget* owner, QKeyCombination key, ChordPriority priority, std::function<void()> action);
    void claim(QWidget* owner, const QString& chordText, ChordPriority priority, std::function<void()> action);
    void release(QWidget* owner);

    // Runs the winning claim for a key pressed in `window`; false when nobody claims it.
    bool dispatch(QKeyCombination key, const QWidget* window);
    bool claims(QKeyCombination key, const QWidget* window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Claim {
        QPointer<QWidget> owner;
        QKeyCombination key;
        ChordPriority priority;
        std::function<void()> action;
        int order;
    };
    const Claim* winner(QKeyCombination key, const QWidget* window) const;
    void prune();

    std::vector<Claim> claims_;
    int next_ = 0;
    bool installed_ = false;
};

// Clears the clipboard, then puts the text on it as plain text.
void copyPlainText(const QString& text);

}  // namespace tolvane
