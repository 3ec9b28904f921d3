#pragma once

#include <QCoroTask>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Bridge/ActionGate.h"
#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Model/Envelope.h"

namespace tolvane {

// Builds the words of one backend command. Fixed words come from our own code; a word
// taken from outside (a unit, pane, host, lane or provider name, an id) goes in through
// `name`, which refuses a word that the tool would read as an option.
class CommandLine {
public:
    CommandLine(std::initializer_list<std::string_view> fixed);

    // Words of our own: command words, flags, option names.
    CommandLine& add(std::string_view fixed);
    // A positional word from outside input. One that begins with "-" fails the line.
    CommandLine& name(std::string_view word);
    // A positional value from outside input (a number, a share, a setting): refused as `name`
    // is, and the refusal calls it a value.
    CommandLine& value(std::string_view word);
    // An option and its value; a value that begins with "-" is joined with "=", so it can
    // never be read as an option of its own.
    CommandLine& option(std::string_view option, std::string_view value);
    // "--" and then `words` untouched: the tool reads none of them as options.
    CommandLine& rest(const std::vector<std::string>& words);

    // The words, or the failure envelope naming the refused word.
    std::expected<std::vector<std::string>, Envelope> words() const;

private:
    CommandLine& positional(std::string_view word, std::string_view kind);

    std::vector<std::string> words_;
    std::optional<std::string> refused_;
    std::string_view refusedKind_;
};

// The door to the backend tool for every ordinary command. Every outcome is an Envelope.
class CLIRunner {
public:
    virtual ~CLIRunner() = default;

    // The executable that is run; absent when no backend tool was found.
    virtual std::optional<std::string> path() const = 0;

    // Runs one command and waits for its envelope. No limit: the command's default limit.
    QCoro::Task<Envelope> run(std::vector<std::string> words, std::optional<std::string> host = std::nullopt,
                              std::optional<double> timeout = std::nullopt) {
        return runCommand(std::move(words), std::move(host), timeout);
    }
    // The same with `input` on the tool's standard input (secrets travel this way).
    QCoro::Task<Envelope> runInput(std::vector<std::string> words, std::optional<std::string> host, std::string input) {
        return runCommandInput(std::move(words), std::move(host), std::move(input));
    }
    // Starts a command that outlives the call, its output going to `log`; returns at once.
    Envelope spawnDetached(const std::vector<std::string>& words, const std::optional<std::string>& host,
                           const std::string& log) {
        return spawnCommandDetached(words, host, log);
    }

protected:
    virtual QCoro::Task<Envelope> runCommand(std::vector<std::string> words, std::optional<std::string> host,
                                             std::optional<double> timeout) = 0;
    virtual QCoro::Task<Envelope> runCommandInput(std::vector<std::string> words, std::optional<std::string> host,
                                                  std::string input) = 0;
    virtual Envelope spawnCommandDetached(const std::vector<std::string>& words, const std::optional<std::string>& host,
                                          const std::string& log) = 0;
};

// Runs the real tool as a child process, at most four at a time through its gate.
class CLI final : public CLIRunner {
public:
    explicit CLI(std::optional<std::string> path, std::shared_ptr<ActionGate> gate = std::make_shared<ActionGate>())
        : path_(std::move(path)), gate_(std::move(gate)) {}

    std::optional<std::string> path() const override { return path_; }
    const std::shared_ptr<ActionGate>& gate() const { return gate_; }

protected:
    QCoro::Task<Envelope> runCommand(std::vector<std::string> words, std::optional<std::string> host,
                                     std::optional<double> timeout) override;
    QCoro::Task<Envelope> runCommandInput(std::vector<std::string> words, std::optional<std::string> host,
                                          std::string input) override;
    Envelope spawnCommandDetached(const std::vector<std::string>& words, const std::optional<std::string>& host,
                                  const std::string& log) override;

private:
    const std::optional<std::string> path_;
    const std::shared_ptr<ActionGate> gate_;
};

// Envelopes the application makes up itself.
namespace Envelopes {
// The code of a command line refused for a name that would read as an option.
inline constexpr std::string_view refusedNameCode = "refused_name";
// A refused name: sending it again cannot help.
bool refusedName(const std::optional<Envelope>& envelope);
// A failure of kind "internal".
Envelope failure(std::optional<std::string> command, std::string code, std::string message,
                 std::optional<std::string> hint = std::nullopt);
// `command` of a run that ended without a readable envelope: the last line of standard
// error (else "exit N", or for a clean exit "the backend's reply could not be read") and the
// copyable command line.
Envelope noEnvelope(const std::vector<std::string>& words, const std::vector<std::string>& full, const std::string& err,
                    int status);
// A task that is done at once with `envelope`.
QCoro::Task<Envelope> ready(Envelope envelope);
}  // namespace Envelopes

}  // namespace tolvane
