#include "config/Loader.h"
#include "os/Log.h"

namespace quorrel::config {

namespace {

// An absent value counts as true.
std::optional<bool> boolOf(OptText value) {
    if (!value) return true;
    return Config::parseBool(*value);
}

bool reparse(Config& c, std::string_view newKey, OptText value) {
    auto r = Config::parseIntoField(c, newKey, value);
    if (r) return true;
    log::emit(log::Scope::cli, log::Level::warning, "error parsing renamed field ", newKey, ": ",
              log::ErrorValue(r.error()));
    return false;
}

}  // namespace

bool compatibilityHandler(Config& c, std::string_view key, OptText value) {
    if (key == "bold-is-bright") {
        auto b = boolOf(value);
        if (!b) return false;
        if (*b) c.bold_color = BoldColor{BoldColor::Kind::bright, {}};
        return true;
    }
    if (key == "copy-on-select") {
        if (value == "true") c.copy_on_select = CopyOnSelect::clipboard;
        else if (value == "false") c.copy_on_select = CopyOnSelect::none;
        else return false;
        return true;
    }
    if (key == "scrollback-limit") return reparse(c, "scrollback-limit-bytes", value);
    if (key == "adw-toolbar-style") return reparse(c, "gtk-toolbar-style", value);
    if (key == "background-blur-radius") return reparse(c, "background-blur", value);
    if (key == "gtk-tabs-location") {
        if (value != "hidden") return false;
        c.window_show_tab_bar = ShowMode::never;
        return true;
    }
    if (key == "cursor-invert-fg-bg") {
        auto b = boolOf(value);
        if (!b) return false;
        if (*b) {
            c.cursor_color = TerminalColor{TerminalColor::Kind::cell_foreground, {}};
            c.cursor_text = TerminalColor{TerminalColor::Kind::cell_background, {}};
        }
        return true;
    }
    if (key == "selection-invert-fg-bg") {
        auto b = boolOf(value);
        if (!b) return false;
        if (*b) {
            c.selection_foreground = TerminalColor{TerminalColor::Kind::cell_background, {}};
            c.selection_background = TerminalColor{TerminalColor::Kind::cell_foreground, {}};
        }
        return true;
    }
    if (key == "gtk-single-instance") {
        if (value != "desktop") return false;
        c.gtk_single_instance = GtkSingleInstance::detect;
        return true;
    }
    if (key == "macos-dock-drop-behavior") {
        if (value != "window") return false;
        c.macos_dock_drop_behavior = MacDockDropBehavior::new_window;
        return true;
    }
    return false;
}

}  // namespace quorrel::config
