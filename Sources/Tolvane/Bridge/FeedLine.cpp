/*
 * Classifies one line of the status stream and remembers each host's last frame to tell changed
 * frames from repeated ones. The parser keeps no state: it checks the JSON, then the schema, then
 * looks for an envelope, and only then reads the event by its type. For a host frame it also
 * returns a hash with the canonical text, which is what FrameDiff compares.
 */
#include "Tolvane/Bridge/FeedLine.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

namespace tolvane {

namespace {

constexpr size_t reasonBytes = 120;

FeedLine invalid(std::string reason) { return FeedLine{FeedLine::Invalid{std::move(reason)}}; }

// The start of an unreadable line as text; a sequence cut at the end becomes U+FFFD too.
std::string excerpt(std::string_view line) {
    const auto head = line.substr(0, reasonBytes);
    return QString::fromUtf8(head.data(), static_cast<qsizetype>(head.size())).toStdString();
}

// Empty parts are skipped, so "a//b/" gives "a" and "b", and "/" gives nothing.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Compares only the first and last parts: against "a/b/1", both "a/c/1" and "a/1" match, "a/b/2"
// does not.
bool schemaMatches(std::string_view schema) {
    const auto got = pieces(schema);
    const auto want = pieces(protocolSchema);
    return !got.empty() && got.front() == want.front() && got.back() == want.back();
}

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get_ref<const std::string&>();
}

std::optional<double> number(const nlohmann::json& object, const char* key) {
    const auto* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

}  // namespace

ParsedLine FeedParser::parse(std::string_view line) {
    const auto json = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) return {invalid(excerpt(line)), std::nullopt};

    // A schema that is absent or not a string passes; only a string that does not match is
    // refused.
    if (auto schema = text(json, "schema"); schema && !schemaMatches(*schema)) {
        return {invalid("schema " + *schema), std::nullopt};
    }

    // Tested before the event, so an object with both a boolean "ok" and an event counts as the
    // final envelope.
    if (const auto* ok = member(json, "ok"); ok && ok->is_boolean()) {
        // Any object reads as an envelope; its members are lenient.
        return {FeedLine{FeedLine::Final{fromJSON<Envelope>(json).value_or(Envelope{})}}, std::nullopt};
    }

    const auto* event = member(json, "event");
    if (!event || !event->is_object()) return {invalid("no event"), std::nullopt};

    // The event's own host wins over the line's; with neither, the id is empty.
    std::string id = text(*event, "host").value_or(text(json, "host").value_or(""));
    const auto type = text(*event, "type");
    const auto ts = number(*event, "ts");
    if (!type) return {invalid("event type nil"), std::nullopt};

    if (*type == "host") {
        const auto* data = member(*event, "data");
        if (!data) return {invalid("undecodable host frame for " + id), std::nullopt};
        // Through the generic value, so the frame is read and compared in one canonical form:
        // members sorted, every number as the value it stands for.
        const JSONValue value = JSONValue::fromJSON(*data);
        auto canonicalJSON = value.toJSON();
        std::optional<HostStatus> status;
        if (canonicalJSON) status = fromJSON<HostStatus>(*canonicalJSON);
        if (!status) return {invalid("undecodable host frame for " + id), std::nullopt};
        // An id inside the frame wins over the event's host, which only fills a gap. The hash
        // below covers the data as received, without a filled-in id.
        if (!status->id) status->id = id;
        std::string frameID = *status->id;
        FrameHash hash{static_cast<std::int64_t>(value.hash()), dumpJSON(*canonicalJSON)};
        return {FeedLine{FeedLine::Host{std::move(frameID), std::move(*status), ts}}, std::move(hash)};
    }
    if (*type == "host_beat") return {FeedLine{FeedLine::Beat{std::move(id), ts}}, std::nullopt};
    if (*type == "host_error") {
        std::optional<BriefError> error;
        if (const auto* given = member(*event, "error"); given && given->is_object()) {
            error = fromJSON<BriefError>(*given);
        }
        // Reached when the error is absent, not an object or undecodable, so a host error line
        // still carries an error.
        if (!error) error = BriefError{"unreachable", "no response", std::nullopt};
        return {FeedLine{FeedLine::HostError{std::move(id), std::move(*error), ts}}, std::nullopt};
    }
    return {invalid("event type " + *type), std::nullopt};
}

bool FrameDiff::isNew(const std::string& id, const FrameHash& hash) {
    // Only the latest frame is kept, so the sequence A, B, A is new three times, while A, A is new
    // once.
    const auto it = last.find(id);
    if (it != last.end() && it->second.value == hash.value && it->second.canonical == hash.canonical) {
        return false;
    }
    last.insert_or_assign(id, hash);
    return true;
}

void FrameDiff::forget(const std::string& id) {
    // After this the host's next frame counts as new even if its content is the same.
    if (const auto it = last.find(id); it != last.end()) last.erase(it);
}

}  // namespace tolvane
