/*
 * Keeps two process-wide switches, both off at start, and halves the durations under reduced
 * motion; setting one notifies nobody, so callers notice at their next query.
 */
#include "Tolvane/DesignSystem/Motion.h"

namespace tolvane {

namespace {
bool reduceMotionFlag = false;
bool instantFlag = false;
}  // namespace

namespace Motion {

bool reduceMotion() { return reduceMotionFlag; }
void setReduceMotion(bool on) { reduceMotionFlag = on; }
bool instant() { return instantFlag; }
void setInstant(bool on) { instantFlag = on; }
int controlMilliseconds() { return reduceMotionFlag ? 60 : 120; }
int disclosureMilliseconds() { return reduceMotionFlag ? 80 : 160; }

}  // namespace Motion

}  // namespace tolvane
