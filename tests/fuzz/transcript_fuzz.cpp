// What the chat reads from `transcript` and `search` replies: pages and hits
// decoded and encoded again, each event's Markdown split into blocks, find
// over its searchable text with a query taken from the input, and the row
// rules (tool titles, copy text, diff lines, match offsets) on every event.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "FuzzDriver.h"
#include "RecordFuzz.h"
#include "Tolvane/Chat/ChatRowModel.h"
#include "Tolvane/Conversation/ChatBlock.h"
#include "Tolvane/Conversation/ConversationFind.h"
#include "Tolvane/Conversation/TranscriptRecords.h"
#include "Tolvane/Model/HistoryHit.h"

using namespace tolvane;
using tolvane_fuzz::Reader;
using tolvane_fuzz::roundTrip;

namespace {

// Every range lies within text of `length` UTF-16 units.
void checkRanges(const std::vector<TextRange>& ranges, long length) {
    // An empty range, or one that ends exactly at length, is allowed: location 3 with length 2
    // fits a text of 5.
    for (const TextRange& r : ranges)
        if (r.location < 0 || r.length < 0 || r.location + r.length > length) std::abort();
}

void blocks(std::string_view text, std::string_view query, std::optional<int> active) {
    const auto list = ChatBlock::parse(text);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A block's id must equal its index in the list, and the call below looks blocks up by
        // that id.
        if (list[i].id != int(i)) std::abort();
        (void)ChatRowModel::blockFont(list[i].kind);
        // The language is asked for only where the kind is code.
        if (ChatRowModel::isCode(list[i].kind)) (void)ChatRowModel::codeLanguage(list[i].kind);
        (void)ChatRowModel::activeInBlock(list, list[i].id, query, active);
    }
}

// Checks one event against a single string, the searchable content: occurrences, field offsets and
// current are all positions in it, counted in UTF-16 units. An emoji outside the basic plane
// therefore counts as 2, not as its 4 UTF-8 bytes.
void event(const TranscriptEvent& e, std::string_view query, const TextRange& current) {
    const std::string content = FindText::content(e);
    const long length = ChatRowModel::utf16Length(content);
    checkRanges(FindText::occurrences(content, query), length);
    const auto active = ChatRowModel::activeOccurrence(e, query, current);
    blocks(e.text.value_or(""), query, active);

    (void)ChatRowModel::toolGlyph(e.tool);
    (void)ChatRowModel::toolStatus(e.tool);
    const std::string title = ChatRowModel::toolTitle(e.tool);
    (void)ChatRowModel::toolCopyText(e.tool);
    const auto offsets = ChatRowModel::toolFieldOffsets(e);
    // Either offset may be absent. One equal to length is accepted, as an empty field can sit at
    // the very end.
    for (const auto offset : {offsets.title, offsets.output})
        if (offset && (*offset < 0 || *offset > length)) std::abort();
    (void)ChatRowModel::fieldMatch(current, offsets.title, ChatRowModel::utf16Length(title));
    if (e.tool && e.tool->result && e.tool->result->text)
        (void)ChatRowModel::fieldMatch(current, offsets.output, ChatRowModel::utf16Length(*e.tool->result->text));
    if (e.tool && e.tool->result && e.tool->result->diff) {
        std::string_view diff = *e.tool->result->diff;
        // The last line has no newline, so it is handled before the break; substr with npos then
        // takes all that remains. "a\n" gives "a" and "".
        while (true) {
            const std::size_t nl = diff.find('\n');
            const std::string_view line = diff.substr(0, nl);
            (void)ChatRowModel::diffStyle(line);
            // Even an empty diff line must give some text to show.
            if (ChatRowModel::diffText(line).empty()) std::abort();
            if (nl == std::string_view::npos) break;
            diff.remove_prefix(nl + 1);
        }
    }
}

void fuzzTranscript(std::span<const std::uint8_t> input) {
    Reader r(input);
    const std::string query(r.text(r.byte() % 12));
    // The shift by 8 makes some values negative: location runs from -8 to 65527 and length from -8
    // to 247. The row rules must cope with a current match that fits no text.
    const TextRange current{long(r.u16()) - 8, long(r.byte()) - 8};
    // The reader caps the request at what is left, so this takes the whole remainder.
    const std::string_view text = r.text(input.size());

    // The bytes as Markdown of their own.
    blocks(text, query, std::optional<int>(current.location));

    const auto json = nlohmann::json::parse(text, nullptr, false);
    // Input that is not JSON stops here, having already been used as Markdown above.
    if (json.is_discarded()) return;
    // The same value is tried as four record types independently, so a lone event or hit is
    // checked without a page around it.
    if (const auto page = roundTrip<TranscriptPage>(json)) {
        (void)page->unavailableMessage();
        // value_or returns a temporary vector, which the range-for keeps alive until the loop
        // ends.
        for (const TranscriptEvent& e : page->events.value_or(std::vector<TranscriptEvent>{})) event(e, query, current);
    }
    if (const auto e = roundTrip<TranscriptEvent>(json)) event(*e, query, current);
    // Snippet ranges are measured against the hit's own snippet, not against the text of the event
    // it came from.
    if (const auto page = roundTrip<HistorySearchPage>(json))
        for (const HistoryHit& hit : page->results.value_or(std::vector<HistoryHit>{}))
            checkRanges(FindText::snippet(hit, query), ChatRowModel::utf16Length(hit.snippet));
    if (const auto hit = roundTrip<HistoryHit>(json))
        checkRanges(FindText::snippet(*hit, query), ChatRowModel::utf16Length(hit->snippet));
}

// Many tokens leave a string or bracket open for other tokens to continue. The first is a
// backslash and an n, the JSON escape: a raw newline is not valid inside a JSON string, so
// Markdown lines within an event need this form.
constexpr std::string_view kTokens[] = {
    "\\n",
    "\"events\":[",
    "\"id\":\"e\"",
    "\"kind\":\"tool\"",
    "\"text\":\"",
    "\"tool\":{",
    "\"title\":\"",
    "\"result\":{",
    "\"diff\":\"",
    "\"category\":\"edit\"",
    "\"status\":\"error\"",
    "\"results\":[",
    "\"host\":\"h\",\"unit\":\"u\",\"session_id\":\"s\",\"event_id\":\"e\",\"snippet\":\"",
    "\"ranges\":[[0,1]]",
    "-1",
    "9007199254740993",
    "```",
    "# ",
    "- ",
    "1. ",
    "\\u00e9",
    "\\ud83d\\ude00",
    "\xf0\x9f\x98\x80",
    "\xff",
};
// Built at compile time as a constant of static lifetime, so the span passed to run stays valid.
constexpr auto kDictionary = tolvane_fuzz::withJsonTokens(kTokens);

}  // namespace

int main(int argc, char** argv) {
    return tolvane_fuzz::run({"transcript", fuzzTranscript, kDictionary, 8192}, argc, argv);
}
