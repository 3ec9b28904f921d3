// The vector kernels, compiled once per x86 target that highway supports and
// chosen at run time; everything outside the kernels is scalar.

#include <cstring>

#include "terminal/parser/Simd.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "terminal/parser/SimdUtf8.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace quorrel::simd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Widens bytes to code points while looking for the first ESC or non-ASCII
// byte; returns its index, or len. Blocks that turn out to hold non-ASCII are
// overwritten later by the caller.
std::size_t AsciiRun(const std::uint8_t* HWY_RESTRICT in, std::size_t len, std::uint32_t* HWY_RESTRICT out) {
    const hn::ScalableTag<std::uint8_t> d8;
    const hn::ScalableTag<std::uint32_t> d32;
    const hn::Rebind<std::uint8_t, decltype(d32)> d8q;
    const std::size_t n8 = hn::Lanes(d8), n32 = hn::Lanes(d32);
    const auto esc = hn::Set(d8, std::uint8_t(0x1B));
    const auto high = hn::Set(d8, std::uint8_t(0x80));
    std::size_t i = 0;
    for (; i + n8 <= len; i += n8) {
        const auto v = hn::LoadU(d8, in + i);
        for (std::size_t k = 0; k < n8; k += n32)
            hn::StoreU(hn::PromoteTo(d32, hn::LoadU(d8q, in + i + k)), d32, out + i + k);
        const auto stop = hn::Or(hn::Eq(v, esc), hn::TestBit(v, high));
        if (!hn::AllFalse(d8, stop)) return i + std::size_t(hn::FindFirstTrue(d8, stop));
    }
    for (; i < len; ++i) {
        const std::uint8_t b = in[i];
        if (b == 0x1B || b >= 0x80) return i;
        out[i] = b;
    }
    return len;
}

std::size_t FindEsc(const std::uint8_t* HWY_RESTRICT in, std::size_t len) {
    const hn::ScalableTag<std::uint8_t> d8;
    const std::size_t n8 = hn::Lanes(d8);
    const auto esc = hn::Set(d8, std::uint8_t(0x1B));
    std::size_t i = 0;
    for (; i + n8 <= len; i += n8) {
        const auto m = hn::Eq(hn::LoadU(d8, in + i), esc);
        if (!hn::AllFalse(d8, m)) return i + std::size_t(hn::FindFirstTrue(d8, m));
    }
    for (; i < len; ++i)
        if (in[i] == 0x1B) return i;
    return len;
}

std::size_t FindControl(const std::uint8_t* HWY_RESTRICT in, std::size_t len) {
    const hn::ScalableTag<std::uint8_t> d8;
    const std::size_t n8 = hn::Lanes(d8);
    const auto upper = hn::Set(d8, std::uint8_t(0xE0));
    const auto zero = hn::Zero(d8);
    std::size_t i = 0;
    for (; i + n8 <= len; i += n8) {
        const auto m = hn::Eq(hn::And(hn::LoadU(d8, in + i), upper), zero);
        if (!hn::AllFalse(d8, m)) return i + std::size_t(hn::FindFirstTrue(d8, m));
    }
    for (; i < len; ++i)
        if (in[i] < 0x20) return i;
    return len;
}

// The first ESC, CAN or SUB (which end any string), or the byte that ends a
// run of the string's data: any of 0x80 and above (APC) or DEL (DCS).
template <bool highBit>
std::size_t FindStringStop(const std::uint8_t* HWY_RESTRICT in, std::size_t len) {
    const hn::ScalableTag<std::uint8_t> d8;
    const std::size_t n8 = hn::Lanes(d8);
    const auto esc = hn::Set(d8, std::uint8_t(0x1B));
    const auto can = hn::Set(d8, std::uint8_t(0x18));
    const auto sub = hn::Set(d8, std::uint8_t(0x1A));
    const auto last = hn::Set(d8, std::uint8_t(highBit ? 0x80 : 0x7F));
    std::size_t i = 0;
    for (; i + n8 <= len; i += n8) {
        const auto v = hn::LoadU(d8, in + i);
        const auto stop = highBit ? hn::TestBit(v, last) : hn::Eq(v, last);
        const auto m = hn::Or(hn::Or(hn::Eq(v, esc), hn::Eq(v, can)), hn::Or(hn::Eq(v, sub), stop));
        if (!hn::AllFalse(d8, m)) return i + std::size_t(hn::FindFirstTrue(d8, m));
    }
    for (; i < len; ++i) {
        const std::uint8_t b = in[i];
        if (b == 0x1B || b == 0x18 || b == 0x1A || (highBit ? b >= 0x80 : b == 0x7F)) return i;
    }
    return len;
}

std::size_t FindApcStop(const std::uint8_t* HWY_RESTRICT in, std::size_t len) { return FindStringStop<true>(in, len); }

std::size_t FindDcsStop(const std::uint8_t* HWY_RESTRICT in, std::size_t len) { return FindStringStop<false>(in, len); }

// First code point that is not printable: no bit set outside 0x9F.
std::size_t FindNonPrintable(const std::uint32_t* HWY_RESTRICT cps, std::size_t len) {
    const hn::ScalableTag<std::uint32_t> d32;
    const std::size_t n = hn::Lanes(d32);
    const auto outside = hn::Set(d32, ~std::uint32_t(0x9F));
    const auto zero = hn::Zero(d32);
    std::size_t i = 0;
    for (; i + n <= len; i += n) {
        const auto m = hn::Eq(hn::And(hn::LoadU(d32, cps + i), outside), zero);
        if (!hn::AllFalse(d32, m)) return i + std::size_t(hn::FindFirstTrue(d32, m));
    }
    for (; i < len; ++i)
        if ((cps[i] & ~std::uint32_t(0x9F)) == 0) return i;
    return len;
}

const char* TargetName() { return hwy::TargetName(HWY_TARGET); }

}  // namespace quorrel::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quorrel::simd {

HWY_EXPORT(AsciiRun);
HWY_EXPORT(FindEsc);
HWY_EXPORT(FindControl);
HWY_EXPORT(FindApcStop);
HWY_EXPORT(FindDcsStop);
HWY_EXPORT(FindNonPrintable);
HWY_EXPORT(TargetName);

std::size_t maximalSubpart(const std::uint8_t* b, std::size_t n) noexcept {
    if (n == 0) return 0;
    const std::uint8_t lead = b[0];
    if (lead < 0xC2 || lead > 0xF4 || n == 1) return 1;
    std::uint8_t lo = 0x80, hi = 0xBF;
    switch (lead) {
    case 0xE0: lo = 0xA0; break;
    case 0xED: hi = 0x9F; break;
    case 0xF0: lo = 0x90; break;
    case 0xF4: hi = 0x8F; break;
    default: break;
    }
    if (b[1] < lo || b[1] > hi) return 1;
    if (lead <= 0xDF || n == 2 || (b[2] & 0xC0) != 0x80) return 2;
    if (lead >= 0xF0 && n > 3 && (b[3] & 0xC0) == 0x80) return 4;
    return 3;
}

namespace {

constexpr std::size_t sequenceLength(std::uint8_t lead) noexcept { return lead <= 0xDF ? 2 : lead <= 0xEF ? 3 : 4; }

bool continuation(std::uint8_t b) noexcept { return (b & 0xC0) == 0x80; }

// The code point of a well-formed sequence of two to four bytes at `in`, and its length; 0 for
// anything else (ill-formed, cut short), which the caller decodes the careful way. Text in
// scripts other than Latin is almost all well formed, and this costs a few compares per character.
std::size_t wellFormed(const std::uint8_t* in, std::size_t n, std::uint32_t& cp) noexcept {
    const std::uint8_t b = in[0];
    if (b >= 0xC2 && b <= 0xDF) {
        if (n < 2 || !continuation(in[1])) return 0;
        cp = (std::uint32_t(b & 0x1F) << 6) | (in[1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (n < 3 || !continuation(in[1]) || !continuation(in[2])) return 0;
        cp = (std::uint32_t(b & 0x0F) << 12) | (std::uint32_t(in[1] & 0x3F) << 6) | (in[2] & 0x3F);
        return cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (n < 4 || !continuation(in[1]) || !continuation(in[2]) || !continuation(in[3])) return 0;
        cp = (std::uint32_t(b & 0x07) << 18) | (std::uint32_t(in[1] & 0x3F) << 12) |
             (std::uint32_t(in[2] & 0x3F) << 6) | (in[3] & 0x3F);
        return cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}

// Decodes characters while four bytes remain and each is well formed, with no branch on a
// character's length: text that mixes lengths (CJK, emoji, combining marks) defeats branch
// prediction. Stops at the first byte that needs the careful path. Returns the bytes consumed.
std::size_t wellFormedRun(const std::uint8_t* in, std::size_t n, std::uint32_t* out, std::size_t& o) noexcept {
    // By the lead byte's top five bits: the sequence length, 0 for continuation bytes and F8-FF.
    static constexpr std::uint8_t length[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 3, 3, 4, 0};
    static constexpr std::uint32_t shift[5] = {0, 24, 16, 8, 0};
    static constexpr std::uint32_t contMask[5] = {0, 0, 0xC0, 0xC0C0, 0xC0C0C0};
    static constexpr std::uint32_t contWant[5] = {1, 0, 0x80, 0x8080, 0x808080};
    static constexpr std::uint32_t low[5] = {0, 0x7F, 0x3F, 0x3F, 0x3F};
    static constexpr std::uint32_t top[5] = {0, 0x7F, 0x7FF, 0xFFFF, 0x1FFFFF};
    static constexpr std::uint32_t least[5] = {1, 0, 0x80, 0x800, 0x10000};
    std::size_t i = 0;
    while (i + 4 <= n) {
        std::uint32_t w;
        std::memcpy(&w, in + i, 4);
        const std::uint32_t len = length[(w & 0xFF) >> 3];
        // The sequence's bytes with the lead byte on top.
        const std::uint32_t x = __builtin_bswap32(w) >> shift[len];
        std::uint32_t cp = (x & low[len]) | ((x >> 2) & 0xFC0) | ((x >> 4) & 0x3F000) | ((x >> 6) & 0x1C0000);
        cp &= top[len];
        const bool valid =
            (x & contMask[len]) == contWant[len] && cp >= least[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!valid) break;
        out[o++] = cp;
        i += len;
    }
    return i;
}

}  // namespace

std::size_t convertWithReplacement(const std::uint8_t* in, std::size_t n, std::uint32_t* out) noexcept {
    std::size_t i = 0, o = 0;
    while (i < n) {
        i += wellFormedRun(in + i, n - i, out, o);
        if (i == n) break;
        const std::uint8_t b = in[i];
        if (b < 0x80) {
            out[o++] = b;
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        if (const std::size_t len = wellFormed(in + i, n - i, cp)) {
            out[o++] = cp;
            i += len;
            continue;
        }
        const std::size_t m = maximalSubpart(in + i, n - i);
        if (b >= 0xC2 && b <= 0xF4 && m == sequenceLength(b)) {
            cp = b & (0xFFu >> (m + 1));
            for (std::size_t k = 1; k < m; ++k) cp = (cp << 6) | (in[i + k] & 0x3F);
            out[o++] = cp;
        } else {
            out[o++] = 0xFFFD;
        }
        i += m;
    }
    return o;
}

std::optional<std::size_t> lastIndexOfEsc(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.empty()) return std::nullopt;
    const void* p = ::memrchr(bytes.data(), 0x1B, bytes.size());
    if (!p) return std::nullopt;
    return std::size_t(static_cast<const std::uint8_t*>(p) - bytes.data());
}

std::size_t indexOfControl(std::span<const std::uint8_t> bytes) noexcept {
    return HWY_DYNAMIC_DISPATCH(FindControl)(bytes.data(), bytes.size());
}

std::size_t indexOfApcStop(std::span<const std::uint8_t> bytes) noexcept {
    return HWY_DYNAMIC_DISPATCH(FindApcStop)(bytes.data(), bytes.size());
}

std::size_t indexOfDcsStop(std::span<const std::uint8_t> bytes) noexcept {
    return HWY_DYNAMIC_DISPATCH(FindDcsStop)(bytes.data(), bytes.size());
}

std::size_t indexOfNonPrintable(std::span<const std::uint32_t> cps) noexcept {
    return HWY_DYNAMIC_DISPATCH(FindNonPrintable)(cps.data(), cps.size());
}

const char* targetName() noexcept { return HWY_DYNAMIC_DISPATCH(TargetName)(); }

}  // namespace quorrel::simd

using namespace quorrel::simd;

extern "C" std::size_t quorrel_simd_decode_utf8_until_control_seq(const std::uint8_t* input, std::size_t len,
                                                                  std::uint32_t* output, std::size_t* out_count) {
    const std::size_t i = HWY_DYNAMIC_DISPATCH(AsciiRun)(input, len, output);
    if (i == len || input[i] == 0x1B) {
        *out_count = i;
        return i;
    }
    // Non-ASCII from i: convert with replacement up to the next ESC.
    const std::size_t e = i + HWY_DYNAMIC_DISPATCH(FindEsc)(input + i, len - i);
    if (e < len) {
        *out_count = i + convertWithReplacement(input + i, e - i, output + i);
        return e;
    }
    // No ESC: hold back a valid but incomplete character at the very end.
    std::size_t end = len;
    for (std::size_t k = len; k > i && len - k < 4; --k) {
        const std::uint8_t b = input[k - 1];
        if ((b & 0xC0) == 0x80) continue;
        const std::size_t tail = len - (k - 1);
        if (b >= 0xC2 && b <= 0xF4 && tail < sequenceLength(b) && maximalSubpart(input + k - 1, tail) == tail)
            end = k - 1;
        break;
    }
    *out_count = i + convertWithReplacement(input + i, end - i, output + i);
    return end;
}
#endif  // HWY_ONCE
