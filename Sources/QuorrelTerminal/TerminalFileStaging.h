// A private directory where files handed to a terminal program wait, and its clean-up.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace quorrel::view {

struct TerminalFileStaging {
    // The runtime directory's "quorrel-paste" ($XDG_RUNTIME_DIR, else the temporary directory
    // with the user id in the name).
    static std::filesystem::path defaultDirectory();
    // Creates `dir` (mode 0700) when missing; refuses one that is not a real directory owned by
    // this user with no access for others.
    static std::expected<std::filesystem::path, std::string> ensurePrivate(const std::filesystem::path& dir);
    // Removes the entries of `dir` last modified before `cutoff`; failures are ignored.
    static void sweep(const std::filesystem::path& dir, std::filesystem::file_time_type cutoff);
    // Removes `dir` with everything in it: an error text, empty when it is gone or never was.
    static std::string removeAll(const std::filesystem::path& dir);
};

}  // namespace quorrel::view
