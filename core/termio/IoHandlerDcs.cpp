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
    if (question_ || replaying_) {
        holdTmux(bytes);
        return bytes.size();
    }
    return dcsFeed(bytes);
}

std::size_t IoStreamHandler::dcsFeed(std::span<const std::uint8_t> bytes) noexcept {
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
    if (question_) {
        postQuestion(question_->id, TmuxQuestionState::closed);
        question_.reset();
    }
    dropHeld();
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

IoStreamHandler::HolderAnswer IoStreamHandler::walkHolder(const HolderAsk& ask) noexcept {
    HolderAnswer answer{ask.entry, {}};
    if (ask.cache) answer.holder = ask.cache->holder(ask.owner);
    else if (ask.owner) answer.holder = ask.owner->holder();
    return answer;
}

std::expected<void, Error> IoStreamHandler::enterTmux(const tmux::Notification&) noexcept {
    if (inTmux_) endTmux();  // a session that never ended ends here
    if (sortsPlain_) endPlain();
    inTmux_ = true;
    entryInputs_ = userInputs.load(std::memory_order_acquire);
    if (tmuxEndedAtQuietKeys_ && *tmuxEndedAtQuietKeys_ == quietKeys.load(std::memory_order_acquire)) {
        refuseTmux("tmux control mode entered again with no key from the user since it ended, not following it");
        return {};
    }
    if (!ptyOwner) return followTmux(0, false);
    // Who holds the terminal is read from /proc, at the entry only, which
    // takes long with many processes below it: the output road does it with
    // the mutex let go and parses nothing more of this string until it hands
    // the answer back.
    HolderAsk ask{++holderAsks_, ptyOwner, &holderCache};
    entryAsked_ = ask.entry;
    if (deferHolderWalk) {
        holderAsked = std::move(ask);
        return {};
    }
    return holderFound(walkHolder(ask));
}

std::expected<void, Error> IoStreamHandler::holderFound(const HolderAnswer& answer) noexcept {
    // The session it was asked for may have ended meanwhile.
    if (answer.entry != entryAsked_ || !inTmux_ || tmuxRefused_ || tmuxViewer || question_) return {};
    entryAsked_ = 0;
    const TerminalHolder& holder = answer.holder;
    switch (holder.kind) {
    case HolderKind::tmuxControl: return followTmux(holder.group, holder.clientHolds);
    case HolderKind::shell:
        // A shell at its prompt never speaks control mode: what does is one
        // of its jobs in the background.
        refuseTmux(
            "tmux control mode entered while a shell holds the terminal (a job in the background), "
            "not following it");
        return {};
    case HolderKind::unknown:
        refuseTmux("tmux control mode entered while who holds the terminal is not known, not following it");
        return {};
    case HolderKind::other: break;
    }
    if (ignoredHolder_ && *ignoredHolder_ == Holder{holder.group, holder.started}) {
        refuseTmux("tmux control mode entered again by a program the user did not follow, not following it");
        return {};
    }
    askTmux(holder);
    return {};
}

void IoStreamHandler::postQuestion(std::uint64_t id, TmuxQuestionState state, std::string_view holder) noexcept {
    SurfaceMessage m;
    m.tag = SurfaceMessageTag::tmux_question;
    m.questionId = id;
    m.questionState = state;
    try {
        m.text = std::string(holder);
    } catch (const std::bad_alloc&) {
        // Asked without the name.
    }
    post(std::move(m));
}

void IoStreamHandler::askTmux(const TerminalHolder& holder) noexcept {
    question_ = Question{++questions_, holder.group, holder.started, readNs_};
    log::emit(log::Scope::io_handler, log::Level::info,
              "tmux control mode entered while a program the kernel names no tmux client holds the terminal, "
              "asking the user id=",
              question_->id);
    postQuestion(question_->id, TmuxQuestionState::open, holder.name);
    // The io thread watches the holder: its exit closes the question.
    IoMessage m(IoMessageTag::tmux_holder);
    m.tmuxHolder.id = question_->id;
    m.tmuxHolder.pid = holder.group;
    queue(m);
}

namespace {

// Whether held bytes read as a tmux client speaking: a line that ends a
// block or notifies. A lone `%begin` is what a job prints as easily as tmux.
bool saysControlMode(std::string_view held) noexcept {
    for (std::size_t at = 0; at < held.size();) {
        const std::size_t end = held.find('\n', at);
        if (end == std::string_view::npos) return false;  // a line is judged whole
        const std::string_view line = held.substr(at, end - at);
        if (line.starts_with('%') && !line.starts_with("%begin")) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

void IoStreamHandler::holdTmux(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.empty()) return;
    if (question_ && held_.size() + bytes.size() > maxHeldTmuxBytes) {
        log::emit(log::Scope::io_handler, log::Level::info,
                  "tmux control mode session said too much while the user was asked, not following it");
        closeQuestion(TmuxQuestionState::too_large);
        swallow(bytes);
        return;
    }
    try {
        const OutputStamp stamp{readAt_, replyGroup(), readCanonical_};
        if (heldMarks_.empty() || heldMarks_.back().stamp.readAt != stamp.readAt ||
            heldMarks_.back().stamp.group != stamp.group || heldMarks_.back().ns != readNs_)
            heldMarks_.push_back(HeldMark{held_.size(), stamp, readNs_});
        held_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // What does not read as control mode soon is no tmux session: the
        // question goes, and what was held shows as a refused session's does.
        if (question_ && !heldProtocol_) {
            heldProtocol_ = saysControlMode(held_);
            if (!heldProtocol_ && (held_.size() > SwallowedOutput::probeBytes ||
                                   readNs_ - std::min(readNs_, question_->beganNs) >= SwallowedOutput::probeNs))
                closeQuestion(TmuxQuestionState::closed);
        }
    } catch (const std::bad_alloc&) {
        if (!question_) return;  // the rest of a replay: it would be cut
        closeQuestion(TmuxQuestionState::too_large);
        swallow(bytes);
    }
}

void IoStreamHandler::dropHeld() noexcept {
    std::string().swap(held_);
    std::vector<HeldMark>().swap(heldMarks_);
    replayAt_ = 0;
    replaying_ = false;
    heldProtocol_ = false;
}

// What the session held is taken in as a refused session's output is: its
// protocol dropped, the rest shown, each part with its own read's stamp.
void IoStreamHandler::refuseHeld() noexcept {
    tmuxRefused_ = true;
    swallowed_.begin(question_ ? question_->beganNs : readNs_);
    for (std::size_t k = 0; k < heldMarks_.size(); ++k) {
        const HeldMark& mark = heldMarks_[k];
        const std::size_t end = k + 1 < heldMarks_.size() ? heldMarks_[k + 1].at : held_.size();
        swallowed_.take({reinterpret_cast<const std::uint8_t*>(held_.data()) + mark.at, end - mark.at}, mark.stamp,
                        mark.ns);
    }
    dropHeld();
}

void IoStreamHandler::closeQuestion(TmuxQuestionState state) noexcept {
    if (!question_) return;
    postQuestion(question_->id, state);
    refuseHeld();
    question_.reset();
}

void IoStreamHandler::tmuxAnswer(std::uint64_t id, bool follow, bool remembered) noexcept {
    if (!question_ || question_->id != id) return;
    if (!follow) {
        log::emit(log::Scope::io_handler, log::Level::info,
                  "the user did not follow the tmux control mode session id=", id);
        if (remembered) ignoredHolder_ = Holder{question_->holder, question_->started};
        closeQuestion(TmuxQuestionState::closed);
        return;
    }
    log::emit(log::Scope::io_handler, log::Level::info, "the user followed the tmux control mode session id=", id);
    const pid_t holder = question_->holder;
    postQuestion(id, TmuxQuestionState::closed);
    question_.reset();
    if (auto r = followTmux(holder, false, true); !r) {
        logActionFailure(log::Scope::io_handler, StreamActionTag::dcs_hook, r.error());
        refuseHeld();
        return;
    }
    // As if followed from the entry: what it said so far goes to the viewer first.
    replaying_ = !held_.empty();
    replayAt_ = 0;
    if (!replaying_) dropHeld();
}

void IoStreamHandler::tmuxHolderGone(std::uint64_t id) noexcept {
    if (!question_ || question_->id != id) return;
    log::emit(log::Scope::io_handler, log::Level::info,
              "the program asked about left the terminal, not following its tmux control mode session id=", id);
    closeQuestion(TmuxQuestionState::closed);
}

std::size_t IoStreamHandler::replayHeld(std::size_t max) noexcept {
    std::size_t taken = 0;
    while (replayDue() && taken < max && !tmuxCarrying()) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(held_.data());
        const std::span<const std::uint8_t> rest{data + replayAt_, held_.size() - replayAt_};
        if (swallowing()) {
            swallow(rest);
            taken += rest.size();
            break;
        }
        const std::size_t n = dcsFeed(rest.first(std::min(max - taken, rest.size())));
        if (n == 0) break;
        replayAt_ += n;  // an `%exit` among it ended the session and let go of the rest
        taken += n;
    }
    if (!replayDue() || taken == 0) dropHeld();
    return taken;
}

// `clientHolds`: a tmux client holds the terminal itself. `asked`: followed
// on the user's answer, after the entry.
std::expected<void, Error> IoStreamHandler::followTmux(pid_t client, bool clientHolds, bool asked) noexcept {
    const std::uint64_t inputs = entryInputs_;
    {
        // Lines entered before, the one that started this session among
        // them, went to the shell; type-ahead while the tmux client already
        // held the terminal goes to it, and so does a line entered while the
        // user was asked, the session's entry read by then.
        std::lock_guard lock(userLinesMutex_);
        std::erase_if(userLines_, [&](const UserLine& l) {
            return !(clientHolds && l.group == client) && !(asked && l.inputs > inputs);
        });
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
        userLines_.push_back(UserLine{commandsTaken, group, userInputs.load(std::memory_order_acquire)});
    } catch (const std::bad_alloc&) {
        // Not kept: its block stops the viewer as any stray block does.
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
