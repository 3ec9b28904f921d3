/*
 * Works out where the command-line tool and the application's folders are, and tests whether a
 * path can be executed. Candidates are listed from the environment, the stored override and the
 * home folder without touching the disk; firstExecutable then tests them in that order.
 */
#include "Tolvane/Bridge/CLILocator.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <QStandardPaths>
#include <QString>

namespace tolvane {

namespace {

// Line breaks are control characters rather than space separators, so they do not count as blank.
bool isBlank(utf8proc_int32_t cp) { return cp == '\t' || utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS; }

// Byte offset just past the code point that starts at `at`, and that code point.
std::pair<size_t, utf8proc_int32_t> decodeAt(const std::string& text, size_t at) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                              static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
    // A malformed byte advances by one and yields -1, which is not blank, so decoding always moves
    // on and the byte is kept.
    return {at + static_cast<size_t>(n > 0 ? n : 1), n > 0 ? cp : -1};
}

}  // namespace

std::string CLILocator::trimBlanks(const std::string& text) {
    // Offsets of every code point, so the end can be trimmed by whole characters.
    std::vector<std::pair<size_t, utf8proc_int32_t>> points;
    for (size_t at = 0; at < text.size();) {
        auto [next, cp] = decodeAt(text, at);
        points.emplace_back(at, cp);
        at = next;
    }
    size_t first = 0;
    while (first < points.size() && isBlank(points[first].second)) ++first;
    size_t last = points.size();
    while (last > first && isBlank(points[last - 1].second)) --last;
    if (first == last) return {};
    const size_t begin = points[first].first;
    // The end is where the first trimmed character starts. For a space, "a" and a no-break space
    // (bytes 20 61 C2 A0), begin is 1 and end is 2, which leaves "a".
    const size_t end = last < points.size() ? points[last].first : text.size();
    return text.substr(begin, end - begin);
}

std::vector<std::string> CLILocator::candidates(const Environment& env, const std::optional<std::string>& override) {
    std::vector<std::string> list;
    // An empty variable counts as unset. Unlike the override, its value is not trimmed.
    if (auto cli = env.find("TOLVANE_CLI"); cli != env.end() && !cli->second.empty()) {
        list.push_back(Shell::expandTilde(cli->second));
    }
    if (override) {
        if (std::string trimmed = trimBlanks(*override); !trimmed.empty()) {
            list.push_back(Shell::expandTilde(trimmed));
        }
    }
    list.push_back(TolvanePaths::home(env) + "/bin/tolvane");
    return list;
}

std::optional<std::string> CLILocator::firstExecutable(const std::vector<std::string>& candidates) {
    for (const auto& path : candidates) {
        if (isExecutableFile(path)) return path;
    }
    return std::nullopt;
}

std::string TolvanePaths::home(const Environment& env) {
    if (auto home = env.find("TOLVANE_HOME"); home != env.end() && !home->second.empty()) {
        return Shell::expandTilde(home->second);
    }
    return Shell::homeDirectory() + "/.tolvane";
}

std::string TolvanePaths::support() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Used when Qt reports no writable location, so the result is never just "/Tolvane".
    if (base.isEmpty()) return Shell::homeDirectory() + "/.local/share/Tolvane";
    return base.toStdString() + "/Tolvane";
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to an executable passes. The regular file test is needed
    // because directories usually carry execute permission too.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace tolvane
