#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// Environment variables as a map from names to values, so code that reads them can be given
// any environment in tests.
using Environment = std::map<std::string, std::string, std::less<>>;

// A snapshot of this process's environment.
Environment processEnvironment();

// The value of a variable, or nothing when it is not set.
std::optional<std::string_view> lookup(const Environment& env, std::string_view name);

// True when the variable is set to exactly this value.
bool equals(const Environment& env, std::string_view name, std::string_view value);

}  // namespace tolvane
