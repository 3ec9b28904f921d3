#pragma once

// Where a stroke stands in its dash pattern, shared by the polygon and hairline strokers.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

namespace quorrel::canvas {

struct DashState {
    std::span<const double> dashes;
    std::size_t index = 0;
    double remaining = 0;
    bool on = true;

    void reset(double offset) {
        const std::size_t n = dashes.size();
        index = 0;
        on = true;
        remaining = dashes[0] - offset;
        // Bounded loops: an offset far beyond the pattern length cannot spin for ever.
        double period = 0;
        for (double d : dashes) period += d;
        if (std::isfinite(remaining) && period > 0 && std::fabs(remaining) > 64 * period) {
            const double k = std::floor(remaining / (2 * period)) * 2 * period;
            remaining -= k;
        }
        if (!std::isfinite(remaining)) remaining = dashes[0];
        while (remaining < 0) {
            index = (index + 1) % n;
            on = !on;
            remaining += dashes[index];
        }
        while (remaining > dashes[index]) {
            remaining -= dashes[index];
            index = (index + n - 1) % n;
            on = !on;
        }
    }
    void next() {
        index = (index + 1) % dashes.size();
        on = !on;
        remaining = dashes[index];
    }
    // Moves `distance` along the pattern at the cost of one pass over it,
    // however many periods that is; returns whether a dash ended on the way.
    bool advance(double distance) {
        if (distance < remaining) {
            remaining -= distance;
            return false;
        }
        distance -= remaining;
        next();
        double period = 0;
        for (double d : dashes) period += d;
        // An odd count swaps on and off each period: the state repeats every two.
        const double cycle = dashes.size() % 2 ? 2 * period : period;
        if (cycle > 0 && distance >= cycle) distance = std::fmod(distance, cycle);
        for (std::size_t guard = 0; guard <= 2 * dashes.size() && distance >= remaining; ++guard) {
            distance -= remaining;
            next();
        }
        remaining -= std::min(distance, remaining);
        return true;
    }
};

}  // namespace quorrel::canvas
