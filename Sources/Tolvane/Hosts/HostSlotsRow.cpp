/*
 * Lets the operator change one machine's session limit and sends the change after a pause. A
 * stepper move goes through choose(), which starts the timer; its timeout runs commit(), which
 * sends the command and then reloads the inventory. Store changes come back through follow(),
 * which compares configured() with lastConfigured_ and lets a new number replace the one shown.
 */
#include "Tolvane/Hosts/HostSlotsRow.h"

#include <QBoxLayout>
#include <algorithm>
#include <cmath>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"
#include "Tolvane/DesignSystem/Controls/TStepper.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/HostLayouts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

int slotsWhole(double value) { return std::isfinite(value) ? int(std::trunc(std::clamp(value, -1e9, 1e9))) : 0; }

}  // namespace

HostSlotsRow::HostSlotsRow(TolvaneStore& store, InventoryHost host, QWidget* parent)
    : QWidget(parent), store_(store), host_(std::move(host)) {
    setObjectName(q("slots-" + host_.id.value_or("")));
    box_ = new QVBoxLayout(this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(int(6 * z()));
    lastConfigured_ = configured();
    value_ = lastConfigured_ ? double(*lastConfigured_) : 2;

    auto* content = hostRow(8);
    stepper_ = new TStepper(std::nullopt, value_, 1, 64, 1);
    connect(stepper_, &TStepper::valueChanged, this, [this](double v) { choose(v); });
    inUse_ = new TText(QString(), TType::caption, P::TokenName::text3);
    boxOf(content)->addWidget(stepper_, 0, Qt::AlignVCenter);
    boxOf(content)->addWidget(inUse_, 0, Qt::AlignVCenter);
    boxOf(content)->addStretch(1);
    box_->addWidget(new TSettingsRow(
        QStringLiteral("Sessions at once"),
        TSettingsRowOptions{.info = QStringLiteral("Every running orchestrator, agent and lane takes one slot, even "
                                                   "while idle. New sessions fail when all slots are in use.")},
        content));

    debounce_.setSingleShot(true);
    debounce_.setInterval(600);
    connect(&debounce_, &QTimer::timeout, this, [this] { QCoro::connect(commit(slotsWhole(value_)), this, [] {}); });
    connect(&store_, &TolvaneStore::changed, this, [this](TolvaneStore::Field field) {
        if (field == TolvaneStore::Field::inventory || field == TolvaneStore::Field::frames) follow();
    });
    refresh();
}

// The fallback keeps failureCommand() able to show a line when hostSetSlots() refuses the number.
std::vector<std::string> HostSlotsRow::command(const std::string& host, int n) {
    return CLICommands::hostSetSlots(host, n).value_or(std::vector<std::string>{"host", "set", host});
}

std::optional<std::int64_t> HostSlotsRow::configured() const {
    const std::string id = host_.id.value_or("");
    const auto& inventory = store_.inventory();
    // host_ is a copy from construction, so the store's current record is preferred; slots 8 there
    // win over a frame capacity of 4, which counts when the record has no slots.
    const auto entry = std::find_if(inventory.begin(), inventory.end(), [&](const auto& h) { return h.id == id; });
    const InventoryHost& current = entry == inventory.end() ? host_ : *entry;
    if (current.slots) return current.slots;
    const auto frame = store_.frames().find(id);
    if (frame != store_.frames().end() && frame->second.capacity) return frame->second.capacity->slots;
    return std::nullopt;
}

std::optional<std::int64_t> HostSlotsRow::used() const {
    const auto frame = store_.frames().find(host_.id.value_or(""));
    if (frame == store_.frames().end() || !frame->second.capacity) return std::nullopt;
    return frame->second.capacity->used;
}

void HostSlotsRow::choose(double value) {
    value_ = value;
    chosen_ = true;
    // The stepper calls choose() from valueChanged, so it is set only when it differs, which ends
    // the round trip.
    if (stepper_->value() != value) stepper_->setValue(value);
    const int n = slotsWhole(value_);
    const auto limit = configured();
    // Back at the configured number, or in mock mode: nothing is sent.
    if (n <= 0 || (limit && n == *limit) || store_.mock()) {
        debounce_.stop();
        return;
    }
    // start() restarts a running timer: picks of 5, 6 and 7 within 600 ms of each other send just
    // 7.
    debounce_.start();
}

void HostSlotsRow::flush() {
    if (!debounce_.isActive()) return;
    debounce_.stop();
    QCoro::connect(commit(slotsWhole(value_)), this, [] {});
}

QCoro::Task<void> HostSlotsRow::commit(int n) {
    if (!chosen_) co_return;  // the 2 shown for an unknown limit is not the operator's choice
    const std::string host = host_.id.value_or("");
    // The row can be destroyed while the command runs, so self is tested before a member is
    // touched.
    QPointer<HostSlotsRow> self(this);
    TolvaneStore* store = &store_;
    std::shared_ptr<CLIRunner> runner = store_.cli();
    const auto line = CLICommands::hostSetSlots(host, n);
    Envelope reply = line ? Envelope{} : line.error();
    if (line) reply = co_await runner->run(*line, std::nullopt);
    if (!self) co_return;
    if (reply.ok != true) {
        failure_ = reply;
        refresh();
        co_return;
    }
    failure_.reset();
    refresh();
    // The row may go during this reload too, so from here on only the local store pointer is used.
    co_await store->reloadInventory();
    if (store->feed()) store->feed()->refresh();
}

void HostSlotsRow::follow() {
    const auto now = configured();
    // A frame repeating the known number leaves a pending pick alone. With 4 known and 6 waiting,
    // another 4 does not disturb the wait, while 8 stops the timer and replaces the 6. A limit
    // that becomes unknown keeps the shown value.
    if (now != lastConfigured_ && now) {
        value_ = double(*now);
        debounce_.stop();
        stepper_->setValue(value_);
    }
    lastConfigured_ = now;
    refresh();
}

std::string HostSlotsRow::failureMessage() const {
    const auto& e = failure_ ? failure_->error : std::nullopt;
    return e && e->message ? *e->message : "Could not change the limit";
}

std::string HostSlotsRow::failureCommand() const {
    return "tolvane " + Shell::join(CLIArgs::full(command(host_.id.value_or(""), slotsWhole(value_)), std::nullopt));
}

void HostSlotsRow::refresh() {
    // Without a frame the count is unknown, not zero, so the label is hidden.
    const auto inUse = used();
    inUse_->setText(inUse ? QString::number(*inUse) + QStringLiteral(" in use") : QString());
    inUse_->setVisible(inUse.has_value());
    delete error_.data();
    if (!failure_) return;
    const auto& e = failure_->error;
    error_ = new ErrorBlock(ErrorBlockContent{.message = q(failureMessage()),
                                              .hint = e && e->hint ? std::optional(q(*e->hint)) : std::nullopt,
                                              .command = q(failureCommand())});
    error_->setObjectName(QStringLiteral("error"));
    box_->addWidget(error_);
}

}  // namespace tolvane

#include "moc_HostSlotsRow.cpp"
