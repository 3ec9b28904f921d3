/*
 * Streams one conversation from a CLI child process to a handler in two launches: a snapshot under
 * a deadline, then a follow run once the snapshot exited with 0, gave a page and reported no
 * failure. Transcript posts start and stop to a worker on its own thread, where the state lives.
 * Output passes through a line buffer and the parser into batches, which are queued to the
 * receiver's thread. A generation number, raised on stop, time-out and relaunch, silences
 * callbacks of earlier launches.
 */
#include "Tolvane/Conversation/Transcript.h"

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Bridge/ChildProcess.h"
#include "Tolvane/Bridge/Feed.h"
#include "Tolvane/Bridge/StreamChild.h"
#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane {

namespace {

Envelope failure(std::string code, std::string message, std::string hint) {
    return Envelopes::failure(std::nullopt, std::move(code), std::move(message), std::move(hint));
}

}  // namespace

Envelope Transcript::startFailure(const std::string& message) {
    return failure("internal", message, "Check the CLI path and reconnect.");
}
Envelope Transcript::timeoutFailure() {
    return failure("timeout", "Conversation read timed out", "Check the host connection and reconnect.");
}
Envelope Transcript::exitFailure(int status) {
    return failure("internal", "Conversation stream exited (" + std::to_string(status) + ")",
                   "Check the host connection and reconnect.");
}
Envelope Transcript::noPageFailure() {
    return failure("internal", "Could not read the conversation", "Reconnect or use Terminal to continue.");
}

// All of a stream's state; lives on the stream's own thread.
class TranscriptWorker final : public QObject {
public:
    TranscriptWorker(std::string path, TermTarget target, QObject* receiver, Transcript::Handler handler,
                     TranscriptSettings settings)
        : path_(std::move(path)),
          target_(std::move(target)),
          receiver_(receiver),
          handler_(std::move(handler)),
          settings_(std::move(settings)),
          child_(this, settings_.killGrace),
          buffer_(settings_.snapshotLineLimit) {}

    // A second start while running does nothing. readingTail_ is not reset here, so a start after
    // a stop goes straight to the follow run if the snapshot had already finished.
    void start() {
        if (!stopped_) return;
        stopped_ = false;
        launch();
    }

    void stop() {
        stopped_ = true;
        // Callbacks that still carry the old number fail current() even after a later start() has
        // cleared stopped_ again.
        ++generation_;
        teardown();
    }

private:
    void launch() {
        eofSeen_ = false;
        exited_.reset();
        receivedPage_ = false;
        reportedFailure_ = false;
        const int generation = generation_;
        buffer_ = FeedBuffer(readingTail_ ? settings_.snapshotLineLimit : settings_.followLineLimit);

        const auto line = CLICommands::transcriptTail(target_.target, !readingTail_);
        if (!line) {
            deliver({TranscriptLine{TranscriptLine::Failure{line.error()}}});
            return;
        }
        const auto args = CLIArgs::full(*line, target_.host);
        const auto started = child_.start(path_, args, CLIArgs::environment(processEnvironment()),
                                          {.chunk =
                                               [this, generation](std::string_view bytes) {
                                                   if (current(generation)) consume(bytes);
                                               },
                                           .end =
                                               [this, generation] {
                                                   if (!current(generation)) return;
                                                   // End of output and exit may come in either order;
                                                   // each records itself, and finishIfDrained acts on
                                                   // whichever comes second.
                                                   eofSeen_ = true;
                                                   finishIfDrained();
                                               },
                                           .exit =
                                               [this, generation](int status) {
                                                   if (!current(generation)) return;
                                                   exited_ = status;
                                                   finishIfDrained();
                                               }});
        if (!started) {
            deliver({TranscriptLine{
                TranscriptLine::Failure{Transcript::startFailure(ChildProcess::describe(started.error()))}}});
            return;
        }
        if (readingTail_) {
            // The deadline belongs to this launch: teardown cancels it, so a snapshot that ended
            // in time never reports a time-out later.
            deadline_ = new QObject(this);
            settings_.clock->after(deadline_, settings_.snapshotDeadline, [this, generation, deadline = deadline_] {
                // The pointer check matters because deleteLater leaves the context object alive
                // until the event loop gets to it, while teardown nulls deadline_ at once.
                if (deadline != deadline_ || !current(generation)) return;
                // Silences the end and exit callbacks of the child being stopped, so the time-out
                // is the last thing this launch reports.
                ++generation_;
                teardown();
                deliver({TranscriptLine{TranscriptLine::Failure{Transcript::timeoutFailure()}}});
            });
        }
    }

    bool current(int generation) const { return generation == generation_ && !stopped_; }

    // Lines the parser gives nothing for are dropped, and a chunk that completes no line delivers
    // nothing. The two flags set here decide in finishIfDrained what follows the exit.
    void consume(std::string_view bytes) {
        std::vector<TranscriptLine> batch;
        buffer_.append(bytes,
                       [&](std::string_view text) {
                           auto line = TranscriptParser::parse(text);
                           if (!line) return;
                           if (line->page()) receivedPage_ = true;
                           if (line->failure()) reportedFailure_ = true;
                           batch.push_back(std::move(*line));
                       },
                       {});
        if (!batch.empty()) deliver(std::move(batch));
    }

    void finishIfDrained() {
        if (!eofSeen_ || !exited_) return;
        // A last line without its newline still waits in the buffer; the added newline completes
        // it, so it is delivered and can set the flags read below. This has to precede teardown,
        // which clears the buffer.
        if (buffer_.pending() > 0) consume("\n");
        const int status = *exited_;
        if (readingTail_ && status == 0) {
            teardown();
            if (receivedPage_) {
                if (reportedFailure_) {
                    deliver({TranscriptLine::ended()});
                    return;
                }
                // Both changes come before launch(), which reads readingTail_ to choose the mode
                // and captures generation_ for its callbacks.
                readingTail_ = false;
                ++generation_;
                launch();
                return;
            }
            if (!reportedFailure_) deliver({TranscriptLine{TranscriptLine::Failure{Transcript::noPageFailure()}}});
            deliver({TranscriptLine::ended()});
            return;
        }
        teardown();
        // An exit with 3 gives "Conversation stream exited (3)" and then the ended line; if the
        // stream already reported a failure itself, only the ended line follows.
        if (status != 0 && !reportedFailure_) {
            deliver({TranscriptLine{TranscriptLine::Failure{Transcript::exitFailure(status)}}});
        }
        deliver({TranscriptLine::ended()});
    }

    void teardown() {
        if (deadline_) deadline_->deleteLater();
        deadline_ = nullptr;
        child_.stop();
        buffer_.clear();
    }

    // Batches reach the handler on the receiver's thread in the order they were delivered; Qt
    // drops queued calls whose receiver has been destroyed.
    void deliver(std::vector<TranscriptLine> lines) {
        QMetaObject::invokeMethod(
            receiver_,
            [handler = handler_, lines = std::move(lines)]() mutable {
                if (handler) handler(std::move(lines));
            },
            Qt::QueuedConnection);
    }

    const std::string path_;
    const TermTarget target_;
    QObject* const receiver_;
    const Transcript::Handler handler_;
    const TranscriptSettings settings_;
    StreamChild child_;
    FeedBuffer buffer_;
    QObject* deadline_ = nullptr;  // the context of the pending snapshot deadline
    int generation_ = 0;
    bool stopped_ = true;
    bool eofSeen_ = false;
    std::optional<int> exited_;
    bool readingTail_ = true;
    bool receivedPage_ = false;
    bool reportedFailure_ = false;
};

Transcript::Transcript(std::string path, TermTarget target, Handler handler, TranscriptSettings settings)
    : target_(target) {
    worker_ =
        new TranscriptWorker(std::move(path), std::move(target), &receiver_, std::move(handler), std::move(settings));
    worker_->moveToThread(&thread_);
    // The worker has no parent, as moveToThread requires, so the thread's finished signal is what
    // frees it.
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.setObjectName("tolvane.transcript");
    thread_.start();
}

Transcript::~Transcript() {
    // Waits until the worker has stopped its child, while the event loop that runs the call is
    // still alive; quitting first could leave the call unserved. The destructor must not run on
    // the worker's thread, where a blocking queued call deadlocks.
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->stop(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void Transcript::start() {
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->start(); }, Qt::QueuedConnection);
}

void Transcript::stop() {
    QMetaObject::invokeMethod(
        worker_, [worker = worker_] { worker->stop(); }, Qt::QueuedConnection);
}

}  // namespace tolvane
