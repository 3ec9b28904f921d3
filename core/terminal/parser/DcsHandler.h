#pragma once
// Collects the data of a device-control string (DECRQSS, XTGETTCAP) and turns
// it into a command for the stream handler to answer.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "terminal/parser/Parser.h"

namespace quorrel {

enum class DecrqssSetting : std::uint8_t { none = 0, sgr = 1, decscusr = 2, decstbm = 3, decslrm = 4 };

// An XTGETTCAP request: ";"-separated hex names, upper-cased, read one by one.
struct XtgettcapRequest {
    std::pmr::vector<std::uint8_t> data;
    std::size_t position = 0;

    // The next name, or nothing once the request is used up.
    std::optional<std::string_view> next() noexcept;
};

using DcsCommand = std::variant<XtgettcapRequest, DecrqssSetting>;

class DcsHandler {
public:
    // Untrusted request data is never buffered beyond this.
    static constexpr std::uint64_t defaultMaxBytes = 1'048'576;
    std::uint64_t max_bytes = defaultMaxBytes;

    void hook(std::pmr::memory_resource* alloc, const DcsHook& hook) noexcept;
    void put(std::uint8_t byte) noexcept;
    std::optional<DcsCommand> unhook() noexcept;

private:
    struct Inactive {};
    struct Ignore {};
    struct Decrqss {
        std::uint8_t bytes[2] = {0, 0};
        std::uint8_t count = 0;
    };
    std::variant<Inactive, Ignore, XtgettcapRequest, Decrqss> state_;

    void fail() noexcept;
};

}  // namespace quorrel
