#pragma once
// The stream: program output in, handler actions out. Plain text is decoded in
// bulk up to the next ESC and handed over as print_slice runs; only bytes of
// escape sequences go through the Parser, and CSI parameters, OSC payloads and
// APC payloads have tight loops of their own.
// The stream knows its handler only through the StreamHandler concepts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "terminal/parser/CsiScan.h"
#include "terminal/parser/OscCommand.h"
#include "terminal/parser/Parser.h"
#include "terminal/parser/Simd.h"
#include "terminal/parser/StreamAction.h"
#include "terminal/parser/StreamDispatch.h"
#include "terminal/parser/StreamHandler.h"
#include "terminal/parser/StreamLog.h"
#include "terminal/parser/Utf8Decoder.h"
#include "terminal/parser/WordScan.h"

namespace quorrel {

// A copy of the bytes of the sequence still incomplete at the end of the
// processed input. Nothing reads it; it is kept for diagnostics.
struct PendingTracker {
    PendingTracker(std::pmr::memory_resource* alloc, std::size_t maxBytes) : max(maxBytes), bytes(alloc) {}
    std::size_t max;
    std::pmr::vector<std::uint8_t> bytes;
    bool overflow = false;

    void empty() noexcept {
        bytes.clear();
        overflow = false;
    }
};

bool isValidUtf8(std::string_view text) noexcept;

template <StreamHandler Handler>
class Stream {
public:
    static constexpr std::size_t sliceSize = 4096;

    template <class... Args>
    explicit Stream(std::pmr::memory_resource* alloc, Args&&... handlerArgs)
        : handler(std::forward<Args>(handlerArgs)...), parser(alloc) {}

    Handler handler;
    Parser parser;
    // An APC string ended by a control that acts itself (CAN, SUB, a C1 control) is handed on
    // first, with that byte not yet taken: the command may have to run, or its image decode,
    // before the control acts (DECID answers after the command's reply). Fed that byte again,
    // the parser does the rest.
    bool apcEndTaken = false;
    Utf8Decoder utf8;
    std::optional<PendingTracker> pending;

    // Whether the next byte starts afresh: no sequence or character begun.
    bool betweenSequences() const noexcept {
        return parser.state == ParserState::ground && utf8.state == utf8dfa::accept;
    }

    // A whole buffer of program output.
    void nextSlice(std::span<const std::uint8_t> bytes) { (void)nextSliceUntil(bytes, NeverPause{}); }

    // A buffer of program output up to the first action after which `pause()`
    // is true: returns the bytes taken. The rest may follow in a later call
    // (the parser's state carries over as between any two buffers), so a
    // caller can let go of what the actions need in between.
    template <class Pause>
    std::size_t nextSliceUntil(std::span<const std::uint8_t> bytes, Pause&& pause) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t n = std::min(sliceSize, bytes.size() - at);
            const std::size_t used = processSlice(bytes.subspan(at, n), pause);
            at += used;
            if (used < n || pause()) break;
        }
        trackAfter(bytes.first(at));
        return at;
    }

    // The byte-at-a-time path: the same results as nextSlice, without the
    // fast loops.
    void nextBytewise(std::span<const std::uint8_t> bytes) { (void)nextBytewiseUntil(bytes, NeverPause{}); }

    template <class Pause>
    std::size_t nextBytewiseUntil(std::span<const std::uint8_t> bytes, Pause&& pause) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::uint8_t b = bytes[at];
            if (takeApcEndFirst(b)) {
                if (pause()) break;
                continue;
            }
            ++at;
            if (parser.state != ParserState::ground) next(b);
            else utf8Step(b);
            trackAfter({&b, 1});
            if (pause()) break;
        }
        return at;
    }

    // One byte while a sequence is in progress.
    void next(std::uint8_t b) {
        switch (parser.state) {
        case ParserState::escape:
            if (b == '[') {
                parser.state = ParserState::csi_entry;
                return;
            }
            break;
        case ParserState::csi_entry:
            if (csiEntry(b)) return;
            break;
        case ParserState::dcs_passthrough:
            // A handler may take DEL as data, where the string is output.
            if constexpr (requires { handler.dcsTakesDel(); })
                if (b == 0x7F && handler.dcsTakesDel()) {
                    (void)dcsPayload({&b, 1});
                    return;
                }
            break;
        case ParserState::csi_param:
            if (b == 0x18 || b == 0x1A) {
                parser.state = ParserState::ground;
                return;
            }
            if ((b >= 0x10 && b <= 0x17) || b == 0x19 || (b >= 0x1C && b <= 0x1F) || b == 0x7F) return;
            if (b <= 0x0F) {
                execute(b);
                return;
            }
            if (b == ';' || b == ':') {
                parser.param(b);
                return;
            }
            if (b >= '0' && b <= '9') {
                if (parser.paramsCount < Parser::maxParams) parser.param(b);
                return;
            }
            if (b >= 0x40 && b <= 0x7E) {
                csiDispatch(b);
                return;
            }
            break;
        default: break;
        }
        for (const auto& a : parser.next(b)) {
            if (!a) continue;
            // The string's end went before, on its own.
            if (a->tag == ParserAction::Tag::apc_end && std::exchange(apcEndTaken, false)) continue;
            dispatchParserAction(*a);
        }
    }

    // Completes the CSI collected in the parser with `final`.
    void csiDispatch(std::uint8_t final) {
        parser.state = ParserState::ground;
        if (parser.paramsCount >= Parser::maxParams) return;
        parser.storeParamInProgress();
        const CsiCommand cmd = parser.csiCommand(final);
        if (final != 'm' && parser.separators != 0) {
            streamLog::colonSeparators(cmd);
            return;
        }
        routeCsi(cmd);
    }

private:
    struct NeverPause {
        constexpr bool operator()() const noexcept { return false; }
    };

    void vt(StreamAction a) { handler.vt(a); }

    ActionSink sink() noexcept {
        return {this, [](void* self, const StreamAction& a) { static_cast<Stream*>(self)->handler.vt(a); }};
    }

    void execute(std::uint8_t b) {
        if constexpr (ExecutesControls<Handler>) handler.vtExecute(b);
        else dispatchControl(b, sink());
    }

    void routeCsi(const CsiCommand& cmd) {
        if constexpr (DispatchesCsi<Handler>) {
            handler.vtCsiDispatch(cmd);
        } else {
            if constexpr (TakesSgr<Handler>) {
                if (isSgr(cmd)) return handler.setAttributes(cmd.params, cmd.separators);
            }
            StreamAction a(StreamActionTag::cursor_pos);
            if (cursorPosAction(cmd, a)) vt(a);
            else dispatchCsi(cmd, sink());
        }
    }

    void routeEsc(const EscCommand& cmd) {
        if constexpr (DispatchesEsc<Handler>) handler.vtEscDispatch(cmd);
        else dispatchEsc(cmd, sink());
    }

    void enterEscape() {
        parser.state = ParserState::escape;
        parser.clear();
    }

    // Printable, C0, or a UTF-8-encoded C1 (dropped, reported once).
    void handleCodepoint(std::uint32_t cp) {
        if ((cp & ~std::uint32_t(0x9F)) != 0) {
            StreamAction a(StreamActionTag::print);
            a.codepoint = cp;
            vt(a);
        } else if (cp == 0x1B) {
            enterEscape();
        } else if (cp < 0x20) {
            execute(std::uint8_t(cp));
        } else {
            streamLog::ignoringC1(cp);
        }
    }

    void printSlice(std::span<const std::uint32_t> cps) {
        if constexpr (TakesPrintSlices<Handler>) {
            handler.printSlice(cps);
        } else {
            StreamAction a(StreamActionTag::print_slice);
            a.codepoints = cps;
            vt(a);
        }
    }

    // Returns the code points handled: all of them, or fewer when `pause()`
    // is true after a C0 control (whose byte is easily found again).
    template <class Pause>
    std::size_t handleDecoded(const std::uint32_t* cps, std::size_t count, Pause& pause) {
        std::size_t i = 0;
        while (i < count) {
            const std::size_t j = i + simd::indexOfNonPrintable({cps + i, count - i});
            if (j > i) {
                printSlice({cps + i, j - i});
                i = j;
                continue;
            }
            handleCodepoint(cps[i]);
            if (cps[i++] < 0x20 && pause()) break;
        }
        return i;
    }

    // Where decoding stopped after the first `handled` code points, which end
    // in a C0 control: a byte below 0x20 is always a code point of its own,
    // so it is found by counting them.
    static std::size_t bytesOfDecoded(std::span<const std::uint8_t> bytes, const std::uint32_t* cps,
                                      std::size_t handled) noexcept {
        std::size_t controls = 0;
        for (std::size_t k = 0; k < handled; ++k) controls += cps[k] < 0x20;
        std::size_t at = 0;
        for (; at < bytes.size() && controls > 0; ++at) controls -= bytes[at] < 0x20;
        return at;
    }

    void utf8Step(std::uint8_t b) {
        utf8.step(b, [this](std::uint32_t cp) { handleCodepoint(cp); });
    }

    bool csiEntry(std::uint8_t b) {
        if (b == ';') {
            parser.params[0] = 0;
            parser.paramsCount = 1;
        } else if (b >= '0' && b <= '9') {
            parser.paramAcc = std::uint16_t(b - '0');
            parser.paramInProgress = true;
        } else if (b >= 0x3C && b <= 0x3F) {
            parser.collect(b);
        } else if (b >= 0x40 && b <= 0x7E) {
            csiDispatch(b);
            return true;
        } else {
            return false;
        }
        parser.state = ParserState::csi_param;
        return true;
    }

    void oscDispatch(const OscCommand& cmd) {
        std::visit([&](const auto& c) { oscAction(c); }, cmd);
    }

    void oscAction(const osc::Invalid&) { streamLog::invalidOscShouldNeverHappen(); }
    void oscAction(const osc::WindowTitle& c) {
        if (!isValidUtf8(c.title)) {
            streamLog::invalidTitle();
            return;
        }
        StreamAction a(StreamActionTag::window_title);
        a.text = c.title;
        vt(a);
    }
    void oscAction(const osc::WindowIcon& c) { streamLog::changeIconIgnored(c.icon); }
    void oscAction(const osc::SemanticPrompt& c) {
        StreamAction a(StreamActionTag::semantic_prompt);
        a.semanticPrompt = &c;
        vt(a);
    }
    void oscAction(const osc::ClipboardContents& c) {
        StreamAction a(StreamActionTag::clipboard_contents);
        a.clipboard = {c.kind, c.data, c.terminator};
        vt(a);
    }
    void oscAction(const osc::ReportPwd& c) {
        StreamAction a(StreamActionTag::report_pwd);
        a.text = c.value;
        vt(a);
    }
    void oscAction(const osc::MouseShapeName& c) {
        const auto shape = mouseShapeFromName(c.value);
        if (!shape) {
            streamLog::unknownCursorShape(c.value);
            return;
        }
        StreamAction a(StreamActionTag::mouse_shape);
        a.mouseShape = *shape;
        vt(a);
    }
    void oscAction(const osc::ColorOperationCommand& c) {
        StreamAction a(StreamActionTag::color_operation);
        a.colorOperations = {&c.operations, c.source, c.terminator};
        vt(a);
    }
    void oscAction(const osc::KittyColor& c) {
        StreamAction a(StreamActionTag::kitty_color_report);
        a.kittyColor = &c;
        vt(a);
    }
    void oscAction(const osc::DesktopNotification& c) {
        StreamAction a(StreamActionTag::show_desktop_notification);
        a.notification = {c.title, c.body};
        vt(a);
    }
    void oscAction(const osc::HyperlinkStart& c) {
        StreamAction a(StreamActionTag::start_hyperlink);
        a.hyperlink = {c.id, c.uri};
        vt(a);
    }
    void oscAction(const osc::HyperlinkEnd&) { vt(StreamAction(StreamActionTag::end_hyperlink)); }
    void oscAction(const osc::ConemuProgress& c) {
        StreamAction a(StreamActionTag::progress_report);
        a.progress = {c.state, c.progress};
        vt(a);
    }
    void oscAction(const osc::KittyClipboard& c) {
        StreamAction a(StreamActionTag::kitty_clipboard);
        a.kittyFramed = {c.metadata, c.payload, c.terminator};
        vt(a);
    }
    void oscAction(const osc::KittyDragDrop& c) {
        if constexpr (AcceptsKittyDragDrop<Handler>) {
            StreamAction a(StreamActionTag::kitty_drag_drop);
            a.kittyFramed = {c.metadata, c.payload, c.terminator};
            vt(a);
        } else {
            (void)c;
        }
    }
    // ConEmu forms other than progress, text sizing, context signals and kitty
    // notifications are accepted and dropped.
    template <class Other>
    void oscAction(const Other&) {}

    void dispatchParserAction(const ParserAction& a) {
        switch (a.tag) {
        case ParserAction::Tag::print: handleCodepoint(a.value); break;
        case ParserAction::Tag::execute: execute(std::uint8_t(a.value)); break;
        case ParserAction::Tag::csi_dispatch: routeCsi(a.csi); break;
        case ParserAction::Tag::esc_dispatch: routeEsc(a.esc); break;
        case ParserAction::Tag::osc_dispatch: oscDispatch(*a.osc); break;
        case ParserAction::Tag::dcs_hook: {
            StreamAction s(StreamActionTag::dcs_hook);
            s.dcsHook = a.dcs;
            vt(s);
            break;
        }
        case ParserAction::Tag::dcs_put: {
            StreamAction s(StreamActionTag::dcs_put);
            s.byte = std::uint8_t(a.value);
            vt(s);
            break;
        }
        case ParserAction::Tag::dcs_unhook: vt(StreamAction(StreamActionTag::dcs_unhook)); break;
        case ParserAction::Tag::apc_start:
            apcEndTaken = false;
            vt(StreamAction(StreamActionTag::apc_start));
            break;
        case ParserAction::Tag::apc_put: {
            StreamAction s(StreamActionTag::apc_put);
            s.byte = std::uint8_t(a.value);
            vt(s);
            break;
        }
        case ParserAction::Tag::apc_end: apcEnd(a.value == 0x1B || a.value == 0x9C); break;
        }
    }

    // Hands on the end of an APC string that `b` ends and then acts on its own, leaving `b`
    // to be fed; whether it did.
    bool takeApcEndFirst(std::uint8_t b) {
        if (parser.state != ParserState::sos_pm_apc_string || apcEndTaken) return false;
        const Transition t = parserTable[std::size_t(b) * parserStateCount + std::size_t(parser.state)];
        if (ParserState(t.state & 0x0F) == parser.state ||
            TransitionAction(t.action & 0x0F) != TransitionAction::execute)
            return false;
        apcEndTaken = true;
        apcEnd(false);
        return true;
    }

    void apcEnd(bool endedBySt) {
        StreamAction s(StreamActionTag::apc_end);
        s.flag = endedBySt;
        vt(s);
    }

    void apcPayload(std::span<const std::uint8_t> run) {
        if (run.empty()) return;
        if constexpr (TakesApcSlices<Handler>) {
            handler.apcPutSlice(run);
        } else {
            for (std::uint8_t b : run) {
                StreamAction s(StreamActionTag::apc_put);
                s.byte = b;
                vt(s);
            }
        }
    }

    // The bytes of the run taken: fewer when one of them completed a command.
    std::size_t dcsPayload(std::span<const std::uint8_t> run) {
        if (run.empty()) return 0;
        if constexpr (TakesDcsSlices<Handler>) {
            return handler.dcsPutSlice(run);
        } else {
            for (std::uint8_t b : run) {
                StreamAction s(StreamActionTag::dcs_put);
                s.byte = b;
                vt(s);
            }
            return run.size();
        }
    }

    // Returns the bytes taken: all of them unless `pause()` became true.
    template <class Pause>
    std::size_t processSlice(std::span<const std::uint8_t> s, Pause& pause) {
        const std::size_t n = s.size();
        std::size_t pos = 0;
        // Finish a character begun in an earlier slice or call.
        while (utf8.state != utf8dfa::accept && pos < n) utf8Step(s[pos++]);

        std::array<std::uint32_t, sliceSize> decoded;
        while (pos < n) {
            switch (parser.state) {
            case ParserState::ground: pos = ground(s, pos, decoded.data(), pause); break;
            case ParserState::escape: {
                const std::uint8_t b = s[pos++];
                if (b == '[') parser.state = ParserState::csi_entry;
                else next(b);
                break;
            }
            case ParserState::csi_entry: {
                const std::uint8_t b = s[pos++];
                if (!csiEntry(b)) next(b);
                break;
            }
            case ParserState::csi_param: {
                // Parameters with the accumulator held locally.
                std::uint16_t acc = parser.paramAcc;
                bool inProgress = parser.paramInProgress;
                while (pos < n) {
                    const std::uint8_t b = s[pos];
                    if (b >= '0' && b <= '9') {
                        if (parser.paramsCount < Parser::maxParams) {
                            acc = accumulateParam(acc, std::uint8_t(b - '0'));
                            inProgress = true;
                        }
                        ++pos;
                    } else if (b == ';' || b == ':') {
                        if (parser.paramsCount < Parser::maxParams) {
                            parser.params[parser.paramsCount] = acc;
                            if (b == ':') parser.separators |= std::uint32_t(1) << parser.paramsCount;
                            ++parser.paramsCount;
                            acc = 0;
                            inProgress = false;
                        }
                        ++pos;
                    } else {
                        break;
                    }
                }
                parser.paramAcc = acc;
                parser.paramInProgress = inProgress;
                if (pos < n) {
                    const std::uint8_t b = s[pos++];
                    if (b >= 0x40 && b <= 0x7E) csiDispatch(b);
                    else next(b);
                }
                break;
            }
            case ParserState::osc_string: {
                const auto rest = s.subspan(pos);
                const std::size_t run = simd::indexOfControl(rest);
                parser.osc.nextSlice(rest.first(run));
                pos += run;
                if (pos < n) {
                    const std::uint8_t b = s[pos++];
                    if (b == 0x07 || b == 0x1B) {
                        const OscCommand* cmd = parser.osc.end(b);
                        if (b == 0x07) parser.state = ParserState::ground;
                        else enterEscape();
                        if (cmd) oscDispatch(*cmd);
                    } else {
                        next(b);
                    }
                }
                break;
            }
            case ParserState::sos_pm_apc_string: {
                const auto rest = s.subspan(pos);
                const std::size_t run = simd::indexOfApcStop(rest);
                apcPayload(rest.first(run));
                pos += run;
                if (pos < n) {
                    if (takeApcEndFirst(s[pos])) break;
                    const std::uint8_t b = s[pos++];
                    if (b == 0x1B) {
                        enterEscape();
                        apcEnd(true);
                    } else if (b == 0x9C) {
                        parser.state = ParserState::ground;
                        apcEnd(true);
                    } else {
                        next(b);
                    }
                }
                break;
            }
            case ParserState::dcs_passthrough:
            case ParserState::dcs_ignore: {
                // Data up to the byte that ends it (or DEL, which the parser drops).
                const auto rest = s.subspan(pos);
                const std::size_t run = simd::indexOfDcsStop(rest);
                const std::size_t taken = parser.state == ParserState::dcs_ignore ? run : dcsPayload(rest.first(run));
                pos += taken;
                if (taken == run && pos < n) next(s[pos++]);
                break;
            }
            default: next(s[pos++]); break;
            }
            if (pause()) return pos;
        }
        return n;
    }

    // Text and common CSIs from `pos` on while the parser stays in ground;
    // returns where it stopped.
    template <class Pause>
    std::size_t ground(std::span<const std::uint8_t> s, std::size_t pos, std::uint32_t* decoded, Pause& pause) {
        const std::size_t n = s.size();
        while (pos < n && parser.state == ParserState::ground) {
            if (s[pos] == 0x1B) {
                if (const std::size_t used = csiAtOnce(s.subspan(pos))) {
                    pos += used;
                    if (pause()) return pos;
                    continue;
                }
                enterEscape();
                return pos + 1;
            }
            if (const std::size_t used = shortText(s.subspan(pos), decoded)) {
                pos += used;
                if (pause()) return pos;
                continue;
            }
            std::size_t count = 0;
            const std::size_t from = pos;
            pos += quorrel_simd_decode_utf8_until_control_seq(s.data() + pos, n - pos, decoded, &count);
            if (const std::size_t handled = handleDecoded(decoded, count, pause); handled < count)
                return from + bytesOfDecoded(s.subspan(from), decoded, handled);
            // What is left is either ESC or an incomplete character at the
            // very end; its bytes wait in the scalar decoder.
            if (pos < n && s[pos] != 0x1B)
                while (pos < n) utf8Step(s[pos++]);
            if (pause()) return pos;
        }
        return pos;
    }

    // The common CSI, `ESC [` then digits, ';' and ':' and a final byte,
    // collected and dispatched in one pass when it lies wholly in `bytes`
    // (which start at the ESC). Returns the bytes taken, or 0 for any other
    // form, which the state machine then takes byte by byte.
    std::size_t csiAtOnce(std::span<const std::uint8_t> bytes) {
        if (bytes.size() < 3 || bytes[1] != '[' || bytes[2] == ':') return 0;
        csi_scan::Parameters p;
        const std::size_t final = csiParameters(bytes, p);
        if (final == 0) return 0;
        const std::uint8_t b = bytes[final];
        if (b < 0x40 || b > 0x7E) return 0;
        if constexpr (TakesSgr<Handler> && !DispatchesCsi<Handler>) {
            // Straight to the handler: the parser's fields need no filling,
            // as the next sequence starts from a cleared parser.
            if (b == 'm') {
                parser.params[p.count] = p.last;
                handler.setAttributes({parser.params.data(), p.count + std::size_t(p.lastPresent)}, p.separators);
                return final + 1;
            }
        }
        if (cursorPosAtOnce(b, p.count, p.separators, p.last)) return final + 1;
        parser.clear();
        parser.paramsCount = p.count;
        parser.paramAcc = p.last;
        parser.paramInProgress = p.lastPresent;
        parser.separators = p.separators;
        csiDispatch(b);
        return final + 1;
    }

    // The parameters of the CSI at the start of `bytes`, those ended by a
    // separator into parser.params and the rest into `p`. Returns the index
    // of the first byte after them, or 0 when the sequence is not wholly in
    // `bytes` or has too many parameters (the state machine's to drop).
    std::size_t csiParameters(std::span<const std::uint8_t> bytes, csi_scan::Parameters& p) {
        if constexpr (csi_scan::available) {
            // A sequence that ends within its first eight bytes (a cursor
            // move) is quicker a number at a time.
            if (bytes.size() >= 2 + csi_scan::readable &&
                word_scan::leadingParameterBytes(word_scan::load(bytes.data() + 2)) == 8) {
                const std::size_t final =
                    csi_scan::parameters(bytes.data() + 2, parser.params.data(), Parser::maxParams - 1, p);
                if (final < csi_scan::window) return 2 + final;
            }
        }
        std::size_t i = 2;
        p = {};
        while (true) {
            const Number num = leadingNumber(bytes.subspan(i));
            i += num.length;
            if (i >= bytes.size()) return 0;
            const std::uint8_t b = bytes[i];
            if (b != ';' && b != ':') {
                p.last = num.value;
                p.lastPresent = num.length != 0;
                return i;
            }
            ++i;
            if (p.count + 1u >= Parser::maxParams) return 0;
            if (b == ':') p.separators |= std::uint32_t(1) << p.count;
            parser.params[p.count++] = num.value;
        }
    }

    struct Number {
        std::uint16_t value = 0;
        std::size_t length = 0;
    };

    // The cursor move of cursor-addressed output, handed straight to a
    // handler that takes it: CUP with at most two plain parameters, the first
    // already in parser.params when `count` is 1.
    bool cursorPosAtOnce(std::uint8_t final, std::uint8_t count, std::uint32_t separators, std::uint16_t last) {
        if constexpr (TakesCursorPos<Handler>) {
            if ((final != 'H' && final != 'f') || separators != 0 || count > 1) return false;
            if (count == 0) handler.cursorPos(last, 0);
            else handler.cursorPos(parser.params[0], last);
            return true;
        } else {
            (void) final, (void)count, (void)separators, (void)last;
            return false;
        }
    }

    // The decimal number at the start of `bytes` (length 0 when there is
    // none), saturated like accumulateParam; one that reaches the end of
    // `bytes` ends there.
    static Number leadingNumber(std::span<const std::uint8_t> bytes) noexcept {
        if constexpr (word_scan::available) {
            if (bytes.size() >= 8) {
                const std::uint64_t w = word_scan::load(bytes.data());
                const std::size_t n = word_scan::leadingDigits(w);
                if (n == 0) return {};
                if (n < 8) return {std::uint16_t(std::min<std::uint32_t>(word_scan::digitsValue(w, n), 65535)), n};
            }
        }
        Number num;
        for (; num.length < bytes.size(); ++num.length) {
            const auto digit = std::uint8_t(bytes[num.length] - '0');
            if (digit > 9) break;
            num.value = accumulateParam(num.value, digit);
        }
        return num;
    }

    // A short run of printable ASCII that ends at a control or ESC (the text
    // after a cursor move), handed over without the vector decoder. Returns
    // the bytes taken, or 0 when the run is long or meets other bytes, which
    // the decoder then takes.
    std::size_t shortText(std::span<const std::uint8_t> bytes, std::uint32_t* out) {
        const std::size_t i = printableRun(bytes, out);
        if (i == 0) return 0;
        if (i < bytes.size() && (i == shortRun || bytes[i] >= 0x20)) return 0;
        if constexpr (TakesAsciiSlices<Handler>) handler.printAscii({out, i});
        else printSlice({out, i});
        return i;
    }

    static constexpr std::size_t shortRun = 16;

    // How many leading bytes, at most shortRun, are printable ASCII; they are
    // copied to `out` as code points (and perhaps a few bytes after them).
    static std::size_t printableRun(std::span<const std::uint8_t> bytes, std::uint32_t* out) noexcept {
        if constexpr (word_scan::available) {
            if (bytes.size() >= shortRun) {
                // Through a local copy: `out` could alias the input for all
                // the compiler knows, which spoils the widening.
                std::array<std::uint8_t, shortRun> run;
                std::memcpy(run.data(), bytes.data(), shortRun);
                for (std::size_t k = 0; k < shortRun; ++k) out[k] = run[k];
                const std::size_t first = word_scan::leadingPrintable(word_scan::load(bytes.data()));
                if (first < 8) return first;
                return 8 + word_scan::leadingPrintable(word_scan::load(bytes.data() + 8));
            }
        }
        const std::size_t n = std::min(bytes.size(), shortRun);
        std::size_t i = 0;
        for (; i < n && bytes[i] >= 0x20 && bytes[i] < 0x7F; ++i) out[i] = bytes[i];
        return i;
    }

    void trackAfter(std::span<const std::uint8_t> bytes) {
        if (!pending) return;
        const bool inGround = parser.state == ParserState::ground;
        if (inGround && utf8.state == utf8dfa::accept) pending->empty();
        else trackPending(inGround, bytes);
    }

    void trackPending(bool inGround, std::span<const std::uint8_t> bytes) {
        PendingTracker& t = *pending;
        std::optional<std::size_t> start;
        if (inGround) {
            for (std::size_t k = bytes.size(); k > 0 && bytes.size() - k < 3; --k)
                if (bytes[k - 1] >= 0xC0) {
                    start = k - 1;
                    break;
                }
        } else {
            start = simd::lastIndexOfEsc(bytes);
        }
        try {
            if (start) {
                t.bytes.clear();
                if (bytes.size() - *start > t.max) {
                    t.overflow = true;
                    return;
                }
                t.bytes.assign(bytes.begin() + std::ptrdiff_t(*start), bytes.end());
                t.overflow = false;
                return;
            }
            if (t.overflow) return;
            const std::size_t room = t.max > t.bytes.size() ? t.max - t.bytes.size() : 0;
            if (room >= bytes.size()) {
                t.bytes.insert(t.bytes.end(), bytes.begin(), bytes.end());
            } else {
                t.overflow = true;
                t.bytes.clear();
            }
        } catch (const std::bad_alloc&) {
            t.bytes.clear();
            t.overflow = true;
        }
    }
};

}  // namespace quorrel
