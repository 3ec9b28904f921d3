/*
 * Lists folders for display and does the path text work around that: joining, finding parents and
 * ancestors, shortening the home folder and escaping paths for typing. list reads one folder
 * level, filters it and sorts it with compareNames. Apart from list and the home lookup, the
 * functions work on strings alone and never touch the disk, so links and ".." are not resolved.
 */
#include "Tolvane/Store/FileEntry.h"

#include <QDir>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tolvane {

namespace {

namespace fs = std::filesystem;

// A file-manager-like order: letter case does not lead and runs of digits compare by value
// (file2 before file10); the same for every locale.
int compareNames(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit()) ++ei;
            while (ej < b.size() && b[ej].isDigit()) ++ej;
            // Leading zeros are dropped but one digit is kept, so "000" compares as "0".
            QStringView x = QStringView(a).mid(i, ei - i), y = QStringView(b).mid(j, ej - j);
            while (x.size() > 1 && x.front() == u'0') x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0') y = y.mid(1);
            // Without leading zeros the longer run is the larger number: in file2 and file10, "2"
            // has one digit and "10" two, so file2 comes first. Nothing is converted to an
            // integer, so long runs cannot overflow.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int order = x.compare(y); order != 0) return order;
            i = ei;
            j = ej;
            continue;
        }
        const char32_t x = QChar::toCaseFolded(a[i].unicode()), y = QChar::toCaseFolded(b[j].unicode());
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // Here one name has run out; the one with characters left sorts after it.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

std::string FileEntry::joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string FileEntry::parent(const std::string& path) {
    // Trailing slashes go first, so "/a/b/" has the parent "/a". "/a" gives "/", and a name
    // without a slash gives an empty string.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

std::vector<FileEntry> FileEntry::list(const std::string& folder, bool hidden, const std::optional<std::string>& keep) {
    std::vector<FileEntry> out;
    std::error_code error;
    // A folder that cannot be opened yields an empty list instead of an exception.
    fs::directory_iterator it(fs::path(folder), error);
    if (error) return out;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return {};
        const std::string name = it->path().filename().string();
        if (name == ".git" || name == ".DS_Store") continue;
        const std::string path = joined(folder, name);
        if (!hidden && name.starts_with(".")) {
            // Hidden entries stay visible when they are `keep` itself or lead to it. For keep
            // "/h/.config/x", listing "/h" shows ".config"; the added slash stops ".conf" from
            // matching too.
            const bool onTheWay = keep && (*keep == path || keep->starts_with(path + "/"));
            if (!onTheWay) continue;
        }
        std::error_code kindError;
        // is_directory follows symbolic links, so a link to a folder counts as a folder. An entry
        // whose type cannot be read is listed as a file.
        const bool dir = it->is_directory(kindError) && !kindError;
        out.push_back({name, path, dir});
    }
    // Folders come before files. The final plain comparison also settles names such as "a07" and
    // "a7", which compareNames treats as equal.
    std::stable_sort(out.begin(), out.end(), [&](const FileEntry& a, const FileEntry& b) {
        if (a.isDir != b.isDir) return a.isDir;
        const int order = compareNames(QString::fromStdString(a.name), QString::fromStdString(b.name));
        if (order != 0) return order < 0;
        return a.name < b.name;  // names that differ only in case keep a fixed order
    });
    return out;
}

std::vector<std::string> FileEntry::ancestors(const std::string& path, const std::string& root) {
    std::vector<std::string> out;
    std::string candidate = parent(path);
    // Walks upwards and inserts at the front, so the outermost folder comes first: "/r/a/b/f" with
    // root "/r" gives "/r/a", "/r/a/b". Neither root nor the path itself is included. The length
    // test ends the walk once the candidate is no longer than root.
    while (candidate != root && root.size() < candidate.size() && candidate != "/" && !candidate.empty()) {
        out.insert(out.begin(), candidate);
        candidate = parent(candidate);
    }
    return out;
}

std::string FileEntry::abbreviated(const std::string& path) {
    return abbreviated(path, QDir::homePath().toStdString());
}

std::string FileEntry::abbreviated(const std::string& path, const std::string& home) {
    // With an empty home the prefix below would be "/" and match every absolute path.
    if (home.empty()) return path;
    if (path == home) return "~";
    // The slash keeps the match on a folder boundary: with home "/home/u", "/home/u/src" becomes
    // "~/src" while "/home/u2" is unchanged.
    if (path.starts_with(home + "/")) return "~" + path.substr(home.size());
    return path;
}

namespace DropPaths {

std::string typed(const std::vector<std::string>& paths) {
    std::string out;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) out += ' ';
        // Every escaped character is ASCII, so it never sits inside a multi-byte character.
        for (const char c : paths[i]) {
            if (escaped.find(c) != std::string_view::npos) out += '\\';
            out += c;
        }
    }
    // The closing space separates the paths from whatever is typed next; an empty list therefore
    // gives a single space.
    out += ' ';
    return out;
}

}  // namespace DropPaths

}  // namespace tolvane
