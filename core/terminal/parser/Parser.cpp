/*
 * Runs a byte-driven state machine for terminal control sequences. A table built at compile time
 * from rule() and anywhere() gives the next state and an action for each pair of byte and state,
 * and Parser::next() looks the pair up and carries it out. The result has three slots in a fixed
 * order: what leaving the old state yields, what the byte yields, and what entering the new state
 * yields. Intermediates and parameters gather in the parser until a dispatch or hook, while OSC
 * payload goes to the osc member, reset on entry and ended on exit.
 */
#include "terminal/parser/Parser.h"

#include "terminal/parser/StreamLog.h"

namespace quorrel {

namespace {

using S = ParserState;
using A = TransitionAction;

// Leaves out 0x18, 0x1A and 0x1B, which break off a sequence and have to reach anywhere() from
// inside one.
constexpr bool isC0(unsigned b) noexcept { return b <= 0x17 || b == 0x19 || (b >= 0x1C && b <= 0x1F); }

constexpr Transition tr(S s, A a) noexcept { return {std::uint8_t(s), std::uint8_t(a)}; }

// Rules that hold in every state unless the state's own rule says otherwise.
constexpr Transition anywhere(unsigned b, S s) noexcept {
    if (b == 0x18 || b == 0x1A) return tr(S::ground, A::execute);
    if (b == 0x1B) return tr(S::escape, A::none);
    // C1 controls without a state change of their own are executed. The gaps at 0x90, 0x98 and
    // 0x9B-0x9F are filled by the switch below.
    if ((b >= 0x80 && b <= 0x8F) || (b >= 0x91 && b <= 0x97) || b == 0x99 || b == 0x9A)
        return tr(S::ground, A::execute);
    switch (b) {
    case 0x90: return tr(S::dcs_entry, A::none);
    case 0x9B: return tr(S::csi_entry, A::none);
    case 0x9D: return tr(S::osc_string, A::none);
    case 0x98:
    case 0x9E:
    case 0x9F: return tr(S::sos_pm_apc_string, A::none);
    case 0x9C: return tr(S::ground, A::none);
    default: break;
    }
    return tr(s, A::none);  // 0xA0-0xFF and anything not listed
}

// A state's own tests come first, and a break passes the byte on to anywhere(). Order inside a
// case matters where ranges overlap: in escape, 0x5B must be tested before 0x30-0x7E, or it would
// be dispatched as a final byte.
constexpr Transition rule(unsigned b, S s) noexcept {
    const bool c0 = isC0(b);
    switch (s) {
    case S::ground:
        if (c0 || b == 0x18 || b == 0x1A) return tr(s, A::execute);
        if (b >= 0x20 && b <= 0x7F) return tr(s, A::print);
        break;
    case S::escape:
        if (c0) return tr(s, A::execute);
        if (b >= 0x20 && b <= 0x2F) return tr(S::escape_intermediate, A::collect);
        if (b == 0x50) return tr(S::dcs_entry, A::none);
        if (b == 0x58 || b == 0x5E || b == 0x5F) return tr(S::sos_pm_apc_string, A::none);
        if (b == 0x5B) return tr(S::csi_entry, A::none);
        if (b == 0x5D) return tr(S::osc_string, A::none);
        if (b == 0x7F) return tr(s, A::ignore);
        if (b >= 0x30 && b <= 0x7E) return tr(S::ground, A::esc_dispatch);
        break;
    case S::escape_intermediate:
        if (c0) return tr(s, A::execute);
        if (b >= 0x20 && b <= 0x2F) return tr(s, A::collect);
        if (b >= 0x30 && b <= 0x7E) return tr(S::ground, A::esc_dispatch);
        if (b == 0x7F) return tr(s, A::ignore);
        break;
    case S::csi_entry:
        if (c0) return tr(s, A::execute);
        if (b >= 0x20 && b <= 0x2F) return tr(S::csi_intermediate, A::collect);
        if ((b >= 0x30 && b <= 0x39) || b == 0x3B) return tr(S::csi_param, A::param);
        // A colon right after the introducer spoils the sequence, while in csi_param it separates
        // parameters. For 0x3C-0x3F it is the reverse: collected here, but a reason to ignore the
        // sequence once parameters have begun.
        if (b == 0x3A) return tr(S::csi_ignore, A::none);
        if (b >= 0x3C && b <= 0x3F) return tr(S::csi_param, A::collect);
        if (b >= 0x40 && b <= 0x7E) return tr(S::ground, A::csi_dispatch);
        if (b == 0x7F) return tr(s, A::ignore);
        break;
    case S::csi_param:
        if (c0) return tr(s, A::execute);
        if (b >= 0x20 && b <= 0x2F) return tr(S::csi_intermediate, A::collect);
        if (b >= 0x30 && b <= 0x3B) return tr(s, A::param);
        if (b >= 0x3C && b <= 0x3F) return tr(S::csi_ignore, A::none);
        if (b >= 0x40 && b <= 0x7E) return tr(S::ground, A::csi_dispatch);
        if (b == 0x7F) return tr(s, A::ignore);
        break;
    case S::csi_intermediate:
        if (c0) return tr(s, A::execute);
        if (b >= 0x20 && b <= 0x2F) return tr(s, A::collect);
        if (b >= 0x30 && b <= 0x3F) return tr(S::csi_ignore, A::none);
        if (b >= 0x40 && b <= 0x7E) return tr(S::ground, A::csi_dispatch);
        if (b == 0x7F) return tr(s, A::ignore);
        break;
    case S::csi_ignore:
        if (c0) return tr(s, A::execute);
        if ((b >= 0x20 && b <= 0x3F) || b == 0x7F) return tr(s, A::ignore);
        // The final byte ends the spoiled sequence without a dispatch.
        if (b >= 0x40 && b <= 0x7E) return tr(S::ground, A::none);
        break;
    case S::dcs_entry:
        if (c0) return tr(s, A::ignore);
        if (b >= 0x20 && b <= 0x2F) return tr(S::dcs_intermediate, A::collect);
        if ((b >= 0x30 && b <= 0x39) || b == 0x3B) return tr(S::dcs_param, A::param);
        if (b == 0x3A) return tr(S::dcs_ignore, A::none);
        if (b >= 0x3C && b <= 0x3F) return tr(S::dcs_param, A::collect);
        if (b >= 0x40 && b <= 0x7E) return tr(S::dcs_passthrough, A::none);
        if (b == 0x7F) return tr(s, A::ignore);
        break;
    case S::dcs_param:
        if (c0) return tr(s, A::ignore);
        if (b >= 0x20 && b <= 0x2F) return tr(S::dcs_intermediate, A::collect);
        if ((b >= 0x30 && b <= 0x39) || b == 0x3B) return tr(s, A::param);
        if (b == 0x3A || (b >= 0x3C && b <= 0x3F)) return tr(S::dcs_ignore, A::none);
        if (b >= 0x40 && b <= 0x7E) return tr(S::dcs_passthrough, A::none);
        if (b == 0x7F) return tr(s, A::ignore);
        break;
    case S::dcs_intermediate:
        if (c0) return tr(s, A::ignore);
        if (b >= 0x20 && b <= 0x2F) return tr(s, A::collect);
        if (b >= 0x30 && b <= 0x3F) return tr(S::dcs_ignore, A::none);
        if (b >= 0x40 && b <= 0x7E) return tr(S::dcs_passthrough, A::none);
        if (b == 0x7F) return tr(s, A::ignore);
        break;
    case S::dcs_passthrough:
        // Bytes from 0x80 up are data here, 0x9C included, so this state is left through 0x18,
        // 0x1A or 0x1B.
        if (c0 || (b >= 0x20 && b <= 0x7E) || b >= 0x80) return tr(s, A::put);
        if (b == 0x7F) return tr(s, A::ignore);
        break;
    case S::dcs_ignore:
        if (c0 || b >= 0x80) return tr(s, A::ignore);
        if (b >= 0x20 && b <= 0x7F) return tr(s, A::none);
        break;
    case S::osc_string:
        // Must come before the C0 test, which covers 0x07 too and would ignore it.
        if (b == 0x07) return tr(S::ground, A::none);
        if (c0) return tr(s, A::ignore);
        // Takes the high bytes as well, so UTF-8 text reaches the payload; 0x9C therefore does not
        // end the string.
        if (b >= 0x20) return tr(s, A::osc_put);
        break;
    case S::sos_pm_apc_string:
        if (c0 || (b >= 0x20 && b <= 0x7F)) return tr(s, A::apc_put);
        if (b == 0x98 || b >= 0x9E) return tr(s, A::none);
        break;
    }
    return anywhere(b, s);
}

constexpr TransitionTable makeTable() noexcept {
    TransitionTable t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned s = 0; s < parserStateCount; ++s) t[b * parserStateCount + s] = rule(b, S(s));
    return t;
}

}  // namespace

// constinit makes compilation fail if the table cannot be computed at compile time, so it is ready
// before dynamic initialisation starts.
constinit const TransitionTable parserTable = makeTable();

namespace {
template <class T>
void numberList(log::Writer& w, std::span<const T> values) noexcept {
    w.write("{ ");
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) w.write(", ");
        log::formatUnsigned(w, values[i]);
    }
    w.write(" }");
}
}  // namespace

// Intermediates and the final byte are written as characters: parameters 1 and 2 with final 'm'
// give "ESC [  { 1, 2 } m", with two spaces where the intermediates would stand.
void logFormat(log::Writer& w, const CsiCommand& cmd) noexcept {
    w.write("ESC [ ");
    w.write({reinterpret_cast<const char*>(cmd.intermediates.data()), cmd.intermediates.size()});
    w.write(" ");
    numberList(w, cmd.params);
    w.write(" ");
    w.writeChar(char(cmd.final));
}

void logFormat(log::Writer& w, const DcsHook& hook) noexcept {
    w.write(".{ .intermediates = ");
    numberList(w, hook.intermediates);
    w.write(", .params = ");
    numberList(w, hook.params);
    w.write(", .final = ");
    log::formatUnsigned(w, hook.final);
    w.write(" }");
}

void logFormat(log::Writer& w, const EscCommand& cmd) noexcept {
    w.write("ESC ");
    w.write({reinterpret_cast<const char*>(cmd.intermediates.data()), cmd.intermediates.size()});
    w.writeChar(' ');
    w.writeChar(char(cmd.final));
}

bool Parser::collect(std::uint8_t byte) noexcept {
    // A byte beyond maxIntermediates is logged and dropped; those already stored are kept.
    if (intermediatesCount < maxIntermediates) {
        intermediates[intermediatesCount++] = byte;
        return true;
    }
    parserLog::invalidIntermediatesCount();
    return false;
}

void Parser::param(std::uint8_t byte) noexcept {
    if (byte == ';' || byte == ':') {
        // When the array is full the count stays at maxParams, which next() reads as too many
        // parameters.
        if (paramsCount >= maxParams) return;
        // An empty parameter is stored as 0: "1;;5" stores 1 and 0, then gathers 5.
        params[paramsCount] = paramAcc;
        // Bit i records that a ':' follows parameter i, so "4:3" sets bit 0. The shift is defined
        // only while maxParams is at most 32.
        if (byte == ':') separators |= std::uint32_t(1) << paramsCount;
        ++paramsCount;
        paramAcc = 0;
        paramInProgress = false;
        return;
    }
    paramAcc = accumulateParam(paramAcc, std::uint8_t(byte - '0'));
    paramInProgress = true;
}

Parser::Actions Parser::next(std::uint8_t byte) noexcept {
    const Transition t = parserTable[std::size_t(byte) * parserStateCount + std::size_t(state)];
    // Keeps the low four bits, so states and actions must have values below 16.
    const auto nextState = ParserState(t.state & 0x0F);
    const auto action = TransitionAction(t.action & 0x0F);
    const bool changes = nextState != state;
    Actions out;

    // Exit and entry work is skipped when the state stays the same. A second ESC in escape does
    // not call clear(), but nothing has been collected in that state yet.
    if (changes) {
        switch (state) {
        case S::osc_string:
            // The command lives inside osc and is replaced by the reset at the next OSC start, so
            // it must be used before then. With ESC as the ending byte the dispatch happens at
            // once, and a following '\' arrives as a separate esc_dispatch.
            if (const OscCommand* cmd = osc.end(byte)) {
                ParserAction a;
                a.tag = ParserAction::Tag::osc_dispatch;
                a.osc = cmd;
                out[0] = a;
            }
            break;
        case S::dcs_passthrough: out[0] = ParserAction{.tag = ParserAction::Tag::dcs_unhook}; break;
        case S::sos_pm_apc_string:
            // The ending byte rides along so the stream can tell ST from CAN/SUB.
            out[0] = ParserAction{.tag = ParserAction::Tag::apc_end, .value = byte};
            break;
        default: break;
        }
    }

    switch (action) {
    case A::none:
    case A::ignore: break;
    case A::print: out[1] = ParserAction{.tag = ParserAction::Tag::print, .value = byte}; break;
    case A::execute: out[1] = ParserAction{.tag = ParserAction::Tag::execute, .value = byte}; break;
    case A::collect: collect(byte); break;
    case A::param: param(byte); break;
    case A::esc_dispatch: {
        ParserAction a{.tag = ParserAction::Tag::esc_dispatch};
        a.esc = escCommand(byte);
        out[1] = a;
        break;
    }
    case A::csi_dispatch: {
        // Separators alone have filled the array, so the last parameter has no slot and the whole
        // sequence is dropped. Below that count there is room to store it.
        if (paramsCount >= maxParams) break;
        storeParamInProgress();
        CsiCommand cmd = csiCommand(byte);
        // Colons are accepted for 'm' only: "4:3m" is dispatched, while "4:3H" is logged and
        // dropped.
        if (byte != 'm' && separators != 0) {
            parserLog::colonSeparators(cmd);
            break;
        }
        ParserAction a{.tag = ParserAction::Tag::csi_dispatch};
        a.csi = cmd;
        out[1] = a;
        break;
    }
    case A::put: out[1] = ParserAction{.tag = ParserAction::Tag::dcs_put, .value = byte}; break;
    case A::osc_put: osc.next(byte); break;
    case A::apc_put: out[1] = ParserAction{.tag = ParserAction::Tag::apc_put, .value = byte}; break;
    }

    // Comes after the action, so that clear() and reset() cannot wipe what the exit and the action
    // have just used.
    if (changes) {
        switch (nextState) {
        case S::escape:
        case S::csi_entry:
        case S::dcs_entry: clear(); break;
        case S::osc_string: osc.reset(); break;
        case S::dcs_passthrough:
            if (paramsCount < maxParams) {
                storeParamInProgress();
                ParserAction a{.tag = ParserAction::Tag::dcs_hook};
                // The spans point into the parser's own arrays, so the hook must be read before a
                // later sequence overwrites them. The byte is the final byte, which caused the
                // move into this state.
                a.dcs = DcsHook{{intermediates.data(), intermediatesCount}, {params.data(), paramsCount}, byte};
                out[2] = a;
            }
            break;
        case S::sos_pm_apc_string: out[2] = ParserAction{.tag = ParserAction::Tag::apc_start}; break;
        default: break;
        }
    }
    state = nextState;
    return out;
}

}  // namespace quorrel

namespace quorrel {

void parserLog::colonSeparators(const CsiCommand& cmd) noexcept { log::parserColonSeparatorsRefused(cmd); }

void streamLog::colonSeparators(const CsiCommand& cmd) noexcept {
    log::emit(log::Scope::stream, log::Level::warning,
              "CSI colon or mixed separators only allowed for 'm' command, got: ", cmd);
}

}  // namespace quorrel
