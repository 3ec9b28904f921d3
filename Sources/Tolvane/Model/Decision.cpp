/*
 * Tells whether the delivery of an answer is unconfirmed; for a moving decision, the status it had
 * before the move decides.
 */
#include "Tolvane/Model/Decision.h"

#include "Tolvane/Model/Unicode.h"

namespace tolvane {

bool isDeliveryUnknown(const Decision& decision) {
    if (!decision.status) return false;
    if (unicodeEquals(*decision.status, "delivery_unknown")) return true;
    if (unicodeEquals(*decision.status, "moving")) {
        return decision.moving_from_status && unicodeEquals(*decision.moving_from_status, "delivery_unknown");
    }
    return false;
}

}  // namespace tolvane
