#pragma once
// Turns the bytes of one OSC string into one OscCommand. The number that opens
// the string is walked through a fixed state set that knows only the numbers
// we implement, so an unknown number is dropped at its first unexpected byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>

#include "os/Log.h"
#include "terminal/parser/OscCommand.h"

namespace quorrel {

// Names are the digits walked so far ("start" and "invalid" aside).
enum class OscState : std::uint8_t {
    start = 0,
    invalid = 1,
    n0 = 2,
    n1,
    n2,
    n3,
    n4,
    n5,
    n6,
    n7,
    n8,
    n9,
    n30 = 12,
    n300 = 13,
    n3008 = 14,
    n10 = 15,
    n11,
    n12,
    n13,
    n14,
    n15,
    n16,
    n17,
    n18,
    n19,
    n21 = 25,
    n22 = 26,
    n52 = 27,
    n55 = 28,
    n66 = 29,
    n72 = 30,
    n77 = 31,
    n99 = 32,
    n104 = 33,
    n110 = 34,
    n111,
    n112,
    n113,
    n114,
    n115,
    n116,
    n117,
    n118,
    n119,
    n133 = 44,
    n552 = 45,
    n777 = 46,
    n1337 = 47,
    n5522 = 48,
};
inline constexpr std::size_t oscStateCount = 49;

std::string_view oscStateName(OscState state) noexcept;
void logFormat(log::Writer& w, OscState state) noexcept;

// Well-formed UTF-8 with no C0, DEL or C1 code point.
bool isEscapeCodeSafeUtf8(std::string_view bytes) noexcept;

class OscParser {
public:
    static constexpr std::size_t fixedSize = 2048;
    static constexpr std::uint64_t defaultMaxPayload = 8388608;

    explicit OscParser(std::pmr::memory_resource* alloc = nullptr,
                       std::uint64_t maxPayload = defaultMaxPayload) noexcept
        : alloc_(alloc), maxPayload_(maxPayload) {}
    ~OscParser() { reset(); }
    OscParser(const OscParser&) = delete;
    OscParser& operator=(const OscParser&) = delete;

    void reset() noexcept;
    void next(std::uint8_t byte) noexcept;
    void nextSlice(std::span<const std::uint8_t> bytes) noexcept;
    // The byte that ended the string (BEL, ESC, CAN, SUB) or none.
    const OscCommand* end(std::optional<std::uint8_t> terminator) noexcept;

    OscState state() const noexcept { return state_; }
    bool capturing() const noexcept { return capturing_; }
    std::size_t payloadLength() const noexcept { return len_; }
    std::pmr::memory_resource* allocator() const noexcept { return alloc_; }

private:
    enum class Capture : std::uint8_t { none, fixed, growable, allocatorRequired };

    void prefixByte(std::uint8_t byte) noexcept;
    void startCapture(Capture kind) noexcept;
    void append(std::span<const std::uint8_t> bytes) noexcept;
    bool grow(std::size_t needed, bool bytePath) noexcept;
    bool zeroTerminate() noexcept;
    const OscCommand* buildAnnounce(unsigned number, bool terminate) noexcept;
    bool makeRoomForZero() noexcept;
    void freeGrowable() noexcept;
    std::string_view payload() const noexcept { return {reinterpret_cast<const char*>(buf_), len_}; }
    const OscCommand* reject() noexcept {
        state_ = OscState::invalid;
        return nullptr;
    }

    const OscCommand* buildText(std::size_t tag) noexcept;
    const OscCommand* buildHyperlink() noexcept;
    const OscCommand* buildClipboard(OscTerminator term) noexcept;
    const OscCommand* buildKittyFramed(bool dragDrop, OscTerminator term) noexcept;
    const OscCommand* buildColor(OscTerminator term) noexcept;

    std::pmr::memory_resource* alloc_;
    std::uint64_t maxPayload_;
    std::uint8_t* buf_ = nullptr;  // fixed_ or the growable heap buffer
    std::size_t len_ = 0;
    std::size_t cap_ = 0;
    std::uint64_t limit_ = 0;
    bool growable_ = false;
    bool capturing_ = false;
    OscState state_ = OscState::start;
    OscCommand command_;
    std::array<std::uint8_t, fixedSize> fixed_;
};

}  // namespace quorrel
