#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tolvane/Bridge/FeedLine.h"

namespace tolvane {

// The store's handle on one launch's status feed.
class StatusFeed {
public:
    virtual ~StatusFeed() = default;
    virtual void start(int interval) = 0;
    virtual void stop() = 0;
    virtual void restart() = 0;
    virtual void refresh() = 0;
    virtual void setInterval(int interval) = 0;
};

struct FeedCallbacks {
    std::function<void(FeedLine)> onLine;
    std::function<void(bool)> onState;
    std::function<void(int)> onInterval;
};

// Makes the feed of a launch: the tool at `path`, or the fixtures' stream in mock mode.
using FeedFactory = std::function<std::unique_ptr<StatusFeed>(
    std::optional<std::string> path, std::optional<std::filesystem::path> fixtures, FeedCallbacks callbacks)>;

// The real status feed process.
FeedFactory processFeedFactory();

}  // namespace tolvane
