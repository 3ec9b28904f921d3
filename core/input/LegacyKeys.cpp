// Legacy (xterm) key encoding: per-key sequence tables, C0 control characters,
// modifyOtherKeys level 2, a CSI u fallback and alt as an ESC prefix.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "input/KeyEncoder.h"
#include "input/KeyText.h"

namespace quorrel::input {

namespace {

enum class Req : std::uint8_t { any, off, on };

// encodeLegacy takes the first row that fits, so a row with exact modifiers must stand before one
// that accepts any.
struct Row {
    std::string sequence;
    std::string alternate;  // empty: none
    std::uint8_t mods = 0;  // low four InputMods bits
    // Matters only when mods is 0: true lets the row match with modifiers held, false limits it to
    // the bare key.
    bool anyMods = true;
    Req cursor = Req::any;
    Req keypad = Req::any;
    Req modifyOtherKeys = Req::any;
};

using Rows = std::vector<Row>;

// The 15 modifier combinations in the order of their parameters 2 .. 16.
constexpr std::array<std::uint8_t, 15> modsByParameter{1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

std::string num(unsigned v) { return std::to_string(v); }
unsigned param(std::uint8_t mods) { return xtermModifierParameter(InputMods{mods}); }

// Ctrl has parameter 5, so letter A gives ESC [ 1 ; 5 A in either cursor mode. The modified rows
// cover all 15 combinations, which leaves the last two, ESC [ A and ESC O A, to the bare key.
Rows cursorRows(char letter) {
    Rows rows;
    for (auto m : modsByParameter) rows.push_back({"\x1b[1;" + num(param(m)) + letter, {}, m});
    rows.push_back({std::string("\x1b[") + letter, {}, 0, true, Req::off});
    rows.push_back({std::string("\x1bO") + letter, {}, 0, true, Req::on});
    return rows;
}

Rows tildeRows(unsigned n) {
    Rows rows;
    for (auto m : modsByParameter) rows.push_back({"\x1b[" + num(n) + ";" + num(param(m)) + "~", {}, m});
    rows.push_back({"\x1b[" + num(n) + "~", {}, 0});
    return rows;
}

// which must be 0 to 3: the switch sends other values to its last case, but plain has just four
// entries to index.
Rows functionRows(int which) {
    static constexpr const char* plain[] = {"\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS"};
    Rows rows;
    for (auto m : modsByParameter) {
        const std::string p = num(param(m));
        switch (which) {
        case 0: rows.push_back({"\x1b[1;" + p + "P", {}, m}); break;
        case 1: rows.push_back({"\x1b[1;" + p + "Q", {}, m}); break;
        // The tilde form is used here because ESC [ 1 ; p R has the shape of a cursor position
        // report.
        case 2: rows.push_back({"\x1b[13;" + p + "~", {}, m}); break;
        default: rows.push_back({"\x1b[1;" + p + "S", {}, m}); break;
        }
    }
    rows.push_back({plain[which], {}, 0});
    return rows;
}

Rows keypadRows(char letter, char plain) {
    Rows rows;
    // anyMods is false because this row comes first; otherwise it would hide the modified rows
    // below.
    rows.push_back({std::string("\x1bO") + letter, {}, 0, false, Req::any, Req::on});
    for (auto m : modsByParameter) rows.push_back({"\x1bO" + num(param(m)) + letter, {}, m, true, Req::any, Req::on});
    // With the application keypad off the modified rows cannot match, so this row answers for them
    // too: ctrl with numpad 5 sends 5.
    rows.push_back({std::string(1, plain), {}, 0, true, Req::any, Req::off});
    return rows;
}

// enter, tab and escape
Rows controlKeyRows(unsigned n, char plain) {
    Rows rows;
    for (auto m : modsByParameter) {
        const unsigned p = param(m);
        const std::string csi = "\x1b[27;" + num(p) + ";" + num(n) + "~";
        // Alt alone: enter gives ESC CR with modifyOtherKeys off and ESC [ 27 ; 3 ; 13 ~ with it
        // on.
        if (p == 3) {
            rows.push_back({"\x1b" + std::string(1, plain), {}, m, true, Req::any, Req::any, Req::off});
            rows.push_back({csi, {}, m, true, Req::any, Req::any, Req::on});
        } else if (p == 2 && n == 9) {
            // Shift+tab has its own back-tab sequence, which gives way to ESC [ 27 ; 2 ; 9 ~ under
            // modifyOtherKeys.
            rows.push_back({"\x1b[Z", {}, m, true, Req::any, Req::any, Req::off});
            rows.push_back({csi, {}, m, true, Req::any, Req::any, Req::on});
        } else {
            // These combinations use the CSI 27 form in either mode: ctrl+enter is ESC [ 27 ; 5 ;
            // 13 ~.
            rows.push_back({csi, {}, m});
        }
    }
    rows.push_back({std::string(1, plain), {}, 0});
    return rows;
}

// Joins legacy bytes for modifyOtherKeys off, CSI 27 forms for it on, and two closing rows that
// hold in both modes. Just those two have an alternate, so backarrow_sends_bs does not touch the
// others.
Rows backspaceRows() {
    constexpr std::uint8_t S = InputMods::shift, C = InputMods::ctrl, A = InputMods::alt, U = InputMods::super;
    struct Legacy {
        std::uint8_t mods;
        const char* seq;
    };
    static constexpr Legacy legacy[] = {
        {S, "\x7f"},
        {A, "\x1b\x7f"},
        {S | A, "\x1b\x7f"},
        {S | C, "\x08"},
        {C | A, "\x1b\x08"},
        {U, "\x7f"},
        {S | U, "\x7f"},
        {A | U, "\x1b\x7f"},
        {S | A | U, "\x1b\x7f"},
        {C | U, "\x08"},
        {S | C | U, "\x08"},
        {C | A | U, "\x1b\x08"},
        {S | C | A | U, "\x1b\x08"},
    };
    Rows rows;
    for (const auto& l : legacy) rows.push_back({l.seq, {}, l.mods, true, Req::any, Req::any, Req::off});
    for (auto m : modsByParameter) {
        // Ctrl alone keeps a single byte in both modes; a row added here would come first and hide
        // the one below.
        if (m == C) continue;
        rows.push_back({"\x1b[27;" + num(param(m)) + ";127~", {}, m, true, Req::any, Req::any, Req::on});
    }
    // Ctrl sends 08 and the bare key 7F; backarrow_sends_bs swaps the two.
    rows.push_back({"\x08", "\x7f", C});
    rows.push_back({"\x7f", "\x08", 0});
    return rows;
}

// Maps a key to its rows, or to null if it has none. byKey only points, and several keys may share
// one list; owned keeps the lists alive.
struct LegacyTable {
    std::array<const Rows*, keyCount> byKey{};
    std::vector<std::unique_ptr<Rows>> owned;

    const Rows* add(Rows rows) {
        // A separate heap object per list keeps the pointers in byKey valid when owned
        // reallocates.
        owned.push_back(std::make_unique<Rows>(std::move(rows)));
        return owned.back().get();
    }
    void set(Key k, const Rows* rows) { byKey[static_cast<std::size_t>(k)] = rows; }

    LegacyTable() {
        const struct {
            Key key;
            char letter;
        } cursor[] = {{Key::arrow_up, 'A'}, {Key::arrow_down, 'B'}, {Key::arrow_right, 'C'}, {Key::arrow_left, 'D'},
                      {Key::home, 'H'},     {Key::end, 'F'},        {Key::numpad_begin, 'E'}};
        for (const auto& c : cursor) set(c.key, add(cursorRows(c.letter)));

        const struct {
            Key key;
            unsigned n;
        } tilde[] = {
            {Key::insert, 2},        {Key::delete_, 3}, {Key::page_up, 5}, {Key::page_down, 6}, {Key::help, 28},
            {Key::context_menu, 29}, {Key::f5, 15},     {Key::f6, 17},     {Key::f7, 18},       {Key::f8, 19},
            {Key::f9, 20},           {Key::f10, 21},    {Key::f11, 23},    {Key::f12, 24},      {Key::f13, 25},
            {Key::f14, 26},          {Key::f17, 31},    {Key::f18, 32},    {Key::f19, 33},      {Key::f20, 34},
            {Key::f21, 42},          {Key::f22, 43},    {Key::f23, 44},    {Key::f24, 45},      {Key::f25, 46}};
        for (const auto& t : tilde) set(t.key, add(tildeRows(t.n)));

        set(Key::f1, add(functionRows(0)));
        set(Key::f2, add(functionRows(1)));
        set(Key::f3, add(functionRows(2)));
        set(Key::f4, add(functionRows(3)));

        // Relies on numpad_0 to numpad_9 being consecutive enumerators. Step 5 pairs u with 5: ESC
        // O u in application mode, 5 otherwise.
        for (unsigned i = 0; i < 10; ++i)
            set(static_cast<Key>(static_cast<unsigned>(Key::numpad_0) + i),
                add(keypadRows(static_cast<char>('p' + i), static_cast<char>('0' + i))));
        set(Key::numpad_add, add(keypadRows('k', '+')));
        set(Key::numpad_decimal, add(keypadRows('n', '.')));
        set(Key::numpad_divide, add(keypadRows('o', '/')));
        set(Key::numpad_enter, add(keypadRows('M', '\r')));
        set(Key::numpad_multiply, add(keypadRows('j', '*')));
        set(Key::numpad_subtract, add(keypadRows('m', '-')));

        set(Key::enter, add(controlKeyRows(13, '\r')));
        set(Key::tab, add(controlKeyRows(9, '\t')));
        set(Key::escape, add(controlKeyRows(27, '\x1b')));
        set(Key::backspace, add(backspaceRows()));

        // Must run after the source keys are set, or it would copy null pointers. F15 and F16 send
        // the numbers of help and context menu, 28 and 29.
        const std::pair<Key, Key> shared[] = {{Key::numpad_up, Key::arrow_up},
                                              {Key::numpad_down, Key::arrow_down},
                                              {Key::numpad_right, Key::arrow_right},
                                              {Key::numpad_left, Key::arrow_left},
                                              {Key::numpad_home, Key::home},
                                              {Key::numpad_end, Key::end},
                                              {Key::numpad_insert, Key::insert},
                                              {Key::numpad_delete, Key::delete_},
                                              {Key::numpad_page_up, Key::page_up},
                                              {Key::numpad_page_down, Key::page_down},
                                              {Key::f15, Key::help},
                                              {Key::f16, Key::context_menu}};
        for (const auto& [k, from] : shared) set(k, byKey[static_cast<std::size_t>(from)]);
    }
};

const LegacyTable& legacyTable() {
    static const LegacyTable table;
    return table;
}

bool holds(Req req, bool state) noexcept { return req == Req::any || (req == Req::on) == state; }

// The C0 byte of ctrl plus a character, or -1.
int controlCharacter(std::uint32_t c) noexcept {
    // Ctrl+c gives 3. i and m would give 9 and 13, the bytes of tab and enter, so they are refused
    // and stay distinct in the CSI u form.
    if (c >= 'a' && c <= 'z') return (c == 'i' || c == 'm') ? -1 : static_cast<int>(c - 'a' + 1);
    switch (c) {
    case ' ': return 0x00;
    case '/': return 0x1F;
    // 0, 1 and 9 send the digit itself; as the result is not negative, the CSI u fallback is
    // skipped.
    case '0': return '0';
    case '1': return '1';
    case '2': return 0x00;
    case '3': return 0x1B;
    case '4': return 0x1C;
    case '5': return 0x1D;
    case '6': return 0x1E;
    case '7': return 0x1F;
    case '8': return 0x7F;
    case '9': return '9';
    case '?': return 0x7F;
    case '@': return 0x00;
    case '\\': return 0x1C;
    case ']': return 0x1D;
    case '^': return 0x1E;
    case '_': return 0x1F;
    case '~': return 0x1E;
    default: return -1;
    }
}

constexpr std::uint16_t low4 = InputMods::shift | InputMods::ctrl | InputMods::alt | InputMods::super;

}  // namespace

namespace KeyEncoder {

EncodeResult encodeLegacy(KeyWriter& w, const KeyEvent& ev, const KeyEncoderOptions& opt) noexcept {
    if (ev.action == KeyAction::release || ev.composing) return {};

    // A modifier that the layout used to make the text no longer counts, such as the shift that
    // turned a into A. Without text, nothing was used up.
    const InputMods effective{
        static_cast<std::uint16_t>(ev.text.empty() ? ev.mods.bits : (ev.mods.bits & ~ev.consumed_mods.bits))};
    const std::uint8_t held = static_cast<std::uint8_t>(ev.mods.bits & low4);

    // The key's sequence table.
    if (const Rows* rows = legacyTable().byKey[static_cast<std::size_t>(ev.key)]) {
        const bool keypadApp = opt.keypad_keys && !opt.ignore_keypad_with_numlock;
        for (const Row& row : *rows) {
            if (!holds(row.cursor, opt.cursor_keys) || !holds(row.keypad, keypadApp) ||
                !holds(row.modifyOtherKeys, opt.modify_other_keys_2))
                continue;
            const bool modsMatch = row.mods == held || (row.mods == 0 && (held == 0 || row.anyMods));
            if (!modsMatch) continue;
            const std::string& seq = (opt.backarrow_sends_bs && !row.alternate.empty()) ? row.alternate : row.sequence;
            if (ev.text.empty()) {
                w.write(seq);
                return w.result();
            }
            if (ev.key == Key::backspace) {
                // Other text on a backspace is swallowed: nothing is written, and the return keeps
                // it from the text path below.
                if (keytext::isSingleControlByte(ev.text)) w.write(seq);
                return w.result();
            }
            // Enter and escape can carry real text, as when an input method commits on enter. Then
            // the break leaves the table and the text goes on to the steps below.
            if (ev.key == Key::enter || ev.key == Key::escape) {
                if (keytext::isSingleControlByte(ev.text)) {
                    w.write(seq);
                    return w.result();
                }
                break;
            }
            // For the remaining keys the table wins over the text: numpad 1 in application mode
            // sends ESC O q, not 1.
            w.write(seq);
            return w.result();
        }
    }

    const auto text = keytext::decode(ev.text);
    const bool oneCodepoint = text.valid && text.count == 1;

    // modifyOtherKeys level 2.
    if (opt.modify_other_keys_2 && oneCodepoint) {
        std::uint16_t bits = held;
        // An alt that option_as_alt does not count is dropped; held alone, it leaves bits at 0 and
        // the event moves on.
        if (!altCountsAsAlt(opt.option_as_alt, ev.mods)) bits &= static_cast<std::uint16_t>(~InputMods::alt);
        const std::uint32_t cp = text.first;
        // Shift alone is reported just for 0x40 to 0x7F and space: A (65) is reported with
        // parameter 2, while ! (33) stays plain text. With another modifier, any code point
        // qualifies.
        if (bits != 0 && ((cp >= 0x40 && cp <= 0x7F) || bits != InputMods::shift || cp == ' '))
            return writeModifyOtherKeys(w, xtermModifierParameter(InputMods{bits}), cp);
    }

    // Ctrl combinations.
    if (ev.mods.bits & InputMods::ctrl) {
        constexpr std::uint16_t scs = InputMods::shift | InputMods::ctrl | InputMods::super;
        std::optional<std::uint32_t> ch;
        if (ev.text.size() == 1) {
            ch = static_cast<unsigned char>(ev.text[0]);
        } else if (const auto base = keyCodepoint(ev.key);
                   base && *base < 0x100 && (ev.mods.bits & scs) == InputMods::ctrl) {
            // Text of no or several bytes falls back to the key's own character, so ctrl on a key
            // whose code point is c gives 3 even where the layout types Cyrillic.
            ch = *base;
        }
        if (ch) {
            std::uint16_t among = ev.mods.bits & scs;
            // Outside @ to Z shift is ignored, so ctrl+shift typing _ still sends 1F. Inside that
            // range it stays, and ctrl+shift+C goes on to CSI u.
            if (!(*ch >= 0x40 && *ch <= 0x5A)) among &= static_cast<std::uint16_t>(~InputMods::shift);
            if (among == InputMods::ctrl) {
                std::uint32_t look = *ch;
                // A capital without shift, as from caps lock, is looked up by its unshifted
                // character, since controlCharacter refuses capitals.
                if (*ch >= 'A' && *ch <= 'Z' && ev.unshifted_codepoint >= 1 && ev.unshifted_codepoint <= 0xFF)
                    look = ev.unshifted_codepoint;
                if (const int c0 = controlCharacter(look); c0 >= 0) {
                    // Ctrl+alt+c sends ESC, then 03; an alt that the text consumed adds no prefix.
                    if (effective.bits & InputMods::alt) w.put('\x1b');
                    w.put(static_cast<char>(c0));
                    return w.result();
                }
            }
        }
        if (oneCodepoint) {
            std::uint32_t cp = text.first;
            if (cp >= 'A' && cp <= 'Z' && (ev.mods.bits & InputMods::shift)) cp += 'a' - 'A';
            unsigned set = 4;
            if (ev.mods.bits & InputMods::shift) set += 1;
            if (ev.mods.bits & InputMods::alt) set += 2;
            // If the character differs from the unshifted one, it already shows the shift, so that
            // bit is cleared. Ctrl+shift+C becomes 99 with parameter 6; ctrl+shift+2 typing @
            // becomes 64 with parameter 5.
            if (cp != ev.unshifted_codepoint) set &= ~1u;
            return writeCsiU(w, cp, 1 + set);
        }
    }

    // Plain text, alt-prefixed where alt counts.
    const auto wrote = writeAltPrefixed(w, ev, effective, ev.mods, opt.option_as_alt, opt.alt_esc_prefix);
    if (!wrote) return std::unexpected(wrote.error());
    if (*wrote || ev.text.empty()) return w.result();
    // Text not written above is dropped while super is held, so super+c does not type a c.
    if (ev.mods.bits & InputMods::super) return {};
    w.write(ev.text);
    return w.result();
}

}  // namespace KeyEncoder

}  // namespace quorrel::input
