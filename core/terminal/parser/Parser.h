#pragma once
// The escape-sequence state machine. It turns the bytes of control sequences
// into ParserActions; plain text in the ground state is normally decoded by the
// stream itself, but the ground row is complete so a Parser can run on its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "os/Log.h"
#include "terminal/parser/OscParser.h"

namespace quorrel {

enum class ParserState : std::uint8_t {
    ground = 0,
    escape = 1,
    escape_intermediate = 2,
    csi_entry = 3,
    csi_intermediate = 4,
    csi_param = 5,
    csi_ignore = 6,
    dcs_entry = 7,
    dcs_param = 8,
    dcs_intermediate = 9,
    dcs_passthrough = 10,
    dcs_ignore = 11,
    osc_string = 12,
    sos_pm_apc_string = 13,
};
inline constexpr std::size_t parserStateCount = 14;

enum class TransitionAction : std::uint8_t {
    none = 0,
    ignore = 1,
    print = 2,
    execute = 3,
    collect = 4,
    param = 5,
    esc_dispatch = 6,
    csi_dispatch = 7,
    put = 8,
    osc_put = 9,
    apc_put = 10,
};

struct Transition {
    std::uint8_t state;   // ParserState in the low 4 bits
    std::uint8_t action;  // TransitionAction in the low 4 bits
};

// 256 bytes x 14 states, indexed byte * 14 + state.
using TransitionTable = std::array<Transition, 256 * parserStateCount>;
extern const TransitionTable parserTable;

struct CsiCommand {
    std::span<const std::uint8_t> intermediates;
    std::span<const std::uint16_t> params;
    std::uint32_t separators = 0;  // bit i: parameter i ended with ':'
    std::uint8_t final = 0;
};

struct EscCommand {
    std::span<const std::uint8_t> intermediates;
    std::uint8_t final = 0;
};

struct DcsHook {
    std::span<const std::uint8_t> intermediates;
    std::span<const std::uint16_t> params;
    std::uint8_t final = 0;
};

// "ESC [ " intermediates " { " params " } " final, for log lines.
void logFormat(log::Writer& w, const CsiCommand& cmd) noexcept;
// ".{ .intermediates = { .. }, .params = { .. }, .final = N }".
void logFormat(log::Writer& w, const DcsHook& hook) noexcept;
// "ESC " intermediates " " final.
void logFormat(log::Writer& w, const EscCommand& cmd) noexcept;

struct ParserAction {
    enum class Tag : std::uint8_t {
        print = 0,
        execute = 1,
        csi_dispatch = 2,
        esc_dispatch = 3,
        osc_dispatch = 4,
        dcs_hook = 5,
        dcs_put = 6,
        dcs_unhook = 7,
        apc_start = 8,
        apc_put = 9,
        apc_end = 10,
    };
    Tag tag = Tag::print;
    std::uint32_t value = 0;  // code point (print) or byte (execute, dcs_put, apc_put)
    CsiCommand csi;
    EscCommand esc;
    DcsHook dcs;
    const OscCommand* osc = nullptr;
};

class Parser {
public:
    static constexpr std::size_t maxIntermediates = 4;
    static constexpr std::size_t maxParams = 24;

    // Exit action of the old state, transition action, entry action of the new.
    using Actions = std::array<std::optional<ParserAction>, 3>;

    explicit Parser(std::pmr::memory_resource* oscAlloc = nullptr,
                    std::uint64_t oscMaxPayload = OscParser::defaultMaxPayload) noexcept
        : osc(oscAlloc, oscMaxPayload) {}

    Actions next(std::uint8_t byte) noexcept;
    void clear() noexcept {
        intermediatesCount = 0;
        paramsCount = 0;
        paramAcc = 0;
        paramInProgress = false;
        separators = 0;
    }

    // Appends an intermediate; false (and the warning) when four are held.
    bool collect(std::uint8_t byte) noexcept;
    // The param action for one ';', ':' or digit.
    void param(std::uint8_t byte) noexcept;

    CsiCommand csiCommand(std::uint8_t final) const noexcept {
        return {{intermediates.data(), intermediatesCount}, {params.data(), paramsCount}, separators, final};
    }
    EscCommand escCommand(std::uint8_t final) const noexcept {
        return {{intermediates.data(), intermediatesCount}, final};
    }
    void storeParamInProgress() noexcept {
        if (paramInProgress) {
            params[paramsCount++] = paramAcc;
            paramInProgress = false;
        }
    }

    ParserState state = ParserState::ground;
    std::array<std::uint8_t, maxIntermediates> intermediates{};
    std::uint8_t intermediatesCount = 0;
    std::array<std::uint16_t, maxParams> params{};
    std::uint8_t paramsCount = 0;
    std::uint16_t paramAcc = 0;
    bool paramInProgress = false;
    std::uint32_t separators = 0;
    OscParser osc;
};

// Saturating accumulation of one decimal digit (0-9) onto a parameter.
constexpr std::uint16_t accumulateParam(std::uint16_t acc, std::uint8_t digit) noexcept {
    std::uint32_t p = std::uint32_t(acc) * 10;
    if (p > 65535) p = 65535;
    p += digit;
    return p > 65535 ? 65535 : std::uint16_t(p);
}

}  // namespace quorrel
