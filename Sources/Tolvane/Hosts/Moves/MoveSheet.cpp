/*
 * Shows a pending move, runs its preflight when first shown, and turns the model's state into
 * widgets. Control runs in a circle: a control or chord calls the model, the model emits changed,
 * and a queued refresh builds a new body and brings the footer up to date. The choices live in the
 * model, so pointers into the body such as when_ are valid just until the next refresh. Closing
 * the permissions sheet that can open on top starts the preflight again, and a finished move
 * dismisses the sheet through the store.
 */
#include "Tolvane/Hosts/Moves/MoveSheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Controls/TSegmented.h"
#include "Tolvane/DesignSystem/Controls/TStepper.h"
#include "Tolvane/DesignSystem/Surfaces/ChordModifier.h"
#include "Tolvane/DesignSystem/Surfaces/SheetBlocks.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/Moves/MovePlanText.h"
#include "Tolvane/Hosts/PermissionBadge.h"
#include "Tolvane/Hosts/PermissionsSheet.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Setup/CheckList.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// The column has no parent, so the caller must hand it on. Spacing is cut to a whole pixel: 12 at
// a zoom of 1.3 is 15.6 and becomes 15.
QWidget* moveColumn(double spacing) {
    auto* widget = new QWidget;
    auto* box = new QVBoxLayout(widget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(spacing * z()));
    return widget;
}

std::optional<QString> movePrimaryKey() {
    const auto& alternates = Shortcuts::find(ShortcutID::sheetPrimary).alternates;
    return alternates.empty() ? std::nullopt : std::optional(alternates.front());
}

// Seeds the permissions sheet with the mode the host has now. An absent or unrecognised name
// becomes ask, while previous keeps the raw name: a host reporting "custom" gives mode ask and
// previous "custom".
PermissionChange destinationChange(const TolvaneStore& store, const std::string& host) {
    PermissionChange change{.host = host, .apply = "next-restart"};
    const auto permissions = store.permissions(host);
    const auto current = permissions ? permissions->mode : std::nullopt;
    change.mode = current ? permissionMode(*current).value_or(PermissionMode::ask) : PermissionMode::ask;
    change.previous = current;
    return change;
}

}  // namespace

// Both columns are made here, before the base class takes them, so that the second constructor can
// still reach their layouts for contentBox_ and footerBox_.
MoveSheet::MoveSheet(PendingMove pending, TolvaneStore& store, QWidget* parent)
    : MoveSheet(std::move(pending), store, moveColumn(12), moveColumn(0), parent) {}

// The base class is initialised before the members, so the title reads pending before it is moved
// into the model.
MoveSheet::MoveSheet(PendingMove pending, TolvaneStore& store, QWidget* content, QWidget* footer, QWidget* parent)
    : TSheet(q("Move " + pending.source.name + " → " + store.label(pending.to)),
             TSheetOptions{.subtitle = QStringLiteral("Checking…"),
                           .width = TSheetWidth::wide,
                           .onCancel = [&store] { store.setSheet(std::nullopt); }},
             content, footer, parent),
      store_(store),
      model_(new MoveSheetModel(store, std::move(pending), this)),
      contentBox_(static_cast<QVBoxLayout*>(content->layout())),
      footerBox_(static_cast<QVBoxLayout*>(footer->layout())) {
    // Queued because refresh deletes the body, and the change can come from a control inside it; a
    // direct call would destroy that control while its handler is still running.
    connect(model_, &MoveSheetModel::changed, this, &MoveSheet::refresh, Qt::QueuedConnection);
    connect(model_, &MoveSheetModel::dismissed, this, [&store] { store.setSheet(std::nullopt); });
    new ShortcutKey(
        Qt::Key_1, Qt::ControlModifier, [model = model_] { model->setWhen("idle"); }, this);
    new ShortcutKey(
        Qt::Key_2, Qt::ControlModifier, [model = model_] { model->setWhen("now"); }, this);
    // Builds the first body before any check has run: checking is true from the start and no
    // report is held, so this shows the loading block.
    refresh();
}

void MoveSheet::showEvent(QShowEvent* event) {
    TSheet::showEvent(event);
    if (started_) return;
    started_ = true;
    model_->startCheck();
}

TSheet* MoveSheet::permissionsSheet() const { return permissionsStage_ ? permissionsStage_->sheet() : nullptr; }

void MoveSheet::openPermissions() {
    if (permissionsStage_) return;
    QWidget* host = window();
    permissionsStage_ = new TSheetStage(host);
    permissionsStage_->setGeometry(host->rect());
    const std::string to = model_->state().pending.to;
    permissionsStage_->present(new PermissionsSheet(destinationChange(store_, to), store_, nullptr, [this] {
        // Closed from inside its own handlers: let them return first.
        QMetaObject::invokeMethod(this, &MoveSheet::closePermissions, Qt::QueuedConnection);
    }));
    permissionsStage_->show();
    permissionsStage_->raise();
}

// Reached through a queued call, which Qt drops if this sheet is gone by then. The pointer is
// cleared at once because deleteLater keeps the stage alive for a while and openPermissions tests
// the pointer. The held report may describe the earlier permissions, hence the new preflight.
void MoveSheet::closePermissions() {
    if (!permissionsStage_) return;
    permissionsStage_->deleteLater();
    permissionsStage_ = nullptr;
    model_->startCheck();
}

QWidget* MoveSheet::buildContent() {
    const MoveSheetModel& model = *model_;
    const MoveSheetState& state = model.state();
    const std::string& to = state.pending.to;
    auto* body = moveColumn(12);
    auto* box = static_cast<QVBoxLayout*>(body->layout());

    when_ = new TSegmented(
        {{QStringLiteral("idle"), QStringLiteral("At next idle")}, {QStringLiteral("now"), QStringLiteral("Now")}},
        q(state.when), TButtonSize::sm);
    when_->setObjectName(QStringLiteral("when"));
    when_->setAccessibleName(QStringLiteral("When"));
    connect(when_, &TSegmented::selectionChanged, model_,
            [model = model_](const QVariant& value) { model->setWhen(value.toString().toStdString()); });
    auto* whenRow = new TFormRow(QStringLiteral("When"),
                                 QStringLiteral("At next idle waits for the current turn to finish; nothing is "
                                                "lost. Now interrupts and re-runs the current turn."),
                                 when_);
    whenRow->setObjectName(QStringLiteral("whenRow"));
    box->addWidget(whenRow);
    auto* badge = new PermissionBadge(to, store_.permissions(to), [this] { openPermissions(); });
    badge->setObjectName(QStringLiteral("permissions"));
    auto* permissionsRow = new TFormRow(q("Permissions on " + store_.label(to)), std::nullopt, badge);
    permissionsRow->setObjectName(QStringLiteral("permissionsRow"));
    box->addWidget(permissionsRow);

    if (state.report) {
        if (auto note = MovePlanText::permissionNote(*state.report, state.pending.source.host, to))
            box->addWidget(new TNote(Tone::warn, q(note->text), q(note->info)));
    }
    // The list holds raw pointers, so entries from an earlier body must not stay, even when this
    // build has no plan.
    toggles_.clear();
    // The loading block stands in for a missing report. A repeated check after a success keeps the
    // old report on screen, while one after a failed check shows this block again, because the
    // failure dropped the report.
    if (model.checking() && !state.report) {
        box->addWidget(new LoadingBlock({0.6, 0.4, 0.5}, 0.3, false));
    } else if (state.report && state.report->plan) {
        const MovePlan& p = *state.report->plan;
        for (QWidget* section : {carries(p), leaves(p), plan(p)}) {
            if (section) box->addWidget(section);
        }
    }
    if (state.report && state.report->checks && !state.report->checks->empty()) {
        box->addWidget(makeTBlockLabel(QStringLiteral("Checks"), std::nullopt));
        box->addWidget(new CheckList(*state.report->checks));
    }
    // The error can come from the preflight or from the move itself. It stays up while a new check
    // runs and goes when one succeeds; the retry button repeats the preflight, not the move.
    if (model.error()) {
        const auto& error = model.error()->error;
        auto* block = new ErrorBlock(ErrorBlockContent{
            .message = q(model.errorMessage()),
            .hint = error && error->hint ? std::optional(q(*error->hint)) : std::nullopt,
            .command = q(model.errorCommand()),
            .retry = [model = model_] { model->startCheck(); },
            .retryLabel = QStringLiteral("Check again"),
        });
        block->setObjectName(QStringLiteral("error"));
        box->addWidget(block);
    }
    body->setEnabled(!model.busy());
    return body;
}

void MoveSheet::refresh() {
    const MoveSheetModel& model = *model_;
    setBusy(model.busy());
    if (auto* label = titleLabel()) label->setToolTip(plainToolTip(q(model.subtitle())));

    // The new body takes the old one's place and shows in the same pass: the sheet is never
    // laid out with the old body gone and the new one not shown yet.
    QWidget* next = buildContent();
    if (body_) {
        // replaceWidget hands back the old layout item, which the caller owns, and leaves the old
        // widget alive, so both are deleted by hand.
        delete contentBox_->replaceWidget(body_, next);
        delete body_.data();
    } else {
        contentBox_->insertWidget(0, next);
    }
    body_ = next;
    next->show();
    refreshFooter();
}

bool MoveSheet::moveBusy() const {
    // Until a report is held the preflight is what the Move button waits for.
    return model_->busy() || (model_->checking() && !model_->state().report);
}

// A changed label, such as "Move" turning into "Move after it finishes" when a report brings a
// waiting check, forces a new footer; otherwise the existing buttons just take on the new state.
void MoveSheet::refreshFooter() {
    const MoveSheetModel& model = *model_;
    const auto reason = model.disabledReason();
    const QString primary = q(model.primaryLabel());
    // A repeated check shows its progress here and not on Move: with a report held and no move
    // running, moveBusy is false and Move is merely disabled, since canPress refuses while
    // checking.
    const bool checkAgainLoading = model.checking() && model.state().report.has_value();
    // The footer stays while its label does, so its focus and hover outlive the preflight.
    if (actions_ && actions_->primaryButton()->label() == primary) {
        actions_->setDisabled(!model.canPress(), reason ? std::optional(q(*reason)) : std::nullopt);
        actions_->setLoading(moveBusy());
        checkAgain_->setLoading(checkAgainLoading);
        return;
    }
    delete actions_;
    const auto checkKey = Shortcuts::keyText(ShortcutID::sheetCheckAgain);
    checkAgain_ = new TButton(
        QStringLiteral("Check again"),
        TButton::Options{
            .kind = TButtonKind::quiet, .size = TButtonSize::md, .key = checkKey, .loading = checkAgainLoading},
        [model = model_] { model->startCheck(); });
    checkAgain_->setObjectName(QStringLiteral("checkAgain"));
    chord(checkAgain_, checkKey);
    auto* leading = new QWidget;
    auto* shift = new QHBoxLayout(leading);
    shift->setContentsMargins(int(-12 * z()), 0, 0, 0);
    shift->addWidget(checkAgain_);
    actions_ = new TSheetActions(
        TSheetActionsOptions{
            .primary = primary,
            .primaryKind = TButtonKind::primary,
            .primaryKey = movePrimaryKey(),
            .disabled = !model.canPress(),
            .loading = moveBusy(),
            .disabledReason = reason ? std::optional(q(*reason)) : std::nullopt,
            .leading = leading,
        },
        [&store = store_] { store.setSheet(std::nullopt); }, [model = model_] { model->startMove(); });
    footerBox_->addWidget(actions_);
    actions_->show();
}

}  // namespace tolvane

#include "moc_MoveSheet.cpp"
