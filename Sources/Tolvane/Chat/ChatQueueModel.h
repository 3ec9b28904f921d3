#pragma once

// The queue strip's lists and labels: which queued messages wait, which still show, their
// status labels and the new order of a move.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tolvane/Conversation/ChatHistory.h"
#include "Tolvane/Model/MessageQueue.h"
#include "Tolvane/Model/Unit.h"

namespace tolvane::ChatQueueModel {

std::string label(const std::string& status);
// Every message not yet delivered, in queue order.
std::vector<QueuedMessage> pending(const MessageQueue& queue);
// The rows: messages with an id that wait, or are delivered and not yet acknowledged.
std::vector<QueuedMessage> visible(const MessageQueue& queue, const std::set<std::string>& delivered,
                                   const std::optional<Unit>& unit, const std::vector<ChatItem>& items);
// The pending ids after swapping a message with its neighbour; nothing when it cannot move.
std::optional<std::vector<std::string>> moved(const MessageQueue& queue, const std::string& id, int delta);
// "Sent when ready", or "Scroll for N more" from five rows on.
std::string scrollText(size_t visibleCount);
double listHeight(size_t visibleCount);
// A message whose attachment went missing.
bool needsFile(const QueuedMessage& message);
bool canSave(const MessageQueue& queue, const std::optional<QueuedMessage>& editing, const std::string& text,
             bool busy);

}  // namespace tolvane::ChatQueueModel
