/*
 * Keeps one process-wide list of layout overflow messages and prints a message to stderr when it
 * first enters the list. A test override, once set, wins over the environment variable.
 */
#include "Tolvane/DesignSystem/Controls/LayoutAssert.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace tolvane {

namespace {

std::optional<bool> enabledOverride;
QStringList list;

// The whole-number part, toward zero; a width that has none is written as it is.
QString whole(double v) {
    // The bound keeps the cast inside the range of long long; NaN and infinities take the other
    // branch.
    if (std::isfinite(v) && std::fabs(v) < 9.0e15) return QString::number(static_cast<long long>(std::trunc(v)));
    return QString::number(v);
}

}  // namespace

bool LayoutAssert::enabled() {
    if (enabledOverride) return *enabledOverride;
    static const bool on = qEnvironmentVariable("TOLVANE_PREVIEW") == QLatin1String("1");
    return on;
}

const QStringList& LayoutAssert::violations() { return list; }

void LayoutAssert::check(const QString& label, double content, double available) {
    // Half a point of slack: 100.5 in 100 passes, 100.6 does not. NaN fails the comparison and
    // returns here too.
    if (!enabled() || !(content > available + 0.5)) return;
    const QString message = label + QStringLiteral(": content ") + whole(content) + QStringLiteral(" pt wider than ") +
                            whole(available) + QStringLiteral(" pt");
    // The widths are already cut to whole numbers, so 120.2 and 120.9 count as the same message.
    if (list.contains(message)) return;
    list.append(message);
    std::fprintf(stderr, "Tolvane layout: %s\n", message.toUtf8().constData());
}

void LayoutAssert::setEnabledForTesting(bool on) { enabledOverride = on; }
void LayoutAssert::resetForTesting() { list.clear(); }

}  // namespace tolvane
