/*
 * Builds terminal replies as bytes in a caller-supplied fixed buffer. The encoders emit a reply
 * piece by piece through ReplyBuffer and stop at the first piece that does not fit. Pieces written
 * before a failure stay in the buffer, so a caller has to discard its contents on error.
 */
#include "terminal/parser/Reports.h"

#include <charconv>
#include <cstring>

namespace quorrel {

std::expected<void, Error> ReplyBuffer::write(std::string_view bytes) noexcept {
    // len_ never exceeds the capacity, so this subtraction cannot wrap, whereas adding the two
    // lengths could.
    if (buf_.size() - len_ < bytes.size()) return std::unexpected(Error::NoSpaceLeft);
    std::memcpy(buf_.data() + len_, bytes.data(), bytes.size());
    len_ += bytes.size();
    return {};
}

std::expected<void, Error> ReplyBuffer::writeUnsigned(std::uint64_t v) noexcept {
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error
    // code needs no check.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    return write({digits, std::size_t(r.ptr - digits)});
}

bool ReplyBuffer::terminate() noexcept {
    // A buffer filled to the last byte has no room for the NUL. len_ stays put, so a later write
    // overwrites the NUL.
    if (len_ >= buf_.size()) return false;
    buf_[len_] = '\0';
    return true;
}

namespace modeReport {

std::expected<void, Error> encode(std::uint16_t number, bool ansi, std::uint8_t value, ReplyBuffer& out) noexcept {
    if (auto r = out.write(ansi ? "\x1b[" : "\x1b[?"); !r) return r;
    if (auto r = out.writeUnsigned(number); !r) return r;
    if (auto r = out.write(";"); !r) return r;
    if (auto r = out.writeUnsigned(value); !r) return r;
    return out.write("$y");
}

}  // namespace modeReport

namespace sizeReport {

std::expected<void, Error> encode(ReplyBuffer& out, SizeReportStyle style, const SizeReport& size) noexcept {
    // Widened before multiplying, since a 32-bit product could wrap. 24 rows of 20 pixels and 80
    // columns of 10 give ESC [ 4 ; 480 ; 800 t, height first.
    const std::uint64_t heightPx = std::uint64_t(size.rows) * size.cell_height;
    const std::uint64_t widthPx = std::uint64_t(size.columns) * size.cell_width;
    auto nums = [&](std::string_view lead, std::initializer_list<std::uint64_t> values) -> std::expected<void, Error> {
        if (auto r = out.write(lead); !r) return r;
        bool first = true;
        for (std::uint64_t v : values) {
            if (!first)
                if (auto r = out.write(";"); !r) return r;
            first = false;
            if (auto r = out.writeUnsigned(v); !r) return r;
        }
        return out.write("t");
    };
    switch (style) {
    case SizeReportStyle::csi_14_t: return nums("\x1b[4;", {heightPx, widthPx});
    case SizeReportStyle::csi_16_t: return nums("\x1b[6;", {size.cell_height, size.cell_width});
    case SizeReportStyle::csi_18_t: return nums("\x1b[8;", {size.rows, size.columns});
    case SizeReportStyle::mode_2048: return nums("\x1b[48;", {size.rows, size.columns, heightPx, widthPx});
    }
    // Reached only by a style outside the enumerators: nothing is written, yet the result is
    // success.
    return {};
}

}  // namespace sizeReport

namespace titleReport {

std::expected<void, Error> encode(ReplyBuffer& out, std::string_view title) noexcept {
    if (auto r = out.write("\x1b]l"); !r) return r;
    if (auto r = out.write(title); !r) return r;
    return out.write("\x1b\\");
}

}  // namespace titleReport

}  // namespace quorrel
