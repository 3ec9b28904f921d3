#pragma once
// Wyhash (final version) with a streaming form whose result equals hashing the
// concatenated input in one go. Used by the page maps, the hyperlink set and
// the tracked-pin set.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace quorrel {

class Wyhash {
public:
    explicit Wyhash(std::uint64_t seed = 0) noexcept {
        seed_ = seed ^ mix(seed ^ secret[0], secret[1]);
        see1_ = see2_ = seed_;
    }

    static std::uint64_t hash(std::uint64_t seed, const void* data, std::size_t len) noexcept {
        Wyhash h(seed);
        h.update(data, len);
        return h.final();
    }

    // `hash` of a 32-bit value's four bytes, little-endian (a page map's key), in a few
    // instructions: the maps hash a key for every cell they touch.
    static constexpr std::uint64_t hash32(std::uint64_t seed, std::uint32_t key) noexcept {
        seed ^= mix(seed ^ secret[0], secret[1]);
        const std::uint64_t k = (std::uint64_t(key) << 32) | key;
        std::uint64_t a = k ^ secret[1], b = k ^ seed;
        mum(a, b);
        return mix(a ^ secret[0] ^ 4, b ^ secret[1]);
    }

    void update(const void* data, std::size_t len) noexcept {
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (len > 0) {
            // A full buffer is only consumed once more input is known to follow:
            // the last block is always handled by `final`.
            if (bufLen_ == 48) {
                round(buf_);
                std::memcpy(tail_, buf_ + 32, 16);
                bufLen_ = 0;
                rounds_ = true;
            }
            std::size_t take = 48 - bufLen_;
            if (take > len) take = len;
            std::memcpy(buf_ + bufLen_, p, take);
            bufLen_ += take;
            total_ += take;
            p += take;
            len -= take;
        }
    }
    void update(std::string_view s) noexcept { update(s.data(), s.size()); }

    std::uint64_t final() const noexcept {
        std::uint64_t seed = seed_;
        std::uint64_t a = 0, b = 0;
        if (total_ <= 16) {
            const std::uint8_t* p = buf_;
            const std::size_t n = total_;
            if (n >= 4) {
                a = (r4(p) << 32) | r4(p + ((n >> 3) << 2));
                b = (r4(p + n - 4) << 32) | r4(p + n - 4 - ((n >> 3) << 2));
            } else if (n > 0) {
                a = (std::uint64_t(p[0]) << 16) | (std::uint64_t(p[n >> 1]) << 8) | p[n - 1];
            }
        } else {
            if (rounds_) seed ^= see1_ ^ see2_;
            // The remaining 1..48 bytes, with the 16 bytes before them at hand
            // for a final read that reaches back into the previous block.
            std::uint8_t scratch[64];
            std::memcpy(scratch, tail_, 16);
            std::memcpy(scratch + 16, buf_, bufLen_);
            const std::uint8_t* p = scratch + 16;
            std::size_t i = bufLen_;
            while (i > 16) {
                seed = mix(r8(p) ^ secret[1], r8(p + 8) ^ seed);
                i -= 16;
                p += 16;
            }
            a = r8(p + i - 16);
            b = r8(p + i - 8);
        }
        a ^= secret[1];
        b ^= seed;
        mum(a, b);
        return mix(a ^ secret[0] ^ total_, b ^ secret[1]);
    }

private:
    static constexpr std::uint64_t secret[4] = {0x2d358dccaa6c78a5ull, 0x8bb84b93962eacc9ull, 0x4b33a62ed433d4a3ull,
                                                0x4d5a2da51de1aa47ull};
    static constexpr void mum(std::uint64_t& a, std::uint64_t& b) noexcept {
        const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
        a = static_cast<std::uint64_t>(r);
        b = static_cast<std::uint64_t>(r >> 64);
    }
    static constexpr std::uint64_t mix(std::uint64_t a, std::uint64_t b) noexcept {
        mum(a, b);
        return a ^ b;
    }
    static std::uint64_t r8(const std::uint8_t* p) noexcept {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    static std::uint64_t r4(const std::uint8_t* p) noexcept {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    void round(const std::uint8_t* p) noexcept {
        seed_ = mix(r8(p) ^ secret[1], r8(p + 8) ^ seed_);
        see1_ = mix(r8(p + 16) ^ secret[2], r8(p + 24) ^ see1_);
        see2_ = mix(r8(p + 32) ^ secret[3], r8(p + 40) ^ see2_);
    }

    std::uint64_t seed_, see1_, see2_;
    std::uint8_t buf_[48] = {};
    std::uint8_t tail_[16] = {};
    std::size_t bufLen_ = 0;
    std::uint64_t total_ = 0;
    bool rounds_ = false;
};

}  // namespace quorrel
