// Background images: type recognition, PNG and JPEG decoding with size caps,
// and loading that never fails the surface. Renderer image states.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "renderer/BackgroundImage.h"
#include "support/core/LogCapture.h"

using namespace quorrel;

namespace {

// Encodes a w by h RGBA picture, with every byte 200, into memory through libpng's simplified
// interface.
std::vector<std::uint8_t> pngOf(std::uint32_t w, std::uint32_t h) {
    png_image image;
    // The simplified interface expects a zeroed struct with the version filled in before use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, 200);
    png_alloc_size_t size = 0;
    // With a null buffer this call only reports in size how many bytes the file needs; the second
    // call does the writing.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    // The second call stores the length it actually wrote, so the vector is cut to match.
    out.resize(size);
    return out;
}

// Encodes a w by h RGB picture, with every sample 90, into memory through libjpeg.
std::vector<std::uint8_t> jpegOf(std::uint32_t w, std::uint32_t h) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // Set before jpeg_create_compress, since that call may already report through the error
    // manager.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates this buffer and may replace it as it grows. The pointer and the size
    // are final only after jpeg_finish_compress, and freeing the buffer is left to the caller.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that field has to be set first.
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(std::size_t(w) * 3, 90);
    // The library advances next_scanline itself, and the same row is handed in h times.
    while (cinfo.next_scanline < h) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Rewrites the frame size in a baseline JPEG's SOF0 marker.
void setJpegSize(std::vector<std::uint8_t>& jpeg, std::uint16_t w, std::uint16_t h) {
    // Starts behind the two-byte start marker. The bound i + 8 < size keeps the last byte written
    // below inside the vector.
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // After the two marker bytes come two of length and one of precision, then height and
            // width with the high byte first. 32768 is 0x8000, so it is stored as 0x80, 0x00.
            jpeg[i + 5] = std::uint8_t(h >> 8), jpeg[i + 6] = std::uint8_t(h);
            jpeg[i + 7] = std::uint8_t(w >> 8), jpeg[i + 8] = std::uint8_t(w);
            return;
        }
    // Reached when nothing was patched; otherwise the test would go on with a file of ordinary
    // size.
    ADD_FAILURE() << "no SOF0 marker";
}

// Gives a test its own temporary directory, default limits and an empty image slot. The slot
// carries state from one load to the next, which is what the tests observe.
class BackgroundImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array rather than a string literal, because mkdtemp replaces the X characters
        // in place.
        char pattern[] = "/tmp/renderer-bg-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = dir + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string dir;
    ImageLimits limits;
    std::optional<RendererImage> image;
};

}  // namespace

TEST(BackgroundImage, FileTypesByContentThenByName) {
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const std::vector<std::uint8_t> exif{0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    const std::vector<std::uint8_t> webp{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'};
    const std::vector<std::uint8_t> unknown{1, 2, 3};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* path;
        std::optional<ImageFileType> expected;
    };
    // Content decides first, so PNG bytes named a.jpg are still PNG. Only for unknown bytes does
    // the extension count, compared without regard to case and after dropping a trailing slash. In
    // "/p/.png" the dot starts the name, so there is no extension.
    const Case cases[] = {
        {"png content named .jpg", png, "a.jpg", ImageFileType::png},
        {"exif jpeg", exif, "x", ImageFileType::jpeg},
        {"webp", webp, "x", ImageFileType::webp},
        {"gif", {'G', 'I', 'F', '8', '9', 'a'}, "x", ImageFileType::gif},
        {"upper-case extension", unknown, "/p/IMAGE.PNG", ImageFileType::png},
        {"trailing slash", unknown, "/p/a.jpeg/", ImageFileType::jpeg},
        {"a leading dot is no extension", unknown, "/p/.png", std::nullopt},
        {"nothing known", unknown, "/p/file.txt", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(detectImageFileType(c.bytes, c.path), c.expected) << c.name;
}

TEST_F(BackgroundImageFiles, PngAndJpegDecodeIntoPendingPixels) {
    // The name says jpg but the bytes are PNG, so this also shows that the decoder is chosen by
    // content.
    loadBackgroundImage(write("named.jpg", pngOf(3, 2)), image, limits);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->state(), RendererImageState::pending);
    EXPECT_EQ(image->waitingPixels()->width, 3u);
    loadBackgroundImage(write("photo.jpg", jpegOf(5, 4)), image, limits);
    EXPECT_EQ(image->state(), RendererImageState::pending);
    EXPECT_EQ(image->waitingPixels()->height, 4u) << "a second load before upload replaces the pixels";
    // After the upload the image owns a texture, so the next load has something to replace and
    // gives replace instead of pending.
    ASSERT_TRUE(image->upload([](const PixelData& p) { return GpuTexture::detached(p.width, p.height); }));
    loadBackgroundImage(write("again.png", pngOf(1, 1)), image, limits);
    EXPECT_EQ(image->state(), RendererImageState::replace) << "the old texture stays until the upload";
    // No path means that the image should go. The replacement pixels were still waiting, so the
    // mark is put on that state and gives unloadReplace.
    loadBackgroundImage(std::nullopt, image, limits);
    EXPECT_EQ(image->state(), RendererImageState::unloadReplace);
}

TEST_F(BackgroundImageFiles, BadFilesWarnAndKeepThePreviousImage) {
    testsupport::LogCapture logs;
    // A recognisable pixel put in place beforehand; the loop checks that it survives each failed
    // load.
    image = RendererImage::makePending(PixelData{{1, 2, 3, 4}, 1, 1, ImageFormat::rgba});
    struct Case {
        const char* name;
        std::string path;
        std::string warning;
    };
    auto truncated = pngOf(4, 4);
    // Half the file still holds the leading signature, so the type is recognised and the failure
    // comes from the decoder.
    truncated.resize(truncated.size() / 2);
    auto bomb = jpegOf(8, 8);
    // The file holds data for 8 x 8 pixels but declares 32768 x 32768, which would need 4 GiB as
    // RGBA. The expected error is ImageTooLarge and not DecodeError, so the declared size has to
    // be checked before the pixels are decoded.
    setJpegSize(bomb, 32768, 32768);
    const std::string missing = dir + "/missing.png";
    const Case cases[] = {
        {"missing", missing, "error opening background image file \"" + missing + "\": error.FileNotFound"},
        {"gif", write("a.gif", {'G', 'I', 'F', '8', '9', 'a', 0}),
         "Unsupported file type .gif for background image file \"" + dir + "/a.gif\"!"},
        {"unknown", write("x.dat", {1, 2, 3}),
         "Cannot determine file type for background image file \"" + dir + "/x.dat\"!"},
        {"truncated png", write("t.png", truncated), "error.DecodeError"},
        {"a small jpeg declaring 32768 x 32768", write("bomb.jpg", bomb), "error.ImageTooLarge"},
        {"corrupt jpeg", write("c.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}), "error.DecodeError"},
    };
    for (const Case& c : cases) {
        // The check below looks for a substring in the whole text, so output from the previous row
        // could satisfy it by mistake.
        logs.clear();
        loadBackgroundImage(c.path, image, limits);
        EXPECT_THAT(logs.stderrText(), testing::HasSubstr(c.warning)) << c.name;
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->waitingPixels()->bytes, (std::vector<std::uint8_t>{1, 2, 3, 4})) << c.name;
    }
}

TEST(BackgroundImage, DecodesBeyondTheLargestTextureAreRefused) {
    // The limit of 16 applies to each side and is inclusive: 17 x 1 is refused despite its few
    // pixels, 16 x 16 passes, and 8 x 20 is refused for its height.
    ImageLimits small{16, 1 << 20};
    EXPECT_EQ(decodePng(pngOf(17, 1), small).error(), RenderError::ImageTooLarge);
    EXPECT_TRUE(decodePng(pngOf(16, 16), small).has_value());
    EXPECT_EQ(decodeJpeg(jpegOf(8, 20), small).error(), RenderError::ImageTooLarge);
}

TEST(RendererImage, StatesMoveAsMarkedReplacedAndUploaded) {
    // The upload step is a callback, so a detached texture of the right size is enough to drive
    // the states without a GPU.
    const auto texture = [](const PixelData& p) -> std::expected<GpuTexture, RenderError> {
        return GpuTexture::detached(p.width, p.height);
    };
    const auto failing = [](const PixelData&) -> std::expected<GpuTexture, RenderError> {
        return std::unexpected(RenderError::GpuFailed);
    };
    const PixelData px{{1, 2, 3, 4}, 1, 1, ImageFormat::rgba};
    auto image = RendererImage::makePending(px);
    // The callback's own GpuFailed is not passed on; the caller sees UploadFailed. The pixels are
    // kept, which is why the retry below can succeed.
    EXPECT_EQ(image.upload(failing).error(), RenderError::UploadFailed);
    EXPECT_EQ(image.state(), RendererImageState::pending) << "a failed upload changes nothing";
    ASSERT_TRUE(image.upload(texture));
    EXPECT_EQ(image.state(), RendererImageState::ready);
    image.markForUnload();
    EXPECT_EQ(image.state(), RendererImageState::unloadReady);
    image.markForUnload();
    EXPECT_EQ(image.state(), RendererImageState::unloadReady) << "marking twice changes nothing";
    // Starts from unloadReady: the texture is still held, so new pixels lead to replace and not to
    // pending.
    image.replacePending(px);
    EXPECT_EQ(image.state(), RendererImageState::replace) << "new pixels drop the unload mark";
    image.markForUnload();
    EXPECT_EQ(image.state(), RendererImageState::unloadReplace);
    // Without a texture the mark gives a third variant, in which only waiting pixels are to be
    // dropped.
    auto pending = RendererImage::makePending(px);
    pending.markForUnload();
    EXPECT_EQ(pending.state(), RendererImageState::unloadPending);
}

TEST(RendererImage, PixelFormatsConvertToRgba) {
    struct Case {
        ImageFormat format;
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out;
    };
    // Gray is copied into three channels, a missing alpha becomes 255, and the bgr forms swap
    // their first and third bytes.
    const Case cases[] = {
        {ImageFormat::gray, {7}, {7, 7, 7, 255}},        {ImageFormat::gray_alpha, {7, 9}, {7, 7, 7, 9}},
        {ImageFormat::rgb, {1, 2, 3}, {1, 2, 3, 255}},   {ImageFormat::bgr, {1, 2, 3}, {3, 2, 1, 255}},
        {ImageFormat::bgra, {1, 2, 3, 4}, {3, 2, 1, 4}}, {ImageFormat::rgba, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        PixelData p{c.in, 1, 1, c.format};
        ASSERT_TRUE(convertToRgba(p));
        EXPECT_EQ(p.bytes, c.out) << int(c.format);
        EXPECT_EQ(p.format, ImageFormat::rgba);
    }
    // Two rgb pixels need 6 bytes and only 2 are given.
    PixelData short_{{1, 2}, 2, 1, ImageFormat::rgb};
    EXPECT_EQ(convertToRgba(short_).error(), RenderError::ImageConversionError);
    EXPECT_EQ(short_.format, ImageFormat::rgb) << "a failed conversion leaves the data as it was";
}

// Rows go up within the budget a call is given (a row at least), converted a band at a time;
// a texture being replaced stays in use until the last row of the new pixels is up.
TEST(RendererImage, RowsGoUpWithinTheirBudget) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bands;
    std::vector<std::uint8_t> written;
    // Two callbacks: one creates the texture, the other receives a band as its top row, row count
    // and RGBA bytes.
    const TextureRows gpu{[](std::uint32_t w, std::uint32_t h) -> std::expected<GpuTexture, RenderError> {
                              return GpuTexture::detached(w, h);
                          },
                          [&](GpuTexture&, std::uint32_t top, std::uint32_t rows, const std::uint8_t* rgba) {
                              bands.emplace_back(top, rows);
                              // A row is 2 pixels of 4 bytes, so this callback fits only images 2
                              // wide, as used in this test.
                              written.insert(written.end(), rgba, rgba + std::size_t(rows) * 2 * 4);
                          }};
    // 2 x 4 gray pixels, one byte each. They are passed as shared data while the image's own byte
    // vector stays empty.
    auto gray = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    auto image = RendererImage::makePending(PixelData{{9, 9, 9, 9}, 1, 1, ImageFormat::rgba});
    const auto whole = [](const PixelData& p) -> std::expected<GpuTexture, RenderError> {
        return GpuTexture::detached(p.width, p.height);
    };
    // Puts a 1 x 1 texture in place first, so that the gray pixels arrive as a replacement and the
    // old width stays visible during the upload.
    ASSERT_TRUE(image.upload(whole));
    image.replacePending(PixelData{{}, 2, 4, ImageFormat::gray, gray});

    // One row costs 2 x 4 = 8 bytes of RGBA, not the 2 bytes of its gray source. 12 pays for one
    // row and leaves 4.
    std::uint64_t budget = 12;  // a row and a half of rgba
    ASSERT_EQ(image.uploadRows(gpu, budget), false);
    EXPECT_EQ(budget, 4u);
    EXPECT_EQ(image.rowsUploaded(), 1u);
    EXPECT_EQ(image.state(), RendererImageState::replace);
    ASSERT_NE(image.texture(), nullptr);
    EXPECT_EQ(image.texture()->width(), 1u) << "the old texture stays while the new one goes up";
    // A row goes up even when it costs more than the budget, so an upload cannot stall. The
    // unsigned budget stops at 0 instead of wrapping round.
    budget = 1;  // less than a row: one row all the same
    ASSERT_EQ(image.uploadRows(gpu, budget), false);
    EXPECT_EQ(budget, 0u);
    // Two rows remain and cost 16 bytes. They go up as a single band, the {2, 2} in the list
    // below.
    budget = 1000;
    ASSERT_EQ(image.uploadRows(gpu, budget), true);
    EXPECT_EQ(budget, 1000u - 16u);
    EXPECT_EQ(image.state(), RendererImageState::ready);
    EXPECT_EQ(image.texture()->width(), 2u);
    EXPECT_EQ(bands, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {1, 1}, {2, 2}}));
    ASSERT_EQ(written.size(), 32u);
    // Pixel 5, counted from zero, holds gray value 6; its fourth byte is the alpha that was added.
    EXPECT_EQ(written[4 * 5], 6) << "gray widened to rgba";
    EXPECT_EQ(written[4 * 5 + 3], 255);
    // Only the test's own pointer is left.
    EXPECT_EQ(gray.use_count(), 1) << "the shared pixels are let go of once up";

    // 2 x 5 gray pixels need 10 bytes, but the shared vector holds 8.
    auto cut = RendererImage::makePending(PixelData{{}, 2, 5, ImageFormat::gray, gray});
    budget = 1000;
    EXPECT_EQ(cut.uploadRows(gpu, budget).error(), RenderError::ImageConversionError) << "fewer bytes than rows";
}
