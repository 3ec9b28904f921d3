/*
 * Lists directories in the background, one at a time, and keeps the results by path. configure and
 * refresh fill pending_, startNext takes from its front, and finished stores the entries and
 * starts the next one. Each wanted path carries a token, which with the context tells a current
 * result from an outdated one.
 */
#include "Tolvane/Workspace/ExplorerListings.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QPointer>
#include <QPromise>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <memory>

namespace tolvane {

namespace {

// The task shares ownership of the promise, which must outlive this function's return.
QFuture<std::vector<FileEntry>> onThreadPool(ExplorerListings::Work work) {
    auto promise = std::make_shared<QPromise<std::vector<FileEntry>>>();
    QFuture<std::vector<FileEntry>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, work = std::move(work)] {
            promise->addResult(work());
            promise->finish();
        },
        QThread::LowPriority);
    return future;
}

// The parameters are taken by value because they must live on in the coroutine while it is
// suspended; references could dangle.
QCoro::Task<void> listing(QPointer<ExplorerListings> queue, QFuture<std::vector<FileEntry>> future,
                          std::function<void(std::vector<FileEntry>)> apply) {
    co_await future;
    if (!queue) co_return;
    // A future that ends without a result, such as a cancelled one, counts as an empty directory.
    apply(future.isValid() && future.resultCount() > 0 ? future.result() : std::vector<FileEntry>{});
}

}  // namespace

ExplorerListings::ExplorerListings(List list, Background background, QObject* parent)
    : QObject(parent), list_(std::move(list)), background_(background ? std::move(background) : onThreadPool) {}

void ExplorerListings::configure(const Context& context, const std::vector<std::string>& directories) {
    if (!context_ || *context_ != context) {
        context_ = context;
        wanted_.clear();
        pending_.clear();
        children_.clear();
        Q_EMIT changed();
    }
    const auto needed = [&](const std::string& path) {
        return std::find(directories.begin(), directories.end(), path) != directories.end();
    };
    // Going from {a, b} to {b, c} forgets a, keeps b with its token and does not list it again,
    // and queues c. Entries already in children_ stay until the context changes.
    std::erase_if(wanted_, [&](const auto& entry) { return !needed(entry.first); });
    std::erase_if(pending_, [&](const std::string& path) { return !needed(path); });
    for (const auto& path : directories) {
        if (wanted_.contains(path)) continue;
        // A path dropped and wanted again gets a new token, so a listing still running from before
        // cannot pass for the new one.
        wanted_[path] = QUuid::createUuid();
        if (std::find(pending_.begin(), pending_.end(), path) == pending_.end()) pending_.push_back(path);
    }
    startNext();
}

void ExplorerListings::refresh() {
    for (const auto& [path, token] : wanted_) {  // ascending by path
        if (std::find(pending_.begin(), pending_.end(), path) != pending_.end()) continue;
        if (running_ && running_->first == path && running_->second == token) continue;
        pending_.push_back(path);
    }
    startNext();
}

// A running listing is not interrupted; with no context its result is discarded in finished.
void ExplorerListings::stop() {
    context_.reset();
    wanted_.clear();
    pending_.clear();
}

void ExplorerListings::startNext() {
    while (!running_ && context_ && !pending_.empty()) {
        const std::string path = pending_.front();
        pending_.pop_front();
        const auto token = wanted_.find(path);
        if (token == wanted_.end()) continue;
        // Set before the work is handed over, so that finished finds it to clear whenever the
        // result comes.
        running_ = std::pair{path, token->second};
        const Context context = *context_;
        List list = list_;
        auto future = background_([list, path, context] { return list(path, context.hidden, context.cwd); });
        QPointer<ExplorerListings> self(this);
        listing(self, future, [self, context, path, id = token->second](std::vector<FileEntry> entries) {
            if (self) self->finished(context, path, id, std::move(entries));
        });
    }
}

void ExplorerListings::finished(Context context, std::string path, QUuid token, std::vector<FileEntry> entries) {
    const auto current = wanted_.find(path);
    if (context_ && *context_ == context && current != wanted_.end() && current->second == token) {
        children_[path] = std::move(entries);
        ++revision_;
        Q_EMIT changed();
    }
    // Cleared even when the result was discarded, or the queue would stall. A slot of changed that
    // calls configure only queues paths, since running_ is still set then; startNext picks them up
    // here.
    running_.reset();
    startNext();
}

}  // namespace tolvane

#include "moc_ExplorerListings.cpp"
