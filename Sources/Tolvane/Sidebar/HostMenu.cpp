/*
 * Builds the menu entries of one host; their commands and sheets wait until an entry is chosen.
 * The actions reach the store through a weak pointer, so choosing an entry after the store is gone
 * does nothing.
 */
#include "Tolvane/Sidebar/HostMenu.h"

#include <QPointer>

#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::HostMenu {

namespace {

// Missing data, data that does not decode and a report without checks all give an empty list.
std::vector<Check> checks(const Envelope& reply) {
    if (!reply.data) return {};
    const auto report = reply.data->decode<CheckReport>();
    return report && report->checks ? *report->checks : std::vector<Check>{};
}

// Takes its arguments by value, since references could dangle while the coroutine is suspended.
// The store may also go away during the await, hence the second test.
QCoro::Task<void> doctor(QPointer<TolvaneStore> store, std::string host) {
    if (!store) co_return;
    std::vector<std::string> args{"doctor"};
    const Envelope reply = co_await store->action(std::move(args), host, false);
    // The sheet opens whatever the outcome, so failing checks are shown too.
    if (store) store->setSheet(AppSheet::checks(checks(reply)));
}

TMenuItem item(const char* title, std::optional<ShortcutID> shortcut, std::function<void()> action) {
    TMenuItem entry;
    entry.id = entry.title = QString::fromUtf8(title);
    if (shortcut) entry.key = Shortcuts::keyText(*shortcut);
    entry.action = std::move(action);
    return entry;
}

// A host that the inventory does not list counts as not local, so its remove entry stays enabled.
bool isLocal(const std::string& host, const TolvaneStore& store) {
    for (const InventoryHost& entry : store.inventory()) {
        if (entry.id && *entry.id == host) return entry.local == true;
    }
    return false;
}

}  // namespace

std::vector<TMenuItem> items(const std::string& host, TolvaneStore& store) {
    QPointer<TolvaneStore> weak(&store);
    const auto sheet = [weak](AppSheet value) {
        return [weak, value] {
            if (weak) weak->setSheet(value);
        };
    };
    std::vector<TMenuItem> out;
    out.push_back(item("Permissions…", ShortcutID::permissions, sheet(AppSheet::permissions(host))));
    out.push_back(item("Defaults…", ShortcutID::hostModels, [weak, host] {
        if (!weak) return;
        // Host and tab are set before the settings open, so they are in place by then.
        weak->setSettingsModelHost(host);
        weak->setSettingsTab("Defaults");
        weak->setSettingsOpen(true);
    }));
    out.push_back(item("Doctor", ShortcutID::doctor, [weak, host] { doctor(weak, host); }));
    out.push_back(item("Reap Finished Lanes", ShortcutID::reap, [weak, host] {
        if (weak) weak->perform({"reap"}, host);
    }));
    out.push_back(item("Evacuate…", ShortcutID::evacuate, sheet(AppSheet::evacuate(host))));
    // back() is the entry just added, so this must directly follow its push_back.
    out.back().separatorBefore = true;
    out.push_back(item("Remove Host…", std::nullopt, sheet(AppSheet::removeHost(host))));
    out.back().destructive = true;
    if (isLocal(host, store)) out.back().disabledReason = QStringLiteral("This computer cannot be removed");
    return out;
}

}  // namespace tolvane::HostMenu
