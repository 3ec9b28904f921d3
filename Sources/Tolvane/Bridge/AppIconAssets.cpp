/*
 * Finds the icon folder by building an ordered list of candidates and returning the first that is
 * a directory. The one-argument form works out the executable's folder and the installed resources
 * folder, then hands both to the other.
 */
#include "Tolvane/Bridge/AppIconAssets.h"

#include <QCoreApplication>
#include <string>
#include <vector>

namespace tolvane {

namespace fs = std::filesystem;

namespace AppIconAssets {

namespace {

// canonical gives an empty path when the target is missing, and that is no directory, so a broken
// link is passed over without an exception.
bool isIconFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::canonical(path, error), error);
}

}  // namespace

std::optional<fs::path> directory(const Environment& env, const fs::path& executableFolder, const fs::path& resources) {
    if (auto forced = lookup(env, "TOLVANE_APP_ICONS"); forced && !forced->empty()) return fs::path(*forced);
    std::vector<fs::path> candidates;
    if (!resources.empty()) {
        candidates.push_back(resources / "icons");
        candidates.push_back(resources / "AppIcons");
    }
    if (!executableFolder.empty()) {
        fs::path folder = executableFolder;
        for (int i = 0; i < 7; ++i) {
            candidates.push_back(folder / "resources" / "AppIcons");
            candidates.push_back(folder / "Resources" / "AppIcons");
            candidates.push_back(folder / "app" / "Resources" / "AppIcons");
            // Stops at the root, which is its own parent, so a shallow path adds no repeats.
            if (!folder.has_parent_path() || folder.parent_path() == folder) break;
            folder = folder.parent_path();
        }
    }
    for (const fs::path& candidate : candidates) {
        if (isIconFolder(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> directory(const Environment& env) {
    fs::path exeFolder;
    // applicationDirPath needs an application object; without one the kernel's link is read. If
    // that fails the folder is empty, and neither the resources nor the ancestors are searched.
    if (QCoreApplication::instance()) {
        exeFolder = fs::path(QCoreApplication::applicationDirPath().toStdString());
    } else {
        std::error_code error;
        exeFolder = fs::read_symlink("/proc/self/exe", error).parent_path();
    }
    // The installed resources live in <prefix>/share/tolvane beside <prefix>/bin.
    const fs::path resources = exeFolder.empty() ? fs::path() : exeFolder.parent_path() / "share" / "tolvane";
    return directory(env, exeFolder, resources);
}

}  // namespace AppIconAssets

}  // namespace tolvane
