/*
 * Loads an image file for the renderer: loadBackgroundImage reads the whole file into memory,
 * detectImageFileType picks the format, and a decoder turns the bytes into rgba pixels that wait
 * in the RendererImage as pending. checkImageSize stands between reading an image's header and
 * allocating its pixels, so the limits hold before memory is spent. Failures end in a logged
 * warning and a return that does not touch the image.
 */
#include "renderer/BackgroundImage.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "os/Log.h"

namespace quorrel {

namespace {

// Caps the encoded file held in memory; the decoded pixels have their own cap in ImageLimits.
constexpr std::uint64_t maxFileBytes = 256ull << 20;

// Compares the bytes from offset `at` with sig. The length test comes first, so a short or empty
// file gives false instead of a read past its end.
bool startsWith(std::span<const std::uint8_t> b, std::initializer_list<int> sig, std::size_t at = 0) {
    if (b.size() < at + sig.size()) return false;
    std::size_t i = at;
    for (int v : sig)
        if (b[i++] != std::uint8_t(v)) return false;
    return true;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, so a char with its high
               // bit set has to pass through unsigned char.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Marks text that log::emit is to print in double quotes, by way of the logFormat overload below.
struct Quoted {
    std::string_view text;
};
void logFormat(log::Writer& w, Quoted q) noexcept {
    w.writeChar('"');
    w.write(q.text);
    w.writeChar('"');
}

}  // namespace

std::expected<void, RenderError> checkImageSize(std::uint64_t width, std::uint64_t height, const ImageLimits& limits,
                                                log::Scope scope) {
    // The product can wrap for enormous sides, but the sides are tested on their own as well. With
    // the default limits 8192 x 8192 gives exactly 256 MiB and passes, while 16384 x 16384 has
    // allowed sides but needs 1 GiB and is refused.
    const std::uint64_t bytes = width * height * 4;
    if (width == 0 || height == 0) return std::unexpected(RenderError::DecodeError);
    if (width > limits.maxSide || height > limits.maxSide || bytes > limits.maxBytes) {
        log::emit(scope, log::Level::warning, "image size ", bytes, " is larger than the maximum allowed (",
                  limits.maxBytes, ") or a side exceeds ", limits.maxSide);
        return std::unexpected(RenderError::ImageTooLarge);
    }
    return {};
}

std::string_view fileTypeName(ImageFileType t) noexcept {
    switch (t) {
    case ImageFileType::jpeg: return "jpeg";
    case ImageFileType::png: return "png";
    case ImageFileType::gif: return "gif";
    case ImageFileType::bmp: return "bmp";
    case ImageFileType::qoi: return "qoi";
    case ImageFileType::webp: return "webp";
    }
    return "";
}

// The signature wins over the name: JPEG bytes in a file called photo.png give jpeg. The extension
// counts only when no signature matches, so the answer can be a type the content does not bear
// out, and the decoder has the last word.
std::optional<ImageFileType> detectImageFileType(std::span<const std::uint8_t> b, std::string_view path) noexcept {
    if (startsWith(b, {0xFF, 0xD8, 0xFF}) && b.size() >= 4 && (b[3] == 0xDB || b[3] == 0xE0 || b[3] == 0xEE))
        return ImageFileType::jpeg;
    // An Exif JPEG has a two-byte segment length at offsets 4 and 5, so its tag is looked for at
    // offset 6.
    if (startsWith(b, {0xFF, 0xD8, 0xFF, 0xE1}) && startsWith(b, {'E', 'x', 'i', 'f', 0, 0}, 6))
        return ImageFileType::jpeg;
    if (startsWith(b, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFileType::png;
    if (startsWith(b, {'G', 'I', 'F', '8', '7', 'a'}) || startsWith(b, {'G', 'I', 'F', '8', '9', 'a'}))
        return ImageFileType::gif;
    if (startsWith(b, {'B', 'M'})) return ImageFileType::bmp;
    if (startsWith(b, {'q', 'o', 'i', 'f'})) return ImageFileType::qoi;
    // RIFF is a general container; the four size bytes after it are skipped and the form name at
    // offset 8 decides.
    if (startsWith(b, {'R', 'I', 'F', 'F'}) && startsWith(b, {'W', 'E', 'B', 'P'}, 8)) return ImageFileType::webp;

    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Only the last path component is searched for a dot, so "/a.png/photo" has no extension.
    // Trailing slashes are already gone, which makes "x.png/" count as "x.png".
    const std::string_view name =
        path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    // A name whose only dot comes first, such as ".png", is a hidden file without an extension.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view ext = name.substr(dot);
    if (equalsIgnoreCase(ext, ".jpeg") || equalsIgnoreCase(ext, ".jpg")) return ImageFileType::jpeg;
    if (equalsIgnoreCase(ext, ".png")) return ImageFileType::png;
    if (equalsIgnoreCase(ext, ".gif")) return ImageFileType::gif;
    if (equalsIgnoreCase(ext, ".bmp")) return ImageFileType::bmp;
    if (equalsIgnoreCase(ext, ".qoi")) return ImageFileType::qoi;
    if (equalsIgnoreCase(ext, ".webp")) return ImageFileType::webp;
    return std::nullopt;
}

std::expected<PixelData, RenderError> decodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // This reads the header only. Width and height are known afterwards while no pixel memory has
    // been allocated, which is what lets checkImageSize refuse the image in time.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        log::emit(log::Scope::wuffs_png, log::Level::warning, "decode err=", std::string_view(image.message));
        return std::unexpected(RenderError::DecodeError);
    }
    if (auto r = checkImageSize(image.width, image.height, limits, log::Scope::wuffs_png); !r) {
        // A successful begin leaves libpng state attached to image, and without a finishing read
        // it must be freed here.
        png_image_free(&image);
        return std::unexpected(r.error());
    }
    // PNG_IMAGE_SIZE depends on the format, so this has to be set before the buffer is sized.
    // libpng converts whatever the file holds to four bytes per pixel: 100 x 50 needs 20000 bytes.
    image.format = PNG_FORMAT_RGBA;
    PixelData out;
    out.width = image.width;
    out.height = image.height;
    out.format = ImageFormat::rgba;
    out.bytes.resize(std::size_t(PNG_IMAGE_SIZE(image)));
    // A row stride of 0 means tightly packed rows, matching the size computed above.
    if (!png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr)) {
        log::emit(log::Scope::wuffs_png, log::Level::warning, "decode err=", std::string_view(image.message));
        png_image_free(&image);
        return std::unexpected(RenderError::DecodeError);
    }
    return out;
}

void loadBackgroundImage(const std::optional<std::string>& path, std::optional<RendererImage>& image,
                         const ImageLimits& limits) {
    const auto warn = [](auto&&... pieces) { log::emit(log::Scope::generic_renderer, log::Level::warning, pieces...); };
    if (!path) {
        // No configured path is a request to drop the image, unlike a path that fails to load,
        // which keeps it.
        if (image) image->markForUnload();
        return;
    }
    std::ifstream file(*path, std::ios::binary);
    if (!file) {
        const Error err = errno == ENOENT   ? Error::FileNotFound
                          : errno == EACCES ? Error::AccessDenied
                                            : Error::Unexpected;
        return warn("error opening background image file ", Quoted{*path}, ": ", log::ErrorValue(err));
    }
    file.seekg(0, std::ios::end);
    // tellg gives -1 on failure, and the size is tested before the vector below is allocated from
    // it.
    const std::streamoff size = file.tellg();
    file.seekg(0);
    if (size < 0 || std::uint64_t(size) > maxFileBytes)
        return warn("error reading background image file ", Quoted{*path}, ": ", log::ErrorValue("FileTooBig"));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size))
        return warn("error reading background image file ", Quoted{*path}, ": ", log::ErrorValue(Error::Unexpected));

    const auto type = detectImageFileType(bytes, *path);
    if (!type) return warn("Cannot determine file type for background image file ", Quoted{*path}, "!");
    std::expected<PixelData, RenderError> pixels = std::unexpected(RenderError::DecodeError);
    switch (*type) {
    case ImageFileType::png: pixels = decodePng(bytes, limits); break;
    case ImageFileType::jpeg: pixels = decodeJpeg(bytes, limits); break;
    default:
        // Types that are recognised but have no decoder here end with a warning naming the type.
        return warn("Unsupported file type .", fileTypeName(*type), " for background image file ", Quoted{*path}, "!");
    }
    // A file that does not decode leaves the previous image; the surface goes on.
    if (!pixels)
        return warn("error loading background image file ", Quoted{*path}, ": ", log::ErrorValue(pixels.error()));
    // An existing image object is reused and given new pending pixels; only the first load creates
    // one.
    if (image) image->replacePending(std::move(*pixels));
    else image = RendererImage::makePending(std::move(*pixels));
}

}  // namespace quorrel
