/*
 * Turns the variables of the given environment into the choices of a preview run: which screen,
 * which size class, what window size, and whether a sheet gets a backdrop. The functions keep no
 * state; each one reads the Environment passed to it, and the screen lookups read the shared list
 * from screens(). A requested name is returned unchecked, so the caller learns from screen()
 * whether it exists.
 */
#include "Tolvane/Preview/PreviewSelection.h"

#include <charconv>
#include <filesystem>

namespace tolvane::PreviewWindow {

// The switch has no default, so compilers can warn when a new Case lacks a label; the return after
// it covers values outside the enumeration.
std::string_view Kind::label() const {
    switch (kind) {
    case Case::sheet: return "sheet";
    case Case::window: return "window";
    case Case::settings: return "settings";
    case Case::page: return "page";
    }
    return "window";
}

// The match is case-sensitive, and an unknown name gives null. The pointer leads into the static
// list and stays valid.
const Screen* screen(std::string_view name) {
    for (const Screen& s : screens()) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

std::string requestedScreen(const Environment& env) {
    if (const auto name = lookup(env, "TOLVANE_PREVIEW_SCREEN"); name && !name->empty()) return std::string(*name);
    struct Switch {
        std::string_view variable;
        bool presence;  // any value counts
        std::string_view screen;
    };
    // Order decides when several switches are on: with TOLVANE_TERM=1 and TOLVANE_PALETTE=x the
    // result is "terminal". A presence switch is on even for "0", while the others need exactly
    // "1".
    static constexpr Switch switches[] = {
        {"TOLVANE_PERMSHEET", true, "permissions"},        {"TOLVANE_MOVESHEET", false, "move-preflight"},
        {"TOLVANE_SHORTCUTS", false, "shortcuts"},         {"TOLVANE_TERM", false, "terminal"},
        {"TOLVANE_PALETTE", true, "palette-query"},        {"TOLVANE_NUMBERS", false, "main-numbers"},
        {"TOLVANE_EVACUATE_OFFER", true, "main-evacuate"}, {"TOLVANE_DRAG", true, "main-drag"},
    };
    for (const Switch& s : switches) {
        if (s.presence ? lookup(env, s.variable).has_value() : equals(env, s.variable, "1"))
            return std::string(s.screen);
    }
    return "main";
}

std::string screenList() {
    std::string out;
    for (const Screen& s : screens()) {
        // Screens without a make cannot be built, so they are left out here, though screen() still
        // finds them.
        if (!s.available()) continue;
        out += s.name + "\t" + std::string(s.kind.label()) + "\t" + s.note + "\n";
    }
    return out;
}

Size sizeClass(const Environment& env) {
    if (equals(env, "TOLVANE_SIZE", "small")) return Size::small;
    if (equals(env, "TOLVANE_SIZE", "large")) return Size::large;
    return Size::standard;
}

std::optional<double> number(const Environment& env, std::string_view name) {
    const auto text = lookup(env, name);
    if (!text || text->empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // Comparing the end rejects trailing text: "900" gives 900, but "900px" gives none. A value
    // out of range sets ec and also gives none.
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

std::optional<QSizeF> windowSize(Kind kind, Size size, const Environment& env) {
    // The second variable is used whenever the first is missing or not a number; height works the
    // same way.
    auto width = number(env, "TOLVANE_WIDTH");
    if (!width) width = number(env, "TOLVANE_SIDEBAR_WIDTH");
    auto height = number(env, "TOLVANE_HEIGHT");
    if (!height) height = number(env, "TOLVANE_PREVIEW_HEIGHT");
    // Always yields a size, each side overridable alone: a standard window with TOLVANE_WIDTH=900
    // is 900 by 760.
    const auto fixed = [&](double w, double h) {
        return std::optional<QSizeF>(QSizeF(width.value_or(w), height.value_or(h)));
    };
    // Yields none unless a side was given; a standard sheet with only a height of 700 is 480 by
    // 700.
    const auto fitted = [&](double w, double h) -> std::optional<QSizeF> {
        if (!width && !height) return std::nullopt;
        return QSizeF(width.value_or(w), height.value_or(h));
    };
    switch (kind.kind) {
    case Kind::Case::window:
        return size == Size::small ? fixed(820, 540) : size == Size::large ? fixed(1440, 1000) : fixed(1180, 760);
    case Kind::Case::settings: return fixed(720, size == Size::small ? 480 : size == Size::large ? 800 : 560);
    case Kind::Case::sheet:
        // Outside the standard class a sheet takes the main window's size, because it is then
        // shown over the main view.
        if (size == Size::small) return fixed(820, 540);
        if (size == Size::large) return fixed(1440, 1000);
        return fitted(480, 600);
    case Kind::Case::page: return fitted(820, 1000);
    }
    return std::nullopt;
}

bool sheetBackdrop(Size size, const Environment& env) {
    // Tests presence, not number(), and leaves out the fallback variables TOLVANE_SIDEBAR_WIDTH
    // and TOLVANE_PREVIEW_HEIGHT.
    return size != Size::standard || lookup(env, "TOLVANE_WIDTH") || lookup(env, "TOLVANE_HEIGHT");
}

std::string tracePath(const std::string& snapshot) {
    std::filesystem::path path(snapshot);
    // Without an argument this removes the last extension: "out/a.b.png" becomes "out/a.b.json",
    // and "out/a" becomes "out/a.json".
    path.replace_extension();
    return path.string() + ".json";
}

}  // namespace tolvane::PreviewWindow
