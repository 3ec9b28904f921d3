// The stream handler that applies every action straight to a terminal and
// reports through optional callbacks (the pane terminals of the tmux viewer).

#include <algorithm>
#include <array>
#include <memory_resource>
#include <new>
#include <string>
#include <utility>

#include "terminal/kitty/ApcExecute.h"
#include "terminal/parser/Reports.h"
#include "terminal/parser/Sgr.h"
#include "terminal/parser/StreamAction.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

using Tag = StreamActionTag;

// Turns parsed stream actions into calls on one terminal and answers queries with the help of
// optional callbacks. vt is the entry: it passes APC actions to apcAction and switches on the tag
// for the rest, calling the terminal, its current screen or a helper. An action that reports an
// error is flagged in action_failed rather than returned to the caller. Replies built here leave
// through reply, which drops them when there is no write callback. Repeats and held APC commands
// can be parked in the handler's fields, and the resume methods carry them on later.
constexpr std::size_t maxTitleBytes = 1024;

void failed(TerminalStreamHandler& h, Tag tag, Error err) noexcept {
    h.action_failed = true;
    logActionFailure(log::Scope::stream_terminal, tag, err);
}

// Accepts whatever expected type a terminal call returned: a value is discarded, and an error goes
// to failed under the tag of the action that caused it.
template <class R>
void check(TerminalStreamHandler& h, Tag tag, const R& r) noexcept {
    if (!r) failed(h, tag, r.error());
}

// A page at its limit of links refuses every link opened on it, and a stream may open one a
// cell: the refusal is said once until a cell takes a link again, as a cell's is, since a log
// line costs far more than the link. (An open that succeeds says nothing of the cells: a link
// the page has may still find no room in a cell.)
void startHyperlink(TerminalStreamHandler& h, const StreamAction& a) noexcept {
    Terminal& t = *h.terminal;
    const auto r = t.screen().startHyperlink(a.hyperlink.uri, a.hyperlink.id);
    if (r) return;
    // The flag is set on every refusal; only the log line is limited to the first one.
    h.action_failed = true;
    if (!t.link_refusal_logged) logActionFailure(log::Scope::stream_terminal, a.tag, r.error());
    t.link_refusal_logged = true;
}

// Sends `bytes` to the program; the NUL after them is not counted.
void reply(TerminalStreamHandler& h, std::string_view bytes) noexcept {
    // Without a write callback the reply is dropped silently, so callers need no check of their
    // own.
    if (!h.write) return;
    h.write(h.ctx, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void replyBuffer(TerminalStreamHandler& h, ReplyBuffer& buf) noexcept {
    // If the terminating NUL no longer fits, nothing is sent, so the program does not receive an
    // unterminated or partial reply.
    if (buf.terminate()) reply(h, buf.view());
}

// The end of the longest prefix of at most `max` bytes that does not cut a
// UTF-8 sequence in two.
std::size_t utf8Boundary(std::string_view text, std::size_t max) noexcept {
    if (text.size() <= max) return text.size();
    // Reading text[max] is in range because the text is longer than max here. If a two-byte
    // character occupies bytes 1023 and 1024 and max is 1024, end starts on its continuation byte,
    // steps back to 1023 and the whole character is left out.
    std::size_t end = max;
    while (end > 0 && (std::uint8_t(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

// The title as it may be echoed back into the program's input: without DEL
// and without C1 controls (U+0080-U+009F, which arrive UTF-8 encoded).
std::pmr::string reportableTitle(std::string_view title, std::pmr::memory_resource* alloc) {
    std::pmr::string out(alloc);
    out.reserve(title.size());
    for (std::size_t i = 0; i < title.size(); ++i) {
        const auto b = std::uint8_t(title[i]);
        if (b == 0x7F) continue;
        // U+0085 arrives as C2 85, and both bytes are skipped. C2 A0 is a printable character
        // outside the range and is kept, as is a C2 that ends the title.
        if (b == 0xC2 && i + 1 < title.size() && std::uint8_t(title[i + 1]) >= 0x80 &&
            std::uint8_t(title[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        out.push_back(char(b));
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Replies

namespace {

void reportDeviceAttributes(TerminalStreamHandler& h, DeviceAttributeRequest req) noexcept {
    // The answers come from the embedder, so without this callback the request gets no reply at
    // all.
    if (!h.device_attributes) return;
    const TerminalStreamHandler::DeviceAttributes da = h.device_attributes(h.ctx);
    try {
        std::array<std::byte, 128> stack;
        // Short replies stay within the stack buffer; a long feature list spills over to the
        // terminal's allocator.
        std::pmr::monotonic_buffer_resource mem(stack.data(), stack.size(), h.terminal->allocator);
        std::pmr::string out(&mem);
        auto num = [&](std::uint64_t v) { out += std::to_string(v); };
        switch (req) {
        case DeviceAttributeRequest::primary:
            out += "\x1b[?";
            num(da.conformance_level);
            // Each feature brings its own leading semicolon, so an empty list still gives a
            // well-formed reply. Level 62 with features 1 and 22 becomes "\x1b[?62;1;22c".
            for (std::uint16_t f : da.features) {
                out += ';';
                num(f);
            }
            out += 'c';
            break;
        case DeviceAttributeRequest::secondary:
            out += "\x1b[>";
            num(da.device_type);
            out += ';';
            num(da.firmware_version);
            out += ';';
            num(da.rom_cartridge);
            out += 'c';
            break;
        case DeviceAttributeRequest::tertiary: {
            static constexpr char digits[] = "0123456789ABCDEF";
            out += "\x1bP!|";
            // Walks the unit id from its highest four bits to its lowest, so there are always
            // eight digits with leading zeros: 0x1A2B is written as 00001A2B.
            for (int shift = 28; shift >= 0; shift -= 4) out += digits[(da.unit_id >> shift) & 0xF];
            out += "\x1b\\";
            break;
        }
        }
        reply(h, out);  // std::string keeps a NUL after its bytes
    } catch (const std::bad_alloc&) {
        // A reply that cannot be built is dropped.
    }
}

void deviceStatusReport(TerminalStreamHandler& h, std::uint16_t request) noexcept {
    Terminal& t = *h.terminal;
    switch (request) {
    case deviceStatus::operatingStatus: reply(h, "\x1b[0n"); return;
    case deviceStatus::cursorPosition: {
        const Cursor& c = t.screen().cursor;
        std::uint32_t x = c.x, y = c.y;
        // In origin mode the position is counted from the region's top left corner. With left =
        // 10, x = 12 gives 2 and is reported as column 3. A cursor before the margin is reported
        // as 1, since a plain unsigned subtraction would wrap to a huge number.
        if (t.modes.is<Mode::origin>()) {
            x = x > t.scrolling_region.left ? x - t.scrolling_region.left : 0;
            y = y > t.scrolling_region.top ? y - t.scrolling_region.top : 0;
        }
        std::array<char, 32> storage;
        ReplyBuffer buf(storage);
        // The writes are chained, so the first one that fails ends the reply before anything has
        // been sent.
        if (buf.write("\x1b[") && buf.writeUnsigned(y + 1) && buf.write(";") && buf.writeUnsigned(x + 1) &&
            buf.write("R"))
            replyBuffer(h, buf);
        return;
    }
    case deviceStatus::colorScheme: {
        if (!h.color_scheme) return;
        const auto scheme = h.color_scheme(h.ctx);
        // The callback may have no scheme to give, and then the query stays unanswered.
        if (!scheme) return;
        reply(h, *scheme == 1 ? "\x1b[?997;1n" : "\x1b[?997;2n");
        return;
    }
    case deviceStatus::visibility: h.report999(); return;
    default: return;
    }
}

void reportSize(TerminalStreamHandler& h, SizeReportRequest req) noexcept {
    Terminal& t = *h.terminal;
    std::expected<void, Error> r;
    std::array<char, 256> storage;
    ReplyBuffer buf(storage);
    std::pmr::string title;
    // The title is handled apart from the numeric reports because its length varies and needs a
    // buffer of its own. It is also sent only if title_report allows it.
    if (req == SizeReportRequest::csi_21_t) {
        if (!h.title_report) return;
        try {
            title = reportableTitle(t.titleText(), t.allocator);
        } catch (const std::bad_alloc&) {
            return;
        }
        std::pmr::string out(t.allocator);
        try {
            // The eight bytes beyond the title leave room for the framing that encode writes
            // around it and for the NUL that replyBuffer adds.
            out.resize(title.size() + 8);
        } catch (const std::bad_alloc&) {
            return;
        }
        ReplyBuffer big({out.data(), out.size()});
        r = titleReport::encode(big, title);
        if (!r) {
            log::emit(log::Scope::stream_terminal, log::Level::warning,
                      "error encoding size report err=", log::ErrorValue(r.error()));
            return;
        }
        replyBuffer(h, big);
        return;
    }
    if (!h.size) return;
    const auto size = h.size(h.ctx);
    // Both a missing callback and a callback without a size leave the request unanswered; no
    // made-up size is sent.
    if (!size) return;
    const SizeReport report{size->cell_width, size->cell_height, size->rows, size->cols};
    // Whatever is neither csi_14_t nor csi_16_t is treated as csi_18_t, so a new kind of request
    // needs its own branch here.
    const SizeReportStyle style = req == SizeReportRequest::csi_14_t   ? SizeReportStyle::csi_14_t
                                  : req == SizeReportRequest::csi_16_t ? SizeReportStyle::csi_16_t
                                                                       : SizeReportStyle::csi_18_t;
    r = sizeReport::encode(buf, style, report);
    if (!r) {
        log::emit(log::Scope::stream_terminal, log::Level::warning,
                  "error encoding size report err=", log::ErrorValue(r.error()));
        return;
    }
    replyBuffer(h, buf);
}

void reportXtversion(TerminalStreamHandler& h) noexcept {
    std::string_view name = h.xtversion ? h.xtversion(h.ctx) : std::string_view();
    // A missing callback and an empty name both fall back to the library's own name, so this query
    // gets an answer in either case.
    if (name.empty()) name = "libquorrel";
    std::array<char, 288> storage;
    ReplyBuffer buf(storage);
    // The introducer, the closing sequence and the NUL take 4, 2 and 1 bytes, which leaves 281 of
    // the 288 for the name. A longer name fails its write and no reply goes out.
    if (buf.write("\x1bP>|") && buf.write(name) && buf.write("\x1b\\")) replyBuffer(h, buf);
}

void reportKittyKeyboard(TerminalStreamHandler& h) noexcept {
    std::array<char, 16> storage;
    ReplyBuffer buf(storage);
    if (buf.write("\x1b[?") && buf.writeUnsigned(h.terminal->kittyKeyboardFlags()) && buf.write("u"))
        replyBuffer(h, buf);
}

void reportMode(TerminalStreamHandler& h, std::uint16_t number, bool ansi, std::uint8_t value) noexcept {
    // Leaves before encoding, since without a writer the result would only be thrown away.
    if (!h.write) return;
    // Thirteen bytes hold the longest standard mode report: "\x1b[?" takes 3, a five-digit number
    // 5, the semicolon and value 2, "$y" 2 and the NUL 1.
    std::array<char, 13> storage;
    ReplyBuffer buf(storage);
    if (auto r = modeReport::encode(number, ansi, value, buf); !r) {
        log::emit(log::Scope::stream_terminal, log::Level::warning,
                  "error encoding mode report err=", log::ErrorValue(r.error()));
        return;
    }
    replyBuffer(h, buf);
}

void requestMode(TerminalStreamHandler& h, Mode mode) noexcept {
    // The top bit of a Mode tells ANSI modes from private ones, and the lower 15 bits are the
    // number that is sent back.
    const bool ansi = (std::uint16_t(mode) & 0x8000) != 0;
    // In a mode report 1 stands for set, 2 for reset and 0 for not recognized.
    std::uint8_t value = h.terminal->modes.get(mode) ? 1 : 2;
    // Without a way to read the clipboard the mode cannot be honoured.
    if (mode == Mode::mode_5522 && !h.clipboard_read) value = 0;
    reportMode(h, std::uint16_t(mode) & 0x7FFF, ansi, value);
}

void reportUnknownMode(TerminalStreamHandler& h, std::uint16_t number, bool ansi) noexcept {
    // Private mode 117 is answered with 4, permanently reset; other unknown modes, including ANSI
    // mode 117, are answered with 0, not recognized.
    reportMode(h, number, ansi, !ansi && number == 117 ? 4 : 0);
}

// ---------------------------------------------------------------------------
// The handler's own operations

void printRepeat(TerminalStreamHandler& h, std::uint16_t count) noexcept {
    Terminal& t = *h.terminal;
    // With no character printed before, there is nothing to repeat and no work is charged.
    if (!t.previous_char) return;
    // A count of zero repeats once, as a count of one does.
    const std::size_t n = std::max<std::size_t>(count, 1);
    t.chargeWork(n);
    // The count and the character are kept in the handler, not in locals, because resumeRepeat may
    // pause and be called again after this function has returned.
    h.repeats_left = n;
    h.repeated_char = *t.previous_char;
    h.resumeRepeat();
}

void windowTitle(TerminalStreamHandler& h, std::string_view title) noexcept {
    if (title.size() > maxTitleBytes) {
        log::emit(log::Scope::stream_terminal, log::Level::warning, "title length ", title.size(),
                  " exceeds max length ", maxTitleBytes, ", truncating");
        // Cut at a character boundary so the stored title stays valid UTF-8.
        title = title.substr(0, utf8Boundary(title, maxTitleBytes));
    }
    // The callback below runs only once the title has been stored, so a listener that reads
    // titleText sees the new one. If storing fails, the old title stays and nobody is notified. An
    // empty title clears the stored one and is announced too.
    if (auto r = h.terminal->setTitle(title); !r) {
        failed(h, Tag::window_title, r.error());
        return;
    }
    if (h.title_changed) h.title_changed(h.ctx);
}

void answerback(TerminalStreamHandler& h) noexcept {
    if (!h.enquiry) return;
    const std::string_view answer = h.enquiry(h.ctx);
    // At most 255 bytes are accepted so that the NUL still fits in the 256-byte buffer; a longer
    // answer is dropped whole, not cut.
    if (answer.empty() || answer.size() > 255) return;
    std::array<char, 256> storage;
    ReplyBuffer buf(storage);
    if (buf.write(answer)) replyBuffer(h, buf);
}

void fullReset(TerminalStreamHandler& h) noexcept {
    Terminal& t = *h.terminal;
    // Read before resetAll, because the reset may change the mode and the owner must still learn
    // that synchronized output has ended.
    const bool synchronized = t.modes.is<Mode::synchronized_output>();
    t.resetAll();
    if (synchronized && h.synchronized_output) h.synchronized_output(h.ctx, false);
    // Remembered clipboard grants do not outlive a reset; an open write
    // session does.
    h.clipboard_grants.clear();
    // Progress shown by the owner lives outside the terminal, so resetAll cannot remove it and the
    // callback has to.
    if (h.progress_report) h.progress_report(h.ctx, ProgressState::remove, std::nullopt);
}

// Shared by printSlice and printAscii, so a failure in either is logged under the name
// print_slice.
void printFailed(TerminalStreamHandler& h, const Error& e) noexcept {
    h.action_failed = true;
    log::emit(log::Scope::stream_terminal, log::Level::warning,
              "error handling VT action action=", log::Tag{"print_slice"}, " err=", log::ErrorValue(e));
}

void invokeCharset(Terminal& t, const action::InvokeCharset& a) noexcept {
    CharsetState& cs = t.screen().charset;
    const auto slot = CharsetSlot(a.slot);
    // A single shift is recorded on its own and leaves gl and gr as they are. Otherwise the slot
    // becomes the lasting choice for GL, or for GR with any other bank.
    if (a.single) cs.single_shift = slot;
    else if (a.bank == action::CharsetBank::GL) cs.gl = slot;
    else cs.gr = slot;
}

}  // namespace

void TerminalStreamHandler::printSlice(std::span<const std::uint32_t> cps) noexcept {
    if (auto r = terminal->printSlice(cps); !r) printFailed(*this, r.error());
}

// A row of the region at a time, so that a repeat that scrolls a region
// between margins (each wrap a screenful of moves) looks at the hold's work
// after every scroll, and pauses there when its owner meters holds.
void TerminalStreamHandler::resumeRepeat() noexcept {
    Terminal& t = *terminal;
    std::array<std::uint32_t, 4096> buf;
    // The margins are inclusive, so left 0 and right 79 give a row of 80. A repeat of 200 is then
    // printed as 80, 80 and 40.
    const std::size_t row = std::max<std::size_t>(t.scrolling_region.right - t.scrolling_region.left + 1u, 1);
    // The buffer is local and is filled again from repeated_char on each call, so a resumed repeat
    // does not depend on what has been printed since.
    std::fill_n(buf.begin(), std::min(row, buf.size()), repeated_char);
    while (repeats_left > 0 && !t.workSpent()) {
        const std::size_t k = std::min({repeats_left, buf.size(), row});
        // Counted off before printing, so that a pause after this chunk resumes with the next one
        // and prints nothing twice.
        repeats_left -= k;
        if (auto r = t.printSlice({buf.data(), k}); !r) {
            repeats_left = 0;
            failed(*this, Tag::print_repeat, r.error());
            return;
        }
        // Unlike the exits that clear repeats_left, this one keeps the remainder for the next
        // resumeRepeat call.
        if (t.work && t.work->pauseDue()) return;
    }
    // A budget spent ends the repeat; its owner stops the stream.
    repeats_left = 0;
}

// The rest of a paused scroll reports its errors under scroll_up, as the action that started it
// did.
void TerminalStreamHandler::resumeScroll() noexcept { check(*this, Tag::scroll_up, terminal->resumeScroll()); }
void TerminalStreamHandler::resumeColumnSwitch() noexcept {
    check(*this, Tag::set_mode, terminal->resumeColumnSwitch());
}
// A resize comes from the host and not from a stream action, so an error is logged without setting
// action_failed.
void TerminalStreamHandler::resumeHostResize() noexcept {
    if (auto r = terminal->resumeHostResize(); !r)
        log::emit(log::Scope::terminal, log::Level::warning, "error during resize err=", log::ErrorValue(r.error()));
}

void TerminalStreamHandler::printAscii(std::span<const std::uint32_t> cps) noexcept {
    if (auto r = terminal->printAscii(cps); !r) printFailed(*this, r.error());
}

void TerminalStreamHandler::semanticPrompt(const PromptMark& mark) noexcept {
    if (auto r = terminal->applyPromptMark(mark); !r) {
        action_failed = true;
        log::emit(log::Scope::stream_terminal, log::Level::warning,
                  "error handling VT action action=", log::Tag{"semantic_prompt"}, " err=", log::ErrorValue(r.error()));
    }
}

// Returns true when the tag was an APC one, even if no command came of it, and false to let vt go
// on to its switch.
bool TerminalStreamHandler::apcAction(const StreamAction& a) noexcept {
    switch (a.tag) {
    case Tag::apc_start: apc.start(); return true;
    case Tag::apc_put: apc.feed(a.byte); return true;
    case Tag::apc_end: {
        auto command = apc.end();
        // A string that yields no command ends here without a reply.
        if (!command) return true;
        if (const auto* other = std::get_if<kitty::OtherApc>(&*command)) {
            // Only a string that ended properly, with ST, is handed on.
            if (a.flag && apc_other) apc_other(ctx, *other);
            return true;
        }
        if (hold_apc) {
            // The slot holds one command, so a held command has to be taken by resumeApc before
            // the next one is stored.
            waiting_apc = std::move(*command);
            return true;
        }
        runApc(*command);
        return true;
    }
    default: return false;
    }
}

void TerminalStreamHandler::runApc(kitty::ApcCommand& command) noexcept {
    // A transmission replacing an image takes the image's placements out first, a share at a
    // time, then runs.
    if (!std::exchange(placements_cleared, false) && terminal->clearsPlacementsFirst(command)) {
        // The flag carries the command through two passes. The first sets it and parks the
        // command; once the deletes are done, resumeApc calls runApc again, where the exchange
        // reads true, clears the flag for the next command and lets this one execute.
        placements_cleared = true;
        waiting_apc = std::move(command);
        return;
    }
    const auto* glyph = std::get_if<kitty::GlyphCommand>(&command);
    const bool changesGlyphs =
        glyph && (glyph->kind == kitty::GlyphCommandKind::register_ || glyph->kind == kitty::GlyphCommandKind::clear);
    // The buffer must live until reply has run, because executeApc is given it to write the answer
    // into and returns only a view.
    kitty::ApcReplyBuffer buf;
    const std::string_view out = terminal->executeApc(command, buf);
    // Owners are told after the command has run, so they look at the updated glyphs. The outcome
    // is not checked: a register or clear command notifies even when it changed nothing.
    if (changesGlyphs && glyphs_changed) glyphs_changed(ctx);
    if (!out.empty()) reply(*this, out);
}

void TerminalStreamHandler::resumeApc() noexcept {
    // The command stays parked while APC commands are held or image deletes are still pending, so
    // calling this early does no harm.
    if (!waiting_apc || hold_apc || deletesLeft()) return;
    kitty::ApcCommand command = std::move(*waiting_apc);
    // The slot is emptied before runApc, which may park the same command in it again; emptying it
    // afterwards would lose that command.
    waiting_apc.reset();
    runApc(command);
}

// Sends the answer of an image command whose work was completed as a separate job; an empty answer
// means nothing is written to the program.
void TerminalStreamHandler::finishImageJob(kitty::ImageJob& job) noexcept {
    kitty::ApcReplyBuffer buf;
    const std::string_view out = terminal->finishImageJob(job, buf);
    if (!out.empty()) reply(*this, out);
}

void TerminalStreamHandler::setAttributes(std::span<const std::uint16_t> params, std::uint32_t separators) noexcept {
    check(*this, Tag::set_attribute, terminal->screen().setAttributes(params, separators));
}

void TerminalStreamHandler::vt(const StreamAction& a) noexcept {
    // The APC actions come last among the tags: one compare passes the rest by.
    static_assert(Tag::apc_put > Tag::apc_start && Tag::apc_end > Tag::apc_start);
    // apcAction returns false for a tag that sorts after apc_start without being an APC one, and
    // such a tag still reaches the switch.
    if (a.tag >= Tag::apc_start && apcAction(a)) return;
    Terminal& t = *terminal;
    switch (a.tag) {
    // Printing and controls.
    case Tag::print: check(*this, a.tag, t.print(a.codepoint)); break;
    case Tag::print_slice: printSlice(a.codepoints); break;
    case Tag::print_repeat: printRepeat(*this, a.count); break;
    case Tag::bell:
        if (bell) bell(ctx);
        break;
    case Tag::backspace: t.cursorLeft(1); break;
    case Tag::horizontal_tab: t.horizontalTab(a.count); break;
    case Tag::horizontal_tab_back: t.horizontalTabBack(a.count); break;
    case Tag::linefeed:
        // The carriage return of linefeed mode follows only if the move down succeeded; after an
        // error the cursor keeps its column.
        if (auto r = t.index(); !r) failed(*this, a.tag, r.error());
        else if (t.modes.is<Mode::linefeed>()) t.carriageReturn();
        break;
    case Tag::carriage_return: t.carriageReturn(); break;
    case Tag::enquiry: answerback(*this); break;
    case Tag::invoke_charset: invokeCharset(t, a.invokeCharset); break;

    // ESC sequences.
    case Tag::configure_charset:
        t.screen().charset.charsets[std::size_t(a.configureCharset.slot)] = Charset(a.configureCharset.charset);
        break;
    case Tag::index: check(*this, a.tag, t.index()); break;
    case Tag::next_line:
        // Same order as for linefeed, but the return to the first column does not depend on a
        // mode.
        if (auto r = t.index(); !r) failed(*this, a.tag, r.error());
        else t.carriageReturn();
        break;
    case Tag::tab_set: t.tabSet(); break;
    case Tag::reverse_index: t.reverseIndex(); break;
    case Tag::save_cursor: t.saveCursor(); break;
    case Tag::restore_cursor: t.restoreCursor(); break;
    case Tag::decaln: check(*this, a.tag, t.fillAlignmentPattern()); break;
    // Setting and resetting share one path that differs only in the final argument, so an effect
    // tied to a mode is handled in a single place.
    case Tag::set_mode: check(*this, a.tag, applyModeSideEffects(Mode(a.mode.number), true)); break;
    case Tag::reset_mode: check(*this, a.tag, applyModeSideEffects(Mode(a.mode.number), false)); break;
    // A byte of 1 selects iso, and any other value selects dec.
    case Tag::protected_mode_on: t.setProtectedMode(a.byte == 1 ? ProtectedMode::iso : ProtectedMode::dec); break;
    case Tag::protected_mode_off: t.setProtectedMode(ProtectedMode::off); break;
    case Tag::device_attributes: reportDeviceAttributes(*this, DeviceAttributeRequest(a.byte)); break;
    case Tag::full_reset: fullReset(*this); break;

    // CSI sequences.
    case Tag::cursor_up: t.cursorUp(a.count); break;
    case Tag::cursor_down: t.cursorDown(a.count); break;
    case Tag::cursor_left: t.cursorLeft(a.count); break;
    case Tag::cursor_right: t.cursorRight(a.count); break;
    case Tag::cursor_col: t.setCursorCol(a.count); break;
    case Tag::cursor_row: t.setCursorRow(a.count); break;
    case Tag::cursor_col_relative: t.cursorColRelative(a.count); break;
    case Tag::cursor_row_relative: t.cursorRowRelative(a.count); break;
    case Tag::cursor_pos: t.setCursorPos(a.cursorPos.row, a.cursorPos.col); break;
    case Tag::tab_clear_current: t.tabClear(); break;
    case Tag::tab_clear_all: t.tabClearAll(); break;
    case Tag::tab_reset: t.tabstops.reset(); break;
    case Tag::erase_display: t.eraseDisplay(EraseDisplay(a.erase.mode), a.erase.selective); break;
    case Tag::erase_line: t.eraseLine(EraseLine(a.erase.mode), a.erase.selective); break;
    case Tag::insert_lines: t.insertLines(a.count); break;
    case Tag::delete_lines: t.deleteLines(a.count); break;
    case Tag::insert_blanks: t.insertBlanks(a.count); break;
    case Tag::delete_chars: t.deleteChars(a.count); break;
    case Tag::erase_chars: t.eraseChars(a.count); break;
    case Tag::scroll_up: check(*this, a.tag, t.scrollUp(a.count)); break;
    case Tag::scroll_down: t.scrollDown(a.count); break;
    case Tag::top_and_bottom_margin: t.setTopAndBottomMargin(a.margins.first, a.margins.second); break;
    case Tag::left_and_right_margin: t.setLeftAndRightMargin(a.margins.first, a.margins.second); break;
    // The same sequence either saves the cursor or resets the side margins, and the terminal
    // decides by whether the left/right margin mode is on.
    case Tag::left_and_right_margin_ambiguous: t.saveCursorOrResetMargins(); break;
    case Tag::save_mode: t.modes.save(Mode(a.mode.number)); break;
    case Tag::restore_mode: restoreMode(Mode(a.mode.number)); break;
    case Tag::request_mode: requestMode(*this, Mode(a.mode.number)); break;
    case Tag::request_mode_unknown: reportUnknownMode(*this, a.mode.number, a.mode.ansi); break;
    case Tag::set_attribute: check(*this, a.tag, t.screen().setAttribute(a.sgr)); break;
    case Tag::device_status: deviceStatusReport(*this, a.count); break;
    case Tag::size_report: reportSize(*this, SizeReportRequest(a.byte)); break;
    case Tag::xtversion: reportXtversion(*this); break;
    case Tag::cursor_style: t.setCursorStyle(CursorStyleRequest(a.byte)); break;
    case Tag::modify_key_format: t.setModifyKeyFormat(ModifyKeyFormat(a.byte)); break;
    case Tag::mouse_shift_escape:
        t.setMouseShiftCapture(a.flag ? MouseShiftCapture::true_ : MouseShiftCapture::false_);
        break;
    case Tag::kitty_keyboard_query: reportKittyKeyboard(*this); break;
    case Tag::kitty_keyboard_push: t.kittyKeyboardPush(std::uint8_t(a.kittyKeyboard.value)); break;
    case Tag::kitty_keyboard_pop: t.kittyKeyboardPop(a.count); break;
    case Tag::kitty_keyboard_set:
        t.kittyKeyboardSet(std::uint8_t(a.kittyKeyboard.value), KittyKeyboardSetMode(a.kittyKeyboard.setMode));
        break;
    case Tag::active_status_display: t.status_display = StatusDisplay(a.byte); break;

    // OSC commands.
    case Tag::window_title: windowTitle(*this, a.text); break;
    case Tag::semantic_prompt:
        // The prompt data is reached through a pointer that is not checked here, so an action with
        // this tag must carry it.
        semanticPrompt(PromptMark{PromptMarkKind(a.semanticPrompt->kind), a.semanticPrompt->options});
        break;
    case Tag::mouse_shape: t.mouse_shape = a.mouseShape; break;
    case Tag::show_desktop_notification:
        if (desktop_notification) desktop_notification(ctx, a.notification.title, a.notification.body);
        break;
    case Tag::start_hyperlink: startHyperlink(*this, a); break;
    case Tag::end_hyperlink: t.screen().endHyperlink(); break;
    case Tag::progress_report:
        if (progress_report) progress_report(ctx, a.progress.state, a.progress.percent);
        break;
    case Tag::clipboard_contents: clipboardContents(a.clipboard.kind, a.clipboard.data, a.clipboard.terminator); break;
    case Tag::report_pwd: reportPwd(a.text); break;
    case Tag::color_operation: colorOperation(*a.colorOperations.operations, a.colorOperations.terminator); break;
    case Tag::kitty_color_report: kittyColorReport(*a.kittyColor); break;
    case Tag::kitty_clipboard:
        kittyClipboard(a.kittyFramed.metadata, a.kittyFramed.payload, a.kittyFramed.terminator);
        break;
    case Tag::kitty_drag_drop:
        kittyDragDrop(a.kittyFramed.metadata, a.kittyFramed.payload, a.kittyFramed.terminator);
        break;

    case Tag::dcs_hook:
        // Hook, put and unhook can each complete a command, so all three test for one and run it
        // at once, reporting an error under their own tag.
        if (auto command = dcs.hook(t.allocator ? t.allocator : std::pmr::get_default_resource(), a.dcsHook))
            check(*this, a.tag, dcsCommand(*command));
        break;
    case Tag::dcs_put:
        if (auto command = dcs.put(a.byte)) check(*this, a.tag, dcsCommand(*command));
        break;
    case Tag::dcs_unhook:
        if (auto command = dcs.unhook()) check(*this, a.tag, dcsCommand(*command));
        break;
    // APC strings: no APC protocols are served here yet.
    case Tag::apc_start:
    case Tag::apc_put:
    case Tag::apc_end: break;
    }
}

}  // namespace quorrel
