// What the backend tool prints: JSON records decoded as every record type
// and encoded again, and status-feed lines, one per line of the input.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "FuzzDriver.h"
#include "RecordFuzz.h"
#include "Tolvane/Bridge/FeedLine.h"
#include "Tolvane/Model/Decision.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/HostStatus.h"
#include "Tolvane/Model/Inventory.h"
#include "Tolvane/Model/MessageQueue.h"
#include "Tolvane/Model/Models.h"
#include "Tolvane/Model/Move.h"
#include "Tolvane/Model/MovePlan.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Model/Usage.h"

using namespace tolvane;
using tolvane_fuzz::roundTrip;

namespace {

// Runs the same bytes down two separate paths: the whole input as one JSON value, then each of its
// lines as a feed line. Most bad input is simply refused, and only a broken rule ends in abort().
void fuzzBackend(std::span<const std::uint8_t> input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    // With exceptions turned off, malformed text gives a discarded value, so it skips the records
    // but still reaches the feed loop.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_discarded()) {
        roundTrip<Envelope>(json);
        roundTrip<Unit>(json);
        roundTrip<HostStatus>(json);
        roundTrip<Decision>(json);
        roundTrip<MoveRecord>(json);
        roundTrip<MovePlan>(json);
        roundTrip<MessageQueue>(json);
        roundTrip<HostList>(json);
        roundTrip<ModelsList>(json);
        roundTrip<UsageData>(json);
    }
    std::size_t from = 0;
    // The <= lets empty input give one empty line, and "a\n" give "a" and then "".
    while (from <= text.size()) {
        // Clamping npos to the size makes the last from one past the end. Without it, npos + 1
        // would wrap to 0 and the loop would never finish.
        const std::size_t nl = std::min(text.find('\n', from), text.size());
        const ParsedLine parsed = FeedParser::parse(text.substr(from, nl - from));
        // A parsed hash is allowed only beside a host line.
        if (parsed.hash && parsed.line.kind() != FeedLine::Kind::host) std::abort();
        from = nl + 1;
    }
}

constexpr std::string_view kTokens[] = {
    "true",
    "false",
    "1e999",
    "-0",
    "1.5",
    "9007199254740993",
    "\"\\u0000\"",
    "\"\\ud800\"",
    "\n",
    "\"ok\":true",
    "\"schema\":\"tolvane.v1\"",
    "\"data\":{}",
    "\"units\":[]",
    "\"kind\":\"host\"",
    "\"kind\":\"beat\"",
    "\"kind\":\"error\"",
    "\"id\":\"h\"",
    "\"ts\":1.5",
    "\"status\":{}",
    "\"error\":{\"code\":\"x\"}",
    "\"activity\":\"working\"",
    "\"pending\":[1]",
    "\"ctx_tokens\":1e300",
    "\xff",
    "\"\\u00e9\"",
};
constexpr auto kDictionary = tolvane_fuzz::withJsonTokens(kTokens);

}  // namespace

int main(int argc, char** argv) { return tolvane_fuzz::run({"backend", fuzzBackend, kDictionary, 8192}, argc, argv); }
