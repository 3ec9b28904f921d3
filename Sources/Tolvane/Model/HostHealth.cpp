/*
 * Reads the loosely shaped warnings of a framework status, where an entry is either a bare code
 * string or an object holding its code as a member. Both public functions extract codes through
 * the same helper, so they agree on which entries have one.
 */
#include "Tolvane/Model/HostHealth.h"

#include "Tolvane/Model/Unicode.h"

namespace tolvane {

namespace {

const std::string* codeOf(const JSONValue& warning) {
    if (const auto* text = warning.asString()) return text;
    if (warning.asObject()) {
        if (const auto* code = warning.member("code")) return code->asString();
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> warningCodes(const FrameworkStatus& status) {
    std::vector<std::string> codes;
    if (!status.warnings) return codes;
    for (const auto& warning : *status.warnings) {
        if (const auto* code = codeOf(warning)) codes.push_back(*code);
    }
    return codes;
}

std::optional<std::string> warningMessage(const FrameworkStatus& status, std::string_view code) {
    if (!status.warnings) return std::nullopt;
    for (const auto& warning : *status.warnings) {
        const auto* own = codeOf(warning);
        if (!own || !unicodeEquals(*own, code)) continue;
        // On a bare string member() gives null, so a matching code without a message ends the
        // search with no result.
        const auto* message = warning.member("message");
        if (message && message->asString()) return *message->asString();
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tolvane
