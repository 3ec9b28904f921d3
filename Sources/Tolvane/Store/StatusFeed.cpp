/*
 * Adapts the bridge's `Feed` to the store's `StatusFeed` interface: the factory makes a
 * `ProcessFeed`, which passes the path, fixtures and callbacks to the `Feed` it holds and forwards
 * every call to it.
 */
#include "Tolvane/Store/StatusFeed.h"

#include "Tolvane/Bridge/Feed.h"

namespace tolvane {

namespace {

class ProcessFeed final : public StatusFeed {
public:
    ProcessFeed(std::optional<std::string> path, std::optional<std::filesystem::path> fixtures, FeedCallbacks callbacks)
        : feed_(std::move(path), std::move(fixtures), std::move(callbacks.onLine), std::move(callbacks.onState),
                std::move(callbacks.onInterval)) {}

    void start(int interval) override { feed_.start(interval); }
    void stop() override { feed_.stop(); }
    void restart() override { feed_.restart(); }
    void refresh() override { feed_.refresh(); }
    void setInterval(int interval) override { feed_.setInterval(interval); }

private:
    Feed feed_;
};

}  // namespace

// The lambda captures nothing, so each call gives an independent feed owned by the caller. It is
// made without an interval; `start` brings that.
FeedFactory processFeedFactory() {
    return [](std::optional<std::string> path, std::optional<std::filesystem::path> fixtures,
              FeedCallbacks callbacks) -> std::unique_ptr<StatusFeed> {
        return std::make_unique<ProcessFeed>(std::move(path), std::move(fixtures), std::move(callbacks));
    };
}

}  // namespace tolvane
