// The DCS hook, data and end: which request a string carries and its bytes.

#include "terminal/parser/DcsHandler.h"

#include <algorithm>
#include <new>
#include <utility>

#include "os/Log.h"

namespace quorrel {

// Walks the `;`-separated pieces of `data`, one per call, as views into it, so they last only as
// long as that buffer stays unchanged. Empty pieces are returned too: "41;" gives "41", then "",
// then nothing, and empty data gives one "".
std::optional<std::string_view> XtgettcapRequest::next() noexcept {
    if (position > data.size()) return std::nullopt;
    const auto* begin = reinterpret_cast<const char*>(data.data());
    std::string_view rest(begin + position, data.size() - position);
    const std::size_t end = rest.find(';');
    if (end == std::string_view::npos) {
        // One past the size marks the end, because `position == data.size()` is still a valid
        // state: a trailing `;` leaves it there with one empty piece to come.
        position = data.size() + 1;
        return rest;
    }
    position += end + 1;
    return rest.substr(0, end);
}

// Starting from `Ignore` means a request that isn't recognised, or whose buffer can't be
// allocated, has its bytes dropped until `unhook`.
std::optional<DcsCommand> DcsHandler::hook(std::pmr::memory_resource* alloc, const DcsHook& h) noexcept {
    state_ = Ignore{};
    if (h.intermediates.size() == 1 && h.final == 'q') {
        if (h.intermediates[0] == '$') {
            state_ = Decrqss{};
            return std::nullopt;
        }
        if (h.intermediates[0] == '+') {
            try {
                XtgettcapRequest request{std::pmr::vector<std::uint8_t>(alloc), 0};
                request.data.reserve(128);
                state_ = std::move(request);
            } catch (const std::bad_alloc&) {
                log::emit(log::Scope::terminal_dcs, log::Level::info,
                          "error initializing DCS hook, will ignore hook err=", log::ErrorValue(Error::OutOfMemory));
            }
            return std::nullopt;
        }
    }
    if (tmux_control_mode && h.intermediates.empty() && h.final == 'p' && h.params.size() == 1 && h.params[0] == 1000) {
        try {
            state_.emplace<tmux::ControlParser>(alloc, max_bytes, max_block_bytes);
        } catch (const std::bad_alloc&) {
            log::emit(log::Scope::terminal_dcs, log::Level::info,
                      "error initializing DCS hook, will ignore hook err=", log::ErrorValue(Error::OutOfMemory));
            return std::nullopt;
        }
        // Entering is reported at once, before any data byte; the matching `Exit` comes from `put`
        // on a parser error or else from `unhook`.
        return DcsCommand(tmux::Notification(tmux::Enter{}));
    }
    log::emit(log::Scope::terminal_dcs, log::Level::info, "unknown DCS hook: ", h);
    return std::nullopt;
}

// Serves size limits as well as failed allocations. The partial request is destroyed, and `unhook`
// then returns nothing for it.
void DcsHandler::fail() noexcept {
    log::emit(log::Scope::terminal_dcs, log::Level::info,
              "error putting byte into DCS handler err=", log::ErrorValue(Error::OutOfMemory));
    state_ = Ignore{};
}

std::optional<DcsCommand> DcsHandler::put(std::uint8_t byte) noexcept {
    if (auto* d = std::get_if<Decrqss>(&state_)) {
        // A third byte drops the whole request instead of cutting it short: " qx" gets no command
        // at all, not the one for " q".
        if (d->count >= 2) fail();
        else d->bytes[d->count++] = byte;
    } else if (auto* x = std::get_if<XtgettcapRequest>(&state_)) {
        if (x->data.size() >= max_bytes) return fail(), std::nullopt;
        try {
            x->data.push_back(byte);
        } catch (const std::bad_alloc&) {
            fail();
        }
    } else if (auto* t = std::get_if<tmux::ControlParser>(&state_)) {
        auto r = t->put(byte);
        if (!r) {
            // Control mode ends here: the consumer hears `exit` and lets go of
            // its session instead of waiting for an unhook that never comes.
            fail();
            // `fail` has already replaced the parser with `Ignore`, so `unhook` can't report a
            // second `Exit`.
            return DcsCommand(tmux::Notification(tmux::Exit{}));
        }
        if (*r) return DcsCommand(std::move(**r));
    }
    return std::nullopt;
}

// Returns how many bytes were consumed. When a command stops it early, the caller has to pass the
// remainder in again. The early returns leave `command` as it was.
std::size_t DcsHandler::putSlice(std::span<const std::uint8_t> bytes, std::optional<DcsCommand>& command) noexcept {
    if (std::holds_alternative<Inactive>(state_) || std::holds_alternative<Ignore>(state_)) return bytes.size();
    if (auto* x = std::get_if<XtgettcapRequest>(&state_)) {
        // The comparison keeps the unsigned subtraction from wrapping.
        const std::size_t room = x->data.size() < max_bytes ? std::size_t(max_bytes - x->data.size()) : 0;
        const std::size_t kept = std::min(room, bytes.size());
        try {
            x->data.insert(x->data.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(kept));
        } catch (const std::bad_alloc&) {
            return fail(), bytes.size();
        }
        // Filling the buffer exactly to `max_bytes` is accepted; one byte more drops the request,
        // as in `put`.
        if (kept < bytes.size()) fail();
        return bytes.size();
    }
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (auto* t = std::get_if<tmux::ControlParser>(&state_))
            if (const std::size_t text = t->putText(bytes.subspan(i))) {
                i += text;
                continue;
            }
        // `i` moves on before the return, so the byte that completed the command counts as
        // consumed: a command on the third byte returns 3.
        if ((command = put(bytes[i++]))) return i;
        // A string given up takes the rest of the run as it is.
        if (std::holds_alternative<Ignore>(state_)) break;
    }
    return bytes.size();
}

// The state is taken out first, leaving the handler `Inactive` on every path while the request's
// bytes move on into the command.
std::optional<DcsCommand> DcsHandler::unhook() noexcept {
    auto state = std::exchange(state_, Inactive{});
    if (auto* d = std::get_if<Decrqss>(&state)) {
        if (d->count == 1) {
            switch (d->bytes[0]) {
            case 'm': return DecrqssSetting::sgr;
            case 'r': return DecrqssSetting::decstbm;
            case 's': return DecrqssSetting::decslrm;
            default: return DecrqssSetting::none;
            }
        }
        if (d->count == 2 && d->bytes[0] == ' ' && d->bytes[1] == 'q') return DecrqssSetting::decscusr;
        // An empty or unknown setting still yields a command, `none`, unlike a dropped request.
        return DecrqssSetting::none;
    }
    if (auto* x = std::get_if<XtgettcapRequest>(&state)) {
        // Folds hex digits to one case in place, so "6b" becomes "6B"; separators and length don't
        // change.
        for (auto& b : x->data)
            if (b >= 'a' && b <= 'z') b = std::uint8_t(b - 'a' + 'A');
        return DcsCommand(std::move(*x));
    }
    if (std::holds_alternative<tmux::ControlParser>(state)) return DcsCommand(tmux::Notification(tmux::Exit{}));
    return std::nullopt;
}

}  // namespace quorrel
