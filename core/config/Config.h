#pragma once
// The terminal core's configuration record. One field per configuration key
// (the table below fixes their names, order, types and defaults), then the
// record's own members. Every text, list and table a field points to lives
// in the record's arena and goes with it.

#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/CommandPalette.h"
#include "config/ConfigEnums.h"
#include "config/ConfigError.h"
#include "config/Diagnostics.h"
#include "config/Values.h"
#include "input/Binding.h"
#include "terminal/Rgb.h"

namespace quorrel::config {

// The value of `keybind`.
struct Keybinds {
    input::BindingSet root;
    input::KeyTables tables;
    std::optional<std::string_view> chainTarget;  // the table that got the last binding
    explicit Keybinds(Mr mr) : root(mr), tables(mr) {}
};

// The light/dark appearance and operating system that conditional replay
// steps are checked against.
struct ConditionalState {
    enum class Theme : std::uint8_t { light = 0, dark = 1 } theme = Theme::light;
    std::uint8_t os = 9;  // an index into `osNames()`; 9 is linux

    std::uint16_t bits() const { return static_cast<std::uint16_t>(static_cast<unsigned>(theme) | (os << 8)); }
    friend bool operator==(ConditionalState, ConditionalState) = default;
};
std::span<const std::string_view> osNames();
inline constexpr std::uint8_t conditionalTheme = 1;  // bits of `_conditional_set`
inline constexpr std::uint8_t conditionalOs = 2;

struct ConfigCondition {
    enum class Key : std::uint8_t { theme = 0, os = 1 } key = Key::theme;
    enum class Op : std::uint8_t { eq = 0, ne = 1 } op = Op::eq;
    std::string_view value;
};

struct ConfigReplayStep {
    enum class Kind : std::uint8_t { arg = 0, expand = 1, conditional_arg = 2, diagnostic = 3, command_flag = 4 };
    Kind kind = Kind::arg;
    std::string_view text;                        // arg, conditional_arg: the argument; expand: the base
    std::span<const ConfigCondition> conditions;  // conditional_arg
    ConfigDiagnostic diagnostic;                  // diagnostic
};

#define QUORREL_CONFIG_KEYS(X)                                                                                         \
    X(language, "language", std::optional<std::string_view>, std::nullopt)                                             \
    X(font_family, "font-family", RepeatableString, RepeatableString(mr_))                                             \
    X(font_family_bold, "font-family-bold", RepeatableString, RepeatableString(mr_))                                   \
    X(font_family_italic, "font-family-italic", RepeatableString, RepeatableString(mr_))                               \
    X(font_family_bold_italic, "font-family-bold-italic", RepeatableString, RepeatableString(mr_))                     \
    X(font_style, "font-style", FontStyleSetting, FontStyleSetting{})                                                  \
    X(font_style_bold, "font-style-bold", FontStyleSetting, FontStyleSetting{})                                        \
    X(font_style_italic, "font-style-italic", FontStyleSetting, FontStyleSetting{})                                    \
    X(font_style_bold_italic, "font-style-bold-italic", FontStyleSetting, FontStyleSetting{})                          \
    X(font_synthetic_style, "font-synthetic-style", FontSyntheticStyle, FontSyntheticStyle{})                          \
    X(font_feature, "font-feature", RepeatableString, RepeatableString(mr_))                                           \
    X(font_size, "font-size", float, 13.0f)                                                                            \
    X(font_variation, "font-variation", RepeatableFontVariation, RepeatableFontVariation(mr_))                         \
    X(font_variation_bold, "font-variation-bold", RepeatableFontVariation, RepeatableFontVariation(mr_))               \
    X(font_variation_italic, "font-variation-italic", RepeatableFontVariation, RepeatableFontVariation(mr_))           \
    X(font_variation_bold_italic, "font-variation-bold-italic", RepeatableFontVariation, RepeatableFontVariation(mr_)) \
    X(font_codepoint_map, "font-codepoint-map", RepeatableCodepointMap, RepeatableCodepointMap(mr_))                   \
    X(clipboard_codepoint_map, "clipboard-codepoint-map", ClipboardCodepointMap, ClipboardCodepointMap(mr_))           \
    X(font_thicken, "font-thicken", bool, false)                                                                       \
    X(font_thicken_strength, "font-thicken-strength", std::uint8_t, 255)                                               \
    X(font_shaping_break, "font-shaping-break", FontShapingBreak, FontShapingBreak{})                                  \
    X(alpha_blending, "alpha-blending", AlphaBlending, AlphaBlending::native)                                          \
    X(adjust_cell_width, "adjust-cell-width", std::optional<MetricModifier>, std::nullopt)                             \
    X(adjust_cell_height, "adjust-cell-height", std::optional<MetricModifier>, std::nullopt)                           \
    X(adjust_font_baseline, "adjust-font-baseline", std::optional<MetricModifier>, std::nullopt)                       \
    X(adjust_underline_position, "adjust-underline-position", std::optional<MetricModifier>, std::nullopt)             \
    X(adjust_underline_thickness, "adjust-underline-thickness", std::optional<MetricModifier>, std::nullopt)           \
    X(adjust_strikethrough_position, "adjust-strikethrough-position", std::optional<MetricModifier>, std::nullopt)     \
    X(adjust_strikethrough_thickness, "adjust-strikethrough-thickness", std::optional<MetricModifier>, std::nullopt)   \
    X(adjust_overline_position, "adjust-overline-position", std::optional<MetricModifier>, std::nullopt)               \
    X(adjust_overline_thickness, "adjust-overline-thickness", std::optional<MetricModifier>, std::nullopt)             \
    X(adjust_cursor_thickness, "adjust-cursor-thickness", std::optional<MetricModifier>, std::nullopt)                 \
    X(adjust_cursor_height, "adjust-cursor-height", std::optional<MetricModifier>, std::nullopt)                       \
    X(adjust_box_thickness, "adjust-box-thickness", std::optional<MetricModifier>, std::nullopt)                       \
    X(adjust_icon_height, "adjust-icon-height", std::optional<MetricModifier>, std::nullopt)                           \
    X(grapheme_width_method, "grapheme-width-method", GraphemeWidthMethod, GraphemeWidthMethod::unicode)               \
    X(freetype_load_flags, "freetype-load-flags", FreetypeLoadFlags, FreetypeLoadFlags{})                              \
    X(theme, "theme", std::optional<Theme>, std::nullopt)                                                              \
    X(background, "background", RGB, (RGB{0x28, 0x2C, 0x34}))                                                          \
    X(foreground, "foreground", RGB, (RGB{0xFF, 0xFF, 0xFF}))                                                          \
    X(background_image, "background-image", std::optional<Path>, std::nullopt)                                         \
    X(background_image_opacity, "background-image-opacity", float, 1.0f)                                               \
    X(background_image_position, "background-image-position", BackgroundImagePosition,                                 \
      BackgroundImagePosition::center)                                                                                 \
    X(background_image_fit, "background-image-fit", BackgroundImageFit, BackgroundImageFit::contain)                   \
    X(background_image_repeat, "background-image-repeat", bool, false)                                                 \
    X(selection_foreground, "selection-foreground", std::optional<TerminalColor>, std::nullopt)                        \
    X(selection_background, "selection-background", std::optional<TerminalColor>, std::nullopt)                        \
    X(selection_clear_on_typing, "selection-clear-on-typing", bool, true)                                              \
    X(selection_clear_on_copy, "selection-clear-on-copy", bool, false)                                                 \
    X(selection_word_chars, "selection-word-chars", SelectionWordChars, SelectionWordChars(mr_))                       \
    X(minimum_contrast, "minimum-contrast", double, 1.0)                                                               \
    X(palette, "palette", ColorPalette, ColorPalette{})                                                                \
    X(palette_generate, "palette-generate", bool, false)                                                               \
    X(palette_harmonious, "palette-harmonious", bool, false)                                                           \
    X(cursor_color, "cursor-color", std::optional<TerminalColor>, std::nullopt)                                        \
    X(cursor_opacity, "cursor-opacity", double, 1.0)                                                                   \
    X(cursor_style, "cursor-style", CursorStyle, CursorStyle::block)                                                   \
    X(cursor_style_blink, "cursor-style-blink", std::optional<bool>, std::nullopt)                                     \
    X(cursor_text, "cursor-text", std::optional<TerminalColor>, std::nullopt)                                          \
    X(cursor_click_to_move, "cursor-click-to-move", bool, true)                                                        \
    X(mouse_hide_while_typing, "mouse-hide-while-typing", bool, false)                                                 \
    X(scroll_to_bottom, "scroll-to-bottom", ScrollToBottom, ScrollToBottom{})                                          \
    X(mouse_shift_capture, "mouse-shift-capture", MouseShiftCapture, MouseShiftCapture::false_)                        \
    X(mouse_reporting, "mouse-reporting", bool, true)                                                                  \
    X(mouse_scroll_multiplier, "mouse-scroll-multiplier", MouseScrollMultiplier, MouseScrollMultiplier{})              \
    X(background_opacity, "background-opacity", double, 1.0)                                                           \
    X(background_opacity_cells, "background-opacity-cells", bool, false)                                               \
    X(background_blur, "background-blur", BackgroundBlur, BackgroundBlur{})                                            \
    X(unfocused_split_opacity, "unfocused-split-opacity", double, 0.7)                                                 \
    X(unfocused_split_fill, "unfocused-split-fill", std::optional<RGB>, std::nullopt)                                  \
    X(split_divider_color, "split-divider-color", std::optional<RGB>, std::nullopt)                                    \
    X(split_preserve_zoom, "split-preserve-zoom", SplitPreserveZoom, SplitPreserveZoom{})                              \
    X(search_foreground, "search-foreground", TerminalColor,                                                           \
      (TerminalColor{TerminalColor::Kind::color, RGB{0, 0, 0}}))                                                       \
    X(search_background, "search-background", TerminalColor,                                                           \
      (TerminalColor{TerminalColor::Kind::color, RGB{0xFF, 0xE0, 0x82}}))                                              \
    X(search_selected_foreground, "search-selected-foreground", TerminalColor,                                         \
      (TerminalColor{TerminalColor::Kind::color, RGB{0, 0, 0}}))                                                       \
    X(search_selected_background, "search-selected-background", TerminalColor,                                         \
      (TerminalColor{TerminalColor::Kind::color, RGB{0xF2, 0xA5, 0x7E}}))                                              \
    X(command, "command", std::optional<Command>, std::nullopt)                                                        \
    X(initial_command, "initial-command", std::optional<Command>, std::nullopt)                                        \
    X(notify_on_command_finish, "notify-on-command-finish", NotifyOnCommandFinish, NotifyOnCommandFinish::never)       \
    X(notify_on_command_finish_action, "notify-on-command-finish-action", NotifyOnCommandFinishAction,                 \
      NotifyOnCommandFinishAction{})                                                                                   \
    X(notify_on_command_finish_after, "notify-on-command-finish-after", Duration, Duration{5'000'000'000ull})          \
    X(env, "env", RepeatableStringMap, RepeatableStringMap(mr_))                                                       \
    X(input, "input", RepeatableInput, RepeatableInput(mr_))                                                           \
    X(wait_after_command, "wait-after-command", bool, false)                                                           \
    X(abnormal_command_exit_runtime, "abnormal-command-exit-runtime", std::uint32_t, 250)                              \
    X(scrollback_limit_bytes, "scrollback-limit-bytes", Limit, Limit{50'000'000})                                      \
    X(scrollback_limit_lines, "scrollback-limit-lines", Limit, Limit{Limit::unlimited})                                \
    X(scrollback_compression, "scrollback-compression", bool, true)                                                    \
    X(scrollbar, "scrollbar", Scrollbar, Scrollbar::system)                                                            \
    X(link, "link", RepeatableLink, RepeatableLink(mr_))                                                               \
    X(link_url, "link-url", bool, true)                                                                                \
    X(link_osc8, "link-osc8", bool, true)                                                                              \
    X(link_previews, "link-previews", LinkPreviews, LinkPreviews::true_)                                               \
    X(maximize, "maximize", bool, false)                                                                               \
    X(fullscreen, "fullscreen", Fullscreen, Fullscreen::false_)                                                        \
    X(title, "title", std::optional<std::string_view>, std::nullopt)                                                   \
    X(class_, "class", std::optional<std::string_view>, std::nullopt)                                                  \
    X(x11_instance_name, "x11-instance-name", std::optional<std::string_view>, std::nullopt)                           \
    X(working_directory, "working-directory", std::optional<WorkingDirectory>, std::nullopt)                           \
    X(keybind, "keybind", Keybinds, Keybinds(mr_))                                                                     \
    X(key_remap, "key-remap", input::KeyRemapSet, input::KeyRemapSet(mr_))                                             \
    X(window_padding_x, "window-padding-x", WindowPadding, WindowPadding{})                                            \
    X(window_padding_y, "window-padding-y", WindowPadding, WindowPadding{})                                            \
    X(window_padding_balance, "window-padding-balance", WindowPaddingBalance, WindowPaddingBalance::false_)            \
    X(window_padding_color, "window-padding-color", WindowPaddingColor, WindowPaddingColor::background)                \
    X(window_vsync, "window-vsync", bool, true)                                                                        \
    X(window_inherit_working_directory, "window-inherit-working-directory", bool, true)                                \
    X(tab_inherit_working_directory, "tab-inherit-working-directory", bool, true)                                      \
    X(split_inherit_working_directory, "split-inherit-working-directory", bool, true)                                  \
    X(window_inherit_font_size, "window-inherit-font-size", bool, true)                                                \
    X(window_decoration, "window-decoration", WindowDecoration, WindowDecoration{})                                    \
    X(window_title_font_family, "window-title-font-family", std::optional<std::string_view>, std::nullopt)             \
    X(window_subtitle, "window-subtitle", WindowSubtitle, WindowSubtitle::false_)                                      \
    X(window_theme, "window-theme", WindowTheme, WindowTheme::auto_)                                                   \
    X(window_colorspace, "window-colorspace", WindowColorspace, WindowColorspace::srgb)                                \
    X(window_height, "window-height", std::uint32_t, 0)                                                                \
    X(window_width, "window-width", std::uint32_t, 0)                                                                  \
    X(window_position_x, "window-position-x", std::optional<std::int16_t>, std::nullopt)                               \
    X(window_position_y, "window-position-y", std::optional<std::int16_t>, std::nullopt)                               \
    X(window_save_state, "window-save-state", WindowSaveState, WindowSaveState::default_)                              \
    X(window_step_resize, "window-step-resize", bool, false)                                                           \
    X(window_new_tab_position, "window-new-tab-position", WindowNewTabPosition, WindowNewTabPosition::current)         \
    X(window_show_tab_bar, "window-show-tab-bar", ShowMode, ShowMode::auto_)                                           \
    X(window_titlebar_background, "window-titlebar-background", std::optional<RGB>, std::nullopt)                      \
    X(window_titlebar_foreground, "window-titlebar-foreground", std::optional<RGB>, std::nullopt)                      \
    X(drag_handle, "drag-handle", ShowMode, ShowMode::auto_)                                                           \
    X(resize_overlay, "resize-overlay", ResizeOverlay, ResizeOverlay::after_first)                                     \
    X(resize_overlay_position, "resize-overlay-position", ResizeOverlayPosition, ResizeOverlayPosition::center)        \
    X(resize_overlay_duration, "resize-overlay-duration", Duration, Duration{750'000'000ull})                          \
    X(focus_follows_mouse, "focus-follows-mouse", bool, false)                                                         \
    X(clipboard_read, "clipboard-read", ClipboardAccess, ClipboardAccess::ask)                                         \
    X(clipboard_write, "clipboard-write", ClipboardAccess, ClipboardAccess::allow)                                     \
    X(clipboard_write_limit_bytes, "clipboard-write-limit-bytes", Limit, Limit{67'108'864})                            \
    X(clipboard_trim_trailing_spaces, "clipboard-trim-trailing-spaces", bool, true)                                    \
    X(clipboard_paste_protection, "clipboard-paste-protection", bool, true)                                            \
    X(clipboard_paste_bracketed_safe, "clipboard-paste-bracketed-safe", bool, true)                                    \
    X(title_report, "title-report", bool, false)                                                                       \
    X(image_storage_limit, "image-storage-limit", std::uint32_t, 320'000'000)                                          \
    X(copy_on_select, "copy-on-select", CopyOnSelect, CopyOnSelect::none)                                              \
    X(right_click_action, "right-click-action", RightClickAction, RightClickAction::context_menu)                      \
    X(middle_click_action, "middle-click-action", MiddleClickAction, MiddleClickAction::primary_paste)                 \
    X(click_repeat_interval, "click-repeat-interval", std::uint32_t, 0)                                                \
    X(config_file, "config-file", RepeatablePath, RepeatablePath(mr_))                                                 \
    X(config_default_files, "config-default-files", bool, true)                                                        \
    X(confirm_close_surface, "confirm-close-surface", ConfirmCloseSurface, ConfirmCloseSurface::true_)                 \
    X(quit_after_last_window_closed, "quit-after-last-window-closed", bool, false)                                     \
    X(quit_after_last_window_closed_delay, "quit-after-last-window-closed-delay", std::optional<Duration>,             \
      std::nullopt)                                                                                                    \
    X(initial_window, "initial-window", bool, true)                                                                    \
    X(undo_timeout, "undo-timeout", Duration, Duration{5'000'000'000ull})                                              \
    X(quick_terminal_position, "quick-terminal-position", QuickTerminalPosition, QuickTerminalPosition::top)           \
    X(quick_terminal_size, "quick-terminal-size", QuickTerminalSize, QuickTerminalSize{})                              \
    X(gtk_quick_terminal_layer, "gtk-quick-terminal-layer", GtkQuickTerminalLayer, GtkQuickTerminalLayer::top)         \
    X(gtk_quick_terminal_namespace, "gtk-quick-terminal-namespace", std::optional<std::string_view>,                   \
      std::optional<std::string_view>("quorrel-quick-terminal"))                                                       \
    X(quick_terminal_screen, "quick-terminal-screen", QuickTerminalScreen, QuickTerminalScreen::main)                  \
    X(quick_terminal_animation_duration, "quick-terminal-animation-duration", double, 0.2)                             \
    X(quick_terminal_autohide, "quick-terminal-autohide", bool, true)                                                  \
    X(quick_terminal_space_behavior, "quick-terminal-space-behavior", QuickTerminalSpaceBehavior,                      \
      QuickTerminalSpaceBehavior::move)                                                                                \
    X(quick_terminal_keyboard_interactivity, "quick-terminal-keyboard-interactivity",                                  \
      QuickTerminalKeyboardInteractivity, QuickTerminalKeyboardInteractivity::on_demand)                               \
    X(shell_integration, "shell-integration", ShellIntegration, ShellIntegration::detect)                              \
    X(shell_integration_features, "shell-integration-features", ShellIntegrationFeatures, ShellIntegrationFeatures{})  \
    X(command_palette_entry, "command-palette-entry", RepeatableCommandPaletteEntry,                                   \
      RepeatableCommandPaletteEntry(mr_))                                                                              \
    X(osc_color_report_format, "osc-color-report-format", OscColorReportFormat, OscColorReportFormat::bits16)          \
    X(vt_kam_allowed, "vt-kam-allowed", bool, false)                                                                   \
    X(custom_shader, "custom-shader", RepeatablePath, RepeatablePath(mr_))                                             \
    X(custom_shader_animation, "custom-shader-animation", CustomShaderAnimation, CustomShaderAnimation::true_)         \
    X(bell_features, "bell-features", BellFeatures, BellFeatures{})                                                    \
    X(bell_audio_path, "bell-audio-path", std::optional<Path>, std::nullopt)                                           \
    X(bell_audio_volume, "bell-audio-volume", double, 0.5)                                                             \
    X(app_notifications, "app-notifications", AppNotifications, AppNotifications{})                                    \
    X(macos_non_native_fullscreen, "macos-non-native-fullscreen", MacNonNativeFullscreen,                              \
      MacNonNativeFullscreen::false_)                                                                                  \
    X(macos_window_buttons, "macos-window-buttons", MacVisibility, MacVisibility::visible)                             \
    X(macos_titlebar_style, "macos-titlebar-style", MacTitlebarStyle, MacTitlebarStyle::transparent)                   \
    X(macos_titlebar_proxy_icon, "macos-titlebar-proxy-icon", MacVisibility, MacVisibility::visible)                   \
    X(macos_dock_drop_behavior, "macos-dock-drop-behavior", MacDockDropBehavior, MacDockDropBehavior::new_tab)         \
    X(macos_option_as_alt, "macos-option-as-alt", std::optional<OptionAsAlt>, std::nullopt)                            \
    X(macos_window_shadow, "macos-window-shadow", bool, true)                                                          \
    X(macos_hidden, "macos-hidden", MacHidden, MacHidden::never)                                                       \
    X(macos_auto_secure_input, "macos-auto-secure-input", bool, true)                                                  \
    X(macos_secure_input_indication, "macos-secure-input-indication", bool, true)                                      \
    X(macos_applescript, "macos-applescript", bool, true)                                                              \
    X(macos_icon, "macos-icon", MacIcon, MacIcon::official)                                                            \
    X(macos_custom_icon, "macos-custom-icon", std::optional<std::string_view>, std::nullopt)                           \
    X(macos_icon_frame, "macos-icon-frame", MacIconFrame, MacIconFrame::aluminum)                                      \
    X(macos_icon_glimmet_color, "macos-icon-glimmet-color", std::optional<RGB>, std::nullopt)                          \
    X(macos_icon_screen_color, "macos-icon-screen-color", std::optional<ColorList>, std::nullopt)                      \
    X(macos_shortcuts, "macos-shortcuts", ClipboardAccess, ClipboardAccess::ask)                                       \
    X(linux_cgroup, "linux-cgroup", LinuxCgroup, LinuxCgroup::never)                                                   \
    X(linux_cgroup_memory_limit, "linux-cgroup-memory-limit", std::optional<std::uint64_t>, std::nullopt)              \
    X(linux_cgroup_processes_limit, "linux-cgroup-processes-limit", std::optional<std::uint64_t>, std::nullopt)        \
    X(linux_cgroup_hard_fail, "linux-cgroup-hard-fail", bool, false)                                                   \
    X(gtk_opengl_debug, "gtk-opengl-debug", bool, false)                                                               \
    X(gtk_single_instance, "gtk-single-instance", GtkSingleInstance, GtkSingleInstance::detect)                        \
    X(gtk_titlebar, "gtk-titlebar", bool, true)                                                                        \
    X(gtk_tabs_location, "gtk-tabs-location", GtkTabsLocation, GtkTabsLocation::top)                                   \
    X(gtk_titlebar_hide_when_maximized, "gtk-titlebar-hide-when-maximized", bool, false)                               \
    X(gtk_toolbar_style, "gtk-toolbar-style", GtkToolbarStyle, GtkToolbarStyle::raised)                                \
    X(gtk_titlebar_style, "gtk-titlebar-style", GtkTitlebarStyle, GtkTitlebarStyle::native)                            \
    X(gtk_wide_tabs, "gtk-wide-tabs", bool, true)                                                                      \
    X(gtk_horizontal_tab_scroll, "gtk-horizontal-tab-scroll", bool, true)                                              \
    X(gtk_custom_css, "gtk-custom-css", RepeatablePath, RepeatablePath(mr_))                                           \
    X(desktop_notifications, "desktop-notifications", bool, true)                                                      \
    X(progress_style, "progress-style", bool, true)                                                                    \
    X(bold_color, "bold-color", std::optional<BoldColor>, std::nullopt)                                                \
    X(faint_opacity, "faint-opacity", double, 0.5)                                                                     \
    X(term, "term", std::string_view, std::string_view("xterm-quorrel"))                                               \
    X(enquiry_response, "enquiry-response", std::string_view, std::string_view(""))                                    \
    X(async_backend, "async-backend", AsyncBackend, AsyncBackend::auto_)                                               \
    X(auto_update, "auto-update", std::optional<AutoUpdate>, std::nullopt)                                             \
    X(auto_update_channel, "auto-update-channel", std::optional<AutoUpdateChannel>, std::nullopt)

inline constexpr std::size_t configKeyCount = 209;

// Holds the arena so that it outlives every field that points into it.
struct ConfigArenaHolder {
    std::pmr::memory_resource* _upstream = nullptr;  // what the arena was made over
    std::unique_ptr<std::pmr::monotonic_buffer_resource> _arena;
    std::pmr::memory_resource* mr_ = nullptr;  // the arena, for field defaults
};

struct Config : ConfigArenaHolder {
#define QUORREL_CONFIG_FIELD(member, key, Type, def) Type member;
    QUORREL_CONFIG_KEYS(QUORREL_CONFIG_FIELD)
#undef QUORREL_CONFIG_FIELD

    ConfigDiagnosticList _diagnostics;
    ConditionalState _conditional_state;
    std::uint8_t _conditional_set = 0;
    std::pmr::vector<ConfigReplayStep> _replay_steps;
    bool _xdg_terminal_exec = false;

    // A record with every key at its default, the default bindings, palette
    // entries and link installed. OutOfMemory leaves nothing allocated.
    static std::expected<Config, ConfigError> makeDefault(
        std::pmr::memory_resource* upstream = std::pmr::get_default_resource());

    Config(Config&&) noexcept = default;
    Config& operator=(Config&& other) noexcept;
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;
    ~Config() = default;

    // Releases the arena and everything in it; the record is empty afterwards
    // (every key at its default, no bindings) and may be used again.
    static void deinit(Config& config);

    std::pmr::memory_resource* arena() const { return mr_; }

    // The single entry through which a key and its value change the record.
    static Result parseIntoField(Config& config, std::string_view key, OptText value);
    static std::optional<bool> parseBool(std::string_view text);
    // ", valid values are: a, b, c" for an enumerated key; nothing otherwise.
    static void writeValidValues(std::string_view key, std::string& out);
    // The position of a key in the table, or nothing.
    static std::optional<std::size_t> keyIndex(std::string_view key);
    static std::span<const std::string_view> keyNames();

    // Key bindings (empties the value and installs the built-in bindings).
    static Result defaultKeybinds(Keybinds& keybinds, Mr mr);
    static Result parseKeybind(Keybinds& keybinds, Mr mr, OptText text);
    static Result parseKeyRemap(input::KeyRemapSet& remaps, Mr mr, OptText text);

    // Loading (Loader.cpp).
    class ReplayIterator;
    class LineIterator;
    static Result parseArgs(Config& config, ReplayIterator& it);
    static Result parseArgs(Config& config, std::span<const std::string_view> args);
    // `filter` may turn lines away: it returns the diagnostic message for a
    // line ("--key=value") that must not be applied, nullptr otherwise.
    using LineFilter = const char* (*)(std::string_view arg);
    static Result parseLines(Config& config, LineIterator& it, LineFilter filter = nullptr);
    static Result loadFile(Config& config, int fd, std::string_view path);
    static Result loadOptionalFile(Config& config, std::string_view path);
    static Result expandPaths(Config& config, std::string_view base);
    // A fresh record under `state` rebuilt from this record's replay steps and
    // finalized; nothing when the record does not depend on what changed.
    std::expected<std::optional<Config>, ConfigError> changeConditionalState(ConditionalState state) const;

    // Finalization (Finalize.cpp).
    static Result finalize(Config& config);

private:
    explicit Config(std::pmr::memory_resource* upstream);
};

}  // namespace quorrel::config
