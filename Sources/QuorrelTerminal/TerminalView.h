// A widget showing one terminal surface: it keeps the newest frame the core drew and paints it,
// and hands keys, committed and composing text, focus and geometry to the surface.
#pragma once

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "QuorrelTerminal/TerminalController.h"
#include "QuorrelTerminal/TerminalKey.h"
#include "QuorrelTerminal/TerminalKeymap.h"
#include "QuorrelTerminal/TerminalSurfaceCoordinator.h"

namespace quorrel::view {

class TerminalView : public QWidget {
    Q_OBJECT
public:
    // Every view runs its own core app unless it shares one; none gives one with the default
    // settings.
    explicit TerminalView(TerminalSurfaceOptions options = {}, std::shared_ptr<TerminalController> controller = nullptr,
                          QWidget* parent = nullptr);
    ~TerminalView() override;

    TerminalSurfaceCoordinator& coordinator() { return *core_; }
    TerminalController* controller() const { return controller_.get(); }
    // Replaces the view's app (its surface is made again); the same app again changes nothing;
    // null leaves the view without one.
    void setController(std::shared_ptr<TerminalController> controller);
    const TerminalSurfaceOptions& configuration() const { return core_->configuration(); }
    void setConfiguration(TerminalSurfaceOptions options) { core_->setConfiguration(std::move(options)); }
    // Held weakly here, by the engine and by the callbacks.
    void setDelegate(TerminalSurfaceViewDelegate* delegate) {
        core_->setDelegate(delegate ? delegate->weakHandle() : WeakTerminalDelegate{});
    }
    TerminalSurfaceViewDelegate* delegate() const {
        const auto strong = core_->delegate().lock();
        return strong ? *strong : nullptr;
    }
    quorrel_surface_t surface() const { return core_->surface(); }
    // The child's foreground process and terminal device; none without a live surface.
    std::optional<std::int32_t> foregroundPid() const;
    std::optional<std::string> ttyName() const;

    // Told after the engine, when the view gains (true) or loses (false) the keyboard focus.
    struct FocusBridgeState {
        std::function<void(bool)> onFocusChange;
    };
    FocusBridgeState focusBridge;

    // The newest frame, sharing the core's pixels (no copy).
    const QImage& frame() const { return frame_; }
    // False after the core reported that its renderer cannot draw; the view then says so.
    bool rendererHealthy() const { return rendererHealthy_; }
    // Why it cannot draw, in the renderer's words (EGL's or OpenGL's); empty when it gave none.
    const QString& rendererProblem() const { return rendererProblem_; }
    // An image over a frame's pixels that holds the frame until its last copy is gone.
    static QImage sharedFrameImage(const quorrel_frame_s& frame, qreal devicePixelRatio);
    // The frame's bytes read as RGB32 when `store` paints into an RGB32 image (an opaque
    // window), so that a paint copies rows; null otherwise.
    static QImage opaqueView(const QImage& frame, QBackingStore* store);

    // Whether the host shows the surface; it is shown only while the view is shown too. A
    // surface that is not shown holds no frame, here or in the renderer.
    void setSurfaceVisible(bool visible);
    // Milliseconds clamped at 0; none clears the view's own throttle.
    void setResizeThrottle(std::optional<double> milliseconds);
    void fitToSize();
    // Tells the live surface and the controller whether the view's look is dark or light (on
    // show and on every change of the look), so the theme side and colour-scheme reports follow.
    void updateColorScheme();
    // The visible screen as text (empty without a surface).
    QString screenText() const;

    // Driving the terminal from code; each answers false without a surface.
    bool acquireProgrammaticFocus();
    bool paste(const QString& text);
    // A press and a release of the key; composing text is committed first. A Qt key maps to
    // the physical key that types it on a US layout.
    bool sendKey(const TerminalKeyPress& press);
    bool sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool performBindingAction(const QString& action);
    // Follows (true) or refuses the tmux session the core asked about as `id`.
    bool answerTmuxQuestion(std::uint64_t id, bool follow);
    bool jumpToPrompt(int count) { return performBindingAction(QStringLiteral("jump_to_prompt:%1").arg(count)); }
    bool scrollToRow(unsigned row) { return performBindingAction(QStringLiteral("scroll_to_row:%1").arg(row)); }
    bool isMouseCaptured() const;
    // Positions in logical pixels from the top left.
    void sendMousePos(double x, double y, Qt::KeyboardModifiers modifiers);
    bool sendMouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button,
                         Qt::KeyboardModifiers modifiers);
    void sendMouseScroll(double dx, double dy, int scrollMods);
    // What the view shows now; null for an empty view.
    QImage snapshotImage();

    // Edit commands.
    void copySelectedTextToClipboard();
    void pasteFromClipboard();
    void selectAll();

    // The clock that paces the frames the view takes, in nanoseconds (a steady clock unless set).
    std::function<std::int64_t()> frameClock = &TerminalView::steadyNanoseconds;
    // The view takes at most one frame per this many nanoseconds, and leaves the UI thread idle
    // at least as long as taking and painting the last one cost: output at any rate never fills
    // the UI thread, so the rest of the window (a hover, a typed key) is drawn meanwhile.
    static constexpr std::int64_t frameIntervalNs = 16'000'000;
    // Frames that come this soon after the user's input (a key, text, a paste, a click, a drag,
    // a scroll) answer it: they are taken at once, however recently the last one was. The pace
    // is for output alone; an echo over a slow link that comes later waits at most one interval.
    static constexpr std::int64_t inputAnswerNs = 50'000'000;

    // The layout keys are read in: the X display's unless set (tests set one from names).
    std::function<std::shared_ptr<const TerminalKeymap>()> keymap = &TerminalKeymap::display;

    // The composing text of an input method, if any.
    bool hasMarkedText() const { return !markedText_.isEmpty(); }
    const QString& markedText() const { return markedText_; }
    void commitMarkedText();
    void unmarkText();

Q_SIGNALS:
    void surfaceAttached();
    void surfaceDetached();
    void frameReady();
    void gridResized(int columns, int rows);
    void childExited(int exitCode);
    void closeRequested();
    // The core's renderer stopped (false) or resumed (true) drawing this view's frames.
    void rendererHealthChanged(bool healthy);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the terminal
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    // Dark when the view's palette has a window colour darker than mid-grey, else light.
    virtual TerminalColorScheme appearanceColorScheme() const;
    // The text of the user's paste, read once from the clipboard, just before the core checks
    // and sends it.
    virtual void pasteRead(const QString& text) { (void)text; }
    // The point of a right press over a selection, which opens the selection menu instead.
    virtual std::optional<QPointF> selectionMenuPoint(QPointF at) const;

private:
    // Marks the user's own key or command while it runs, so a paste it starts is known as one.
    struct UserInput {
        explicit UserInput(TerminalSurfaceCoordinator& core) : bridge(core.bridge().shared_from_this()) {
            ++bridge->userInput;
        }
        ~UserInput() { --bridge->userInput; }
        UserInput(const UserInput&) = delete;
        UserInput& operator=(const UserInput&) = delete;
        const std::shared_ptr<TerminalCallbackBridge> bridge;
    };
    void takeNewestFrame();
    // True when the frame must wait for the pace; a timer then takes the newest one.
    bool frameMustWait();
    // The UI thread spent from `since` to now on a frame: the next waits at least as long.
    void spentOnFrame(std::int64_t since);
    static std::int64_t steadyNanoseconds();
    void paintFrame(QPaintEvent* e);
    void requestTick();
    // The user's input went to the core: the frames that answer it are not paced.
    void answerInput();
    // Committed input-method text, typed as keys without a physical key.
    void typeCommittedText(const QString& text);
    // Presses that are not the program's: a layout switch, a modifier pressed while the input
    // method composes.
    bool keyStaysOut(const QKeyEvent& e) const;
    void setRendererHealthy(bool healthy, const QString& reason = {});
    void paintRendererProblem(QPainter& p);

    // Declared first so the surface goes before the app that made it.
    std::shared_ptr<TerminalController> controller_;
    std::unique_ptr<TerminalSurfaceCoordinator> core_;
    QImage frame_;
    std::uint64_t frameSerial_ = 0;  // the core's number for frame_
    std::int64_t nextFrameAt_ = 0;   // by frameClock: no frame is taken before, input aside
    std::int64_t answerUntil_ = 0;   // by frameClock: frames before it answer input
    QTimer framePace_;
    bool hostVisible_ = true;
    bool rendererHealthy_ = true;
    QString rendererProblem_;
    QString markedText_;
    TerminalCompose compose_;
    // The keys whose press the program was sent, and whether it went in while the input method
    // composed: only their releases follow. A dead key composed here, a layout switch, a press
    // some other view or a binding took has no release in the program.
    using PressId = std::pair<quint32, int>;
    static PressId pressIdOf(const QKeyEvent& e);
    std::map<PressId, bool> sentPresses_;
    std::optional<QPointF> pendingSelectionMenuPoint_;
};

}  // namespace quorrel::view
