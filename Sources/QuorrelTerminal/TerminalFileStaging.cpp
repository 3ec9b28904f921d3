#include "QuorrelTerminal/TerminalFileStaging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "QuorrelTerminal/TerminalDebugLog.h"

namespace quorrel::view {

namespace fs = std::filesystem;

fs::path TerminalFileStaging::defaultDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return fs::path(runtime) / "quorrel-paste";
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    return tmp / ("quorrel-paste-" + std::to_string(::getuid()));
}

std::expected<fs::path, std::string> TerminalFileStaging::ensurePrivate(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("staging directory not created errno=" + std::to_string(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return std::unexpected("staging directory unreadable errno=" + std::to_string(errno));
    if (!S_ISDIR(st.st_mode)) return std::unexpected("staging path is not a directory: " + dir.string());
    if (st.st_uid != ::getuid()) return std::unexpected("staging directory belongs to another user: " + dir.string());
    if ((st.st_mode & 077) != 0) return std::unexpected("staging directory is open to others: " + dir.string());
    return dir;
}

void TerminalFileStaging::sweep(const fs::path& dir, fs::file_time_type cutoff) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return;
    for (const auto& entry : it) {
        std::error_code timeError;
        const auto when = fs::last_write_time(entry.path(), timeError);
        if (timeError || when < cutoff) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

std::string TerminalFileStaging::removeAll(const fs::path& dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (!ec || ec == std::errc::no_such_file_or_directory) return {};
    std::string message = "staged files not removed: " + ec.message();
    TerminalDebugLog::log(TerminalDebugCategory::input, [&] { return message; });
    return message;
}

}  // namespace quorrel::view
