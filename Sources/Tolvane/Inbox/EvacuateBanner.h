#pragma once

// The pending offer to evacuate this machine, as a banner: "Plan" opens the evacuation sheet,
// "Snooze 30m" quiets offers for half an hour, the close control dismisses it.

#include "Tolvane/DesignSystem/Surfaces/StateBlock.h"

namespace tolvane {

class TolvaneStore;

namespace EvacuateBannerActions {
// The evacuation sheet of this machine; nothing without a local host.
void plan(TolvaneStore& store);
void snooze(TolvaneStore& store);
void dismiss(TolvaneStore& store);
}  // namespace EvacuateBannerActions

// The banner's content for an offer.
TBannerContent evacuateBannerContent(TolvaneStore& store, const std::string& reason);

class EvacuateBanner : public TBanner {
    Q_OBJECT
public:
    EvacuateBanner(TolvaneStore& store, const std::string& reason, QWidget* parent = nullptr);
};

}  // namespace tolvane
