// JPEG decoding through libjpeg (libjpeg-turbo): the header is read first so
// the size is checked before any pixel memory is taken.

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "os/Log.h"
#include "renderer/BackgroundImage.h"

namespace quorrel {

namespace {

// `base` stays the first member: libjpeg hands back a pointer to it, which `onError` casts to the
// whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect this handler to return; the text is saved first and the jump then ends
// `decodeInto` with false.
void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Drops warnings and traces, so data libjpeg merely warns about still decodes and `message` stays
// empty.
void onMessage(j_common_ptr, int) {}

struct Sink {
    const ImageLimits* limits;
    PixelData* out;
    RenderError error = RenderError::DecodeError;
};

bool allocatePixels(Sink& sink, std::uint32_t width, std::uint32_t height) {
    if (auto r = checkImageSize(width, height, *sink.limits, log::Scope::wuffs_jpeg); !r) {
        sink.error = r.error();
        return false;
    }
    sink.out->width = width;
    sink.out->height = height;
    sink.out->format = ImageFormat::rgba;
    sink.out->bytes.resize(std::size_t(width) * height * 4);
    return true;
}

// Only plain data lives in this frame, so libjpeg's error jump back to it is safe.
bool decodeInto(jpeg_decompress_struct& cinfo, ErrorManager& err, const std::uint8_t* data, std::size_t size,
                Sink& sink) {
    if (setjmp(err.jump) != 0) return false;
    jpeg_mem_src(&cinfo, data, (unsigned long)size);
    jpeg_read_header(&cinfo, TRUE);
    // Set after the header, since reading it picks a default colour space, and before the start,
    // which fixes the conversion.
    cinfo.out_color_space = JCS_EXT_RGBA;
    if (!allocatePixels(sink, cinfo.image_width, cinfo.image_height)) return false;
    jpeg_start_decompress(&cinfo);
    // The row addresses below count on both sizes being equal; a larger output would write past
    // the buffer.
    if (cinfo.output_width != sink.out->width || cinfo.output_height != sink.out->height) return false;
    // Each read moves output_scanline on by one; at width 100, row 2 starts at byte 800.
    while (cinfo.output_scanline < cinfo.output_height) {
        std::uint8_t* row = sink.out->bytes.data() + std::size_t(cinfo.output_scanline) * cinfo.output_width * 4;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

std::expected<PixelData, RenderError> decodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
    PixelData out;
    Sink sink{&limits, &out};
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.emit_message = onMessage;
    jpeg_create_decompress(&cinfo);
    const bool ok = decodeInto(cinfo, err, bytes.data(), bytes.size(), sink);
    // Reached on success and failure alike, as the error jump lands inside `decodeInto`.
    jpeg_destroy_decompress(&cinfo);
    if (ok) return out;
    // A message means libjpeg failed; without one the reason is in `sink`, such as the size
    // check's error.
    if (err.message[0] != '\0') {
        log::emit(log::Scope::wuffs_jpeg, log::Level::warning, "decode err=", std::string_view(err.message));
        return std::unexpected(RenderError::DecodeError);
    }
    return std::unexpected(sink.error);
}

}  // namespace quorrel
