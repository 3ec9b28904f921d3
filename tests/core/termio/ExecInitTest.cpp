/*
 * Checks how a child's command line and environment are prepared before it is started. Exec::init
 * is given options with fixed paths, and its resulting variables and argument list are inspected;
 * setupShellIntegration is also called directly, with an EnvMap it edits in place. A temporary
 * resources directory supplies the integration files, because their presence decides whether a
 * shell is integrated. The last test covers the word splitting of command strings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "TermioTestSupport.h"
#include "termio/ShellIntegration.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;

namespace fs = std::filesystem;

// A resources directory with the integration files in place.
struct Resources {
    fs::path root;
    Resources() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/termio-res-XXXXXX";
        // The root sits one level below the temporary directory because paths such as TERMINFO are
        // formed beside it; that parent then belongs to this object alone.
        root = fs::path(::mkdtemp(tmpl)) / "resources";
        fs::create_directories(root / "shell-integration/bash");
        fs::create_directories(root / "shell-integration/zsh");
        // The unnamed stream closes the file at the end of the statement, so it is complete before
        // any test looks for it.
        std::ofstream(root / "shell-integration/bash/quorrel.bash") << "# test\n";
    }
    // Removes the parent, the directory mkdtemp made, and the resources with it.
    ~Resources() { fs::remove_all(root.parent_path()); }
    std::string dir() const { return root.string(); }
};

// Fixed values keep the results independent of the machine: "/opt/q/bin" in the expected PATH
// comes from executablePath, and the environment starts without a PATH unless a case puts one in.
ExecOptions options(std::optional<std::string> resources = std::nullopt) {
    ExecOptions o;
    o.resourcesDir = std::move(resources);
    o.executablePath = "/opt/q/bin/quorrel";
    o.processHome = "/home/u";
    o.integrationMode = 0;
    return o;
}

// The marker tells an absent variable from one that is present but empty.
std::string var(const Exec& e, std::string_view name) {
    auto v = e.env->get(name);
    return v ? std::string(*v) : std::string("<absent>");
}

TEST(ExecInit, EnvironmentRules) {
    Resources r;
    const std::string R = r.dir();
    struct Case {
        const char* name;
        // Changes the defaults just before init, so each case states only what differs.
        std::function<void(ExecOptions&)> setup;
        std::string variable;
        std::string expected;
    };
    // The path rows show the joining rules. A directory already in PATH is not added again, but
    // "/opt/q/bin/" with its slash counts as different and "/opt/q/bin" is appended. An absent
    // MANPATH gives a leading colon, where an absent PATH gives none. A bare "res" has an empty
    // parent, so TERMINFO becomes "/terminfo".
    const Case cases[] = {
        {"no resources: fallback TERM",
         [](ExecOptions& o) {
             o.resourcesDir.reset();
             o.term = "other";
         },
         "TERM", "xterm-256color"},
        {"TERM as configured", [](ExecOptions& o) { o.term = "xterm-256color"; }, "TERM", "xterm-256color"},
        {"TERMINFO beside resources", [](ExecOptions&) {}, "TERMINFO", r.root.parent_path().string() + "/terminfo"},
        {"bare resources name", [](ExecOptions& o) { o.resourcesDir = "res"; }, "TERMINFO", "/terminfo"},
        {"absent PATH", [](ExecOptions&) {}, "PATH", "/opt/q/bin"},
        {"PATH holding B", [](ExecOptions& o) { o.env.put("PATH", "/x:/opt/q/bin:/y"); }, "PATH", "/x:/opt/q/bin:/y"},
        {"PATH with B/", [](ExecOptions& o) { o.env.put("PATH", "/opt/q/bin/"); }, "PATH", "/opt/q/bin/:/opt/q/bin"},
        {"absent MANPATH", [](ExecOptions&) {}, "MANPATH", ":" + R + "/../man"},
        {"empty XDG_DATA_DIRS", [](ExecOptions& o) { o.env.put("XDG_DATA_DIRS", ""); }, "XDG_DATA_DIRS", R + "/.."},
        {"absent XDG_DATA_DIRS", [](ExecOptions&) {}, "XDG_DATA_DIRS", "/usr/local/share:/usr/share:" + R + "/.."},
        {"override wins",
         [](ExecOptions& o) {
             o.envOverride = {{"TERM", "mine"}};
         },
         "TERM", "mine"},
        {"PWD from working directory",
         [](ExecOptions& o) {
             o.envOverride = {{"PWD", "/nope"}};
             o.workingDirectory = "/tmp";
         },
         "PWD", "/tmp"},
        {"features even with integration off", [](ExecOptions&) {}, "QUORREL_SHELL_FEATURES",
         "cursor:blink,path,title"},
        {"no features", [](ExecOptions& o) { o.integrationFeatures = 0; }, "QUORREL_SHELL_FEATURES", "<absent>"},
        {"VTE_VERSION removed", [](ExecOptions& o) { o.env.put("VTE_VERSION", "1"); }, "VTE_VERSION", "<absent>"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since init takes the options by move and the setup of one case
        // must not reach the next.
        ExecOptions o = options(R);
        c.setup(o);
        auto e = Exec::init(std::move(o));
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(var(*e, c.variable), c.expected) << c.name;
    }
}

TEST(ExecInit, ArgumentListsRunWithoutALoginWrapper) {
    auto sh = Exec::init(options());
    ASSERT_TRUE(sh);
    // With no command configured the shell falls back to "sh", run through /bin/sh -c.
    EXPECT_THAT(sh->argv, ElementsAre("/bin/sh", "-c", "sh"));
    ExecOptions o = options();
    // A direct command is passed on word for word: the space and "$x;y" reach the program without
    // a shell reading them.
    o.command = Command::direct({"prog", "an arg", "$x;y"});
    auto direct = Exec::init(std::move(o));
    ASSERT_TRUE(direct);
    EXPECT_THAT(direct->argv, ElementsAre("prog", "an arg", "$x;y"));
}

// Stands in for the account database: one entry whose home is "/home/pw".
int passwdWithHome(uid_t uid, struct ::passwd* pw, char*, std::size_t, struct ::passwd** result) {
    // Static, since pw_dir still points here after the return, and an array because pw_dir is a
    // pointer to non-const char.
    static char home[] = "/home/pw";
    *pw = {};
    pw->pw_uid = uid;
    pw->pw_dir = home;
    *result = pw;
    return 0;
}
// Success with a null result is how getpwuid_r reports that there is no such user, as opposed to a
// failed lookup.
int passwdWithoutEntry(uid_t, struct ::passwd*, char*, std::size_t, struct ::passwd** result) {
    *result = nullptr;
    return 0;
}

TEST(ExecInit, BashHistoryFollowsHomeElseTheAccountDatabase) {
    Resources r;
    struct Case {
        const char* home;  // the process's HOME; null: unset
        passwd::Lookup lookup;
        std::string histfile;
    };
    // A non-empty HOME wins over the account entry; an empty one counts as unset. With neither
    // source HISTFILE is left out.
    const Case cases[] = {
        {"/home/env", &passwdWithHome, "/home/env/.bash_history"},
        {nullptr, &passwdWithHome, "/home/pw/.bash_history"},
        {"", &passwdWithHome, "/home/pw/.bash_history"},
        {nullptr, &passwdWithoutEntry, "<absent>"},
    };
    // Puts HOME back on each way out, including the early return of a failed ASSERT, so later
    // tests in the process see the old value.
    struct RestoreHome {
        // Copied into a string, as the pointer from getenv may no longer hold the old value after
        // setenv.
        std::optional<std::string> saved =
            std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
        ~RestoreHome() {
            if (saved) ::setenv("HOME", saved->c_str(), 1);
            else ::unsetenv("HOME");
        }
    } restore;
    for (const Case& c : cases) {
        if (c.home) ::setenv("HOME", c.home, 1);
        else ::unsetenv("HOME");
        ExecOptions o = options(r.dir());
        // Drops the fixed "/home/u" so that the HOME set above, or the lookup, decides.
        o.processHome.reset();
        o.passwdLookup = c.lookup;
        o.integrationMode = 2;  // bash
        o.command = Command::shell("bash");
        auto e = Exec::init(std::move(o));
        ASSERT_TRUE(e) << (c.home ? c.home : "unset");
        EXPECT_EQ(var(*e, "HISTFILE"), c.histfile) << (c.home ? c.home : "unset");
    }
}

TEST(ShellIntegration, FeatureList) {
    using namespace shellFeature;
    // Names come out in alphabetical order whatever the order of the flags. The second argument
    // picks the cursor's suffix: false gives steady, none gives blink, and with no flags there is
    // no list at all.
    EXPECT_EQ(shellFeatureList(cursor | sudo | title | sshEnv | sshTerminfo | path, false),
              "cursor:steady,path,ssh-env,ssh-terminfo,sudo,title");
    EXPECT_EQ(shellFeatureList(cursor | title | path, std::nullopt), "cursor:blink,path,title");
    EXPECT_EQ(shellFeatureList(0, true), std::nullopt);
}

TEST(ShellIntegration, RecognisesAndRewritesTheShell) {
    Resources r;
    struct Case {
        Command command;
        // Names the shell outright, which integrates even "/bin/bash", a command that is left
        // alone when the shell has to be recognised.
        std::optional<Shell> forced;
        std::optional<std::string> line;  // none: no integration
        std::string inject = "1";
    };
    // --norc and --noprofile leave the command line and travel in the inject variable. A -c, alone
    // or inside "-ic", prevents integration, and so does a --posix already given. After "--" the
    // words are plain arguments and stay. An --rcfile with no value is dropped.
    const Case cases[] = {
        {Command::direct({"/x/bash", "-l"}), std::nullopt, "/x/bash --posix -l"},
        {Command::shell("bash --norc --noprofile"), std::nullopt, "bash --posix", "1 --norc --noprofile"},
        {Command::shell("bash -c 'echo'"), std::nullopt, std::nullopt},
        {Command::shell("bash -ic x"), std::nullopt, std::nullopt},
        {Command::shell("bash --posix"), std::nullopt, std::nullopt},
        {Command::shell("bash -- --norc"), std::nullopt, "bash --posix -- --norc"},
        {Command::shell("bash --rcfile"), std::nullopt, "bash --posix"},
        {Command::shell("/bin/bash"), std::nullopt, std::nullopt},
        {Command::shell("/bin/bash"), Shell::bash, "/bin/bash --posix"},
        {Command::shell("nushell"), std::nullopt, std::nullopt},
        {Command::shell("\"/my dir/bash\" -i"), std::nullopt, "'/my dir/bash' --posix -i"},
        // Arguments keep their bytes: each word is quoted for the shell.
        {Command::direct({"bash", "-l", "a b", "$(x);y"}), std::nullopt, "bash --posix -l 'a b' '$(x);y'"},
    };
    for (const Case& c : cases) {
        EnvMap env;
        auto res = setupShellIntegration(r.dir(), c.command, env, c.forced, "/home/u");
        ASSERT_TRUE(res);
        // Two levels: the outer result tells of an error, the inner optional whether integration
        // applies. Declining a shell is no error.
        ASSERT_EQ(res->has_value(), c.line.has_value()) << c.command.line;
        if (!c.line) continue;
        EXPECT_EQ((*res)->command.line, *c.line);
        EXPECT_EQ(std::string(env.get("QUORREL_BASH_INJECT").value_or("")), c.inject) << *c.line;
        // An interactive bash in posix mode reads the file named by ENV at startup, which is why
        // --posix and this variable go together.
        EXPECT_EQ(std::string(env.get("ENV").value_or("")), r.dir() + "/shell-integration/bash/quorrel.bash");
        EXPECT_EQ(std::string(env.get("HISTFILE").value_or("")), "/home/u/.bash_history");
    }
}

TEST(ShellIntegration, BashKeepsTheUsersEnvAndHistoryAndRcFile) {
    Resources r;
    EnvMap env;
    env.put("ENV", "/mine");
    env.put("HISTFILE", "/h");
    auto res = setupShellIntegration(r.dir(), Command::shell("bash --rcfile /rc"), env, std::nullopt, "/home/u");
    ASSERT_TRUE(res && *res);
    // The user's own ENV moves to a separate variable, because its place is taken by the
    // integration script. A HISTFILE already set is kept, and then nothing asks for it to be
    // unexported.
    EXPECT_EQ(env.get("QUORREL_BASH_ENV"), "/mine");
    EXPECT_EQ(env.get("QUORREL_BASH_RCFILE"), "/rc");
    EXPECT_EQ(env.get("HISTFILE"), "/h");
    EXPECT_FALSE(env.get("QUORREL_BASH_UNEXPORT_HISTFILE"));

    // Without the script: no integration, ENV as it was.
    fs::remove(r.root / "shell-integration/bash/quorrel.bash");
    // A new map, since the first one already had its ENV replaced.
    EnvMap env2;
    env2.put("ENV", "/mine");
    res = setupShellIntegration(r.dir(), Command::shell("bash"), env2, std::nullopt, "/home/u");
    ASSERT_TRUE(res);
    // A missing script means no integration, not an error, and the environment is left untouched.
    EXPECT_FALSE(*res);
    EXPECT_EQ(env2.get("ENV"), "/mine");
    EXPECT_FALSE(env2.get("QUORREL_BASH_ENV"));
}

TEST(ShellIntegration, ZshFishAndNushellThroughTheirDirectories) {
    Resources r;
    EnvMap env;
    env.put("ZDOTDIR", "/z");
    auto zsh = setupShellIntegration(r.dir(), Command::shell("zsh"), env, std::nullopt, std::nullopt);
    ASSERT_TRUE(zsh && *zsh);
    // zsh finds its startup files through ZDOTDIR, so the integration directory takes that place
    // and the user's value is kept beside it.
    EXPECT_EQ(env.get("ZDOTDIR"), r.dir() + "/shell-integration/zsh");
    EXPECT_EQ(env.get("QUORREL_ZSH_ZDOTDIR"), "/z");

    EnvMap fishEnv;
    auto fish = setupShellIntegration(r.dir(), Command::shell("/usr/bin/fish -l"), fishEnv, std::nullopt, std::nullopt);
    ASSERT_TRUE(fish && *fish);
    // fish needs no change to its command: it looks for configuration under XDG_DATA_DIRS, where
    // the integration directory is put first and the usual defaults follow because the variable
    // was absent.
    EXPECT_EQ((*fish)->command, Command::shell("/usr/bin/fish -l"));
    EXPECT_EQ(fishEnv.get("XDG_DATA_DIRS"), r.dir() + "/shell-integration:/usr/local/share:/usr/share");

    EnvMap nuEnv;
    auto nu = setupShellIntegration(r.dir(), Command::shell("nu x"), nuEnv, std::nullopt, std::nullopt);
    ASSERT_TRUE(nu && *nu);
    // The option goes directly after the program, so the user's arguments stay behind it.
    EXPECT_EQ((*nu)->command.line, "nu --execute 'use quorrel *' x");
    EXPECT_EQ((*nu)->shell, Shell::nushell);
}

TEST(ShellWords, SplitsLikeTheConfiguration) {
    EXPECT_THAT(shellWords("a  \"b c\"\td"), ElementsAre("a", "b c", "d"));
    EXPECT_THAT(shellWords(R"(x\"y \\"z w")"), ElementsAre("x\"y", "\\z w"));
    // Single quotes have no meaning here, unlike in a POSIX shell, so the space still splits and
    // the quotes stay in the words.
    EXPECT_THAT(shellWords("'a b'"), ElementsAre("'a", "b'"));
    EXPECT_TRUE(shellWords("   ").empty());
}

}  // namespace
}  // namespace quorrel::testing
