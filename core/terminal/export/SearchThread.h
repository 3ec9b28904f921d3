#pragma once
// The search of one surface, on a thread of its own named "search". The host
// thread talks to it only through the mailbox and two wake-ups (messages
// waiting; stop). The thread reads the terminal only while holding the
// surface's terminal mutex, and reports to the surface through one callback:
// the number of matches, the selected match and the matches in the viewport.

#include <pthread.h>
#include <uv.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "os/CountedMutex.h"
#include "terminal/export/TerminalSearch.h"

namespace quorrel {

struct SearchMessage {
    enum class Tag : std::uint8_t { change_needle = 0, select = 1 };
    // The needle: inline up to 255 bytes, else a copy from `allocator` that
    // the receiver frees, or (stable) bytes the sender keeps alive.
    struct Small {
        char bytes[255];
        std::uint8_t len;
    };
    struct Stable {
        const char* ptr;
        std::size_t len;
    };
    struct Alloc {
        std::pmr::memory_resource* allocator;
        char* ptr;
        std::size_t len;
    };
    enum class Form : std::uint8_t { small, stable, alloc };

    union {
        Small small;
        Stable stable;
        Alloc alloc;
    } needle{};
    Form form = Form::small;
    SearchDirection direction = SearchDirection::next;
    Tag tag = Tag::select;

    static std::expected<SearchMessage, Error> changeNeedle(std::pmr::memory_resource* alloc,
                                                            std::string_view text) noexcept;
    static SearchMessage changeNeedleStable(std::string_view text) noexcept;
    static SearchMessage select(SearchDirection d) noexcept;

    std::string_view needleText() const noexcept;
    // Frees a heap needle (once).
    void release() noexcept;
};

// A fixed ring of 64 messages. Senders wait while it is full.
class SearchMailbox {
public:
    static constexpr std::uint32_t capacity = 64;

    // Waits for room; false (and the message freed) once the mailbox closed.
    bool push(SearchMessage message) noexcept;
    std::optional<SearchMessage> pop() noexcept;
    // No more messages are taken; waiting senders give up.
    void close() noexcept;
    std::uint32_t size() noexcept;

private:
    std::mutex mutex_;
    std::condition_variable room_;
    std::array<SearchMessage, capacity> ring_{};
    std::uint32_t write_ = 0;
    std::uint32_t read_ = 0;
    std::uint32_t count_ = 0;
    std::uint64_t waiting_ = 0;
    bool closed_ = false;
};

struct SearchEvent {
    enum class Tag : std::uint8_t {
        quit = 0,
        complete = 1,
        total_matches = 2,
        selected_match = 3,
        viewport_matches = 4
    };
    struct Selected {
        std::uint64_t index = 0;
        const FlattenedHighlight* highlight = nullptr;
    };
    std::uint64_t total = 0;                       // total_matches
    std::optional<Selected> selected;              // selected_match
    std::span<const FlattenedHighlight> viewport;  // viewport_matches
    Tag tag = Tag::quit;
};

// Runs on the search thread; the highlights are borrowed for the call only.
using SearchCallback = void (*)(const SearchEvent& event, void* userdata);

class SearchThread {
public:
    struct TerminalAccess {
        CountedMutex* mutex = nullptr;
        Terminal* terminal = nullptr;
    };

    static constexpr std::uint64_t refreshNanoseconds = 24'000'000;
    static constexpr std::size_t stackSize = 16 * 1024 * 1024;
    static constexpr std::size_t guardSize = 16 * 1024;
    static constexpr std::size_t altStackSize = 256 * 1024;

    SearchThread(const SearchThread&) = delete;
    SearchThread& operator=(const SearchThread&) = delete;
    ~SearchThread();

    static std::expected<std::unique_ptr<SearchThread>, Error> init(std::pmr::memory_resource* alloc,
                                                                    TerminalAccess access, SearchCallback callback,
                                                                    void* userdata) noexcept;
    std::expected<void, Error> spawn() noexcept;
    // Host thread: queue a message and wake the thread.
    bool send(SearchMessage message) noexcept;
    // Host thread: stop, join; the state can then be destroyed.
    void stop() noexcept;

    SearchMailbox& mailbox() noexcept { return *mailbox_; }

private:
    struct LastSelected {
        std::uint64_t index = 0;
        PageNode* first_node = nullptr;
        std::uint16_t first_row = 0;
        std::uint16_t top_x = 0;
        PageNode* last_node = nullptr;
        std::uint16_t last_row = 0;
        std::uint16_t bottom_x = 0;
        friend bool operator==(const LastSelected&, const LastSelected&) = default;
    };

    SearchThread() = default;
    static void* main(void* cell) noexcept;
    void run() noexcept;
    void report() noexcept;
    void work(bool& needData) noexcept;
    bool allComplete() noexcept;
    void send(const SearchEvent& e) noexcept {
        if (callback_) callback_(e, userdata_);
    }
    void tickLocked(bool readReload) noexcept;
    void drainMailbox() noexcept;
    void handle(SearchMessage& m) noexcept;
    void forgetCaches() noexcept;
    void armTimer() noexcept;

    std::pmr::memory_resource* alloc_ = nullptr;
    std::unique_ptr<SearchMailbox> mailbox_;
    uv_loop_t loop_{};
    uv_async_t wakeup_{};
    uv_async_t stop_{};
    uv_timer_t refresh_{};
    bool loopReady_ = false;
    bool stopped_ = false;
    std::optional<TerminalSearch> search_;
    std::optional<std::uint64_t> lastTotal_;
    std::optional<LastSelected> lastSelected_;
    ScreenKey lastScreen_ = ScreenKey::primary;
    bool completeReported_ = false;
    TerminalAccess access_;
    SearchCallback callback_ = nullptr;
    void* userdata_ = nullptr;
    bool running_ = false;
    std::optional<pthread_t> thread_;
};

}  // namespace quorrel
