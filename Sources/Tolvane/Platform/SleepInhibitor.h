#pragma once

// A lock that keeps this machine from sleeping while it is held, behind an interface that
// tests replace: logind's sleep inhibitor on the system bus.

#include <memory>

#include "Tolvane/Platform/SystemLog.h"

namespace tolvane {

class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // Takes the lock; false when it could not be taken.
    virtual bool take() = 0;
    // Lets go of a held lock; nothing when none is held.
    virtual void release() = 0;
};

// logind's "sleep" inhibitor in mode "block" ("moving a unit"). Without a system bus or
// logind it holds nothing and logs the reason once.
std::shared_ptr<SleepInhibitor> logindSleepInhibitor(LogSink log = SystemLog::sink());

}  // namespace tolvane
