// The terminfo capabilities of xterm-quorrel that XTGETTCAP reports. Values
// are the entry's own text: parameterised strings spell the escape as "\E",
// the others carry the ESC byte.

#include <algorithm>
#include <array>
#include <cstring>

#include "terminal/screen/DcsReplies.h"

namespace quorrel {

namespace {

// Answers a terminfo capability query: a hex-encoded name comes in, and a DCS reply with the same
// name and its hex-encoded value goes out. `answer` decodes the name and looks for it in three
// places in turn: the caller's terminal name for "TN", the fixed table, and the rule in ruleKey
// that computes function and cursor key sequences. The reply is built in the caller's buffer
// through Text, which remembers an overflow, so that success is checked once at the end. A name
// found nowhere gives no reply.
struct Capability {
    std::string_view name;
    std::string_view value;  // empty for a boolean
    // Decides the form of the reply: a boolean is answered by its name alone, while any other
    // entry gets "=" and its value, even an empty one.
    bool boolean = false;
};

constexpr Capability flag(std::string_view n) { return {n, {}, true}; }

// The escape stays a literal of its own because a hex escape takes in all hex digits that follow:
// written as one literal, ESC and "c" would be read as the single escape 1bc.
#define E "\x1b"
// Names must have 2 to 7 characters, since `answer` refuses keys of any other length. The search
// is linear and takes the first match, and an entry here wins over ruleKey.
constexpr Capability table[] = {
    // Booleans.
    flag("am"),
    flag("hs"),
    flag("km"),
    flag("AX"),
    flag("Tc"),
    flag("Su"),
    flag("XT"),
    flag("npc"),
    flag("mir"),
    flag("ccc"),
    flag("bce"),
    flag("mc5i"),
    flag("msgr"),
    flag("xenl"),
    flag("fullkbd"),
    // Numbers.
    {"Co", "256"},
    {"colors", "256"},
    {"RGB", "8"},
    {"pairs", "32767"},
    {"cols", "80"},
    {"lines", "24"},
    {"it", "8"},
    {"TN", "xterm-quorrel"},
    // Strings.
    {"xr", E "P>\\\\|[ -~]+a" E "\\\\"},
    {"op", E "[39;49m"},
    {"il", "\\E[%p1%dL"},
    {"rc", E "8"},
    {"ht", "\t"},
    {"el", E "[K"},
    {"sc", E "7"},
    {"ed", E "[J"},
    {"dl", "\\E[%p1%dM"},
    {"ri", E "M"},
    {"u6", "\\E[%i%d;%dR"},
    {"cr", "\\r"},
    {"u7", E "[6n"},
    {"u8", "\\E[?%[;0123456789]c"},
    {"u9", E "[c"},
    {"fd", E "[?1004l"},
    {"fe", E "[?1004h"},
    {"oc", E "]104\\007"},
    {"Ss", "\\E[%p1%d q"},
    {"Se", E "[0 q"},
    {"Ms", "\\E]52;%p1%s;%p2%s\\007"},
    {"E3", E "[3J"},
    {"BD", E "[?2004l"},
    {"BE", E "[?2004h"},
    {"PS", E "[200~"},
    {"PE", E "[201~"},
    {"XM", "\\E[?1006;1000%?%p1%{1}%=%th%el%;"},
    {"xm", "\\E[<%i%p3%d;%p1%d;%p2%d;%?%p4%tM%em%;"},
    {"RV", E "[>c"},
    {"rv", E "\\\\[[0-9]+;[0-9]+;[0-9]+c"},
    {"XR", E "[>0q"},
    {"Cmg", "\\E[%i%p1%d;%p2%ds"},
    {"cup", "\\E[%i%p1%d;%p2%dH"},
    {"bel", "\a"},
    {"vpa", "\\E[%i%p1%dd"},
    {"cbt", E "[Z"},
    {"csr", "\\E[%i%p1%d;%p2%dr"},
    {"cub", "\\E[%p1%dD"},
    {"knp", E "[6~"},
    {"cud", "\\E[%p1%dB"},
    {"tsl", E "]2;"},
    {"cuf", "\\E[%p1%dC"},
    {"tbc", E "[3g"},
    {"kbs", "\x7f"},
    {"cuu", "\\E[%p1%dA"},
    {"sgr", "%?%p9%t\\E(0%e\\E(B%;\\E[0%?%p6%t;1%;%?%p2%t;4%;%?%p1%p3%|%t;7%;%?%p4%t;5%;%?%p7%t;8%;m"},
    {"rin", "\\E[%p1%dT"},
    {"dch", "\\E[%p1%dP"},
    {"kpp", E "[5~"},
    {"dim", E "[2m"},
    {"kri", E "[1;2A"},
    {"dl1", E "[M"},
    {"dsl", E "]2;\\007"},
    {"ech", "\\E[%p1%dX"},
    {"rs1", E "c" E "]104" E "\\\\"},
    {"el1", E "[1K"},
    {"rev", E "[7m"},
    {"fsl", "\a"},
    {"rep", "%p1%c\\E[%p2%{1}%-%db"},
    {"hpa", "\\E[%i%p1%dG"},
    {"hts", E "H"},
    {"ich", "\\E[%p1%d@"},
    {"il1", E "[L"},
    {"ind", "\\n"},
    {"indn", "\\E[%p1%dS"},
    {"ich1", E "[@"},
    {"home", E "[H"},
    {"dch1", E "[P"},
    {"ritm", E "[23m"},
    {"kind", E "[1;2B"},
    {"rmam", E "[?7l"},
    {"rmir", E "[4l"},
    {"rmkx", E "[?1l" E ">"},
    {"rmso", E "[27m"},
    {"rmul", E "[24m"},
    {"rmxx", E "[29m"},
    {"cuu1", E "[A"},
    {"sgr0", E "(B" E "[m"},
    {"sitm", E "[3m"},
    {"acsc", "++\\,\\,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"},
    {"smam", E "[?7h"},
    {"smir", E "[4h"},
    {"smkx", E "[?1h" E "="},
    {"smso", E "[7m"},
    {"smul", E "[4m"},
    {"smxx", E "[9m"},
    {"cuf1", E "[C"},
    {"cud1", "\n"},
    {"cub1", "\b"},
    {"bold", E "[1m"},
    {"kxIN", E "[I"},
    {"Clmg", E "[s"},
    {"Smol", E "[53m"},
    {"Rmol", E "[55m"},
    {"Dsmg", E "[?69l"},
    {"Enmg", E "[?69h"},
    {"kcbt", E "[Z"},
    {"kend", E "OF"},
    {"kent", E "OM"},
    {"Sync", "\\E[?2026%?%p1%{1}%-%tl%eh%;"},
    {"kcuu1", E "OA"},
    {"kcuf1", E "OC"},
    {"kcud1", E "OB"},
    {"kcub1", E "OD"},
    {"invis", E "[8m"},
    {"kdch1", E "[3~"},
    {"initc",
     "\\E]4;%p1%d;rgb:%p2%{255}%*%{1000}%/%2.2X/%p3%{255}%*%{1000}%/%2.2X/%p4%{255}%*%{1000}%/%2.2X"
     "\\E\\\\"},
    {"Smulx", "\\E[4:%p1%dm"},
    {"clear", E "[H" E "[2J"},
    {"kxOUT", E "[O"},
    {"blink", E "[5m"},
    {"civis", E "[?25l"},
    {"cnorm", E "[?12l" E "[?25h"},
    {"smcup", E "[?1049h"},
    {"smacs", E "(0"},
    {"setaf", "\\E[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"},
    {"setab", "\\E[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m"},
    {"flash", E "[?5h$<100/>" E "[?5l"},
    {"cvvis", E "[?12;25h"},
    {"rmcup", E "[?1049l"},
    {"khome", E "OH"},
    {"kich1", E "[2~"},
    {"rmacs", E "(B"},
    {"kmous", E "[<"},
    {"Setulc", "\\E[58:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%d%;m"},
    {"setrgbf", "\\E[38:2:%p1%d:%p2%d:%p3%dm"},
    {"setrgbb", "\\E[48:2:%p1%d:%p2%d:%p3%dm"},
};
#undef E

// Built at compile time in table order and sized from the table, so a new entry appears here by
// itself.
constexpr auto capabilityNames = [] {
    std::array<std::string_view, std::size(table)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = table[i].name;
    return out;
}();

// A fixed-size text under construction; overflowing marks it failed.
struct Text {
    // The storage belongs to the caller and must outlive the view that finish returns.
    std::span<char> buf;
    std::size_t len = 0;
    bool ok = true;
    void put(std::string_view s) noexcept {
        // Using >= keeps one byte free for the NUL that finish writes: a buffer of 16 takes at
        // most 15 characters. After one failure nothing more is added, not even a shorter piece
        // that would fit, so the text never has a gap.
        if (!ok || s.size() >= buf.size() - len) {
            ok = false;
            return;
        }
        std::memcpy(buf.data() + len, s.data(), s.size());
        len += s.size();
    }
    void putChar(char c) noexcept { put({&c, 1}); }
    void putHex(std::string_view s) noexcept {
        static constexpr char digits[] = "0123456789ABCDEF";
        // Taken as unsigned, so that bytes from 0x80 up do not become negative indexes. Each byte
        // gives two digits: "256" becomes 323536.
        for (unsigned char c : s) {
            putChar(digits[c >> 4]);
            putChar(digits[c & 15]);
        }
    }
    std::optional<std::string_view> finish() noexcept {
        if (!ok) return std::nullopt;
        // The NUL lies behind the text and is not counted in the returned view.
        buf[len] = '\0';
        return std::string_view(buf.data(), len);
    }
};

// The function and modified cursor keys follow one rule; `out` gets the value.
bool ruleKey(std::string_view name, Text& out) noexcept {
    // Each entry is split at its semicolon into the parameter and the final byte, and a modifier
    // goes between them when there is one.
    static constexpr std::string_view fkeys[12] = {"1;P",  "1;Q",  "1;R",  "1;S",  "15;~", "17;~",
                                                   "18;~", "19;~", "20;~", "21;~", "23;~", "24;~"};
    static constexpr std::string_view plainF[4] = {"OP", "OQ", "OR", "OS"};
    // Accepts kf1 to kf63. No cursor key name below begins with "kf", so a bad number can return
    // false at once.
    if (name.size() >= 3 && name.size() <= 4 && name.starts_with("kf")) {
        unsigned n = 0;
        for (char c : name.substr(2)) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + unsigned(c - '0');
        }
        // A leading zero is refused, so kf05 is not another name for kf5. The limit of 63 also
        // keeps `group` at 5 or less, the last index of `modifier`.
        if (n < 1 || n > 63 || (name.size() == 4 && name[2] == '0')) return false;
        // Every twelve numbers repeat the same keys with another modifier. kf13 gives group 1 and
        // key 0, so ESC [ 1 ; 2 P; kf63 gives group 5 and key 2, so ESC [ 1 ; 4 R.
        const unsigned group = (n - 1) / 12, key = (n - 1) % 12;
        static constexpr char modifier[] = {0, '2', '5', '6', '3', '4'};
        out.put("\x1b");
        // The first four keys have a short form without a modifier: kf1 is ESC O P. kf5 has group
        // 0 too, but goes on below and becomes ESC [ 15 ~.
        if (group == 0 && key < 4) return out.put(plainF[key]), true;
        const std::string_view f = fkeys[key];
        const std::size_t semi = f.find(';');
        out.putChar('[');
        out.put(f.substr(0, semi));
        if (group != 0) {
            out.putChar(';');
            out.putChar(modifier[group]);
        }
        out.put(f.substr(semi + 1));
        return true;
    }
    struct Cursor {
        std::string_view name, lead, final;
    };
    static constexpr Cursor cursors[] = {{"kUP", "1", "A"},  {"kDN", "1", "B"},  {"kRIT", "1", "C"}, {"kLFT", "1", "D"},
                                         {"kHOM", "1", "H"}, {"kEND", "1", "F"}, {"kIC", "2", "~"},  {"kDC", "3", "~"},
                                         {"kPRV", "5", "~"}, {"kNXT", "6", "~"}};
    for (const auto& c : cursors) {
        // No name in the list is the beginning of another, so at most one row can match.
        if (!name.starts_with(c.name)) continue;
        const std::string_view suffix = name.substr(c.name.size());
        // A bare name stands for modifier 2, and a suffix from 3 to 7 is itself the modifier: kUP
        // gives ESC [ 1 ; 2 A and kDC5 gives ESC [ 3 ; 5 ~. Other suffixes, such as the 2 in kUP2,
        // match nothing.
        char mod = '2';
        if (suffix.size() == 1 && suffix[0] >= '3' && suffix[0] <= '7') mod = suffix[0];
        else if (!suffix.empty()) continue;
        out.put("\x1b[");
        out.put(c.lead);
        out.putChar(';');
        out.putChar(mod);
        out.put(c.final);
        return true;
    }
    return false;
}

// Only upper-case digits count: 544E is read as "TN", while 544e makes `answer` give up.
int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

namespace xtgettcap {

std::span<const std::string_view> tableNames() noexcept { return capabilityNames; }

// For the key 436F the name is "Co" and the reply is ESC P 1+r436F=323536 ESC \. The returned view
// points into `buffer`, and no value means that there is nothing to send.
std::optional<std::string_view> answer(std::string_view key, std::span<char, replyCapacity> buffer,
                                       std::optional<std::string_view> terminalName) noexcept {
    // Two hex digits make one character, so 4 to 14 digits are names of 2 to 7 characters, which
    // is what nameBytes can hold.
    if (key.size() < 4 || key.size() > 14 || key.size() % 2) return std::nullopt;
    char nameBytes[7];
    for (std::size_t i = 0; i < key.size() / 2; ++i) {
        const int hi = hexDigit(key[2 * i]), lo = hexDigit(key[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        nameBytes[i] = char(hi * 16 + lo);
    }
    const std::string_view name(nameBytes, key.size() / 2);
    Text out{buffer};
    out.put("\x1bP1+r");
    // The key is echoed in the hex form it came in, which lets the asking program match the reply
    // to its query.
    out.put(key);
    if (name == "TN" && terminalName) {
        // An unusable name ends the query without a reply; it does not fall back to the table's
        // own "TN" entry, which serves only when no name was passed.
        if (terminalName->empty() || terminalName->size() > 128) return std::nullopt;
        out.putChar('=');
        out.putHex(*terminalName);
    } else if (const auto* c = std::find_if(std::begin(table), std::end(table),
                                            [&](const Capability& cap) { return cap.name == name; });
               c != std::end(table)) {
        if (!c->boolean) {
            out.putChar('=');
            out.putHex(c->value);
        }
    } else {
        // The rule writes its value as plain bytes, so it needs a buffer of its own before the hex
        // encoding. The longest value, such as ESC [ 24 ; 4 ~, has 7 bytes.
        char valueBytes[16];
        Text value{valueBytes};
        if (!ruleKey(name, value) || !value.ok) return std::nullopt;
        out.putChar('=');
        out.putHex({valueBytes, value.len});
    }
    out.put("\x1b\\");
    // An overflow in any of the steps above shows up here, and the whole reply is withheld instead
    // of being sent cut off.
    return out.finish();
}

}  // namespace xtgettcap

}  // namespace quorrel
