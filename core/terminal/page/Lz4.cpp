/*
 * Compresses and decompresses single LZ4 blocks without frame header or checksum, reporting
 * failures as Error values. The compressor walks the input once, looking up each position's four
 * bytes in a hash table that remembers two earlier positions per entry, and writes sequences of
 * pending literals followed by a match. The decompressor replays those sequences, checking lengths
 * and offsets against both buffers before it copies. Its output span must have exactly the size of
 * the original data.
 */
#include "terminal/page/Lz4.h"

#include <algorithm>
#include <cstring>

namespace quorrel::lz4 {

namespace {

// The format stores match lengths minus this value, so the emitter subtracts it and the decoder
// adds it back.
constexpr std::size_t minMatch = 4;
constexpr std::size_t lastLiterals = 5;     // the block always ends in literals
constexpr std::size_t matchSearchEnd = 12;  // no match starts in the last 12 bytes
constexpr std::size_t skipAfter = 1024;

std::uint32_t read32(const std::uint8_t* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::uint64_t read64(const std::uint8_t* p) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
// Keeps the top 12 bits of the product, so the index runs from 0 to 4095 and the table must have
// at least that many entries.
std::uint32_t hashAt(const std::uint8_t* p) noexcept { return (read32(p) * 2654435761u) >> 20; }

// The bytes writeLength will add after the token: none for 14, one for 15 to 269, two from 270.
std::size_t lengthBytes(std::size_t n) noexcept { return n < 15 ? 0 : (n - 15) / 255 + 1; }

std::uint8_t* writeLength(std::uint8_t* op, std::size_t n) noexcept {
    // Needs n >= 15, as the token already carries 15. A remainder of exactly 255 writes 255 and
    // then 0, because the reader goes on after each 255.
    n -= 15;
    while (n >= 255) {
        *op++ = 255;
        n -= 255;
    }
    *op++ = std::uint8_t(n);
    return op;
}

void record(std::uint32_t (&table)[hashEntries], const std::uint8_t* base, std::size_t pos) noexcept {
    const std::uint32_t low = std::uint32_t(pos & 0xFFFF);
    // 0xFFFF marks an empty half, so a position with these low bits cannot be stored.
    if (low == 0xFFFF) return;
    std::uint32_t& e = table[hashAt(base + pos)];
    // The newest position goes in the low half and pushes the previous one up: an empty entry
    // given 5 and then 9 reads 0x00050009.
    e = (e << 16) | low;
}

}  // namespace

// The table is scratch space, reset on each call. Empty input still produces one byte, a zero
// token.
std::expected<std::size_t, Error> compressBlock(std::span<const std::byte> input, std::span<std::byte> output,
                                                std::uint32_t (&table)[hashEntries]) noexcept {
    if (input.size() > maxInputSize) return std::unexpected(Error::InputTooLarge);
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    auto* op = reinterpret_cast<std::uint8_t*>(output.data());
    std::uint8_t* const opEnd = op + output.size();
    const std::size_t len = input.size();
    std::memset(table, 0xFF, sizeof table);

    std::size_t anchor = 0;  // start of the pending literals

    // Writes one sequence, or nothing if it does not fit whole. 20 literals and a match of 10 need
    // 1 + 1 + 20 + 2 = 24 bytes, with the token 0xF6. A matchLen of 0 means literals only, which
    // is valid just for the last sequence.
    auto emit = [&](std::size_t litEnd, std::size_t offset, std::size_t matchLen) -> bool {
        const std::size_t lits = litEnd - anchor;
        std::size_t need = 1 + lengthBytes(lits) + lits;
        if (matchLen) need += 2 + lengthBytes(matchLen - minMatch);
        if (need > std::size_t(opEnd - op)) return false;
        std::uint8_t* token = op++;
        *token = std::uint8_t((lits < 15 ? lits : 15) << 4);
        if (lits >= 15) op = writeLength(op, lits);
        if (lits) std::memcpy(op, in + anchor, lits);
        op += lits;
        if (matchLen) {
            *op++ = std::uint8_t(offset);
            *op++ = std::uint8_t(offset >> 8);
            const std::size_t ml = matchLen - minMatch;
            *token |= std::uint8_t(ml < 15 ? ml : 15);
            if (ml >= 15) op = writeLength(op, ml);
        }
        return true;
    };

    // Shorter inputs have no room for a match under the end rules and go out as literals.
    if (len >= matchSearchEnd) {
        const std::size_t searchLimit = len - matchSearchEnd;  // last position a match may start
        const std::size_t matchLimit = len - lastLiterals;     // matches end before this
        std::size_t pos = 0;
        std::size_t misses = 0;
        while (pos <= searchLimit) {
            const std::uint32_t entry = table[hashAt(in + pos)];
            const std::uint32_t recent = entry & 0xFFFF, older = entry >> 16;
            const std::uint32_t here = std::uint32_t(pos & 0xFFFF);

            auto candidate = [&](std::uint32_t c, std::size_t need) -> std::size_t {
                if (c == 0xFFFF || c == here) return 0;
                // Only the low 16 bits of a position are stored, so the distance is taken modulo
                // 65536: at 70000, a stored 65520 gives 4480. An older position can alias to a
                // nearer one, which is why the bytes are compared below. The result always fits
                // the two-byte offset.
                const std::size_t delta = (here - c) & 0xFFFF;
                if (delta == 0 || delta > pos) return 0;
                const std::size_t cand = pos - delta;
                if (read32(in + cand) != read32(in + pos)) return 0;
                // The older position, tried after the recent one failed, must match a fifth byte
                // too.
                if (need == 5 && in[cand + 4] != in[pos + 4]) return 0;
                return delta;
            };
            std::size_t offset = 0;
            if (recent == 0xFFFF || recent == here) {
                offset = candidate(older, 4);
            } else {
                offset = candidate(recent, 4);
                if (!offset) offset = candidate(older, 5);
            }
            // Has to follow the read of `entry`, or the position would find itself as its most
            // recent candidate.
            record(table, in, pos);

            if (!offset) {
                std::size_t step = 1;
                if (pos - anchor >= skipAfter) {
                    // In data that does not compress, the stride grows by one for every 64 misses;
                    // a match resets it.
                    step = 1 + (misses + 1) / 64;
                    ++misses;
                }
                pos += step;
                continue;
            }

            // Extend backwards over the pending literals, then forwards.
            std::size_t start = pos, ref = pos - offset;
            // Both ends step back together, so the offset stays the same while literals turn into
            // match bytes.
            while (start > anchor && ref > 0 && in[start - 1] == in[ref - 1]) {
                --start;
                --ref;
            }
            std::size_t end = pos + minMatch, refEnd = ref + (end - start);
            // Eight bytes are compared only while they lie wholly before matchLimit; the byte loop
            // finishes the rest.
            while (end + 8 <= matchLimit && read64(in + end) == read64(in + refEnd)) {
                end += 8;
                refEnd += 8;
            }
            while (end < matchLimit && in[end] == in[refEnd]) {
                ++end;
                ++refEnd;
            }
            if (!emit(start, offset, end - start)) return std::unexpected(Error::OutputTooSmall);
            anchor = end;
            misses = 0;
            // Positions inside the match are skipped, so one near its end is recorded to help find
            // the data that follows.
            if (end >= 2) record(table, in, end - 2);
            pos = end;
        }
    }
    // Flushes the remaining literals. After a match there are at least five, since matches stop at
    // matchLimit.
    if (!emit(len, 0, 0)) return std::unexpected(Error::OutputTooSmall);
    return std::size_t(op - reinterpret_cast<std::uint8_t*>(output.data()));
}

// On failure the output may already be partly written. Empty input is accepted only for an empty
// output.
std::expected<void, Error> decompressBlock(std::span<const std::byte> input, std::span<std::byte> output) noexcept {
    const auto* ip = reinterpret_cast<const std::uint8_t*>(input.data());
    const auto* const ipEnd = ip + input.size();
    auto* const out = reinterpret_cast<std::uint8_t*>(output.data());
    std::size_t o = 0;
    const std::size_t outLen = output.size();

    auto readLength = [&](std::size_t& n) -> bool {
        for (;;) {
            if (ip >= ipEnd) return false;
            const std::uint8_t b = *ip++;
            // Stops before a long run of 255 bytes could wrap the length around.
            if (n > SIZE_MAX - 255) return false;
            n += b;
            if (b != 255) return true;
        }
    };

    while (ip < ipEnd) {
        const std::uint8_t token = *ip++;
        std::size_t lits = token >> 4;
        if (lits == 15 && !readLength(lits)) return std::unexpected(Error::TruncatedInput);
        // Compares with the bytes left instead of advancing the pointer first, which could
        // overflow on a huge length.
        if (lits > std::size_t(ipEnd - ip)) return std::unexpected(Error::TruncatedInput);
        if (lits > outLen - o) return std::unexpected(Error::OutputTooSmall);
        if (lits) std::memcpy(out + o, ip, lits);
        ip += lits;
        o += lits;
        if (ip == ipEnd) break;  // the last sequence has literals only

        if (ipEnd - ip < 2) return std::unexpected(Error::TruncatedInput);
        const std::size_t offset = std::size_t(ip[0]) | (std::size_t(ip[1]) << 8);
        ip += 2;
        std::size_t ml = token & 15;
        if (ml == 15 && !readLength(ml)) return std::unexpected(Error::TruncatedInput);
        ml += minMatch;
        // The offset may reach back only into bytes already written, and 0 would make the copy
        // below loop forever.
        if (offset == 0 || offset > o) return std::unexpected(Error::InvalidOffset);
        if (ml > outLen - o) return std::unexpected(Error::OutputTooSmall);
        // An overlapping match repeats the bytes it copies: copy in pieces
        // no longer than the distance, which doubles with every piece.
        const std::uint8_t* src = out + o - offset;
        std::uint8_t* dst = out + o;
        for (std::size_t left = ml; left > 0;) {
            // `src` stays put while `dst` advances, so offset 3 and length 10 copy 3, 6 and 1
            // bytes, and no memcpy overlaps.
            const std::size_t n = std::min<std::size_t>(left, std::size_t(dst - src));
            std::memcpy(dst, src, n);
            dst += n;
            left -= n;
        }
        o += ml;
    }
    if (o != outLen) return std::unexpected(Error::OutputSizeMismatch);
    return {};
}

}  // namespace quorrel::lz4
