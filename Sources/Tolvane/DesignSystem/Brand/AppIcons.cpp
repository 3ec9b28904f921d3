/*
 * Resolves an icon id to a picture and shows it as the application's window icon. A choice made
 * through select is stored, announced by signal and then applied; apply takes the picture from a
 * cache, loading it on a miss, and hands it, or nothing for ink, to a replaceable setter. The
 * cache and the setter are function-local statics used without a lock, so calls belong on one
 * thread.
 */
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

void setApplicationIcon(const std::optional<QImage>& image) {
    // The cast fails when there is no application object or it is not a QApplication, so the icon
    // is set only in a process that can show widgets.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QApplication::setWindowIcon(windowIcon(image, QApplication::windowIcon(), processEnvironment()));
}

IconSetter& setter() {
    static IconSetter s = &setApplicationIcon;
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
    // Matching is exact: a forced value of "Ink" is no id, so the stored choice decides.
    if (auto forced = lookup(env, "TOLVANE_ICON"); forced && icon(*forced)) return std::string(*forced);
    if (auto chosen = defaults.string("appIcon"); chosen && icon(*chosen)) return *chosen;
    return "ink";
}

std::optional<QImage> image(std::string_view id, const Environment& env) {
    // The key is the id alone, so a picture loaded under one environment is also returned for
    // another until clearCache runs.
    if (auto it = cache().find(id); it != cache().end()) return it->second;
    // Ids become file names: only the known variants are looked up.
    if (!icon(id)) return std::nullopt;
    const auto folder = AppIconAssets::directory(env);
    if (!folder) return std::nullopt;
    for (const char* extension : {".icns", ".png"}) {
        QImage img(QString::fromStdString((*folder / (std::string(id) + extension)).string()));
        if (!img.isNull()) {
            // Only successful loads are kept; a missing picture is looked for again on the next
            // call.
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
    // Stored before the signal, so a listener that reads the preference gets the new id.
    defaults.set("appIcon", std::string(id));
    Q_EMIT AppIconChoice::shared().changed();
    apply(id);
}

QIcon windowIcon(const std::optional<QImage>& image, const QIcon& current, const Environment& env) {
    if (image) return QIcon(QPixmap::fromImage(*image));
    // The installed icon is the ink picture that ships with the application; without it the
    // window keeps the icon it has rather than going blank.
    if (auto ink = AppIconManager::image("ink", env)) return QIcon(QPixmap::fromImage(*ink));
    return current;
}

// Calling an empty std::function throws, so the stored setter must never be empty.
void setIconSetter(IconSetter s) { setter() = s ? std::move(s) : IconSetter(&setApplicationIcon); }

void clearCache() { cache().clear(); }

}  // namespace AppIconManager

AppIconChoice& AppIconChoice::shared() {
    static auto* choice = new AppIconChoice;
    return *choice;
}

}  // namespace tolvane

#include "moc_AppIcons.cpp"
