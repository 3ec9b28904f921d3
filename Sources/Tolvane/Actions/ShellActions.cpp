#include "Tolvane/Actions/ShellActions.h"

#include <array>

#include "Tolvane/Actions/ShellActionTable.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::ShellActions {

namespace {

using I = ShortcutID;

// These rows name keys that the composer, the explorer, focused controls, the tour, the cards,
// the sheets, the palette, the settings window or the platform's own menu items take.
const ActionEntry servedElsewhereEntries[] = {
    {I::takeOver, nullptr, nullptr},
    {I::attachFiles, nullptr, nullptr},
    {I::chatNewline, nullptr, nullptr},
    {I::slashOpen, nullptr, nullptr},
    {I::slashNext, nullptr, nullptr},
    {I::slashPrevious, nullptr, nullptr},
    {I::slashComplete, nullptr, nullptr},
    {I::slashClose, nullptr, nullptr},
    {I::explorerOpen, nullptr, nullptr},
    {I::explorerInsert, nullptr, nullptr},
    {I::explorerCopy, nullptr, nullptr},
    {I::explorerReveal, nullptr, nullptr},
    {I::explorerHidden, nullptr, nullptr},
    {I::explorerOrigin, nullptr, nullptr},
    {I::usage, nullptr, nullptr},
    {I::controlActivate, nullptr, nullptr},
    {I::controlMenu, nullptr, nullptr},
    {I::tourNext, nullptr, nullptr},
    {I::tourBack, nullptr, nullptr},
    {I::tourClose, nullptr, nullptr},
    {I::cardContext, nullptr, nullptr},
    {I::rowPrimary, nullptr, nullptr},
    {I::paneAdopt, nullptr, nullptr},
    {I::paneAdoptAs, nullptr, nullptr},
    {I::historyForget, nullptr, nullptr},
    {I::moveBringBack, nullptr, nullptr},
    {I::moveAnotherHost, nullptr, nullptr},
    {I::dialogChoice, nullptr, nullptr},
    {I::dialogNext, nullptr, nullptr},
    {I::dialogPrevious, nullptr, nullptr},
    {I::dialogConfirm, nullptr, nullptr},
    {I::dialogComposer, nullptr, nullptr},
    {I::terminalCopy, nullptr, nullptr},
    {I::terminalPaste, nullptr, nullptr},
    {I::terminalQuestion, nullptr, nullptr},
    {I::sheetCancel, nullptr, nullptr},
    {I::sheetPrimary, nullptr, nullptr},
    {I::sheetSegment, nullptr, nullptr},
    {I::sheetCheckAgain, nullptr, nullptr},
    {I::sheetFields, nullptr, nullptr},
    {I::sheetCopyReport, nullptr, nullptr},
    {I::paletteMove, nullptr, nullptr},
    {I::paletteJump, nullptr, nullptr},
    {I::paletteRun, nullptr, nullptr},
    {I::paletteRunKeep, nullptr, nullptr},
    {I::paletteClose, nullptr, nullptr},
    {I::settingsPane, nullptr, nullptr},
    {I::iconPicker, nullptr, nullptr},
    {I::runtimeSignIn, nullptr, nullptr},
    {I::fullScreen, nullptr, nullptr},
    {I::minimize, nullptr, nullptr},
    {I::hide, nullptr, nullptr},
    {I::quit, nullptr, nullptr},
    {I::toggleSidebar, nullptr, nullptr},
};

}  // namespace

// ---- The query's conditions ----

bool ActionQuery::listActive() const {
    return shell.listFocused(store) && !shell.terminalFocused() && !shell.explorerFocused();
}

bool ActionQuery::terminalFront() const {
    const auto& t = store.terminal();
    if (!t) return false;
    const auto mode = store.terminalModes().find(t->id());
    return mode != store.terminalModes().end() && mode->second && !shell.sidebarFocused();
}

bool ActionQuery::keysFree() const {
    return !store.sheet() && !store.settingsOpen() && !(hooks().previewOwnsKeys && hooks().previewOwnsKeys());
}

bool ActionQuery::unitTarget() const { return store.terminal() && !store.terminal()->isPane(); }

std::optional<HostUnit> ActionQuery::unit() const { return currentUnit(store, shell); }

bool ActionQuery::listUnit() const { return listActive() && !store.sheet() && unit(); }

bool ActionQuery::listHost() const { return listActive() && !store.sheet() && currentHost(store, shell); }

bool ActionQuery::paneSelected() const {
    const auto row = shell.selection();
    return row && row->as<RowID::PaneRow>();
}

ChatSession* ActionQuery::chat() const { return chatOf(store); }

ChatSession* chatOf(const TolvaneStore& store) { return dynamic_cast<ChatSession*>(store.chat().get()); }

void copyToClipboard(const std::string& text) {
    if (hooks().copyText) hooks().copyText(QString::fromStdString(text));
    else copyPlainText(QString::fromStdString(text));
}

// ---- The table ----

std::span<const ActionEntry> servedElsewhere() { return servedElsewhereEntries; }

std::vector<ActionEntry> allActionEntries() {
    std::vector<ActionEntry> all;
    for (const auto area : {applicationActions(), conversationActions(), listActions(), servedElsewhere()}) {
        all.insert(all.end(), area.begin(), area.end());
    }
    return all;
}

const ActionEntry* actionEntry(ShortcutID id) {
    static const auto index = [] {
        std::array<const ActionEntry*, shortcutIDCount> byID{};
        for (const auto area : {applicationActions(), conversationActions(), listActions(), servedElsewhere()}) {
            for (const ActionEntry& entry : area) {
                const auto i = size_t(entry.id);
                if (i < byID.size() && !byID[i]) byID[i] = &entry;
            }
        }
        return byID;
    }();
    const auto i = size_t(id);
    return i < index.size() ? index[i] : nullptr;
}

bool enabled(ShortcutID id, const TolvaneStore& store, const ShellState& shell) {
    const ActionEntry* entry = actionEntry(id);
    return entry && entry->enabled && entry->enabled(ActionQuery{store, shell});
}

bool enabled(ShortcutID id, const TolvaneStore& store) { return enabled(id, store, ShellState::shared()); }

void perform(ShortcutID id, TolvaneStore& store, ShellState& shell, int n) {
    if (hooks().performInstead && hooks().performInstead(id, n)) return;
    const ActionEntry* entry = actionEntry(id);
    if (entry && entry->perform) entry->perform(ActionRun{id, n, store, shell});
}

void perform(ShortcutID id, TolvaneStore& store, int n) { perform(id, store, ShellState::shared(), n); }

}  // namespace tolvane::ShellActions
