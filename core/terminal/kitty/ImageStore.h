#pragma once
// The kitty graphics images of one screen: storage under a byte limit with
// eviction, chunked transmissions, id assignment, and the command executor.

#include <cstdint>
#include <map>
#include <optional>

#include "terminal/kitty/ImageDecode.h"
#include "terminal/kitty/KittyGraphicsCommand.h"

namespace quorrel::kitty {

// Which transmission media a store accepts besides the direct one.
struct ImageLoadLimits {
    bool allow_file = false;
    bool allow_temporary_file = false;
    bool allow_shared_memory = false;
};

class ImageStore {
public:
    static constexpr std::uint64_t kDefaultLimit = 320'000'000;
    static constexpr std::uint32_t kFirstImplicitId = 2'147'483'647;

    // Runs one command; the reply to send, if any.
    std::optional<KittyGraphicsResponse> execute(const KittyGraphicsCommand& cmd) noexcept;

    // A limit of 0 empties the store and switches the protocol off.
    void setLimit(std::uint64_t limit) noexcept;
    // Frees at least `required` bytes, never the protected image; false when
    // not enough could be freed.
    bool evictBytes(std::uint64_t required, std::optional<std::uint32_t> protect = {}) noexcept;
    const KittyImage* imageByIdOrNumber(std::uint32_t id, std::uint32_t number) const noexcept;

    const std::map<std::uint32_t, KittyImage>& images() const noexcept { return images_; }
    std::uint64_t totalBytes() const noexcept { return total_bytes_; }
    std::uint64_t limit() const noexcept { return limit_; }
    bool loading() const noexcept { return loading_.has_value(); }

    ImageLoadLimits load_limits;
    bool dirty = false;
    std::uint64_t generation = 0;

private:
    std::optional<KittyGraphicsResponse> transmit(const KittyGraphicsCommand& cmd) noexcept;
    KittyGraphicsResponse query(const KittyGraphicsCommand& cmd) const noexcept;
    void executeDelete(const KittyGraphicsDelete& d) noexcept;
    std::expected<PendingImage, LoadError> load(const KittyGraphicsCommand& cmd) const noexcept;
    std::optional<KittyGraphicsResponse> store(PendingImage& pending) noexcept;
    void assignId(PendingImage& pending) noexcept;
    void removeImage(std::uint32_t id) noexcept;
    void markChanged() noexcept;

    std::map<std::uint32_t, KittyImage> images_;
    std::optional<PendingImage> loading_;
    std::uint8_t loading_quiet_ = 0;
    std::uint64_t total_bytes_ = 0;
    std::uint64_t limit_ = kDefaultLimit;
    std::uint32_t next_image_id_ = kFirstImplicitId;
};

}  // namespace quorrel::kitty
