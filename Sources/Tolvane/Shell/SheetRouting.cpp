/*
 * Turns a sheet request held by the store into the widget that shows it, in two steps. routeSheet
 * picks the view and gathers its inputs from the request and the store without building any
 * widget; appSheetView reads that route and constructs the sheet. Inputs that may be absent travel
 * as optionals, and a view whose input is absent gets a plain placeholder sheet instead. Several
 * sheets are handed a callback that clears the store's sheet, so closing goes through the store
 * and not through the widget.
 */
#include "Tolvane/Shell/SheetRouting.h"

#include "Tolvane/Actions/ShortcutsSheet.h"
#include "Tolvane/Chat/HistorySearchSheet.h"
#include "Tolvane/DesignSystem/Surfaces/SheetBlocks.h"
#include "Tolvane/Hosts/AddHostSheet.h"
#include "Tolvane/Hosts/EvacuateSheet.h"
#include "Tolvane/Hosts/HostHealthSheet.h"
#include "Tolvane/Hosts/Moves/MoveDetailView.h"
#include "Tolvane/Hosts/Moves/MoveSheet.h"
#include "Tolvane/Hosts/PermissionsSheet.h"
#include "Tolvane/Hosts/RemoveHostSheet.h"
#include "Tolvane/Models/ModelPickers.h"
#include "Tolvane/Shell/ChecksSheet.h"
#include "Tolvane/Sidebar/AdoptSheet.h"
#include "Tolvane/Sidebar/UnitTextSheet.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

// Opens on the host's current mode when its name is recognised, otherwise on ask. An absent
// current mode and an unrecognised one end the same way: mode is ask and previous stays unset.
PermissionChange permissionChange(const std::string& host, const std::optional<std::string>& current) {
    PermissionChange change{.host = host};
    const auto known = current ? permissionMode(*current) : std::nullopt;
    change.mode = known.value_or(PermissionMode::ask);
    if (known) change.previous = current;
    return change;
}

// Opens on the mode to go back to, not on the current one. If neither name is recognised, mode is
// ask and previous stays unset.
PermissionChange permissionUndoChange(const std::string& host, const std::string& target,
                                      const std::optional<std::string>& current) {
    PermissionChange change{.host = host};
    const auto targetMode = permissionMode(target);
    change.mode = targetMode.value_or(PermissionMode::ask);
    // The current mode is preferred as the one to return to; the target stands in only when the
    // current mode is absent or unrecognised, so previous never carries a name that permissionMode
    // rejects.
    if (current && permissionMode(*current)) change.previous = current;
    else if (targetMode) change.previous = target;
    return change;
}

namespace {

// Empty both when the store has no permissions for the host and when it has them without a mode;
// permissionChange treats the two alike.
std::optional<std::string> currentMode(const TolvaneStore& store, const std::string& host) {
    const auto permissions = store.permissions(host);
    return permissions ? permissions->mode : std::nullopt;
}

// Looks the host up by id, skipping inventory entries that have none, and returns a copy.
InventoryHost hostRecord(const TolvaneStore& store, const std::string& id) {
    for (const InventoryHost& h : store.inventory()) {
        if (h.id && *h.id == id) return h;
    }
    // A host that is not in the inventory still gets a record, with just the id filled in, so the
    // removeHost route is never without one.
    InventoryHost only;
    only.id = id;
    return only;
}

}  // namespace

// Fields a case does not name keep their defaults, so an optional that is unset here is what
// appSheetView later tests before it dereferences. The route copies the host, so it does not
// depend on the request staying alive.
SheetRoute routeSheet(const AppSheet& sheet, const TolvaneStore& store) {
    using K = AppSheet::Kind;
    const std::string& host = sheet.host();
    switch (sheet.kind()) {
    case K::removeHost: return {.view = SheetView::removeHost, .host = host, .hostRecord = hostRecord(store, host)};
    case K::permissions:
        return {
            .view = SheetView::permissions, .host = host, .change = permissionChange(host, currentMode(store, host))};
    case K::permissionUndo:
        return {.view = SheetView::permissions,
                .host = host,
                .change = permissionUndoChange(host, sheet.mode().value_or(""), currentMode(store, host))};
    case K::models: return {.view = SheetView::models, .host = host, .unit = sheet.unit()};
    case K::hostHealth: return {.view = SheetView::hostHealth, .host = host};
    case K::move: return {.view = SheetView::move, .pending = sheet.pendingMove()};
    case K::evacuate: return {.view = SheetView::evacuate, .host = host};
    case K::details: return {.view = SheetView::moveDetail, .host = host};
    case K::checks: return {.view = SheetView::checks};
    // Sending and renaming share one view; the rename flag alone tells them apart from here on.
    case K::send: return {.view = SheetView::unitText, .host = host, .unit = sheet.unit(), .rename = false};
    case K::rename: return {.view = SheetView::unitText, .host = host, .unit = sheet.unit(), .rename = true};
    case K::adopt: return {.view = SheetView::adopt, .host = host, .pane = sheet.pane()};
    case K::addHost: return {.view = SheetView::addHost};
    case K::shortcuts: return {.view = SheetView::shortcuts, .initialFilter = ""};
    case K::historySearch: return {.view = SheetView::historySearch};
    }
    // Reached only by a kind that has no case above. The switch has no default, which lets a
    // compiler warn when a new kind is added without a route.
    return {.view = SheetView::addHost};
}

namespace {

// The title a sheet of a subsystem not built yet stands under.
QString placeholderTitle(const SheetRoute& r) {
    const QString host = QString::fromStdString(r.host);
    switch (r.view) {
    case SheetView::removeHost: return QStringLiteral("Remove ") + host + QStringLiteral("?");
    case SheetView::permissions: return QStringLiteral("Permissions on ") + host;
    case SheetView::models: return QStringLiteral("Model & context");
    case SheetView::hostHealth: return QStringLiteral("Machine health");
    case SheetView::move: return QStringLiteral("Move unit");
    case SheetView::evacuate: return QStringLiteral("Evacuate ") + host;
    case SheetView::moveDetail: return QStringLiteral("Move");
    case SheetView::checks: return QStringLiteral("Doctor");
    case SheetView::unitText: return r.rename ? QStringLiteral("Rename unit") : QStringLiteral("Send message");
    case SheetView::adopt: return QStringLiteral("Adopt pane");
    case SheetView::addHost: return QStringLiteral("Add a machine");
    case SheetView::shortcuts: return QStringLiteral("Keyboard shortcuts");
    case SheetView::historySearch: return QStringLiteral("Search all conversation history");
    }
    return {};
}

// Cancel and both footer callbacks are the same close, which clears the store's sheet. It holds
// the store by reference, so the store must outlive the sheet.
TSheet* placeholderSheet(const SheetRoute& route, TolvaneStore& store) {
    auto close = [&store] { store.setSheet(std::nullopt); };
    auto* note = new TNote(Tone::neutral, QStringLiteral("This sheet is not available in this build yet."));
    auto* footer =
        new TSheetActions(TSheetActionsOptions{.primary = QStringLiteral("Done"), .disabled = true}, close, close);
    return new TSheet(placeholderTitle(route), TSheetOptions{.onCancel = close}, note, footer);
}

}  // namespace

// No parent is passed to the sheets built here, so the caller has to take the returned pointer
// into its own widget tree or delete it.
TSheet* appSheetView(const AppSheet& sheet, TolvaneStore& store) {
    const SheetRoute route = routeSheet(sheet, store);
    // The list of checks is read from the request itself, because the route has no field for it.
    if (route.view == SheetView::checks) return new ChecksSheet(sheet.checkList(), store);
    // routeSheet fills change for every permissions route, so the second test only guards the
    // dereference.
    if (route.view == SheetView::permissions && route.change) return new PermissionsSheet(*route.change, store);
    if (route.view == SheetView::move && route.pending) return new MoveSheet(*route.pending, store);
    if (route.view == SheetView::moveDetail) return new MoveDetailView(route.host, store);
    if (route.view == SheetView::addHost) return new AddHostSheet(store);
    if (route.view == SheetView::hostHealth) return new HostHealthSheet(route.host, store);
    if (route.view == SheetView::evacuate) return new EvacuateSheet(route.host, store);
    if (route.view == SheetView::removeHost && route.hostRecord)
        return new RemoveHostSheet(*route.hostRecord, store, [&store] { store.setSheet(std::nullopt); });
    if (route.view == SheetView::shortcuts) {
        return new ShortcutsSheet(QString::fromStdString(route.initialFilter),
                                  [&store] { store.setSheet(std::nullopt); });
    }
    if (route.view == SheetView::models && route.unit)
        return new ModelPickers(store, route.host, *route.unit, [&store] { store.setSheet(std::nullopt); });
    if (route.view == SheetView::adopt && route.pane) return new AdoptSheet(route.host, *route.pane, store);
    if (route.view == SheetView::historySearch) return new HistorySearchSheet(store);
    if (route.view == SheetView::unitText && route.unit)
        return new UnitTextSheet(route.host, *route.unit, route.rename, store);
    // What arrives here is a move, models, adopt or unitText route whose optional input was empty.
    return placeholderSheet(route, store);
}

}  // namespace tolvane
