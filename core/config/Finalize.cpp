/*
 * Completes a loaded configuration in place: applies the theme, fills in settings left unset and
 * brings numbers into usable ranges. The way the program was started decides the default working
 * directory and whether SHELL is consulted, and the user database supplies a shell or home still
 * needed. A failure returns early and does not undo changes already made to the record.
 */
#include <cmath>
#include <new>

#include "config/Config.h"
#include "config/GlobalState.h"
#include "config/Theme.h"
#include "os/Log.h"
#include "os/Passwd.h"

namespace quorrel::config {

namespace {

namespace log = quorrel::log;

// The first clue that applies decides, so a launch source of "app" wins even when TERM_PROGRAM is
// set. Parent process 1 is init or launchd, not a shell.
bool probableCommandLineLaunch(const GlobalState& g) {
    if (auto src = g.getEnv("QUORREL_MAC_LAUNCH_SOURCE"); src && *src == "app") return false;
    if (g.parentPid() == 1) return false;
    if (auto tp = g.getEnv("TERM_PROGRAM"); tp && !tp->empty()) return true;
    return g.args.size() > 1;
}

Command shellCommand(Mr mr, std::string_view shell) {
    Command c(mr);
    c.kind = Command::Kind::shell;
    c.shell = dupZ(mr, shell);
    return c;
}

// A NaN comes out as lo, because fmax and fmin return the other operand when one is NaN.
double clampNum(double v, double lo, double hi) { return std::fmin(std::fmax(v, lo), hi); }

}  // namespace

Result Config::finalize(Config& c) {
    try {
        const GlobalState& g = globalState();

        // 1, 2: the theme (may replace the whole record).
        if (auto r = applyTheme(c); !r) return r;
        // Taken only after applyTheme, so that the texts copied below go into the arena of the
        // record that is kept.
        Mr mr = c.arena();

        const bool cli = probableCommandLineLaunch(g);

        // Styled font families fall back to the regular list.
        if (!c.font_family.list.empty()) {
            // Each style is filled on its own: with only bold set, italic and bold italic still
            // get the regular names.
            for (RepeatableString* styled : {&c.font_family_bold, &c.font_family_italic, &c.font_family_bold_italic}) {
                if (!styled->list.empty()) continue;
                for (std::string_view name : c.font_family.list) styled->list.push_back(dupZ(mr, name));
            }
        }

        if (c.term.empty()) c.term = "xterm-quorrel";

        // Default shell and working directory.
        WorkingDirectory wd =
            c.working_directory
                ? *c.working_directory
                : WorkingDirectory{cli ? WorkingDirectory::Kind::inherit : WorkingDirectory::Kind::home, {}};
        // Cleared once both the shell and the directory are settled without the user database.
        // Started from a terminal with SHELL=/bin/zsh and nothing configured, the directory is
        // inherit and the lookup is skipped. Started from the desktop, the directory is home, so
        // the lookup runs and supplies both. A shell already chosen is not replaced by the
        // database's.
        bool askPasswd = true;
        if (c.command) {
            if (wd.kind != WorkingDirectory::Kind::home) {
                askPasswd = false;
            } else {
                std::string rendered;
                c.command->format(rendered);
                log::emit(log::Scope::config, log::Level::info, "shell src=config value=", rendered);
            }
        } else if (cli) {
            // An empty SHELL names no shell at all: fall through to the user database.
            if (auto shell = g.getEnv("SHELL"); shell && !shell->empty()) {
                log::emit(log::Scope::config, log::Level::info, "default shell source=env value=", *shell);
                c.command.emplace(shellCommand(mr, *shell));
                if (wd.kind != WorkingDirectory::Kind::home) askPasswd = false;
            }
        }
        if (askPasswd) {
            auto entry = passwd::get(mr, g.passwdLookup);
            if (!entry) return fail(ConfigError::OutOfMemory);
            if (!c.command && entry->shell) {
                log::emit(log::Scope::config, log::Level::info, "default shell src=passwd value=", *entry->shell);
                c.command.emplace(shellCommand(mr, *entry->shell));
            }
            if (wd.kind == WorkingDirectory::Kind::home) {
                if (entry->home) {
                    log::emit(log::Scope::config, log::Level::info,
                              "default working directory src=passwd value=", *entry->home);
                    wd = {WorkingDirectory::Kind::path, dupZ(mr, *entry->home)};
                } else {
                    wd = {WorkingDirectory::Kind::inherit, {}};
                }
            }
            if (!c.command)
                log::emit(log::Scope::config, log::Level::warning, "no default shell found, will default to using sh");
        }
        // Works on the local copy, so a failed expansion leaves the configured directory as it
        // was.
        if (auto r = WorkingDirectory::expandHome(wd, mr); !r) return r;
        c.working_directory = wd;

        // The desktop's double-click interval, when the host gave it.
        if (c.click_repeat_interval == 0) {
            // The host's value is in seconds and the setting in milliseconds, rounded up: 0.25
            // gives 250. The limit of 60 keeps the result at 60000 or less, well within 32 bits.
            c.click_repeat_interval =
                g.doubleClickInterval
                    ? static_cast<std::uint32_t>(std::ceil(clampNum(*g.doubleClickInterval, 0, 60) * 1000))
                    : 500;
        }

        c.mouse_scroll_multiplier.precision = clampNum(c.mouse_scroll_multiplier.precision, 0.01, 10000);
        c.mouse_scroll_multiplier.discrete = clampNum(c.mouse_scroll_multiplier.discrete, 0.01, 10000);
        c.unfocused_split_opacity = clampNum(c.unfocused_split_opacity, 0.15, 1.0);
        c.minimum_contrast = clampNum(c.minimum_contrast, 1.0, 21.0);
        // Sizes and alphas derive from these; keep them where they stay representable.
        c.font_size = static_cast<float>(clampNum(c.font_size, 1.0, 255.0));
        c.cursor_opacity = clampNum(c.cursor_opacity, 0.0, 1.0);
        // Zero is left alone, while a width of 5 becomes 10; the height below follows the same
        // pattern.
        if (c.window_width != 0 && c.window_width < 10) c.window_width = 10;
        if (c.window_height != 0 && c.window_height < 4) c.window_height = 4;

        if (!c.link_url && !c.link.list.empty()) c.link.list.erase(c.link.list.begin());

        if (c.quit_after_last_window_closed_delay && c.quit_after_last_window_closed_delay->ns < 5'000'000'000ull) {
            log::emit(log::Scope::config, log::Level::warning,
                      "quit-after-last-window-closed-delay is set to a very short value (",
                      c.quit_after_last_window_closed_delay->formatted(), "), which might cause problems");
        }

        if (!c.auto_update_channel) c.auto_update_channel = AutoUpdateChannel::tip;

        // With fmin applied first, a NaN becomes 1.0 here, where clampNum would give the lower
        // bound.
        c.faint_opacity = std::fmax(std::fmin(c.faint_opacity, 1.0), 0.0);

        // Right-hand remaps first, the most recent first.
        auto& remaps = c.key_remap.entries();
        // Each match moves to the front and shifts the entries before it by one, so the others
        // keep their order. With R for a match, L1 R1 L2 R2 becomes R1 L1 L2 R2, then R2 R1 L1 L2.
        // Entry 0 is already in front, so the loop starts at 1.
        for (std::size_t i = 1; i < remaps.size(); ++i) {
            if (!(remaps[i].source & input::InputMods::sides)) continue;
            const auto moved = remaps[i];
            for (std::size_t j = i; j > 0; --j) remaps[j] = remaps[j - 1];
            remaps[0] = moved;
        }
        return {};
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
}

}  // namespace quorrel::config
