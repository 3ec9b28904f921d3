/*
 * Locates the terminal resources relative to the running executable and picks a TERM value that a
 * child can resolve. The folder lookups and configureEnvironment take a root such as bundleRoot
 * returns; childTerminfoTrees lists the trees that childTerm then searches. A failed lookup yields
 * an empty path or none.
 */
#include "QuorrelTerminal/QuorrelRuntimeResources.h"

#include <cstdlib>

namespace quorrel::view::QuorrelRuntimeResources {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> folder(const fs::path& root, const char* name) {
    if (root.empty()) return std::nullopt;
    std::error_code error;
    const fs::path path = root / name;
    return fs::is_directory(path, error) ? std::optional(path) : std::nullopt;
}

// The TERMINFO the core gives a child for a resources directory: its parent's "terminfo"
// (trailing slashes ignored; a bare name has the empty parent).
fs::path terminfoBeside(std::string_view resourcesDir) {
    while (!resourcesDir.empty() && resourcesDir.back() == '/') resourcesDir.remove_suffix(1);
    // "/opt/r/terminal/" gives "/opt/r/terminfo"; a bare "terminal" gives "/terminfo".
    const auto slash = resourcesDir.rfind('/');
    const std::string_view parent =
        slash == std::string_view::npos ? std::string_view() : resourcesDir.substr(0, slash);
    return fs::path(std::string(parent) + "/terminfo");
}

}  // namespace

// An executable at /opt/app/bin/tool gives /opt/app/share/tolvane. canonical fails on a missing
// folder, so the result is either an existing path or empty.
fs::path bundleRoot() {
    std::error_code error;
    const fs::path exe = fs::canonical("/proc/self/exe", error);
    if (error) return {};
    const fs::path root = fs::canonical(exe.parent_path().parent_path() / "share" / "tolvane", error);
    return error ? fs::path() : root;
}

std::optional<fs::path> directory(const fs::path& root) { return folder(root, "terminal"); }

std::optional<fs::path> terminfoDirectory(const fs::path& root) { return folder(root, "terminfo"); }

void configureEnvironment(const fs::path& root) {
    // Replaces a value already set, but leaves the environment alone when the folder is missing.
    if (auto dir = directory(root)) ::setenv("QUORREL_RESOURCES_DIR", dir->c_str(), 1);
}

// Entries are filed under their first character or its hex code: xterm in x or 78. A name with a
// slash is refused, as it would point outside that folder.
bool holdsEntry(const fs::path& tree, std::string_view name) {
    if (tree.empty() || name.empty() || name.find('/') != std::string_view::npos) return false;
    static constexpr char hex[] = "0123456789abcdef";
    // Unsigned, because a negative char would index before the hex table.
    const auto first = static_cast<unsigned char>(name.front());
    const std::string hexFolder{hex[first >> 4], hex[first & 15]};
    std::error_code error;
    for (const fs::path& leaf : {fs::path(std::string(1, name.front())), fs::path(hexFolder)})
        if (fs::is_regular_file(tree / leaf / name, error)) return true;
    return false;
}

std::vector<fs::path> childTerminfoTrees(const std::optional<std::string>& resourcesDir) {
    std::vector<fs::path> trees;
    if (resourcesDir && !resourcesDir->empty()) trees.push_back(terminfoBeside(*resourcesDir));
    if (const char* home = std::getenv("HOME"); home && *home) trees.push_back(fs::path(home) / ".terminfo");
    for (const char* system : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) trees.emplace_back(system);
    return trees;
}

// One tree holding the entry is enough, so the order of trees does not change the result.
std::string childTerm(std::string_view preferred, const std::vector<fs::path>& trees) {
    for (const fs::path& tree : trees)
        if (holdsEntry(tree, preferred)) return std::string(preferred);
    return "xterm-256color";
}

}  // namespace quorrel::view::QuorrelRuntimeResources
