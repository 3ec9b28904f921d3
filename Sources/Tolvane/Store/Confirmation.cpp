// The two-press confirmation of commands that are hard to undo.

#include "Tolvane/Store/Confirmation.h"

#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::ShellActions {

void confirm(ShortcutID id, TolvaneStore& store, ShellState& shell, const std::string& message, const std::string& verb,
             std::function<void()> action, std::optional<std::string> key) {
    // The store's clock provides both the arming time and the later comparison, so the two must
    // share one time base.
    const double now = store.clock().now();
    const std::string armedKey = key.value_or(message);
    // The window is exclusive: armed at 100.0, a press at 103.9 runs the action, while one at
    // 104.0 arms again. A different id or key also arms afresh, replacing what was armed.
    if (const auto& armed = shell.armed();
        armed && armed->id == id && armed->key == armedKey && now - armed->at < confirmWindow) {
        // Arming and toast are cleared before the action runs, so whatever the action arms or
        // shows itself is not wiped afterwards.
        shell.setArmed(std::nullopt);
        store.setToast(std::nullopt);
        if (action) action();
        return;
    }
    shell.setArmed(ArmedShortcut{id, armedKey, now});
    std::string again;
    if (const auto& chord = Shortcuts::find(id).chord)
        again = " · " + chordLabel(chord->text()).toStdString() + " again";
    Toast toast;
    toast.message = message;
    toast.hint = verb + " confirms" + again + " · esc cancels";
    toast.retryLabel = verb;
    // The retry path runs the action without checking the window. The closure holds references, so
    // store and shell must outlive the toast.
    toast.retry = [&store, &shell, action = std::move(action)] {
        // Clearing the toast frees this closure: keep what it needs first.
        const std::function<void()> run = action;
        ShellState& armedIn = shell;
        TolvaneStore& toastIn = store;
        armedIn.setArmed(std::nullopt);
        toastIn.setToast(std::nullopt);
        if (run) run();
    };
    store.setToast(std::move(toast), confirmWindow);
}

void confirm(ShortcutID id, TolvaneStore& store, const std::string& message, const std::string& verb,
             std::function<void()> action) {
    confirm(id, store, ShellState::shared(), message, verb, std::move(action));
}

void disarm(TolvaneStore& store, ShellState& shell) {
    // With nothing armed the toast is left alone, since it may belong to something else.
    if (!shell.armed()) return;
    shell.setArmed(std::nullopt);
    store.setToast(std::nullopt);
}

void disarm(TolvaneStore& store) { disarm(store, ShellState::shared()); }

}  // namespace tolvane::ShellActions
