/*
 * Rebuilds most of its widgets from the model after a change instead of updating them in place.
 * The model's changed signal queues refresh, which replaces the mode rows, the error block and the
 * action row, while the confirmation field is kept as long as it fits the mode. Clicks and typing
 * go the other way, into the model, and come back as another refresh. The first showing starts the
 * model's loading and preview, and its dismissed signal closes the sheet.
 */
#include "Tolvane/Hosts/PermissionsSheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TRadioRow.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"
#include "Tolvane/DesignSystem/Surfaces/SheetBlocks.h"
#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

QWidget* permissionsColumn(double spacing) {
    auto* widget = new QWidget;
    auto* box = new QVBoxLayout(widget);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(spacing * z()));
    return widget;
}

// A plan shows its units, a failure shows a dash, and with neither the spinner stands for a
// preview still on its way.
QWidget* affects(const PermissionsModel& model) {
    if (model.plan()) return new TText(q(model.affectsText()), TType::small, P::TokenName::text2, 2);
    if (model.error()) return new TText(QStringLiteral("—"), TType::small, P::TokenName::text3);
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(6 * z()));
    box->addWidget(new TSpinner(10, P::TokenName::text3), 0, Qt::AlignVCenter);
    box->addWidget(new TText(QStringLiteral("Checking…"), TType::small, P::TokenName::text3), 0, Qt::AlignVCenter);
    box->addStretch(1);
    return row;
}

std::optional<QString> permissionsPrimaryKey() {
    const auto& alternates = Shortcuts::find(ShortcutID::sheetPrimary).alternates;
    return alternates.empty() ? std::nullopt : std::optional(alternates.front());
}

// The fallback holds the store by reference, so the store has to outlive the sheet.
std::function<void()> permissionsCloser(TolvaneStore& store, std::function<void()> onClose) {
    if (onClose) return onClose;
    return [&store] { store.setSheet(std::nullopt); };
}

}  // namespace

// The two columns are made here because the base class takes them as arguments and the private
// constructor needs them again to keep their layouts.
PermissionsSheet::PermissionsSheet(PermissionChange change, TolvaneStore& store, QWidget* parent,
                                   std::function<void()> onClose)
    : PermissionsSheet(std::move(change), store, permissionsColumn(12), permissionsColumn(0), parent,
                       permissionsCloser(store, std::move(onClose))) {}

// The base is built first, so change and onClose are still whole when the title, subtitle and
// cancel handler read them; the members move them away afterwards. The casts hold because
// permissionsColumn gives each column a QVBoxLayout.
PermissionsSheet::PermissionsSheet(PermissionChange change, TolvaneStore& store, QWidget* content, QWidget* footer,
                                   QWidget* parent, std::function<void()> onClose)
    : TSheet(QStringLiteral("Permissions · ") + q(store.label(change.host)),
             TSheetOptions{.subtitle = q(PermissionsText::subtitle(store.label(change.host), change.host)),
                           .onCancel = onClose},
             content, footer, parent),
      store_(store),
      close_(std::move(onClose)),
      model_(new PermissionsModel(store, std::move(change), this)),
      contentBox_(static_cast<QVBoxLayout*>(content->layout())),
      footerBox_(static_cast<QVBoxLayout*>(footer->layout())) {
    // Queued, since refresh deletes the very row or button whose click may have caused the change;
    // a direct call would destroy it inside its own handler.
    connect(model_, &PermissionsModel::changed, this, &PermissionsSheet::refresh, Qt::QueuedConnection);
    connect(model_, &PermissionsModel::dismissed, this, [this] { close_(); });
    refresh();
}

void PermissionsSheet::showEvent(QShowEvent* event) {
    TSheet::showEvent(event);
    // A hidden sheet can be shown again, and that must not load and preview a second time.
    if (started_) return;
    started_ = true;
    model_->start();
}

QWidget* PermissionsSheet::buildTop() {
    PermissionsModel& model = *model_;
    auto* top = permissionsColumn(12);
    auto* modes = permissionsColumn(2);
    // The old rows were deleted with the old top block, so their pointers must go before new ones
    // come in.
    rows_.clear();
    for (const PermissionMode mode : allPermissionModes) {
        TRadioRowOptions options{
            .detail = q(PermissionModes::description(mode)),
            .info = q("What can go wrong: " + PermissionModes::warning(mode)),
            .code = model.flagsText(mode) ? std::optional(q(*model.flagsText(mode))) : std::nullopt,
            .selected = mode == model.change().mode,
            .tint = mode == PermissionMode::unattended ? P::TokenName::warnFg : P::TokenName::text,
        };
        auto* row = new TRadioRow(q(PermissionModes::label(mode)), options, [&model, mode] { model.select(mode); });
        row->setObjectName(q("mode-" + std::string(rawValue(mode))));
        modes->layout()->addWidget(row);
        rows_.push_back(row);
    }
    top->layout()->addWidget(modes);
    top->layout()->addWidget(new TLabelled(QStringLiteral("Affects"), std::nullopt, affects(model)));

    std::vector<TMenuItem> items;
    // Picking another value goes through setApply, which drops the reviewed plan and starts a new
    // preview.
    for (const auto& [id, label] : PermissionApply::options()) {
        items.push_back(TMenuItem{.id = q(id), .title = q(label), .action = [&model, id] { model.setApply(id); }});
    }
    auto* apply = new TPopup(TPopupOptions{
        .label = QStringLiteral("Apply"),
        .value = q(PermissionApply::label(model.change().apply)),
        .items = std::move(items),
        .selected = q(model.change().apply),
        .size = TButtonSize::md,
        .info = QStringLiteral("Now interrupts the current turn. At next idle waits for each unit to finish what it "
                               "is doing; at next restart changes nothing until a unit restarts."),
        .stacked = true,
        .maxWidth = 240,
    });
    apply->setObjectName(QStringLiteral("apply"));
    top->layout()->addWidget(apply);
    return top;
}

void PermissionsSheet::placeField() {
    const PermissionChange& change = model_->change();
    const bool wanted = change.needsConfirmation();
    // The field survives a refresh while the mode stays the same, which keeps focus and cursor
    // during typing. Another mode needs a new field because the info text is that mode's warning.
    if (field_ && (!wanted || fieldMode_ != change.mode)) {
        // Deleting the field also sets the guarded pointer to null, which the test for a missing
        // field below relies on.
        delete field_.data();
        fieldMode_.reset();
    }
    if (!wanted) return;
    if (!field_) {
        field_ = new TField(TFieldOptions{.label = q("Type " + change.host + " to confirm"),
                                          .placeholder = q(change.host),
                                          .mono = true,
                                          .info = q(PermissionModes::warning(change.mode))});
        field_->setObjectName(QStringLiteral("confirm"));
        fieldMode_ = change.mode;
        // Index 1 is right below the top block, which refresh has already put at 0; an error block
        // is appended after both.
        contentBox_->insertWidget(1, field_);
        // textEdited fires only for edits by the user, so the setText call below does not feed
        // back into the model.
        connect(field_->lineEdit(), &QLineEdit::textEdited, model_,
                [this](const QString& text) { model_->setTyped(text.toStdString()); });
        reveal(field_);
    }
    // The model may clear the typed text when the backend reports another mode.
    if (field_->text() != q(change.typed)) field_->setText(q(change.typed));
}

QWidget* PermissionsSheet::buildUndoOffer() {
    const auto offer = model_->undoOffer();
    if (!offer) return nullptr;
    auto* box = permissionsColumn(2);
    const QString label = q(PermissionModes::label(offer->previous));
    // This only selects the earlier mode in the sheet; the preview, any confirmation and the save
    // still follow.
    auto* undo = new TButton(
        QStringLiteral("Undo · ") + label,
        TButton::Options{
            .kind = TButtonKind::link, .size = TButtonSize::sm, .help = QStringLiteral("Go back to ") + label},
        [model = model_, mode = offer->previous] { model->select(mode); });
    undo->setObjectName(QStringLiteral("undoOffer"));
    box->layout()->addWidget(undo);
    box->layout()->addWidget(new TText(q(offer->changed), TType::caption, P::TokenName::text3));
    return box;
}

void PermissionsSheet::refresh() {
    const PermissionsModel& model = *model_;
    setBusy(model.busy());

    // On the first call the pointer is null and the delete does nothing. Later it also takes the
    // old block out of the layout.
    delete top_.data();
    top_ = buildTop();
    contentBox_->insertWidget(0, top_);
    placeField();

    delete errorBlock_.data();
    if (model.error()) {
        const auto& error = model.error()->error;
        errorBlock_ = new ErrorBlock(ErrorBlockContent{
            .message = q(model.errorMessage()),
            .hint = error && error->hint ? std::optional(q(*error->hint)) : std::nullopt,
            .command = q(model.errorCommand()),
            .retry = [model = model_] { model->retry(); },
            .retryLabel = QStringLiteral("Check again"),
        });
        errorBlock_->setObjectName(QStringLiteral("error"));
        contentBox_->addWidget(errorBlock_);
    }

    // This is a plain pointer that the delete leaves dangling, so it must be set again before
    // anything reads it, as happens below.
    delete actions_;
    const bool waiting = model.waitingForPreview();
    const auto reason = model.disabledReason();
    // The button is disabled while the preview is under way, yet onPrimaryKey still leads to
    // requestSave, which can remember the press and save when the preview arrives.
    actions_ = new TSheetActions(
        TSheetActionsOptions{
            .primary = q(model.primaryLabel()),
            .primaryKind = model.change().mode == PermissionMode::unattended ? TButtonKind::destructiveFilled
                                                                             : TButtonKind::primary,
            .primaryKey = permissionsPrimaryKey(),
            .disabled = model.busy() || waiting || !model.canSave(),
            .loading = model.busy() || waiting,
            .disabledReason = reason ? std::optional(q(*reason)) : std::nullopt,
            .leading = buildUndoOffer(),
            .onPrimaryKey = [model = model_]() -> std::optional<QString> {
                const auto refused = model->requestSave();
                return refused ? std::optional(q(*refused)) : std::nullopt;
            },
        },
        [close = close_] { close(); }, [model = model_] { model->startSave(); });
    footerBox_->addWidget(actions_);
}

}  // namespace tolvane

#include "moc_PermissionsSheet.cpp"
