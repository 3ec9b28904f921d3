// Files dropped on a unit: chat attachments, or paths typed into its terminal after an upload
// to a remote host; one transfer per target at a time.
#include <QPointer>
#include <algorithm>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Store/FileEntry.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

std::string items(size_t count) { return std::to_string(count) + " item" + (count == 1 ? "" : "s"); }

FileTransfer transfer(std::string message, std::optional<std::string> hint = std::nullopt,
                      std::optional<std::string> command = std::nullopt, bool failed = false,
                      std::string copyLabel = "Copy command") {
    return FileTransfer{std::move(message), false, std::move(hint), std::move(command), failed, std::move(copyLabel)};
}

QCoro::Task<void> insertLater(QPointer<TolvaneStore> store, PendingFileDrop drop) {
    if (!store) co_return;
    co_await store->insertFiles(std::move(drop.urls), std::move(drop.target), drop.destination);
}

}  // namespace

QCoro::Task<void> TolvaneStore::insertFiles(std::vector<std::string> paths, TermTarget target,
                                            FileDestination destination) {
    QPointer<TolvaneStore> self(this);
    if (destination == FileDestination::chat) {
        chat_->attachFiles(paths, target, *this);
        co_return;
    }
    if (mock_) co_return;
    // Only local absolute paths are files; anything else (links) is dropped here.
    std::erase_if(paths, [](const std::string& p) { return !p.starts_with("/"); });
    if (paths.empty()) co_return;
    const std::string key = target.id();
    if (const auto running = fileTransfers_.find(key); running != fileTransfers_.end() && running->second.busy) {
        auto queued = queuedFileDrops_;
        queued[key].push_back(PendingFileDrop{paths, target, destination});
        setQueuedFileDrops(std::move(queued));
        co_return;
    }
    const auto host =
        std::find_if(inventory_.begin(), inventory_.end(), [&](const auto& h) { return h.id == target.host; });
    const bool local = host != inventory_.end() && host->local == true;
    if (local) {
        deliverPaths(paths, target);
        drainFileDrops(key);
        co_return;
    }
    auto setTransfer = [this, &key](FileTransfer state) {
        auto transfers = fileTransfers_;
        transfers[key] = std::move(state);
        setFileTransfers(std::move(transfers));
    };
    FileTransfer uploading = transfer("Uploading " + items(paths.size()) + " to " + label(target.host) + "\u2026");
    uploading.busy = true;
    setTransfer(uploading);

    auto line = CLICommands::upload(paths);
    std::vector<std::string> words = line.value_or(std::vector<std::string>{"upload"});
    if (!line) words.insert(words.end(), paths.begin(), paths.end());
    const std::string display = "tolvane " + Shell::join(CLIArgs::full(words, target.host));
    Envelope reply = line ? Envelope{} : line.error();
    if (line) {
        std::shared_ptr<CLIRunner> runner = cli_;
        reply = co_await runner->run(*line, target.host, 660);
        if (!self) co_return;
    }
    if (reply.ok == true) {
        std::vector<std::string> remote;
        const JSONValue* list = reply.data ? reply.data->member("paths") : nullptr;
        if (list && list->asArray()) {
            for (const auto& element : *list->asArray()) {
                if (element.asString()) remote.push_back(*element.asString());
            }
        }
        const bool complete = remote.size() == paths.size() &&
                              std::none_of(remote.begin(), remote.end(), [](const auto& p) { return p.empty(); });
        if (complete) {
            deliverPaths(remote, target);
        } else {
            setTransfer(transfer("Upload returned incomplete paths",
                                 "No paths were inserted. Retry the upload to recover every item.", display, true));
        }
    } else {
        const auto& error = reply.error;
        setTransfer(
            transfer(error && error->message ? *error->message : "Upload failed",
                     error && error->hint ? *error->hint : "Check the host connection and drop the files again.",
                     display, true));
    }
    drainFileDrops(key);
}

void TolvaneStore::deliverPaths(const std::vector<std::string>& paths, const TermTarget& target) {
    const std::string key = target.id();
    FileTransfer state;
    bool typed = false;
    if (terminal_ && terminal_->id() == key) {
        const auto mode = terminalModes_.find(key);
        if (mode != terminalModes_.end() && mode->second) {
            ShellNotifications::shared().postPasteTerminal(QString::fromStdString(DropPaths::typed(paths)));
            state = transfer(items(paths.size()) + " added to Terminal");
            typed = true;
        } else {
            state = transfer("Files ready for Terminal",
                             "Terminal was hidden during the upload. Copy the paths to use them.", Shell::join(paths),
                             false, "Copy paths");
        }
    } else {
        state = transfer("Files ready for " + target.title, "Return to this unit to use the paths.", Shell::join(paths),
                         false, "Copy paths");
    }
    auto transfers = fileTransfers_;
    transfers[key] = std::move(state);
    setFileTransfers(std::move(transfers));
    if (typed) ShellNotifications::shared().postFocusTerminal();
}

void TolvaneStore::drainFileDrops(const std::string& key) {
    auto queued = queuedFileDrops_;
    const auto waiting = queued.find(key);
    if (waiting == queued.end() || waiting->second.empty()) return;
    PendingFileDrop next = waiting->second.front();
    waiting->second.erase(waiting->second.begin());
    if (waiting->second.empty()) queued.erase(waiting);
    setQueuedFileDrops(std::move(queued));
    QPointer<TolvaneStore> self(this);
    later([self, next] { insertLater(self, next); });
}

}  // namespace tolvane
