/*
 * Builds the row of chips for one unit from whichever of its conditions hold, in a fixed order
 * that starts with the framework's own chips and ends with the move notes. The helpers choose the
 * text, tone and hint, and a unit with no such condition gives an empty list.
 */
#include "Tolvane/Sidebar/UnitChips.h"

#include <QDateTime>

#include "Tolvane/DesignSystem/Activity/Fmt.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/Sidebar/MovePhase.h"

namespace tolvane::UnitChips {

namespace {

TChipRow::Item chip(const std::string& text, Tone tone, std::optional<std::string> hint = std::nullopt) {
    TChipRow::Item item;
    // The text doubles as the id, so a chip keeps its id from one build to the next while its
    // words stay the same.
    item.id = item.text = QString::fromStdString(text);
    item.tone = tone;
    if (hint) item.hint = QString::fromStdString(*hint);
    return item;
}

// An absent word compares unequal to all four and ends as neutral, as does an unknown one.
Tone tone(const std::optional<std::string>& word) {
    if (word == "ok") return Tone::ok;
    if (word == "warn") return Tone::warn;
    if (word == "bad") return Tone::bad;
    if (word == "info") return Tone::info;
    return Tone::neutral;
}

std::optional<TChipRow::Item> permissionChip(const UnitPermissions& permissions) {
    // An unset flag also differs from false, so only an explicit mismatch earns a chip.
    if (permissions.matches_host != false) return std::nullopt;
    std::string text;
    // Tested first, so exceeding the host wins over a degraded state.
    if (permissions.exceeds_host == true) {
        text = "exceeds host";
    } else if (!permissions.degraded) {
        const auto mode = permissions.mode ? std::optional<std::string_view>(*permissions.mode) : std::nullopt;
        text = PermissionMark::label(mode).toLower().toStdString() + " · restarts at idle";
    } else {
        text = "degraded";
    }
    return chip(text, Tone::warn, "The host's permission mode changed; this unit picks it up at its next restart");
}

// With the peer "alpha" and a phase labelled "copying", the role "dest" gives "from alpha ·
// copying" and any other role "→ alpha · copying". The hint is the error if there is one, then the
// move's own hint, and a line made from the id only when both are unset.
TChipRow::Item moveChip(const MoveInfo& move) {
    const std::string phase = MovePhase::label(move.phase);
    const std::string text =
        std::string(move.role == "dest" ? "from" : "→") + " " + move.peer.value_or("") + " · " + phase;
    std::string hint = move.error  ? *move.error
                       : move.hint ? *move.hint
                                   : "Move " + move.id.value_or("") + " · " + phase;
    return chip(text, move.state == "frozen" ? Tone::bad : Tone::warn, hint);
}

}  // namespace

std::vector<TChipRow::Item> items(const Unit& unit, double now) {
    std::vector<TChipRow::Item> out;
    if (unit.framework && unit.framework->chips) {
        for (const Chip& source : *unit.framework->chips) {
            if (!source.text) continue;
            auto item = chip(*source.text, tone(source.tone), source.hint);
            if (source.url) {
                // An address that fails the strict parse costs the chip its link, not its place in
                // the row.
                const QUrl url(QString::fromStdString(*source.url), QUrl::StrictMode);
                if (url.isValid() && !url.isEmpty()) item.url = url;
            }
            out.push_back(std::move(item));
        }
    }
    if (unit.permissions) {
        if (auto item = permissionChip(*unit.permissions)) out.push_back(std::move(*item));
    }
    if (hasPending(unit)) {
        out.push_back(
            chip("model change at idle", Tone::info, "A model or context change applies at the next idle point"));
    }
    if (unit.model_warning) out.push_back(chip(*unit.model_warning, Tone::warn));
    if (unit.move) out.push_back(moveChip(*unit.move));
    // An unset arrival time counts as 0, so a present-day `now` puts it far outside the window.
    // For an arrival at 1000, the chip shows at 1599 and is gone at 1600.
    const double arrived = unit.moved_at.value_or(0);
    if (unit.moved_from && now - arrived < 600) {
        out.push_back(
            chip("from " + *unit.moved_from, Tone::neutral, "Arrived here " + Fmt::elapsed(arrived, now) + " ago"));
    }
    for (const std::string& note : unit.move_notes.value_or(std::vector<std::string>{})) {
        out.push_back(chip(note, Tone::info));
    }
    return out;
}

std::vector<TChipRow::Item> items(const Unit& unit) {
    return items(unit, static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
}

}  // namespace tolvane::UnitChips
