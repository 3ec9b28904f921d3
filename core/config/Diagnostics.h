#pragma once
// Problems met while loading a configuration: each keeps its location, the
// key and a message, plus the one line the host shows for it.

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigError.h"

namespace quorrel::config {

struct ConfigDiagnostic {
    struct Location {
        enum class Kind : std::uint8_t { none = 0, cli = 1, file = 2 } kind = Kind::none;
        std::uint64_t index = 0;  // cli
        std::string_view path;    // file
        std::uint64_t line = 0;   // file, 1-based
    };
    Location location;
    std::string_view key;
    std::string_view message;

    // "path:12:key: message", "cli:3:key: message", "key: message", "message".
    void format(std::string& out) const;
};

class ConfigDiagnosticList {
public:
    explicit ConfigDiagnosticList(std::pmr::memory_resource* mr) : list_(mr), precompute_(mr) {}

    // Adds the record and its formatted line; OutOfMemory leaves both lists as they were.
    Result append(const ConfigDiagnostic& diagnostic);

    std::size_t size() const { return list_.size(); }
    bool empty() const { return list_.empty(); }
    const std::pmr::vector<ConfigDiagnostic>& list() const { return list_; }
    // The formatted line of diagnostic `i` (NUL-terminated), "" past the end.
    std::string_view line(std::size_t i) const {
        return i < precompute_.size() ? precompute_[i] : std::string_view("");
    }

private:
    std::pmr::vector<ConfigDiagnostic> list_;
    std::pmr::vector<std::string_view> precompute_;
};

}  // namespace quorrel::config
