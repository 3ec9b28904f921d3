// The looks of the application's icon: the variants, the stored choice, the images.
#pragma once

#include <QIcon>
#include <QImage>
#include <QObject>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Tolvane/Bridge/AppIconAssets.h"
#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane {

class Preferences;

struct AppIcon {
    std::string id;
    std::string name;
    bool operator==(const AppIcon&) const = default;
};

namespace AppIconManager {

// The variants in display order; "ink" is the default and stands for the installed icon.
const std::array<AppIcon, 6>& all();
std::optional<AppIcon> icon(std::string_view id);

// TOLVANE_ICON when it names a variant, else the stored "appIcon" when it does, else "ink".
std::string stored(const Preferences& defaults, const Environment& env);

// The variant's image from the icon folder (id.icns, else id.png), cached once loaded; none
// without a folder or a readable file.
std::optional<QImage> image(std::string_view id);
// The cache and folder lookup with a given environment (tests).
std::optional<QImage> image(std::string_view id, const Environment& env);

// Shows the variant as the running application's icon: "ink" clears it back to the
// installed icon; a variant without an image changes nothing.
void apply(std::string_view id);
// Stores and applies a known variant; an unknown id does nothing.
void select(std::string_view id, Preferences& defaults);

// Where apply() puts the image: the application's window icon unless replaced. None stands
// for the installed icon.
using IconSetter = std::function<void(const std::optional<QImage>&)>;
// The window icon for what apply() hands the setter: the image, or for none the installed
// icon (the ink picture of the icon folder), or, when that cannot be read, the current icon.
QIcon windowIcon(const std::optional<QImage>& image, const QIcon& current, const Environment& env);
// An empty setter puts the application's window icon back in place.
void setIconSetter(IconSetter setter);
// Empties the image cache (tests).
void clearCache();

}  // namespace AppIconManager

// Tells views that the stored choice changed through AppIconManager::select.
class AppIconChoice : public QObject {
    Q_OBJECT
public:
    static AppIconChoice& shared();
Q_SIGNALS:
    void changed();
};

}  // namespace tolvane
