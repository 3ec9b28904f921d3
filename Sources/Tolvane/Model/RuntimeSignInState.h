#pragma once

// The state of one runtime's sign-in on a host, as `runtimes sign-in` and
// `runtimes sign-in-status` report it.

#include <optional>
#include <string>

#include "Tolvane/Model/Record.h"

namespace tolvane {

struct RuntimeSignInState {
    std::optional<std::string> runtime;
    std::optional<bool> installed;
    std::optional<bool> logged_in;
    std::optional<std::string> state;
    std::optional<std::string> attempt;
    std::optional<double> expires_at;
    std::optional<std::string> url;
    std::optional<std::string> device_code;
    std::optional<bool> manual_code;
    std::optional<bool> input_required;

    // "Signed in", "Finish in your browser" …; "Sign-in needs checking" for anything else.
    std::string label() const;
    // "starting", "waiting" or "cancelling": an attempt is under way.
    bool active() const;
};
TOLVANE_RECORD(RuntimeSignInState, runtime, installed, logged_in, state, attempt, expires_at, url, device_code,
               manual_code, input_required)
TOLVANE_RECORD_EXTERN(RuntimeSignInState)

}  // namespace tolvane
