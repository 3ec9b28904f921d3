// Transmission media: files, temporary files and shared memory, and every
// refusal a program naming paths must meet.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "terminal/kitty/ImageMedia.h"

namespace quorrel::kitty {
namespace {

namespace fs = std::filesystem;

// Feeds loadPending hand-built commands whose data is a path or object name, then checks the bytes
// returned, the error given and whether the file or object is still there. mediaCommand fixes the
// picture at 2 x 2 rgb, so cases differ mainly in medium, name, size, offset and limits. A
// successful load of a temporary file or shared memory consumes it, so a test must create a new
// one before loading again.
KittyGraphicsCommand mediaCommand(Medium medium, const std::string& path, std::uint32_t size = 0,
                                  std::uint32_t offset = 0) {
    KittyGraphicsCommand cmd;
    cmd.transmission.medium = medium;
    cmd.transmission.size = size;
    cmd.transmission.offset = offset;
    cmd.transmission.format = ImageFormat::rgb;
    cmd.transmission.width = 2;
    cmd.transmission.height = 2;
    // Copied by iterators, not as a C string, so a path with a NUL inside reaches the loader
    // whole.
    cmd.data.assign(path.begin(), path.end());
    return cmd;
}

const ImageLoadLimits kAll{true, true, true, ""};

// A private folder under /tmp, removed afterwards.
struct MediaDir {
    fs::path path;
    MediaDir() {
        char tmpl[] = "/tmp/quorrel-media-XXXXXX";
        // mkdtemp overwrites the X's in place, so the template must be a writable array.
        path = ::mkdtemp(tmpl);
    }
    // Also runs when an ASSERT leaves the test early; remove_all deletes a symbolic link itself,
    // not its target.
    ~MediaDir() { fs::remove_all(path); }
    fs::path write(const std::string& name, const std::string& bytes) const {
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the path is returned. It creates no folders: one named in `name` must exist.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

TEST(ImageMedia, FileMedium) {
    MediaDir dir;
    const auto file = dir.write("img", "0123456789");
    // Size 0 reads to the end: all ten bytes come back, though 2 x 2 rgb would need twelve.
    auto p = loadPending(mediaCommand(Medium::file, file), kAll);
    ASSERT_TRUE(p);
    EXPECT_EQ(std::string(p->data.begin(), p->data.end()), "0123456789");
    // Offset 3 skips "012", size 4 takes "3456", and "789" is left unread.
    p = loadPending(mediaCommand(Medium::file, file, 4, 3), kAll);
    ASSERT_TRUE(p);
    EXPECT_EQ(std::string(p->data.begin(), p->data.end()), "3456");
    EXPECT_TRUE(fs::exists(file));  // a plain file stays

    ::mkfifo((dir.path / "fifo").c_str(), 0600);
    fs::create_symlink(file, dir.path / "link");
    // The file holds ten bytes, so offset 5 plus size 8 asks for 13. The NUL row, cut at the NUL,
    // would name the existing file, so it must be refused for the NUL itself.
    struct Case {
        std::string path;
        std::uint32_t size, offset;
        LoadError error;
    } cases[] = {
        {"/dev/null", 0, 0, LoadError::InvalidData},
        {"/proc/self/environ", 0, 0, LoadError::InvalidData},
        {(dir.path / "fifo").string(), 0, 0, LoadError::InvalidData},  // never blocks
        {(dir.path / "link").string(), 0, 0, LoadError::InvalidData},  // no final symbolic link
        {dir.path.string(), 0, 0, LoadError::InvalidData},
        {(dir.path / "missing").string(), 0, 0, LoadError::InvalidData},
        {file.string(), 8, 5, LoadError::InvalidData},  // ends before O + S
        {file.string(), 419'430'401, 0, LoadError::InvalidData},
        {file.string() + std::string(1, '\0') + "x", 0, 0, LoadError::InvalidData},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadPending(mediaCommand(Medium::file, c.path, c.size, c.offset), kAll).error(), c.error) << c.path;
    EXPECT_EQ(loadPending(mediaCommand(Medium::file, file), ImageLoadLimits{}).error(), LoadError::UnsupportedMedium);
}

TEST(ImageMedia, TemporaryFileMedium) {
    MediaDir dir;
    const auto good = dir.write("a-tty-graphics-protocol-1", "abc");
    ASSERT_TRUE(loadPending(mediaCommand(Medium::temporary_file, good), kAll));
    EXPECT_FALSE(fs::exists(good));  // read, then removed

    // Removed even when reading fails after the checks passed.
    const auto shortFile = dir.write("b-tty-graphics-protocol", "abc");
    // Three bytes are there and ten are asked for.
    EXPECT_EQ(loadPending(mediaCommand(Medium::temporary_file, shortFile, 10), kAll).error(), LoadError::InvalidData);
    EXPECT_FALSE(fs::exists(shortFile));

    // The marker may stand in a folder's name.
    fs::create_directory(dir.path / "tty-graphics-protocol-dir");
    const auto inDir = dir.write("tty-graphics-protocol-dir/img", "abc");
    EXPECT_TRUE(loadPending(mediaCommand(Medium::temporary_file, inDir), kAll));

    const auto unnamed = dir.write("plain", "abc");
    // The folder is under /tmp, so only the missing marker can cause this refusal.
    EXPECT_EQ(loadPending(mediaCommand(Medium::temporary_file, unnamed), kAll).error(),
              LoadError::TemporaryFileNotNamedCorrectly);
    EXPECT_TRUE(fs::exists(unnamed));  // refused files stay

    // Outside the temporary folders: the working folder holds a named file.
    if (pathIsUnder(fs::current_path().string(), "/tmp")) return;
    // The name carries the marker, leaving the location as the only reason to refuse.
    const fs::path outside = fs::current_path() / "x-tty-graphics-protocol";
    std::ofstream(outside) << "abc";
    EXPECT_EQ(loadPending(mediaCommand(Medium::temporary_file, outside), kAll).error(),
              LoadError::TemporaryFileNotInTempDir);
    EXPECT_TRUE(fs::exists(outside));
    ImageLoadLimits withDir = kAll;
    // The same file becomes acceptable once its folder is named as a temporary one.
    withDir.temporary_dir = fs::current_path().string();
    EXPECT_TRUE(loadPending(mediaCommand(Medium::temporary_file, outside), withDir));
    // Normally the load has already removed it; fs::remove accepts a missing file.
    fs::remove(outside);

    EXPECT_TRUE(pathIsUnder("/tmp/x", "/tmp"));
    EXPECT_TRUE(pathIsUnder("/tmp/x", "/tmp/"));
    // Whole folder names are compared: "/tmpx" merely begins with the same letters.
    EXPECT_FALSE(pathIsUnder("/tmpx/tty-graphics-protocol", "/tmp"));
    EXPECT_FALSE(pathIsUnder("/tmp", "/tmp/x"));
}

TEST(ImageMedia, SharedMemoryMedium) {
    // Shared-memory names are system-wide; the process id keeps parallel runs apart.
    const std::string name = "/quorrel-media-" + std::to_string(::getpid());
    // Bytes repeat a to z, so a wrong start or length shows in the result. An ASSERT here leaves
    // only the lambda.
    const auto make = [&](std::size_t size) {
        const int fd = ::shm_open(name.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        std::string bytes(size, 'x');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = char('a' + i % 26);
        ASSERT_EQ(::write(fd, bytes.data(), size), ssize_t(size));
        ::close(fd);
    };
    // Opened without O_CREAT, so asking never creates the object.
    const auto exists = [&] {
        const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    };

    make(100);
    // Only the 12 bytes the picture needs are taken from the 100.
    auto p = loadPending(mediaCommand(Medium::shared_memory, name), kAll);  // rgb 2 x 2: 12 bytes
    ASSERT_TRUE(p);
    EXPECT_EQ(std::string(p->data.begin(), p->data.end()), "abcdefghijkl");
    EXPECT_FALSE(exists());

    make(100);
    // Offset 101 lies past the object's 100 bytes.
    EXPECT_EQ(loadPending(mediaCommand(Medium::shared_memory, name, 0, 101), kAll).error(), LoadError::InvalidData);
    auto wide = mediaCommand(Medium::shared_memory, name);
    wide.transmission.width = 10'001;
    EXPECT_EQ(loadPending(wide, kAll).error(), LoadError::DimensionsTooLarge);
    EXPECT_TRUE(exists());  // only an object that was read is removed
    ::shm_unlink(name.c_str());

    // A bare slash, 256 characters in all, a second slash, and no leading slash.
    for (const std::string& bad :
         {std::string("/"), "/" + std::string(255, 'a'), std::string("/a/b"), std::string("ab")})
        EXPECT_EQ(loadPending(mediaCommand(Medium::shared_memory, bad), kAll).error(), LoadError::InvalidData) << bad;
    EXPECT_EQ(loadPending(mediaCommand(Medium::shared_memory, "/" + std::string(254, 'a')), kAll).error(),
              LoadError::InvalidData);  // a fine name that names nothing
}

}  // namespace
}  // namespace quorrel::kitty
