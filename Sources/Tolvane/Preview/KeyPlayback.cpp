/*
 * Turns a comma-separated key list into Qt key-press events that reach a widget one after another.
 * keyPresses parses the whole list up front into plain PlayedKey values that still use the list's
 * own flags and key names. playKeys hands each value to the schedule, and only when its delay has
 * run out is the receiver looked up and the Qt event built, through qtKeyEvent, qtKey and
 * qtModifiers. Only presses are sent, without matching releases.
 */
#include "Tolvane/Preview/KeyPlayback.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <map>

namespace tolvane::PreviewWindow {

namespace {

constexpr int firstKeyMs = 1500;
constexpr int keyStepMs = 500;

// The key "a" has code 0, the same number keyPresses stores for a name that is not in this table,
// so tell the two apart by keyName.
const std::map<std::string, int, std::less<>>& keyCodes() {
    static const std::map<std::string, int, std::less<>> codes = {
        {"a", 0},       {"s", 1},       {"d", 2},      {"f", 3},    {"h", 4},      {"g", 5},       {"z", 6},
        {"x", 7},       {"c", 8},       {"v", 9},      {"b", 11},   {"q", 12},     {"w", 13},      {"e", 14},
        {"r", 15},      {"y", 16},      {"t", 17},     {"1", 18},   {"2", 19},     {"3", 20},      {"4", 21},
        {"6", 22},      {"5", 23},      {"=", 24},     {"9", 25},   {"7", 26},     {"-", 27},      {"8", 28},
        {"0", 29},      {"]", 30},      {"o", 31},     {"u", 32},   {"[", 33},     {"i", 34},      {"p", 35},
        {"return", 36}, {"l", 37},      {"j", 38},     {"k", 40},   {";", 41},     {",", 43},      {"/", 44},
        {"n", 45},      {"m", 46},      {".", 47},     {"tab", 48}, {"space", 49}, {"delete", 51}, {"esc", 53},
        {"left", 123},  {"right", 124}, {"down", 125}, {"up", 126},
    };
    return codes;
}

// A name without an entry is returned unchanged: "l" gives "l", and an unknown word gives the
// whole word, which qtKey later maps to Key_unknown because it is longer than one character.
std::string characters(std::string_view name) {
    static const std::map<std::string, std::string, std::less<>> named = {
        {"return", "\r"},         {"esc", "\x1b"},           {"up", "\xef\x9c\x80"}, {"down", "\xef\x9c\x81"},
        {"left", "\xef\x9c\x82"}, {"right", "\xef\x9c\x83"}, {"space", " "},         {"tab", "\t"},
        {"delete", "\x7f"},
    };
    const auto it = named.find(name);
    return it != named.end() ? it->second : std::string(name);
}

// Empty parts are dropped, so "a,,b" gives "a" and "b". The parts are views into the text, which
// must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= text.size()) {
        // After the last separator find returns npos; capping it at the size makes start one past
        // the end, which stops the loop.
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The user-perceived characters of typed text; combining marks stay with their base.
std::vector<std::string> typedCharacters(std::string_view text) {
    std::vector<std::string> out;
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString current;
    for (qsizetype i = 0; i < all.size();) {
        const char32_t cp = all.at(i).isHighSurrogate() && i + 1 < all.size()
                                ? QChar::surrogateToUcs4(all.at(i), all.at(i + 1))
                                : all.at(i).unicode();
        // A code point above 0xFFFF takes two UTF-16 units, and stepping by one would read its low
        // half as a separate character.
        const qsizetype width = cp > 0xFFFF ? 2 : 1;
        const bool combining = QChar::category(cp) == QChar::Mark_NonSpacing ||
                               QChar::category(cp) == QChar::Mark_Enclosing || cp == 0x200D || cp == 0xFE0F;
        // A base character closes the one gathered so far. An "e", a combining accent and an "x"
        // therefore give two entries, the first holding both "e" and the accent.
        if (!combining && !current.isEmpty()) {
            out.push_back(current.toStdString());
            current.clear();
        }
        current += all.mid(i, width);
        i += width;
    }
    if (!current.isEmpty()) out.push_back(current.toStdString());
    return out;
}

}  // namespace

std::vector<PlayedKey> keyPresses(std::string_view list) {
    std::vector<PlayedKey> out;
    int slot = 0;
    for (std::string_view token : split(list, ',')) {
        // The slot belongs to the token, not to the character: "a,t:bc,d" fires a at 1500 ms, b
        // and c both at 2000 and d at 2500.
        const int delay = firstKeyMs + keyStepMs * slot++;
        if (token.starts_with("t:")) {
            for (const std::string& ch : typedCharacters(token.substr(2))) {
                out.push_back({.delayMs = delay, .characters = ch, .keyName = ch});
            }
            continue;
        }
        // The last word is the key and those before it are modifiers: "cmd+shift+l" gives flags
        // 0x120000, name "l" and code 37.
        const auto words = split(token, '+');
        PlayedKey key{.delayMs = delay};
        key.keyName = words.empty() ? std::string() : std::string(words.back());
        for (size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i] == "cmd") key.flags |= command;
            else if (words[i] == "ctrl") key.flags |= control;
            else if (words[i] == "shift") key.flags |= shift;
            else if (words[i] == "opt") key.flags |= option;
        }
        key.characters = characters(key.keyName);
        const auto code = keyCodes().find(key.keyName);
        key.keyCode = code != keyCodes().end() ? code->second : 0;
        out.push_back(std::move(key));
    }
    return out;
}

Qt::KeyboardModifiers qtModifiers(unsigned flags) {
    Qt::KeyboardModifiers mods;
    // On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier,
    // hence the crossed pair.
    if (flags & command) mods |= Qt::ControlModifier;
    if (flags & control) mods |= Qt::MetaModifier;
    if (flags & shift) mods |= Qt::ShiftModifier;
    if (flags & option) mods |= Qt::AltModifier;
    return mods;
}

Qt::Key qtKey(const PlayedKey& key) {
    static const std::map<std::string, Qt::Key, std::less<>> named = {
        {"return", Qt::Key_Return}, {"esc", Qt::Key_Escape}, {"up", Qt::Key_Up},
        {"down", Qt::Key_Down},     {"left", Qt::Key_Left},  {"right", Qt::Key_Right},
        {"space", Qt::Key_Space},   {"tab", Qt::Key_Tab},    {"delete", Qt::Key_Backspace},
    };
    // Names go first because their characters are control codes: the "\r" of "return" would
    // otherwise pass the single-character test below and become key 13 instead of Key_Return.
    if (const auto it = named.find(key.keyName); it != named.end()) return it->second;
    // A single character names its own key: letters by their capital, the rest as they are.
    const QString text = QString::fromStdString(key.characters);
    if (text.size() == 1 || (text.size() == 2 && text.at(0).isHighSurrogate())) {
        const char32_t cp = text.toUcs4().value(0);
        return static_cast<Qt::Key>(QChar::toUpper(cp));
    }
    return Qt::Key_unknown;
}

QKeyEvent* qtKeyEvent(const PlayedKey& key) {
    const Qt::Key k = qtKey(key);
    // Arrow keys carry no text in Qt.
    const bool arrow = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left || k == Qt::Key_Right;
    const QString text = arrow ? QString() : QString::fromStdString(key.characters);
    return new QKeyEvent(QEvent::KeyPress, k, qtModifiers(key.flags), text);
}

void playKeys(std::string_view list, std::function<QObject*()> target, KeySchedule schedule) {
    if (!schedule) schedule = [](int ms, std::function<void()> work) { QTimer::singleShot(ms, std::move(work)); };
    for (const PlayedKey& key : keyPresses(list)) {
        // The key is captured by value, since the parsed list is gone by the time a timer fires.
        schedule(key.delayMs, [key, target] {
            QObject* receiver = target ? target() : nullptr;
            // The event is created only once there is a receiver, because postEvent takes
            // ownership of it and nothing else would delete it.
            if (receiver) QCoreApplication::postEvent(receiver, qtKeyEvent(key));
        });
    }
}

}  // namespace tolvane::PreviewWindow
