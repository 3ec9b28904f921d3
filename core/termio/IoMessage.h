#pragma once
// The messages other threads send to a surface's io thread: a tag and a small
// payload. Writes of up to 38 bytes travel inline; longer ones, clipboard
// grant names and configuration records are owned by the message and freed by
// whoever ends up holding it.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <span>
#include <string_view>

#include "renderer/RendererMessage.h"

namespace quorrel {

struct TermioConfig;

enum class IoMessageTag : std::uint8_t {
    color_scheme_report = 0,
    visibility_report = 1,
    crash = 2,
    change_config = 3,
    inspector = 4,  // nobody sends it; the io thread only records the flag
    resize = 5,
    size_report = 6,
    clear_screen = 7,
    scroll_viewport = 8,
    selection_scroll = 9,
    jump_to_prompt = 10,
    start_synchronized_output = 11,
    linefeed_mode = 12,
    focused = 13,
    clipboard_read_grant = 14,
    clipboard_write_grant = 15,
    write_small = 16,
    write_stable = 17,
    write_alloc = 18,
    tmux_answer = 19,  // the user's answer to a tmux question
    tmux_holder = 20,  // the holder a tmux question names: watched for its exit
};

// A surface's size in pixels: screen, cell and padding (the renderer's record).
using SizeRecord = RendererSize;

// Bytes the message owns, freed with `alloc`.
struct OwnedBytes {
    std::pmr::memory_resource* alloc = nullptr;
    std::uint8_t* data = nullptr;
    std::size_t len = 0;
};

struct IoMessage {
    static constexpr std::size_t smallCapacity = 38;

    IoMessageTag tag = IoMessageTag::write_small;
    // A write the terminal makes by itself (an answer to the program), not
    // the user's input: it goes after input and may be dropped whole while
    // the child does not read.
    bool reply = false;
    // Input made by the pointer (a mouse report), not the user typing: it
    // does not count as a key for what waits on one (tmux control mode).
    bool pointer = false;
    // The first command of a tmux session: it waits until the user has
    // stopped typing.
    bool waitsForTyping = false;
    // For a reply from the output road: the pty's foreground process group
    // when the output it answers was read, 0 when not known. Once another
    // group holds the terminal, the reply is no longer for whoever reads it.
    pid_t group = 0;
    // For a reply from the output road: the pty gathered lines when the
    // output it answers was read (a program in cooked mode asked for it).
    bool askedCanonical = false;
    // For a reply from the output road: where the output it answers begins,
    // in bytes of output taken since the session started (the start of that
    // read). Other replies are not stamped.
    static constexpr std::uint64_t unstamped = ~std::uint64_t(0);
    std::uint64_t outputAt = unstamped;
    // For a tmux viewer command: its number (from 1, growing), which the io
    // thread reports as handed over before the write that carries it. 0 for
    // any other write.
    std::uint64_t tmuxCommand = 0;
    union {
        bool flag;  // force, history, active, enabled, focused, tag 4
        struct {
            bool visible;
            bool force;
        } visibility;
        struct {
            std::pmr::memory_resource* alloc;
            TermioConfig* config;
        } changeConfig;
        SizeRecord resize;
        std::uint8_t sizeReportStyle;
        struct {
            std::int64_t value;
            std::uint8_t kind;  // 0 top, 1 bottom, 2 by rows, 3 to row
        } scrollViewport;
        std::int64_t promptDelta;
        OwnedBytes owned;  // grants and write_alloc
        struct {
            std::uint8_t bytes[smallCapacity];
            std::uint8_t len;
        } small;
        std::span<const std::uint8_t> stable;
        struct {
            std::uint64_t id;
            bool follow;
            bool remember;  // a refusal holds for the holder's later entries (false for a reset)
        } tmuxAnswer;
        struct {
            std::uint64_t id;
            pid_t pid;
        } tmuxHolder;
    };

    IoMessage() noexcept : small{} {}
    explicit IoMessage(IoMessageTag t) noexcept : tag(t), small{} {}

    static IoMessage withFlag(IoMessageTag t, bool value) noexcept {
        IoMessage m(t);
        m.flag = value;
        return m;
    }

    // Up to 38 bytes inline.
    static IoMessage writeSmall(std::span<const std::uint8_t> bytes) noexcept;
    static IoMessage writeStable(std::string_view constant) noexcept;
    // Inline when short, else an exact-size copy from `alloc`. Fails (nothing
    // returned) only when that copy cannot be allocated.
    static bool writeReply(std::span<const std::uint8_t> bytes, std::pmr::memory_resource* alloc,
                           IoMessage& out) noexcept;
    // A clipboard grant for the named request; the name is copied.
    static bool grant(bool write, std::string_view name, std::pmr::memory_resource* alloc, IoMessage& out) noexcept;

    // The bytes of a write message.
    std::span<const std::uint8_t> writeBytes() const noexcept;

    // Frees the owned payload; the message must not be used for it again.
    void free() noexcept;
};

}  // namespace quorrel
