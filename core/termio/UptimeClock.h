#pragma once
// The monotonic uptime clock in nanoseconds, behind an interface so that
// tests can set the time.

#include <time.h>

#include <cstdint>
#include <expected>

#include "os/Error.h"

namespace quorrel {

class UptimeClock {
public:
    virtual std::expected<std::uint64_t, Error> nowNanoseconds() const noexcept = 0;

protected:
    ~UptimeClock() = default;
};

// CLOCK_MONOTONIC: like the uptime clock, it stands still while the machine
// sleeps.
class SystemUptimeClock final : public UptimeClock {
public:
    std::expected<std::uint64_t, Error> nowNanoseconds() const noexcept override {
        timespec ts{};
        if (::clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return std::unexpected(Error::Unexpected);
        return std::uint64_t(ts.tv_sec) * 1'000'000'000u + std::uint64_t(ts.tv_nsec);
    }
};

inline const UptimeClock& systemUptimeClock() noexcept {
    static const SystemUptimeClock clock;
    return clock;
}

}  // namespace quorrel
