#pragma once

// A listed folder item with the explorer's listing rule, the walk from a folder up to a root,
// the display form of a path ("~" for home) and the text form in which paths are typed into
// a terminal.

#include <optional>
#include <string>
#include <vector>

namespace tolvane {

struct FileEntry {
    std::string name;
    std::string path;
    bool isDir = false;

    bool operator==(const FileEntry&) const = default;

    // The folder's items: ".git" and ".DS_Store" never, hidden items only with `hidden` or on
    // the way to `keep`; folders first, then by a file-manager-like name order (numbers by
    // value, letter case not leading). A folder that cannot be read lists as empty.
    static std::vector<FileEntry> list(const std::string& folder, bool hidden, const std::optional<std::string>& keep);
    // The folders strictly between `root` and `path`, outermost first.
    static std::vector<std::string> ancestors(const std::string& path, const std::string& root);
    // `path` with the home folder written as "~".
    static std::string abbreviated(const std::string& path);
    static std::string abbreviated(const std::string& path, const std::string& home);
    // `path` joined to `folder` with exactly one "/".
    static std::string joined(const std::string& folder, const std::string& name);
    // The parent folder ("/" for a top-level item).
    static std::string parent(const std::string& path);
};

namespace DropPaths {

// The characters escaped with a backslash when a path is typed into a shell.
inline constexpr std::string_view escaped = " \t\\'\"()[]{}&;|<>*?$`!#~";

// The paths as shell words, escaped, joined by blanks and followed by one blank.
std::string typed(const std::vector<std::string>& paths);

}  // namespace DropPaths

}  // namespace tolvane
