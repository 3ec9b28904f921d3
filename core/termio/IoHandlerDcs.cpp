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
    if (swallowing()) {
        swallow(bytes);
        return bytes.size();
    }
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
    swallowed_.release();
    tmuxEndedAtQuietKeys_ = quietKeys.load(std::memory_order_acquire);
    tmuxCommandsDead();
}

void IoStreamHandler::refuseTmux(std::string_view why) noexcept {
    // Nothing of it is followed or logged; a stream doing this over and
    // over is logged once with a count.
    tmuxRefused_ = true;
    tmuxRefusals_.emit(why);
    swallowed_.begin(readNs_);
}

// Sorted with the stamp the read's replies carry: the group is asked of the
// kernel, when the reader did not tell it, as the read's first reply would.
void IoStreamHandler::swallow(std::span<const std::uint8_t> bytes) noexcept {
    const OutputStamp stamp{readAt_, replyGroup(), readCanonical_};
    swallowed_.take(bytes, stamp, readNs_);
}

std::size_t IoStreamHandler::sortPlain(std::span<const std::uint8_t> bytes) noexcept {
    if (readNs_ > swallowed_.protocolAt() && readNs_ - swallowed_.protocolAt() >= quietPlainNs) {
        endPlain();
        return 0;
    }
    const auto esc = std::ranges::find(bytes, std::uint8_t(0x1B));
    const std::size_t text = std::size_t(esc - bytes.begin());
    if (text > 0) {
        swallow(bytes.first(text));
        plainCut_ = false;
    }
    // An ESC cuts the text as it cuts a string: nothing of the session's
    // lines spans it.
    if (text < bytes.size() && !plainCut_ && swallowed_.givenUp() == SwallowedOutput::GivenUp::no) {
        swallowed_.release();
        plainCut_ = true;
    }
    return text;
}

void IoStreamHandler::plainEscape(std::uint8_t next) noexcept {
    if (next == '\\') endPlain();
}

void IoStreamHandler::endPlain() noexcept {
    sortsPlain_ = false;
    if (!plainCut_) swallowed_.release();
}

std::span<const std::uint8_t> IoStreamHandler::beginSwallowed() noexcept {
    const SwallowedOutput::Run run = swallowed_.next();
    liveRead_ = {readAt_, readGroup_, readCanonical_, replyGroup_, groupAsked_};
    readAt_ = run.stamp.readAt;
    readGroup_ = run.stamp.group;
    readCanonical_ = run.stamp.canonical;
    groupAsked_ = false;
    return run.bytes;
}

IoStreamHandler::SwallowedLeft IoStreamHandler::endSwallowed(std::size_t taken) noexcept {
    readAt_ = liveRead_.at;
    readGroup_ = liveRead_.group;
    readCanonical_ = liveRead_.canonical;
    replyGroup_ = liveRead_.replyGroup;
    groupAsked_ = liveRead_.groupAsked;
    const bool end = swallowed_.endDue();
    swallowed_.shown(taken);
    if (swallowed_.waiting() > 0) return SwallowedLeft::more;
    const SwallowedOutput::GivenUp why = swallowed_.givenUp();
    if (why == SwallowedOutput::GivenUp::no) return end ? SwallowedLeft::ended : SwallowedLeft::more;
    if (why == SwallowedOutput::GivenUp::notControlMode)
        log::emit(log::Scope::io_handler, log::Level::info,
                  "tmux control mode entry not followed by control mode, showing what follows as output");
    // The string is left, its parser dropped: what follows is plain output.
    if (swallowing()) {
        (void)base.dcs.unhook();
        endTmux();
    }
    sortsPlain_ = false;
    swallowed_ = SwallowedOutput{};
    return SwallowedLeft::givenUp;
}

namespace {

// The text of active row `y`, whether it goes on in the next row, and where
// the shell's prompt marks on it end (0 for none); other than ASCII reads as
// \x01.
std::string rowAscii(Screen& screen, std::uint32_t y, bool& wraps, std::size_t& promptEnd) {
    std::string out;
    wraps = false;
    promptEnd = 0;
    const auto pin = screen.pages.pin(Point{PointTag::active, 0, y});
    if (!pin) return out;
    Page& page = pin->node->page();
    wraps = pin->rowPtr()->wrap();
    const Cell* cells = page.getCells(pin->rowPtr());
    for (std::size_t x = 0; x < page.size.cols; ++x) {
        const std::uint32_t cp = cells[x].hasText() ? cells[x].codepoint() : ' ';
        out.push_back(cp < 0x80 ? char(cp) : '\x01');
        if (cells[x].hasText() && cells[x].semantic_content() == SemanticContent::prompt) promptEnd = x + 1;
    }
    return out;
}

// The logical line (soft-wrapped rows joined) the cursor's row is part of,
// and where the shell's prompt marks on it end. It is read up and down as
// far as it wraps, within the screen.
std::string cursorLine(Screen& screen, std::optional<std::size_t>& commandAt) {
    bool wraps = false;
    std::size_t promptEnd = 0;
    std::uint32_t last = screen.cursor.y;
    while (last + 1 < screen.pages.rows) {
        (void)rowAscii(screen, last, wraps, promptEnd);
        if (!wraps) break;
        ++last;
    }
    std::string text;
    for (std::uint32_t y = last + 1; y-- > 0;) {
        std::string row = rowAscii(screen, y, wraps, promptEnd);
        if (y < last && !wraps) break;
        if (commandAt) *commandAt += row.size();
        else if (promptEnd > 0) commandAt = promptEnd;
        text = row + text;
    }
    return text;
}

}  // namespace

bool IoStreamHandler::shownLineStartsTmux() {
    std::optional<std::size_t> commandAt;
    const std::string line = cursorLine(links.terminal->screen(), commandAt);
    return shellLines_.enteredShown(line, commandAt);
}

void IoStreamHandler::lineEntered(std::uint64_t atNs, pid_t group) noexcept {
    lineVerdict_ = {linesEntered.load(std::memory_order_acquire), atNs, false, false};
    // Lines another program read (an editor, a REPL, a program on the
    // alternate screen) are not the shell's: it reads from a command's start.
    const bool alternate = links.terminal->screens.active_key == ScreenKey::alternate;
    if (group != shellLinesGroup_ || alternate) shellLines_.reset();
    shellLinesGroup_ = group;
    if (alternate) return;
    try {
        std::optional<std::string> typed;
        {
            std::lock_guard lock(userLinesMutex_);
            typed = typed_.entered();
        }
        lineVerdict_.startsTmux = typed ? shellLines_.entered(*typed) : shownLineStartsTmux();
    } catch (const std::bad_alloc&) {
        shellLines_.reset();
        lineVerdict_.startsTmux = false;
    }
}

bool IoStreamHandler::spendLine() noexcept {
    LineVerdict& v = lineVerdict_;
    const bool fresh = !v.spent && v.line == linesEntered.load(std::memory_order_acquire) &&
                       !lineDiscarded.load(std::memory_order_acquire) &&
                       (readNs_ <= v.atNs || readNs_ - v.atNs <= lineStartsWithinNs);
    v.spent = true;
    return fresh && v.startsTmux;
}

IoStreamHandler::HolderAnswer IoStreamHandler::walkHolder(const HolderAsk& ask) noexcept {
    HolderAnswer answer{ask.entry, {}, false};
    answer.lineStarts = ask.lineStarts;
    // A refusal kept from before never answers for a session the user's line may have started.
    if (ask.cache) answer.holder = ask.cache->holder(ask.owner, ask.lineEnds, answer.lineStarts);
    else if (ask.owner) answer.holder = ask.owner->holder();
    return answer;
}

std::expected<void, Error> IoStreamHandler::enterTmux(const tmux::Notification&) noexcept {
    if (inTmux_) endTmux();  // a session that never ended ends here
    if (sortsPlain_) endPlain();
    inTmux_ = true;
    entryInputs_ = userInputs.load(std::memory_order_acquire);
    const bool lineStarts = spendLine();
    if (tmuxEndedAtQuietKeys_ && *tmuxEndedAtQuietKeys_ == quietKeys.load(std::memory_order_acquire)) {
        refuseTmux("tmux control mode entered again with no key from the user since it ended, not following it");
        return {};
    }
    if (!ptyOwner) return followTmux(0, false);
    // Who holds the terminal is read from /proc, which takes long with many
    // processes below it: the output road does it with the mutex let go and
    // parses nothing more of this string until it hands the answer back.
    // The lines the user ended (Return, Enter, Ctrl+C) may have started a
    // program in the holder's own group: a holder kept from before them is not reused.
    const std::uint64_t lineEnds =
        linesEntered.load(std::memory_order_acquire) * 2 + (lineDiscarded.load(std::memory_order_acquire) ? 1 : 0);
    HolderAsk ask{++holderAsks_, lineStarts, ptyOwner, &holderCache, lineEnds};
    entryAsked_ = ask.entry;
    if (deferHolderWalk) {
        holderAsked = std::move(ask);
        return {};
    }
    return holderFound(walkHolder(ask));
}

std::expected<void, Error> IoStreamHandler::holderFound(const HolderAnswer& answer) noexcept {
    // The session it was asked for may have ended meanwhile.
    if (answer.entry != entryAsked_ || !inTmux_ || tmuxRefused_ || tmuxViewer) return {};
    entryAsked_ = 0;
    // The kernel knows who holds the terminal: a shell at its prompt never
    // speaks control mode, so what does is one of its jobs in the
    // background. Anything but a tmux client (ssh, `script`, a REPL) is
    // followed only when the line the user just entered started one, or the
    // holder's own arguments do.
    const TerminalHolder& holder = answer.holder;
    if (holder.kind == HolderKind::shell) {
        refuseTmux(
            "tmux control mode entered while a shell holds the terminal (a job in the background), "
            "not following it");
        return {};
    }
    if (holder.kind != HolderKind::tmuxControl && !holder.startsTmux && !answer.lineStarts) {
        refuseTmux(
            "tmux control mode entered while no tmux client holds the terminal and the line the user "
            "entered started none, not following it");
        return {};
    }
    return followTmux(holder.group, holder.kind == HolderKind::tmuxControl);
}

// `clientHolds`: a tmux client holds the terminal itself.
std::expected<void, Error> IoStreamHandler::followTmux(pid_t client, bool clientHolds) noexcept {
    const std::uint64_t inputs = entryInputs_;
    {
        // Lines entered before, the one that started this session among
        // them, went to the shell; type-ahead while the tmux client already
        // held the terminal goes to it.
        std::lock_guard lock(userLinesMutex_);
        std::erase_if(userLines_, [&](const UserLine& l) { return !clientHolds || l.group != client; });
    }
    tmuxRefusals_.count();
    log::emit(log::Scope::io_handler, log::Level::info,
              "tmux control mode event cmd=", tmux::Summary{tmux::Notification(tmux::Enter{})});
    try {
        // The panes' images share the surface's configured limit.
        const auto* primary = links.terminal->screens.get(ScreenKey::primary);
        tmuxViewer = std::make_unique<tmux::TmuxViewer>(links.terminal->screen().handle, links.alloc,
                                                        primary->kitty_images.total_limit);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    tmuxViewer->runningJobsWith(tmuxJobs);
    tmuxViewer->meteringHoldsWith(tmuxHold);
    tmuxViewerStart_ = tmuxCommandsSent_;
    tmuxClient.store(client, std::memory_order_release);
    tmuxReplies_ = 0;
    tmuxKeyInputs_ = inputs;
    tmuxCommandsWithoutKey_ = 0;
    return {};
}

void IoStreamHandler::userLineEntered(std::uint64_t commandsTaken, pid_t group) noexcept {
    std::lock_guard lock(userLinesMutex_);
    try {
        if (userLines_.size() >= maxUserLines) userLines_.pop_front();
        userLines_.push_back(UserLine{commandsTaken, group});
    } catch (const std::bad_alloc&) {
        // Not kept: its block stops the viewer as any stray block does.
    }
}

LineEffect IoStreamHandler::lineKey(std::span<const std::uint8_t> bytes, LineEffect effect) noexcept {
    std::lock_guard lock(userLinesMutex_);
    try {
        return typed_.key(bytes, effect);
    } catch (const std::bad_alloc&) {
        typed_ = TypedText();  // not known: the screen is read
        return effect;
    }
}

bool IoStreamHandler::userLineAnswered() noexcept {
    std::lock_guard lock(userLinesMutex_);
    if (userLines_.empty() || userLines_.front().commandsTaken > tmuxViewerStart_ + tmuxReplies_) return false;
    userLines_.pop_front();
    return true;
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
        if (!exit) return {};
        // The string was cut, by an ESC most often: a session that spoke
        // control mode may go on after the sequence.
        const bool goesOn = swallowed_.controlMode() && swallowed_.givenUp() == SwallowedOutput::GivenUp::no;
        endTmux();
        sortsPlain_ = goesOn;
        plainCut_ = true;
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
    const bool running = tmuxViewer->state() == tmux::TmuxViewer::State::running;
    if (block && running && userLineAnswered()) return {};
    if (block && running && ++tmuxReplies_ > (handedOver > tmuxViewerStart_ ? handedOver - tmuxViewerStart_ : 0)) {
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
