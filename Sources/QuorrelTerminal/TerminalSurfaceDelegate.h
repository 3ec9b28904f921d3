// The events a terminal view reports to its owner: one interface per event over an empty base,
// so an owner takes only the events it implements, and the values they carry.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "QuorrelTerminal/TerminalSurface.h"

namespace quorrel::view {

enum class TerminalMouseShape { defaultShape, pointer, text, notAllowed, other };
TerminalMouseShape mouseShapeFrom(std::uint32_t raw);
enum class TerminalProgressState { remove, set, error, indeterminate, pause };
enum class TerminalOpenURLKind { unknown, text, html };
enum class TerminalClipboardRequestKind { paste = 0, osc52Read = 1, osc52Write = 2 };

struct TerminalScrollbar {
    std::uint64_t total = 0, offset = 0, len = 0;
    bool operator==(const TerminalScrollbar&) const = default;
};

// A request to select text, raised by embedders (nothing in the view raises it).
struct TerminalTextSelectionRequest {
    struct Range {
        std::int64_t location = 0, length = 0;
        bool operator==(const Range&) const = default;
    };
    QString text;
    std::optional<Range> anchorRange;
    double sourceX = 0, sourceY = 0;
};

// A program holding the terminal entered tmux control mode and the core asks whether to follow
// it; closed takes the question away, tooLarge says the core refused the session meanwhile.
struct TerminalTmuxQuestion {
    enum class State { open, closed, tooLarge };
    std::uint64_t id = 0;
    State state = State::open;
    QString holder;  // as the kernel shows it ("ssh studio"); open only
    bool operator==(const TerminalTmuxQuestion&) const = default;
};

struct TerminalClipboardContent {
    QString mime;
    QByteArray data;
};

// One question to the user; answered once. Released unanswered it answers "no".
class TerminalClipboardConfirmationRequest {
public:
    TerminalClipboardConfirmationRequest(QString contents, TerminalClipboardRequestKind kind,
                                         std::function<void(bool)> completion)
        : contents(std::move(contents)), kind(kind), completion_(std::move(completion)) {}
    ~TerminalClipboardConfirmationRequest() { respond(false); }
    TerminalClipboardConfirmationRequest(const TerminalClipboardConfirmationRequest&) = delete;
    TerminalClipboardConfirmationRequest& operator=(const TerminalClipboardConfirmationRequest&) = delete;

    void respond(bool allow) {
        if (auto c = std::exchange(completion_, nullptr)) c(allow);
    }

    const QString contents;
    const TerminalClipboardRequestKind kind;

private:
    std::function<void(bool)> completion_;
};

// The base of every event interface. Holders keep a weak handle, so the owner's lifetime
// stays its own.
class TerminalSurfaceViewDelegate {
public:
    TerminalSurfaceViewDelegate() : self_(std::make_shared<TerminalSurfaceViewDelegate*>(this)) {}
    TerminalSurfaceViewDelegate(const TerminalSurfaceViewDelegate&) = delete;
    TerminalSurfaceViewDelegate& operator=(const TerminalSurfaceViewDelegate&) = delete;
    virtual ~TerminalSurfaceViewDelegate() = default;
    std::weak_ptr<TerminalSurfaceViewDelegate*> weakHandle() const { return self_; }

private:
    std::shared_ptr<TerminalSurfaceViewDelegate*> self_;
};

using WeakTerminalDelegate = std::weak_ptr<TerminalSurfaceViewDelegate*>;

// The live delegate as `Protocol`, or null when it is gone or does not take that event.
template <class Protocol>
Protocol* delegateAs(const WeakTerminalDelegate& weak) {
    const auto strong = weak.lock();
    return strong && *strong ? dynamic_cast<Protocol*>(*strong) : nullptr;
}

struct TerminalSurfaceTitleDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidChangeTitle(const QString& title) = 0;
};
struct TerminalSurfacePwdDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidChangeWorkingDirectory(const QString& directory) = 0;
};
struct TerminalSurfaceBellDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidRingBell() = 0;
};
struct TerminalSurfaceScrollbarDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidUpdateScrollbar(const TerminalScrollbar& scrollbar) = 0;
};
struct TerminalSurfaceDesktopNotificationDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidRequestDesktopNotification(const QString& title, const QString& body) = 0;
};
struct TerminalSurfaceCommandFinishedDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidFinishCommand(std::optional<int> exitCode, std::uint64_t durationNanos) = 0;
};
struct TerminalSurfaceOpenURLDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidRequestOpenURL(const QString& url, TerminalOpenURLKind kind) = 0;
};
struct TerminalSurfaceHoverLinkDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidHoverLink(const std::optional<QString>& link) = 0;
};
struct TerminalSurfaceMouseShapeDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidChangeMouseShape(TerminalMouseShape shape) = 0;
};
struct TerminalSurfaceProgressReportDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidReportProgress(TerminalProgressState state, std::optional<int> percent) = 0;
};
struct TerminalSurfaceCloseDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidClose(bool processAlive) = 0;
};
// A paste by the user that brought nothing: in words, why.
struct TerminalSurfacePasteDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalPasteFailed(const QString& reason) = 0;
};
struct TerminalSurfaceClipboardConfirmationDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidRequestClipboardConfirmation(std::shared_ptr<TerminalClipboardConfirmationRequest> r) = 0;
};
struct TerminalSurfaceTmuxQuestionDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidAskTmuxQuestion(const TerminalTmuxQuestion& question) = 0;
};
struct TerminalSurfaceGridResizeDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidResize(const TerminalGridMetrics& metrics) = 0;
};
// Heard only by a delegate that does not take the full grid.
struct TerminalSurfaceResizeDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidResize(std::uint16_t columns, std::uint16_t rows) = 0;
};
struct TerminalSurfaceFocusDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidChangeFocus(bool focused) = 0;
};
struct TerminalSurfaceTextSelectionRequestDelegate : virtual TerminalSurfaceViewDelegate {
    virtual void terminalDidRequestTextSelection(const TerminalTextSelectionRequest& request) = 0;
};
struct TerminalSurfaceLifecycleDelegate : virtual TerminalSurfaceViewDelegate {
    // `surface` is the new surface's handle; it reads as freed once the surface is gone.
    virtual void terminalDidAttachSurface(const TerminalSurface& surface) = 0;
    virtual void terminalDidDetachSurface() = 0;
};

}  // namespace quorrel::view
