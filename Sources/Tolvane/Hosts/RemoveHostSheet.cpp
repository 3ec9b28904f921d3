/*
 * Builds the confirmation sheet and, on Remove, turns the host's id into a command line for the
 * store to run. The Remove button is made before the sheet exists, so its click goes through a
 * shared pointer cell that the constructor fills last. Cancel and a confirmed removal end in the
 * same dismiss callback.
 */
#include "Tolvane/Hosts/RemoveHostSheet.h"

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

TSheetActions* removeFooter(const InventoryHost& host, std::shared_ptr<QPointer<RemoveHostSheet>> sheet,
                            std::function<void()> dismiss) {
    const auto& alternates = Shortcuts::find(ShortcutID::sheetPrimary).alternates;
    const bool local = host.local.value_or(false);
    return new TSheetActions(
        TSheetActionsOptions{
            .primary = QStringLiteral("Remove"),
            .primaryKind = TButtonKind::destructiveFilled,
            .primaryKey = alternates.empty() ? std::nullopt : std::optional(alternates.front()),
            .disabled = local,
            .disabledReason = local ? std::optional(QStringLiteral("This computer cannot be removed")) : std::nullopt,
        },
        std::move(dismiss), [sheet] {
            // The cell is null until the constructor body has run, and again once the sheet is
            // destroyed; a click then does nothing.
            if (*sheet) (*sheet)->confirm();
        });
}

}  // namespace

RemoveHostSheet::RemoveHostSheet(InventoryHost host, TolvaneStore& store, std::function<void()> dismiss,
                                 QWidget* parent)
    : RemoveHostSheet(host, store, dismiss, std::make_shared<QPointer<RemoveHostSheet>>(), parent) {}

// The base and the footer are built from `host` and copies of `dismiss` before either is moved
// into its member, so the moves must stay in the member list.
RemoveHostSheet::RemoveHostSheet(InventoryHost host, TolvaneStore& store, std::function<void()> dismiss, Self self,
                                 QWidget* parent)
    : TSheet(q("Remove " + host.label.value_or(host.id.value_or("")) + "?"), TSheetOptions{.onCancel = dismiss},
             new TText(q("Stops showing " + host.id.value_or("") + " · units keep running"), TType::small,
                       P::TokenName::text, 0),
             removeFooter(host, self, dismiss), parent),
      host_(std::move(host)),
      store_(store),
      dismiss_(std::move(dismiss)) {
    *self = this;
    actions_ = findChild<TSheetActions*>();
}

void RemoveHostSheet::confirm() {
    // A local host or one without an id returns here with the sheet still open.
    if (host_.local.value_or(false) || !host_.id) return;
    const auto line = CLICommands::hostRemove(*host_.id);
    // A command that cannot be built is reported through the store instead of run; the sheet
    // closes either way.
    if (line) store_.perform(*line, std::nullopt);
    else store_.show(line.error(), {"host", "rm", *host_.id, "--force"}, std::nullopt);
    if (dismiss_) dismiss_();
}

}  // namespace tolvane

#include "moc_RemoveHostSheet.cpp"
