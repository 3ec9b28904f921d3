// The io session's stream handler: dispatch, replies, modes and reports.

#include "termio/IoStreamHandler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "os/Log.h"
#include "os/LogSites.h"
#include "terminal/parser/Reports.h"
#include "terminal/parser/Sgr.h"

namespace quorrel {

namespace {

using Tag = StreamActionTag;

void logFailure(Tag tag, Error err) noexcept { logActionFailure(log::Scope::io_handler, tag, err); }

// The actions have no caller to return an error to, so a failed result is logged under its
// action's tag and parsing goes on with the next action.
template <class R>
void check(Tag tag, const R& r) noexcept {
    if (!r) logFailure(tag, r.error());
}

// The bounds are tested before the cast because converting a float outside the range of a 16-bit
// integer is undefined. The fraction is cut off, so 79.9 gives 79 whole cells, while 0.4 gives 1.
std::uint16_t clampCells(float v) noexcept {
    if (!(v >= 1.0f)) return 1;  // also NaN
    if (v >= 65535.0f) return 65535;
    return std::uint16_t(v);
}

// A list of SGR parameters in the log's record notation.
struct ParamList {
    // Borrowed from the attribute being logged, so a list must not outlive the log call it is made
    // for.
    std::span<const std::uint16_t> values;
};
// Parameters 38 and 5 come out as "{ 38, 5 }"; an empty list leaves the two inner spaces, "{  }".
void logFormat(log::Writer& w, const ParamList& p) noexcept {
    w.write("{ ");
    for (std::size_t i = 0; i < p.values.size(); ++i) {
        if (i) w.write(", ");
        log::formatUnsigned(w, p.values[i]);
    }
    w.write(" }");
}

}  // namespace

// With a screen 1000 wide, paddings of 10 on both sides and cells 9 wide, 980 pixels remain and
// 980 / 9 = 108.9 gives 108 columns. The paddings are added in 64 bits so that large ones cannot
// wrap, and padding that fills the screen leaves 0 pixels, which still makes one column.
Grid gridOf(const SizeRecord& s) noexcept {
    Grid g;
    const std::uint64_t padW = std::uint64_t(s.paddingLeft) + s.paddingRight;
    const std::uint64_t padH = std::uint64_t(s.paddingTop) + s.paddingBottom;
    g.widthPx = s.screenWidth > padW ? std::uint32_t(s.screenWidth - padW) : 0;
    g.heightPx = s.screenHeight > padH ? std::uint32_t(s.screenHeight - padH) : 0;
    g.columns = clampCells(float(g.widthPx) / float(std::max<std::uint32_t>(s.cellWidth, 1)));
    g.rows = clampCells(float(g.heightPx) / float(std::max<std::uint32_t>(s.cellHeight, 1)));
    return g;
}

// The base handler gets this object's address as its callback context, so the object must stay
// where it was built; the deleted copy operations see to that.
IoStreamHandler::IoStreamHandler(IoHandlerLinks l) noexcept : links(l) {
    base.terminal = links.terminal;
    base.ctx = this;
    // What the base handler answers takes the same way as the replies made here, through reply and
    // queue, and so gets the same stamps and the same place behind an image's reply. The callback
    // returns nothing, so a failed reply is dropped.
    base.write = [](void* ctx, std::span<const std::uint8_t> bytes) {
        auto* h = static_cast<IoStreamHandler*>(ctx);
        (void)h->reply({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    };
    base.clipboard_write_limit = clipboardWriteLimit;
    // The live terminal follows `tmux -CC`: its viewer mirrors the session.
    base.dcs.tmux_control_mode = true;
    base.glyphs_changed = [](void* ctx) {
        auto* h = static_cast<IoStreamHandler*>(ctx);
        if (h->links.rendererWakeup) h->links.rendererWakeup->notify();
    };
}

// The settings are copied one by one, so a changed configuration has no effect on the handler
// until this is called again. The image limit is passed on only to a viewer that exists at that
// moment.
void IoStreamHandler::applyConfig(const TermioConfig& config) {
    colorReportFormat = config.oscColorReportFormat;
    clipboardWrite = config.clipboardWrite;
    clipboardWriteLimit = config.clipboardWriteLimitBytes;
    // The base handler has its own copy of the limit; the two must be changed together.
    base.clipboard_write_limit = clipboardWriteLimit;
    answerback = config.enquiryResponse;
    if (tmuxViewer) tmuxViewer->setImageLimit(config.imageStorageLimit);
}

namespace {

// Messages that answer the program, rather than tell the io thread of a mode.
bool answers(IoMessageTag tag) noexcept {
    // The tags listed here are stamped with the process group and can be held behind an image's
    // job. A message such as linefeed_mode passes a hold at once, since it is no text in the order
    // of the replies.
    switch (tag) {
    case IoMessageTag::write_small:
    case IoMessageTag::write_stable:
    case IoMessageTag::write_alloc:
    case IoMessageTag::size_report:
    case IoMessageTag::color_scheme_report: return true;
    default: return false;
    }
}

// For a message with its own buffer the payload is counted, for the others the size of the record.
// The sum over the held replies is what waitsForImage compares with its bound.
std::size_t messageBytes(const IoMessage& m) noexcept {
    return m.tag == IoMessageTag::write_alloc ? m.owned.len : sizeof(IoMessage);
}

}  // namespace

// A message goes to the first of three places that applies: the held replies, the io thread's own
// list, or the writer's queue. The copy made here shares any owned buffer with the caller's
// message, so the caller gives that buffer up and must not free it.
void IoStreamHandler::queue(const IoMessage& message) noexcept {
    IoMessage m = message;
    m.reply = true;  // every write from here answers the program
    // The stamp is where the current read begins, not where in the read the question stood, so the
    // replies to one read share it.
    m.outputAt = readAt_;
    if (answers(m.tag)) {
        m.group = replyGroup();
        m.askedCanonical = readCanonical_;
    }
    if (holdingReplies_ && answers(m.tag)) {
        try {
            // The message is stored before its bytes are counted: if the store throws, the count
            // still matches the list.
            heldReplies_.push_back(m);
            heldReplyBytes_ += messageBytes(m);
            return;
        } catch (const std::bad_alloc&) {
            // Out of memory to hold it: it goes now, before the image's reply.
        }
    }
    if (ioSide) {
        try {
            ioSide->push_back(m);
            return;
        } catch (const std::bad_alloc&) {
            // Pushing to the writer instead could make the io thread wait on its own queue, so
            // without memory the message is given up and its buffer released.
            m.free();
            return;
        }
    }
    // The push may let the renderer mutex go while the queue is full. Terminal state read before a
    // call to queue may have changed after it.
    links.writer->push(m, links.rendererMutex);
    messaged = true;
}

// The group noted by the reader is preferred; failing that the pty's owner is asked, and 0 stands
// for not known. An answer of 0 is kept as well, so the kernel is asked at most once until
// beginOutput clears the mark for the next read.
pid_t IoStreamHandler::replyGroup() noexcept {
    if (!groupAsked_) {
        replyGroup_ = readGroup_ ? readGroup_ : ptyOwner ? ptyOwner->foreground().value_or(0) : 0;
        groupAsked_ = true;
    }
    return replyGroup_;
}

// With A and B held, R the image's reply and C queued while these are being sent, the child gets
// R, A, B, C.
void IoStreamHandler::endHoldForImage(kitty::ImageJob* job) noexcept {
    // The hold stays while the replies go: a push into a full queue lets the mutex go, and
    // what the road replies meanwhile is held behind these, never in the list being sent.
    const auto send = [&](std::vector<IoMessage> replies) {
        for (IoMessage& m : replies) {
            if (job) {
                links.writer->push(m, links.rendererMutex);
                messaged = true;
            } else {
                // With no job the terminal is closing: nothing is sent, but the messages may own
                // buffers that must be released.
                m.free();
            }
        }
    };
    // The older replies are taken out before the job is finished. Its reply comes through queue
    // while the hold is still on and lands in the emptied list, which is how it can be told apart
    // and sent ahead of them.
    std::vector<IoMessage> older = std::exchange(heldReplies_, {});
    heldReplyBytes_ = 0;
    if (job) base.finishImageJob(*job);
    send(std::exchange(heldReplies_, {}));  // the image's own reply first
    send(std::move(older));
    // Each round may let the mutex go and so gather new replies. The hold is lifted only once a
    // round leaves none, or a later reply could overtake one still held.
    while (!heldReplies_.empty()) {
        heldReplyBytes_ = 0;
        send(std::exchange(heldReplies_, {}));
    }
    heldReplyBytes_ = 0;
    base.hold_apc = false;
    holdingReplies_ = false;
}

// The bytes are taken over before this returns, so callers may pass a view of a buffer on their
// stack. On OutOfMemory nothing was queued.
std::expected<void, Error> IoStreamHandler::reply(std::string_view bytes, std::uint64_t tmuxCommand,
                                                  bool waitsForTyping) noexcept {
    IoMessage m;
    if (!IoMessage::writeReply({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, links.alloc, m))
        return std::unexpected(Error::OutOfMemory);
    m.tmuxCommand = tmuxCommand;
    m.waitsForTyping = waitsForTyping;
    queue(m);
    // Answering counts as work of the current hold, a fixed part plus a part for each byte: a
    // reply of 10 bytes costs reply + 10 * replyByte. Without a terminal or a meter nothing is
    // charged.
    if (WorkMeter* work = links.terminal ? links.terminal->work : nullptr)
        work->charge(WorkMeter::reply + bytes.size() * WorkMeter::replyByte);
    return {};
}

void IoStreamHandler::post(SurfaceMessage message) noexcept {
    if (!links.mailbox) return;
    try {
        // The first try does not wait, so the mutex stays held in the usual case. A closed mailbox
        // ends the matter here too, since waiting for room in it would serve no one.
        if (links.mailbox->push(message, AppMailbox::Mode::immediate) || links.mailbox->closed()) return;
        // Full: wait for the application thread with the terminal unlocked,
        // so that it (and the renderer) can go on meanwhile.
        if (links.rendererMutex) links.rendererMutex->unlock();
        links.mailbox->push(std::move(message), AppMailbox::Mode::forever);
        if (links.rendererMutex) links.rendererMutex->lock();
    } catch (const std::bad_alloc&) {
        logFailure(Tag::bell, Error::OutOfMemory);
    }
}

void IoStreamHandler::setMouseShape(MouseShape shape) noexcept {
    Terminal& t = *links.terminal;
    if (t.mouse_shape == shape) return;
    // The shape is stored before the message is posted, because post may let the mutex go. The
    // test above keeps a program that sets the same shape again from filling the mailbox.
    t.mouse_shape = shape;
    SurfaceMessage m;
    m.tag = SurfaceMessageTag::mouse_shape;
    m.shape = shape;
    post(std::move(m));
}

void IoStreamHandler::windowGridResize() noexcept {
    if (!links.size) return;
    const Grid g = gridOf(*links.size);
    Terminal& t = *links.terminal;
    // Under a pausing meter a long reflow goes over holds, as a resize from the host does.
    const WorkMeter* work = t.work;
    // This is the work left before the meter's pause: with pauseAt 1000 and 700 used it is 300.
    // With 1200 used the min makes it 0, where a plain subtraction would wrap to a huge allowance.
    // A pauseAt of the maximum means no pausing, and so no limit.
    const std::uint64_t oneGo = work && work->pauseAt != std::numeric_limits<std::uint64_t>::max()
                                    ? work->pauseAt - std::min(work->used, work->pauseAt)
                                    : std::numeric_limits<std::uint64_t>::max();
    if (auto r = t.resizeOverHolds(t.allocator, {std::nullopt, g.columns, g.rows}, oneGo, true); !r)
        log::emit(log::Scope::io_handler, log::Level::error,
                  "error updating terminal size: ", log::ErrorValue(r.error()));
}

// The mode's bit is written before the switch, so the side effects below see the new state. An
// error comes from the column and screen switches alone, and the bit stays written then.
std::expected<void, Error> IoStreamHandler::setMode(Mode mode, bool enabled) noexcept {
    Terminal& t = *links.terminal;
    if (mode == Mode::cursor_blinking) {
        // While default_cursor_blink tests true, the program's request is accepted without
        // changing the mode.
        if (!t.default_cursor_blink) t.modes.set(mode, enabled);
        return {};
    }
    t.modes.set(mode, enabled);
    // One kind of mouse event is kept for the four tracking modes: the mode set last wins, and
    // resetting any of them ends the tracking.
    auto tracking = [&](MouseEvents events) {
        t.flags.setMouseEvent(enabled ? events : MouseEvents::none);
        setMouseShape(enabled ? MouseShape::default_ : MouseShape::text);
    };
    switch (mode) {
    case Mode::column_132: return t.setColumnMode(t.allocator, enabled);
    case Mode::reverse_colors: t.flags.setDirtyReverseColors(true); break;
    // The cursor goes home on set and on reset alike, since the meaning of its coordinates changes
    // both ways.
    case Mode::origin: t.cursorHome(); break;
    case Mode::mouse_x10: tracking(MouseEvents::x10); break;
    case Mode::mouse_normal: tracking(MouseEvents::normal); break;
    case Mode::mouse_button: tracking(MouseEvents::button); break;
    case Mode::mouse_any: tracking(MouseEvents::any); break;
    // Both set and reset bring the grid back to what the window fits.
    case Mode::enable_mode_3: windowGridResize(); break;
    case Mode::alt_screen_legacy:
    case Mode::alt_screen:
    case Mode::alt_screen_save_cursor_clear_enter: return t.switchScreenMode(mode, enabled);
    case Mode::enable_left_right_margin:
        // On reset the margins return to the full width; with 80 columns the right one is 79, as
        // it is inclusive. Setting the mode moves no margin.
        if (!enabled) {
            t.scrolling_region.left = 0;
            t.scrolling_region.right = std::uint16_t(t.cols - 1);
        }
        break;
    case Mode::focus_event:
        // The current state is sent at once, so that the program need not wait for the next change
        // of focus to learn it.
        if (enabled) queue(IoMessage::withFlag(IoMessageTag::focused, t.flags.focused()));
        break;
    // The four formats share one field as well: a reset of any of them goes back to x10, not to
    // the format set before.
    case Mode::mouse_utf8: t.flags.setMouseFormat(enabled ? MouseFormat::utf8 : MouseFormat::x10); break;
    case Mode::mouse_sgr: t.flags.setMouseFormat(enabled ? MouseFormat::sgr : MouseFormat::x10); break;
    case Mode::mouse_urxvt: t.flags.setMouseFormat(enabled ? MouseFormat::urxvt : MouseFormat::x10); break;
    case Mode::mouse_sgr_pixels: t.flags.setMouseFormat(enabled ? MouseFormat::sgr_pixels : MouseFormat::x10); break;
    case Mode::save_cursor:
        if (enabled) t.saveCursor();
        else t.restoreCursor();
        break;
    case Mode::synchronized_output:
        if (enabled) queue(IoMessage(IoMessageTag::start_synchronized_output));
        break;
    case Mode::mode_2033:
        if (enabled) {
            IoMessage m(IoMessageTag::visibility_report);
            m.visibility = {t.flags.state_2033(), true};
            queue(m);
        }
        break;
    case Mode::in_band_size_reports:
        if (enabled) {
            IoMessage m(IoMessageTag::size_report);
            // Style 0 is the in-band report; the styles a program asks for by sequence start at 1,
            // see the size_report case in vt.
            m.sizeReportStyle = 0;
            queue(m);
        }
        break;
    // The io thread is told of both set and reset, because the linefeed case in vt moves the
    // cursor without looking at this mode.
    case Mode::linefeed: queue(IoMessage::withFlag(IoMessageTag::linefeed_mode, enabled)); break;
    default: break;
    }
    return {};
}

// The values are those of DECRPM: 0 not recognised, 1 set, 2 reset, 4 permanently reset. The
// buffer has the size of an inline message, so whatever encode fits into it also fits writeSmall;
// if it does not fit, nothing is sent.
void IoStreamHandler::requestMode(std::uint16_t number, bool ansi, std::uint8_t value) noexcept {
    std::array<char, IoMessage::smallCapacity> storage;
    ReplyBuffer buf(storage);
    if (auto r = modeReport::encode(number, ansi, value, buf); !r) {
        log::ioHandlerModeReportEncodeFailed(r.error());
        return;
    }
    queue(IoMessage::writeSmall({reinterpret_cast<const std::uint8_t*>(buf.view().data()), buf.size()}));
}

void IoStreamHandler::deviceStatus(std::uint16_t request) noexcept {
    Terminal& t = *links.terminal;
    switch (request) {
    case deviceStatus::operatingStatus: queue(IoMessage::writeStable("\x1b[0n")); return;
    case deviceStatus::cursorPosition: {
        const Cursor& c = t.screen().cursor;
        // The cursor counts from 0 and the report from 1, row first: x = 9 and y = 4 give ESC [ 5
        // ; 10 R. In origin mode with a region that starts at row 2, the row reported is 3.
        std::uint32_t x = c.x, y = c.y;
        if (t.modes.get(Mode::origin)) {
            // A cursor left of or above the region counts as its first cell; the unsigned
            // subtraction would wrap otherwise.
            x = x > t.scrolling_region.left ? x - t.scrolling_region.left : 0;
            y = y > t.scrolling_region.top ? y - t.scrolling_region.top : 0;
        }
        std::array<char, IoMessage::smallCapacity> storage;
        ReplyBuffer buf(storage);
        // The reply is queued only if every part fitted, so the child never gets half a sequence.
        if (buf.write("\x1b[") && buf.writeUnsigned(y + 1) && buf.write(";") && buf.writeUnsigned(x + 1) &&
            buf.write("R"))
            queue(IoMessage::writeSmall({reinterpret_cast<const std::uint8_t*>(buf.view().data()), buf.size()}));
        return;
    }
    case deviceStatus::colorScheme: queue(IoMessage::withFlag(IoMessageTag::color_scheme_report, true)); return;
    case deviceStatus::visibility: {
        IoMessage m(IoMessageTag::visibility_report);
        m.visibility = {t.flags.state_2033(), true};
        queue(m);
        return;
    }
    default: return;
    }
}

void IoStreamHandler::deviceAttributes(DeviceAttributeRequest request) noexcept {
    switch (request) {
    case DeviceAttributeRequest::primary:
        // The 52 announces clipboard writes. It is left out under deny alone; under the other
        // policies, ask among them, a program may still try.
        queue(
            IoMessage::writeStable(clipboardWrite == ClipboardWritePolicy::deny ? "\x1b[?62;22c" : "\x1b[?62;22;52c"));
        return;
    case DeviceAttributeRequest::secondary: queue(IoMessage::writeStable("\x1b[>1;10;0c")); return;
    case DeviceAttributeRequest::tertiary:
        log::emit(log::Scope::io_handler, log::Level::warning,
                  "unimplemented device attributes req: ", log::Tag{"tertiary"});
        return;
    }
}

void IoStreamHandler::fullReset() noexcept {
    closeQuestion(TmuxQuestionState::closed);
    Terminal& t = *links.terminal;
    t.resetAll();
    setMouseShape(MouseShape::text);
    // Clipboard grants given before the reset do not carry over to what runs after it.
    base.clipboard_grants.clear();
    queue(IoMessage::withFlag(IoMessageTag::color_scheme_report, false));
    SurfaceMessage m;
    m.tag = SurfaceMessageTag::progress_report;
    // Progress is shown by the application, outside the terminal's own state, so it has to be told
    // to take it away.
    m.progressState = ProgressState::remove;
    post(std::move(m));
}

void IoStreamHandler::setAttribute(const SgrAttribute& attr) noexcept {
    // An unknown attribute changes nothing, but may end the sequence's run of attributes.
    if (attr.tag == SgrAttribute::Tag::unknown)
        log::emit(log::Scope::io_handler, log::Level::warning,
                  "unimplemented or unknown SGR attribute: ", "{ .full = ", ParamList{attr.full},
                  ", .partial = ", ParamList{attr.partial}, " }");
    // A failure is logged rather than returned, so the attributes that follow in the same sequence
    // are still applied.
    if (auto r = links.terminal->screen().setAttribute(attr); !r)
        log::emit(log::Scope::io_handler, log::Level::warning, "error setting attribute ",
                  static_cast<unsigned>(attr.tag), ": ", log::ErrorValue(r.error()));
}

// A case that returns has dealt with its action in full; one that breaks, and any tag not listed,
// goes on to the base handler at the end.
void IoStreamHandler::vt(const StreamAction& a) noexcept {
    if (base.apcAction(a)) return;  // replies reach the child through base.write
    Terminal& t = *links.terminal;
    switch (a.tag) {
    // In the io session linefeed mode changes only what goes to the child.
    case Tag::linefeed: check(a.tag, t.index()); return;
    case Tag::erase_display:
        // A complete erase first brings a view scrolled into the history back to the active area.
        // The other kinds of erase leave the view alone and go to the base handler.
        if (EraseDisplay(a.erase.mode) == EraseDisplay::complete) {
            t.screen().moveViewport({Screen::Scroll::Tag::active, 0});
            t.eraseDisplay(EraseDisplay::complete, a.erase.selective);
            return;
        }
        break;
    case Tag::set_attribute: setAttribute(a.sgr); return;
    case Tag::set_mode: check(a.tag, setMode(Mode(a.mode.number), true)); return;
    case Tag::reset_mode: check(a.tag, setMode(Mode(a.mode.number), false)); return;
    case Tag::restore_mode: {
        const Mode mode = Mode(a.mode.number);
        // The saved value goes through setMode rather than straight into the mode table, so
        // restoring a mouse mode, say, also brings back its events and pointer shape.
        check(a.tag, setMode(mode, t.modes.restore(mode)));
        return;
    }
    case Tag::request_mode: {
        const auto n = a.mode.number;
        // The top bit of a mode's number marks an ANSI mode: 0x8004 is reported as ANSI mode 4,
        // and 0x0004 as the private mode 4.
        requestMode(n & 0x7FFF, (n & 0x8000) != 0, t.modes.get(Mode(n)) ? 1 : 2);
        return;
    }
    case Tag::request_mode_unknown: {
        const auto n = a.mode.number;
        std::uint8_t value = 0;
        if (!a.mode.ansi && n == 117) value = 4;
        else if (n < 0x8000) {
            if (auto m = modeFromInt(n, a.mode.ansi)) value = t.modes.get(*m) ? 1 : 2;
        }
        requestMode(n, a.mode.ansi, value);
        return;
    }
    case Tag::bell: post(SurfaceMessage{}); return;
    case Tag::full_reset: fullReset(); return;
    case Tag::device_attributes: deviceAttributes(DeviceAttributeRequest(a.byte)); return;
    case Tag::enquiry: check(a.tag, reply(answerback)); return;
    case Tag::device_status: deviceStatus(a.count); return;
    case Tag::xtversion: {
        std::array<char, 288> storage;
        ReplyBuffer buf(storage);
        if (buf.write("\x1bP>|") && buf.write(coreName) && buf.write(" ") && buf.write(coreVersion) &&
            buf.write("\x1b\\"))
            check(a.tag, reply(buf.view()));
        return;
    }
    case Tag::size_report: {
        const auto kind = SizeReportRequest(a.byte);
        // This request is answered through the application thread; the other kinds go to the io
        // thread.
        if (kind == SizeReportRequest::csi_21_t) {
            SurfaceMessage m;
            m.tag = SurfaceMessageTag::report_title;
            post(std::move(m));
            return;
        }
        IoMessage m(IoMessageTag::size_report);
        // One is added because style 0 is taken by the in-band report: byte 0 becomes style 1.
        m.sizeReportStyle = std::uint8_t(a.byte + 1);
        queue(m);
        return;
    }
    case Tag::window_title: windowTitle(a.text); return;
    case Tag::show_desktop_notification: desktopNotification(a.notification.title, a.notification.body); return;
    case Tag::progress_report: {
        SurfaceMessage m;
        m.tag = SurfaceMessageTag::progress_report;
        m.progressState = a.progress.state;
        m.progressPercent = a.progress.percent;
        post(std::move(m));
        return;
    }
    case Tag::mouse_shape: setMouseShape(a.mouseShape); return;
    case Tag::report_pwd: check(a.tag, reportPwd(a.text)); return;
    case Tag::semantic_prompt: check(a.tag, semanticPrompt(*a.semanticPrompt)); return;
    case Tag::clipboard_contents: check(a.tag, clipboardContents(a.clipboard.kind, a.clipboard.data)); return;
    case Tag::kitty_clipboard:
        check(a.tag, kittyClipboard(a.kittyFramed.metadata, a.kittyFramed.payload, a.kittyFramed.terminator));
        return;
    case Tag::color_operation:
        check(a.tag, colorOperation(*a.colorOperations.operations, a.colorOperations.terminator));
        return;
    case Tag::dcs_hook:
        if (auto command = base.dcs.hook(links.alloc, a.dcsHook)) check(a.tag, dcsCommand(*command));
        return;
    case Tag::dcs_put:
        // The order of the tests matters. A refused session's bytes must not reach the parser, and
        // while a question is open or its held text is being replayed, new bytes must queue up
        // behind that text instead of passing it.
        if (swallowing()) swallow({&a.byte, 1});
        else if (question_ || replaying_) holdTmux({&a.byte, 1});
        else if (auto command = base.dcs.put(a.byte)) check(a.tag, dcsCommand(*command));
        return;
    case Tag::dcs_unhook:
        // The session ended while the user was asked: refused, as it was not followed.
        closeQuestion(TmuxQuestionState::closed);
        if (auto command = base.dcs.unhook()) check(a.tag, dcsCommand(*command));
        return;
    // APC protocols (kitty graphics, glyphs) are served by their own
    // handlers; until those are attached the strings are consumed.
    case Tag::apc_start:
    case Tag::apc_put:
    case Tag::apc_end: return;
    default: break;
    }
    base.vt(a);
}

}  // namespace quorrel
