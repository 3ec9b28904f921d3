/*
 * Renders a diagnostic as one line of text and keeps records and lines in two parallel lists,
 * where one index means the same problem in both.
 */
#include "config/Diagnostics.h"

#include <new>

#include "config/Values.h"

namespace quorrel::config {

void ConfigDiagnostic::format(std::string& out) const {
    switch (location.kind) {
    case Location::Kind::none: break;
    case Location::Kind::cli:
        out += "cli:";
        out += std::to_string(location.index);
        out += ':';
        break;
    case Location::Kind::file:
        out += location.path;
        out += ':';
        out += std::to_string(location.line);
        out += ':';
        break;
    }
    if (!key.empty()) {
        out += key;
        out += ": ";
    } else if (location.kind != Location::Kind::none) {
        // Without a key the space follows the location's colon, as in "cli:3: message".
        out += ' ';
    }
    out += message;
}

Result ConfigDiagnosticList::append(const ConfigDiagnostic& diagnostic) {
    try {
        // Room in both lists, the text and its copy come before the first push_back, so running
        // out of memory cannot leave one list longer than the other.
        ensureCapacity(list_, list_.size() + 1);
        ensureCapacity(precompute_, precompute_.size() + 1);
        std::string line;
        diagnostic.format(line);
        const auto copy = dupZ(list_.get_allocator().resource(), line);
        // Copies only the views: the path, key and message texts must outlive the list.
        list_.push_back(diagnostic);
        precompute_.push_back(copy);
        return {};
    } catch (const std::bad_alloc&) {
        return fail(ConfigError::OutOfMemory);
    }
}

}  // namespace quorrel::config
