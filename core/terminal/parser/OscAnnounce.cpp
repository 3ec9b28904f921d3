// OSC 9, 99, 133, 777, 1337 and 3008 payloads into commands.

#include "terminal/parser/OscAnnounce.h"

#include <algorithm>
#include <cctype>

#include "os/Log.h"
#include "terminal/parser/OscParser.h"

namespace quorrel::osc {

namespace {

// Decimal digits with single underscores between them; nothing on overflow.
std::optional<std::uint64_t> decimal(std::string_view s, std::uint64_t max) noexcept {
    // Refusing underscores at the ends here and doubled ones in the loop leaves just single
    // underscores between digits.
    if (s.empty() || s.front() == '_' || s.back() == '_') return std::nullopt;
    std::uint64_t v = 0;
    char prev = 0;
    for (char c : s) {
        if (c == '_') {
            if (prev == '_') return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            const unsigned d = unsigned(c - '0');
            // Tests before multiplying, so `v` cannot wrap. With max 65535 and v 6553, a next
            // digit of 5 passes and a 6 is refused. `max` must be at least 9, or the subtraction
            // itself would wrap.
            if (v > (max - d) / 10) return std::nullopt;
            v = v * 10 + d;
        } else {
            return std::nullopt;
        }
        prev = c;
    }
    return v;
}

Announce notification(std::string_view body) noexcept { return DesktopNotification{{}, body}; }

// Relies on osc9 having checked that the text starts with "4;" and a digit from 0 to 4; the digit
// is read without a length test, and its value is the ProgressState value.
Announce progress(std::string_view p) noexcept {
    const auto state = ProgressState(p[2] - '0');
    ConemuProgress cmd{state, std::nullopt};
    const bool takesValue = p[2] == '1' || p[2] == '2' || p[2] == '4';
    // A set without a number means 0, while error and pause without one carry no progress at all.
    if (p[2] == '1') cmd.progress = 0;
    if (takesValue && p.size() >= 4 && p[3] == ';') {
        const auto v = decimal(p.substr(4), UINT64_MAX);
        // Numbers above 100 are cut to 100, so "4;1;250" gives 100. Text that is not a number
        // clears the field, even the 0 set above.
        cmd.progress = v ? std::optional<std::uint8_t>(std::uint8_t(std::min<std::uint64_t>(*v, 100))) : std::nullopt;
    }
    return cmd;
}

// Tests the numbered forms in turn, and text that fits none of them becomes the body of a
// notification. "4;7" therefore ends up as a notification, since 7 is not a progress state.
Announce osc9(std::string_view p) noexcept {
    const std::size_t n = p.size();
    // Clamping the offset keeps substr from throwing, which would end the program in a noexcept
    // function.
    auto text = [&](std::size_t skip) { return p.substr(std::min(skip, n)); };
    if (p.starts_with("1;")) {
        const auto v = decimal(p.substr(2), 0xFFFF);
        // "1;500" gives 500 and "1;20000" is cut to 10000; text that is not a number up to 65535
        // gives 100.
        return ConemuSleep{std::uint16_t(v ? std::min<std::uint64_t>(*v, 10000) : 100)};
    }
    if (p == "10") return ConemuXtermMode{true, true};
    // Only the one digit after "10;" decides; an empty optional marks the half of the mode that
    // the form does not mention.
    if (p.starts_with("10;") && n >= 4 && p[3] >= '0' && p[3] <= '3') {
        switch (p[3]) {
        case '0': return ConemuXtermMode{false, false};
        case '1': return ConemuXtermMode{true, true};
        case '2': return ConemuXtermMode{std::nullopt, false};
        default: return ConemuXtermMode{std::nullopt, true};
        }
    }
    if (p.starts_with("11;")) return ConemuComment{text(3)};
    // The match needs no semicolon, and whatever follows the 12 is dropped.
    if (p.starts_with("12")) return SemanticPrompt{{}, SemanticPromptKind::fresh_line_new_prompt};
    if (p.starts_with("2;")) return ConemuMessageBox{text(2)};
    // A bare "3;" is kept apart from a title with text by leaving the optional empty.
    if (p.starts_with("3;")) return n == 2 ? ConemuTabTitle{std::nullopt} : ConemuTabTitle{text(2)};
    if (p.starts_with("4;") && n >= 3 && p[2] >= '0' && p[2] <= '4') return progress(p);
    if (p.starts_with("5")) return ConemuWaitInput{};
    if (p.starts_with("6;")) return ConemuGuiMacro{text(2)};
    if (p.starts_with("7;")) return ConemuRunProcess{text(2)};
    if (p.starts_with("8;")) return ConemuOutputEnv{text(2)};
    if (p.starts_with("9;")) return ReportPwd{text(2)};
    return notification(p);
}

Announce osc133(std::string_view p) noexcept {
    if (p.empty()) return Rejected{};
    SemanticPromptKind kind;
    switch (p[0]) {
    case 'A': kind = SemanticPromptKind::fresh_line_new_prompt; break;
    case 'B': kind = SemanticPromptKind::end_prompt_start_input; break;
    case 'C': kind = SemanticPromptKind::end_input_start_output; break;
    case 'D': kind = SemanticPromptKind::end_command; break;
    case 'I': kind = SemanticPromptKind::end_prompt_start_input_terminate_eol; break;
    case 'N': kind = SemanticPromptKind::new_command; break;
    case 'P': kind = SemanticPromptKind::prompt_start; break;
    case 'L':
        // This mark takes no options, so "L;x" is refused although the other letters accept such a
        // tail.
        if (p.size() != 1) return Rejected{};
        kind = SemanticPromptKind::fresh_line;
        break;
    default: return Rejected{};
    }
    if (p.size() == 1) return SemanticPrompt{{}, kind};
    // A letter must stand alone or be followed by a semicolon: "A" and "A;k=v" pass, "AB" does
    // not. The options are handed on as one unsplit text.
    if (p[1] != ';') return Rejected{};
    return SemanticPrompt{p.substr(2), kind};
}

Announce osc777(std::string_view p) noexcept {
    const std::size_t semi = p.find(';');
    if (semi == std::string_view::npos) return Rejected{};
    const std::string_view extension = p.substr(0, semi);
    if (extension != "notify") {
        log::emit(log::Scope::osc_rxvt_extension, log::Level::warning, "unknown rxvt extension: ", extension);
        return Rejected{};
    }
    const std::string_view rest = p.substr(semi + 1);
    // The title ends at the first semicolon and the rest is the body, so "notify;Build;a;b" gives
    // the title "Build" and the body "a;b". An empty title is accepted.
    const std::size_t titleEnd = rest.find(';');
    if (titleEnd == std::string_view::npos) {
        log::emit(log::Scope::osc_rxvt_extension, log::Level::warning, "rxvt notify extension is missing the title");
        return Rejected{};
    }
    return DesktopNotification{rest.substr(0, titleEnd), rest.substr(titleEnd + 1)};
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    // The sizes must be compared first, because std::equal reads as many characters from `b` as
    // `a` has. The casts matter because std::tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Only Copy and CurrentDir are acted on; every other key is dropped quietly.
Announce osc1337(std::string_view p) noexcept {
    // Only the first "=" splits, so "=" padding at the end of base64 data stays in the value.
    const std::size_t eq = p.find('=');
    const std::string_view key = p.substr(0, eq);
    if (eq == std::string_view::npos) return Invalid{};
    const std::string_view value = p.substr(eq + 1);
    // The data must follow a colon. A colon alone and ":?" fall through to Invalid, so neither
    // produces a clipboard command.
    if (equalsIgnoringCase(key, "Copy") && value.starts_with(':') && value != ":" && value != ":?")
        return ClipboardContents{std::uint8_t('c'), value.substr(1), OscTerminator::st};
    if (equalsIgnoringCase(key, "CurrentDir") && !value.empty()) return ReportPwd{value};
    return Invalid{};
}

constexpr std::string_view asciiSpace = "\t\n\v\f\r ";

std::string_view trimSpace(std::string_view s) noexcept {
    const auto b = s.find_first_not_of(asciiSpace);
    // A text of nothing but white space returns here; past this point a last non-space character
    // is sure to exist.
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(asciiSpace) - b + 1);
}

// The 86 characters an `e` value may use.
bool plainValue(std::string_view v) noexcept {
    constexpr std::string_view marks = "-_+./,(){}[]*&^%$#@!`~=?";
    return std::all_of(v.begin(), v.end(), [marks](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || marks.find(c) != std::string_view::npos;
    });
}

// OSC 99: metadata ; payload. An encoded payload (e=1) may be twice as long.
Announce osc99(std::string_view p) noexcept {
    constexpr log::Scope scope = log::Scope::kitty_desktop_notification;
    const std::size_t semi = p.find(';');
    if (semi == std::string_view::npos) {
        log::emit(scope, log::Level::warning, "missing semicolon before payload");
        return Rejected{};
    }
    const std::string_view metadata = p.substr(0, semi);
    const std::string_view payload = p.substr(semi + 1);
    std::size_t limit = 2048;
    std::string_view items = metadata;
    // Looks for the first `e` key whose value uses only plain characters and stops there, whatever
    // that value is. An `e` with other characters is passed over and the search goes on. Keys and
    // values are trimmed, so " e = 1 " raises the limit as well.
    while (true) {
        const std::size_t colon = items.find(':');
        const std::string_view item = items.substr(0, colon);
        const std::size_t eq = item.find('=');
        if (eq != std::string_view::npos && trimSpace(item.substr(0, eq)) == "e") {
            const std::string_view value = trimSpace(item.substr(eq + 1));
            if (plainValue(value)) {
                if (value == "1") limit = 4096;
                break;
            }
        }
        if (colon == std::string_view::npos) break;
        items = items.substr(colon + 1);
    }
    // The size is counted in bytes as received, before any decoding, which is why the limit
    // depends on `e`.
    if (payload.size() > limit) {
        log::emit(scope, log::Level::warning, "payload is too large: size=", payload.size(), " max=", limit);
        return Rejected{};
    }
    if (!isEscapeCodeSafeUtf8(payload)) {
        log::emit(scope, log::Level::warning, "payload is not escape code safe UTF-8");
        return Rejected{};
    }
    return KittyNotification{metadata, payload, OscTerminator::st};
}

// OSC 3008: start=id[;metadata] or end=id[;metadata].
Announce osc3008(std::string_view p) noexcept {
    constexpr log::Scope scope = log::Scope::osc_context_signal;
    if (p.empty()) return Rejected{};
    ContextSignalAction action;
    std::string_view rest;
    if (p.size() >= 6 && p.starts_with("start=")) {
        action = ContextSignalAction::start;
        rest = p.substr(6);
    } else if (p.size() >= 4 && p.starts_with("end=")) {
        action = ContextSignalAction::end;
        rest = p.substr(4);
    } else {
        // At most ten characters of the payload go into the log.
        log::emit(scope, log::Level::warning, "OSC 3008: expected 'start=' or 'end=' prefix, got: ", p.substr(0, 10));
        return Rejected{};
    }
    if (rest.empty()) {
        log::emit(scope, log::Level::warning, "OSC 3008: missing context ID");
        return Rejected{};
    }
    const std::size_t semi = rest.find(';');
    const std::string_view id = rest.substr(0, semi);
    // An id may have 1 to 64 bytes; "start=;x" has text after the prefix but still fails here.
    if (id.empty() || id.size() > 64) {
        log::emit(scope, log::Level::warning, "OSC 3008: context ID length ", id.size(), " out of range (1-", 64, ")");
        return Rejected{};
    }
    for (const char c : id) {
        // Where char is signed, bytes from 0x80 up would be negative; as unsigned they fail the
        // printable ASCII test and give valid indexes into `hex`.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E) {
            constexpr char hex[] = "0123456789abcdef";
            const char text[2] = {hex[b >> 4], hex[b & 15]};
            log::emit(scope, log::Level::warning, "OSC 3008: invalid character 0x", std::string_view(text, 2),
                      " in context ID");
            return Rejected{};
        }
    }
    // Without the test, npos + 1 would wrap to 0 and the id would be returned as its own metadata.
    const std::string_view metadata = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    return ContextSignal{id, metadata, action};
}

}  // namespace

// Picks the grammar by OSC number. The returned texts are views into `payload`, so the result must
// not outlive that buffer.
Announce buildAnnounce(unsigned number, std::string_view payload) noexcept {
    switch (number) {
    case 9: return osc9(payload);
    case 133: return osc133(payload);
    case 777: return osc777(payload);
    case 1337: return osc1337(payload);
    case 99: return osc99(payload);
    case 3008: return osc3008(payload);
    default: return Invalid{};
    }
}

}  // namespace quorrel::osc
