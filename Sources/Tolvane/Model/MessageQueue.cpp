/*
 * Works out which queued messages count as delivered and gives texts that name an attachment and
 * its line range. acknowledgedIDs first drops known ids that have left the queue, then asks
 * acknowledged about each message still in it, which weighs the message's status and times against
 * the transcript. Nothing is stored here, so the caller passes the earlier result back in as
 * `known`.
 */
#include "Tolvane/Model/MessageQueue.h"

#include <limits>

#include "Tolvane/Model/Unicode.h"

namespace tolvane {

std::string identity(const ChatAttachment& attachment) {
    if (attachment.host_path) return *attachment.host_path;
    if (attachment.name) return *attachment.name;
    return "attachment";
}

std::string lines(const DraftAttachment& attachment) {
    if (!attachment.lineStart) return {};
    // A lone start is a one-line range, while an end without a start has already given the empty
    // text.
    const std::int64_t end = attachment.lineEnd ? *attachment.lineEnd : *attachment.lineStart;
    return std::to_string(*attachment.lineStart) + ":" + std::to_string(end);
}

namespace {

bool acknowledged(const QueuedMessage& message, const std::vector<UserMessage>& userMessages,
                  std::optional<double> oldest) {
    if (!unicodeEquals(message.status, "delivered")) return false;
    // Delivered before the oldest transcript entry at hand: the transcript cannot show it.
    if (message.delivered_at && oldest && *message.delivered_at < *oldest) return true;
    const double created = message.created.value_or(0);
    for (const auto& user : userMessages) {
        if (!unicodeEquals(user.text, message.text)) continue;
        // An entry without a time borrows the message's delivery time. With neither, infinity
        // passes the check below, so equal text alone confirms. With `created` 50, an entry at 40
        // is an earlier message of the same text and does not count.
        const double at = user.ts                ? *user.ts
                          : message.delivered_at ? *message.delivered_at
                                                 : std::numeric_limits<double>::infinity();
        if (at >= created) return true;
    }
    return false;
}

}  // namespace

std::set<std::string> acknowledgedIDs(const MessageQueue& queue, const std::set<std::string>& known,
                                      const std::vector<UserMessage>& userMessages, std::optional<double> oldest) {
    if (!queue.messages || queue.messages->empty()) return known;
    const auto& messages = *queue.messages;
    std::set<std::string> result;
    for (const auto& id : known) {
        for (const auto& message : messages) {
            if (unicodeEquals(id, message.id)) {
                result.insert(id);
                break;
            }
        }
    }
    for (const auto& message : messages) {
        if (acknowledged(message, userMessages, oldest)) result.insert(message.id);
    }
    return result;
}

}  // namespace tolvane
