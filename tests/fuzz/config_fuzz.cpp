// The configuration loader on hostile text: a configuration file, a theme it
// names, or command-line arguments; then finalization, a change of
// appearance and teardown. Problems must become diagnostics.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzDriver.h"
#include "config/Config.h"
#include "config/Loader.h"
#include "config/Theme.h"

using namespace quorrel::config;
using tolvane_fuzz::Reader;

namespace {

// A private folder that stands for the user's home and configuration folder.
const std::filesystem::path& home() {
    // The folder is made and the environment set on the first call only; later calls return the
    // same path.
    static const std::filesystem::path dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quorrel-fuzz-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so the string must be writable, and the lines below
        // read the finished name from it.
        if (!::mkdtemp(tmpl.data())) std::abort();
        ::setenv("HOME", tmpl.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", tmpl.c_str(), 1);
        // An ofstream creates no directories, so the theme folder must exist before write() puts a
        // theme there.
        std::filesystem::create_directories(std::filesystem::path(tmpl) / "quorrel" / "themes");
        std::atexit([] { std::filesystem::remove_all(home()); });
        return std::filesystem::path(tmpl);
    }();
    return dir;
}

// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before the caller hands the path to the loader.
std::string write(const std::filesystem::path& p, std::string_view text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    return p.string();
}

void fuzzConfig(std::span<const std::uint8_t> input) {
    Reader r(input);
    // One byte makes two choices: its remainder by 3 picks the route, and bit 4 picks the form of
    // the theme value. Byte 2 loads the plain theme name, byte 5 the light and dark pair.
    const std::uint8_t mode = r.byte();
    const std::string_view text = r.text(input.size());
    auto made = Config::makeDefault();
    if (!made) return;
    Config& c = *made;
    switch (mode % 3) {
    case 0: (void)Config::loadOptionalFile(c, write(home() / "config", text)); break;
    case 1: {
        std::vector<std::string_view> args;
        std::size_t from = 0;
        // The extra step at i == text.size() closes the last argument, so empty text still gives
        // one empty argument.
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == '\0' || text[i] == '\n') {
                args.push_back(text.substr(from, i - from));
                from = i + 1;
            }
        (void)Config::parseArgs(c, args);
        break;
    }
    case 2:
        write(home() / "quorrel" / "themes" / "fz", text);
        (void)Config::parseIntoField(c, "theme", mode & 4 ? "light:fz,dark:fz" : "fz");
        (void)applyTheme(c);
        break;
    }
    (void)Config::expandPaths(c, home().string());
    (void)Config::finalize(c);
    // Results so far are ignored on purpose: a configuration that loaded with errors must still
    // get through finalization and this change of appearance.
    ConditionalState dark;
    dark.theme = ConditionalState::Theme::dark;
    // The call may fail, or succeed without giving a new configuration, hence two tests. A new one
    // is released on its own, apart from c.
    if (auto changed = c.changeConditionalState(dark); changed && *changed) Config::deinit(**changed);
    Config::deinit(c);
}

constexpr std::string_view kDictionary[] = {
    "\n",
    "=",
    " = ",
    "#",
    "\"",
    "\\",
    "keybind = ",
    "chain=",
    "clear",
    "ctrl+a=",
    "a>b=",
    "nav/",
    "unbind",
    "text:\\x1b",
    "performable:",
    "all:",
    "global:",
    "theme = ",
    "light:",
    "dark:",
    "config-file = ",
    "?",
    "~/",
    "font-family = ",
    "font-size = ",
    "palette = ",
    "0=#ff0000",
    "key-remap = ",
    "ctrl=super",
    "link = ",
    "command-palette-entry = ",
    "title:x,action:new_tab",
    "background = ",
    "cursor-style = ",
    "window-padding-x = ",
    "1,2",
    "adjust-cell-width = ",
    "50%",
    "font-feature = ",
    "font-variation = ",
    "wght=700",
    "custom-shader = ",
    "--",
    "-e",
    "--config-default-files=false",
    "\xef\xbb\xbf",
    "keybind = chain=new_tab",
    "selection-word-chars = ",
    "clipboard-codepoint-map = ",
    "U+2500-U+257F=x",
};

}  // namespace

// Calling home() first sets HOME and XDG_CONFIG_HOME before any input runs.
int main(int argc, char** argv) {
    (void)home();
    return tolvane_fuzz::run({"config", fuzzConfig, kDictionary, 4096}, argc, argv);
}
