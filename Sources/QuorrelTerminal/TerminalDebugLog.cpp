#include "QuorrelTerminal/TerminalDebugLog.h"

#include <QString>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace quorrel::view::TerminalDebugLog {

namespace {

struct DebugLogStore {
    std::mutex lock;
    bool enabled = false;
    std::uint16_t categories = TerminalDebugCategory::standard;
    Sink sink = [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    };
};

DebugLogStore& debugLogStore() {
    static DebugLogStore store;
    return store;
}

std::string_view labelFor(std::uint16_t category) {
    switch (category) {
    case TerminalDebugCategory::lifecycle: return "lifecycle";
    case TerminalDebugCategory::metrics: return "metrics";
    case TerminalDebugCategory::input: return "input";
    case TerminalDebugCategory::output: return "output";
    case TerminalDebugCategory::ime: return "ime";
    case TerminalDebugCategory::actions: return "actions";
    case TerminalDebugCategory::render: return "render";
    default: return "debug";
    }
}

// Valid UTF-8 kept; each maximal invalid or cut-off sequence becomes one U+FFFD.
std::string repairedUtf8(std::string_view in) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    std::size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned lo = 0x80, hi = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) length = 3, lo = 0xA0;
        else if (c == 0xED) length = 3, hi = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF) length = 3;
        else if (c == 0xF0) length = 4, lo = 0x90;
        else if (c == 0xF4) length = 4, hi = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < length && i + j < in.size(); ++j) {
            const auto d = static_cast<unsigned char>(in[i + j]);
            if (d < (j == 1 ? lo : 0x80) || d > (j == 1 ? hi : 0xBF)) break;
        }
        if (j == length) out.append(in.substr(i, length));
        else out += replacement;
        i += j;
    }
    return out;
}

}  // namespace

std::string fixed(double value, int digits) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

std::string hex2(unsigned value) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
    std::string out(buf, r.ptr);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out.size() < 2 ? "0" + out : out;
}

bool isEnabled() {
    std::lock_guard g(debugLogStore().lock);
    return debugLogStore().enabled;
}
void setEnabled(bool on) {
    std::lock_guard g(debugLogStore().lock);
    debugLogStore().enabled = on;
}
std::uint16_t categories() {
    std::lock_guard g(debugLogStore().lock);
    return debugLogStore().categories;
}
void setCategories(std::uint16_t categories) {
    std::lock_guard g(debugLogStore().lock);
    debugLogStore().categories = categories;
}
Sink sink() {
    std::lock_guard g(debugLogStore().lock);
    return debugLogStore().sink;
}
void setSink(Sink sink) {
    std::lock_guard g(debugLogStore().lock);
    debugLogStore().sink = std::move(sink);
}
void enable(std::uint16_t categories) {
    std::lock_guard g(debugLogStore().lock);
    debugLogStore().enabled = true;
    debugLogStore().categories = categories;
}
void disable() { setEnabled(false); }

void log(std::uint16_t category, const std::function<std::string()>& message) {
    bool enabled = false;
    std::uint16_t selected = 0;
    Sink out;
    {
        std::lock_guard g(debugLogStore().lock);
        enabled = debugLogStore().enabled;
        selected = debugLogStore().categories;
        out = debugLogStore().sink;
    }
    if (!enabled || (category & ~selected) != 0 || !out) return;
    const auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    out(TerminalDebugLog::text("[QuorrelTerminal][{}][{}] {}", fixed(now, 3), labelFor(category), message()));
}

std::string escaped(std::string_view utf8, int limit) {
    const std::u32string scalars = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU32String();
    std::string out;
    int count = 0;
    for (char32_t c : scalars) {
        if (count >= std::max(limit, 0)) {
            out += "...";
            break;
        }
        ++count;
        switch (c) {
        case 9: out += "\\t"; continue;
        case 10: out += "\\n"; continue;
        case 13: out += "\\r"; continue;
        case 27: out += "\\e"; continue;
        default: break;
        }
        if (c < 32 || c == 127) out += "\\u{" + hex2(static_cast<unsigned>(c)) + "}";
        else out += QString::fromUcs4(&c, 1).toStdString();
    }
    return out;
}

std::string quoted(std::string_view utf8) { return "\"" + escaped(utf8, 96) + "\""; }

std::string describe(std::span<const std::uint8_t> bytes, std::size_t limit) {
    const auto head = bytes.subspan(0, std::min(bytes.size(), limit));
    const std::string suffix = bytes.size() > limit ? "..." : "";
    const std::string text = repairedUtf8({reinterpret_cast<const char*>(head.data()), head.size()});
    std::string hex;
    for (std::uint8_t b : head) hex += (hex.empty() ? "" : " ") + hex2(b);
    return TerminalDebugLog::text("bytes={} utf8=\"{}{}\" hex={}{}", bytes.size(),
                                  escaped(text, static_cast<int>(limit)), suffix, hex, suffix);
}

std::string describeAction(int tag) {
    switch (tag) {
    case 25: return "cell_size";
    case 27: return "render";
    case 33: return "set_title";
    case 34: return "set_tab_title";
    case 49: return "reload_config";
    case 50: return "config_change";
    case 52: return "ring_bell";
    default: return TerminalDebugLog::text("tag({})", tag);
    }
}

std::string describeKeyAction(int action) {
    switch (action) {
    case 0: return "release";
    case 1: return "press";
    case 2: return "repeat";
    default: return TerminalDebugLog::text("unknown({})", action);
    }
}

std::string describeMouseState(int state) {
    switch (state) {
    case 0: return "release";
    case 1: return "press";
    default: return TerminalDebugLog::text("unknown({})", state);
    }
}

std::size_t lineCount(std::string_view utf8) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i)
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) ++lines;
    return lines;
}

std::string mimeList(const std::vector<std::string>& mimes) {
    std::string out = "[";
    for (const auto& mime : mimes) out += (out.size() > 1 ? ", \"" : "\"") + mime + "\"";
    return out + "]";
}

}  // namespace quorrel::view::TerminalDebugLog
