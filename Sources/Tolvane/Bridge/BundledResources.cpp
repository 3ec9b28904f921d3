/*
 * Answers who this copy of the application is, whether it may own the server, and whether its
 * resource folders are in place. root() derives the resources folder from the running executable,
 * entries() looks up each folder, and check() reports on them and gives the exit status.
 * checkIfRequested ties these together and ends the process when the environment asks for it.
 */
#include "Tolvane/Bridge/BundledResources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "Tolvane/Bridge/AppIconAssets.h"

#ifndef TOLVANE_VERSION
#define TOLVANE_VERSION "0.0.0"
#endif

namespace tolvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* defaultBundleID = "local.tolvane.app";

// A path that does not exist gives an empty string, which the callers take as "none".
std::string resolved(const std::string& path) {
    std::error_code error;
    auto canonical = fs::canonical(path, error);
    return error ? std::string() : canonical.string();
}

bool isDirectory(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

std::optional<std::string> nonEmpty(const Environment& env, const char* key) {
    auto it = env.find(key);
    if (it == env.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

}  // namespace

BundleInfo BundleInfo::main() {
    BundleInfo bundle;
    bundle.identifier = defaultBundleID;
    bundle.info["CFBundleShortVersionString"] = TOLVANE_VERSION;
#ifdef TOLVANE_CLI_VERSION
    bundle.info["TolvaneCLIVersion"] = TOLVANE_CLI_VERSION;
#endif
    return bundle;
}

// ---- AppIdentity ----

std::optional<std::string> AppIdentity::version(const BundleInfo& bundle) {
    auto it = bundle.info.find("CFBundleShortVersionString");
    return it == bundle.info.end() ? std::nullopt : std::optional(it->second);
}

std::optional<std::string> AppIdentity::bundledCLIVersion(const BundleInfo& bundle) {
    auto it = bundle.info.find("TolvaneCLIVersion");
    return it == bundle.info.end() ? std::nullopt : std::optional(it->second);
}

std::string AppIdentity::bundleID(const Environment& env, const BundleInfo& bundle) {
    if (auto id = nonEmpty(env, "TOLVANE_BUNDLE_ID")) return *id;
    return bundle.identifier.value_or(defaultBundleID);
}

// Takes no bundle, so unlike bundleID it cannot return the bundle's own identifier.
std::string AppIdentity::expectedBundleID(const Environment& env) {
    return nonEmpty(env, "TOLVANE_BUNDLE_ID").value_or(defaultBundleID);
}

bool AppIdentity::canHostServer(const std::string& executable) {
    if (!executable.starts_with("/")) return false;
    // Normalised by text alone, with no links followed: "/mnt/../usr/bin/app" becomes
    // "/usr/bin/app" and gets past the mount test.
    const fs::path path = fs::path(executable).lexically_normal();
    const std::string text = path.string();
    // A build tree may sit anywhere, a temporary folder included; it is checked first.
    std::error_code error;
    for (fs::path dir = path.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        if (fs::exists(dir / "CMakeCache.txt", error)) return true;
    }
    // The closing slash keeps "/tmpfiles/bin/app" from counting as "/tmp"; "/tmp/x/bin/app" is
    // refused although its folder is bin.
    for (const char* mount : {"/media/", "/run/media/", "/mnt/", "/tmp/", "/var/tmp/", "/dev/shm/"}) {
        if (text.starts_with(mount)) return false;
    }
    const std::string folder = path.parent_path().filename().string();
    return folder == "bin" || folder == "libexec";
}

std::string AppIdentity::executablePath() { return resolved("/proc/self/exe"); }

// ---- BundledResources ----

std::string BundledResources::root() {
    const std::string exe = AppIdentity::executablePath();
    if (exe.empty()) return {};
    // "/opt/x/bin/app" gives "/opt/x/share/tolvane". check() compares resolved folders with this
    // text, so it must be resolved too.
    return resolved((fs::path(exe).parent_path().parent_path() / "share" / "tolvane").string());
}

std::optional<std::string> BundledResources::carriedCLI(const std::string& root) {
    if (root.empty()) return std::nullopt;
    const fs::path cli = fs::path(root) / "cli";
    std::error_code error;
    for (const char* file : {"tolvane.pyz", "SHA256SUMS", "install.sh"}) {
        if (!fs::exists(cli / file, error)) return std::nullopt;
    }
    return cli.string();
}

// A folder that is not found still gets an entry, with no path, so check() reports it as missing
// instead of passing over it. The icon lookup gets an empty executable folder, so it does not
// climb from the executable, but TOLVANE_APP_ICONS still wins.
std::vector<BundledResources::Entry> BundledResources::entries(const Environment& env, const std::string& root) {
    auto inRoot = [&](const char* name) -> std::optional<std::string> {
        if (root.empty()) return std::nullopt;
        const std::string folder = root + "/" + name;
        return isDirectory(folder) ? std::optional(folder) : std::nullopt;
    };
    // The icon picker's own lookup, so the check reports the folder the app really reads.
    const auto iconFolder = AppIconAssets::directory(env, {}, root.empty() ? fs::path() : fs::path(root));
    const std::optional<std::string> icons = iconFolder ? std::optional(iconFolder->string()) : std::nullopt;
    return {{"icons", icons}, {"terminal", inRoot("terminal")}, {"terminfo", inRoot("terminfo")}};
}

int BundledResources::check(const std::string& root, const std::vector<Entry>& entries, std::ostream& out) {
    auto sorted = entries;
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    bool good = !root.empty();
    for (const auto& entry : sorted) {
        const std::string folder = entry.folder ? resolved(*entry.folder) : std::string();
        // The added slash demands a folder strictly below the root: with root
        // "/opt/x/share/tolvane" neither the root itself nor "/opt/x/share/tolvane-old" passes.
        // The folder is resolved first, so a link that leads out of the root fails.
        const bool ok = isDirectory(folder) && !root.empty() && folder.starts_with(root + "/");
        out << entry.name << ": " << (ok ? "ok" : "missing or outside bundle") << "\n";
        // The loop goes on after a failure, so each entry gets its line and one bad entry is
        // enough for status 1.
        good = good && ok;
    }
    out.flush();
    return good ? 0 : 1;
}

bool BundledResources::requested(const Environment& env) {
    auto it = env.find("TOLVANE_CHECK_RESOURCES");
    return it != env.end() && it->second == "1";
}

void BundledResources::checkIfRequested() {
    const Environment env = processEnvironment();
    if (!requested(env)) return;
    const std::string base = root();
    std::exit(check(base, entries(env, base), std::cout));
}

}  // namespace tolvane
