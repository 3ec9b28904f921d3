// The io session's answers to DECRQSS and XTGETTCAP, queued for the child
// with TN answered from the capability table, and tmux control mode.

#include <algorithm>
#include <array>
#include <new>
#include <string>

#include "terminal/screen/DcsReplies.h"
#include "termio/IoStreamHandler.h"

namespace quorrel {

std::expected<void, Error> IoStreamHandler::dcsCommand(DcsCommand& command) noexcept {
    if (const auto* setting = std::get_if<DecrqssSetting>(&command)) {
        std::array<char, decrqss::replyCapacity> buf;
        const auto bytes = decrqss::encodeResponse(*setting, *links.terminal, buf);
        if (!bytes) return std::unexpected(bytes.error());
        return reply(*bytes);
    }
    if (const auto* n = std::get_if<tmux::Notification>(&command)) {
        const bool followed = tmuxFollowed();
        auto r = tmuxNotification(*n);
        tmuxLeft(followed);
        return r;
    }
    capabilitiesAsked_ = std::move(std::get<XtgettcapRequest>(command));
    return answerCapabilities();
}

std::expected<void, Error> IoStreamHandler::answerCapabilities() noexcept {
    WorkMeter* work = links.terminal->work;
    std::array<char, xtgettcap::replyCapacity> buf;
    // At least one name per hold, so a request always moves on.
    do {
        const auto name = capabilitiesAsked_->next();
        if (!name) break;
        if (work) work->charge(WorkMeter::capabilityName);
        if (const auto bytes = xtgettcap::answer(*name, buf))
            if (auto r = reply(*bytes); !r) {
                capabilitiesAsked_.reset();
                return r;
            }
    } while (!work || !work->pauseDue());
    if (capabilitiesAsked_->position > capabilitiesAsked_->data.size()) capabilitiesAsked_.reset();
    return {};
}

void IoStreamHandler::resumeAnswers() noexcept {
    if (!answersLeft()) return;
    // Logged as the end of the string that asked would have been.
    if (auto r = answerCapabilities(); !r)
        logActionFailure(log::Scope::io_handler, StreamActionTag::dcs_unhook, r.error());
}

std::size_t IoStreamHandler::dcsPutSlice(std::span<const std::uint8_t> bytes) noexcept {
    std::optional<DcsCommand> command;
    const std::size_t taken = base.dcs.putSlice(bytes, command);
    if (command)
        if (auto r = dcsCommand(*command); !r)
            logActionFailure(log::Scope::io_handler, StreamActionTag::dcs_put, r.error());
    return taken;
}

// A key arms the next entry into control mode only when the terminal was
// quiet as it was typed: no more output since the key before it than that
// key's echo. Type-ahead into a stream still printing arms nothing.
void IoStreamHandler::userKey() noexcept {
    const std::uint64_t read = outputRead.load(std::memory_order_acquire);
    if (read - std::min(read, outputAtLastKey_) <= echoBytes) quietKeys.fetch_add(1, std::memory_order_release);
    outputAtLastKey_ = read;
    userInputs.fetch_add(1, std::memory_order_release);
}

void IoStreamHandler::notTmux(std::string_view why) noexcept {
    tmuxViewer->stopFollowing(why);
    tmuxCommandsDead();
}

void IoStreamHandler::stopFollowingTmux(std::string_view why) noexcept {
    if (tmuxFollowed()) notTmux(why);
}

void IoStreamHandler::tmuxCommandsDead() noexcept {
    tmuxCommandsEnded.store(tmuxCommandsSent_, std::memory_order_release);
    tmuxClient.store(0, std::memory_order_release);
}

void IoStreamHandler::endTmux() noexcept {
    tmuxViewer.reset();
    inTmux_ = false;
    tmuxRefused_ = false;
    tmuxEndedAtQuietKeys_ = quietKeys.load(std::memory_order_acquire);
    tmuxCommandsDead();
}

void IoStreamHandler::refuseTmux(std::string_view why) noexcept {
    // Nothing of it is followed or logged; a stream doing this over and
    // over is logged once with a count.
    tmuxRefused_ = true;
    tmuxRefusals_.emit(why);
}

std::expected<void, Error> IoStreamHandler::enterTmux(const tmux::Notification& n) noexcept {
    if (inTmux_) endTmux();  // a session that never ended ends here
    inTmux_ = true;
    const std::uint64_t inputs = userInputs.load(std::memory_order_acquire);
    if (tmuxEndedAtQuietKeys_ && *tmuxEndedAtQuietKeys_ == quietKeys.load(std::memory_order_acquire)) {
        refuseTmux("tmux control mode entered again with no key from the user since it ended, not following it");
        return {};
    }
    // The kernel knows who prints: with the shell holding the terminal it is
    // one of its jobs in the background, never a tmux the user started.
    if (ptyOwner && ptyOwner->shellHoldsTerminal()) {
        refuseTmux(
            "tmux control mode entered while the shell holds the terminal (a job in the background), "
            "not following it");
        return {};
    }
    tmuxRefusals_.count();
    log::emit(log::Scope::io_handler, log::Level::info, "tmux control mode event cmd=", tmux::Summary{n});
    try {
        // The panes' images share the surface's configured limit.
        const auto* primary = links.terminal->screens.get(ScreenKey::primary);
        tmuxViewer = std::make_unique<tmux::TmuxViewer>(links.terminal->screen().handle, links.alloc,
                                                        primary->kitty_images.total_limit);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    tmuxViewer->runningJobsWith(tmuxJobs);
    tmuxViewerStart_ = tmuxCommandsSent_;
    tmuxClient.store(ptyOwner ? ptyOwner->foreground().value_or(0) : 0, std::memory_order_release);
    tmuxReplies_ = 0;
    tmuxKeyInputs_ = inputs;
    tmuxCommandsWithoutKey_ = 0;
    return {};
}

bool IoStreamHandler::mayTypeTmuxCommand() noexcept {
    const std::uint64_t inputs = userInputs.load(std::memory_order_acquire);
    if (inputs != tmuxKeyInputs_) {
        tmuxKeyInputs_ = inputs;
        tmuxCommandsWithoutKey_ = 0;
    }
    return ++tmuxCommandsWithoutKey_ <= maxTmuxCommandsWithoutKey;
}

std::expected<void, Error> IoStreamHandler::tmuxNotification(const tmux::Notification& n) noexcept {
    if (std::holds_alternative<tmux::Enter>(n)) return enterTmux(n);
    const bool exit = std::holds_alternative<tmux::Exit>(n);
    if (tmuxRefused_) {
        if (exit) endTmux();
        return {};
    }
    // By tag and size only: pane output may hold anything the user saw. A
    // burst of one kind is logged once; the viewer counts the rest.
    if (!tmuxViewer || !tmuxViewer->repeatsLastNotification(n))
        log::emit(log::Scope::io_handler, log::Level::info, "tmux control mode event cmd=", tmux::Summary{n});
    if (exit) {
        if (inTmux_) endTmux();
        return {};
    }
    if (!tmuxViewer) {
        log::emit(log::Scope::io_handler, log::Level::info,
                  "received tmux control mode command without viewer: ", tmux::Summary{n});
        return {};
    }
    const std::uint64_t handedOver = tmuxCommandsHandedOver.load(std::memory_order_acquire);
    // A live tmux answers a command only after reading it: a reply block
    // beyond the viewer's commands handed to the child comes from something
    // else, which the viewer must not type for.
    const bool block = std::holds_alternative<tmux::BlockEnd>(n) || std::holds_alternative<tmux::BlockErr>(n);
    if (block && tmuxViewer->state() == tmux::TmuxViewer::State::running &&
        ++tmuxReplies_ > (handedOver > tmuxViewerStart_ ? handedOver - tmuxViewerStart_ : 0)) {
        notTmux("tmux viewer got a reply before its command was written, no longer following the session");
        return {};
    }
    try {
        return tmuxActions(tmuxViewer->next(n), handedOver);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

bool IoStreamHandler::tmuxFollowed() const noexcept {
    return tmuxViewer && tmuxViewer->state() != tmux::TmuxViewer::State::defunct;
}

// The io thread may hold the session's first command for the user's typing:
// woken, it drops it.
void IoStreamHandler::tmuxLeft(bool followedBefore) noexcept {
    if (!followedBefore || tmuxFollowed()) return;
    tmuxCommandsDead();
    messaged = true;
}

void IoStreamHandler::resumeTmux() noexcept {
    if (!tmuxCarrying()) return;
    const bool followed = tmuxFollowed();
    tmuxViewer->newRead();
    std::expected<void, Error> r;
    try {
        r = tmuxActions(tmuxViewer->resume(), tmuxCommandsHandedOver.load(std::memory_order_acquire));
    } catch (const std::bad_alloc&) {
        r = std::unexpected(Error::OutOfMemory);
    }
    tmuxLeft(followed);
    // Logged as the DCS byte that ended the reply would have been.
    if (!r) logActionFailure(log::Scope::io_handler, StreamActionTag::dcs_put, r.error());
}

std::expected<void, Error> IoStreamHandler::tmuxActions(std::span<const tmux::TmuxViewer::Action> actions,
                                                        std::uint64_t handedOver) {
    for (const auto& action : actions) {
        if (!action.repeat) log::emit(log::Scope::io_handler, log::Level::info, "tmux viewer action=", action);
        if (action.tag != tmux::TmuxViewer::Action::Tag::command) continue;
        if (tmuxCommandsSent_ - std::min(handedOver, tmuxCommandsSent_) >= maxTmuxCommandsWaiting) {
            notTmux("tmux viewer commands are not being written, no longer following the session");
            return {};
        }
        if (!mayTypeTmuxCommand()) {
            notTmux("tmux viewer typed " + std::to_string(maxTmuxCommandsWithoutKey) +
                    " commands with no key from the user, no longer following the session");
            return {};
        }
        const bool first = tmuxCommandsSent_ == tmuxViewerStart_;
        if (auto r = reply(action.text, ++tmuxCommandsSent_, first); !r) return r;
    }
    return {};
}

}  // namespace quorrel
