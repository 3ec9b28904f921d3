#pragma once
// The object behind quorrel_surface_t: one terminal with its io session (a child on a
// pseudo-terminal or output fed by the host), its renderer thread and the host's view.

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apprt/App.h"
#include "apprt/DragSelection.h"
#include "apprt/SurfaceError.h"
#include "apprt/SurfaceGeometry.h"
#include "apprt/SurfaceLimits.h"
#include "apprt/SurfaceLinks.h"
#include "config/Config.h"
#include "font/GridMetrics.h"
#include "input/Binding.h"
#include "input/KeyEvent.h"
#include "input/MouseEncoder.h"
#include "os/Log.h"
#include "quorrel.h"
#include "renderer/Frame.h"
#include "renderer/LinkDetector.h"
#include "renderer/Renderer.h"
#include "renderer/RendererQueue.h"
#include "renderer/RendererThread.h"
#include "renderer/SharedGlyphGrid.h"
#include "renderer/TerminalFrameSource.h"
#include "terminal/export/SearchThread.h"
#include "terminal/screen/KittyClipboard.h"
#include "termio/IoThread.h"

namespace quorrel::apprt {

class EmbeddedApp;

// What the host asked for in quorrel_surface_config_s, with every text copied.
struct SurfaceOptions {
    quorrel_platform_e platform = QUORREL_PLATFORM_INVALID;
    void* view = nullptr;
    void* userdata = nullptr;
    quorrel_surface_io_backend_e backend = QUORREL_SURFACE_IO_EXEC;
    void* receiveUserdata = nullptr;
    decltype(quorrel_surface_config_s::receive_buffer) receiveBuffer = nullptr;
    decltype(quorrel_surface_config_s::receive_resize) receiveResize = nullptr;
    float scale = 1;
    float fontSize = 0;
    std::optional<std::string> workingDirectory;
    std::optional<std::string> command;
    std::vector<std::pair<std::string, std::string>> env;
    std::optional<std::string> initialInput;
    bool waitAfterCommand = false;
    quorrel_surface_context_e context = QUORREL_SURFACE_CONTEXT_WINDOW;

    static SurfaceOptions from(const quorrel_surface_config_s& c);
};

// The pointer state of a surface.
struct PointerState {
    bool leftPressed = false;
    // Which buttons are down, by quorrel_input_mouse_button_e (0 unknown, 1 left … 10).
    std::array<bool, 11> pressed{};
    // The cell of the last report to the program: motion within it sends nothing more.
    input::MouseCell lastReportedCell{};
    std::uint8_t clickCount = 0;  // 0: no click series
    ClickMode clickMode = ClickMode::cell;
    // Where the click series started: tracked on its screen's pages, so it follows scrolling
    // and trimming; given back when the series ends. Only used under the renderer mutex.
    Pin* clickPin = nullptr;
    ScreenKey clickScreenKey = ScreenKey::primary;
    std::uint64_t clickScreenGeneration = 0;
    float pressX = 0;  // where the series started, surface pixels
    float pressY = 0;
    std::optional<std::uint64_t> lastClickNs;
    bool dragged = false;
    SelectionScroll selectionScroll = SelectionScroll::none;
    input::InputMods mods{};
    double pendingScrollY = 0;
    double pendingScrollX = 0;
};

// What a key did: nothing (the host may use it), taken, or it closed the surface.
enum class InputEffect : std::uint8_t { ignored, consumed, closed };

class EmbeddedSurface final : public AppSurface {
public:
    static std::expected<std::unique_ptr<EmbeddedSurface>, SurfaceError> create(EmbeddedApp& app,
                                                                                const quorrel_surface_config_s& config);
    ~EmbeddedSurface() override;
    EmbeddedSurface(const EmbeddedSurface&) = delete;
    EmbeddedSurface& operator=(const EmbeddedSurface&) = delete;

    // The first steps of a close, which wait for nothing: output still being parsed ends at
    // its slice, the renderer starts no frame, and nobody waits on the surface's mailbox or
    // renderer queue. The destructor does the rest.
    void beginClose() noexcept;
    // Whether the surface runs a child of its own: its threads then call nothing of the host
    // directly, so the rest of its close may run on another thread.
    bool runsChild() const noexcept;

    quorrel_surface_t handle() { return static_cast<AppSurface*>(this); }
    static EmbeddedSurface* from(quorrel_surface_t s) {
        return static_cast<EmbeddedSurface*>(static_cast<AppSurface*>(s));
    }

    // AppSurface
    std::expected<void, Error> handleMessage(const apprt::SurfaceMessage& msg) override;
    std::expected<void, Error> updateConfig(const config::Config& config) override;
    void requestClose() override;
    bool poll() override;
    // Messages of the surface's threads handled per turn of the host thread.
    static constexpr std::size_t messagesPerTurn = quorrel::AppMailbox::capacity;

    EmbeddedApp& app() { return app_; }
    void* userdata() const { return options_.userdata; }

    // Host-managed backend.
    void writeBuffer(std::span<const std::uint8_t> bytes);
    void processExit(std::uint32_t exitCode, std::uint64_t runtimeMs);

    // Binding actions (text or parsed); false when the action did not apply.
    std::expected<bool, SurfaceError> bindingAction(std::string_view text);
    std::expected<bool, SurfaceError> runBindingAction(const input::BindingAction& action);

    // Reading text.
    bool readText(const quorrel_selection_s& sel, quorrel_text_s& out);
    bool readSelection(quorrel_text_s& out);
    bool hasSelection();
    std::optional<std::string> selectionText();

    // Keys and text.
    std::expected<bool, SurfaceError> key(const quorrel_input_key_s& event);
    bool keyIsBinding(const quorrel_input_key_s& event, std::uint8_t* flags);
    std::uint16_t translationMods(std::uint16_t mods) const;
    void text(std::string_view utf8);
    // Invalid UTF-8 leaves no composing text and is InvalidUtf8.
    std::expected<void, SurfaceError> preedit(std::string_view utf8);
    bool mouseCaptured();

    // Pointer.
    bool mouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button, std::uint16_t mods);
    void mousePos(double x, double y, std::uint16_t mods);
    void mouseScroll(double dx, double dy, int scrollMods);
    void imePoint(double& x, double& y, double& width, double& height);

    // Clipboard requests handed to the host.
    void completeClipboardRequest(const quorrel_clipboard_complete_s& complete, void* state);
    void denyClipboardRequest(void* state);

    // Geometry, focus, appearance, drawing.
    void setFocus(bool focused);
    void setOcclusion(bool visible);
    void setContentScale(double x, double y);
    void setSize(std::uint32_t width, std::uint32_t height);
    quorrel_surface_size_s size() const;
    void setColorScheme(quorrel_color_scheme_e scheme);
    std::string ttyName();
    std::uint32_t foregroundPid();
    // The user's answer to the tmux question `id` (see quorrel_surface_tmux_answer);
    // a reset refuses the session without remembering its holder.
    void tmuxAnswer(std::uint64_t id, bool follow, bool remember = true);
    // The surface closes: an open tmux question is closed for the host.
    void closeTmuxQuestion();
    void draw();
    void refresh();
    FrameRef frame();

    // Font size in points; the action form marks it as set by hand.
    std::expected<void, SurfaceError> setFontSize(float points);
    float fontSize() const { return fontSize_.points; }
    const RendererSize& sizeRecord() const { return size_; }
    bool readonly() const { return readonly_; }
    // `window-vsync`: whether the host shows frames on its display's refresh or at once.
    bool windowVsync() const { return config_->window_vsync; }
    const std::optional<std::string>& title() const { return title_; }
    // The cursor the renderer's newest frame was built with; none when hidden.
    std::optional<RendererCursorStyle> drawnCursor() const { return renderer_->drawnCursor(); }
    // Pins held on the active screen's pages (by the cursor, selection, click series ...).
    std::size_t trackedPinCount();

    // Bytes to the program, unless the surface is read-only. An answer to the
    // program's own request (title, clipboard) goes in the reply lane: after
    // the user's input, and dropped while the program does not read.
    void queueWrite(std::span<const std::uint8_t> bytes, WriteLane lane = WriteLane::input);
    // A mouse report: the user's input, but not a key.
    void queuePointerWrite(std::span<const std::uint8_t> bytes);
    // A paste: bracketed when the program asked for it; unsafe text waits for
    // the host's confirmation unless `trusted`.
    std::expected<void, SurfaceError> paste(std::string_view text, bool trusted);

private:
    // A clipboard read the host answers later; its address is the host's `state`.
    struct ClipboardRequest {
        quorrel_clipboard_request_e kind = QUORREL_CLIPBOARD_REQUEST_PASTE;
        quorrel_clipboard_e clipboard = QUORREL_CLIPBOARD_STANDARD;
        std::shared_ptr<const KittyClipboardReadRequest> kittyRead;    // kitty_read
        std::shared_ptr<const KittyClipboardWriteRequest> kittyWrite;  // kitty_write
    };

    EmbeddedSurface(EmbeddedApp& app, SurfaceOptions options);
    std::expected<void, SurfaceError> init();
    std::expected<void, SurfaceError> initIo(const std::optional<std::string>& cwd);
    void deinit();

    void queueIo(const IoMessage& message);
    void wakeRenderer();
    // The caller holds the renderer-state mutex.
    void markPreeditDirty();
    void scrollToBottom();
    void applySize(std::uint32_t width, std::uint32_t height);
    std::expected<void, SurfaceError> applyContentScale(font::FontSize size);
    void sendInitialSize();
    SurfacePadding explicitPadding() const;
    bool perform(const quorrel_action_s& action);
    void sendTitle(std::string_view title);
    void handle(quorrel::SurfaceMessage& m);
    void childExited(std::uint32_t exitCode, std::uint64_t runtimeMs);
    void clipboardWriteOsc52(std::string_view data, quorrel_clipboard_e clipboard);
    bool copySelection(std::uint8_t format);
    // The host opens it; otherwise the desktop opener, for the targets it allows.
    // A program's OSC 8 link is never handed to the opener.
    std::expected<void, SurfaceError> openUrl(quorrel_action_open_url_kind_e kind, std::string_view url);
    // The link at a position in surface pixels: a program's hyperlink while
    // exactly super is held, else a configured pattern's. The caller holds the
    // renderer-state mutex (as for the three below).
    std::expected<std::optional<SurfaceLink>, RenderError> linkAtPos(float px, float py);
    std::expected<std::optional<SurfaceLink>, RenderError> linkAtPin(const Pin& pin, std::uint16_t mods,
                                                                     bool honourMods);
    // What a link opens or copies: its hyperlink's URI or the text of its
    // cells; none (logged) for a hyperlink that is gone.
    std::expected<std::optional<std::string>, RenderError> linkTarget(const SurfaceLink& link, bool trim);
    // The modifiers links see: shift is the selection's while the program
    // reports the mouse and has not captured shift.
    std::uint16_t linkMods() const;
    bool shiftCaptured() const;
    // A click on the link at a position opens it: true when it was opened.
    std::expected<bool, log::ErrorValue> openLinkAt(float px, float py);
    // copy_url_to_clipboard: the link under the pointer to the standard clipboard.
    std::expected<bool, SurfaceError> copyUrlToClipboard();
    void compileLinks();
    std::expected<bool, SurfaceError> search(std::string_view needle);
    bool navigateSearch(bool next);
    void stopSearch();
    static void onSearchEvent(const SearchEvent& event, void* userdata);
    void deliverSearchCounts();
    // content: 0 screen, 1 history, 2 selection; how: 0 copy, 1 paste, 2 open the path;
    // format: 0 plain, 1 vt, 2 html.
    std::expected<void, SurfaceError> exportScreenToFile(std::uint8_t content, std::uint8_t how, std::uint8_t format);
    bool requestClipboard(quorrel_clipboard_e clipboard, quorrel_clipboard_request_e kind);
    // Asks the host; a paste becomes a paste event while the program wants those.
    quorrel_clipboard_read_result_e readClipboard(ClipboardRequest request);
    std::expected<void, SurfaceError> finishClipboardRequest(const ClipboardRequest& request,
                                                             const quorrel_clipboard_complete_s& complete);
    void kittyClipboardRead(std::shared_ptr<const KittyClipboardReadRequest> request);
    void kittyClipboardWrite(std::shared_ptr<const KittyClipboardWriteRequest> request);
    std::expected<void, SurfaceError> replyOsc52Read(std::string_view data, quorrel_clipboard_e clipboard,
                                                     bool confirmed);
    std::expected<void, SurfaceError> replyKittyClipboardRead(const KittyClipboardReadRequest& request,
                                                              const quorrel_clipboard_complete_s& contents);
    void replyKittyClipboardStatus(KittyClipboardType type, std::string_view id, OscTerminator terminator,
                                   KittyClipboardStatus status);
    // A grant the io side keeps for later requests under the same name.
    void queueGrant(bool write, std::string_view name);
    // The program announces and reads the paste itself (kitty paste events).
    std::expected<void, SurfaceError> pasteEvent(quorrel_clipboard_e clipboard,
                                                 const quorrel_clipboard_complete_s& complete);
    void setSelection(std::optional<Selection> sel);
    std::optional<Pin> pinAt(double x, double y);
    GridPoint cellAt(float px, float py) const;
    // A pointer move already in surface pixels: link hover, motion reports, drags.
    void pointerMoved(float px, float py, std::uint16_t mods);
    // The drag's selection to the pointer cell; the caller holds the renderer-state mutex.
    std::optional<Selection> dragTo(const Pin& pin, float px, std::uint16_t mods);
    // The click series' start, tracked on the active screen; false when no pin could be kept.
    bool holdClickPin(const Pin& pin);
    // Gives the start back and ends the series.
    void endClickSeries();
    // A click series whose start is still on the active screen and has not been trimmed away.
    bool clickSeriesLive() const;
    // Starts or stops the io thread's selection-scroll ticks for the drag's edge.
    void syncSelectionScroll();
    void selectionScrollTick(bool active);
    // Shows or hides the link under the pointer for the host.
    void processLinks(float px, float py, GridPoint cell);
    void leaveLink(bool force = false);
    bool leftPress(float px, float py, std::uint16_t mods);
    bool leftRelease(float px, float py, std::uint16_t mods);
    // A click in the shell's prompt moves its cursor there; true when handled.
    bool promptClick(const Pin& pin, GridPoint cell);
    std::uint64_t clickIntervalNs() const;
    bool rightPress(double x, double y);
    bool needsConfirmQuit();
    // `macos-option-as-alt` when set; the keyboard layout decides otherwise.
    std::optional<input::OptionAsAlt> configuredOptionAsAlt() const;
    std::optional<std::string> encodeKey(const input::KeyEvent& event);
    std::optional<std::string> encodeKeyLocked(const input::KeyEvent& event);  // the mutex held
    // The key callback: sequences, key tables and bindings, then the program.
    std::expected<InputEffect, SurfaceError> keyEvent(const input::KeyEvent& event);
    std::expected<InputEffect, SurfaceError> keyBinding(const input::KeyEvent& event,
                                                        const input::BindingSet::Entry& hit);
    // The key as no binding took it: encoded for the program.
    std::expected<InputEffect, SurfaceError> keyToProgram(const input::KeyEvent& event);
    // Tells the host the sequence ended; the keys held back during it go to
    // the program with `flush`, are dropped otherwise.
    void endKeySequence(bool flush);
    // Actions of a binding flagged all or global: the app's once, the others on every surface.
    void performAllAction(std::span<const input::BindingAction> actions);
    void keyModifiers(const input::KeyEvent& event);
    void rememberKey(const input::KeyEvent& event);
    // On focus loss: releases for the last key and the modifiers it was held with.
    void releaseHeldKeys();

    EmbeddedApp& app_;
    SurfaceOptions options_;
    std::uint64_t id_ = 0;
    std::unique_ptr<config::Config> config_;
    config::ConditionalState conditional_;
    font::FontSize fontSize_;
    bool fontSizeByHand_ = false;
    std::shared_ptr<SharedGlyphGrid> grid_;
    font::GridMetrics metrics_;
    RendererSize size_;
    std::uint32_t hostWidth_ = 800;
    std::uint32_t hostHeight_ = 600;
    float scaleX_ = 1;
    float scaleY_ = 1;
    float pointerX_ = -1;
    float pointerY_ = -1;
    std::optional<std::string> title_;
    // The tmux question the host was last told is open, if any.
    std::optional<std::uint64_t> tmuxQuestion_;
    std::optional<std::string> ttyName_;
    std::optional<GridPoint> linkPoint_;  // the cell links were last looked up for
    bool overLink_ = false;
    bool selectionScrollActive_ = false;  // the io thread's ticks run
    bool titleOverride_ = false;
    bool mouseReporting_ = true;
    std::vector<CompiledLink> links_;

    RendererState rendererState_;
    Terminal terminal_;
    SurfaceInputs inputs_;
    std::unique_ptr<TerminalFrameSource> frameSource_;
    RendererQueue rendererQueue_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<RendererThread> rendererThread_;
    std::unique_ptr<quorrel::AppMailbox> mailbox_;
    IoThread io_;
    IoQueue ioQueue_;
    IoWriter writer_{io_, ioQueue_};
    std::unique_ptr<IoTermio> termio_;
    bool ioStarted_ = false;
    bool rendererStarted_ = false;

    bool readonly_ = false;
    bool childExited_ = false;
    bool focused_ = true;
    bool visible_ = true;
    bool dark_ = false;
    bool mouseHidden_ = false;
    std::optional<std::uint64_t> commandStartNs_;
    BellLimiter bell_;
    PointerState mouse_;
    std::vector<std::pair<const input::BindingSet*, bool>> keyTables_;  // the table and its once flag
    std::shared_ptr<input::BindingSet> pendingSequence_;
    std::vector<std::string> heldWrites_;
    std::optional<input::KeyEvent> lastKey_;
    // The last press a consumed binding took: its release is taken too.
    struct PressIdentity {
        input::Key key = input::Key::unidentified;
        std::uint32_t unshiftedCodepoint = 0;
        std::uint16_t mods = 0;  // binding modifiers
        static PressIdentity of(const input::KeyEvent& e);
        friend bool operator==(const PressIdentity&, const PressIdentity&) = default;
    };
    std::optional<PressIdentity> consumedPress_;
    std::vector<std::unique_ptr<ClipboardRequest>> clipboardRequests_;

    std::unique_ptr<SearchThread> search_;
    std::mutex searchMutex_;
    std::optional<std::int64_t> searchTotal_;  // waiting for the host thread
    std::optional<std::int64_t> searchSelected_;

    // What the renderer thread hands over, newest value only, under frameMutex_:
    // the renderer never waits for the host, and a full mailbox loses nothing.
    std::mutex frameMutex_;
    FrameRef frame_;
    bool framesShown_ = true;  // false while occluded: no frame is held for a host that shows none
    std::atomic<bool> framePending_{false};
    struct RendererHealth {
        bool healthy = true;
        std::string reason;  // why not, when not
    };
    std::optional<RendererHealth> rendererHealth_;
    std::optional<std::array<std::uint64_t, 3>> scrollbar_;
    void postFromRenderer();
    void deliverRendererState();
};

}  // namespace quorrel::apprt
