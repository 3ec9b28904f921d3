/*
 * Looks up the account entry of the process's real user and copies its shell, home and name into
 * strings allocated from the caller's memory resource.
 */
#include "os/Passwd.h"

#include <unistd.h>

#include <new>

#include "os/Log.h"

namespace quorrel::passwd {

std::expected<Entry, Error> get(std::pmr::memory_resource* mr, Lookup lookup) {
    struct ::passwd pw {};
    struct ::passwd* result = nullptr;
    char strings[1024];
    const int code = lookup(::getuid(), &pw, strings, sizeof strings, &result);
    if (code != 0) {
        log::emit(log::Scope::passwd, log::Level::warning, "error retrieving pw entry code=", code);
        return Entry{};
    }
    if (!result) {
        log::emit(log::Scope::passwd, log::Level::warning, "no pw entry to detect default shell, will default to 'sh'");
        return Entry{};
    }
    try {
        Entry entry;
        // The result's strings live in the local buffer, which dies with this call, so each field
        // must be copied; a null field becomes nullopt, while an empty string stays present.
        auto copy = [mr](const char* s) -> std::optional<std::pmr::string> {
            if (!s) return std::nullopt;
            return std::pmr::string(s, mr);
        };
        entry.shell = copy(result->pw_shell);
        entry.home = copy(result->pw_dir);
        entry.name = copy(result->pw_name);
        return entry;
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

}  // namespace quorrel::passwd
