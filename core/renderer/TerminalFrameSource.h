#pragma once
// The frame update's side of the live terminal: under the terminal mutex it
// copies the viewport rows that changed into the renderer's snapshot, with
// the cursor, the colours and the selection, and takes the preedit and the
// mouse state the surface keeps. A thread waiting for the mutex gets it
// between bands of rows; the rows it changed are copied again, so the frame
// shows one state of the terminal.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "os/CountedMutex.h"
#include "renderer/ImagePlacements.h"
#include "renderer/PromptHold.h"
#include "renderer/Renderer.h"
#include "renderer/RendererTurn.h"

namespace quorrel {

class Terminal;
class PageList;

// What the surface shares with the renderer besides the terminal.
struct SurfaceInputs {
    std::optional<std::vector<PreeditCell>> preedit;
    MouseState mouse;
    bool scrollToBottomOnOutput = false;  // `scroll-to-bottom` has "output"
};

class TerminalFrameSource final : public FrameSource {
public:
    // With `turn`, the pty reader steps aside while a capture waits for the mutex.
    TerminalFrameSource(CountedMutex& terminalMutex, Terminal& terminal, const SurfaceInputs& inputs,
                        RendererTurn* turn = nullptr) noexcept
        : mutex_(terminalMutex), terminal_(terminal), inputs_(inputs), turn_(turn) {}

    std::expected<FrameCapture, RenderError> capture(FrameSnapshot& snapshot, RendererImages& images) override;
    CompressionStep compressionStep(std::optional<std::uint64_t>& remembered, bool compress) override;

    // The copy itself; the caller holds the terminal mutex. `between` runs
    // between bands of rows; true when it let the mutex go and took it back.
    // New rows come from `spare` (made by `prepareRows`) and rows let go go back to it.
    // `pauseDue`, when given, says beforehand whether `between` will let the mutex go: the
    // clusters of the rows copied so far are taken only then, or at the end, each page's once.
    static void update(FrameSnapshot& snapshot, Terminal& terminal, const void*& lastScreen,
                       const std::function<bool()>& between = {}, std::vector<SnapshotRow>* spare = nullptr,
                       const std::function<bool()>& pauseDue = {});
    // Buffers for a `cols` x `rows` copy, made without the mutex: room in the snapshot's
    // rows and `spare` rows, so that an update of that size allocates nothing.
    static void prepareRows(FrameSnapshot& snapshot, std::vector<SnapshotRow>& spare, std::uint16_t cols,
                            std::uint16_t rows);
    static constexpr std::uint16_t bandRows = 32;
    static constexpr int maxPauses = 4;
    static constexpr std::uint64_t pauseAfterNs = 2'000'000;
    // The most a copy of image placements holds the mutex before it lets it go.
    static constexpr std::uint64_t placementHoldNs = 8'000'000;
    static std::array<std::uint64_t, 3> scrollbar(const PageList& pages);

    // Monotonic nanoseconds for the prompt-redraw hold; tests replace it.
    std::function<std::uint64_t()> nowNs = [] {
        return std::uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };

private:
    // Plays image animations and, when the storage changed or the view moved, copies its
    // images and placements into `scene` (pausing as `pause` says); when the next animation
    // frame is due, in ms from now.
    std::optional<std::uint64_t> copyImages(const RendererImages& images, std::uint64_t nowMs,
                                            const std::function<bool()>& pause, std::optional<PlacementScene>& scene);
    // The placements of a copied scene made into the renderer's, without the terminal mutex.
    static void collectImages(const PlacementScene& scene, const FrameSnapshot& snapshot, RendererImages& images,
                              bool& changed, bool& staged);

    CountedMutex& mutex_;
    Terminal& terminal_;
    const SurfaceInputs& inputs_;
    RendererTurn* turn_;
    const void* lastScreen_ = nullptr;
    std::vector<SnapshotRow> spareRows_;
    // The largest size the buffers were prepared for; a larger terminal has them made again.
    std::uint16_t preparedCols_ = 0, preparedRows_ = 0;
    PromptHold promptHold_;
    // The storage, the viewport top, the storage's and the page list's generations at the last
    // collection.
    std::tuple<const void*, std::uint64_t, std::uint64_t, std::uint64_t> imageView_{};
    // The active screen's last page and its last row at the previous update.
    std::optional<std::pair<const void*, std::uint32_t>> follow_;
};

}  // namespace quorrel
