#pragma once

// The rules of attachment chips: which attachments the unit cannot take, a chip's status,
// sizes as text, the summaries of sent and queued attachments, and the line-range text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tolvane/DesignSystem/ColorTokens.h"
#include "Tolvane/Model/MessageQueue.h"

namespace tolvane::AttachmentModel {

// Only a support record that says no makes an attachment unsupported.
bool unsupported(const std::optional<AttachmentSupport>& support, const std::string& kind);
// Images and PDFs are sent whole; every other file can be narrowed to lines.
bool offersRange(const DraftAttachment& attachment);

struct ChipStatus {
    bool spinner = false;
    std::optional<std::string> text;
    P::TokenName color = P::TokenName::text3;
    bool operator==(const ChipStatus&) const = default;
};
ChipStatus status(bool unsupported, bool busy, bool failed);

// A byte count in the file style ("245 KB").
std::string byteText(std::optional<std::int64_t> size);
// The chip's name label: the name, and " · " with the range when one is set.
std::string chipLabel(const DraftAttachment& attachment);
std::string chipAccessibility(const DraftAttachment& attachment, bool unsupported);

// "N attachments · a, b" and its tooltip of host paths.
std::string sentSummary(const std::vector<ChatAttachment>& items);
std::string sentTooltip(const std::vector<ChatAttachment>& items);
std::string sentAccessibility(const std::vector<ChatAttachment>& items);
std::string sentName(const ChatAttachment& item);
std::string sentTooltip(const ChatAttachment& item);
// "N attached" and the names that are present.
std::string queuedLabel(const std::vector<ChatAttachment>& items);
std::string queuedHelp(const std::vector<ChatAttachment>& items);

// "start:end", both 1-based and inclusive, start at least 1 and end not before it.
std::optional<std::pair<std::int64_t, std::int64_t>> parseRange(std::string_view text);

}  // namespace tolvane::AttachmentModel
