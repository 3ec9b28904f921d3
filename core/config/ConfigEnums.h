/*
 * Declares each enumerated option through one macro that yields both the enum class and a table of
 * its texts, then converts between the two with a pair of templates. Position ties them together:
 * the enumerator with number i and names[i] are the same value. parseEnum searches the table and
 * casts the index it finds, and enumName uses the value as an index to get the text back. Both
 * depend on the enumerators counting up from 0 without gaps.
 */
#pragma once
// The enumerated configuration values. Each enumeration's value names are
// the texts a configuration line uses, in declaration order.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorrel::config {

// The primary template is declared but not defined, so a type has names only through a
// specialization such as the macro below writes. The ConfigEnum concept tests for exactly that,
// which makes parseEnum or enumName on another type fail at the constraint rather than inside the
// body.
template <class E>
struct EnumTraits;  // static constexpr std::string_view names[]

// Strips the parentheses from the identifier list. The list travels in parentheses because its
// commas would otherwise split it into separate macro arguments: QUORREL_UNPAREN (never, always)
// becomes never, always inside the enum braces.
#define QUORREL_UNPAREN(...) __VA_ARGS__
// Ids takes the parenthesised enumerators and the variadic part takes their texts, in the same
// order and the same number. The two lists are not compared, so a value inserted in one must go in
// at the same place in the other, or the values after it get the wrong text. The macro specializes
// EnumTraits, so it has to be used inside this namespace.
#define QUORREL_CONFIG_ENUM(Name, Under, Ids, ...)                 \
    enum class Name : Under { QUORREL_UNPAREN Ids };               \
    template <>                                                    \
    struct EnumTraits<Name> {                                      \
        static constexpr std::string_view names[] = {__VA_ARGS__}; \
    };

// Texts are written out because they cannot be derived from the identifiers: false_, auto_ and
// default_ end in an underscore to avoid keywords, bits8 is "8-bit", and linear_corrected is
// "linear-corrected", yet block_hollow and io_uring keep their underscore in the text. Numbers
// have meaning only within one enumeration: never is 3 in MouseShiftCapture, 2 in ShowMode and 0
// in MacHidden, so go through the names, not a cast, to get from one enumeration to another.
QUORREL_CONFIG_ENUM(AlphaBlending, std::uint8_t, (native, linear, linear_corrected), "native", "linear",
                    "linear-corrected")
QUORREL_CONFIG_ENUM(GraphemeWidthMethod, std::uint8_t, (legacy, unicode), "legacy", "unicode")
QUORREL_CONFIG_ENUM(BackgroundImagePosition, std::uint8_t,
                    (top_left, top_center, top_right, center_left, center_center, center_right, bottom_left,
                     bottom_center, bottom_right, center),
                    "top-left", "top-center", "top-right", "center-left", "center-center", "center-right",
                    "bottom-left", "bottom-center", "bottom-right", "center")
QUORREL_CONFIG_ENUM(BackgroundImageFit, std::uint8_t, (contain, cover, stretch, none), "contain", "cover", "stretch",
                    "none")
QUORREL_CONFIG_ENUM(CursorStyle, std::uint8_t, (bar, block, underline, block_hollow), "bar", "block", "underline",
                    "block_hollow")
QUORREL_CONFIG_ENUM(MouseShiftCapture, std::uint8_t, (false_, true_, always, never), "false", "true", "always", "never")
QUORREL_CONFIG_ENUM(NotifyOnCommandFinish, std::uint8_t, (never, unfocused, always), "never", "unfocused", "always")
QUORREL_CONFIG_ENUM(Scrollbar, std::uint8_t, (system, never), "system", "never")
QUORREL_CONFIG_ENUM(LinkPreviews, std::uint8_t, (false_, true_, osc8), "false", "true", "osc8")
QUORREL_CONFIG_ENUM(Fullscreen, std::uint32_t,
                    (false_, true_, non_native, non_native_visible_menu, non_native_padded_notch), "false", "true",
                    "non-native", "non-native-visible-menu", "non-native-padded-notch")
QUORREL_CONFIG_ENUM(WindowPaddingBalance, std::uint8_t, (false_, true_, equal), "false", "true", "equal")
QUORREL_CONFIG_ENUM(WindowPaddingColor, std::uint8_t, (background, extend, extend_always), "background", "extend",
                    "extend-always")
QUORREL_CONFIG_ENUM(WindowSubtitle, std::uint8_t, (false_, working_directory), "false", "working-directory")
QUORREL_CONFIG_ENUM(WindowTheme, std::uint8_t, (auto_, system, light, dark, quorrel), "auto", "system", "light", "dark",
                    "quorrel")
QUORREL_CONFIG_ENUM(WindowColorspace, std::uint8_t, (srgb, display_p3), "srgb", "display-p3")
QUORREL_CONFIG_ENUM(WindowSaveState, std::uint8_t, (default_, never, always), "default", "never", "always")
QUORREL_CONFIG_ENUM(WindowNewTabPosition, std::uint8_t, (current, end), "current", "end")
QUORREL_CONFIG_ENUM(ShowMode, std::uint8_t, (always, auto_, never), "always", "auto", "never")
QUORREL_CONFIG_ENUM(ResizeOverlay, std::uint8_t, (always, never, after_first), "always", "never", "after-first")
QUORREL_CONFIG_ENUM(ResizeOverlayPosition, std::uint8_t,
                    (center, top_left, top_center, top_right, bottom_left, bottom_center, bottom_right), "center",
                    "top-left", "top-center", "top-right", "bottom-left", "bottom-center", "bottom-right")
QUORREL_CONFIG_ENUM(ClipboardAccess, std::uint8_t, (allow, deny, ask), "allow", "deny", "ask")
QUORREL_CONFIG_ENUM(CopyOnSelect, std::uint8_t, (none, primary, clipboard, both), "none", "primary", "clipboard",
                    "both")
QUORREL_CONFIG_ENUM(RightClickAction, std::uint8_t, (ignore, paste, copy, copy_or_paste, context_menu), "ignore",
                    "paste", "copy", "copy-or-paste", "context-menu")
QUORREL_CONFIG_ENUM(MiddleClickAction, std::uint8_t, (primary_paste, clipboard_paste, ignore), "primary-paste",
                    "clipboard-paste", "ignore")
QUORREL_CONFIG_ENUM(ConfirmCloseSurface, std::uint32_t, (false_, true_, always), "false", "true", "always")
QUORREL_CONFIG_ENUM(QuickTerminalPosition, std::uint8_t, (top, bottom, left, right, center), "top", "bottom", "left",
                    "right", "center")
QUORREL_CONFIG_ENUM(GtkQuickTerminalLayer, std::uint8_t, (overlay, top, bottom, background), "overlay", "top", "bottom",
                    "background")
QUORREL_CONFIG_ENUM(QuickTerminalScreen, std::uint8_t, (main, mouse, macos_menu_bar), "main", "mouse", "macos-menu-bar")
QUORREL_CONFIG_ENUM(QuickTerminalSpaceBehavior, std::uint8_t, (remain, move), "remain", "move")
QUORREL_CONFIG_ENUM(QuickTerminalKeyboardInteractivity, std::uint8_t, (none, on_demand, exclusive), "none", "on-demand",
                    "exclusive")
QUORREL_CONFIG_ENUM(ShellIntegration, std::uint8_t, (none, detect, bash, elvish, fish, nushell, zsh), "none", "detect",
                    "bash", "elvish", "fish", "nushell", "zsh")
QUORREL_CONFIG_ENUM(OscColorReportFormat, std::uint8_t, (none, bits8, bits16), "none", "8-bit", "16-bit")
QUORREL_CONFIG_ENUM(CustomShaderAnimation, std::uint32_t, (false_, true_, always), "false", "true", "always")
QUORREL_CONFIG_ENUM(MacNonNativeFullscreen, std::uint32_t, (false_, true_, visible_menu, padded_notch), "false", "true",
                    "visible-menu", "padded-notch")
QUORREL_CONFIG_ENUM(MacVisibility, std::uint8_t, (visible, hidden), "visible", "hidden")
QUORREL_CONFIG_ENUM(MacTitlebarStyle, std::uint8_t, (native, transparent, tabs, hidden), "native", "transparent",
                    "tabs", "hidden")
QUORREL_CONFIG_ENUM(MacDockDropBehavior, std::uint8_t, (new_tab, new_window), "new-tab", "new-window")
QUORREL_CONFIG_ENUM(OptionAsAlt, std::uint32_t, (false_, true_, left, right), "false", "true", "left", "right")
QUORREL_CONFIG_ENUM(MacHidden, std::uint8_t, (never, always), "never", "always")
QUORREL_CONFIG_ENUM(MacIcon, std::uint8_t,
                    (official, blueprint, chalkboard, microchip, glass, holographic, paper, retro, xray, custom,
                     custom_style),
                    "official", "blueprint", "chalkboard", "microchip", "glass", "holographic", "paper", "retro",
                    "xray", "custom", "custom-style")
QUORREL_CONFIG_ENUM(MacIconFrame, std::uint8_t, (aluminum, beige, plastic, chrome), "aluminum", "beige", "plastic",
                    "chrome")
QUORREL_CONFIG_ENUM(LinuxCgroup, std::uint8_t, (never, always, single_instance), "never", "always", "single-instance")
QUORREL_CONFIG_ENUM(GtkSingleInstance, std::uint8_t, (false_, true_, detect), "false", "true", "detect")
QUORREL_CONFIG_ENUM(GtkTabsLocation, std::uint8_t, (top, bottom), "top", "bottom")
QUORREL_CONFIG_ENUM(GtkToolbarStyle, std::uint8_t, (flat, raised, raised_border), "flat", "raised", "raised-border")
QUORREL_CONFIG_ENUM(GtkTitlebarStyle, std::uint32_t, (native, tabs), "native", "tabs")
QUORREL_CONFIG_ENUM(AsyncBackend, std::uint8_t, (auto_, epoll, io_uring), "auto", "epoll", "io_uring")
QUORREL_CONFIG_ENUM(AutoUpdate, std::uint8_t, (off, check, download), "off", "check", "download")
QUORREL_CONFIG_ENUM(AutoUpdateChannel, std::uint8_t, (tip, stable), "tip", "stable")

#undef QUORREL_CONFIG_ENUM
#undef QUORREL_UNPAREN

template <class E>
concept ConfigEnum = requires {
    EnumTraits<E>::names;
};

// The value whose name equals `text` exactly, or nothing.
template <ConfigEnum E>
constexpr std::optional<E> parseEnum(std::string_view text) {
    const auto& names = EnumTraits<E>::names;
    // Whole strings are compared, case included and without trimming. For BackgroundImagePosition,
    // "center" passes over "center-center" at index 4 and matches at 9, while "Center" matches
    // nothing.
    for (std::size_t i = 0; i < std::size(names); ++i)
        if (names[i] == text) return static_cast<E>(i);
    // Unknown text ends here, and so does empty text, since no table holds an empty name.
    return std::nullopt;
}

template <ConfigEnum E>
constexpr std::string_view enumName(E e) {
    // The index is not checked, so e must be a declared enumerator; check a number from elsewhere
    // before casting it to E. The returned view points at a string literal and stays valid for the
    // whole run.
    return EnumTraits<E>::names[static_cast<std::size_t>(e)];
}

}  // namespace quorrel::config
