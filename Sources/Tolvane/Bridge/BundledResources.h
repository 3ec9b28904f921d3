#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Tolvane/Bridge/Shell.h"

namespace tolvane {

// What the application knows about its own installed copy.
struct BundleInfo {
    std::optional<std::string> identifier;
    std::map<std::string, std::string> info;  // "CFBundleShortVersionString", "TolvaneCLIVersion"

    // This copy of the application.
    static BundleInfo main();
};

namespace AppIdentity {

std::optional<std::string> version(const BundleInfo& bundle);
std::optional<std::string> bundledCLIVersion(const BundleInfo& bundle);
// TOLVANE_BUNDLE_ID when set and not empty, else the bundle's identifier, else "local.tolvane.app".
std::string bundleID(const Environment& env, const BundleInfo& bundle);
std::string expectedBundleID(const Environment& env);

// Whether the copy whose executable is at `executable` may own the tmux server. The server
// must outlive a session of the app, so the copy has to stay where it is: an installed
// copy (the executable in a prefix's bin or libexec folder, /usr/bin, /opt/x/bin,
// ~/.local/bin ...) or a build tree (a folder above it holds CMakeCache.txt, wherever it
// is) qualifies; any other copy under a removable or temporary mount (/media, /run/media,
// /mnt, /tmp, /var/tmp, /dev/shm) never does, and nor does anything else.
bool canHostServer(const std::string& executable);

// The path of the running executable.
std::string executablePath();

}  // namespace AppIdentity

namespace BundledResources {

// The application's resources folder, <prefix>/share/tolvane beside <prefix>/bin, links
// resolved; empty when there is none.
std::string root();

// The carried backend tool folder, root/cli, when it holds tolvane.pyz, SHA256SUMS and
// install.sh.
std::optional<std::string> carriedCLI(const std::string& root = BundledResources::root());

struct Entry {
    std::string name;
    std::optional<std::string> folder;
};

// The resource folders the self-check verifies, sorted by name.
std::vector<Entry> entries(const Environment& env, const std::string& root);

// Prints "name: ok" or "name: missing or outside bundle" per entry and returns the exit
// status: 0 when the root is known and every entry is a folder inside it.
int check(const std::string& root, const std::vector<Entry>& entries, std::ostream& out);

// Whether TOLVANE_CHECK_RESOURCES is exactly "1".
bool requested(const Environment& env);

// Returns unless the self-check was asked for; else runs it and ends the process.
void checkIfRequested();

}  // namespace BundledResources
}  // namespace tolvane
