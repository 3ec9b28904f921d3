#pragma once
// The stream handler of a surface's I/O session. Actions that only change the
// terminal go to the terminal's own handler; this one adds what the live
// session does on top: replies queued for the io thread, mode side effects
// carried out by the io thread, and messages for the application thread.
//
// Every action runs with the renderer-state mutex held by the caller
// (Termio::processOutput); a full io queue or application mailbox is waited
// on with that mutex released. Replies never wait on the child reading them:
// the io thread drops them past its bound instead.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/Error.h"
#include "renderer/RendererThread.h"
#include "terminal/parser/StreamAction.h"
#include "terminal/parser/StreamHandler.h"
#include "terminal/screen/Terminal.h"
#include "terminal/tmux/TmuxViewer.h"
#include "termio/IoMessage.h"
#include "termio/IoWriter.h"
#include "termio/SurfaceMessage.h"
#include "termio/TermioConfig.h"

namespace quorrel {

inline constexpr std::string_view coreName = "quorrel";
inline constexpr std::string_view coreVersion = "0.1.0";

struct IoHandlerLinks {
    Terminal* terminal = nullptr;
    const SizeRecord* size = nullptr;
    IoWriter* writer = nullptr;
    AppMailbox* mailbox = nullptr;
    std::mutex* rendererMutex = nullptr;  // held by the caller of every action
    RendererWakeup* rendererWakeup = nullptr;
    std::pmr::memory_resource* alloc = std::pmr::new_delete_resource();
};

struct IoStreamHandler {
    explicit IoStreamHandler(IoHandlerLinks links) noexcept;
    IoStreamHandler(const IoStreamHandler&) = delete;
    IoStreamHandler& operator=(const IoStreamHandler&) = delete;

    IoHandlerLinks links;
    TerminalStreamHandler base;  // the terminal-only actions
    std::string answerback;
    std::uint64_t clipboardWriteLimit = 67'108'864;
    OscColorReportFormat colorReportFormat = OscColorReportFormat::bits16;
    ClipboardWritePolicy clipboardWrite = ClipboardWritePolicy::ask;
    bool messaged = false;  // a message for the io thread was queued
    bool titleSet = false;  // the window title came from the program

    // The tmux viewer stops following once it has typed for this long
    // without the user: commands no more than `viewerTypingGapNs` apart, and
    // no input from the user since the first of them.
    static constexpr std::uint64_t viewerTypingLimitNs = 5'000'000'000;
    static constexpr std::uint64_t viewerTypingGapNs = 1'000'000'000;
    // Counts the user's writes; the io thread bumps it, any thread reads it.
    std::atomic<std::uint64_t> userInputs{0};

    // The output road calls this before each read it hands over: the time,
    // and the read's length. Replies are stamped with where the read begins.
    void beginOutput(std::uint64_t nowNs, std::size_t len) noexcept {
        readAt_ = outputTaken_;
        outputTaken_ += len;
        now_ = nowNs;
    }

    void vt(const StreamAction& action) noexcept;
    void apcPutSlice(std::span<const std::uint8_t> bytes) noexcept { base.apcPutSlice(bytes); }

    // The configuration copies the handler keeps.
    void applyConfig(const TermioConfig& config);

    // A mode change with its side effects for the live session.
    std::expected<void, Error> setMode(Mode mode, bool enabled) noexcept;

    // Queues a message for the io thread and marks it for one wake-up.
    void queue(const IoMessage& message) noexcept;
    // Queues bytes for the child: inline, or an exact-size copy.
    std::expected<void, Error> reply(std::string_view bytes) noexcept;
    // Posts to the application thread; waits for room with the mutex released.
    void post(SurfaceMessage message) noexcept;

    // OSC actions.
    void windowTitle(std::string_view title) noexcept;
    std::expected<void, Error> reportPwd(std::string_view url) noexcept;
    std::expected<void, Error> colorOperation(const ColorOperationList& items, OscTerminator terminator) noexcept;
    void desktopNotification(std::string_view title, std::string_view body) noexcept;
    std::expected<void, Error> clipboardContents(std::uint8_t kind, std::string_view data) noexcept;
    std::expected<void, Error> semanticPrompt(const osc::SemanticPrompt& mark) noexcept;
    std::expected<void, Error> kittyClipboard(std::string_view metadata, std::optional<std::string_view> payload,
                                              OscTerminator terminator) noexcept;

    // DECRQSS and XTGETTCAP answers, queued for the child; tmux control mode
    // through the viewer, whose commands are queued for the child the same way.
    std::expected<void, Error> dcsCommand(DcsCommand& command) noexcept;
    std::unique_ptr<tmux::TmuxViewer> tmuxViewer;

private:
    std::uint64_t outputTaken_ = 0;
    std::uint64_t readAt_ = 0;
    std::uint64_t now_ = 0;
    // The viewer's current run of commands.
    std::optional<std::uint64_t> typingSince_;
    std::uint64_t lastTyped_ = 0;
    std::uint64_t typingInputs_ = 0;

    // Whether the viewer may type a command now; false once it has typed for
    // too long without the user.
    bool viewerMayType() noexcept;
    std::expected<void, Error> tmuxNotification(const tmux::Notification& n) noexcept;
    std::expected<void, Error> sendKittyClipboardStatus(KittyClipboardStatus status, std::string_view id,
                                                        OscTerminator terminator) noexcept;
    std::expected<void, Error> abortKittyClipboardWrite(KittyClipboardStatus status, OscTerminator terminator) noexcept;
    std::expected<void, Error> kittyClipboardRead(const KittyClipboardRequest& request,
                                                  std::optional<std::string_view> payload, OscTerminator terminator);
    std::expected<void, Error> kittyClipboardData(const KittyClipboardRequest& request,
                                                  std::optional<std::string_view> payload, OscTerminator terminator);
    bool takeGrant(std::string_view password, bool forWrite) noexcept;
    void setMouseShape(MouseShape shape) noexcept;
    void requestMode(std::uint16_t number, bool ansi, std::uint8_t value) noexcept;
    void deviceStatus(std::uint16_t request) noexcept;
    void deviceAttributes(DeviceAttributeRequest request) noexcept;
    void fullReset() noexcept;
    void setAttribute(const SgrAttribute& attr) noexcept;
    void windowGridResize() noexcept;
};
static_assert(StreamHandler<IoStreamHandler> && TakesApcSlices<IoStreamHandler>);

// The grid that fits a size: screen less padding over the cell size, each at
// least 1 and at most 65,535; a zero cell size counts as one pixel.
struct Grid {
    std::uint16_t columns = 1;
    std::uint16_t rows = 1;
    std::uint32_t widthPx = 0;
    std::uint32_t heightPx = 0;
};
Grid gridOf(const SizeRecord& size) noexcept;

// The exit code of an OSC 133 D mark's options.
std::uint8_t promptExitCode(std::string_view options) noexcept;

}  // namespace quorrel
