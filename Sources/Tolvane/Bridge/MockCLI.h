#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Bridge/CLI.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/JSONValue.h"

namespace tolvane {

// The folder of canned replies that mock mode and previews answer from.
namespace Fixtures {

// Members whose negative numbers are offsets from the moment of loading.
inline constexpr std::array<std::string_view, 16> timeKeys = {
    "observed_at", "resets_at",      "ts",      "since",    "created",      "started",   "closed",
    "changed_at",  "activity_since", "updated", "moved_at", "self_heal_at", "roster_at", "cooldown_until",
    "answered",    "delivered_at",
};

// TOLVANE_FIXTURES when set (even empty); else the first "Fixtures" (or "app/Fixtures")
// holding status.jsonl, looking up from the executable's folder, then from the working folder.
std::optional<std::filesystem::path> directory(const Environment& env);

// The search of `directory` from the given starting folders, each and its parents, seven
// folders in all per start.
std::optional<std::filesystem::path> find(const std::vector<std::filesystem::path>& starts);

// `value` with fixture times made absolute against `now` (seconds since 1970): a negative
// number under a time key becomes now + it, a "resets_at" within seven days either way too.
JSONValue relativize(const JSONValue& value, double now);

// The file of fixture `name` in `folder`. A name is always one file inside the folder:
// "/", "..", "%" and NUL are escaped, since names are built from command words.
std::filesystem::path file(const std::filesystem::path& folder, std::string_view name);

}  // namespace Fixtures

// Answers every command from the fixtures folder instead of running the tool; records calls.
class MockCLI final : public CLIRunner {
public:
    // What the preview harness changes and reads, under `lock`.
    struct State {
        std::vector<std::vector<std::string>> calls;  // full argument vectors, in call order
        std::string dialogFixture = "dialog";
        std::string searchFixture = "search";
        std::string transcriptFixture = "transcript";
        std::map<std::string, Envelope> chatResponses;  // by first command word
    };

    explicit MockCLI(std::optional<std::filesystem::path> fixtures, std::function<double()> now = {});

    std::optional<std::string> path() const override { return "/mock/tolvane"; }
    const std::optional<std::filesystem::path>& fixtures() const { return fixtures_; }

    // Runs `change` with the variable state, holding the lock.
    template <class F>
    decltype(auto) withState(F&& change) {
        std::lock_guard guard(lock_);
        return std::forward<F>(change)(state_);
    }
    std::vector<std::vector<std::string>> calls() {
        return withState([](State& s) { return s.calls; });
    }

    // The fixture names tried for `words`, in order, without ".json".
    static std::vector<std::string> fixtureNames(const std::vector<std::string>& words);

    // The reply for `words`, synchronously (what run answers).
    Envelope answer(const std::vector<std::string>& words, const std::optional<std::string>& host);

protected:
    QCoro::Task<Envelope> runCommand(std::vector<std::string> words, std::optional<std::string> host,
                                     std::optional<double> timeout) override;
    QCoro::Task<Envelope> runCommandInput(std::vector<std::string> words, std::optional<std::string> host,
                                          std::string input) override;
    Envelope spawnCommandDetached(const std::vector<std::string>& words, const std::optional<std::string>& host,
                                  const std::string& log) override;

private:
    Envelope reply(const std::vector<std::string>& words, std::optional<JSONValue> data) const;

    const std::optional<std::filesystem::path> fixtures_;
    const std::function<double()> now_;
    std::mutex lock_;
    State state_;
};

}  // namespace tolvane
