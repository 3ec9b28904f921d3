/*
 * Builds the context menu entries for units, other panes and move destinations. Each entry pairs a
 * title and key hint with an action that runs later, when the entry is chosen. Actions therefore
 * hold guarded pointers to the store and shell, and copies of the host, unit or name they need.
 * Flags such as separators, check marks and disabled reasons are set on the last entry right after
 * it is added, so that order matters.
 */
#include "Tolvane/Sidebar/RowMenus.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Sidebar/SidebarCommand.h"
#include "Tolvane/Sidebar/SidebarTree.h"
#include "Tolvane/Sidebar/UnitActions.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::RowMenus {

namespace {

// The key hint of a shortcut row; `menu` prefers its menu chord.
std::optional<QString> keyOf(ShortcutID id, bool menu = false) {
    // The hint is read from the shortcut table, so the menu shows the chord defined there; a
    // shortcut without one gives no hint.
    const Shortcut& row = Shortcuts::find(id);
    const auto& chord = menu && row.menuChord ? row.menuChord : row.chord;
    if (!chord) return std::nullopt;
    return chord->text();
}

TMenuItem item(const QString& title, std::optional<QString> key, std::function<void()> action) {
    TMenuItem entry;
    // The title doubles as the id. Callers overwrite the id where the title isn't a good key.
    entry.id = entry.title = title;
    entry.key = std::move(key);
    entry.action = std::move(action);
    return entry;
}

std::function<void()> sheet(TolvaneStore& store, AppSheet value) {
    // The guarded pointer turns null when the store is destroyed, so an entry chosen after that
    // does nothing.
    QPointer<TolvaneStore> weak(&store);
    return [weak, value] {
        if (weak) weak->setSheet(value);
    };
}

std::function<void()> command(TolvaneStore& store, CommandLine line, std::string host) {
    QPointer<TolvaneStore> weak(&store);
    // The command line and host are captured by value, because the caller's objects may be gone
    // when the action runs.
    return [weak, line, host] {
        if (weak) SidebarCommand::perform(*weak, line, host);
    };
}

void copy(const std::string& text) {
    // Qt may return no clipboard, in which case nothing is copied.
    if (auto* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(QString::fromStdString(text));
    }
}

std::optional<QString> adoptReason(const std::optional<Adoptable>& adoptable, bool able, const char* fallback) {
    // No reason means the entry is enabled. Otherwise the reason reported with the pane goes
    // before the fallback text.
    if (able) return std::nullopt;
    if (adoptable && adoptable->reason) return QString::fromStdString(*adoptable->reason);
    return QString::fromUtf8(fallback);
}

}  // namespace

std::vector<TMenuItem> unitHead(const std::string& host, const Unit& unit, TolvaneStore& store, ShellState& shell,
                                std::function<void()> openDetails) {
    const std::string name = displayName(unit);
    const std::string key = SidebarTree::unitKey(host, unit);
    QPointer<TolvaneStore> weak(&store);
    QPointer<ShellState> weakShell(&shell);
    std::vector<TMenuItem> out;
    out.push_back(item("Open Terminal", keyOf(ShortcutID::openTerminal, true), [weak, weakShell, key] {
        // Both objects must still exist, as activating needs the shell and the store together.
        if (weak && weakShell) weakShell->activate(key, *weak, true);
    }));
    out.push_back(item(Shortcuts::find(ShortcutID::openShell).title, std::nullopt, [weak, host, name] {
        if (weak) weak->openShell(host, name);
    }));
    out.push_back(item("Send Message…", keyOf(ShortcutID::sendMessage), sheet(store, AppSheet::send(host, unit))));
    out.push_back(item("Details", keyOf(ShortcutID::details, true), std::move(openDetails)));
    out.push_back(
        item("Model & Context…", keyOf(ShortcutID::modelContext), sheet(store, AppSheet::models(host, unit))));
    // The flag is optional, so an absent value is treated like false and both context entries are
    // left out.
    if (unit.caps && unit.caps->refresh == true) {
        out.push_back(item("Refresh Context", keyOf(ShortcutID::refreshContext),
                           command(store, CommandLine{"refresh"}.name(name), host)));
        const bool on = unit.auto_ == true;
        // The command asks for the opposite of the present state: with nudges on it sends "off".
        // The state is the one at the time the menu was built.
        out.push_back(item("Auto Nudges", keyOf(ShortcutID::autoNudges),
                           command(store, CommandLine{"auto"}.name(name).add(on ? "off" : "on"), host)));
        out.back().checked = on;
    }
    out.push_back(item("Restart", keyOf(ShortcutID::restart), command(store, CommandLine{"restart"}.name(name), host)));
    // Starts a new group at Restart, whether or not the context entries were added above.
    out.back().separatorBefore = true;
    out.push_back(item("Rename…", keyOf(ShortcutID::rename), sheet(store, AppSheet::rename(host, unit))));
    return out;
}

std::vector<TMenuItem> unitTail(const std::string& host, const Unit& unit, TolvaneStore& store) {
    const std::string name = displayName(unit);
    QPointer<TolvaneStore> weak(&store);
    std::vector<TMenuItem> out;
    // The details sheet is opened by move id, so a move without one gets no entry.
    if (unit.move && unit.move->id) {
        out.push_back(item("Move Details", std::nullopt, sheet(store, AppSheet::details(*unit.move->id))));
        out.back().id = QStringLiteral("move-details");
    }
    // The copied text includes the host, for example "h1:web", so it names the unit across hosts.
    const std::string reference = host + ":" + name;
    out.push_back(item("Copy Name", std::nullopt, [reference] { copy(reference); }));
    out.push_back(item("Host Permissions…", keyOf(ShortcutID::permissions), sheet(store, AppSheet::permissions(host))));
    out.back().separatorBefore = true;
    // The whole unit is copied into the action, so it acts on the unit as it was when the menu was
    // built.
    out.push_back(item("Stop", keyOf(ShortcutID::stop), [weak, host, unit] {
        if (weak) UnitActions::stop(host, unit, *weak);
    }));
    out.back().destructive = true;
    out.back().separatorBefore = true;
    out.push_back(item("Close to History", keyOf(ShortcutID::closeToHistory), [weak, host, unit] {
        if (weak) UnitActions::close(host, unit, *weak);
    }));
    out.back().destructive = true;
    return out;
}

std::vector<TMenuItem> moveItems(const std::string& host, const std::string& name, TolvaneStore& store) {
    std::vector<TMenuItem> out;
    for (const std::string& to : store.hosts()) {
        // The host the unit is on is no destination, so it is left out.
        if (to == host) continue;
        out.push_back(item(QString::fromStdString(store.label(to)), std::nullopt,
                           sheet(store, AppSheet::move(PendingMove{MoveSource{host, name}, to}))));
        // The host id replaces the label as the entry id, since two hosts could carry the same
        // label.
        out.back().id = QString::fromStdString(to);
    }
    return out;
}

// Two hosts are the least that leave another one to move to.
bool canMove(bool movable, const TolvaneStore& store) { return movable && store.hosts().size() >= 2; }

std::vector<TMenuItem> pane(const std::string& host, const OtherPane& pane, TolvaneStore& store, ShellState& shell) {
    const std::string key = SidebarTree::paneKey(host, pane);
    QPointer<TolvaneStore> weak(&store);
    QPointer<ShellState> weakShell(&shell);
    std::vector<TMenuItem> out;
    // The key is computed once and captured, so the action doesn't depend on the pane object.
    out.push_back(item("Attach", std::nullopt, [weak, weakShell, key] {
        if (weak && weakShell) weakShell->activate(key, *weak, true);
    }));
    const auto& adoptable = pane.adoptable;
    out.push_back(
        item("Adopt", std::nullopt, command(store, CommandLine{"adopt"}.name(paneRef(pane)).add("--in-place"), host)));
    // The entry stays in the menu and carries a reason when adoption in place isn't possible.
    // Missing adoption data counts as not possible and gives the fallback text.
    out.back().disabledReason =
        adoptReason(adoptable, adoptable && adoptable->in_place == true, "Not adoptable in place");
    out.push_back(item("Adopt as Orchestrator…", std::nullopt, sheet(store, AppSheet::adopt(host, pane))));
    // This entry depends on `reparent`, not `in_place`, so one of the two can be enabled while the
    // other isn't.
    out.back().disabledReason = adoptReason(adoptable, adoptable && adoptable->reparent == true, "Not adoptable");
    return out;
}

}  // namespace tolvane::RowMenus
