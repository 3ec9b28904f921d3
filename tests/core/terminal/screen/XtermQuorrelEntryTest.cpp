// The shipped xterm-quorrel terminfo entry and the XTGETTCAP answers say the same thing: the
// entry is compiled with tic, read back with infocmp, and compared capability by capability.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "terminal/screen/DcsReplies.h"

namespace quorrel::testing {
namespace {

namespace fs = std::filesystem;

// One capability of a compiled entry, as infocmp prints it.
struct EntryCapability {
    enum class Kind { boolean, number, string } kind;
    std::string value;  // infocmp's text: a number, or a string with terminfo escapes
};

struct CompiledEntry {
    std::string names;  // "xterm-quorrel|description"
    std::map<std::string, EntryCapability> caps;
};

bool entryToolPresent(const char* tool) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

std::string entryQuoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::optional<std::string> entryCommandOutput(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> chunk;
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
    return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// infocmp -1: a comment, the names line, then one capability per line ending in ",".
CompiledEntry entryParse(const std::string& text) {
    CompiledEntry entry;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (!line.empty() && line.back() == ',') line.pop_back();
        if (line[0] != '\t') {
            entry.names = line;
            continue;
        }
        line.erase(0, 1);
        const std::size_t cut = line.find_first_of("#=");
        if (cut == std::string::npos) entry.caps[line] = {EntryCapability::Kind::boolean, {}};
        else
            entry.caps[line.substr(0, cut)] = {
                line[cut] == '#' ? EntryCapability::Kind::number : EntryCapability::Kind::string, line.substr(cut + 1)};
    }
    return entry;
}

// The bytes a terminfo string stands for: \E, ^X, \n and friends, octal \NNN, escaped
// punctuation; anything else (the table's raw control bytes included) is itself.
std::string entryBytes(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '^' && i + 1 < s.size()) {
            const char n = s[++i];
            out += n == '?' ? '\x7f' : char(n & 0x1f);
        } else if (c == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            if (n >= '0' && n <= '7' && i + 2 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7' && s[i + 2] >= '0' &&
                s[i + 2] <= '7') {
                out += char((n - '0') * 64 + (s[i + 1] - '0') * 8 + (s[i + 2] - '0'));
                i += 2;
                continue;
            }
            switch (n) {
            case 'E':
            case 'e': out += '\x1b'; break;
            case 'n':
            case 'l': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 's': out += ' '; break;
            case '0': out += '\x80'; break;  // terminfo's stored NUL
            default: out += n;               // \\ \, \: \^
            }
        } else {
            out += c;
        }
    }
    return out;
}

std::string entryHex(std::string_view s) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string entryUnhex(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) out += char(std::stoi(std::string(s.substr(i, 2)), nullptr, 16));
    return out;
}

// XTGETTCAP's answer for a name: nothing when unknown, else the value (empty for a boolean).
std::optional<std::string> entryAnswer(std::string_view name, bool& boolean) {
    std::array<char, xtgettcap::replyCapacity> buf;
    const std::string key = entryHex(name);
    const auto reply = xtgettcap::answer(key, buf);
    if (!reply) return std::nullopt;
    const std::string head = "\x1bP1+r" + key;
    std::string_view rest = reply->substr(head.size());
    rest.remove_suffix(2);  // ESC backslash
    boolean = rest.empty();
    return boolean ? std::string() : entryUnhex(rest.substr(1));
}

long entryNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 0); }

class XtermQuorrelEntry : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!entryToolPresent("tic") || !entryToolPresent("infocmp")) return;
        char dirTemplate[] = "/tmp/xterm-quorrel-entry-XXXXXX";
        if (!::mkdtemp(dirTemplate)) return;
        tree = new std::string(dirTemplate);
        const std::string source = std::string(TOLVANE_SOURCE_DIR) + "/resources/terminfo/xterm-quorrel.terminfo";
        if (!entryCommandOutput("tic -x -o " + entryQuoted(*tree) + " " + entryQuoted(source) + " 2>&1")) return;
        if (auto text = entryCommandOutput("infocmp -x -1 -A " + entryQuoted(*tree) + " xterm-quorrel"))
            compiled = new CompiledEntry(entryParse(*text));
    }
    static void TearDownTestSuite() {
        if (tree) {
            std::error_code ignored;
            fs::remove_all(*tree, ignored);
        }
        delete tree;
        delete compiled;
        tree = nullptr;
        compiled = nullptr;
    }
    void SetUp() override {
        if (!entryToolPresent("tic") || !entryToolPresent("infocmp")) GTEST_SKIP() << "tic or infocmp is missing";
        ASSERT_NE(compiled, nullptr) << "tic could not compile resources/terminfo/xterm-quorrel.terminfo";
    }

    static inline std::string* tree = nullptr;
    static inline CompiledEntry* compiled = nullptr;
};

TEST_F(XtermQuorrelEntry, HoldsEveryCapabilityOfTheTableWithItsValue) {
    EXPECT_TRUE(compiled->names.starts_with("xterm-quorrel|")) << compiled->names;
    for (std::string_view name : xtgettcap::tableNames()) {
        if (name == "TN") continue;  // the terminal's name, checked above
        // The table answers the termcap name Co as well; the entry holds terminfo's colors.
        const std::string entryName = name == "Co" ? "colors" : std::string(name);
        bool boolean = false;
        const auto value = entryAnswer(name, boolean);
        ASSERT_TRUE(value) << name;
        const auto it = compiled->caps.find(entryName);
        ASSERT_NE(it, compiled->caps.end()) << name << " is missing from the entry";
        const EntryCapability& cap = it->second;
        if (boolean) {
            EXPECT_EQ(cap.kind, EntryCapability::Kind::boolean) << name;
        } else if (cap.kind == EntryCapability::Kind::number) {
            EXPECT_EQ(entryNumber(cap.value), entryNumber(*value)) << name;
        } else {
            ASSERT_EQ(cap.kind, EntryCapability::Kind::string) << name;
            EXPECT_EQ(entryHex(entryBytes(cap.value)), entryHex(entryBytes(*value))) << name << " is " << cap.value;
        }
    }
}

TEST_F(XtermQuorrelEntry, EveryCapabilityOfTheEntryIsAnsweredAlike) {
    // The function and modified cursor keys come from a rule rather than the table; they and
    // everything else the entry declares must be what a program asking the terminal is told.
    for (const auto& [name, cap] : compiled->caps) {
        bool boolean = false;
        const auto value = entryAnswer(name, boolean);
        ASSERT_TRUE(value) << name << " is in the entry but unknown to XTGETTCAP";
        if (cap.kind == EntryCapability::Kind::boolean) EXPECT_TRUE(boolean) << name;
        else if (cap.kind == EntryCapability::Kind::number)
            EXPECT_EQ(entryNumber(cap.value), entryNumber(*value)) << name;
        else EXPECT_EQ(entryHex(entryBytes(cap.value)), entryHex(entryBytes(*value))) << name << " is " << cap.value;
    }
}

}  // namespace
}  // namespace quorrel::testing
