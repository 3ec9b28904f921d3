#pragma once
// Turning gathered image bytes into pixels: zlib inflation, PNG decoding,
// the size and length checks of a completed image, and pixel conversion.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "terminal/WorkMeter.h"
#include "terminal/kitty/KittyGraphicsCommand.h"
#include "terminal/kitty/Pixels.h"

namespace quorrel::kitty {

enum class LoadError {
    UnsupportedFormat,
    InvalidData,
    UnsupportedMedium,
    TemporaryFileNotInTempDir,
    TemporaryFileNotNamedCorrectly,
    DimensionsTooLarge,
    DecompressionFailed,
    DimensionsRequired,
    InsufficientData,
    OutOfMemory,
    Stopped,  // the terminal closed while the image was being made: nobody asks any more
};
// The reply text a load error gives the program.
std::string_view responseText(LoadError e) noexcept;

inline constexpr std::uint64_t kMaxImageData = 419'430'400;
inline constexpr std::uint32_t kMaxDimension = 10'000;

struct DecodedPng {
    std::vector<std::uint8_t> pixels;  // RGBA, not premultiplied, no row padding
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

enum class PngError { OutOfMemory, Overflow, TooLarge, OverLimit, DecodeFailed, Stopped };

// Decodes the first frame of a PNG. A pixel buffer above `maxPixelBytes` is
// refused (TooLarge) before anything is allocated for it; one above
// `keepBytes`, or whose decoding `work` cannot pay for, likewise (OverLimit).
// Once `stop` is set, decoding ends (Stopped) before the next piece of the file is read.
std::expected<DecodedPng, PngError> decodePng(std::span<const std::uint8_t> bytes,
                                              std::uint64_t maxPixelBytes = 4'294'967'296ULL,
                                              std::uint64_t keepBytes = UINT64_MAX, WorkMeter* work = nullptr,
                                              const std::atomic<bool>* stop = nullptr) noexcept;

// Inflates one zlib stream into at most `limit` bytes. With `work`, the bytes
// are charged as they come and inflating stops (OutOfMemory) once it is spent.
// Once `stop` is set, inflating ends (Stopped) before the next 64 KiB.
// With the size `expected` (when known), the output takes that room once: a
// stream of that size is never held twice while its buffer grows.
std::expected<std::vector<std::uint8_t>, LoadError> inflateZlib(std::span<const std::uint8_t> bytes,
                                                                std::uint64_t limit = kMaxImageData,
                                                                WorkMeter* work = nullptr, std::size_t expected = 0,
                                                                const std::atomic<bool>* stop = nullptr) noexcept;

std::uint32_t bytesPerPixel(ImageFormat f) noexcept;

// The first `n` bytes a zlib stream inflates to, fewer when it holds fewer
// or is broken: enough to read a header without inflating the rest.
std::vector<std::uint8_t> inflatedHead(std::span<const std::uint8_t> bytes, std::size_t n) noexcept;

namespace pixel {
// Each converts a whole number of source pixels to RGBA.
std::vector<std::uint8_t> rgbToRgba(std::span<const std::uint8_t> in);
std::vector<std::uint8_t> grayToRgba(std::span<const std::uint8_t> in);
std::vector<std::uint8_t> grayAlphaToRgba(std::span<const std::uint8_t> in);
std::expected<std::vector<std::uint8_t>, LoadError> toRgba(ImageFormat f, std::span<const std::uint8_t> in) noexcept;
}  // namespace pixel

// What an animation-frame transmission keeps from its first chunk.
struct FrameParams {
    std::uint64_t target_stored = 0;
    KittyGraphicsFrame frame;
};

// An image whose data is still being gathered.
struct PendingImage {
    std::uint32_t image_id = 0, image_number = 0, placement_id = 0;
    std::uint32_t width = 0, height = 0;
    ImageFormat format = ImageFormat::rgba;
    bool compression = false;
    bool n_flag = false;
    bool implicit_id = false;
    std::vector<std::uint8_t> data;
    std::optional<FrameParams> frame_params;      // a=f
    std::optional<KittyGraphicsDisplay> display;  // a=T: placed once stored
    std::uint32_t frame = 0;                      // the reply's frame number
};

struct AnimationFrame {
    Pixels data;            // RGBA at the image's size
    std::uint32_t gap = 0;  // milliseconds; 0 is passed over
};

enum class AnimationState : std::uint8_t { stopped, loading, running };

// Frames 2, 3, ... of an image (frame 1 is the image's own data) and the
// playback state the renderer advances.
struct KittyAnimation {
    std::vector<AnimationFrame> frames;
    std::optional<std::uint64_t> frame_start;
    std::uint32_t root_gap = 0;
    std::uint32_t current = 0;  // 0: frame 1, k: frame k + 1
    std::uint32_t max_loops = 0;
    std::uint32_t loops_done = 0;
    AnimationState state = AnimationState::stopped;
};

// A stored image's header and pixel data.
struct KittyImage {
    std::uint32_t image_id = 0, image_number = 0;
    std::uint32_t width = 0, height = 0;
    ImageFormat format = ImageFormat::rgba;
    bool n_flag = false;
    bool implicit_id = false;
    std::uint64_t generation = 0;
    Pixels data;
    std::uint32_t placement_count = 0;
    std::optional<KittyAnimation> animation;
    // The change number taken when the image was stored; unlike `generation`
    // playback never changes it, so a chunked frame upload can tell a
    // replaced image from an animated one.
    std::uint64_t stored = 0;
    // Bytes counted for pixels still being decoded: the image is stored and
    // placed at its known size before its pixels come.
    std::uint64_t awaited_bytes = 0;

    // Pixel data plus every frame's data, or what is awaited.
    std::uint64_t byteSize() const noexcept {
        std::uint64_t n = data.size() + awaited_bytes;
        if (animation)
            for (const auto& f : animation->frames) n += f.data.size();
        return n;
    }
};

// Converts an image's pixels to RGBA (PNG images are decoded as such); false
// when out of memory, the image left as it was.
bool widenToRgba(KittyImage& image) noexcept;

// What completing an image may take: the most bytes its store keeps (a larger
// image is refused with OutOfMemory, before it is inflated when its size is
// declared, and inflating stops there), and a meter charged with the bytes
// inflated and decoded, which stops the work once spent.
struct CompleteLimits {
    std::uint64_t keep_bytes = kMaxImageData;
    WorkMeter* work = nullptr;
    // Set when the terminal closes: the work ends at its next step (Stopped).
    const std::atomic<bool>* stop = nullptr;
};

// Finishes a pending image: inflate, decode, check sizes and length. With
// `frame` set, longer data is cut to size and short data is an error of its
// own. On success the pending image is left empty; on failure it is intact.
std::expected<KittyImage, LoadError> completeImage(PendingImage& pending, bool frame = false,
                                                   const CompleteLimits& limits = {}) noexcept;

}  // namespace quorrel::kitty
