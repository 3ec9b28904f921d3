#pragma once

// Key playback of preview screens: a key list such as "cmd+shift+l,return" or "t:abc" becomes
// synthetic key presses, the first 1.5 s after rendering and every further token 0.5 s later.

#include <QString>
#include <Qt>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QKeyEvent;
class QObject;

namespace tolvane::PreviewWindow {

// Modifier flags in the key list's own values.
enum KeyFlag : unsigned { command = 0x100000, control = 0x40000, shift = 0x20000, option = 0x80000 };

// One key press of a list, with its time after rendering.
struct PlayedKey {
    int delayMs = 0;
    unsigned flags = 0;
    std::string characters;  // UTF-8
    int keyCode = 0;         // the ANSI keyboard's virtual key code, 0 when unknown
    std::string keyName;     // the chord's key name; for typed text, the character

    bool operator==(const PlayedKey&) const = default;
};

// The presses of a key list, in firing order. Empty tokens take no time slot; words of a
// chord other than "cmd", "ctrl", "shift" and "opt" before the key name are ignored.
std::vector<PlayedKey> keyPresses(std::string_view list);

// The Qt press of a played key: ⌘ is Control, ⌃ is Meta, ⌥ Alt, ⇧ Shift.
Qt::Key qtKey(const PlayedKey& key);
Qt::KeyboardModifiers qtModifiers(unsigned flags);
QKeyEvent* qtKeyEvent(const PlayedKey& key);

// Runs `work` after a delay in milliseconds.
using KeySchedule = std::function<void(int ms, std::function<void()> work)>;

// Schedules every press of the list (on a main-thread timer unless `schedule` is given); each
// goes, when it fires, to what `target` names then (nothing: the press is dropped).
void playKeys(std::string_view list, std::function<QObject*()> target, KeySchedule schedule = {});

}  // namespace tolvane::PreviewWindow
