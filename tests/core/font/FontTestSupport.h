/*
 * Builds a temporary fontconfig directory once per process, points FONTCONFIG_FILE at it, removes
 * it at exit, and opens test fonts straight from disk. privateFonts does the set-up on its first
 * call and hands out the same object afterwards. fontFile and jetbrainsFace read files by path and
 * do not depend on that set-up.
 */
#pragma once
// A private fontconfig set-up that sees only known fonts (JetBrains Mono's four
// static styles, Noto Color Emoji, WenQuanYi Micro Hei, DejaVu Sans and DejaVu Sans
// Mono, Debian's default monospace font), so font
// lookups give the same answers on every machine. Call `privateFonts()` before
// anything creates a FontDiscovery.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "font/Face.h"
#include "font/SharedGridSet.h"

namespace quorrel::testsupport {

inline const std::string jetbrainsDir = "/usr/share/fonts/truetype/jetbrains-mono/";

struct PrivateFonts {
    std::filesystem::path dir;
    font::BuiltinFonts builtin = font::BuiltinFonts::installed();
};

inline const PrivateFonts& privateFonts() {
    static const PrivateFonts fonts = [] {
        namespace fs = std::filesystem;
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char tmpl[] = "/tmp/tolvane-font-tests-XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        PrivateFonts p;
        p.dir = made ? fs::path(made) : fs::temp_directory_path();
        fs::create_directories(p.dir / "fonts");
        fs::create_directories(p.dir / "cache");
        for (const char* file :
             {"/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf",
              "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf",
              "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Italic.ttf",
              "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-BoldItalic.ttf",
              "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
              "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}) {
            // The error code keeps a failed link from throwing, so set-up goes on without that
            // font.
            std::error_code ec;
            fs::create_symlink(file, p.dir / "fonts" / fs::path(file).filename(), ec);
        }
        std::ofstream conf(p.dir / "fonts.conf");
        conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
             << "  <dir>" << (p.dir / "fonts").string() << "</dir>\n"
             << "  <cachedir>" << (p.dir / "cache").string() << "</cachedir>\n"
             << "</fontconfig>\n";
        // Flushes the text to disk before FONTCONFIG_FILE names the file; the stream could
        // otherwise hold it back until the lambda ends.
        conf.close();
        ::setenv("FONTCONFIG_FILE", (p.dir / "fonts.conf").c_str(), 1);
        // Static because an atexit handler cannot capture. It stays empty when mkdtemp failed, so
        // the shared temp directory used in its place is not deleted.
        static std::string made_dir = made ? p.dir.string() : std::string();
        std::atexit([] {
            std::error_code ec;
            if (!made_dir.empty()) std::filesystem::remove_all(made_dir, ec);
        });
        return p;
    }();
    return fonts;
}

inline std::shared_ptr<const font::FontData> fontFile(const std::string& path) {
    auto data = font::FontData::fromFile(path);
    return data ? *data : nullptr;
}

// style is the file-name part after the dash: "Bold" opens JetBrainsMono-Bold.ttf.
inline font::Face jetbrainsFace(font::FontSize size, const char* style = "Regular") {
    auto face = font::Face::initFromMemory(fontFile(jetbrainsDir + "JetBrainsMono-" + style + ".ttf"), size);
    return std::move(*face);
}

}  // namespace quorrel::testsupport
