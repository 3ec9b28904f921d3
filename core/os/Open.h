#pragma once
// Opens a URL or file path with the desktop's opener (`xdg-open`) when the
// host application does not. The child's standard error is logged, line by
// line, by a detached thread that also reaps it; the caller does not wait.
//
// What is opened may come from program output (links in the terminal), so
// only http, https and mailto URLs and existing files are opened, and nothing
// that could read as an option.

#include <cstdint>
#include <expected>
#include <string_view>

#include "os/Error.h"

namespace quorrel::os {

// What the open-URL action says about the target; only `text` differs.
enum class OpenKind : std::uint8_t { unknown, text, html };

// Success once the opener runs and its thread is started. Errors: the spawn's
// failure (FileNotFound when there is no opener, AccessDenied, OutOfMemory,
// SystemResources, Unexpected), InvalidArgument for a refused target.
std::expected<void, Error> open(OpenKind kind, std::string_view url);

// Whether `url` is something we hand to the opener.
bool openAllowed(std::string_view url);

}  // namespace quorrel::os
