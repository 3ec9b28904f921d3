/*
 * Builds the banner that offers to evacuate this computer and ties its controls to the store.
 * evacuateBannerContent fills a TBannerContent whose button and close callbacks call the
 * EvacuateBannerActions functions, and the EvacuateBanner constructor hands that content to
 * TBanner. The callbacks hold the store by reference, so the store must outlive the banner and any
 * copy of its content.
 */
#include "Tolvane/Inbox/EvacuateBanner.h"

#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/Keyboard/Shortcuts.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/EvacuateSnooze.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

void EvacuateBannerActions::plan(TolvaneStore& store) {
    // The search ends at the first host marked local, even when that host has no id and no sheet
    // opens. A host with its local flag unset counts as remote.
    for (const InventoryHost& host : store.inventory()) {
        if (!host.local.value_or(false)) continue;
        if (host.id) store.setSheet(AppSheet::evacuate(*host.id));
        return;
    }
}

void EvacuateBannerActions::snooze(TolvaneStore& store) { EvacuateSnooze::snooze(store); }

void EvacuateBannerActions::dismiss(TolvaneStore& store) { store.setEvacuateOffer(std::nullopt); }

TBannerContent evacuateBannerContent(TolvaneStore& store, const std::string& reason) {
    TBannerContent content;
    content.tone = Tone::warn;
    content.text = QStringLiteral("Evacuate this computer?");
    content.detail = q(reason);
    content.info = QStringLiteral("Moves take a few minutes and need this computer awake.");
    content.actions = {
        TToastAction{QStringLiteral("Plan"), QStringLiteral("Plan"), Shortcuts::keyText(ShortcutID::evacuate),
                     [&store] { EvacuateBannerActions::plan(store); }},
        TToastAction{QStringLiteral("Snooze 30m"), QStringLiteral("Snooze 30m"),
                     Shortcuts::keyText(ShortcutID::snoozeEvacuate),
                     [&store] { EvacuateBannerActions::snooze(store); }},
    };
    // The escape chord may have no key text; the help then reads "Dismiss" without a key.
    const auto escape = Shortcuts::keyText(ShortcutID::escape);
    content.closeHelp =
        KeyCap::help(QStringLiteral("Dismiss"), escape ? std::optional(KeyCap::display(*escape)) : std::nullopt);
    content.onClose = [&store] { EvacuateBannerActions::dismiss(store); };
    return content;
}

EvacuateBanner::EvacuateBanner(TolvaneStore& store, const std::string& reason, QWidget* parent)
    : TBanner(evacuateBannerContent(store, reason), parent) {
    setObjectName(QStringLiteral("evacuateBanner"));
}

}  // namespace tolvane

#include "moc_EvacuateBanner.cpp"
