// PNG decoding through libpng's simplified reader, zlib inflation and the
// completion checks of a transmitted image.

#include "terminal/kitty/ImageDecode.h"

#include <png.h>
#include <stdio.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "os/HugePages.h"
#include "os/Log.h"

namespace quorrel::kitty {

// Turns the gathered bytes of a transmitted image into pixels ready to be stored. completeImage
// drives the path: it inflates compressed bytes, decodes PNG data to RGBA, checks dimensions and
// length, then moves the buffer into a KittyImage and resets the pending one. The stop flag and
// the work meter pass from CompleteLimits down to inflateZlib and decodePng, which look at them
// between steps so that long work can end early. Failures travel back as error values, with PNG
// errors mapped to a LoadError on the way. Raw gray and RGB pixels keep their format until
// widenToRgba converts them.
std::string_view responseText(LoadError e) noexcept {
    switch (e) {
    case LoadError::UnsupportedFormat: return "EINVAL: unsupported format";
    case LoadError::InvalidData: return "EINVAL: invalid data";
    case LoadError::UnsupportedMedium: return "EINVAL: unsupported medium";
    case LoadError::TemporaryFileNotInTempDir: return "EINVAL: temporary file not in temp dir";
    case LoadError::TemporaryFileNotNamedCorrectly: return "EINVAL: temporary file not named correctly";
    case LoadError::DimensionsTooLarge: return "EINVAL: dimensions too large";
    case LoadError::DecompressionFailed: return "EINVAL: decompression failed";
    case LoadError::DimensionsRequired: return "EINVAL: dimensions required";
    case LoadError::InsufficientData: return "ENODATA: insufficient data";
    // Both leave the switch for the shared return below it, so a stopped load would read as out of
    // memory if its text were ever asked for.
    case LoadError::OutOfMemory:
    case LoadError::Stopped: break;
    }
    return "ENOMEM: out of memory";
}

std::uint32_t bytesPerPixel(ImageFormat f) noexcept {
    switch (f) {
    case ImageFormat::rgb: return 3;
    case ImageFormat::gray: return 1;
    case ImageFormat::gray_alpha: return 2;
    // PNG counts as four bytes because decodePng delivers RGBA; the size of the encoded file plays
    // no part here.
    case ImageFormat::rgba:
    case ImageFormat::png: break;
    }
    return 4;
}

namespace {

void logDecodeError(const png_image& image) noexcept {
    log::emit(log::Scope::wuffs_png, log::Level::warning, "decode err=", std::string_view(image.message));
}

// A null flag means the work can't be stopped. Relaxed order is enough for a plain flag that is
// polled again at the next step: seeing it late costs one more piece of work.
bool stopped(const std::atomic<bool>* stop) noexcept {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// The PNG's bytes as a stream that ends early once `stop` is set: libpng reads it a piece at a
// time as it decodes, so a closing terminal's decoding ends at its next piece.
struct StoppableBytes {
    std::span<const std::uint8_t> bytes;
    // Read position, never past bytes.size(), so the subtraction in the read callback can't wrap.
    std::size_t at = 0;
    const std::atomic<bool>* stop = nullptr;
};

// Wraps `source` in a read-only stdio stream. The stream keeps a pointer to `source`, which must
// outlive it, and no close callback is set, so closing the stream leaves `source` alone. Returns
// null where glibc's custom streams are missing or the stream can't be opened; decodePng then
// reads from memory.
FILE* openStoppable(StoppableBytes& source) noexcept {
#ifdef __GLIBC__
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buf, std::size_t size) -> ssize_t {
        auto* s = static_cast<StoppableBytes*>(cookie);
        // -1 is a read error to stdio, not an end of file, so libpng gives up and its call fails;
        // decodePng then looks at the flag again to tell a stop from a broken PNG.
        if (stopped(s->stop)) return -1;
        const std::size_t n = std::min(size, s->bytes.size() - s->at);
        if (n == 0) return 0;  // the end; an empty payload has no bytes to copy from
        std::memcpy(buf, s->bytes.data() + s->at, n);
        s->at += n;
        return ssize_t(n);
    };
    return fopencookie(&source, "r", io);
#else
    (void)source;
    return nullptr;
#endif
}

}  // namespace

std::expected<DecodedPng, PngError> decodePng(std::span<const std::uint8_t> bytes, std::uint64_t maxPixelBytes,
                                              std::uint64_t keepBytes, WorkMeter* work,
                                              const std::atomic<bool>* stop) noexcept {
    png_image image{};
    // libpng refuses a png_image whose version field doesn't match, so this is set before any
    // other call.
    image.version = PNG_IMAGE_VERSION;
    StoppableBytes source{bytes, 0, stop};
    FILE* file = stop ? openStoppable(source) : nullptr;
    // Closes the stream on every return path. Declared after `source`, it is destroyed first, so
    // the stream never outlives the bytes it reads.
    struct Closer {
        FILE* f;
        ~Closer() {
            if (f) fclose(f);
        }
    } closer{file};
    // Reads just the header, which gives width and height; the size checks below run before any
    // pixel is decoded.
    const int begun = file ? png_image_begin_read_from_stdio(&image, file)
                           : png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
    if (begun == 0) {
        // Checked before logging, since a stop also shows up as a failed read and shouldn't be
        // reported as a bad PNG. The comma frees the image first and then yields the error.
        if (stopped(stop)) return png_image_free(&image), std::unexpected(PngError::Stopped);
        logDecodeError(image);
        png_image_free(&image);
        return std::unexpected(PngError::DecodeFailed);
    }
    // Asks libpng to convert whatever the file holds to 8-bit RGBA, which is why the size below is
    // four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    const std::uint64_t size = std::uint64_t{image.width} * image.height * 4;  // fits: both are 31-bit
    if (size > 4'294'967'296ULL) {
        log::emit(log::Scope::wuffs_png, log::Level::warning, "image size ", size,
                  " is larger than the maximum allowed (4294967296)");
        png_image_free(&image);
        return std::unexpected(PngError::Overflow);
    }
    if (size > maxPixelBytes) {
        png_image_free(&image);
        return std::unexpected(PngError::TooLarge);
    }
    // The whole decode is charged up front from the header's dimensions: 8000x8000 pixels charge
    // 256,000,000 bytes times the meter's rate. If that spends the meter, the image is refused
    // before its buffer is allocated.
    if (work) work->charge(size * WorkMeter::imageByte);
    if (size > keepBytes || (work && work->spent())) {
        png_image_free(&image);
        return std::unexpected(PngError::OverLimit);
    }
    DecodedPng out;
    try {
        // Zeroed a piece at a time: fresh memory costs milliseconds a megabyte to touch (over
        // a second for 8000x8000 pixels), and a closing terminal's decoding ends between two.
        constexpr std::size_t piece = std::size_t(1) << 20;
        // The full size is reserved first, so the resizes in the loop only extend within that room
        // and never move the pixels.
        os::reserveHuge(out.pixels, static_cast<std::size_t>(size));
        // Each pass continues from the size reached so far. 256,000,000 bytes take 245 passes, the
        // last one shorter than a piece.
        for (std::size_t at = 0; at < size; at = out.pixels.size()) {
            if (stopped(stop)) return png_image_free(&image), std::unexpected(PngError::Stopped);
            out.pixels.resize(std::min(static_cast<std::size_t>(size), at + piece));
        }
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return std::unexpected(PngError::OutOfMemory);
    }
    // A row stride of 0 means tightly packed rows, matching the buffer's size. No background is
    // needed because the output keeps its alpha, and no colormap because it isn't indexed.
    if (png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) == 0) {
        if (stopped(stop)) return png_image_free(&image), std::unexpected(PngError::Stopped);
        logDecodeError(image);
        png_image_free(&image);
        return std::unexpected(PngError::DecodeFailed);
    }
    out.width = image.width;
    out.height = image.height;
    png_image_free(&image);
    return out;
}

std::expected<std::vector<std::uint8_t>, LoadError> inflateZlib(std::span<const std::uint8_t> bytes,
                                                                std::uint64_t limit, WorkMeter* work,
                                                                std::size_t expected,
                                                                const std::atomic<bool>* stop) noexcept {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return std::unexpected(LoadError::OutOfMemory);
    std::vector<std::uint8_t> out;
    zs.next_in = const_cast<Bytef*>(bytes.data());
    // zlib counts input in 32 bits, so longer input is handed over in slices; `fed` is how much
    // has been handed over, and the loop supplies the next slice when one runs out.
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    std::size_t fed = zs.avail_in;
    int rc = Z_OK;
    const char* reason = nullptr;
    try {
        // One byte over, so the stream can end (its checksum read) without the buffer growing.
        if (expected != 0 && expected < limit) os::reserveHuge(out, expected + 1);
        while (rc == Z_OK) {
            // Output that fills the limit before the stream ends leaves rc at Z_OK, which the
            // check after the loop turns into DecompressionFailed.
            if (out.size() >= limit) break;
            if (stopped(stop)) {
                inflateEnd(&zs);
                return std::unexpected(LoadError::Stopped);
            }
            const std::size_t at = out.size();
            std::size_t chunk = std::min<std::uint64_t>(1U << 16, limit - at);
            // Stays within the room already reserved, so the resize doesn't reallocate. Once the
            // room is full the chunk goes back to 64 KiB, or what is left of the limit, and the
            // buffer grows.
            if (out.capacity() > at) chunk = std::min(chunk, out.capacity() - at);
            out.resize(at + chunk);
            zs.next_out = out.data() + at;
            zs.avail_out = static_cast<uInt>(chunk);
            if (zs.avail_in == 0 && fed < bytes.size()) {
                zs.next_in = const_cast<Bytef*>(bytes.data() + fed);
                zs.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size() - fed, UINT32_MAX));
                fed += zs.avail_in;
            }
            rc = inflate(&zs, Z_NO_FLUSH);
            // Drops the part of the chunk that inflate left unwritten, so out.size() is exactly
            // the bytes produced and the next pass appends right after them.
            out.resize(at + chunk - zs.avail_out);
            if (work) {
                work->charge((chunk - zs.avail_out) * WorkMeter::imageByte);
                if (work->spent()) {
                    inflateEnd(&zs);
                    return std::unexpected(LoadError::OutOfMemory);
                }
            }
            if (rc == Z_BUF_ERROR && zs.avail_in == 0 && fed == bytes.size()) break;  // truncated stream
            // With input still left, Z_BUF_ERROR only means this call made no progress; it isn't
            // fatal in zlib, so the loop goes on with fresh output room.
            if (rc == Z_BUF_ERROR) rc = Z_OK;
        }
    } catch (const std::bad_alloc&) {
        inflateEnd(&zs);
        return std::unexpected(LoadError::OutOfMemory);
    }
    // The message is picked up before inflateEnd tears the stream down. It can be null, for
    // instance when the stream was merely cut short.
    if (rc != Z_STREAM_END) reason = zs.msg;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        log::emit(log::Scope::kitty_gfx, log::Level::warning,
                  "failed to read decompressed data: ", reason ? std::string_view("error.") : std::string_view(),
                  reason ? reason : "null");
        return std::unexpected(LoadError::DecompressionFailed);
    }
    return out;
}

// Shares nothing with inflateZlib's limits: the output buffer is sized to `n` once and bounds the
// work. Asking for 24 bytes of a stream that holds 10 returns 10; a failed setup or allocation
// returns an empty vector.
std::vector<std::uint8_t> inflatedHead(std::span<const std::uint8_t> bytes, std::size_t n) noexcept {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return {};
    std::vector<std::uint8_t> out;
    try {
        out.resize(n);
    } catch (const std::bad_alloc&) {
        inflateEnd(&zs);
        return {};
    }
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(n);
    // Each call gives what it can; a broken or short stream stops it.
    while (zs.avail_out > 0) {
        const uInt before = zs.avail_out;
        const int rc = inflate(&zs, Z_SYNC_FLUSH);
        // Z_STREAM_END lands here too, and bytes produced by that last call are kept. The second
        // test ends the loop when a call adds nothing, which would otherwise repeat forever.
        if (rc != Z_OK || zs.avail_out == before) break;
    }
    out.resize(n - zs.avail_out);
    inflateEnd(&zs);
    return out;
}

namespace pixel {

namespace {

// `f` appends one RGBA pixel for each `In` source bytes. Six RGB bytes give two pixels, so 8 bytes
// are reserved and written; a seventh byte would be an incomplete pixel and is left out.
template <std::size_t In, typename F>
std::vector<std::uint8_t> expand(std::span<const std::uint8_t> in, F f) {
    std::vector<std::uint8_t> out;
    os::reserveHuge(out, in.size() / In * 4);
    for (std::size_t i = 0; i + In <= in.size(); i += In) f(in.subspan(i, In), out);
    return out;
}

}  // namespace

std::vector<std::uint8_t> rgbToRgba(std::span<const std::uint8_t> in) {
    return expand<3>(in, [](auto p, auto& out) { out.insert(out.end(), {p[0], p[1], p[2], 255}); });
}

std::vector<std::uint8_t> grayToRgba(std::span<const std::uint8_t> in) {
    return expand<1>(in, [](auto p, auto& out) { out.insert(out.end(), {p[0], p[0], p[0], 255}); });
}

std::vector<std::uint8_t> grayAlphaToRgba(std::span<const std::uint8_t> in) {
    return expand<2>(in, [](auto p, auto& out) { out.insert(out.end(), {p[0], p[0], p[0], p[1]}); });
}

// Catches the allocation failures that the converters above let through. RGBA and PNG input is
// copied unchanged, so PNG here means pixels that are already decoded.
std::expected<std::vector<std::uint8_t>, LoadError> toRgba(ImageFormat f, std::span<const std::uint8_t> in) noexcept {
    try {
        switch (f) {
        case ImageFormat::rgb: return rgbToRgba(in);
        case ImageFormat::gray: return grayToRgba(in);
        case ImageFormat::gray_alpha: return grayAlphaToRgba(in);
        case ImageFormat::rgba:
        case ImageFormat::png: break;
        }
        return std::vector<std::uint8_t>(in.begin(), in.end());
    } catch (const std::bad_alloc&) {
        return std::unexpected(LoadError::OutOfMemory);
    }
}

}  // namespace pixel

std::expected<KittyImage, LoadError> completeImage(PendingImage& pending, bool frame,
                                                   const CompleteLimits& limits) noexcept {
    std::vector<std::uint8_t> data;  // replaces pending.data only on success
    // Views the newest stage of the data: the gathered bytes, then the inflated ones, then the
    // decoded pixels. It must be pointed at `data` again after each move into it, because the old
    // buffer is gone by then.
    std::span<const std::uint8_t> bytes = pending.data;
    // Raw pixels of a declared size the store would refuse: no need to
    // inflate them first.
    if (!frame && pending.format != ImageFormat::png && pending.width <= kMaxDimension &&
        pending.height <= kMaxDimension &&
        std::uint64_t{pending.width} * pending.height * bytesPerPixel(pending.format) > limits.keep_bytes)
        return std::unexpected(LoadError::OutOfMemory);
    if (pending.compression) {
        // The exact size lets inflateZlib reserve once: 100x50 RGB pixels make 15,000. For a PNG
        // the inflated size is the file's, which the dimensions don't tell, so 0 stands for
        // unknown.
        const std::size_t raw = pending.format == ImageFormat::png
                                    ? 0
                                    : std::size_t(pending.width) * pending.height * bytesPerPixel(pending.format);
        auto inflated = inflateZlib(bytes, std::min(kMaxImageData, limits.keep_bytes), limits.work, raw, limits.stop);
        if (!inflated) return std::unexpected(inflated.error());
        data = std::move(*inflated);
        bytes = data;
    }
    std::uint32_t width = pending.width;
    std::uint32_t height = pending.height;
    ImageFormat format = pending.format;
    if (format == ImageFormat::png) {
        auto png = decodePng(bytes, kMaxImageData, limits.keep_bytes, limits.work, limits.stop);
        // The remaining PNG errors fall into two groups: a lack of memory or budget becomes
        // OutOfMemory, while broken or oversized files become InvalidData.
        if (!png && png.error() == PngError::Stopped) return std::unexpected(LoadError::Stopped);
        if (!png)
            return std::unexpected(png.error() == PngError::OutOfMemory || png.error() == PngError::OverLimit
                                       ? LoadError::OutOfMemory
                                       : LoadError::InvalidData);
        data = std::move(png->pixels);
        bytes = data;
        width = png->width;
        height = png->height;
        format = ImageFormat::rgba;
    }
    // Checked after decoding because a PNG brings its own dimensions, which replace the declared
    // ones.
    if (width == 0 || height == 0) return std::unexpected(LoadError::DimensionsRequired);
    if (width > kMaxDimension || height > kMaxDimension) return std::unexpected(LoadError::DimensionsTooLarge);
    const std::uint32_t bpp = bytesPerPixel(format);
    const std::uint64_t expected = std::uint64_t{width} * height * bpp;
    if (!frame && bytes.size() != expected) {
        log::emit(log::Scope::default_, log::Level::warning, "unexpected length image id=", pending.image_id,
                  " width=", width, " height=", height, " bpp=", bpp, " expected_len=", expected,
                  " actual_len=", bytes.size());
        return std::unexpected(LoadError::InvalidData);
    }
    if (frame && bytes.size() < expected) {
        log::emit(log::Scope::default_, log::Level::warning, "insufficient frame data image id=", pending.image_id,
                  " expected_len=", expected, " actual_len=", bytes.size());
        return std::unexpected(LoadError::InsufficientData);
    }
    // The length checks leave at least one byte to keep, so empty `data` means that neither
    // inflating nor decoding ran and the gathered bytes are the pixels themselves.
    if (data.empty()) data = std::move(pending.data);
    // Cuts surplus bytes from a frame; a whole image already has exactly this length.
    data.resize(static_cast<std::size_t>(expected));
    // Shrinking copies the pixels: worth it only for room well beyond them.
    if (data.capacity() - data.size() > data.size() / 8) data.shrink_to_fit();
    // Filled by position, so the order must follow KittyImage's fields. The later ones, such as
    // `generation` and `stored`, keep their defaults.
    KittyImage image{pending.image_id, pending.image_number, width, height, format,
                     pending.n_flag,   pending.implicit_id};
    if (!image.data.assign(std::move(data))) return std::unexpected(LoadError::OutOfMemory);
    pending = PendingImage{};
    return image;
}

bool widenToRgba(KittyImage& image) noexcept {
    if (image.format == ImageFormat::rgba || image.format == ImageFormat::png) return true;
    auto rgba = pixel::toRgba(image.format, image.data);
    if (!rgba || !image.data.assign(std::move(*rgba))) return false;
    // Set only after the new pixels are in, so the format never claims RGBA for data that wasn't
    // converted.
    image.format = ImageFormat::rgba;
    return true;
}

}  // namespace quorrel::kitty
