#pragma once
// The current user's entry in the account database: login shell, home
// directory and user name. A missing or unreadable entry is not an error:
// the fields are simply absent (and a warning is logged).

#include <pwd.h>

#include <expected>
#include <memory_resource>
#include <optional>
#include <string>

#include "os/Error.h"

namespace quorrel::passwd {

struct Entry {
    std::optional<std::pmr::string> shell;
    std::optional<std::pmr::string> home;
    std::optional<std::pmr::string> name;
};

// The shape of getpwuid_r, so tests can stand in for the database.
using Lookup = int (*)(uid_t, struct ::passwd*, char*, std::size_t, struct ::passwd**);

// One lookup with a 1024-byte string buffer; OutOfMemory only when a copy
// cannot be allocated.
std::expected<Entry, Error> get(std::pmr::memory_resource* mr, Lookup lookup = &::getpwuid_r);

}  // namespace quorrel::passwd
