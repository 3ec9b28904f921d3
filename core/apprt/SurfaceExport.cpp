// Writing the screen, the history or the selection to a file, then copying, pasting
// or opening its path.

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "apprt/EmbeddedApp.h"
#include "apprt/EmbeddedSurface.h"
#include "apprt/GlobalState.h"
#include "terminal/export/TerminalFormatter.h"

namespace quorrel::apprt {

namespace {

// 16 random bytes as 22 characters of the URL-safe base64 alphabet.
std::string randomName() {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    unsigned char bytes[16];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        for (auto& b : bytes) b = static_cast<unsigned char>(std::rand());
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char b : bytes) {
        // Only the lowest `bits` bits of acc still count; older ones drop off the top of the
        // unsigned value, which does not affect the characters to come.
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += alphabet[(acc >> bits) & 63];
        }
    }
    // 16 bytes are 128 bits: 21 characters use 126 of them, and the last 2 bits are shifted left
    // by 4 to make the 22nd.
    if (bits > 0) out += alphabet[(acc << (6 - bits)) & 63];
    return out;
}

// The directory in the global state wins once that is initialized and the entry is not empty;
// otherwise the root is worked out from the environment on every call.
std::string tmpRoot() {
    const GlobalState& g = globalState();
    if (g.initialized && !g.tmpDir.empty()) return g.tmpDir;
    return tmpDir([](std::string_view name) -> std::optional<std::string_view> {
        // getenv needs a terminated string, which a string_view does not promise, so the name is
        // copied. The view returned points into the environment, not into that copy.
        const char* v = std::getenv(std::string(name).c_str());
        return v ? std::optional<std::string_view>(v) : std::nullopt;
    });
}

}  // namespace

// With no region to export, this succeeds without writing a file or passing on a path. After a
// successful export the file stays on disk, since its path has been given to someone else by then.
std::expected<void, SurfaceError> EmbeddedSurface::exportScreenToFile(std::uint8_t content, std::uint8_t how,
                                                                      std::uint8_t format) {
    static constexpr const char* words[] = {"screen", "history", "selection"};
    namespace fs = std::filesystem;
    // The screen may hold secrets: the directory is the user's alone.
    fs::path dir;
    for (;;) {
        dir = fs::path(tmpRoot()) / randomName();
        // mkdir tests for the name and takes it in one step. A name already in use gives EEXIST
        // and another is drawn; any other error, such as a missing root, ends the loop.
        if (::mkdir(dir.c_str(), 0700) == 0) break;
        if (errno != EEXIST) return std::unexpected(SurfaceError::Unexpected);
    }
    const fs::path file =
        dir / (std::string(words[std::min<std::uint8_t>(content, 2)]) + (format == 2 ? ".html" : ".txt"));
    std::error_code ec;
    // The error_code form of remove_all reports instead of throwing, so a failed removal does not
    // replace the result being returned.
    const auto cleanup = [&] { fs::remove_all(dir, ec); };

    std::string text;
    {
        // The formatter reads the screen in place, so the lock is held until the text is complete.
        // The file is written after the block, so a slow disk does not hold up others who need the
        // mutex.
        std::lock_guard lock(rendererState_.mutex);
        const Screen& screen = terminal_.screen();
        std::optional<Selection> region;
        if (content == 2) {
            region = screen.selection;
        } else if (content == 0) {
            if (auto br = screen.pages.getBottomRight(PointTag::screen))
                region = Selection::init(screen.pages.getTopLeft(PointTag::screen), *br);
        } else if (terminal_.screens.active_key == ScreenKey::primary) {
            // Only the primary screen is asked for history; with another screen active the region
            // stays empty.
            if (auto br = screen.pages.getBottomRight(PointTag::history))
                region = Selection::init(screen.pages.getTopLeft(PointTag::history), *br);
        }
        if (!region) {
            cleanup();
            return {};
        }
        TerminalFormatter f;
        f.screen = &screen;
        // A selection may have been dragged backwards, so its corners are put in order first.
        f.selection = Selection::init(region->topLeft(screen), region->bottomRight(screen), region->rectangle);
        f.options.emit = static_cast<FormatEmit>(std::min<std::uint8_t>(format, 2));
        f.options.unwrap = true;
        f.options.foreground = terminal_.colors.foreground.get();
        f.options.background = terminal_.colors.background.get();
        StringWriter w(text);
        if (!f.format(w)) {
            cleanup();
            return std::unexpected(SurfaceError::Unexpected);
        }
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        cleanup();
        return std::unexpected(SurfaceError::Unexpected);
    }
    // A short write counts as a failure, so a cut-off file is removed and its path is not passed
    // on.
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!written) {
        cleanup();
        return std::unexpected(SurfaceError::Unexpected);
    }
    const std::string path = file.string();
    switch (how) {
    case 0:  // copy
        if (app_.callbacks().write_clipboard) {
            quorrel_clipboard_content_s c{"text/plain", reinterpret_cast<const std::uint8_t*>(path.c_str()),
                                          path.size()};
            app_.callbacks().write_clipboard(options_.userdata, QUORREL_CLIPBOARD_STANDARD, &c, 1, false);
        }
        break;
    case 1: queueWrite({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()}); break;
    default:
        // If the opening fails, nobody has the path, so the directory is removed and the opener's
        // own error is returned.
        if (auto r = openUrl(format == 2 ? QUORREL_OPEN_URL_KIND_HTML : QUORREL_OPEN_URL_KIND_TEXT, path); !r) {
            cleanup();
            return r;
        }
    }
    return {};
}

}  // namespace quorrel::apprt
