/*
 * Turns the dialog kind sent as text into labels, titles and hints for the operator. The public
 * functions go through one private mapping from text to an enum, so they agree on what a dialog
 * is, and an absent or unrecognised kind gets the general wording from each of them.
 */
#include "Tolvane/Model/Blocked.h"

#include "Tolvane/Model/Unicode.h"

namespace tolvane {

namespace {

// A new kind needs a value here, a line in kindOf and a case in the switches below; terminalOnly
// lists its kinds by hand and has to be checked too.
enum class Kind { permission, question, trust, login, bypassConfirm, picker, other };

Kind kindOf(const Blocked& blocked) {
    if (!blocked.kind) return Kind::other;
    const std::string& kind = *blocked.kind;
    if (unicodeEquals(kind, "permission")) return Kind::permission;
    if (unicodeEquals(kind, "question")) return Kind::question;
    if (unicodeEquals(kind, "trust")) return Kind::trust;
    if (unicodeEquals(kind, "login")) return Kind::login;
    if (unicodeEquals(kind, "bypass_confirm")) return Kind::bypassConfirm;
    if (unicodeEquals(kind, "picker")) return Kind::picker;
    return Kind::other;
}

}  // namespace

std::string_view kindLabel(const Blocked& blocked) {
    switch (kindOf(blocked)) {
    case Kind::permission: return "Permission";
    case Kind::question: return "Question";
    case Kind::trust: return "Trust folder";
    case Kind::login: return "Login";
    case Kind::bypassConfirm: return "Bypass confirmation";
    case Kind::picker: return "Choose conversation";
    // Leaves the switch for the general text after it; the switches have no default, so a compiler
    // can warn about an unhandled kind.
    case Kind::other: break;
    }
    return "Dialog";
}

std::string recoveryTitle(const Blocked& blocked, std::string_view runtime, std::string_view host) {
    const std::string r(runtime);
    const std::string h(host);
    switch (kindOf(blocked)) {
    case Kind::login: return r + " isn't signed in on " + h;
    case Kind::trust: return r + " needs folder approval on " + h;
    case Kind::bypassConfirm: return r + " needs permission confirmation";
    case Kind::picker: return "Choose a conversation in " + r;
    case Kind::permission:
    // The dialog's own text becomes the title, so neither runtime nor host appears; the fixed
    // sentence stands in when the text is absent, but not when it is present and empty.
    case Kind::question: return blocked.text ? *blocked.text : "Choose an option to continue";
    case Kind::other: break;
    }
    return r + " needs attention on " + h;
}

// A bypass confirmation and an unrecognised dialog give false here, although their hints mention
// Terminal as well.
bool terminalOnly(const Blocked& blocked) {
    const Kind kind = kindOf(blocked);
    return kind == Kind::login || kind == Kind::trust || kind == Kind::picker;
}

std::optional<std::string_view> recoveryHint(const Blocked& blocked) {
    switch (kindOf(blocked)) {
    case Kind::permission:
    case Kind::question: return std::nullopt;
    case Kind::trust: return "Open Terminal and review the folder before continuing.";
    case Kind::login:
        return "Sign in on this machine, then restart the session to resume the same "
               "conversation.";
    case Kind::bypassConfirm: return "Review the permission choices below, or continue in Terminal.";
    case Kind::picker: return "Open Terminal to select the conversation to resume.";
    case Kind::other: break;
    }
    return "Open Terminal to review the problem and continue.";
}

}  // namespace tolvane
