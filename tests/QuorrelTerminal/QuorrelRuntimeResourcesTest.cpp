// The core's resources: the first controller points the core at the app's bundled folder, a
// child of the core is given a TERM its terminfo describes, and the build tree carries both.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "QuorrelTerminal/QuorrelRuntimeResources.h"
#include "termio/Exec.h"

namespace quorrel::view {
namespace {

namespace fs = std::filesystem;
namespace resources = QuorrelRuntimeResources;

// Keeps QUORREL_RESOURCES_DIR as it was around a test.
struct ResourcesVariable {
    // Stays empty when the variable was unset, which lets the destructor tell that apart from a
    // variable set to an empty value.
    std::optional<std::string> saved;
    ResourcesVariable() {
        if (const char* v = std::getenv("QUORREL_RESOURCES_DIR")) saved = v;
    }
    // Runs on an early return from a failed ASSERT as well, so a value set by one test does not
    // leak into the next.
    ~ResourcesVariable() {
        if (saved) ::setenv("QUORREL_RESOURCES_DIR", saved->c_str(), 1);
        else ::unsetenv("QUORREL_RESOURCES_DIR");
    }
    static std::string now() {
        // getenv gives null for an unset variable, and a std::string must not be built from null,
        // so a marker stands in for it.
        const char* v = std::getenv("QUORREL_RESOURCES_DIR");
        return v ? v : "<unset>";
    }
};

void touchEntry(const fs::path& file) {
    // ofstream creates the file but no missing folders, so the parents have to exist first.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "entry";
}

TEST(QuorrelRuntimeResources, TheBundledTerminalFolderReplacesAnyEarlierValue) {
    ResourcesVariable keep;
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "terminal");
    struct Case {
        const char* name;
        fs::path root;
        std::string expected;
    };
    // The second case passes the terminal folder itself as the root; it has no terminal folder
    // inside, so the earlier value stays, as it does for an empty root.
    const Case cases[] = {
        {"bundled folder", root, (root / "terminal").string()},
        {"no terminal folder", root / "terminal", "/operator/choice"},
        {"no bundle", fs::path(), "/operator/choice"},
    };
    for (const Case& c : cases) {
        ::setenv("QUORREL_RESOURCES_DIR", "/operator/choice", 1);
        // The variable is set afresh before each call; otherwise the path written by the first
        // case would still be there for the cases that expect no change.
        resources::configureEnvironment(c.root);
        EXPECT_EQ(ResourcesVariable::now(), c.expected) << c.name;
    }
}

TEST(QuorrelRuntimeResources, TheChildsTermIsOneItsTerminfoDescribes) {
    QTemporaryDir dir;
    const fs::path base = dir.path().toStdString();
    // Terminfo files an entry under its first character, written either as the letter or as its
    // hexadecimal code. For xterm-quorrel that is x or 78, since x is 0x78.
    touchEntry(base / "linux/x/xterm-quorrel");
    touchEntry(base / "hex/78/xterm-quorrel");
    touchEntry(base / "other/x/xterm-other");
    fs::create_directories(base / "folder/x/xterm-quorrel");  // a folder, not an entry
    struct Case {
        const char* name;
        std::vector<fs::path> trees;
        std::string expected;
    };
    // The wanted name is returned only if some tree holds it as a file, wherever that tree stands
    // in the list; missing trees are passed over. In the remaining cases the result is
    // xterm-256color.
    const Case cases[] = {
        {"Linux layout", {base / "linux"}, "xterm-quorrel"},
        {"hexadecimal layout", {base / "hex"}, "xterm-quorrel"},
        {"found in a later tree", {base / "other", base / "missing", base / "linux"}, "xterm-quorrel"},
        {"another entry only", {base / "other"}, "xterm-256color"},
        {"a folder of that name", {base / "folder"}, "xterm-256color"},
        {"no tree", {}, "xterm-256color"},
        {"empty tree path", {fs::path()}, "xterm-256color"},
    };
    for (const Case& c : cases) EXPECT_EQ(resources::childTerm("xterm-quorrel", c.trees), c.expected) << c.name;
    // A name that contains a path, or no name at all, gets the fallback even though the tree given
    // does hold the entry.
    EXPECT_EQ(resources::childTerm("../x/xterm-quorrel", {base / "linux"}), "xterm-256color");
    EXPECT_EQ(resources::childTerm("", {base / "linux"}), "xterm-256color");
}

TEST(QuorrelRuntimeResources, TheChildSearchesTheTreeBesideTheResourcesFirst) {
    struct Case {
        std::optional<std::string> resourcesDir;
        std::optional<std::string> first;
    };
    // The first tree is the resource folder's sibling, so the last component is replaced by
    // terminfo. Trailing slashes do not count as a component, and a bare terminal, having no
    // parent, yields /terminfo.
    const Case cases[] = {
        {"/opt/app/share/tolvane/terminal", "/opt/app/share/tolvane/terminfo"},
        {"/opt/app/share/tolvane/terminal//", "/opt/app/share/tolvane/terminfo"},
        {"terminal", "/terminfo"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto trees = resources::childTerminfoTrees(c.resourcesDir);
        ASSERT_FALSE(trees.empty());
        // The last tree is itself named terminfo, so the else branch also requires at least one
        // other tree ahead of it when there is no resource folder.
        if (c.first) EXPECT_EQ(trees.front(), fs::path(*c.first)) << *c.resourcesDir;
        else EXPECT_NE(trees.front().filename(), "terminfo") << c.resourcesDir.value_or("<none>");
        EXPECT_EQ(trees.back(), fs::path("/usr/share/terminfo"));
    }
}

// Whether infocmp finds `term` for a child with that environment; nothing without infocmp.
std::optional<bool> terminfoDescribes(const std::string& term, const std::optional<std::string>& terminfo) {
    // nullopt keeps "could not be checked" apart from "not found", so callers can accept the first
    // and fail on the second.
    if (std::system("command -v infocmp >/dev/null 2>&1") != 0) return std::nullopt;
    // A TERMINFO inherited from the test's own environment is dropped first; otherwise the lookup
    // without one would not show what the system alone describes.
    std::string command = "env -u TERMINFO ";
    if (terminfo) command += "TERMINFO='" + *terminfo + "' ";
    return std::system((command + "infocmp '" + term + "' >/dev/null 2>&1").c_str()) == 0;
}

std::string childVariable(const Exec& e, std::string_view name) {
    // The marker lets a test compare for an absent variable and tell it from one that is set but
    // empty.
    const auto v = e.env->get(name);
    return v ? std::string(*v) : std::string("<absent>");
}

// The exec options a terminal of the app hands the core: TERM among the surface's variables.
ExecOptions attachOptions(std::optional<std::string> resourcesDir) {
    ExecOptions o;
    o.integrationMode = 0;
    o.executablePath = "/opt/app/bin/Tolvane";
    // TERM has to be worked out before the next line moves resourcesDir away; in the other order
    // the trees would be computed from a moved-from string.
    o.envOverride = {{"TERM", resources::childTerm("xterm-quorrel", resources::childTerminfoTrees(resourcesDir))}};
    o.resourcesDir = std::move(resourcesDir);
    return o;
}

TEST(QuorrelRuntimeResources, TheBuildTreeGivesAChildTheEntry) {
    const fs::path root = TOLVANE_BUNDLE_DIR;
    const auto terminal = resources::directory(root);
    const auto terminfo = resources::terminfoDirectory(root);
    // Skips only when the terminfo folder is missing and there is no tic to compile it. With tic
    // installed, a missing folder fails at the assertion below.
    if (!terminfo && std::system("command -v tic >/dev/null 2>&1") != 0) GTEST_SKIP() << "built without tic";
    ASSERT_TRUE(terminal && terminfo) << root << " lacks the terminal or terminfo folder";
    EXPECT_TRUE(fs::is_regular_file(*terminal / "shell-integration/bash/quorrel.bash"));
    // The entry is expected under both folder names, the letter and the hexadecimal code, so that
    // either style of lookup finds it.
    EXPECT_TRUE(fs::is_regular_file(*terminfo / "x/xterm-quorrel"));
    EXPECT_TRUE(fs::is_regular_file(*terminfo / "78/xterm-quorrel"));

    auto exec = Exec::init(attachOptions(terminal->string()));
    ASSERT_TRUE(exec);
    EXPECT_EQ(childVariable(*exec, "TERM"), "xterm-quorrel");
    EXPECT_EQ(childVariable(*exec, "TERMINFO"), terminfo->string());
    // Compared with a definite false: without infocmp the result is nullopt and the check passes,
    // and only an entry that was looked for and not found fails it.
    EXPECT_NE(terminfoDescribes("xterm-quorrel", childVariable(*exec, "TERMINFO")), std::optional(false));
}

TEST(QuorrelRuntimeResources, WithoutResourcesTheChildRunsUnderATypeTheSystemDescribes) {
    auto exec = Exec::init(attachOptions(std::nullopt));
    ASSERT_TRUE(exec);
    // With no resource folder the child gets no TERMINFO, so its TERM has to be one that the
    // system's own trees describe.
    EXPECT_EQ(childVariable(*exec, "TERMINFO"), "<absent>");
    const std::string term = childVariable(*exec, "TERM");
    EXPECT_NE(terminfoDescribes(term, std::nullopt), std::optional(false)) << term;
}

}  // namespace
}  // namespace quorrel::view
