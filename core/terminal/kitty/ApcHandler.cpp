// APC string identification and collection.

#include "terminal/kitty/ApcHandler.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "os/Log.h"

namespace quorrel::kitty {

namespace {

constexpr std::string_view kGlyphId = "25a1";

void logKittyError(CommandError e) noexcept {
    log::emit(log::Scope::terminal_apc, log::Level::warning, "kitty graphics protocol error: error.", errorName(e));
}

void logGlyphError(std::string_view name) noexcept {
    log::emit(log::Scope::terminal_apc, log::Level::warning, "glyph protocol error: error.", name);
}

}  // namespace

void ApcHandler::reset() noexcept {
    state_ = State::inactive;
    id_len_ = 0;
    reader_.reset();
    buffer_ = {};
    truncated_ = false;
}

void ApcHandler::start() noexcept {
    reset();
    state_ = State::identify;
}

void ApcHandler::appendBounded(std::vector<std::uint8_t>& buf, std::span<const std::uint8_t> bytes,
                               std::uint64_t max) noexcept {
    const std::uint64_t room = max - std::min<std::uint64_t>(max, buf.size());
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(room, bytes.size()));
    if (take < bytes.size()) truncated_ = true;
    try {
        buf.insert(buf.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    } catch (const std::bad_alloc&) {
        truncated_ = true;
    }
}

void ApcHandler::identify(std::uint8_t byte) noexcept {
    if (id_len_ == 0 && byte == 'G' && options_.kitty) {
        reader_.emplace(options_.max_kitty_bytes);
        state_ = State::kitty;
        return;
    }
    if (id_len_ == kGlyphId.size() && byte == ';' && options_.glyph &&
        std::string_view(reinterpret_cast<const char*>(id_), id_len_) == kGlyphId) {
        state_ = State::glyph;
        return;
    }
    if (id_len_ < sizeof id_ && byte != ';') {
        id_[id_len_++] = byte;
        return;
    }
    // An unknown protocol: captured whole only when a limit is set.
    if (options_.max_other_bytes == 0) {
        state_ = State::ignore;
        return;
    }
    state_ = State::other;
    appendBounded(buffer_, std::span(id_, id_len_), options_.max_other_bytes);
    appendBounded(buffer_, std::span(&byte, 1), options_.max_other_bytes);
}

void ApcHandler::feedSlice(std::span<const std::uint8_t> bytes) noexcept {
    while (!bytes.empty()) {
        switch (state_) {
        case State::inactive:
        case State::ignore: return;
        case State::identify:
            identify(bytes.front());
            bytes = bytes.subspan(1);
            break;
        case State::kitty:
            if (auto r = reader_->feedSlice(bytes); !r) {
                logKittyError(r.error());
                reader_.reset();
                state_ = State::ignore;
            }
            return;
        case State::glyph:
            if (bytes.size() > options_.max_glyph_bytes - buffer_.size()) {
                logGlyphError("OutOfMemory");
                buffer_ = {};
                state_ = State::ignore;
                return;
            }
            appendBounded(buffer_, bytes, options_.max_glyph_bytes);
            if (truncated_) {
                logGlyphError("OutOfMemory");
                buffer_ = {};
                state_ = State::ignore;
            }
            return;
        case State::other: appendBounded(buffer_, bytes, options_.max_other_bytes); return;
        }
    }
}

std::optional<ApcCommand> ApcHandler::end() noexcept {
    std::optional<ApcCommand> out;
    switch (state_) {
    case State::kitty: {
        auto cmd = reader_->finish();
        if (cmd) {
            out.emplace(std::move(*cmd));
        } else {
            logKittyError(cmd.error());
        }
        break;
    }
    case State::glyph: {
        auto cmd = GlyphCommand::parse(std::move(buffer_));
        if (cmd) out.emplace(std::move(*cmd));
        else logGlyphError("InvalidFormat");
        break;
    }
    case State::other: out.emplace(OtherApc{std::move(buffer_), truncated_}); break;
    case State::identify:
        // A short string of an unknown protocol ends before it was decided.
        if (options_.max_other_bytes != 0 && id_len_ > 0) {
            std::vector<std::uint8_t> bytes;
            appendBounded(bytes, std::span(id_, id_len_), options_.max_other_bytes);
            out.emplace(OtherApc{std::move(bytes), truncated_});
        }
        break;
    default: break;
    }
    reset();
    return out;
}

}  // namespace quorrel::kitty
