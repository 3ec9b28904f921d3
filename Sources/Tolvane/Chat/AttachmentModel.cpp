/*
 * Holds the wording and the rules of the attachment views as free functions without shared state:
 * values go in, and text, a status or a parsed range comes out. The widgets call them on each
 * build, so a change here reaches the visible labels, tooltips and accessible names together.
 * Absent names, sizes and paths are handled here, by a substitute text or by leaving the entry
 * out.
 */
#include "Tolvane/Chat/AttachmentModel.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <charconv>

namespace tolvane::AttachmentModel {

namespace {

// The parameter is an unsigned char because tolower is undefined for negative values, which bytes
// of UTF-8 text can be.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// Attachments without a name are skipped, not replaced, so the result can be shorter than the
// input.
std::vector<std::string> presentNames(const std::vector<ChatAttachment>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) {
        if (item.name) names.push_back(*item.name);
    }
    return names;
}

std::optional<std::int64_t> wholeNumber(std::string_view piece) {
    std::string_view digits = piece;
    bool negative = false;
    // The sign is taken off for the digit check; a plus stays off, since from_chars does not
    // accept one. "+7" gives 7, while " 7" and "7a" are refused.
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Parse with the sign so that the most negative value still fits.
    std::string text = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still exceed 64 bits; from_chars then reports an error and the text counts
    // as no number.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool unsupported(const std::optional<AttachmentSupport>& support, const std::string& kind) {
    // Without support information nothing is marked as unsupported.
    if (!support) return false;
    // Refusing files refuses images too; the images setting matters only to images when files are
    // not refused.
    if (support->files == false) return true;
    return kind == "image" && support->images == false;
}

bool offersRange(const DraftAttachment& attachment) {
    return attachment.kind != "image" && !lower(attachment.path).ends_with(".pdf");
}

ChipStatus status(bool unsupported, bool busy, bool failed) {
    using T = P::TokenName;
    // The order sets the priority: unsupported hides the other texts but keeps the spinner while
    // busy, and a failure during an upload only changes the colour.
    if (unsupported) return {busy, "Unsupported", T::badFg};
    if (busy) return {true, "Uploading…", failed ? T::badFg : T::text3};
    if (failed) return {false, "Retry", T::badFg};
    return {};
}

std::string byteText(std::optional<std::int64_t> size) {
    // Decimal units without fraction digits in the C locale, so 2000000 reads "2 MB" on any
    // system. An unknown size is shown as zero.
    return QLocale::c().formattedDataSize(size.value_or(0), 0, QLocale::DataSizeSIFormat).toStdString();
}

std::string chipLabel(const DraftAttachment& attachment) {
    const auto range = lines(attachment);
    return range.empty() ? attachment.name : attachment.name + " · " + range;
}

std::string chipAccessibility(const DraftAttachment& attachment, bool unsupported) {
    return attachment.kind + " attachment, " + attachment.name + ", " + byteText(attachment.size) +
           (unsupported ? ", unsupported runtime" : "");
}

std::string sentSummary(const std::vector<ChatAttachment>& items) {
    // The count covers the whole list, the names only the attachments that have one.
    return std::to_string(items.size()) + " attachments · " + joined(presentNames(items), ", ");
}

std::string sentTooltip(const std::vector<ChatAttachment>& items) {
    std::vector<std::string> paths;
    for (const auto& item : items) {
        // One path per line; attachments without a host path add no line.
        if (item.host_path) paths.push_back(*item.host_path);
    }
    return joined(paths, "\n");
}

std::string sentAccessibility(const std::vector<ChatAttachment>& items) {
    std::vector<std::string> parts;
    for (const auto& item : items) parts.push_back(item.name.value_or("file") + ", " + byteText(item.size));
    return joined(parts, "; ");
}

std::string sentName(const ChatAttachment& item) { return item.name.value_or("Attachment"); }

std::string sentTooltip(const ChatAttachment& item) {
    if (item.host_path) return *item.host_path;
    return sentName(item);
}

std::string queuedLabel(const std::vector<ChatAttachment>& items) { return std::to_string(items.size()) + " attached"; }

std::string queuedHelp(const std::vector<ChatAttachment>& items) { return joined(presentNames(items), ", "); }

std::optional<std::pair<std::int64_t, std::int64_t>> parseRange(std::string_view text) {
    const auto colon = text.find(':');
    // Exactly one colon is required, so "10" and "1:2:3" are refused.
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
    const auto start = wholeNumber(text.substr(0, colon));
    const auto end = wholeNumber(text.substr(colon + 1));
    // Lines count from 1 and both ends belong to the range: "10:30" gives 10 and 30, "5:5" is a
    // single line, and "0:4" and "9:3" are refused. The end is not checked against the file's
    // length.
    if (!start || !end || *start < 1 || *end < *start) return std::nullopt;
    return std::pair{*start, *end};
}

}  // namespace tolvane::AttachmentModel
