#pragma once
// Gathering a transmitted image's bytes from its medium: the payload itself,
// a file, a temporary file (removed after reading) or POSIX shared memory.
// Paths come from whatever program writes to the terminal, so only regular
// files are read, never through a final symbolic link, and sizes are capped.

#include <expected>
#include <string>

#include "terminal/kitty/ImageDecode.h"
#include "terminal/kitty/KittyGraphicsCommand.h"

namespace quorrel::kitty {

// Which transmission media a store accepts besides the direct one.
struct ImageLoadLimits {
    bool allow_file = false;
    bool allow_temporary_file = false;
    bool allow_shared_memory = false;
    // Accepted for temporary files besides /tmp and /dev/shm; empty: none.
    std::string temporary_dir;
};

// Whether the transmission's medium is one `limits` accepts (direct always is).
bool mediumAllowed(const KittyGraphicsTransmission& t, const ImageLoadLimits& limits) noexcept;
// The pending image of a transmitting command, its data not yet read.
PendingImage pendingHeader(const KittyGraphicsTransmission& t) noexcept;
// Builds the pending image of a transmitting command and reads its data.
std::expected<PendingImage, LoadError> loadPending(const KittyGraphicsCommand& cmd,
                                                   const ImageLoadLimits& limits) noexcept;
// The same, taking the command's own data rather than a copy of it.
std::expected<PendingImage, LoadError> loadPending(KittyGraphicsCommand&& cmd, const ImageLoadLimits& limits) noexcept;

// Removes the temporary file or shared memory a transmission names, unread,
// where reading it would have removed it: for an image that is not wanted.
void dropMedium(const KittyGraphicsCommand& cmd, const ImageLoadLimits& limits) noexcept;

// Whether `path` lies under `dir` (the same path, or below it).
bool pathIsUnder(std::string_view path, std::string_view dir) noexcept;

}  // namespace quorrel::kitty
