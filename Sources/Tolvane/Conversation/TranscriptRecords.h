#pragma once

// The conversation records of the `transcript` command: events, tool calls, pages and one parsed line.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/MessageQueue.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {

struct TranscriptToolResult {
    std::optional<std::string> text;
    std::optional<std::string> diff;  // one diff line per text line
    std::optional<std::int64_t> exit;
};
TOLVANE_RECORD(TranscriptToolResult, text, diff, exit)
TOLVANE_RECORD_EXTERN(TranscriptToolResult)

struct TranscriptTool {
    std::optional<std::string> call_id;
    std::optional<std::string> name;
    std::optional<std::string> category;  // "shell", "edit", "read", "search", "web", "task", "plan", ...
    std::optional<std::string> title;
    std::optional<std::string> status;  // "running", "ok", "error", ...
    std::optional<TranscriptToolResult> result;
};
TOLVANE_RECORD(TranscriptTool, call_id, name, category, title, status, result)
TOLVANE_RECORD_EXTERN(TranscriptTool)

// One event of a conversation; the same `id` again is a changed version of the event.
struct TranscriptEvent {
    static constexpr bool requiredFailsRecord = true;

    std::string id;
    std::optional<double> ts;
    std::optional<std::string> kind;  // "user", "thinking", "tool", "notice", ...
    std::optional<std::string> text;  // Markdown
    std::optional<bool> truncated;
    std::optional<std::string> model;
    std::optional<TranscriptTool> tool;
    std::optional<std::vector<ChatAttachment>> attachments;
};
TOLVANE_RECORD(TranscriptEvent, id, ts, kind, text, truncated, model, tool, attachments)
TOLVANE_RECORD_EXTERN(TranscriptEvent)

// The data of every `transcript` reply: events oldest first.
struct TranscriptPage {
    std::optional<std::string> session_id;
    std::optional<std::vector<TranscriptEvent>> events;
    std::optional<std::string> before;  // cursor of the older page
    std::optional<std::string> cursor;
    std::optional<std::string> reason;  // why there is no conversation

    // What the chat shows instead of a conversation; nothing when the page has one.
    std::optional<std::string> unavailableMessage() const;
};
TOLVANE_RECORD(TranscriptPage, session_id, events, before, cursor, reason)
TOLVANE_RECORD_EXTERN(TranscriptPage)

// One parsed line of the transcript stream.
struct TranscriptLine {
    struct Page {
        TranscriptPage page;
        bool operator==(const Page&) const = default;
    };
    struct Event {
        TranscriptEvent event;
        bool operator==(const Event&) const = default;
    };
    struct Reset {
        std::optional<std::string> session;
        bool operator==(const Reset&) const = default;
    };
    struct Failure {
        Envelope envelope;
        bool operator==(const Failure&) const = default;
    };
    struct Ended {
        bool operator==(const Ended&) const = default;
    };
    enum class Kind { page, event, reset, failure, ended };

    std::variant<Page, Event, Reset, Failure, Ended> value;

    Kind kind() const { return static_cast<Kind>(value.index()); }
    const TranscriptPage* page() const;
    const TranscriptEvent* event() const;
    const Envelope* failure() const;
    bool operator==(const TranscriptLine&) const = default;

    static TranscriptLine ended() { return {Ended{}}; }
};

namespace TranscriptParser {
// One line of standard output (without its line feed); nothing for any line of another form.
std::optional<TranscriptLine> parse(std::string_view line);
}  // namespace TranscriptParser

}  // namespace tolvane
