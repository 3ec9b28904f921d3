/*
 * Shows an EvacuateModel as option controls, a plan list, an optional error block and a footer.
 * The controls and the ⌘1 and ⌘2 chords change only the model; its changed signal queues
 * refresh(), which sets the controls and rebuilds the rest. The first dry run starts when the
 * sheet is first shown, and the sheet closes on cancel or once the model reports that the
 * evacuation was started.
 */
#include "Tolvane/Hosts/EvacuateSheet.h"

#include <QBoxLayout>

#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TSegmented.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/SheetBlocks.h"
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/HostLayouts.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// Yields nullopt when the shortcut has no alternates, so front() is never called on an empty list.
std::optional<QString> evacuatePrimaryKey() {
    const auto& alternates = Shortcuts::find(ShortcutID::sheetPrimary).alternates;
    return alternates.empty() ? std::nullopt : std::optional(alternates.front());
}

// A unit with a target shows an arrow and the label of that host; one without shows why it stays,
// with "no capacity" standing in when the plan gives no reason. A missing unit name becomes "?".
QWidget* evacuatePlanRow(const EvacuatePlan::Item& item, const TolvaneStore& store) {
    auto* row = hostRow(6);
    // The height scales with z() and is cut to whole pixels: a factor of 1.25 gives 30.
    row->setMinimumHeight(int(24 * z()));
    boxOf(row)->addWidget(new TText(q(item.unit.value_or("?")), TType::bodyMedium, P::TokenName::text), 0);
    if (item.to) {
        boxOf(row)->addWidget(new TText(q("→ " + store.label(*item.to)), TType::small, P::TokenName::text2), 0);
    } else {
        boxOf(row)->addWidget(
            new TText(q("· stays: " + item.reason.value_or("no capacity")), TType::caption, P::TokenName::text2), 0);
    }
    boxOf(row)->addStretch(1);
    return row;
}

}  // namespace

EvacuateSheet::EvacuateSheet(std::string host, TolvaneStore& store, QWidget* parent)
    : EvacuateSheet(std::move(host), store, hostColumn(12), hostColumn(0), parent) {}

// The title reads host before the model's initializer moves it away. That order holds because a
// base class is initialized before the members.
EvacuateSheet::EvacuateSheet(std::string host, TolvaneStore& store, QWidget* content, QWidget* footer, QWidget* parent)
    : TSheet(q("Evacuate " + store.label(host)),
             TSheetOptions{.subtitle = QStringLiteral("Moves every lane and agent to another machine"),
                           .onCancel = [&store] { store.setSheet(std::nullopt); }},
             content, footer, parent),
      store_(store),
      model_(new EvacuateModel(store, std::move(host), this)),
      contentBox_(boxOf(content)),
      footerBox_(boxOf(footer)) {
    // The switch starts off and the segmented control below starts at "idle", the same defaults
    // the model has, so the first refresh changes neither.
    include_ = new TSwitch(QStringLiteral("Include orchestrators"), false,
                           QStringLiteral("Orchestrators stay by default so they keep steering from this computer."));
    include_->setObjectName(QStringLiteral("include"));
    connect(include_, &TSwitch::isOnChanged, model_, [model = model_](bool on) { model->setInclude(on); });
    contentBox_->addWidget(include_);

    auto* whenRow = hostRow(12);
    when_ = new TSegmented(
        {{QStringLiteral("idle"), QStringLiteral("At next idle")}, {QStringLiteral("now"), QStringLiteral("Now")}},
        QStringLiteral("idle"), TButtonSize::sm);
    when_->setObjectName(QStringLiteral("when"));
    when_->setAccessibleName(QStringLiteral("When"));
    when_->setFixedWidth(200);
    connect(when_, &TSegmented::selectionChanged, model_,
            [model = model_](const QVariant& value) { model->setWhen(value.toString().toStdString()); });
    boxOf(whenRow)->addWidget(new TLabelled(QStringLiteral("When"), std::nullopt, when_), 0, Qt::AlignVCenter);
    auto* info = new Info(QStringLiteral("Now interrupts and re-runs each unit's current turn."));
    info->setContentsMargins(0, 16, 0, 0);
    boxOf(whenRow)->addWidget(info, 0, Qt::AlignVCenter);
    boxOf(whenRow)->addStretch(1);
    contentBox_->addWidget(whenRow);

    auto* planBlock = hostColumn(4);
    boxOf(planBlock)->addWidget(makeTBlockLabel(QStringLiteral("Plan"), std::nullopt));
    plan_ = hostColumn(0);
    boxOf(planBlock)->addWidget(plan_);
    contentBox_->addWidget(planBlock);
    contentBox_->addWidget(new TText(QStringLiteral("Takes a few minutes · needs this computer awake"), TType::caption,
                                     P::TokenName::text2));

    // The chords go to the model rather than the control; refresh() then moves the selection to
    // match.
    ChordDispatcher::shared().claim(this, QStringLiteral("⌘1"), ChordPriority::sheet,
                                    [model = model_] { model->setWhen("idle"); });
    ChordDispatcher::shared().claim(this, QStringLiteral("⌘2"), ChordPriority::sheet,
                                    [model = model_] { model->setWhen("now"); });
    // Queued because the model emits changed() while the retry button's handler is still running,
    // and refresh() deletes the error block that holds this button.
    connect(model_, &EvacuateModel::changed, this, &EvacuateSheet::refresh, Qt::QueuedConnection);
    refresh();
}

void EvacuateSheet::showEvent(QShowEvent* event) {
    TSheet::showEvent(event);
    // One automatic dry run per sheet. Until it starts, the model already counts as loading, so
    // the constructor's refresh shows the placeholder and not an empty plan.
    if (started_) return;
    started_ = true;
    model_->startLoad();
}

// Loading is tested first because the model keeps the previous plan until the reply arrives, and
// those rows would no longer fit the chosen options.
QWidget* EvacuateSheet::buildPlan() {
    if (model_->loading()) return new LoadingBlock({0.6, 0.4, 0.5}, 0.3, false);
    const auto items = model_->items();
    if (items.empty()) return new TText(QStringLiteral("Nothing to move"), TType::small, P::TokenName::text3);
    auto* rows = hostColumn(0);
    for (const auto& item : items) boxOf(rows)->addWidget(evacuatePlanRow(item, store_));
    return rows;
}

void EvacuateSheet::refresh() {
    const EvacuateModel& m = *model_;
    // Should setting a control signal a change, the model's setters return early on an equal
    // value, so this does not start another load.
    include_->setOn(m.include());
    when_->setSelection(q(m.when()));
    QBoxLayout* plan = boxOf(plan_);
    // takeAt() hands over the layout item but not its widget, so both are deleted. plan_ itself
    // stays, which keeps the list in its place between the controls and the caption.
    while (QLayoutItem* item = plan->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    plan->addWidget(buildPlan());

    // Deleting through the QPointer also clears it, so a refresh without an error leaves null here
    // and the next delete does nothing.
    delete error_.data();
    if (m.error()) {
        const auto& e = m.error()->error;
        error_ = new ErrorBlock(ErrorBlockContent{
            .message = q(m.errorMessage()),
            .hint = e && e->hint ? std::optional(q(*e->hint)) : std::nullopt,
            .command = q(m.errorCommand()),
            .retry = [model = model_] { model->startLoad(); },
            .retryLabel = QStringLiteral("Check again"),
        });
        error_->setObjectName(QStringLiteral("error"));
        contentBox_->addWidget(error_);
    }

    // The footer is replaced on every refresh, and the pointer is set again right away. During a
    // reload the label still counts the old plan: after a plan with three moves it reads "Evacuate
    // 3 units", but the button is disabled until the new reply is in.
    delete actions_;
    const auto reason = m.disabledReason();
    actions_ = new TSheetActions(
        TSheetActionsOptions{
            .primary = q(m.primaryLabel()),
            .primaryKey = evacuatePrimaryKey(),
            .disabled = m.loading() || m.moving() == 0,
            .loading = m.loading(),
            .disabledReason = reason ? std::optional(q(*reason)) : std::nullopt,
        },
        [&store = store_] { store.setSheet(std::nullopt); },
        [this] {
            // The sheet closes only if the start was accepted; otherwise it stays open with its
            // options and plan.
            if (model_->confirm()) store_.setSheet(std::nullopt);
        });
    footerBox_->addWidget(actions_);
}

}  // namespace tolvane

#include "moc_EvacuateSheet.cpp"
