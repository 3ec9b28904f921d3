// Where the terminal core finds its resources: the app's share/tolvane folder, whose "terminal"
// folder is the core's resources directory and whose "terminfo" tree holds xterm-quorrel.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel::view::QuorrelRuntimeResources {

// <folder of the executable>/../share/tolvane, links resolved; empty when there is none.
std::filesystem::path bundleRoot();
// root/terminal and root/terminfo, when they are folders.
std::optional<std::filesystem::path> directory(const std::filesystem::path& root = bundleRoot());
std::optional<std::filesystem::path> terminfoDirectory(const std::filesystem::path& root = bundleRoot());

// Points QUORREL_RESOURCES_DIR at directory(root), replacing any value already set; leaves the
// variable alone when there is no such folder. Runs before the core first reads it.
void configureEnvironment(const std::filesystem::path& root = bundleRoot());

// Whether a terminfo tree holds `name`, in Linux's layout (x/name) or the hexadecimal one the
// core looks for (78/name).
bool holdsEntry(const std::filesystem::path& tree, std::string_view name);
// The trees a child of the core searches: the one beside `resourcesDir` (the core hands it on
// as TERMINFO), then the user's and the system's.
std::vector<std::filesystem::path> childTerminfoTrees(const std::optional<std::string>& resourcesDir);
// `preferred` when one of `trees` describes it, else xterm-256color, which every system does.
std::string childTerm(std::string_view preferred, const std::vector<std::filesystem::path>& trees);

}  // namespace quorrel::view::QuorrelRuntimeResources
