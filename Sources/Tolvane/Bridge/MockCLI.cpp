/*
 * Answers tool commands from JSON files in a fixtures folder instead of running the tool, and
 * records the calls. Candidate file names are derived from the command's words, the most specific
 * first, and the first file that can be read and parsed becomes the reply; without one, the reply
 * is a success with an empty object. Times stored as offsets are moved to the present on the way
 * out. Calls, preset responses and chosen fixture names share one state, which is used under a
 * lock that is released before files are read.
 */
#include "Tolvane/Bridge/MockCLI.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include "Tolvane/Bridge/CLIArgs.h"

namespace tolvane {

namespace fs = std::filesystem;

namespace {

constexpr double sevenDays = 7 * 24 * 3600;
constexpr int foldersPerStart = 7;

double systemNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool isTimeKey(std::string_view key) {
    return std::find(Fixtures::timeKeys.begin(), Fixtures::timeKeys.end(), key) != Fixtures::timeKeys.end();
}

bool contains(const std::vector<std::string>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    // An empty file gives an empty string, not nothing: inserting zero characters marks only the
    // string stream as failed, and that one is not checked.
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

bool isPresent(const fs::path& path) {
    // The overload with an error code does not throw for a path that cannot be examined; it counts
    // as absent.
    std::error_code ignored;
    return fs::exists(path, ignored);
}

}  // namespace

// ---- Fixtures ----

std::optional<fs::path> Fixtures::find(const std::vector<fs::path>& starts) {
    for (const auto& start : starts) {
        fs::path folder = start;
        // Looks in the start folder and up to six of its ancestors. A start is climbed fully
        // before the next one is tried, so earlier starts win.
        for (int i = 0; i < foldersPerStart; ++i) {
            if (isPresent(folder / "Fixtures" / "status.jsonl")) return folder / "Fixtures";
            if (isPresent(folder / "app" / "Fixtures" / "status.jsonl")) {
                return folder / "app" / "Fixtures";
            }
            // The root is its own parent, so climbing on would only test it again.
            if (!folder.has_parent_path() || folder.parent_path() == folder) break;
            folder = folder.parent_path();
        }
    }
    return std::nullopt;
}

std::optional<fs::path> Fixtures::directory(const Environment& env) {
    // The variable's value is taken as it is: no check that the folder exists, and no search if it
    // does not.
    if (auto it = env.find("TOLVANE_FIXTURES"); it != env.end()) return fs::path(it->second);
    std::vector<fs::path> starts;
    // A start that cannot be determined is left out. The variable can serve both calls because a
    // successful call clears it.
    std::error_code error;
    const auto executable = fs::canonical("/proc/self/exe", error);
    if (!error) starts.push_back(executable.parent_path());
    const auto cwd = fs::current_path(error);
    if (!error) starts.push_back(cwd);
    return find(starts);
}

JSONValue Fixtures::relativize(const JSONValue& value, double now) {
    if (const auto* items = value.asArray()) {
        JSONValue::Array out;
        out.reserve(items->size());
        for (const auto& item : *items) out.push_back(relativize(item, now));
        return JSONValue::array(std::move(out));
    }
    if (const auto* members = value.asObject()) {
        JSONValue::Object out;
        for (const auto& [key, item] : *members) {
            const double* number = item.asNumber();
            // Within seven days (604800 s) of zero the value is an offset of either sign: with now
            // at 1700000000, 3600 becomes 1700003600. A full time stamp is far larger and stays.
            if (number && key == "resets_at" && std::fabs(*number) < sevenDays) {
                // A reset time close to now may lie ahead.
                out.emplace(key, JSONValue::number(std::round(now + *number)));
            } else if (number && *number < 0 && isTimeKey(key)) {
                // Other time keys move only when negative: with now at 1700000000, -60 becomes
                // 1699999940, while zero and positive values stay.
                out.emplace(key, JSONValue::number(std::round(now + *number)));
            } else {
                // The key is not passed down, so plain numbers in an array under a time key stay
                // unchanged.
                out.emplace(key, relativize(item, now));
            }
        }
        return JSONValue::object(std::move(out));
    }
    return value;
}

// Keeps the name a single path component: "a/../b" becomes "a%2F%2E%2E%2Fb.json", while the lone
// dot in "v1.2" stays. Escaping "%" itself keeps different names from sharing a file.
fs::path Fixtures::file(const fs::path& folder, std::string_view name) {
    std::string safe;
    safe.reserve(name.size() + 5);
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Looks at the neighbours in the original name, since in the output the first dot of a
        // pair is already rewritten.
        const bool dotPair = c == '.' && ((i > 0 && name[i - 1] == '.') || (i + 1 < name.size() && name[i + 1] == '.'));
        if (c == '/') {
            safe += "%2F";
        } else if (c == '%') {
            safe += "%25";
        } else if (c == '\0') {
            safe += "%00";
        } else if (dotPair) {
            safe += "%2E";
        } else {
            safe += c;
        }
    }
    return folder / (safe + ".json");
}

// ---- MockCLI ----

MockCLI::MockCLI(std::optional<fs::path> fixtures, std::function<double()> now)
    : fixtures_(std::move(fixtures)), now_(now ? std::move(now) : systemNow) {}

// Only the words before the first option or word with a colon count, and at most three of them: "a
// b c d" gives "a-b-c", "a-b", "a".
std::vector<std::string> MockCLI::fixtureNames(const std::vector<std::string>& words) {
    std::vector<std::string> head;
    for (const auto& word : words) {
        if (word.starts_with("-") || word.find(':') != std::string::npos) break;
        head.push_back(word);
    }
    std::vector<std::string> names;
    if (head.size() >= 3) names.push_back(head[0] + "-" + head[1] + "-" + head[2]);
    if (head.size() >= 2) {
        const auto to = std::find(words.begin(), words.end(), "--to");
        // Searches all words, as the option comes after the head: "a b --to x" gives "a-b-dest",
        // "a-b", "a". The target "all" adds no such name.
        if (to != words.end() && std::next(to) != words.end() && *std::next(to) != "all") {
            names.push_back(head[0] + "-" + head[1] + "-dest");
        }
        names.push_back(head[0] + "-" + head[1]);
    }
    if (!head.empty()) names.push_back(head[0]);
    return names;
}

Envelope MockCLI::reply(const std::vector<std::string>& words, std::optional<JSONValue> data) const {
    Envelope envelope;
    envelope.schema = std::string(protocolSchema);
    envelope.ok = true;
    envelope.command = CLIArgs::command(words);
    envelope.data = std::move(data);
    envelope.warnings = std::vector<CLIWarning>{};
    return envelope;
}

Envelope MockCLI::answer(const std::vector<std::string>& words, const std::optional<std::string>& host) {
    const std::string first = words.empty() ? std::string() : words[0];
    auto names = fixtureNames(words);
    {
        std::lock_guard guard(lock_);
        // Recorded before the first return, so calls answered by a preset response are listed too.
        state_.calls.push_back(CLIArgs::full(words, host));
        // A preset response for the first word wins over the fixtures and goes out as it is, with
        // no times moved.
        if (auto it = state_.chatResponses.find(first); it != state_.chatResponses.end()) {
            return it->second;
        }
        if (first == "search") {
            names = {state_.searchFixture};
        } else if (first == "transcript") {
            // With both options given, "--before" decides.
            if (contains(words, "--before")) {
                names = {"transcript-earlier"};
            } else if (contains(words, "--full")) {
                names = {"transcript-full"};
            } else {
                names = {state_.transcriptFixture};
            }
        } else if (first == "dialog") {
            names = {state_.dialogFixture};
        }
    }
    if (words.size() >= 2 && words[0] == "host" && words[1] == "setup-prompt") {
        const auto runtime = std::find(words.begin(), words.end(), "--runtime");
        if (runtime != words.end() && std::next(runtime) != words.end()) {
            // Replaces the derived names: the file for this runtime first, then the general one.
            names = {"host-setup-prompt-" + *std::next(runtime), "host-setup-prompt"};
        }
    }

    if (fixtures_) {
        for (const auto& name : names) {
            const auto bytes = readFile(Fixtures::file(*fixtures_, name));
            // A file that is missing or does not parse is passed over for the next, less specific
            // name.
            if (!bytes) continue;
            // An envelope with a true "ok" is returned with its own members, only its times moved;
            // other JSON becomes the data of a new reply.
            if (auto envelope = parseJSON<Envelope>(*bytes); envelope && envelope->ok) {
                if (envelope->data) envelope->data = Fixtures::relativize(*envelope->data, now_());
                return std::move(*envelope);
            }
            if (auto value = JSONValue::parse(*bytes)) {
                return reply(words, Fixtures::relativize(*value, now_()));
            }
        }
    }
    return reply(words, JSONValue::object({}));
}

QCoro::Task<Envelope> MockCLI::runCommand(std::vector<std::string> words, std::optional<std::string> host,
                                          std::optional<double>) {
    // Not a coroutine itself: the call is recorded and answered before the task is returned, and
    // the last argument is ignored.
    return Envelopes::ready(answer(words, host));
}

QCoro::Task<Envelope> MockCLI::runCommandInput(std::vector<std::string> words, std::optional<std::string> host,
                                               std::string) {
    // The input text is neither recorded nor used to choose the answer.
    return Envelopes::ready(answer(words, host));
}

// Starts no process: it records the call and hands the log path back as data.
Envelope MockCLI::spawnCommandDetached(const std::vector<std::string>& words, const std::optional<std::string>& host,
                                       const std::string& log) {
    withState([&](State& s) { s.calls.push_back(CLIArgs::full(words, host)); });
    return reply(words, JSONValue::object({{"log", JSONValue::string(log)}}));
}

}  // namespace tolvane
