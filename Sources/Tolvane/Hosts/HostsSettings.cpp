/*
 * Shows the known machines as a table with one section each, and keeps that in step with the
 * store. Store changes arrive through one signal: an inventory change goes to reload, which
 * rebuilds the body only if the list of ids differs, and a few other changes go to refreshRows,
 * which updates the table rows in place. Callbacks given to the rows start the doctor and the
 * removal. The doctor ends by setting a sheet on the store, while the removal sheet is presented
 * on the pane's own stage.
 */
#include "Tolvane/Hosts/HostsSettings.h"

#include <QBoxLayout>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetHairline.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/HostLayouts.h"
#include "Tolvane/Hosts/HostPanels.h"
#include "Tolvane/Hosts/HostSlotsRow.h"
#include "Tolvane/Hosts/HostTableRow.h"
#include "Tolvane/Hosts/RemoveHostSheet.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

QWidget* hostsFixed(QWidget* cell, int width) {
    cell->setFixedWidth(width);
    return cell;
}

// Takes the task by value so that it lives in this coroutine's frame while it is awaited; the row
// callback that starts it keeps nothing.
QCoro::Task<void> runHostsDoctor(QCoro::Task<void> task) { co_await std::move(task); }

}  // namespace

HostsSettings::HostsSettings(TolvaneStore& store, QWidget* parent)
    : QWidget(parent), store_(store), box_(new QVBoxLayout(this)), stage_(new TSheetStage(this)) {
    box_->setContentsMargins(0, 0, 0, 0);
    // Passing this as the context ends the connection with the pane, so the lambda cannot run on a
    // destroyed object.
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field field) {
        using F = TolvaneStore::Field;
        // Only an inventory change can add, drop or reorder machines, so only it may rebuild. The
        // fields below change what existing rows display, and other fields are ignored.
        if (field == F::inventory) reload();
        else if (field == F::frames || field == F::healthTime || field == F::feedUp || field == F::lastSeen)
            refreshRows();
    });
    // The signal reports later changes only, so the first body is built from whatever the store
    // holds now.
    reload();
}

std::vector<InventoryHost> HostsSettings::listed(const TolvaneStore& store) {
    std::vector<InventoryHost> out;
    for (const InventoryHost& host : store.inventory())
        if (host.id) out.push_back(host);
    return out;
}

QWidget* HostsSettings::header(const QString& title) { return new TText(title, TType::micro, P::TokenName::text3); }

// Gives nullptr for an unknown id, and also for a row whose widget has been destroyed, because the
// map holds QPointers.
HostTableRow* HostsSettings::row(const std::string& id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second.data();
}

HostSlotsRow* HostsSettings::slotsRow(const std::string& id) const {
    const auto found = slots_.find(id);
    return found == slots_.end() ? nullptr : found->second.data();
}

// Keeps removing_ and the stage in agreement: a host opens the sheet and nullopt clears both. The
// sheet's own callback comes back here with nullopt, so closing it takes the same path.
void HostsSettings::setRemoving(std::optional<InventoryHost> host) {
    removing_ = std::move(host);
    if (!removing_) {
        stage_->present(nullptr);
        return;
    }
    // The stage is not in box_, so no layout sizes it; it has to be fitted to the pane here and
    // again on each resize.
    stage_->setGeometry(rect());
    stage_->present(new RemoveHostSheet(*removing_, store_, [this] { setRemoving(std::nullopt); }));
    // The stage is created before any body, and Qt stacks later siblings on top, so without this
    // the body would cover the sheet.
    stage_->raise();
}

void HostsSettings::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    stage_->setGeometry(rect());
}

// The pane can be destroyed while the reply is pending. The id is therefore a copy, the store is
// reached through a local pointer, and members are touched after the await only if self is still
// set.
QCoro::Task<void> HostsSettings::doctor(std::string id) {
    QPointer<HostsSettings> self(this);
    TolvaneStore* store = &store_;
    doctorBusy_ = id;
    // Shows the busy mark before the wait begins; the second call after the reply takes it away
    // again.
    refreshRows();
    TolvaneStore::Words words{"doctor"};
    const Envelope reply = co_await store->action(std::move(words), id, false);
    if (self) {
        doctorBusy_.reset();
        refreshRows();
    }
    // A reply without data, data that does not decode and a report without checks all end as an
    // empty list, so the sheet opens in each case, even if the pane is gone by then.
    const auto report = reply.data ? reply.data->decode<CheckReport>() : std::nullopt;
    store->setSheet(AppSheet::checks(report && report->checks ? *report->checks : std::vector<Check>{}));
}

QWidget* HostsSettings::buildTable(const std::vector<InventoryHost>& hosts) {
    auto* table = hostColumn(0);
    auto* head = hostRow(8);
    // Sizes are scaled by the zoom and cut to whole pixels: at a zoom of 1.25 the height is 30 and
    // the side margins are 5.
    head->setFixedHeight(int(24 * z()));
    head->setContentsMargins(int(4 * z()), 0, int(4 * z()), 0);
    boxOf(head)->addWidget(header(QStringLiteral("Host")), 1);
    using Column = HostTableRow::Column;
    for (const Column column : {Column::ssh, Column::permissions, Column::status, Column::version})
        boxOf(head)->addWidget(hostsFixed(header(HostTableRow::title(column)), HostTableRow::width(column)));
    auto* spacer = new QWidget;
    spacer->setFixedSize(22, 1);
    boxOf(head)->addWidget(spacer);
    boxOf(table)->addWidget(head);
    boxOf(table)->addWidget(new SheetHairline());
    for (const InventoryHost& host : hosts) {
        const std::string id = *host.id;
        // The callbacks run long after this loop has ended, so they capture the host and the id by
        // value.
        auto* row = new HostTableRow(
            store_, host, doctorBusy_ == id, [this, host] { setRemoving(host); },
            [this, id] { runHostsDoctor(doctor(id)); });
        // Registers the row so that refreshRows can find it by id; a row left out of the map would
        // keep its first values.
        rows_[id] = row;
        boxOf(table)->addWidget(row);
        boxOf(table)->addWidget(new SheetHairline());
    }
    return table;
}

// Expects a host that came through listed, since the id is dereferenced unchecked. The sign-ins
// block is optional: a null result simply leaves it out.
QWidget* HostsSettings::buildSection(const InventoryHost& host) {
    auto* section = hostColumn(8);
    boxOf(section)->addWidget(new TText(q(store_.label(*host.id)), TType::heading, P::TokenName::text));
    auto* slots = new HostSlotsRow(store_, host);
    slots_[*host.id] = slots;
    boxOf(section)->addWidget(slots);
    if (QWidget* signIns = HostPanels::signInsFor(store_, *host.id)) boxOf(section)->addWidget(signIns);
    return section;
}

void HostsSettings::reload() {
    const auto hosts = listed(store_);
    std::vector<std::string> ids;
    for (const auto& host : hosts) ids.push_back(*host.id);
    // The same machines: the rows follow their records and keep their state.
    if (body_ && ids == ids_) {
        refreshRows();
        return;
    }
    ids_ = ids;
    // Deleting the body also destroys its child rows and takes it out of box_. On the first call
    // the pointer is null and the delete does nothing. The maps are cleared next because their
    // entries would all be null.
    delete body_.data();
    rows_.clear();
    slots_.clear();
    // Shared by the empty block and the button below, and bound to the store rather than to the
    // pane.
    auto addHost = [&store = store_] { store.setSheet(AppSheet::addHost()); };
    if (hosts.empty()) {
        body_ = new EmptyBlock(QStringLiteral("No machines"),
                               QStringLiteral("Add a machine over SSH; Tolvane deploys itself there."),
                               {TEmptyAction{QStringLiteral("Add…"), QStringLiteral("Add…"),
                                             Shortcuts::keyText(ShortcutID::addHost), addHost}},
                               false);
        body_->setObjectName(QStringLiteral("noMachines"));
        box_->addWidget(body_);
        return;
    }
    body_ = hostColumn(16);
    boxOf(body_)->addWidget(buildTable(hosts));
    for (const auto& host : hosts) boxOf(body_)->addWidget(buildSection(host));
    auto* add = new TButton(QStringLiteral("Add…"),
                            TButton::Options{.kind = TButtonKind::secondary,
                                             .key = Shortcuts::keyText(ShortcutID::addHost),
                                             .help = QStringLiteral("Add a machine")},
                            addHost);
    add->setObjectName(QStringLiteral("add"));
    boxOf(body_)->addWidget(add, 0, Qt::AlignLeft);
    // Takes up the spare height, so the table and sections stay at the top of a tall window.
    boxOf(body_)->addStretch(1);
    box_->addWidget(body_);
}

// Leaves the widgets in place and hands each one its new record and busy flag. An id without a row
// is skipped, and the slot rows are not touched.
void HostsSettings::refreshRows() {
    for (const InventoryHost& host : listed(store_)) {
        if (HostTableRow* r = row(*host.id)) r->update(host, doctorBusy_ == *host.id);
    }
}

}  // namespace tolvane

#include "moc_HostsSettings.cpp"
