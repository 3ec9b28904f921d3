#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Tolvane/Model/Base64.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

// A file attached to a queued message or a transcript message.
struct ChatAttachment {
    std::optional<std::string> name;
    std::optional<std::string> host_path;
    std::optional<std::int64_t> size;
    std::optional<std::string> kind;  // "image" marks a picture
    std::optional<std::string> delivery;
    std::optional<std::string> host;
    std::optional<std::int64_t> line_start;
    std::optional<std::int64_t> line_end;
};
TOLVANE_RECORD(ChatAttachment, name, host_path, size, kind, delivery, host, line_start, line_end)
TOLVANE_RECORD_EXTERN(ChatAttachment)

// `host_path`, else `name`, else "attachment".
std::string identity(const ChatAttachment& attachment);

// One queued message; identified by `id`. The three required texts read as "" when unreadable.
struct QueuedMessage {
    std::optional<CLIError> error;
    std::optional<std::vector<ChatAttachment>> attachments;
    std::string id;
    std::string text;
    std::string status;  // "pending", "delivering", "delivered", "delivery_unknown", ...
    std::optional<double> created;
    std::optional<double> delivered_at;
    std::optional<std::string> session_id;
};
TOLVANE_RECORD(QueuedMessage, error, attachments, id, text, status, created, delivered_at, session_id)
TOLVANE_RECORD_EXTERN(QueuedMessage)

// The queue of one unit; every change names the revision it was based on.
struct MessageQueue {
    std::optional<std::int64_t> revision;
    std::optional<std::vector<QueuedMessage>> messages;
};
TOLVANE_RECORD(MessageQueue, revision, messages)
TOLVANE_RECORD_EXTERN(MessageQueue)

// Which attachments a unit accepts.
struct AttachmentSupport {
    std::optional<bool> files;
    std::optional<bool> images;
    std::optional<std::string> delivery;
};
TOLVANE_RECORD(AttachmentSupport, files, images, delivery)
TOLVANE_RECORD_EXTERN(AttachmentSupport)

// A file attached in the composer, stored with the conversation drafts. Its stored form has
// camelCase keys; a missing or mistyped required field fails the attachment.
struct DraftAttachment {
    static constexpr bool requiredFailsRecord = true;

    std::string id;
    std::string path;
    std::string name;
    std::int64_t size = 0;
    std::string kind;  // "image" or "file"
    std::optional<Bytes> thumbnail;
    std::optional<std::int64_t> lineStart;
    std::optional<std::int64_t> lineEnd;
};
TOLVANE_RECORD(DraftAttachment, id, path, name, size, kind, thumbnail, lineStart, lineEnd)
TOLVANE_RECORD_EXTERN(DraftAttachment)

// "start:end" of the attachment's line range ("7:7" when only the start is known), or "".
std::string lines(const DraftAttachment& attachment);

// One operator message as the conversation transcript shows it.
struct UserMessage {
    std::string text;
    std::optional<double> ts;
};

// The ids of queued messages that count as delivered: the known ids still in the queue plus every
// delivered message that predates the transcript at hand (`oldest`) or that a transcript message
// of the same text confirms. An empty queue leaves `known` as it is.
std::set<std::string> acknowledgedIDs(const MessageQueue& queue, const std::set<std::string>& known,
                                      const std::vector<UserMessage>& userMessages, std::optional<double> oldest);

}  // namespace tolvane
