/*
 * Tests the pieces of start-up one at a time, with the environment, the file system and the system
 * limits replaced by lambdas or a fake. Nothing here touches the real process state, so the cases
 * can ask for limits and paths the machine does not have. Where a function can both find nothing
 * and fail, the tests keep the two results apart.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "apprt/GlobalState.h"

using namespace quorrel::apprt;

TEST(GlobalState, CommandLineActions) {
    struct Case {
        std::vector<std::string_view> args;
        std::expected<std::optional<CliAction>, InitError> want;
    };
    // The first argument is the program name. Two actions are an error even when one is spelled as
    // a flag, and -e ends the scan: after it +help is not seen, and +ssh before it stands although
    // +bogus follows.
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{"prog", "--font-size=3"}, std::nullopt},
        {{"prog", "-h"}, CliAction::help},
        {{"prog", "--version"}, CliAction::version},
        {{"prog", "+list-fonts"}, CliAction::list_fonts},
        {{"prog", "+toggle-quick-terminal"}, CliAction::toggle_quick_terminal},
        {{"prog", "+nope"}, std::unexpected(InitError::InvalidAction)},
        {{"prog", "+help", "--version"}, std::unexpected(InitError::MultipleActions)},
        {{"prog", "-e", "+help", "--version"}, std::nullopt},
        {{"prog", "+ssh", "-e", "+bogus"}, CliAction::ssh},
    };
    for (const auto& c : cases) EXPECT_EQ(findCliAction(c.args), c.want) << (c.args.size() > 1 ? c.args[1] : "");
}

TEST(GlobalState, TemporaryDirectory) {
    std::map<std::string_view, std::string_view> env;
    // Looks in the map at the time of each call, so the entries added below take effect without a
    // new lambda.
    auto get = [&](std::string_view n) -> std::optional<std::string_view> {
        auto it = env.find(n);
        return it == env.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(tmpDir(get), "/tmp");
    env["TMP"] = "/scratch/";
    EXPECT_EQ(tmpDir(get), "/scratch");
    // TMP is still set, so this also shows that TMPDIR wins; both trailing slashes go.
    env["TMPDIR"] = "/var/run/tmp//";
    EXPECT_EQ(tmpDir(get), "/var/run/tmp");
}

namespace {

// A system that accepts soft limits up to `ceiling` and records every attempt.
struct FakeLimits {
    std::uint64_t soft, hard, ceiling;
    // When false, get still fills in the numbers but reports failure, so a caller that ignores the
    // result would go on with them.
    bool readable = true;
    std::vector<std::uint64_t> tries;
    // The lambdas hold a pointer to this object, so it must stay in place while the operations are
    // in use.
    FileLimitOps ops() {
        return {
            .get =
                [this](std::uint64_t& s, std::uint64_t& h) {
                    s = soft;
                    h = hard;
                    return readable;
                },
            .set =
                [this](std::uint64_t s, std::uint64_t) {
                    tries.push_back(s);
                    // A refused attempt is recorded but leaves the soft limit as it was, like a
                    // failed system call.
                    if (s > ceiling) return false;
                    soft = s;
                    return true;
                },
        };
    }
};

}  // namespace

TEST(GlobalState, FileLimitRaisedToTheFiniteHardLimitAtOnce) {
    FakeLimits f{.soft = 256, .hard = 4096, .ceiling = 4096};
    EXPECT_TRUE(raiseFileLimit(f.ops()));
    EXPECT_EQ(f.soft, 4096u);
    // A finite hard limit can be requested directly, so one attempt is enough and no search may
    // run.
    EXPECT_EQ(f.tries.size(), 1u);
}

TEST(GlobalState, FileLimitSearchesBelowAnInfiniteHardLimit) {
    // The ceiling is one below a power of two on purpose. Doubling from 256 gets 262144 accepted
    // and 524288 refused, so only a search between the two ends at 524287.
    FakeLimits f{.soft = 256, .hard = FileLimitOps::infinity, .ceiling = 524287};
    EXPECT_TRUE(raiseFileLimit(f.ops()));
    EXPECT_EQ(f.soft, 524287u);  // the largest accepted value stays in force
}

TEST(GlobalState, FileLimitLeftAloneOrUnreadable) {
    FakeLimits at{.soft = 1024, .hard = 1024, .ceiling = 1 << 20};
    EXPECT_TRUE(raiseFileLimit(at.ops()));
    // The soft limit already equals the hard one, so success is reported without setting anything.
    EXPECT_TRUE(at.tries.empty());
    FakeLimits unreadable{.soft = 1, .hard = 2, .ceiling = 2, .readable = false};
    EXPECT_FALSE(raiseFileLimit(unreadable.ops()));
}

TEST(GlobalState, ResourcesDirectory) {
    // Only terminfo entries exist here. They mark the place, and the result is the quorrel
    // directory beside terminfo, which is itself not in the set.
    std::set<std::string> files = {
        "/Apps/Term.app/Contents/Resources/terminfo/78/xterm-quorrel",
        "/usr/share/terminfo/78/xterm-quorrel",
    };
    auto exists = [&](const std::string& p) { return files.contains(p); };
    // A configured directory is taken as given, ahead of the bundle that would also be found.
    EXPECT_EQ(findResourcesDir("/custom", "/Apps/Term.app/Contents/MacOS", exists), "/custom");
    EXPECT_EQ(findResourcesDir("", "/Apps/Term.app/Contents/MacOS", exists),
              "/Apps/Term.app/Contents/Resources/quorrel");  // empty counts as unset
    EXPECT_EQ(findResourcesDir(std::nullopt, "/usr/bin", exists), "/usr/share/quorrel");
    EXPECT_EQ(findResourcesDir(std::nullopt, "/home/me/bin", exists), std::nullopt);
    // A path too long to handle is an error, not the empty result of a search that found nothing.
    EXPECT_EQ(findResourcesDir(std::nullopt, "/" + std::string(5000, 'a'), exists),
              std::unexpected(InitError::NoSpaceLeft));
}
