#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvane/Model/Record.h"

namespace tolvane {

// A dialog that holds an agent session until somebody answers it. Equality is over all six fields,
// so a changed fingerprint is a changed dialog; callers that want "same dialog" compare
// fingerprints.
struct Blocked {
    std::optional<std::string> kind;  // "permission", "question", "trust", "login", "bypass_confirm", "picker"
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> options;
    std::optional<std::string> fingerprint;
    std::optional<double> since;
    std::optional<std::string> source;
};
TOLVANE_RECORD(Blocked, kind, text, options, fingerprint, since, source)
TOLVANE_RECORD_EXTERN(Blocked)

// The short name of the dialog.
std::string_view kindLabel(const Blocked& blocked);

// The title of the card that asks the operator to resolve the dialog; `runtime` and `host` are
// display names chosen by the caller.
std::string recoveryTitle(const Blocked& blocked, std::string_view runtime, std::string_view host);

// Dialogs that can only be answered in a terminal attached to the session.
bool terminalOnly(const Blocked& blocked);

// How to resolve the dialog; none for permission prompts and questions.
std::optional<std::string_view> recoveryHint(const Blocked& blocked);

}  // namespace tolvane
