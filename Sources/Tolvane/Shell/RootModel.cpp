/*
 * Pure derivations from the store and the window state to what the root view shows. Nothing here
 * changes either of them; RootView calls these functions after a change and applies the results.
 */
#include "Tolvane/Shell/RootModel.h"

#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::RootModel {

// A pending setup step wins over the tour, and outside mock mode the tour step has no effect.
RootContent content(std::optional<int> onboarding, bool mock, std::optional<int> tourStep) {
    if (onboarding) return RootContent::setup;
    if (mock && tourStep == 5) return RootContent::settings;
    return RootContent::working;
}

QString pageName(SidebarPage page) {
    switch (page) {
    case SidebarPage::needsYou: return QStringLiteral("Needs You");
    case SidebarPage::moves: return QStringLiteral("Moves");
    case SidebarPage::history: return QStringLiteral("History");
    }
    return {};
}

QString title(const TolvaneStore& store, const ShellState& shell) {
    // A draft comes before the terminal, so a new session names the window even while a terminal
    // is still selected.
    if (const auto& pending = store.pendingSession())
        return QStringLiteral("New ") + QString::fromStdString(pending->state.kind);
    if (const auto& term = store.terminal()) return QString::fromStdString(term->title);
    return pageName(shell.page());
}

TToastContent toast(const Toast& toast, bool armed, std::function<void()> undo, std::function<void()> close) {
    TToastContent out;
    // An error stays bad even while a shortcut is armed.
    out.tone = toast.error ? Tone::bad : armed ? Tone::warn : Tone::ok;
    out.message = QString::fromStdString(toast.message);
    if (toast.hint) out.hint = QString::fromStdString(*toast.hint);
    if (toast.command) out.command = QString::fromStdString(*toast.command);
    // A toast offering both undo and retry shows only the undo. Undo runs the caller's callback
    // and shows its key; retry runs the toast's own callback and has no key.
    if (toast.undo) {
        const QString label = QString::fromStdString(toast.undoLabel);
        out.actions.push_back({label, label, Shortcuts::keyText(ShortcutID::undoAction), std::move(undo)});
    } else if (toast.retry) {
        const QString label = QString::fromStdString(toast.retryLabel);
        out.actions.push_back({label, label, std::nullopt, toast.retry});
    }
    out.onClose = std::move(close);
    return out;
}

std::optional<AppSheet> mainSheet(const TolvaneStore& store) {
    if (store.settingsOpen()) return std::nullopt;
    return store.sheet();
}

// No selection, a key that doesn't parse and rows of other kinds come back unchanged, so the
// caller can compare the result with the old value.
std::optional<std::string> selectionAfterTerminalCleared(const std::optional<std::string>& selected, SidebarPage page) {
    if (!selected) return selected;
    const auto row = RowID::fromKey(*selected);
    if (!row) return selected;
    if (std::holds_alternative<RowID::UnitRow>(row->value) || std::holds_alternative<RowID::PaneRow>(row->value)) {
        return RowID::page(page).key();
    }
    return selected;
}

}  // namespace tolvane::RootModel
