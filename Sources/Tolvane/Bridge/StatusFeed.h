#pragma once
// The store's handle on a status feed: operations in, classified lines and stream state out as
// signals on the thread that made the feed.

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tolvane/Bridge/FeedLine.h"

namespace tolvane {

class StatusFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(int interval) = 0;
    virtual void stop() = 0;
    virtual void restart() = 0;
    // Asks the stream for fresh frames.
    virtual void refresh() = 0;
    virtual void setInterval(int interval) = 0;

Q_SIGNALS:
    // One classified line of the stream, in stream order.
    void line(const tolvane::FeedLine& line);
    // The stream came up (its first line) or went down (it ended or failed).
    void upChanged(bool up);
    // The watch interval a launch runs with, announced as it launches.
    void intervalChanged(int seconds);
};

// Makes the feed of a launch: the tool at `path`, or the fixtures' stream in mock mode.
using FeedFactory = std::function<std::unique_ptr<StatusFeed>(std::optional<std::string> path,
                                                              std::optional<std::filesystem::path> fixtures)>;

}  // namespace tolvane
