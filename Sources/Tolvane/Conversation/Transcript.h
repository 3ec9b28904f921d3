#pragma once

// Follows one unit's conversation: runs `transcript` (a snapshot of the newest events, then the
// same with "--follow") as a long-running child on a thread of its own and hands the parsed
// lines, batch by batch, to the thread that created it.

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tolvane/Bridge/FeedClock.h"
#include "Tolvane/Conversation/TranscriptRecords.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class TranscriptWorker;

struct TranscriptSettings {
    std::shared_ptr<FeedClock> clock = systemFeedClock();
    double snapshotDeadline = 30;
    double killGrace = 1.0;
    size_t snapshotLineLimit = 64 * 1024 * 1024;  // one page of up to 200 events is one line
    size_t followLineLimit = 1024 * 1024;
};

class Transcript {
public:
    using Handler = std::function<void(std::vector<TranscriptLine>)>;

    Transcript(std::string path, TermTarget target, Handler handler, TranscriptSettings settings = {});
    // Ends the child too.
    ~Transcript();

    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    const TermTarget& target() const { return target_; }

    void start();
    // No line follows a stop, not even `ended`; batches already on their way still arrive.
    void stop();

    // Failures the stream reports itself.
    static Envelope startFailure(const std::string& message);
    static Envelope timeoutFailure();
    static Envelope exitFailure(int status);
    static Envelope noPageFailure();

private:
    const TermTarget target_;
    QObject receiver_;
    QThread thread_;
    TranscriptWorker* worker_ = nullptr;
};

}  // namespace tolvane
