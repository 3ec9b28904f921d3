/*
 * Turns the raw sign-in state word into display text and tells whether an attempt is under way.
 * Both compare the optional `state` directly, so an absent one matches no word.
 */
#include "Tolvane/Model/RuntimeSignInState.h"

#include <array>
#include <string_view>
#include <utility>

namespace tolvane {

std::string RuntimeSignInState::label() const {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> labels = {{
        {"signed_in", "Signed in"},
        {"signed_out", "Signed out"},
        {"starting", "Starting sign-in…"},
        {"waiting", "Finish in your browser"},
        {"cancelling", "Cancelling…"},
        {"cancelled", "Sign-in cancelled"},
        {"expired", "Sign-in expired"},
        {"failed", "Sign-in failed"},
        {"not_installed", "Not installed"},
    }};
    for (const auto& [value, text] : labels) {
        if (state == value) return std::string(text);
    }
    // Reached when `state` is absent or not in the table, so a new state word shows this text
    // until it gets a row.
    return "Sign-in needs checking";
}

bool RuntimeSignInState::active() const { return state == "starting" || state == "waiting" || state == "cancelling"; }

}  // namespace tolvane
