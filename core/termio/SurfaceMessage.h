#pragma once
// What the io side tells the application thread about a surface, and the
// mailbox it goes through: 64 slots, any thread pushes, the application
// thread pops, and the host's wake-up runs after every push into an open
// mailbox.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/BlockingRing.h"
#include "terminal/Rgb.h"
#include "terminal/parser/MouseShape.h"
#include "terminal/parser/OscCommand.h"
#include "terminal/screen/Clipboard.h"

namespace quorrel {

enum class SurfaceMessageTag : std::uint8_t {
    set_title = 0,
    report_title = 1,
    mouse_shape = 2,
    clipboard_read = 3,
    kitty_clipboard_read = 4,
    kitty_clipboard_write = 5,
    clipboard_write = 6,
    child_exited = 9,
    desktop_notification = 10,
    password_input = 13,
    color_change = 14,
    selection_scroll = 15,
    pwd = 16,
    bell = 17,
    progress_report = 18,
    command_started = 19,
    command_finished = 20,
    tmux_question = 21,
};

// The question about a tmux control-mode session the kernel does not name a
// client for: asked, closed (answered, or the session, its holder or the
// terminal went), or refused as too large while asking.
enum class TmuxQuestionState : std::uint8_t { open = 0, closed = 1, too_large = 2 };

enum class ClipboardKind : std::uint8_t { standard = 0, selection = 1, primary = 2 };

// A program's kitty clipboard read, for the host to answer.
struct KittyClipboardReadRequest {
    std::vector<std::string> mimeTypes;  // at most 4
    std::string id;
    std::string password;  // empty when the request had no name
    std::string name;
    ClipboardLocation location = ClipboardLocation::standard;
    bool dot = false;      // the program asked which types exist
    bool granted = false;  // a remembered grant allows it
    OscTerminator terminator = OscTerminator::st;
};

// A program's finished kitty clipboard write.
struct KittyClipboardWriteRequest {
    struct Entry {
        std::string mime;
        std::string data;
    };
    std::vector<Entry> entries;
    std::string id;
    std::string password;
    std::string name;
    ClipboardLocation location = ClipboardLocation::standard;
    bool granted = false;
    OscTerminator terminator = OscTerminator::st;
};

struct SurfaceMessage {
    SurfaceMessageTag tag = SurfaceMessageTag::bell;
    std::string text;  // title, pwd, clipboard data, notification title
    std::string body;  // notification body
    MouseShape shape = MouseShape::default_;
    ClipboardKind clipboard = ClipboardKind::standard;
    std::uint32_t exitCode = 0;  // child_exited, command_finished
    std::uint64_t runtimeMs = 0;
    bool flag = false;  // password_input, selection_scroll, command_finished: code present
    struct {
        RGB rgb;
        std::uint8_t kind = 0;  // 0 palette, 2 dynamic
        std::uint8_t index = 0;
    } color;
    std::shared_ptr<const KittyClipboardReadRequest> kittyRead;
    std::shared_ptr<const KittyClipboardWriteRequest> kittyWrite;
    ProgressState progressState = ProgressState::remove;
    std::optional<std::uint8_t> progressPercent;
    // tmux_question: its number and state; `text` names the holder while open.
    std::uint64_t questionId = 0;
    TmuxQuestionState questionState = TmuxQuestionState::open;
};

class AppMailbox {
public:
    static constexpr std::size_t capacity = 64;
    enum class Mode : std::uint8_t { immediate, forever };

    explicit AppMailbox(std::function<void()> hostWakeup = {}) : hostWakeup_(std::move(hostWakeup)) {}

    // False when nothing was stored: every slot taken in immediate mode, or
    // the mailbox closed (a waiting push then wakes and drops its message).
    bool push(SurfaceMessage message, Mode mode);
    std::optional<SurfaceMessage> pop();
    std::size_t size() const;
    // Pushes waiting for room.
    std::size_t waiters() const;

    // Once nobody drains the mailbox any more: waiting and later pushes drop
    // their message; what is stored can still be popped.
    void close();
    bool closed() const;

private:
    os::BlockingRing<SurfaceMessage, capacity> ring_;
    std::function<void()> hostWakeup_;
};

}  // namespace quorrel
