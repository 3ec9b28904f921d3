/*
 * Pins how a permission change is judged, turned into a command line and shown on a host's badge.
 * A previous mode and a new one decide whether confirmation is needed and when the change applies
 * by default; the typed host name then decides whether the command carries that confirmation. The
 * badge tests feed host records to free text functions and check which message wins when several
 * could apply.
 */
#include <gtest/gtest.h>

#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/Hosts/PermissionBadge.h"
#include "Tolvane/Hosts/PermissionMode.h"

namespace tolvane {
namespace {

using Words = std::vector<std::string>;
constexpr auto ask = PermissionMode::ask;
constexpr auto autoMode = PermissionMode::auto_;
constexpr auto unattended = PermissionMode::unattended;

// An absent or unrecognised previous mode counts as the lowest, so going from none or "yolo" to
// unattended asks for confirmation. The apply default is "idle" just where a known mode goes down,
// as in unattended to auto. Staying on the same mode, as in unattended to unattended, is no
// lowering and keeps "next-restart".
TEST(PermissionMode, RaisingNeedsConfirmationAndTheDefaultApplyLowersAtIdle) {
    const struct {
        std::optional<std::string> from;
        PermissionMode to;
        bool confirm;
        const char* apply;
    } cases[] = {
        {std::nullopt, ask, false, "next-restart"},
        {std::nullopt, autoMode, true, "next-restart"},
        {std::nullopt, unattended, true, "next-restart"},
        {"yolo", unattended, true, "next-restart"},
        {"ask", autoMode, true, "next-restart"},
        {"auto", autoMode, false, "next-restart"},
        {"auto", ask, false, "idle"},
        {"auto", unattended, true, "next-restart"},
        {"unattended", autoMode, false, "idle"},
        {"unattended", ask, false, "idle"},
        {"unattended", unattended, false, "next-restart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.value_or("none") + " -> " + std::string(rawValue(c.to)));
        const PermissionChange change{.host = "box-a", .mode = c.to, .previous = c.from};
        EXPECT_EQ(change.needsConfirmation(), c.confirm);
        EXPECT_EQ(PermissionModes::apply(c.from, c.to), c.apply);
    }
}

TEST(PermissionMode, CommandLinesConfirmOnlyAnExactlyTypedHostAboveAsk) {
    const Words base{"host", "set", "box-a", "--permissions", "unattended", "--apply", "now"};
    // Works on a copy of the base words, so no case sees another's edits. Index 4 is the value
    // after --permissions, and the tail goes behind "--apply now", the place where the command is
    // expected to put its extra flags.
    auto with = [&](Words tail, const char* mode = "unattended") {
        Words words = base;
        words[4] = mode;
        words.insert(words.end(), tail.begin(), tail.end());
        return words;
    };
    // The typed name must match in full: a trailing space or other letter case leaves --confirm
    // out, yet the command is still built. A dry run leaves it out even when the name matches.
    const struct {
        PermissionMode mode;
        std::string typed;
        bool dryRun;
        Words expected;
    } cases[] = {
        {unattended, "box-a", true, with({"--dry-run"})},
        {unattended, "box-a", false, with({"--confirm", "unattended box-a"})},
        {unattended, "box-a ", false, with({})},
        {unattended, "BOX-A", false, with({})},
        {unattended, "", false, with({})},
        // Typing decides, not the direction of the change.
        {autoMode, "box-a", false, with({"--confirm", "auto box-a"}, "auto")},
        {ask, "box-a", false, with({}, "ask")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // With previous fixed at unattended, the auto row is a lowering that needs no
        // confirmation, yet it still gets --confirm because the name was typed. The ask row never
        // gets it.
        const PermissionChange change{
            .host = "box-a", .mode = c.mode, .apply = "now", .typed = c.typed, .previous = "unattended"};
        EXPECT_EQ(change.argv(c.dryRun).value(), c.expected);
    }
    // A host that begins with dashes could be read as an option on the command line, so argv
    // yields no value instead of a command.
    const PermissionChange hostile{.host = "--force", .mode = ask};
    EXPECT_FALSE(hostile.argv(false).has_value());
}

TEST(PermissionMode, NamesAndApplyLabels) {
    EXPECT_EQ(permissionMode("auto"), autoMode);
    // Mode names match by exact case. An unknown name has no mode but still has a rank, 0, which
    // lets comparisons work on whatever text a host reports.
    EXPECT_EQ(permissionMode("Auto"), std::nullopt);
    EXPECT_EQ(PermissionModes::rank(std::optional<std::string>("unattended")), 2);
    EXPECT_EQ(PermissionModes::rank(std::optional<std::string>("other")), 0);
    EXPECT_EQ(PermissionModes::label(unattended), "Full Access");
    EXPECT_EQ(PermissionApply::label("next-restart"), "At next restart");
    // An apply value without a label of its own is shown as it stands.
    EXPECT_EQ(PermissionApply::label("later"), "later");
}

HostPermissions record(std::optional<std::string> mode) {
    HostPermissions p;
    p.mode = std::move(mode);
    return p;
}

TEST(PermissionBadge, ThePillSitsAtTheLeadingEdgeOfAWideCell) {
    PermissionBadge badge("h", record("auto"), [] {});
    badge.resize(400, 28);
    // Showing the widget makes Qt run its layout; before that the pill's geometry would not be
    // settled enough to measure.
    badge.show();
    const auto* pill = badge.findChild<TPill*>();
    ASSERT_NE(pill, nullptr);
    // The cell is 400 wide, so a pill under 200 at x 0 has neither been stretched to fill it nor
    // centred in it.
    EXPECT_LT(pill->width(), 200);
    EXPECT_EQ(pill->x(), 0);
}

TEST(PermissionBadge, TooltipStaleReasonAndAccessibleLabel) {
    using namespace PermissionBadgeText;
    EXPECT_EQ(tooltip("h", std::nullopt, false), "Waiting for host policy");
    EXPECT_EQ(tooltip("h", std::nullopt, true), "Waiting for host policy · Permissions…");
    // A record with an unknown mode reads the same as no record at all. The last argument adds the
    // "Permissions…" ending.
    EXPECT_EQ(tooltip("h", record("odd"), true), "Waiting for host policy · Permissions…");
    EXPECT_EQ(accessibleLabel("h", std::nullopt), "h: permissions unknown");
    EXPECT_EQ(tooltip("h", record("unattended"), false), "Full Access · Any command, no sandbox, no questions");
    EXPECT_EQ(accessibleLabel("h", record("auto")), "h: Auto-review");

    HostPermissions degraded = record("auto");
    // The map sorts by key, so claude comes before codex in the text although it is inserted
    // second. These reasons replace the mode's own description in the tooltip.
    degraded.degraded = std::map<std::string, std::string>{{"codex", "no sandbox"}, {"claude", "old version"}};
    EXPECT_EQ(staleReason("h", degraded), "claude: old version\ncodex: no sandbox");
    EXPECT_EQ(tooltip("h", degraded, true), "claude: old version\ncodex: no sandbox");

    // A stale policy outranks the degraded reasons, which are still set here.
    degraded.policy_stale = true;
    EXPECT_EQ(tooltip("h", degraded, true), "h hasn't received the change yet (unreachable)");
    degraded.policy_stale = false;
    // An empty map must count as no reason, not as an empty message.
    degraded.degraded = std::map<std::string, std::string>{};
    EXPECT_EQ(staleReason("h", degraded), std::nullopt);
}

}  // namespace
}  // namespace tolvane
