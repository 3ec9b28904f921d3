/*
 * Turns one line of the transcript stream into a typed TranscriptLine and gives access to what it
 * holds. parse() tells the two accepted forms apart by a boolean "ok": a line that has one is a
 * command reply and becomes a Page or a Failure, any other object goes to frame(), which makes an
 * Event or a Reset. Input that fits neither form yields nullopt instead of an exception. The Ended
 * line has no textual form here.
 */
#include "Tolvane/Conversation/TranscriptRecords.h"

namespace tolvane {

std::optional<std::string> TranscriptPage::unavailableMessage() const {
    // A reason outranks the session and the events, and one that is not listed still gives a
    // general message.
    if (reason) {
        if (*reason == "runtime_unsupported") return "Chat is unavailable for this runtime.";
        if (*reason == "session_unknown") return "The conversation session has not been identified yet.";
        if (*reason == "transcript_missing") return "The conversation transcript is not available yet.";
        return "The conversation could not be loaded.";
    }
    if (session_id) return std::nullopt;
    // Without a session id the events decide: some events count as a conversation, none as
    // missing. With an id, even an empty page is a conversation.
    if (!events || events->empty()) return "The conversation transcript is not available yet.";
    return std::nullopt;
}

// The pointer leads into this line's variant, so it must not outlive the line or a new value in
// it.
const TranscriptPage* TranscriptLine::page() const {
    const auto* p = std::get_if<Page>(&value);
    return p ? &p->page : nullptr;
}
const TranscriptEvent* TranscriptLine::event() const {
    const auto* e = std::get_if<Event>(&value);
    return e ? &e->event : nullptr;
}
const Envelope* TranscriptLine::failure() const {
    const auto* f = std::get_if<Failure>(&value);
    return f ? &f->envelope : nullptr;
}

namespace TranscriptParser {

namespace {

// A frame names its payload by type; only "transcript" and "transcript_reset" are read.
std::optional<TranscriptLine> frame(const nlohmann::json& json) {
    // A missing schema, or one that is not a string, is let through; a different string rejects
    // the frame.
    if (const auto schema = json.find("schema"); schema != json.end() && schema->is_string()) {
        if (schema->get<std::string>() != protocolSchema) return std::nullopt;
    }
    const auto event = json.find("event");
    if (event == json.end() || !event->is_object()) return std::nullopt;
    const auto type = event->find("type");
    if (type == event->end() || !type->is_string()) return std::nullopt;
    const auto data = event->find("data");
    if (*type == "transcript") {
        if (data == event->end()) return std::nullopt;
        auto decoded = fromJSON<TranscriptEvent>(*data);
        if (!decoded) return std::nullopt;
        return TranscriptLine{TranscriptLine::Event{std::move(*decoded)}};
    }
    if (*type == "transcript_reset") {
        // The session is optional: a reset without usable data is still reported as a reset.
        std::optional<std::string> session;
        if (data != event->end() && data->is_object()) {
            const auto id = data->find("session_id");
            if (id != data->end() && id->is_string()) session = id->get<std::string>();
        }
        return TranscriptLine{TranscriptLine::Reset{std::move(session)}};
    }
    return std::nullopt;
}

}  // namespace

std::optional<TranscriptLine> parse(std::string_view line) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto ok = json.find("ok");
    if (ok != json.end() && ok->is_boolean()) {
        auto envelope = fromJSON<Envelope>(json);
        if (!envelope) return std::nullopt;
        // Decided before "data" is looked at, because a failed reply need not carry any.
        if (!ok->get<bool>()) return TranscriptLine{TranscriptLine::Failure{std::move(*envelope)}};
        const auto data = json.find("data");
        // The page's fields are all optional, so the presence of "events" is what marks a reply as
        // a page.
        if (data == json.end() || !data->is_object() || !data->contains("events")) return std::nullopt;
        auto page = fromJSON<TranscriptPage>(*data);
        if (!page) return std::nullopt;
        return TranscriptLine{TranscriptLine::Page{std::move(*page)}};
    }
    return frame(json);
}

}  // namespace TranscriptParser

TOLVANE_RECORD_INSTANTIATE(TranscriptToolResult)
TOLVANE_RECORD_INSTANTIATE(TranscriptTool)
TOLVANE_RECORD_INSTANTIATE(TranscriptEvent)
TOLVANE_RECORD_INSTANTIATE(TranscriptPage)

}  // namespace tolvane
