#pragma once

#include <QString>
#include <QStringList>

namespace tolvane {

// Preview runs report content wider than the room it was given, once per message.
struct LayoutAssert {
    // TOLVANE_PREVIEW is exactly "1"; read once.
    static bool enabled();
    static const QStringList& violations();
    static void check(const QString& label, double content, double available);
    // Tests switch the check on and start from an empty list.
    static void setEnabledForTesting(bool on);
    static void resetForTesting();
};

}  // namespace tolvane
