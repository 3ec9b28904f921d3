/*
 * Offers to move units off this computer, and holds a sleep inhibitor while one of the moves in
 * its frame is active in a phase that movesData accepts. An offer must pass the snooze time and
 * find a draggable unit on the local host before it reaches the store and the notifier. The
 * inhibitor and its held flag are shared by the whole process.
 */
#include "Tolvane/Hosts/PowerWatch.h"

#include <algorithm>
#include <cmath>

#include "Tolvane/Platform/SleepInhibitor.h"
#include "Tolvane/Store/EvacuateSnooze.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

struct AssertionState {
    std::shared_ptr<SleepInhibitor> inhibitor;
    bool held = false;
};

// An inhibitor that is already set is kept; the logind one is made only when there is none.
AssertionState& assertion() {
    static AssertionState state;
    if (!state.inhibitor) state.inhibitor = logindSleepInhibitor();
    return state;
}

// This machine: the first local host of the inventory that has an id.
std::optional<std::string> localHost(const TolvaneStore& store) {
    for (const InventoryHost& host : store.inventory()) {
        if (host.local.value_or(false)) return host.id;
    }
    return std::nullopt;
}

bool movesData(const MoveRecord& move) {
    const std::string phase = move.phase.value_or("");
    return (phase == "freeze" || phase == "snapshot" || phase == "transfer") && move.state == "active";
}

}  // namespace

// With now at 1000, drops at 400, 700 and 990 all lie within 600 and give true; with 399 in place
// of 400 only two count.
bool EvacuateOfferPolicy::network(const std::vector<double>& drops, double now) {
    return std::count_if(drops.begin(), drops.end(), [now](double d) { return now - d <= 600; }) >= 3;
}

double& PowerWatch::snoozedUntil() { return EvacuateSnooze::until(); }

std::string PowerWatch::notificationKey(const std::string& reason, double now) {
    // Times from 3600 to 5399 all give 2, so repeated offers for one reason share a key until
    // 5400.
    const auto halfHours = static_cast<long long>(std::trunc(now / 1800));
    return "evacuate:" + reason + ":" + std::to_string(halfHours);
}

void PowerWatch::offer(const std::string& reason, TolvaneStore& store) {
    const double now = store.clock().now();
    if (now <= snoozedUntil()) return;
    const auto local = localHost(store);
    if (!local) return;
    const auto units = store.units();
    const bool movable = std::any_of(
        units.begin(), units.end(), [&](const auto& pair) { return pair.first == *local && isDraggable(pair.second); });
    if (!movable) return;
    store.setEvacuateOffer(reason);
    store.notifier().appEvent(notificationKey(reason, now), "Evacuate this computer?",
                              "Moves take a few minutes and need it awake.");
}

void PowerWatch::updateAssertion(TolvaneStore& store) {
    AssertionState& state = assertion();
    bool running = false;
    if (const auto local = localHost(store)) {
        const auto frame = store.frames().find(*local);
        if (frame != store.frames().end() && frame->second.moves) {
            const auto& moves = *frame->second.moves;
            running = std::any_of(moves.begin(), moves.end(), movesData);
        }
    }
    if (running) {
        // If take() returns false, held stays false and the next update tries again.
        if (!state.held) state.held = state.inhibitor->take();
        return;
    }
    releaseAssertion();
}

void PowerWatch::releaseAssertion() {
    AssertionState& state = assertion();
    if (!state.held) return;
    state.inhibitor->release();
    state.held = false;
}

bool PowerWatch::assertionHeld() { return assertion().held; }

void PowerWatch::setInhibitor(std::shared_ptr<SleepInhibitor> inhibitor) {
    AssertionState& state = assertion();
    state.inhibitor = std::move(inhibitor);
    state.held = false;
}

}  // namespace tolvane
