/*
 * Checks how the home and configuration directories are derived from an environment map, with the
 * account database as the fallback for a missing HOME. Most cases pass a hand-built EnvMap, so the
 * real environment does not affect them. The home directory is written into a buffer owned by the
 * caller, which sets a length limit that the configuration path inherits when it is built from
 * HOME.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "os/HomeDir.h"

using namespace quorrel;

namespace {

EnvMap envWith(std::initializer_list<std::pair<const char*, std::string>> vars) {
    EnvMap env;
    for (const auto& [k, v] : vars) env.put(k, v);
    return env;
}

// sub holds the path pieces to append, in order; leaving it out asks for the bare configuration
// directory.
std::expected<std::pmr::string, Error> config(const EnvMap& env, std::vector<std::string_view> sub = {}) {
    return xdg::configDir(std::pmr::get_default_resource(), env, sub);
}

}  // namespace

TEST(HomeDir, ConfigDirRules) {
    const std::vector<std::string_view> themes = {"quorrel", "themes"};
    // An empty HOME is taken literally and gives a relative path, but an empty XDG_CONFIG_HOME
    // counts as absent. Joining leaves a single slash: "/x/" and "/quorrel" give "/x/quorrel".
    // With nothing to append, "/x/" keeps its slash. Empty pieces are skipped.
    const struct {
        EnvMap env;
        std::vector<std::string_view> sub;
        std::string want;
    } cases[] = {
        {envWith({{"HOME", "/home/ann"}}), {}, "/home/ann/.config"},
        {envWith({{"HOME", "/home/ann"}}), themes, "/home/ann/.config/quorrel/themes"},
        {envWith({{"HOME", "/home/ann/"}}), {}, "/home/ann/.config"},
        {envWith({{"HOME", "/"}}), {}, "/.config"},
        {envWith({{"HOME", ""}}), {}, ".config"},
        {envWith({{"HOME", ""}}), themes, ".config/quorrel/themes"},
        {envWith({{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}}), {}, "/h/.config"},
        {envWith({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x/"}}), {}, "/x/"},
        {envWith({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x/"}}), {"/quorrel"}, "/x/quorrel"},
        {envWith({{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}}), {"/quorrel"}, "/x/quorrel"},
        {envWith({{"XDG_CONFIG_HOME", "/x"}}), themes, "/x/quorrel/themes"},
        {envWith({{"HOME", "/h"}}), {"", "themes"}, "/h/.config/themes"},
    };
    for (const auto& c : cases) {
        const auto got = config(c.env, c.sub);
        ASSERT_TRUE(got.has_value()) << c.want;
        EXPECT_EQ(std::string_view(*got), c.want);
    }
}

TEST(HomeDir, BufferLimit) {
    char buf[os::homeBufferSize];
    // One slash and 1023 letters make 1024 bytes, the longest path that fits; one more letter
    // gives BufferTooSmall.
    const std::string exact = "/" + std::string(1023, 'a');
    auto home = os::homeDir(envWith({{"HOME", exact}}), buf);
    ASSERT_TRUE(home.has_value());
    // The result has two layers: the outer one carries an error, the inner one says whether a home
    // directory was found.
    EXPECT_EQ(**home, exact);
    // The returned view points into buf, so it is valid no longer than the buffer.
    EXPECT_EQ(home->value().data(), buf);

    const std::string over = exact + "b";
    EXPECT_EQ(os::homeDir(envWith({{"HOME", over}}), buf).error(), Error::BufferTooSmall);
    EXPECT_EQ(config(envWith({{"HOME", over}})).error(), Error::BufferTooSmall);
    // XDG_CONFIG_HOME does not need the home directory at all.
    EXPECT_TRUE(config(envWith({{"HOME", over}, {"XDG_CONFIG_HOME", "/x"}})).has_value());
}

TEST(HomeDir, WithoutHomeTheAccountDatabaseAnswers) {
    passwd* pw = ::getpwuid(::getuid());
    if (!pw || !pw->pw_dir) GTEST_SKIP() << "no account entry for this user";
    char buf[os::homeBufferSize];
    // The map is empty even if the process has HOME set, which forces the account lookup.
    const auto home = os::homeDir(EnvMap{}, buf);
    ASSERT_TRUE(home.has_value());
    ASSERT_TRUE(home->has_value());
    EXPECT_EQ(**home, pw->pw_dir);
}

TEST(HomeDir, EnvMapFromProcess) {
    ::setenv("QUORREL_TEST_EQ", "a=b", 1);
    ::setenv("QUORREL_TEST_EMPTY", "", 1);
    // The map is filled from the environment as it stands at this call, so the variables have to
    // be set before it.
    const EnvMap env = EnvMap::fromProcess();
    // Just the first equals sign separates name from value. An empty value is kept and differs
    // from an absent name.
    EXPECT_EQ(env.get("QUORREL_TEST_EQ"), "a=b");
    EXPECT_EQ(env.get("QUORREL_TEST_EMPTY"), "");
    EXPECT_EQ(env.get("QUORREL_TEST_ABSENT"), std::nullopt);
}
