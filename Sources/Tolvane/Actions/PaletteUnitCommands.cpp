// The palette's entries for each visible unit, and for each host with its other panes and
// resumable history.

#include "Tolvane/Actions/PaletteSections.h"
#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Sidebar/UnitActions.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PaletteSections {

namespace {

PaletteCommand entry(const std::string& id, const char* group, const std::string& title, const std::string& subtitle,
                     std::optional<QString> key, bool searchOnly = true) {
    PaletteCommand c;
    c.id = q(id);
    c.group = QString::fromUtf8(group);
    c.title = q(title);
    c.subtitle = q(subtitle);
    c.key = std::move(key);
    c.searchOnly = searchOnly;
    c.mark = PaletteMark::of(PaletteMark::Kind::none);
    return c;
}

ActivityInfo statusOf(TolvaneStore& store, const std::string& host, const Unit& unit) {
    ActivityInfo info;
    info.activity = activityFromRaw(unit.activity.value_or("")).value_or(Activity::unknown);
    info.reason = unit.reason.value_or("");
    info.since = unit.since;
    info.runtime = unit.runtime;
    if (store.isStale(host)) info.staleNote = "Host not reporting";
    return info;
}

QCoro::Task<void> resume(QPointer<TolvaneStore> store, std::string host, std::string id, std::string name) {
    TolvaneStore::Words words{"history", "resume", id};
    const Envelope reply = co_await store->action(std::move(words), host, false);
    if (store && reply.ok == true && !name.empty()) store->openTerminal(host, name);
}

void unitEntries(TolvaneStore& store, const std::string& host, const Unit& unit, int position, List& out) {
    using I = ShortcutID;
    const std::string name = displayName(unit);
    const std::string at = host + ":" + name;
    const std::string label = store.label(host);

    // Only the first nine units are numbered; no position is the whole range.
    auto attach =
        entry("attach-" + at, "Units", name, label, position > 0 ? keysOf(I::unitN, position) : std::nullopt, false);
    attach.keywords = q(unit.role.value_or("agent") + " open terminal attach " + unit.activity.value_or(""));
    attach.mark = PaletteMark::ofStatus(statusOf(store, host, unit));
    attach.run = [&store, host, name] { store.openTerminal(host, name); };
    out.push_back(std::move(attach));

    auto shell = entry("shell-" + at, "Units", "Open Shell — " + name, label, std::nullopt);
    shell.keywords = QStringLiteral("login shell working directory");
    shell.run = [&store, host, name] { store.openShell(host, name); };
    out.push_back(std::move(shell));

    auto details = entry("details-" + at, "Units", "Details — " + name, label, keysOf(I::details));
    details.run = [host, name] {
        ShellState::shared().panel().select(RowID::unit(host, name).key());
        ShellState::shared().setDetailsRequest(RowID::unit(host, name));
    };
    out.push_back(std::move(details));

    auto send = entry("send-" + at, "Units", "Send message — " + name, label, keysOf(I::sendMessage));
    send.keywords = QStringLiteral("message prompt");
    send.run = [&store, host, unit] { store.setSheet(AppSheet::send(host, unit)); };
    out.push_back(std::move(send));

    auto restart = entry("restart-" + at, "Units", "Restart — " + name, label, keysOf(I::restart));
    restart.run = [&store, host, name] { store.perform({"restart", name}, host); };
    out.push_back(std::move(restart));

    auto rename = entry("rename-" + at, "Units", "Rename — " + name, label, keysOf(I::rename));
    rename.run = [&store, host, unit] { store.setSheet(AppSheet::rename(host, unit)); };
    out.push_back(std::move(rename));

    auto models = entry("models-" + at, "Units", "Model & context — " + name, label, keysOf(I::modelContext));
    models.keywords = QStringLiteral("effort model context");
    models.run = [&store, host, unit] { store.setSheet(AppSheet::models(host, unit)); };
    out.push_back(std::move(models));

    if (unit.caps && unit.caps->refresh == true) {
        auto refresh = entry("refresh-" + at, "Units", "Refresh context — " + name, label, keysOf(I::refreshContext));
        refresh.keywords = QStringLiteral("handoff clear");
        refresh.run = [&store, host, name] { store.perform({"refresh", name}, host); };
        out.push_back(std::move(refresh));
        const std::string state = unit.auto_ == true ? "off" : "on";
        auto nudges = entry("auto-" + at, "Units", "Auto nudges " + state + " — " + name, label, keysOf(I::autoNudges));
        nudges.run = [&store, host, name, state] { store.perform({"auto", name, state}, host); };
        out.push_back(std::move(nudges));
    }

    if (isDraggable(unit)) {
        for (const auto& target : store.hosts()) {
            if (target == host) continue;
            auto move =
                entry("move-" + at, "Units", "Move — " + name, label + " → " + store.label(target), keysOf(I::move));
            move.run = [&store, host, name, target] {
                store.setSheet(AppSheet::move(PendingMove{{host, name}, target}));
            };
            out.push_back(std::move(move));
            break;
        }
    }

    for (const bool closing : {false, true}) {
        auto c =
            entry((closing ? "close-" : "stop-") + at, "Units", (closing ? "Close to history — " : "Stop — ") + name,
                  label, keysOf(closing ? I::closeToHistory : I::stop));
        c.destructive = true;
        c.run = [&store, host, unit, closing] {
            if (closing) UnitActions::close(host, unit, store);
            else UnitActions::stop(host, unit, store);
        };
        out.push_back(std::move(c));
    }
}

bool isLocalHost(const TolvaneStore& store, const std::string& host) {
    for (const auto& h : store.inventory()) {
        if (h.id == host && h.local == true) return true;
    }
    return false;
}

void hostEntries(TolvaneStore& store, const std::string& host, List& out) {
    using I = ShortcutID;
    const std::string label = store.label(host);
    const auto permissions = store.permissions(host);
    const std::optional<std::string> mode = permissions ? permissions->mode : std::nullopt;

    auto perms =
        entry("permissions-" + host, "Hosts", "Permissions — " + label,
              PermissionMark::label(mode ? std::optional<std::string_view>(*mode) : std::nullopt).toStdString(),
              keysOf(I::permissions), false);
    perms.keywords = QStringLiteral("full access unattended auto ask");
    perms.mark = PaletteMark::ofPermission(mode);
    perms.run = [&store, host] { store.setSheet(AppSheet::permissions(host)); };
    out.push_back(std::move(perms));

    auto doctor = entry("doctor-" + host, "Hosts", "Doctor — " + label, "", keysOf(I::doctor));
    doctor.subtitle.reset();
    doctor.keywords = QStringLiteral("checks health");
    doctor.run = [&store, host] { ShellActions::runDoctor(store, host); };
    out.push_back(std::move(doctor));

    auto defaults = entry("hostmodels-" + host, "Hosts", "Defaults — " + label, "", keysOf(I::hostModels));
    defaults.subtitle.reset();
    defaults.keywords = QStringLiteral("defaults roster");
    defaults.run = [&store, host] {
        store.setSettingsModelHost(host);
        store.setSettingsTab("Defaults");
        store.setSettingsOpen(true);
    };
    out.push_back(std::move(defaults));

    auto reap = entry("reap-" + host, "Hosts", "Reap finished lanes — " + label, "", keysOf(I::reap));
    reap.subtitle.reset();
    reap.keywords = QStringLiteral("clean");
    reap.run = [&store, host] { store.perform({"reap"}, host); };
    out.push_back(std::move(reap));

    auto evacuate = entry("evacuate-" + host, "Hosts", "Evacuate — " + label, "", keysOf(I::evacuate));
    evacuate.subtitle.reset();
    evacuate.keywords = QStringLiteral("move all");
    evacuate.run = [&store, host] { store.setSheet(AppSheet::evacuate(host)); };
    out.push_back(std::move(evacuate));

    if (!isLocalHost(store, host)) {
        auto remove = entry("remove-" + host, "Hosts", "Remove host — " + label, "", std::nullopt);
        remove.subtitle.reset();
        remove.keywords = QStringLiteral("forget machine");
        remove.destructive = true;
        remove.run = [&store, host] { store.setSheet(AppSheet::removeHost(host)); };
        out.push_back(std::move(remove));
    }
}

void paneEntries(TolvaneStore& store, const std::string& host, const HostStatus& frame, List& out) {
    const std::string label = store.label(host);
    for (const OtherPane& pane : frame.other.value_or(std::vector<OtherPane>{})) {
        const std::string ref = paneRef(pane);
        const std::string ptitle = title(pane);
        if (pane.adoptable && pane.adoptable->in_place == true) {
            auto adopt = entry("adopt-" + host + ":" + ref, "Other Terminals", "Adopt — " + ptitle, label,
                               keysOf(ShortcutID::sendMessage));
            adopt.run = [&store, host, ref] { store.perform({"adopt", ref, "--in-place"}, host); };
            out.push_back(std::move(adopt));
        }
        auto attach = entry("attach-pane-" + host + ":" + ref, "Other Terminals", "Attach — " + ptitle, label,
                            keysOf(ShortcutID::rowPrimary));
        attach.keywords = q(pane.last_line.value_or(""));
        attach.run = [&store, host, ref] { ShellState::shared().activate(RowID::pane(host, ref).key(), store, true); };
        out.push_back(std::move(attach));
    }
}

void historyEntries(TolvaneStore& store, const std::string& host, const HostStatus& frame, List& out) {
    const std::string label = store.label(host);
    for (const HistoryEntry& h : frame.history.value_or(std::vector<HistoryEntry>{})) {
        if (!h.id || h.resumable == false) continue;
        const std::string hname = h.name.value_or(*h.id);
        auto c =
            entry("history-" + host + ":" + *h.id, "History", "Resume " + hname, label, keysOf(ShortcutID::rowPrimary));
        // Without a name the id is not a unit the terminal could open: resume only.
        c.run = [&store, host, id = *h.id, name = h.name] {
            resume(QPointer<TolvaneStore>(&store), host, id, name.value_or(""));
        };
        out.push_back(std::move(c));
    }
}

}  // namespace

void units(TolvaneStore& store, List& out) {
    int position = 0;
    for (const auto& [host, unit] : ShellActions::visibleUnits(store)) unitEntries(store, host, unit, ++position, out);
}

void hosts(TolvaneStore& store, List& out) {
    for (const std::string& host : store.hosts()) {
        hostEntries(store, host, out);
        const auto frame = store.frames().find(host);
        if (frame == store.frames().end()) continue;
        paneEntries(store, host, frame->second, out);
        historyEntries(store, host, frame->second, out);
    }
}

}  // namespace tolvane::PaletteSections
