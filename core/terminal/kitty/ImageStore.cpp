// Storing kitty graphics images and executing graphics commands.

#include "terminal/kitty/ImageStore.h"

#include <atomic>
#include <new>
#include <tuple>

#include "os/Log.h"

namespace quorrel::kitty {

namespace {

// Shared by every store of every terminal so renderers can tell changes apart.
std::atomic<std::uint64_t> g_change_counter{0};

constexpr std::string_view kOk = "OK";

std::uint64_t byteSize(const KittyImage& image) noexcept { return image.data.size(); }

KittyGraphicsResponse reply(std::string_view message, const PendingImage& p) noexcept {
    return {message, p.image_id, p.image_number, p.placement_id, 0};
}

KittyGraphicsResponse reply(std::string_view message, const KittyGraphicsTransmission& t) noexcept {
    return {message, t.image_id, t.image_number, t.placement_id, 0};
}

std::pair<std::uint32_t, std::uint32_t> idPair(const KittyGraphicsCommand& cmd) noexcept {
    using A = KittyGraphicsAction;
    switch (cmd.action) {
    case A::query:
    case A::transmit:
    case A::transmit_and_display:
    case A::transmit_animation_frame: return {cmd.transmission.image_id, cmd.transmission.image_number};
    case A::display: return {cmd.display.image_id, cmd.display.image_number};
    case A::delete_: return {cmd.delete_.image_id, cmd.delete_.image_number};
    case A::control_animation: return {cmd.animation.image_id, cmd.animation.image_number};
    case A::compose_animation: return {cmd.compose.image_id, cmd.compose.image_number};
    }
    return {0, 0};
}

}  // namespace

void ImageStore::markChanged() noexcept {
    dirty = true;
    generation = g_change_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

const KittyImage* ImageStore::imageByIdOrNumber(std::uint32_t id, std::uint32_t number) const noexcept {
    if (id != 0) {
        const auto it = images_.find(id);
        return it == images_.end() ? nullptr : &it->second;
    }
    const KittyImage* best = nullptr;
    for (const auto& [_, image] : images_) {
        if (image.image_number == number && (!best || image.generation > best->generation)) best = &image;
    }
    return best;
}

void ImageStore::removeImage(std::uint32_t id) noexcept {
    const auto it = images_.find(id);
    if (it == images_.end()) return;
    total_bytes_ -= byteSize(it->second);
    images_.erase(it);
}

bool ImageStore::evictBytes(std::uint64_t required, std::optional<std::uint32_t> protect) noexcept {
    std::uint64_t freed = 0;
    bool removed = false;
    while (freed < required) {
        // Images without placements go first (none are placed yet), those
        // marked with N before the others, then the least recently stored.
        const KittyImage* victim = nullptr;
        for (const auto& [id, image] : images_) {
            if (protect && id == *protect) continue;
            const auto key = [](const KittyImage& i) { return std::tuple(i.n_flag ? 0 : 1, i.generation, i.image_id); };
            if (!victim || key(image) < key(*victim)) victim = &image;
        }
        if (!victim) break;
        const std::uint64_t size = byteSize(*victim);
        log::emit(log::Scope::kitty_gfx, log::Level::info, "evicting image id=", victim->image_id, " bytes=", size);
        removeImage(victim->image_id);
        freed += size;
        removed = true;
    }
    if (removed) markChanged();
    return freed >= required;
}

void ImageStore::setLimit(std::uint64_t limit) noexcept {
    if (limit == 0) {
        const ImageLoadLimits keep = load_limits;
        *this = ImageStore{};
        load_limits = keep;
        limit_ = 0;
        markChanged();
        return;
    }
    if (limit < total_bytes_) {
        const std::uint64_t evicting = total_bytes_ - limit;
        log::emit(log::Scope::kitty_gfx, log::Level::info, "evicting images to lower limit, evicting=", evicting);
        if (!evictBytes(evicting))
            log::emit(log::Scope::kitty_gfx, log::Level::warning, "failed to evict enough images for required bytes");
    }
    limit_ = limit;
}

std::expected<PendingImage, LoadError> ImageStore::load(const KittyGraphicsCommand& cmd) const noexcept {
    const auto& t = cmd.transmission;
    if (t.format_unsupported) return std::unexpected(LoadError::UnsupportedFormat);
    // Only direct data is read: the file-based media would let any program
    // printing to the terminal read or remove the user's files.
    if (t.medium != Medium::direct) return std::unexpected(LoadError::UnsupportedMedium);
    if (cmd.data.size() > kMaxImageData) return std::unexpected(LoadError::InvalidData);
    PendingImage p;
    p.image_id = t.image_id;
    p.image_number = t.image_number;
    p.placement_id = t.placement_id;
    p.width = t.width;
    p.height = t.height;
    p.format = t.format;
    p.compression = t.compression;
    p.n_flag = (t.n & 1U) != 0;
    try {
        p.data = cmd.data;
    } catch (const std::bad_alloc&) {
        return std::unexpected(LoadError::OutOfMemory);
    }
    return p;
}

void ImageStore::assignId(PendingImage& p) noexcept {
    const std::size_t tries = images_.size() + 1;
    if (p.image_number != 0) {
        std::uint32_t id = 1;
        for (std::size_t i = 0; i < tries && images_.contains(id); ++i) ++id;
        p.image_id = id;
        return;
    }
    std::uint32_t id = next_image_id_;
    for (std::size_t i = 0; i < tries && (id == 0 || images_.contains(id)); ++i) ++id;
    if (id == 0) id = 1;
    next_image_id_ = id + 1;
    p.image_id = id;
    p.implicit_id = true;
}

std::optional<KittyGraphicsResponse> ImageStore::store(PendingImage& pending) noexcept {
    const PendingImage ids{pending.image_id, pending.image_number, pending.placement_id};
    const bool implicit = pending.implicit_id;
    auto image = completeImage(pending);
    if (!image) return reply(responseText(image.error()), ids);
    const std::uint64_t size = byteSize(*image);
    if (size > limit_) return reply(responseText(LoadError::OutOfMemory), ids);
    const auto same = images_.find(image->image_id);
    const std::uint64_t replaced = same == images_.end() ? 0 : byteSize(same->second);
    // total - replaced + size never underflows: replaced is part of total.
    const std::uint64_t after = total_bytes_ - replaced + size;
    if (after > limit_) {
        const std::uint64_t needed = after - limit_;
        log::emit(log::Scope::kitty_gfx, log::Level::info, "evicting images to make space for ", needed, " bytes");
        if (!evictBytes(needed, image->image_id)) {
            log::emit(log::Scope::kitty_gfx, log::Level::warning, "failed to evict enough images for required bytes");
            return reply(responseText(LoadError::OutOfMemory), ids);
        }
    }
    removeImage(image->image_id);
    const std::uint32_t id = image->image_id;
    try {
        auto& stored = images_[id];
        stored = std::move(*image);
        total_bytes_ += size;
        markChanged();
        stored.generation = generation;
    } catch (const std::bad_alloc&) {
        return reply(responseText(LoadError::OutOfMemory), ids);
    }
    if (implicit) return std::nullopt;
    return reply(kOk, ids);
}

std::optional<KittyGraphicsResponse> ImageStore::transmit(const KittyGraphicsCommand& cmd) noexcept {
    if (loading_) {
        auto& p = *loading_;
        if (cmd.data.size() > kMaxImageData - p.data.size()) return reply(responseText(LoadError::InvalidData), p);
        try {
            p.data.insert(p.data.end(), cmd.data.begin(), cmd.data.end());
        } catch (const std::bad_alloc&) {
            return reply(responseText(LoadError::OutOfMemory), p);
        }
        if (cmd.transmission.more_chunks) return std::nullopt;
        PendingImage pending = std::move(p);
        loading_.reset();
        return store(pending);
    }
    if (cmd.transmission.image_id != 0) removeImage(cmd.transmission.image_id);
    auto pending = load(cmd);
    if (!pending) return reply(responseText(pending.error()), cmd.transmission);
    if (pending->image_id == 0) assignId(*pending);
    if (cmd.transmission.more_chunks) {
        loading_ = std::move(*pending);
        return std::nullopt;
    }
    return store(*pending);
}

KittyGraphicsResponse ImageStore::query(const KittyGraphicsCommand& cmd) const noexcept {
    if (cmd.transmission.image_id == 0) return {"EINVAL: image ID required"};
    auto pending = load(cmd);
    if (!pending) return reply(responseText(pending.error()), cmd.transmission);
    const auto image = completeImage(*pending);
    if (!image) return reply(responseText(image.error()), cmd.transmission);
    return reply(kOk, cmd.transmission);
}

void ImageStore::executeDelete(const KittyGraphicsDelete& d) noexcept {
    // Images are never placed yet, so only the selectors that name images
    // with delete_data set have anything to remove.
    if (!d.delete_data) return;
    const std::uint64_t before = total_bytes_;
    const std::size_t count = images_.size();
    switch (d.selector) {
    case DeleteSelector::all:
        images_.clear();
        total_bytes_ = 0;
        break;
    case DeleteSelector::id: removeImage(d.image_id); break;
    case DeleteSelector::newest:
        if (const auto* image = imageByIdOrNumber(0, d.image_number)) removeImage(image->image_id);
        break;
    default: break;
    }
    if (images_.size() != count || total_bytes_ != before) markChanged();
}

std::optional<KittyGraphicsResponse> ImageStore::execute(const KittyGraphicsCommand& cmd) noexcept {
    if (limit_ == 0) return std::nullopt;
    using A = KittyGraphicsAction;
    std::uint8_t quiet = cmd.quiet;
    std::optional<KittyGraphicsResponse> resp;
    const auto [id, number] = idPair(cmd);
    if (id != 0 && number != 0) {
        const std::uint32_t placement = cmd.action == A::delete_   ? cmd.delete_.placement_id
                                        : cmd.action == A::display ? cmd.display.placement_id
                                                                   : cmd.transmission.placement_id;
        resp = KittyGraphicsResponse{"EINVAL: image ID and number are mutually exclusive", id, number, placement, 0};
    } else {
        switch (cmd.action) {
        case A::delete_:
            loading_.reset();
            executeDelete(cmd.delete_);
            resp = KittyGraphicsResponse{kOk};
            break;
        case A::transmit:
        case A::transmit_and_display:
            if (loading_) {
                if (quiet != 0) loading_quiet_ = quiet;
                else quiet = loading_quiet_;
            } else {
                loading_quiet_ = quiet;
            }
            resp = transmit(cmd);
            break;
        case A::query: resp = query(cmd); break;
        default:
            // Placements and animation are not kept by this store yet.
            break;
        }
    }
    if (!resp) return std::nullopt;
    const bool ok = resp->message == kOk;
    if (!ok)
        log::emit(log::Scope::kitty_gfx, log::Level::warning, "erroneous kitty graphics response: ", resp->message);
    if (quiet == 2 || (quiet == 1 && ok)) return std::nullopt;
    if (resp->image_id == 0 && resp->image_number == 0) return std::nullopt;
    return resp;
}

}  // namespace quorrel::kitty
