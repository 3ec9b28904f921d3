// The checked handle of one live core surface: every call first checks that the surface is
// still there (else it is logged as ignored and answers false or nothing) and is traced.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "QuorrelTerminal/TerminalKey.h"
#include "QuorrelTerminal/TerminalSurfaceOptions.h"
#include "quorrel.h"

namespace quorrel::view {

// "cols=80 rows=24 pixels=640x480 cell=8x20"
std::string debugSummary(const TerminalGridMetrics& metrics);
// "backend=exec fontSize=13.0 workingDirectory=/tmp context=window"
std::string debugSummary(const TerminalSurfaceOptions& options);

struct TerminalImePoint {
    double x = 0, y = 0, width = 0, height = 0;
};

// Copies are the same handle: once one frees the surface, every copy sees it gone.
class TerminalSurface {
public:
    // Takes no ownership: only free() gives the core surface back.
    explicit TerminalSurface(quorrel_surface_t surface = nullptr) : state_(std::make_shared<State>(surface)) {}

    // The selected text read from the core, as UTF-8 with invalid sequences replaced.
    struct SelectionResult {
        std::string text;
        friend bool operator==(const SelectionResult&, const SelectionResult&) = default;
    };

    quorrel_surface_t surface() const { return state_->surface; }
    bool hasBeenFreed() const { return state_->freed; }
    bool sameHandle(const TerminalSurface& other) const { return state_ == other.state_; }

    bool sendKeyEvent(const quorrel_input_key_s& event);
    void setFocus(bool focused);
    void setOcclusion(bool visible);
    void setColorScheme(quorrel_color_scheme_e scheme);
    void setContentScale(double x, double y);
    void setSize(std::uint32_t width, std::uint32_t height);
    std::optional<TerminalGridMetrics> size();
    TerminalImePoint imePoint();
    void refresh();
    void draw();
    void free();

    bool performBindingAction(std::string_view action);
    bool jumpToPrompt(std::int16_t delta);
    bool scrollToRow(unsigned row);
    // UTF-8 text as the core's pasted text; true when a surface was there.
    bool paste(std::string_view utf8);
    // An empty text clears the composing text.
    void preedit(std::string_view utf8);

    bool isMouseCaptured() const;
    // x and y in points.
    void sendMousePos(double x, double y, quorrel_input_mods_e mods);
    void sendMousePos(double x, double y, TerminalInputModifiers modifiers) {
        sendMousePos(x, y, modifiers.quorrelMods());
    }
    bool sendMouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button,
                         quorrel_input_mods_e mods);
    bool sendMouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button,
                         TerminalInputModifiers modifiers) {
        return sendMouseButton(state, button, modifiers.quorrelMods());
    }
    void sendMouseScroll(double x, double y, quorrel_input_scroll_mods_t mods);
    bool hasSelection();
    // None without a surface or when the read fails; an empty text for an empty selection.
    std::optional<SelectionResult> readSelectionResult();
    std::optional<std::string> readSelection();

    // A press and then a release; whether the core consumed the press. A key without a
    // key code sends nothing.
    bool sendKey(const TerminalKeyPress& press);
    bool sendKey(TerminalKey key, TerminalInputModifiers modifiers) {
        return sendKey(TerminalKeyPress(key, modifiers));
    }

    // The user's answer to the core's tmux question `id`; false without a surface.
    bool answerTmuxQuestion(std::uint64_t id, bool follow);

    // The child's foreground process; none without a surface or when the core knows none.
    std::optional<std::int32_t> foregroundPid() const;
    // The child's terminal device; none without a surface or a pseudo-terminal.
    std::optional<std::string> ttyName() const;

private:
    struct State {
        explicit State(quorrel_surface_t s) : surface(s) {}
        quorrel_surface_t surface;
        bool freed = false;
    };
    std::shared_ptr<State> state_;
};

}  // namespace quorrel::view
