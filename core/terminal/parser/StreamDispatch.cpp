/*
 * Translates control bytes, ESC sequences and CSI sequences, already split up by the parser, into
 * StreamActions passed to the sink. dispatchCsi wraps the command in Csi and hands it to a helper
 * that checks intermediates and parameters before building an action. Input that fails a check is
 * logged and dropped, so the sink does not see it. An 8-bit control is rewritten as its ESC form
 * and joins the ESC path. No terminal state is kept here, so a choice that depends on the current
 * modes is left to the handler.
 */
#include "terminal/parser/StreamDispatch.h"

#include <string_view>

#include "os/Log.h"
#include "os/LogSites.h"
#include "terminal/Mode.h"
#include "terminal/parser/Reports.h"
#include "terminal/parser/Sgr.h"

namespace quorrel {

namespace {

using Tag = StreamActionTag;

// ---------------------------------------------------------------------------
// Log argument forms

// The intermediate bytes as text.
std::string_view text(std::span<const std::uint8_t> bytes) noexcept {
    // The size is passed explicitly because the bytes carry no terminating NUL. The view borrows
    // them, so it must not outlive the command.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// "{ 40, 40 }": bytes as a list of decimal numbers.
struct ByteList {
    std::span<const std::uint8_t> bytes;
};
// An empty list prints as "{  }" with two spaces, which happens when a charset designation arrives
// with no intermediate.
void logFormat(log::Writer& w, const ByteList& l) noexcept {
    w.write("{ ");
    for (std::size_t i = 0; i < l.bytes.size(); ++i) {
        if (i) w.write(", ");
        log::formatUnsigned(w, l.bytes[i]);
    }
    w.write(" }");
}

template <class... Pieces>
void warn(const Pieces&... pieces) noexcept {
    log::emit(log::Scope::stream, log::Level::warning, pieces...);
}

// Stays silent when claimOnce refuses the key. Callers pass the value that varies, such as a mode
// number or a final byte, so that a program repeating an unsupported request does not flood the
// log.
template <class... Pieces>
void warnOnce(std::uint32_t key, const Pieces&... pieces) noexcept {
    if (log::claimOnce(key)) warn(pieces...);
}

// ---------------------------------------------------------------------------
// Building actions

void emit(ActionSink sink, Tag t) { sink(StreamAction(t)); }

// Like the other emit helpers, this trusts the caller to pair the tag with the right union member:
// count here, byte and mode in the next two.
void emitCount(ActionSink sink, Tag t, std::uint16_t n) {
    StreamAction a(t);
    a.count = n;
    sink(a);
}

void emitByte(ActionSink sink, Tag t, std::uint8_t b) {
    StreamAction a(t);
    a.byte = b;
    sink(a);
}

void emitMode(ActionSink sink, Tag t, std::uint16_t number, bool ansi) {
    StreamAction a(t);
    a.mode = {number, ansi};
    sink(a);
}

void invokeCharset(ActionSink sink, action::CharsetBank bank, action::CharsetSlot slot, bool single) {
    StreamAction a(Tag::invoke_charset);
    a.invokeCharset = {bank, slot, single};
    sink(a);
}

// ---------------------------------------------------------------------------
// CSI helpers

struct Csi {
    // Held by reference, so a Csi is only good while the command it wraps is alive; dispatchCsi
    // keeps it on the stack for one call.
    const CsiCommand& cmd;
    std::size_t n() const noexcept { return cmd.params.size(); }
    // There is no range check, so callers have to compare n() with the index first. That is why
    // the conditions below test n() to the left of p().
    std::uint16_t p(std::size_t i) const noexcept { return cmd.params[i]; }
    std::span<const std::uint8_t> ints() const noexcept { return cmd.intermediates; }
    bool noInts() const noexcept { return cmd.intermediates.empty(); }
    // True only for exactly one intermediate, so a sequence with ? and $ together matches neither
    // onlyInt('?') nor onlyInt('$').
    bool onlyInt(std::uint8_t b) const noexcept { return cmd.intermediates.size() == 1 && cmd.intermediates[0] == b; }
};

// The families whose every form rejects intermediates: the name of the
// message's final ("ignoring unimplemented CSI A with intermediates: ").
char intermediatesGroup(std::uint8_t final) noexcept {
    // Finals that dispatchCsi handles as aliases are logged under their main letter: CSI ? k is
    // reported as CSI A, because k and A both mean cursor up there. A final without an alias keeps
    // its own letter.
    switch (final) {
    case 'k': return 'A';
    case 'j': return 'D';
    case '`': return 'G';
    case 'f': return 'H';
    default: return char(final);
    }
}

void rejectIntermediates(const Csi& c) noexcept {
    const char name[] = {intermediatesGroup(c.cmd.final), '\0'};
    // The view length of 1 leaves the NUL out of the message.
    warn("ignoring unimplemented CSI ", std::string_view(name, 1), " with intermediates: ", text(c.ints()));
}

// Rows that take one count (0-1 parameters) and produce one action.
struct CountRow {
    Tag tag;
    // Printed directly in front of the command, so the text has to bring its own ": " at the end.
    std::string_view invalid;
    // Set for CSI E and CSI F, which move by lines and then return to the first column.
    bool thenCarriageReturn = false;
    bool zeroIsOne = false;  // ICH: an explicit 0 counts as 1
};

void countRow(const Csi& c, ActionSink sink, const CountRow& row) {
    if (c.n() > 1) {
        warn(row.invalid, c.cmd);
        return;
    }
    // Only a missing parameter becomes 1. An explicit 0 is passed on, so CSI A emits cursor_up 1
    // but CSI 0 A emits cursor_up 0, and the handler must cope with a zero count.
    std::uint16_t v = c.n() == 0 ? 1 : c.p(0);
    if (row.zeroIsOne && v == 0) v = 1;
    emitCount(sink, row.tag, v);
    // The sink gets two separate actions, movement first: CSI 3 E gives cursor_down 3, then
    // carriage_return.
    if (row.thenCarriageReturn) emit(sink, Tag::carriage_return);
}

void cursorPos(const Csi& c, ActionSink sink) {
    StreamAction a(Tag::cursor_pos);
    // cursorPosAction both validates the command and fills in the action, so the action may be
    // sent only after it returns true.
    if (!cursorPosAction(c.cmd, a)) {
        warn("invalid CUP command: ", c.cmd);
        return;
    }
    sink(a);
}

void erase(const Csi& c, ActionSink sink, bool display) {
    const std::string_view invalid = display ? "invalid erase display command: " : "invalid erase line command: ";
    // Either no intermediate or a lone ? gets through. The later test for selective erase relies
    // on this, since any intermediate left at that point must be the ?.
    if (!(c.noInts() || c.onlyInt('?')) || c.n() > 1) {
        warn(invalid, c.cmd);
        return;
    }
    const std::uint16_t mode = c.n() == 0 ? 0 : c.p(0);
    // 22 is accepted for the display only; CSI 22 K is rejected as an invalid line erase.
    const bool valid = display ? (mode <= 3 || mode == 22) : mode <= 2;
    if (!valid) {
        warn(invalid, c.cmd);
        return;
    }
    StreamAction a(display ? Tag::erase_display : Tag::erase_line);
    // The mode is at most 22 by now, so the narrowing to uint8_t loses nothing. CSI ? 22 J becomes
    // {22, true}.
    a.erase = {std::uint8_t(mode), !c.noInts()};
    sink(a);
}

void tabulationControl(const Csi& c, ActionSink sink) {
    if (c.ints().size() >= 2) {
        warn("ignoring unimplemented CSI W with intermediates: ", text(c.ints()));
        return;
    }
    // With a single intermediate the one accepted form is CSI ? 5 W. Without the ?, the same 5
    // clears all tab stops instead of resetting them, so the two cases must stay apart.
    if (c.ints().size() == 1) {
        if (c.onlyInt('?') && c.n() == 1 && c.p(0) == 5) emit(sink, Tag::tab_reset);
        else warn("invalid cursor tabulation control: ", c.cmd);
        return;
    }
    if (c.n() > 1) {
        warn("invalid cursor tabulation control: ", c.cmd);
        return;
    }
    // A missing parameter counts as 0, so CSI W sets a tab stop just as CSI 0 W does.
    switch (c.n() == 0 ? 0 : c.p(0)) {
    case 0: emit(sink, Tag::tab_set); break;
    case 2: emit(sink, Tag::tab_clear_current); break;
    case 5: emit(sink, Tag::tab_clear_all); break;
    default: warn("invalid cursor tabulation control: ", c.cmd); break;
    }
}

void tabClear(const Csi& c, ActionSink sink) {
    if (!c.noInts()) {
        rejectIntermediates(c);
        return;
    }
    // Exactly one parameter is required here, unlike the count commands, so there is no default to
    // fill in.
    if (c.n() != 1) {
        warn("invalid tab clear command: ", c.cmd);
        return;
    }
    const std::uint16_t v = c.p(0);
    // Both kinds of bad value are dropped but logged differently: 256 as a plain number under
    // "invalid", 4 as an unnamed enum value under "unknown".
    if (v > 255) {
        warn("invalid tab clear mode: ", v);
    } else if (v == 0) {
        emit(sink, Tag::tab_clear_current);
    } else if (v == 3) {
        emit(sink, Tag::tab_clear_all);
    } else {
        warn("unknown tab clear mode: ", log::UnnamedEnum{v});
    }
}

void deviceAttributes(const Csi& c, ActionSink sink) {
    DeviceAttributeRequest req;
    // The intermediate alone selects the report. Parameters are not checked, so CSI c and CSI 0 c
    // give the same primary request.
    if (c.noInts()) req = DeviceAttributeRequest::primary;
    else if (c.onlyInt('>')) req = DeviceAttributeRequest::secondary;
    else if (c.onlyInt('=')) req = DeviceAttributeRequest::tertiary;
    else {
        // The key is the first parameter, or 0 when there is none to read.
        warnOnce(c.n() ? c.p(0) : 0, "invalid device attributes command: ", c.cmd);
        return;
    }
    emitByte(sink, Tag::device_attributes, std::uint8_t(req));
}

void setResetMode(const Csi& c, ActionSink sink, bool set) {
    const bool ansi = c.noInts();
    if (!ansi && !c.onlyInt('?')) {
        warn("invalid set mode command: ", c.cmd);
        return;
    }
    // Each parameter becomes its own action, in the order sent. An unknown number is logged and
    // skipped while the ones after it still apply, and an empty list emits nothing.
    for (std::uint16_t v : c.cmd.params) {
        // The ansi flag has to reach the lookup, since the same number names different modes with
        // and without the ?.
        const auto mode = modeFromInt(v, ansi);
        if (!mode) {
            warnOnce(v, "unimplemented mode: ", v);
            continue;
        }
        emitMode(sink, set ? Tag::set_mode : Tag::reset_mode, std::uint16_t(*mode), ansi);
    }
}

void saveRestoreModes(const Csi& c, ActionSink sink, bool save) {
    for (std::uint16_t v : c.cmd.params) {
        // Both callers have already matched a lone ?, so the lookup and the action are fixed to
        // DEC private modes.
        const auto mode = modeFromInt(v, false);
        if (!mode) {
            warn(save ? "unimplemented save mode: " : "unimplemented restore mode: ", v);
            continue;
        }
        emitMode(sink, save ? Tag::save_mode : Tag::restore_mode, std::uint16_t(*mode), false);
    }
}

void modifyKeyFormat(ActionSink sink, ModifyKeyFormat f) { emitByte(sink, Tag::modify_key_format, std::uint8_t(f)); }

void sgrOrModifyKeys(const Csi& c, ActionSink sink) {
    if (c.noInts()) {
        // Separators go in along with the values because SGR gives colons a meaning of their own:
        // 4:3 is one styled underline, 4;3 is underline followed by italic.
        SgrParser parser(c.cmd.params, c.cmd.separators);
        // Reads one attribute ahead so that each action can say whether another follows. For CSI 1
        // ; 4 m, bold goes out with more = true and underline with more = false.
        for (auto attr = parser.next(); attr;) {
            auto following = parser.next();
            StreamAction a(Tag::set_attribute);
            a.sgr = *attr;
            // Must come after the copy above, which overwrites the whole sgr member including
            // more.
            a.sgr.more = following.has_value();
            sink(a);
            attr = following;
        }
        return;
    }
    if (c.ints().size() >= 2) {
        warn("ignoring unimplemented CSI m with intermediates: ", text(c.ints()));
        return;
    }
    if (!c.onlyInt('>')) {
        // Indexing [0] is valid because the empty case and the case of two or more have already
        // returned.
        warnOnce(c.ints()[0], "unknown CSI m with intermediate: ", c.ints()[0]);
        return;
    }
    // XTMODKEYS
    if (c.n() == 0) {
        modifyKeyFormat(sink, ModifyKeyFormat::legacy);
        return;
    }
    ModifyKeyFormat f;
    switch (c.p(0)) {
    case 0: f = ModifyKeyFormat::legacy; break;
    case 1: f = ModifyKeyFormat::cursor_keys; break;
    case 2: f = ModifyKeyFormat::function_keys; break;
    case 4: f = ModifyKeyFormat::other_keys_none; break;
    default: warn("invalid setModifyKeyFormat: ", c.cmd); return;
    }
    // One optional second parameter is tolerated for each format, but it changes the outcome only
    // for format 4.
    if (c.n() > 2) {
        warn("invalid setModifyKeyFormat: ", c.cmd);
        return;
    }
    // CSI > 4 ; 2 m selects other_keys_numeric; CSI > 4 m and CSI > 4 ; 1 m stay at
    // other_keys_none.
    if (f == ModifyKeyFormat::other_keys_none && c.n() == 2 && c.p(1) == 2) f = ModifyKeyFormat::other_keys_numeric;
    modifyKeyFormat(sink, f);
}

void deviceStatusReport(const Csi& c, ActionSink sink) {
    if (c.noInts()) {
        if (c.n() == 1 && (c.p(0) == 5 || c.p(0) == 6)) emitCount(sink, Tag::device_status, c.p(0));
        else warn("invalid device status report command: ", c.cmd);
        return;
    }
    // Only the first byte is tested here, so ? followed by further intermediates also enters this
    // branch and is turned down by the size check.
    if (c.ints()[0] == '?') {
        if (c.n() != 1 || c.ints().size() > 1 || (c.p(0) != 996 && c.p(0) != 998)) {
            warn("invalid device status report command: ", c.cmd);
            return;
        }
        // Bit 15 keeps the ? requests apart from the plain ones in a single uint16_t. 996 and 998
        // both fit below that bit, so a handler can mask it off to get the number back.
        emitCount(sink, Tag::device_status, std::uint16_t(0x8000 | c.p(0)));
        return;
    }
    if (c.ints().size() >= 2) {
        warn("ignoring unimplemented CSI n with intermediates: ", text(c.ints()));
    } else if (!c.onlyInt('>')) {
        warn("unknown CSI n with intermediate: ", c.ints()[0]);
    } else {
        // CSI > n resets the key format whatever parameters it carries; none of them are looked
        // at.
        modifyKeyFormat(sink, ModifyKeyFormat::legacy);
    }
}

void requestMode(const Csi& c, ActionSink sink) {
    const auto ints = c.ints();
    // The $ is required in both forms, and the DEC form needs the ? in front of it, in that order.
    // A CSI p with no intermediate at all is logged as unimplemented.
    const bool ansi = ints.size() == 1 && ints[0] == '$';
    const bool dec = ints.size() == 2 && ints[0] == '?' && ints[1] == '$';
    if (!ansi && !dec) {
        warn("ignoring unimplemented CSI p with intermediates: ", text(ints));
        return;
    }
    if (c.n() != 1) {
        warn("invalid DECRQM command: ", c.cmd);
        return;
    }
    // An unknown mode is not dropped as it is for set and reset: it is emitted with the raw number
    // and namespace, so the handler learns which mode was asked for.
    if (const auto mode = modeFromInt(c.p(0), ansi)) emitMode(sink, Tag::request_mode, std::uint16_t(*mode), ansi);
    else emitMode(sink, Tag::request_mode_unknown, c.p(0), ansi);
}

// CSI SP q (DECSCUSR), CSI " q (DECSCA) and CSI > q (XTVERSION).
void cursorStyleProtectionOrVersion(const Csi& c, ActionSink sink) {
    // Rejects zero as well as two or more intermediates, which makes the [0] in the switch valid.
    if (c.ints().size() != 1) {
        warn("ignoring unimplemented CSI q with intermediates: ", text(c.ints()));
        return;
    }
    switch (c.ints()[0]) {
    case ' ': {  // DECSCUSR
        if (c.n() > 1) {
            warn("invalid set cursor style command: ", c.cmd);
            return;
        }
        const std::uint16_t v = c.n() ? c.p(0) : 0;
        // Limits the value to 0 to 6 before it is narrowed to a byte; a missing parameter is
        // passed on as 0.
        if (v > 6) {
            warn("invalid cursor style value: ", v);
            return;
        }
        emitByte(sink, Tag::cursor_style, std::uint8_t(v));
        return;
    }
    case '"': {  // DECSCA
        // The value is read before the parameter count is checked, which works because p(0) is
        // touched only if there is at least one parameter.
        const std::uint16_t v = c.n() ? c.p(0) : 0;
        if (c.n() > 1 || v > 2) {
            warn("invalid set protected mode command: ", c.cmd);
            return;
        }
        // Just 1 turns protection on; 0, 2 and a missing parameter all turn it off. The byte 2
        // tells the handler it was DECSCA, where ESC V sends 1.
        if (v == 1) emitByte(sink, Tag::protected_mode_on, 2);  // dec
        else emit(sink, Tag::protected_mode_off);
        return;
    }
    case '>': emit(sink, Tag::xtversion); return;
    default: warn("ignoring unimplemented CSI q with intermediates: ", text(c.ints())); return;
    }
}

// CSI r (DECSTBM) and CSI ? r (XTRESTORE).
void topBottomMarginsOrRestoreModes(const Csi& c, ActionSink sink) {
    if (c.noInts()) {
        if (c.n() > 2) {
            warn("invalid DECSTBM command: ", c.cmd);
            return;
        }
        StreamAction a(Tag::top_and_bottom_margin);
        // Margins that were not sent are filled with 0: CSI r gives {0, 0}, CSI 5 r gives {5, 0}
        // and CSI 5 ; 20 r gives {5, 20}. The values are not compared with each other or with the
        // screen size.
        a.margins = {c.n() >= 1 ? c.p(0) : std::uint16_t(0), c.n() == 2 ? c.p(1) : std::uint16_t(0)};
        sink(a);
    } else if (c.onlyInt('?')) {
        saveRestoreModes(c, sink, false);
    } else {
        warn("ignoring unimplemented CSI r with intermediates: ", c.cmd);
    }
}

// CSI s (DECSLRM, or SCOSC without parameters), CSI ? s (XTSAVE) and CSI > s (XTSHIFTESCAPE).
void leftRightMarginsOrSaveModes(const Csi& c, ActionSink sink) {
    if (c.noInts()) {
        if (c.n() == 0) {
            // The bare form can mean save cursor or reset margins, depending on whether left and
            // right margin mode is on. That state is not known here, so the handler gets a tag of
            // its own and decides.
            emit(sink, Tag::left_and_right_margin_ambiguous);
        } else if (c.n() > 2) {
            warn("invalid DECSLRM command: ", c.cmd);
        } else {
            StreamAction a(Tag::left_and_right_margin);
            // One or two parameters remain at this point, so p(0) exists.
            a.margins = {c.p(0), c.n() == 2 ? c.p(1) : std::uint16_t(0)};
            sink(a);
        }
        return;
    }
    if (c.ints().size() >= 2) {
        warn("ignoring unimplemented CSI s with intermediates: ", c.cmd);
    } else if (c.onlyInt('?')) {
        saveRestoreModes(c, sink, true);
    } else if (c.onlyInt('>')) {  // XTSHIFTESCAPE
        const std::uint16_t v = c.n() ? c.p(0) : 0;
        if (c.n() > 1 || v > 1) {
            warn("invalid XTSHIFTESCAPE command: ", c.cmd);
            return;
        }
        StreamAction a(Tag::mouse_shift_escape);
        // A missing parameter counts as 0 and gives false; values above 1 were rejected just
        // before.
        a.flag = v == 1;
        sink(a);
    } else {
        warn("unknown CSI s with intermediate: ", c.cmd);
    }
}

void windowOps(const Csi& c, ActionSink sink) {
    if (!c.noInts()) {
        warn("ignoring unimplemented CSI t with intermediates: ", c.cmd);
        return;
    }
    // Has to come before the first p(0) below.
    if (c.n() == 0) {
        log::streamCsiTNoParameters(c.cmd);
        return;
    }
    const std::uint16_t op = c.p(0);
    // The switch picks the request and its warning text together, and the shared parameter check
    // after it uses both. Cases that set neither return from inside the switch, so req is not read
    // unset.
    SizeReportRequest req;
    std::string_view extra;
    switch (op) {
    case 14:
        req = SizeReportRequest::csi_14_t;
        extra = "ignoring CSI 14 t with extra parameters: ";
        break;
    case 16:
        req = SizeReportRequest::csi_16_t;
        extra = "ignoring CSI 16 t with extra parameters: ";
        break;
    case 18:
        req = SizeReportRequest::csi_18_t;
        extra = "ignoring CSI 18 t with extra parameters: ";
        break;
    case 21:
        req = SizeReportRequest::csi_21_t;
        extra = "ignoring CSI 21 t with extra parameters: ";
        break;
    case 22:
    case 23:
        // Title push and pop: there is no title stack, the valid forms do nothing.
        if ((c.n() == 2 || c.n() == 3) && (c.p(1) == 0 || c.p(1) == 2)) return;
        // Reached by forms such as CSI 22 t and CSI 22 ; 1 t, whereas CSI 22 ; 0 t has returned
        // silently. The operation is the key, so 22 and 23 are claimed separately.
        warnOnce(op, "ignoring CSI 22/23 t with extra parameters: ", c.cmd);
        return;
    default: warnOnce(op, "ignoring CSI t with unimplemented parameter: ", c.cmd); return;
    }
    // These requests take no argument after the operation number, so CSI 14 ; 2 t is logged and
    // not answered as if it were CSI 14 t.
    if (c.n() != 1) {
        warn(extra, c.cmd);
        return;
    }
    emitByte(sink, Tag::size_report, std::uint8_t(req));
}

// CSI u (SCORC) and the kitty keyboard protocol: CSI ? u, CSI > u, CSI < u, CSI = u.
void restoreCursorOrKittyKeyboard(const Csi& c, ActionSink sink) {
    if (c.noInts()) {
        // Parameters are ignored here; any CSI u without intermediates restores the cursor.
        emit(sink, Tag::restore_cursor);
        return;
    }
    if (c.ints().size() >= 2) {
        warn("ignoring unimplemented CSI u: ", c.cmd);
        return;
    }
    switch (c.ints()[0]) {
    case '?': emit(sink, Tag::kitty_keyboard_query); return;
    case '>': {
        std::uint16_t flags = 0;
        if (c.n() == 1) {
            // The protocol defines five flag bits, 1 + 2 + 4 + 8 + 16 = 31, so a larger value
            // contains an unknown bit and the push is refused as a whole.
            if (c.p(0) > 31) {
                warn("invalid pushKittyKeyboard command: ", c.cmd);
                return;
            }
            flags = c.p(0);
        }
        StreamAction a(Tag::kitty_keyboard_push);
        a.kittyKeyboard = {flags, 0};
        sink(a);
        return;
    }
    // Without a parameter one entry is popped. An explicit number is passed on unchecked,
    // including 0 or one larger than the stack, so the handler has to bound it.
    case '<': emitCount(sink, Tag::kitty_keyboard_pop, c.n() == 1 ? c.p(0) : std::uint16_t(1)); return;
    case '=': {
        std::uint16_t flags = 0;
        // Applies when the second parameter is missing: CSI = 5 u sets flags 5 in set mode.
        KittyKeyboardSetMode mode = KittyKeyboardSetMode::set;
        if (c.n() > 0) {
            if (c.p(0) > 31) {
                warn("invalid setKittyKeyboard command: ", c.cmd);
                return;
            }
            flags = c.p(0);
            if (c.n() >= 2) {
                // The range check must precede the cast, so that only 1 to 3 can turn into a
                // KittyKeyboardSetMode.
                if (c.p(1) < 1 || c.p(1) > 3) {
                    warn("invalid setKittyKeyboard command: ", c.cmd);
                    return;
                }
                mode = KittyKeyboardSetMode(c.p(1));
            }
        }
        StreamAction a(Tag::kitty_keyboard_set);
        a.kittyKeyboard = {flags, std::uint8_t(mode)};
        sink(a);
        return;
    }
    default: warn("ignoring unimplemented CSI u with intermediate: ", c.cmd); return;
    }
}

void statusDisplay(const Csi& c, ActionSink sink) {
    // Accepts CSI 0 $ } and CSI 1 $ } and nothing else. The count test stands before p(0) so that
    // an empty list is not indexed.
    if (c.onlyInt('$') && c.n() == 1 && c.p(0) <= 1) {
        emitByte(sink, Tag::active_status_display, std::uint8_t(c.p(0)));
        return;
    }
    warn("unimplemented CSI callback: ", c.cmd);
}

// ---------------------------------------------------------------------------
// ESC helpers

void designate(const EscCommand& cmd, ActionSink sink) {
    const auto ints = cmd.intermediates;
    action::CharsetSlot slot{};
    bool ok = ints.size() == 1;
    // Exactly one intermediate names the slot, from ( for G0 to + for G3. Several intermediates,
    // or none, fall through to the warning.
    if (ok) {
        switch (ints[0]) {
        case '(': slot = action::CharsetSlot::G0; break;
        case ')': slot = action::CharsetSlot::G1; break;
        case '*': slot = action::CharsetSlot::G2; break;
        case '+': slot = action::CharsetSlot::G3; break;
        default: ok = false; break;
        }
    }
    if (!ok) {
        warn("invalid charset intermediate: ", ByteList{ints});
        return;
    }
    StreamAction a(Tag::configure_charset);
    // The caller sends only the finals 0, A and B here, so the last branch means B. A new final in
    // escDispatchFinal would become ascii unless it is added here too. ESC ) 0 gives {G1,
    // dec_special}.
    a.configureCharset = {slot, cmd.final == '0'   ? action::Charset::dec_special
                                : cmd.final == 'A' ? action::Charset::british
                                                   : action::Charset::ascii};
    sink(a);
}

void escDispatchFinal(const EscCommand& cmd, ActionSink sink) {
    const bool plain = cmd.intermediates.empty();
    using action::CharsetBank;
    using action::CharsetSlot;
    // Runs the action only when the sequence has no intermediates and logs it otherwise, so that
    // ESC # D, for example, is not mistaken for index.
    auto plainOr = [&](std::string_view invalid, auto&& act) {
        if (plain) act();
        else warn(invalid, cmd);
    };
    switch (cmd.final) {
    case '0':
    case 'A':
    case 'B': designate(cmd, sink); return;
    case '7': plainOr("invalid command: ", [&] { emit(sink, Tag::save_cursor); }); return;
    case '8':
        // The intermediate changes the meaning completely: ESC 8 restores the cursor, while ESC #
        // 8 is the screen alignment test.
        if (plain) emit(sink, Tag::restore_cursor);
        else if (cmd.intermediates.size() == 1 && cmd.intermediates[0] == '#') emit(sink, Tag::decaln);
        else warnOnce(cmd.final, "unimplemented ESC action: ", cmd);
        return;
    case '=':
        // ESC = and ESC > have no action of their own; they set and reset the DEC mode
        // keypad_keys, so handlers see them like any other mode change.
        plainOr("unimplemented setMode: ",
                [&] { emitMode(sink, Tag::set_mode, std::uint16_t(Mode::keypad_keys), false); });
        return;
    case '>':
        plainOr("unimplemented setMode: ",
                [&] { emitMode(sink, Tag::reset_mode, std::uint16_t(Mode::keypad_keys), false); });
        return;
    case 'D': plainOr("invalid index command: ", [&] { emit(sink, Tag::index); }); return;
    case 'E': plainOr("invalid next line command: ", [&] { emit(sink, Tag::next_line); }); return;
    case 'H': plainOr("invalid tab set command: ", [&] { emit(sink, Tag::tab_set); }); return;
    case 'M': plainOr("invalid reverse index command: ", [&] { emit(sink, Tag::reverse_index); }); return;
    case 'N':
        plainOr("invalid single shift 2 command: ",
                [&] { invokeCharset(sink, CharsetBank::GL, CharsetSlot::G2, true); });
        return;
    case 'O':
        plainOr("invalid single shift 3 command: ",
                [&] { invokeCharset(sink, CharsetBank::GL, CharsetSlot::G3, true); });
        return;
    // The byte 1 marks this as the ESC form of protection, distinct from the 2 sent for DECSCA.
    case 'V': plainOr("unimplemented ESC callback: ", [&] { emitByte(sink, Tag::protected_mode_on, 1); }); return;
    case 'W': plainOr("unimplemented ESC callback: ", [&] { emit(sink, Tag::protected_mode_off); }); return;
    case 'Z':
        plainOr("unimplemented ESC callback: ",
                [&] { emitByte(sink, Tag::device_attributes, std::uint8_t(DeviceAttributeRequest::primary)); });
        return;
    case '\\': return;
    case 'c': plainOr("invalid full reset command: ", [&] { emit(sink, Tag::full_reset); }); return;
    // Lowercase n and o lock G2 and G3 into GL, whereas uppercase N and O shift for a single
    // character.
    case 'n':
        plainOr("invalid single shift 2 command: ",
                [&] { invokeCharset(sink, CharsetBank::GL, CharsetSlot::G2, false); });
        return;
    case 'o':
        plainOr("invalid single shift 3 command: ",
                [&] { invokeCharset(sink, CharsetBank::GL, CharsetSlot::G3, false); });
        return;
    // The three finals |, } and ~ do the same for GR, with G3, G2 and G1 in that order.
    case '|':
        plainOr("invalid locking shift 3 right command: ",
                [&] { invokeCharset(sink, CharsetBank::GR, CharsetSlot::G3, false); });
        return;
    case '}':
        plainOr("invalid locking shift 2 right command: ",
                [&] { invokeCharset(sink, CharsetBank::GR, CharsetSlot::G2, false); });
        return;
    case '~':
        plainOr("invalid locking shift 1 right command: ",
                [&] { invokeCharset(sink, CharsetBank::GR, CharsetSlot::G1, false); });
        return;
    default: warnOnce(cmd.final, "unimplemented ESC action: ", cmd); return;
    }
}

}  // namespace

void dispatchControl(std::uint8_t b, ActionSink sink) {
    if (b >= 0x80) {
        // An 8-bit C1 control inside a sequence stands for ESC and b - 0x40.
        const char as[] = {char(b - 0x40), '\0'};
        log::emit(log::Scope::stream, log::Level::info, "executing C1 0x", log::Hex{b}, " as ESC ",
                  std::string_view(as, 1));
        // The intermediates are empty, so the plain form of the ESC command is taken.
        escDispatchFinal(EscCommand{{}, std::uint8_t(b - 0x40)}, sink);
        return;
    }
    switch (b) {
    case 0x00:
    case 0x01:
    // These three are dropped without a log entry; other C0 bytes with no case here reach the
    // default and its warning.
    case 0x02: return;
    case 0x05: emit(sink, Tag::enquiry); return;
    case 0x07: emit(sink, Tag::bell); return;
    case 0x08: emit(sink, Tag::backspace); return;
    // Shares its tag with CSI I, so a single tab is sent as a count of 1.
    case 0x09: emitCount(sink, Tag::horizontal_tab, 1); return;
    case 0x0A:
    // Vertical tab and form feed act as a line feed.
    case 0x0B:
    case 0x0C: emit(sink, Tag::linefeed); return;
    case 0x0D: emit(sink, Tag::carriage_return); return;
    // 0x0E and 0x0F lock G1 and G0 into GL until the next locking shift.
    case 0x0E: invokeCharset(sink, action::CharsetBank::GL, action::CharsetSlot::G1, false); return;
    case 0x0F: invokeCharset(sink, action::CharsetBank::GL, action::CharsetSlot::G0, false); return;
    default: warnOnce(b, "invalid C0 character, ignoring: 0x", log::Hex{b}); return;
    }
}

void dispatchEsc(const EscCommand& cmd, ActionSink sink) { escDispatchFinal(cmd, sink); }

void dispatchCsi(const CsiCommand& cmd, ActionSink sink) {
    const Csi c{cmd};
    // Families that take no intermediates at all.
    switch (cmd.final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'E':
    case 'F':
    case 'G':
    case 'H':
    case 'I':
    case 'L':
    case 'M':
    case 'P':
    case 'S':
    case 'T':
    case 'X':
    case 'Z':
    case 'a':
    case 'b':
    case 'd':
    case 'e':
    case 'k':
    case 'j':
    case '`':
    case 'f':
        if (!c.noInts()) {
            rejectIntermediates(c);
            return;
        }
        break;
    // Kept apart from the group above only because its warning has a different wording and prints
    // the whole command.
    case '@':
        if (!c.noInts()) {
            warn("ignoring unimplemented CSI @: ", cmd);
            return;
        }
        break;
    // The remaining finals give intermediates a meaning or reject them in their own helper.
    default: break;
    }

    switch (cmd.final) {
    // The two flags are thenCarriageReturn and zeroIsOne, so CSI 0 @ inserts one blank and no
    // carriage return follows.
    case '@': countRow(c, sink, {Tag::insert_blanks, "invalid ICH command: ", false, true}); return;
    case 'A':
    case 'k': countRow(c, sink, {Tag::cursor_up, "invalid cursor up command: "}); return;
    case 'B': countRow(c, sink, {Tag::cursor_down, "invalid cursor down command: "}); return;
    case 'C': countRow(c, sink, {Tag::cursor_right, "invalid cursor right command: "}); return;
    case 'D':
    case 'j': countRow(c, sink, {Tag::cursor_left, "invalid cursor left command: "}); return;
    // The trailing true adds the carriage return that distinguishes E and F from B and A.
    case 'E': countRow(c, sink, {Tag::cursor_down, "invalid cursor down command: ", true}); return;
    case 'F': countRow(c, sink, {Tag::cursor_up, "invalid cursor up command: ", true}); return;
    case 'G':
    case '`': countRow(c, sink, {Tag::cursor_col, "invalid HPA command: "}); return;
    case 'H':
    case 'f': cursorPos(c, sink); return;
    case 'I': countRow(c, sink, {Tag::horizontal_tab, "invalid horizontal tab command: "}); return;
    // One helper serves both erases; the flag selects the tag, the accepted modes and the warning
    // text.
    case 'J': erase(c, sink, true); return;
    case 'K': erase(c, sink, false); return;
    case 'L': countRow(c, sink, {Tag::insert_lines, "invalid IL command: "}); return;
    case 'M': countRow(c, sink, {Tag::delete_lines, "invalid DL command: "}); return;
    case 'P': countRow(c, sink, {Tag::delete_chars, "invalid delete characters command: "}); return;
    case 'S': countRow(c, sink, {Tag::scroll_up, "invalid scroll up command: "}); return;
    case 'T': countRow(c, sink, {Tag::scroll_down, "invalid scroll down command: "}); return;
    case 'W': tabulationControl(c, sink); return;
    case 'X': countRow(c, sink, {Tag::erase_chars, "invalid erase characters command: "}); return;
    case 'Z': countRow(c, sink, {Tag::horizontal_tab_back, "invalid horizontal tab back command: "}); return;
    case 'a': countRow(c, sink, {Tag::cursor_col_relative, "invalid HPR command: "}); return;
    case 'b': countRow(c, sink, {Tag::print_repeat, "invalid print repeat command: "}); return;
    case 'c': deviceAttributes(c, sink); return;
    case 'd': countRow(c, sink, {Tag::cursor_row, "invalid VPA command: "}); return;
    case 'e': countRow(c, sink, {Tag::cursor_row_relative, "invalid VPR command: "}); return;
    case 'g': tabClear(c, sink); return;
    case 'h': setResetMode(c, sink, true); return;
    case 'l': setResetMode(c, sink, false); return;
    case 'm': sgrOrModifyKeys(c, sink); return;
    case 'n': deviceStatusReport(c, sink); return;
    case 'p': requestMode(c, sink); return;
    case 'q': cursorStyleProtectionOrVersion(c, sink); return;
    case 'r': topBottomMarginsOrRestoreModes(c, sink); return;
    case 's': leftRightMarginsOrSaveModes(c, sink); return;
    case 't': windowOps(c, sink); return;
    case 'u': restoreCursorOrKittyKeyboard(c, sink); return;
    case '}': statusDisplay(c, sink); return;
    default: warn("unimplemented CSI action: ", cmd); return;
    }
}

}  // namespace quorrel
