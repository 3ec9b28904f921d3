// Reading transmitted image data from the payload, files and shared memory.

#include "terminal/kitty/ImageMedia.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>

#include "os/HugePages.h"
#include "os/Log.h"

namespace quorrel::kitty {

namespace {

// Turns the medium a graphics command names into a pending image that holds its bytes. Both
// loadPending overloads go through load, which takes a direct payload as it is and sends the other
// media to loadFile or loadSharedMemory once the limits allow them. Each path opens the source
// into an Fd, checks what was opened and only then reads it through that same descriptor.
// dropMedium repeats the opening checks without reading, so that an unwanted image cleans up under
// the same conditions. Failures come back as a LoadError, many of them with a logged warning.
constexpr std::size_t kPathBuffer = 1024;

void warn(auto&&... parts) noexcept {
    log::emit(log::Scope::kitty_gfx, log::Level::warning, std::forward<decltype(parts)>(parts)...);
}

// The file layer's name for an errno value, as log lines write it.
std::string_view errorName(int e) noexcept {
    // EACCES and EPERM share one name, and a value not listed here is logged as Unexpected instead
    // of failing.
    switch (e) {
    case ENOENT: return "error.FileNotFound";
    case EACCES:
    case EPERM: return "error.AccessDenied";
    case ENAMETOOLONG: return "error.NameTooLong";
    case ELOOP: return "error.SymLinkLoop";
    case EISDIR: return "error.IsDir";
    case ENOTDIR: return "error.NotDir";
    case ENOMEM: return "error.SystemResources";
    case EINVAL: return "error.InvalidArgument";
    default: return "error.Unexpected";
    }
}

// errno written as "." and its symbolic name without the leading E.
std::string errnoName(int e) noexcept {
    // strerrorname_np gives null for a number it doesn't know, so that is tested before the first
    // letter is looked at. EACCES becomes ".ACCES".
    const char* n = strerrorname_np(e);
    if (!n || n[0] != 'E') return ".Unexpected";
    return std::string(".") + (n + 1);
}

// Used for the warning about a source that is not a regular file. A regular file has no name of
// its own here and would come out as ".unknown".
std::string_view kindName(mode_t m) noexcept {
    if (S_ISBLK(m)) return ".block_device";
    if (S_ISCHR(m)) return ".character_device";
    if (S_ISDIR(m)) return ".directory";
    if (S_ISFIFO(m)) return ".named_pipe";
    if (S_ISLNK(m)) return ".sym_link";
    if (S_ISSOCK(m)) return ".unix_domain_socket";
    return ".unknown";
}

// Closes the descriptor on every way out of the function that declares it; -1 means nothing was
// opened. Hand it on by reference, as the open helpers do, because a copy would close the same
// descriptor a second time.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool startsWith(std::string_view s, std::string_view p) noexcept { return s.substr(0, p.size()) == p; }

// The real path of an open file, through the kernel's record of it.
std::expected<std::string, int> realPathOf(int fd) noexcept {
    std::array<char, kPathBuffer> buf{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n < 0) return std::unexpected(errno);
    // readlink neither ends the text with a NUL nor reports that it cut it short. A completely
    // filled buffer may therefore be a truncated path and is refused, which makes 1023 bytes the
    // longest path accepted.
    if (std::size_t(n) >= buf.size()) return std::unexpected(ENAMETOOLONG);
    return std::string(buf.data(), std::size_t(n));
}

bool forbiddenPlace(std::string_view real) noexcept {
    // This must come before the "/dev/" test below, which would otherwise match shared memory
    // files as well.
    if (startsWith(real, "/dev/shm/")) return false;
    // The trailing slashes keep the match to whole directory names: "/dev/sda" is refused,
    // "/devices/a" is not.
    return startsWith(real, "/proc/") || startsWith(real, "/sys/") || startsWith(real, "/dev/");
}

bool inTemporaryDir(std::string_view real, const std::string& configured) noexcept {
    if (real == "/tmp" || startsWith(real, "/tmp/") || startsWith(real, "/dev/shm/")) return true;
    if (configured.empty()) return false;
    // The configured directory is first compared as written, which needs no file system access.
    if (pathIsUnder(real, configured)) return true;
    // `real` has its symbolic links resolved, but the configured directory may itself be or
    // contain a link. Resolving it too lets a file match when "/scratch" points to "/data/tmp" and
    // the file's real path is "/data/tmp/x". A directory that can't be resolved matches nothing.
    std::array<char, PATH_MAX> buf{};
    if (!::realpath(configured.c_str(), buf.data())) return false;
    return pathIsUnder(real, buf.data());
}

// Reads the file from its position: `size` bytes exactly, or to its end.
std::expected<std::vector<std::uint8_t>, LoadError> readFile(int fd, std::uint32_t offset,
                                                             std::uint32_t size) noexcept {
    // Seeking past the end of a file succeeds. The first read then returns 0, which gives empty
    // data when no size was stated and an error when one was.
    if (offset != 0 && ::lseek(fd, off_t(offset), SEEK_SET) < 0) {
        warn("failed to seek to offset ", offset, ": ", errorName(errno));
        return std::unexpected(LoadError::InvalidData);
    }
    // A stated size is checked before memory is set aside for it, so a huge number in the command
    // can't cause a huge allocation.
    if (size > kMaxImageData) return std::unexpected(LoadError::InvalidData);
    std::vector<std::uint8_t> data;
    try {
        // Only a stated size is known in advance; without one the vector grows chunk by chunk.
        if (size != 0) os::reserveHuge(data, size);
    } catch (const std::bad_alloc&) {
        warn("failed to read image file: error.OutOfMemory");
        return std::unexpected(LoadError::OutOfMemory);
    }
    std::array<std::uint8_t, 4096> chunk;
    for (;;) {
        // What is still missing of a stated size, or a full chunk when reading to the end. With a
        // size of 5000 and full reads, the loop takes 4096 bytes, then 904, then stops because
        // nothing is wanted.
        const std::uint64_t want = size != 0 ? size - data.size() : chunk.size();
        if (size != 0 && want == 0) break;
        const ssize_t n = ::read(fd, chunk.data(), std::min<std::uint64_t>(want, chunk.size()));
        if (n < 0) {
            // A signal interrupted the read before any byte arrived, so it is simply tried again.
            if (errno == EINTR) continue;
            warn("failed to read image file: ", errorName(errno));
            return std::unexpected(LoadError::InvalidData);
        }
        if (n == 0) {
            // End of file is the normal finish when no size was given, but a file shorter than its
            // stated size is an error, not a partial image.
            if (size == 0) break;
            warn("failed to read image file: error.EndOfStream");
            return std::unexpected(LoadError::InvalidData);
        }
        // Without a stated size the cap has to be applied while reading. It is tested before the
        // chunk is added, so the data never grows past kMaxImageData.
        if (size == 0 && data.size() + std::size_t(n) > kMaxImageData) {
            warn("failed to read image file: null");
            return std::unexpected(LoadError::InvalidData);
        }
        try {
            data.insert(data.end(), chunk.begin(), chunk.begin() + n);
        } catch (const std::bad_alloc&) {
            warn("failed to read image file: error.OutOfMemory");
            return std::unexpected(LoadError::OutOfMemory);
        }
    }
    return data;
}

// Opens a file the program named, refusing what may not be read; for a
// temporary file also where it lies and how it is named. With the real path.
std::expected<std::string, LoadError> openChecked(std::string_view path, const ImageLoadLimits& limits, bool temporary,
                                                  Fd& f) noexcept {
    const std::string p(path);
    // Non-blocking, no controlling terminal, no final symbolic link: a FIFO
    // or a device named by the program can neither hang nor be read.
    f.fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (f.fd < 0) {
        warn("failed to open image file: ", errorName(errno));
        return std::unexpected(LoadError::InvalidData);
    }
    // The checks below use the path of the descriptor already open, not the name given. O_NOFOLLOW
    // covers just the last component, so links in parent directories show up only here, and
    // renaming things after the open can't change which file is read.
    auto real = realPathOf(f.fd);
    if (!real) {
        warn("failed to validate image file path: ", errorName(real.error()));
        return std::unexpected(LoadError::InvalidData);
    }
    if (forbiddenPlace(*real)) {
        warn("failed to validate image file path: error.InvalidData");
        return std::unexpected(LoadError::InvalidData);
    }
    if (temporary) {
        if (!inTemporaryDir(*real, limits.temporary_dir)) return std::unexpected(LoadError::TemporaryFileNotInTempDir);
        // The marker is searched for in the whole real path, so it may also stand in the name of a
        // directory.
        if (real->find("tty-graphics-protocol") == std::string::npos)
            return std::unexpected(LoadError::TemporaryFileNotNamedCorrectly);
    }
    return std::move(*real);
}

// Failure is logged and otherwise ignored: an image already read stays valid even if its file
// can't be deleted.
void removeTemporary(const std::string& real) noexcept {
    if (::unlink(real.c_str()) != 0) warn("failed to delete temporary file: ", errorName(errno));
}

std::expected<std::vector<std::uint8_t>, LoadError> loadFile(std::string_view path, const KittyGraphicsTransmission& t,
                                                             const ImageLoadLimits& limits, bool temporary) noexcept {
    Fd f;
    // A file that fails these checks is left in place, since this return comes before the removal.
    const auto real = openChecked(path, limits, temporary, f);
    if (!real) return std::unexpected(real.error());
    std::expected<std::vector<std::uint8_t>, LoadError> result;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        warn("failed to stat file: ", errorName(errno));
        result = std::unexpected(LoadError::InvalidData);
    } else if (!S_ISREG(st.st_mode)) {
        // Opening a directory for reading succeeds, as does a FIFO in non-blocking mode, so the
        // type has to be checked on the open descriptor.
        warn("file is not a regular file kind=", kindName(st.st_mode));
        result = std::unexpected(LoadError::InvalidData);
    } else {
        result = readFile(f.fd, t.offset, t.size);
    }
    // Reached whatever the result above, so a temporary file that passed the opening checks is
    // removed even when reading it failed.
    if (temporary) removeTemporary(*real);
    return result;
}

// The bytes of a shared-memory object to read: offset and length.
std::expected<std::pair<std::uint64_t, std::uint64_t>, LoadError> shmRange(
    std::uint64_t objectSize, const KittyGraphicsTransmission& t) noexcept {
    // Stays empty for PNG, whose length in bytes doesn't follow from the width and height.
    std::optional<std::uint64_t> expected;
    if (t.format != ImageFormat::png) {
        if (t.width > kMaxDimension || t.height > kMaxDimension) return std::unexpected(LoadError::DimensionsTooLarge);
        expected = std::uint64_t(t.width) * t.height * bytesPerPixel(t.format);
    }
    // Must come before the subtraction, which is unsigned and would wrap to a huge length. An
    // offset equal to the object's size passes and leaves 0 bytes available.
    if (objectSize < t.offset) return std::unexpected(LoadError::InvalidData);
    const std::uint64_t available = objectSize - t.offset;
    std::uint64_t length = t.size;
    // A stated size wins. Otherwise compressed or PNG data runs to the end of the object, and raw
    // pixels take exactly what their dimensions need. For 10 by 10 pixels of 4 bytes at offset 100
    // in an object of 4096 bytes, 3996 are available and 400 are read; the rest is ignored.
    if (length == 0) length = t.compression || !expected ? available : *expected;
    if (length > kMaxImageData || length > available) return std::unexpected(LoadError::InvalidData);
    return std::pair{std::uint64_t(t.offset), length};
}

// Opens a shared-memory object the program named: the part of it to read.
std::expected<std::pair<std::uint64_t, std::uint64_t>, LoadError> openSharedMemory(std::string_view name,
                                                                                   const KittyGraphicsTransmission& t,
                                                                                   Fd& f) noexcept {
    // One leading slash, at least one character after it, no further slash and at most 255 bytes:
    // the portable form of a POSIX shared memory name.
    if (name.size() < 2 || name.size() > 255 || name[0] != '/' || name.find('/', 1) != std::string_view::npos) {
        warn("invalid shared memory name");
        return std::unexpected(LoadError::InvalidData);
    }
    // The mode is 0 because nothing is created here. The name is copied into a string since a view
    // need not end with a NUL.
    f.fd = ::shm_open(std::string(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (f.fd < 0) {
        warn("unable to open shared memory ", name, ": ", errnoName(errno));
        return std::unexpected(LoadError::InvalidData);
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        warn("unable to fstat shared memory ", name, ": ", errorName(errno));
        return std::unexpected(LoadError::InvalidData);
    }
    if (!S_ISREG(st.st_mode) || st.st_size <= 0) return std::unexpected(LoadError::InvalidData);
    return shmRange(std::uint64_t(st.st_size), t);
}

std::expected<std::vector<std::uint8_t>, LoadError> loadSharedMemory(std::string_view name,
                                                                     const KittyGraphicsTransmission& t) noexcept {
    Fd f;
    const auto range = openSharedMemory(name, t, f);
    if (!range) return std::unexpected(range.error());
    const std::string n(name);
    const auto [offset, length] = *range;
    std::vector<std::uint8_t> data;
    // The length is 0 when the offset equals the object's size and no size was stated, or when raw
    // pixels have a zero dimension. Mapping is skipped, the data stays empty and the object is
    // still unlinked.
    if (length != 0) {
        // mmap accepts only page-aligned offsets, so the mapping starts at 0 and the pointer is
        // advanced instead: offset 100 and length 400 map 500 bytes.
        void* map = ::mmap(nullptr, std::size_t(offset + length), PROT_READ, MAP_SHARED, f.fd, 0);
        if (map == MAP_FAILED) {
            warn("unable to mmap shared memory ", name, ": ", errorName(errno));
            return std::unexpected(LoadError::InvalidData);
        }
        try {
            const auto* bytes = static_cast<const std::uint8_t*>(map) + offset;
            // Copies the bytes out, so the result doesn't depend on the mapping. If memory runs
            // out, the mapping is released and the object stays linked.
            data.assign(bytes, bytes + length);
        } catch (const std::bad_alloc&) {
            ::munmap(map, std::size_t(offset + length));
            return std::unexpected(LoadError::OutOfMemory);
        }
        ::munmap(map, std::size_t(offset + length));
    }
    // Only an object that was read is removed: a name alone unlinks nothing.
    ::shm_unlink(n.c_str());
    return data;
}

}  // namespace

bool pathIsUnder(std::string_view path, std::string_view dir) noexcept {
    if (dir.empty() || dir.size() > path.size() || !startsWith(path, dir)) return false;
    // The prefix has to end at a path boundary: "/tmp/a" is under "/tmp", "/tmpfoo" is not. This
    // compares text only and resolves neither ".." nor links, so resolve paths first where that
    // matters.
    return path.size() == dir.size() || dir.back() == '/' || path[dir.size()] == '/';
}

bool mediumAllowed(const KittyGraphicsTransmission& t, const ImageLoadLimits& limits) noexcept {
    switch (t.medium) {
    case Medium::direct: return true;
    case Medium::file: return limits.allow_file;
    case Medium::temporary_file: return limits.allow_temporary_file;
    case Medium::shared_memory: return limits.allow_shared_memory;
    }
    // Reached only by a value outside the enumerators, which is refused.
    return false;
}

PendingImage pendingHeader(const KittyGraphicsTransmission& t) noexcept {
    PendingImage p;
    p.image_id = t.image_id;
    p.image_number = t.image_number;
    p.placement_id = t.placement_id;
    p.width = t.width;
    p.height = t.height;
    p.format = t.format;
    p.compression = t.compression;
    // Only the lowest bit of n counts: 1 and 3 set the flag, 2 does not.
    p.n_flag = (t.n & 1U) != 0;
    return p;
}

namespace {

// The name a transmission gives its medium; empty when it holds a NUL.
std::string_view mediumName(const KittyGraphicsCommand& cmd) noexcept {
    // A view into the command's payload, valid only while that data is neither changed nor moved.
    // A NUL inside would end the name early for the system calls, so they would open something
    // other than the name given.
    const std::string_view path(reinterpret_cast<const char*>(cmd.data.data()), cmd.data.size());
    return path.find('\0') == std::string_view::npos ? path : std::string_view{};
}

// With `take`, the payload of a direct transmission is moved from there.
std::expected<PendingImage, LoadError> load(const KittyGraphicsCommand& cmd, const ImageLoadLimits& limits,
                                            std::vector<std::uint8_t>* take) noexcept {
    const auto& t = cmd.transmission;
    if (t.format_unsupported) return std::unexpected(LoadError::UnsupportedFormat);
    PendingImage p = pendingHeader(t);
    if (t.medium == Medium::direct) {
        // The size is tested before the move below, which empties cmd.data when `take` points to
        // it.
        if (cmd.data.size() > kMaxImageData) {
            warn("image data too large max_size=", kMaxImageData);
            return std::unexpected(LoadError::InvalidData);
        }
        try {
            if (take) p.data = std::move(*take);
            else p.data = cmd.data;
        } catch (const std::bad_alloc&) {
            return std::unexpected(LoadError::OutOfMemory);
        }
        return p;
    }
    if (!mediumAllowed(t, limits)) return std::unexpected(LoadError::UnsupportedMedium);
    const std::string_view path = mediumName(cmd);
    // An empty name with a non-empty payload means the payload held a NUL. A payload that is
    // itself empty goes on and fails when it is opened.
    if (path.empty() && !cmd.data.empty()) {
        warn("invalid image path: BadPathName");
        return std::unexpected(LoadError::InvalidData);
    }
    auto data = t.medium == Medium::shared_memory ? loadSharedMemory(path, t)
                                                  : loadFile(path, t, limits, t.medium == Medium::temporary_file);
    if (!data) return std::unexpected(data.error());
    p.data = std::move(*data);
    return p;
}

}  // namespace

void dropMedium(const KittyGraphicsCommand& cmd, const ImageLoadLimits& limits) noexcept {
    const auto& t = cmd.transmission;
    const std::string_view name = mediumName(cmd);
    // Nothing is touched for a medium the limits refuse. A direct transmission passes but matches
    // neither branch below, as it has nothing to remove.
    if (!mediumAllowed(t, limits) || name.empty()) return;
    if (t.medium == Medium::temporary_file) {
        Fd f;
        // `true` applies the temporary file checks on place and name, so a command can't have an
        // arbitrary file deleted this way.
        if (const auto real = openChecked(name, limits, true, f)) removeTemporary(*real);
    } else if (t.medium == Medium::shared_memory) {
        // As with reading: only an object that would have been read goes.
        Fd f;
        if (openSharedMemory(name, t, f)) ::shm_unlink(std::string(name).c_str());
    }
}

std::expected<PendingImage, LoadError> loadPending(const KittyGraphicsCommand& cmd,
                                                   const ImageLoadLimits& limits) noexcept {
    return load(cmd, limits, nullptr);
}

std::expected<PendingImage, LoadError> loadPending(KittyGraphicsCommand&& cmd, const ImageLoadLimits& limits) noexcept {
    // Only a direct transmission has its data moved out; for the other media it holds the name and
    // stays as it was.
    return load(cmd, limits, &cmd.data);
}

}  // namespace quorrel::kitty
