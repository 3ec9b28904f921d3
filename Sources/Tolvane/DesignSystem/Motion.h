// The reduce-motion preference and the durations of the design system's animations.
#pragma once

namespace tolvane {

// The system's reduce-motion preference and the durations of the controls' animations.
namespace Motion {
bool reduceMotion();
void setReduceMotion(bool on);
// Previews and snapshots draw end states: every animation then finishes at once.
bool instant();
void setInstant(bool on);
// Hover fills, selection pills, focus, switches: 0.12 s, 0.06 s with reduced motion.
int controlMilliseconds();
// Disclosure groups: 0.16 s, 0.08 s with reduced motion.
int disclosureMilliseconds();
}  // namespace Motion

}  // namespace tolvane
