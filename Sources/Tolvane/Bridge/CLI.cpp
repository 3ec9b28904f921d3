/*
 * Runs the backend tool and turns each outcome into an Envelope, so callers handle one kind of
 * result. CommandLine collects the words and refuses names and values that begin with a dash; CLI
 * checks that the tool's path is known and starts runTool or runToolInput. These wait for a slot
 * in the gate, run the process, give the slot back and look for an envelope in its output. A
 * detached command skips the gate and answers with the path of its log.
 */
#include "Tolvane/Bridge/CLI.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "Tolvane/Bridge/ChildProcess.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Bridge/ShellCancel.h"

namespace tolvane {

namespace {

constexpr std::string_view missingMessage = "tolvane CLI not found";
constexpr std::string_view unreadableReply = "the backend's reply could not be read";

// The views point into `text`, which must outlive them. Lines "a", an empty one and "b" give "a"
// and "b"; the last line needs no newline.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Kept by value in the coroutine frames: a runner replaced while a command runs must not
// take the command's path or gate with it.
QCoro::Task<Envelope> runTool(std::string path, std::shared_ptr<ActionGate> gate, std::vector<std::string> words,
                              std::optional<std::string> host, std::optional<double> timeout) {
    const auto full = CLIArgs::full(words, host);
    co_await gate->enter();
    // A timeout from the caller wins over the command's own. It reaches Shell::run only once a
    // slot is held, so time spent queueing does not count.
    const double limit = timeout ? *timeout : CLIArgs::timeout(words);
    // Arguments as named locals: g++ 12 mishandles temporaries inside co_await expressions.
    Environment env = CLIArgs::environment(processEnvironment());
    const ShellResult result = co_await Shell::run(path, full, std::move(env), limit, std::nullopt);
    // Given back as soon as the process is done. No co_return may come between enter and this
    // line, or the slot stays taken.
    gate->leave();
    const std::string label = CLIArgs::command(words);
    // Tested before the output, so an envelope printed by a command that then ran out of time is
    // not used.
    if (result.timedOut) {
        co_return Envelopes::failure(label, "timeout", "tolvane " + label + " timed out");
    }
    // The tool's own envelope comes before the exit status, so a failure it describes itself
    // reaches the caller unchanged.
    if (auto envelope = CLIArgs::envelope(result.out)) co_return std::move(*envelope);
    if (result.status == Shell::cancelledStatus) {
        co_return Envelopes::failure(label, "cancelled", "tolvane " + label + " was stopped: the app is quitting");
    }
    co_return Envelopes::noEnvelope(words, full, result.err, result.status);
}

QCoro::Task<Envelope> runToolInput(std::string path, std::shared_ptr<ActionGate> gate, std::vector<std::string> words,
                                   std::optional<std::string> host, std::string input) {
    co_await gate->enter();
    const auto full = CLIArgs::full(words, host);
    Environment env = CLIArgs::environment(processEnvironment());
    const ShellResult result =
        co_await Shell::run(path, full, std::move(env), CLIArgs::timeout(words), std::move(input));
    gate->leave();
    // Unlike runTool, this does not look at timedOut: an envelope wins whenever there is one, and
    // all else becomes the same message.
    if (auto envelope = CLIArgs::envelope(result.out)) co_return std::move(*envelope);
    co_return Envelopes::failure(CLIArgs::command(words), "internal", "Provider command failed",
                                 "Retry the provider command");
}

}  // namespace

// ---- Envelopes ----

bool Envelopes::refusedName(const std::optional<Envelope>& envelope) {
    return envelope && envelope->error && envelope->error->code == refusedNameCode;
}

Envelope Envelopes::failure(std::optional<std::string> command, std::string code, std::string message,
                            std::optional<std::string> hint) {
    Envelope envelope;
    envelope.schema = std::string(protocolSchema);
    envelope.ok = false;
    envelope.command = std::move(command);
    envelope.error = CLIError{"internal", std::move(code), std::move(message), std::move(hint), std::nullopt};
    envelope.warnings = std::vector<CLIWarning>{};
    return envelope;
}

// Wraps a finished envelope as a task, so runCommand can answer at once without being a coroutine
// itself. The envelope is taken by value because the frame must own it.
QCoro::Task<Envelope> Envelopes::ready(Envelope envelope) { co_return envelope; }

Envelope Envelopes::noEnvelope(const std::vector<std::string>& words, const std::vector<std::string>& full,
                               const std::string& err, int status) {
    const auto lines = nonEmptyLines(err);
    std::string message;
    // The last line of the error text becomes the message: "loading" followed by "no such host"
    // gives "no such host". With no text, status 3 gives "exit 3".
    if (!lines.empty()) {
        message = std::string(lines.back());
    } else if (status == 0) {
        // It ended well and said nothing we could read: "exit 0" would read as success.
        message = std::string(unreadableReply);
    } else {
        message = "exit " + std::to_string(status);
    }
    return failure(CLIArgs::command(words), "internal", std::move(message), "tolvane " + Shell::join(full));
}

std::optional<Envelope> CLIArgs::envelope(std::string_view out) {
    const auto lines = nonEmptyLines(out);
    // Searched from the end, so the last envelope wins and other lines may come before or after
    // it. An object without an ok value, such as {"n":1}, is passed over.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // Cheap reject before the decoder: only an object can be an envelope.
        if (it->find('{') == std::string_view::npos) continue;
        auto envelope = parseJSON<Envelope>(*it);
        if (envelope && envelope->ok.has_value()) return envelope;
    }
    return std::nullopt;
}

// ---- CommandLine ----

CommandLine::CommandLine(std::initializer_list<std::string_view> fixed) {
    for (auto word : fixed) words_.emplace_back(word);
}

CommandLine& CommandLine::add(std::string_view fixed) {
    words_.emplace_back(fixed);
    return *this;
}

CommandLine& CommandLine::positional(std::string_view word, std::string_view kind) {
    // Only the first refusal is kept, and it surfaces in words(), not here, so a chain of calls
    // needs no checks between. After name("-a").value("-b") the message quotes "-a" and calls it a
    // name.
    if (word.starts_with("-") && !refused_) {
        refused_ = std::string(word);
        refusedKind_ = kind;
    }
    words_.emplace_back(word);
    return *this;
}

CommandLine& CommandLine::name(std::string_view word) { return positional(word, "name"); }

CommandLine& CommandLine::value(std::string_view word) { return positional(word, "value"); }

CommandLine& CommandLine::option(std::string_view option, std::string_view value) {
    // A value with a leading dash would look like an option of its own, so it is joined: "--count"
    // with "-5" gives "--count=-5", with "5" two words.
    if (value.starts_with("-")) {
        words_.push_back(std::string(option) + "=" + std::string(value));
    } else {
        words_.emplace_back(option);
        words_.emplace_back(value);
    }
    return *this;
}

CommandLine& CommandLine::rest(const std::vector<std::string>& words) {
    // Words after "--" are by convention no longer read as options, so these are not checked. Call
    // it last, since whatever is added later also falls behind the marker.
    words_.emplace_back("--");
    words_.insert(words_.end(), words.begin(), words.end());
    return *this;
}

std::expected<std::vector<std::string>, Envelope> CommandLine::words() const {
    if (refused_) {
        return std::unexpected(Envelopes::failure(
            CLIArgs::command(words_), std::string(Envelopes::refusedNameCode),
            "refused \"" + *refused_ + "\": a " + std::string(refusedKind_) + " must not begin with \"-\"",
            "The backend would read it as an option, so it is never sent."));
    }
    return words_;
}

// ---- CLI ----

QCoro::Task<Envelope> CLI::runCommand(std::vector<std::string> words, std::optional<std::string> host,
                                      std::optional<double> timeout) {
    if (!path_) {
        return Envelopes::ready(Envelopes::failure(CLIArgs::command(words), "cli_missing", std::string(missingMessage),
                                                   "install it, then Check again"));
    }
    return runTool(*path_, gate_, std::move(words), std::move(host), timeout);
}

QCoro::Task<Envelope> CLI::runCommandInput(std::vector<std::string> words, std::optional<std::string> host,
                                           std::string input) {
    if (!path_) {
        return Envelopes::ready(Envelopes::failure(std::nullopt, "cli_missing", std::string(missingMessage)));
    }
    return runToolInput(*path_, gate_, std::move(words), std::move(host), std::move(input));
}

Envelope CLI::spawnCommandDetached(const std::vector<std::string>& words, const std::optional<std::string>& host,
                                   const std::string& log) {
    if (!path_) return Envelopes::failure(std::nullopt, "cli_missing", std::string(missingMessage));

    // A failure to make the folder is ignored because the open below then fails and is reported.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(log).parent_path(), ignored);
    // The log may hold agent output: readable by its owner only.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return Envelopes::failure(std::nullopt, "internal", "can't write " + log);

    Shell::ignoreSigpipe();
    ChildProcess::Spawn spawn{
        *path_, CLIArgs::full(words, host), CLIArgs::environment(processEnvironment()), -1, fd, fd, false};
    // The descriptor is closed before the result is looked at, so neither outcome leaves it open
    // here.
    auto started = ChildProcess::start(spawn);
    ::close(fd);
    if (!started) {
        return Envelopes::failure(std::nullopt, "internal", ChildProcess::describe(started.error()));
    }
    // Nobody waits for the command, but its exit must still be collected.
    ChildProcess::reapInBackground(*started);

    Envelope envelope;
    envelope.schema = std::string(protocolSchema);
    // Says only that the command has started; how it ends is not known here, so the log's path
    // goes back in the data.
    envelope.ok = true;
    envelope.command = CLIArgs::command(words);
    envelope.data = JSONValue::object({{"log", JSONValue::string(log)}});
    envelope.warnings = std::vector<CLIWarning>{};
    return envelope;
}

}  // namespace tolvane
