/*
 * Keeps one zoom step inside its limits and tells listeners when it moves. The constructor and
 * set() both clamp, so level_ is in range at all times, and z() turns the shared level into the
 * factor that lengths are multiplied by.
 */
#include "Tolvane/DesignSystem/ZoomState.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

namespace {

constexpr std::string_view zoomKey = "appZoomLevel";

// Takes 64 bits so that a huge stored number is clamped before it is narrowed to int.
int clampLevel(std::int64_t step) {
    return static_cast<int>(std::clamp<std::int64_t>(step, ZoomState::minimumLevel, ZoomState::maximumLevel));
}

}  // namespace

// "-2" gives -2 and "+3" gives 3, while "1.5" and a lone "-" give 0. The constructor applies the
// limits.
int ZoomState::parsePreviewZoom(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    int value = 0;
    const char* end = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (ec != std::errc() || ptr != end) return 0;  // overflow
    return negative ? -value : value;
}

ZoomState::ZoomState(Preferences& defaults, const Environment& env, QObject* parent)
    : QObject(parent), defaults_(defaults) {
    preview_ = equals(env, "TOLVANE_PREVIEW", "1");
    std::int64_t step = 0;
    if (preview_) {
        if (auto text = lookup(env, "TOLVANE_PREVIEW_ZOOM")) step = parsePreviewZoom(*text);
    } else {
        step = defaults_.integer(zoomKey).value_or(0);
    }
    level_ = clampLevel(step);
}

ZoomState& ZoomState::shared() {
    static ZoomState* instance = new ZoomState(Preferences::standard(), processEnvironment());
    return *instance;
}

void ZoomState::set(int step) {
    const int clamped = clampLevel(step);
    if (clamped == level_) return;
    level_ = clamped;
    // Listeners hear of the new level before it is saved.
    Q_EMIT levelChanged(level_);
    if (!preview_) defaults_.set(zoomKey, std::int64_t{level_});
}

// Rounding absorbs binary fractions: step 1 gives 1.1 * 100, slightly above 110, and prints
// "110%".
std::string ZoomState::percentage() const { return std::to_string(std::lround(zoomFactor(level_) * 100.0)) + "%"; }

double zoomFactor(int level) { return (clampLevel(level) + 10) / 10.0; }

double z() { return zoomFactor(ZoomState::shared().level()); }

}  // namespace tolvane

#include "moc_ZoomState.cpp"
