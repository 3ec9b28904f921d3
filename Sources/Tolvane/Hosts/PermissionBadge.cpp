/*
 * Turns a host's permission data into one pill: a mark for a known mode or a dashed ring with
 * "Unknown", plus tooltip and accessible text. The text functions work from the same data without
 * any widget, and the constructor puts their results into the pill. Everything is computed once
 * there, so a badge shows the data it was given and must be built anew to show a change.
 */
#include "Tolvane/Hosts/PermissionBadge.h"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Surfaces/Marks/PermissionMark.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Hosts/PermissionMode.h"
#include "Tolvane/Keyboard/Shortcuts.h"

namespace tolvane {

namespace {

// Missing data, a missing mode and a mode name that permissionMode does not recognise all come out
// as unknown.
std::optional<PermissionMode> knownMode(const std::optional<HostPermissions>& permissions) {
    if (!permissions || !permissions->mode) return std::nullopt;
    return permissionMode(*permissions->mode);
}

// A dashed ring: no policy has been read yet.
class UnknownRing : public QWidget {
public:
    UnknownRing() { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(P::color(P::TokenName::text4), 1.25);
        // Dash lengths count in pen widths, so 2 / 1.25 = 1.6 widths gives dashes and gaps of 2
        // pixels.
        pen.setDashPattern({2 / 1.25, 2 / 1.25});
        p.setPen(pen);
        // The pen reaches 0.625 beyond the 7-wide circle, so the ring spans 0.875 to 9.125 and
        // fits the 10-pixel widget.
        p.drawEllipse(QRectF(1.5, 1.5, 7, 7));
    }
};

QWidget* unknownRow() {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(int(4 * z()));
    box->addWidget(new UnknownRing, 0, Qt::AlignVCenter);
    auto* text = new TText(QStringLiteral("Unknown"), TType::captionMedium, P::TokenName::text3, 0, row);
    text->setElideMode(Qt::ElideNone);
    box->addWidget(text, 0, Qt::AlignVCenter);
    row->setFixedHeight(20);
    return row;
}

}  // namespace

namespace PermissionBadgeText {

// A stale policy is tested first and hides any degraded runtimes.
std::optional<std::string> staleReason(const std::string& host, const std::optional<HostPermissions>& permissions) {
    if (!permissions) return std::nullopt;
    if (permissions->policy_stale.value_or(false)) return host + " hasn't received the change yet (unreachable)";
    if (!permissions->degraded || permissions->degraded->empty()) return std::nullopt;
    std::vector<std::string> lines;
    for (const auto& [runtime, reason] : *permissions->degraded) lines.push_back(runtime + ": " + reason);
    // Sorting makes the text independent of the container's order: runtime b with "slow" and
    // runtime a with "old" give "a: old", then "b: slow" on the next line.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

// A stale reason replaces the whole text, including the mode and the Permissions suffix. Otherwise
// ask on a clickable badge reads "Asks first · Agents ask before running tools · Permissions…".
std::string tooltip(const std::string& host, const std::optional<HostPermissions>& permissions, bool actionable) {
    if (auto stale = staleReason(host, permissions)) return *stale;
    const auto mode = knownMode(permissions);
    std::string text = mode ? PermissionModes::label(*mode) + " · " + PermissionModes::description(*mode)
                            : std::string("Waiting for host policy");
    if (actionable) text += " · Permissions…";
    return text;
}

std::string accessibleLabel(const std::string& host, const std::optional<HostPermissions>& permissions) {
    const auto mode = knownMode(permissions);
    return host + ": " + (mode ? PermissionModes::label(*mode) : std::string("permissions unknown"));
}

}  // namespace PermissionBadgeText

PermissionBadge::PermissionBadge(std::string host, std::optional<HostPermissions> permissions,
                                 std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
    const auto stale = PermissionBadgeText::staleReason(host, permissions);
    QWidget* content = nullptr;
    if (knownMode(permissions)) {
        content = new PermissionMark(QString::fromStdString(*permissions->mode), true,
                                     stale ? std::optional(QString::fromStdString(*stale)) : std::nullopt);
    } else {
        // The unknown row takes no stale reason, so in that case the reason appears in the tooltip
        // alone.
        content = unknownRow();
    }
    const std::optional<QString> key = action ? Shortcuts::keyText(ShortcutID::permissions) : std::nullopt;
    // Read before action is moved into the lambda, which may leave it empty.
    const bool actionable = bool(action);
    pill_ = new TPill(
        QString::fromStdString(PermissionBadgeText::tooltip(host, permissions, actionable)), key,
        [action = std::move(action)] {
            if (action) action();
        },
        content, this);
    pill_->setEnabled(actionable);
    pill_->setAccessibleName(QString::fromStdString(PermissionBadgeText::accessibleLabel(host, permissions)));
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // The pill keeps its own size; in a wider cell it sits at the leading edge, not centred.
    box->addWidget(pill_, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace tolvane

#include "moc_PermissionBadge.cpp"
