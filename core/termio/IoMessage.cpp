// Building and freeing io messages.

#include "termio/IoMessage.h"

#include <algorithm>
#include <new>

#include "termio/TermioConfig.h"

namespace quorrel {

// Builds messages whose payload sits inline, is borrowed, or is copied into memory from a caller's
// resource, then reads and releases them by tag. The tag says which union member is live, so the
// builders, writeBytes and free must agree on it. Copying a message copies its pointers, not the
// bytes behind them, so only one copy may be freed.
IoMessage IoMessage::writeSmall(std::span<const std::uint8_t> bytes) noexcept {
    IoMessage m(IoMessageTag::write_small);
    // Longer input is cut to fit: 50 bytes would store the first 38.
    const std::size_t n = std::min(bytes.size(), smallCapacity);
    std::copy_n(bytes.data(), n, m.small.bytes);
    m.small.len = std::uint8_t(n);
    return m;
}

IoMessage IoMessage::writeStable(std::string_view constant) noexcept {
    IoMessage m(IoMessageTag::write_stable);
    // Only the pointer and length are kept, and free skips this tag, so the characters must
    // outlive the message.
    m.stable = {reinterpret_cast<const std::uint8_t*>(constant.data()), constant.size()};
    return m;
}

namespace {

bool copyOwned(IoMessageTag tag, std::span<const std::uint8_t> bytes, std::pmr::memory_resource* alloc,
               IoMessage& out) noexcept {
    IoMessage m(tag);
    m.owned = {alloc, nullptr, bytes.size()};
    // Empty input succeeds without allocating, leaving null data and length 0.
    if (!bytes.empty()) {
        try {
            m.owned.data = static_cast<std::uint8_t*>(alloc->allocate(bytes.size(), 1));
        } catch (const std::bad_alloc&) {
            // `out` is still untouched here, as it is assigned only after the copy succeeds.
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), m.owned.data);
    }
    out = m;
    return true;
}

}  // namespace

bool IoMessage::writeReply(std::span<const std::uint8_t> bytes, std::pmr::memory_resource* alloc,
                           IoMessage& out) noexcept {
    // 38 bytes stay inline; 39 take the allocating path.
    if (bytes.size() <= smallCapacity) {
        out = writeSmall(bytes);
        return true;
    }
    return copyOwned(IoMessageTag::write_alloc, bytes, alloc, out);
}

bool IoMessage::grant(bool write, std::string_view name, std::pmr::memory_resource* alloc, IoMessage& out) noexcept {
    return copyOwned(write ? IoMessageTag::clipboard_write_grant : IoMessageTag::clipboard_read_grant,
                     {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}, alloc, out);
}

std::span<const std::uint8_t> IoMessage::writeBytes() const noexcept {
    switch (tag) {
    case IoMessageTag::write_small: return {small.bytes, std::size_t(small.len & 0x3F)};
    case IoMessageTag::write_stable: return stable;
    case IoMessageTag::write_alloc: return {owned.data, owned.len};
    default: return {};
    }
}

void IoMessage::free() noexcept {
    switch (tag) {
    case IoMessageTag::clipboard_read_grant:
    case IoMessageTag::clipboard_write_grant:
    case IoMessageTag::write_alloc:
        // The size and alignment must match those given to allocate in copyOwned.
        if (owned.len != 0 && owned.data) owned.alloc->deallocate(owned.data, owned.len, 1);
        // Clearing makes a second free of this same object harmless.
        owned = {};
        break;
    case IoMessageTag::change_config:
        if (changeConfig.config) {
            changeConfig.config->~TermioConfig();
            changeConfig.alloc->deallocate(changeConfig.config, sizeof(TermioConfig), alignof(TermioConfig));
        }
        changeConfig.config = nullptr;
        break;
    default: break;
    }
}

}  // namespace quorrel
