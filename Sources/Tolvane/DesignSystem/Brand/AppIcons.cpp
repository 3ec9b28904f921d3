#include "Tolvane/DesignSystem/Brand/AppIcons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <map>

#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

namespace fs = std::filesystem;

namespace AppIconManager {

namespace {

std::map<std::string, QImage, std::less<>>& cache() {
    static std::map<std::string, QImage, std::less<>> images;
    return images;
}

IconSetter& setter() {
    static IconSetter s = [](const std::optional<QImage>& image) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        QApplication::setWindowIcon(image ? QIcon(QPixmap::fromImage(*image)) : QIcon());
    };
    return s;
}

}  // namespace

const std::array<AppIcon, 6>& all() {
    static const std::array<AppIcon, 6> icons = {{
        {"ink", "Ink"},
        {"paper", "Paper"},
        {"graphite", "Graphite"},
        {"indigo", "Indigo"},
        {"dusk", "Dusk"},
        {"blueprint", "Blueprint"},
    }};
    return icons;
}

std::optional<AppIcon> icon(std::string_view id) {
    for (const AppIcon& i : all()) {
        if (i.id == id) return i;
    }
    return std::nullopt;
}

std::string stored(const Preferences& defaults, const Environment& env) {
    if (auto forced = lookup(env, "TOLVANE_ICON"); forced && icon(*forced)) return std::string(*forced);
    if (auto chosen = defaults.string("appIcon"); chosen && icon(*chosen)) return *chosen;
    return "ink";
}

std::optional<QImage> image(std::string_view id, const Environment& env) {
    if (auto it = cache().find(id); it != cache().end()) return it->second;
    // Ids become file names: only the known variants are looked up.
    if (!icon(id)) return std::nullopt;
    const auto folder = AppIconAssets::directory(env);
    if (!folder) return std::nullopt;
    for (const char* extension : {".icns", ".png"}) {
        QImage img(QString::fromStdString((*folder / (std::string(id) + extension)).string()));
        if (!img.isNull()) {
            cache().emplace(std::string(id), img);
            return img;
        }
    }
    return std::nullopt;
}

std::optional<QImage> image(std::string_view id) { return image(id, processEnvironment()); }

void apply(std::string_view id) {
    if (id == "ink") {
        setter()(std::nullopt);
        return;
    }
    if (auto img = image(id)) setter()(img);
}

void select(std::string_view id, Preferences& defaults) {
    if (!icon(id)) return;
    defaults.set("appIcon", std::string(id));
    Q_EMIT AppIconChoice::shared().changed();
    apply(id);
}

void setIconSetter(IconSetter s) { setter() = std::move(s); }

void clearCache() { cache().clear(); }

}  // namespace AppIconManager

AppIconChoice& AppIconChoice::shared() {
    static auto* choice = new AppIconChoice;
    return *choice;
}

namespace AppIconAssets {

namespace {

bool isDirectory(const fs::path& path) {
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
            if (!folder.has_parent_path() || folder.parent_path() == folder) break;
            folder = folder.parent_path();
        }
    }
    for (const fs::path& candidate : candidates) {
        if (isDirectory(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> directory(const Environment& env) {
    fs::path exeFolder;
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
