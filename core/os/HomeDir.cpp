#include "os/HomeDir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <vector>

namespace quorrel {

namespace os {

namespace {

std::expected<std::optional<std::string_view>, Error> copyHome(std::string_view path,
                                                               std::span<char, homeBufferSize> buf) {
    if (path.size() > buf.size()) return std::unexpected(Error::BufferTooSmall);
    std::memcpy(buf.data(), path.data(), path.size());
    return std::string_view(buf.data(), path.size());
}

}  // namespace

std::expected<std::optional<std::string_view>, Error> homeDir(const EnvMap& env, std::span<char, homeBufferSize> buf) {
    if (const auto home = env.get("HOME")) return copyHome(*home, buf);

    // No HOME: ask the account database, the system's own idea of it.
    passwd pw{};
    passwd* result = nullptr;
    std::vector<char> strings(16384);
    if (::getpwuid_r(::getuid(), &pw, strings.data(), strings.size(), &result) != 0 || !result || !result->pw_dir)
        return std::optional<std::string_view>{};
    return copyHome(result->pw_dir, buf);
}

std::pmr::string joinPath(std::pmr::memory_resource* mr, std::span<const std::string_view> parts) {
    std::size_t size = 0;
    std::string_view prev;
    auto visit = [&](auto&& emit) {
        prev = {};
        for (std::string_view part : parts) {
            if (part.empty()) continue;
            if (!prev.empty()) {
                const bool leftSlash = prev.back() == '/';
                const bool rightSlash = part.front() == '/';
                if (leftSlash && rightSlash) part.remove_prefix(1);
                else if (!leftSlash && !rightSlash) emit(std::string_view("/"));
            }
            emit(part);
            prev = part.empty() ? std::string_view("/") : part;
        }
    };
    visit([&](std::string_view s) { size += s.size(); });
    std::pmr::string out(mr);
    out.reserve(size);
    visit([&](std::string_view s) { out.append(s); });
    return out;
}

}  // namespace os

namespace xdg {

std::expected<std::pmr::string, Error> configDir(std::pmr::memory_resource* mr, const EnvMap& env,
                                                 std::span<const std::string_view> subPath) {
    try {
        std::vector<std::string_view> parts;
        const auto xdgHome = env.get("XDG_CONFIG_HOME");
        char buf[os::homeBufferSize];
        if (xdgHome && !xdgHome->empty()) {
            if (subPath.empty()) return std::pmr::string(*xdgHome, mr);
            parts.push_back(*xdgHome);
        } else {
            const auto home = os::homeDir(env, std::span<char, os::homeBufferSize>(buf));
            if (!home) return std::unexpected(home.error());
            if (!*home) return std::unexpected(Error::NoHomeDir);
            parts.push_back(**home);
            parts.push_back(".config");
        }
        parts.insert(parts.end(), subPath.begin(), subPath.end());
        return os::joinPath(mr, parts);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

}  // namespace xdg

}  // namespace quorrel
