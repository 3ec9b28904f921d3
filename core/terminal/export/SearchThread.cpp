/*
 * Runs a terminal search on a thread with its own libuv loop. Other threads push messages into a
 * bounded mailbox and wake the loop, whose callback applies them by replacing the search or moving
 * its selection. Between polls the thread reports what changed through the callback, then advances
 * both screens' searches one step. The search object belongs to this thread until it is joined,
 * while the terminal is shared and is touched under its mutex. Calls go in the order init, spawn,
 * send, stop.
 */
#include "terminal/export/SearchThread.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os/Log.h"

namespace quorrel {

namespace {

void warn(std::string_view text, Error e) noexcept {
    log::emit(log::Scope::search_thread, log::Level::warning, text, log::ErrorValue(e));
}

}  // namespace

// ---------------------------------------------------------------------------
// Messages and the mailbox

std::expected<SearchMessage, Error> SearchMessage::changeNeedle(std::pmr::memory_resource* alloc,
                                                                std::string_view text) noexcept {
    SearchMessage m;
    m.tag = Tag::change_needle;
    // Short needles travel inside the message and need no release. The length is stored in a
    // uint8_t, so the inline buffer must not grow past 255 bytes.
    if (text.size() <= sizeof m.needle.small.bytes) {
        m.form = Form::small;
        std::memcpy(m.needle.small.bytes, text.data(), text.size());
        m.needle.small.len = std::uint8_t(text.size());
        return m;
    }
    char* copy = nullptr;
    try {
        copy = static_cast<char*>(alloc->allocate(text.size(), 1));
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    std::memcpy(copy, text.data(), text.size());
    m.form = Form::alloc;
    // The allocator and exact size travel with the copy because deallocate needs both. Messages
    // are copied by value, so exactly one holder of this pointer may release it.
    m.needle.alloc = Alloc{alloc, copy, text.size()};
    return m;
}

// Keeps a bare pointer that release() does not free, so the text must outlive the handling of the
// message.
SearchMessage SearchMessage::changeNeedleStable(std::string_view text) noexcept {
    SearchMessage m;
    m.tag = Tag::change_needle;
    m.form = Form::stable;
    m.needle.stable = Stable{text.data(), text.size()};
    return m;
}

SearchMessage SearchMessage::select(SearchDirection d) noexcept {
    SearchMessage m;
    m.tag = Tag::select;
    m.direction = d;
    return m;
}

// For the small form the view points into this message itself, so it must not outlive the message
// or a call to release().
std::string_view SearchMessage::needleText() const noexcept {
    switch (form) {
    case Form::small: return {needle.small.bytes, needle.small.len};
    case Form::stable: return {needle.stable.ptr, needle.stable.len};
    case Form::alloc: return {needle.alloc.ptr, needle.alloc.len};
    }
    return {};
}

void SearchMessage::release() noexcept {
    if (tag == Tag::change_needle && form == Form::alloc && needle.alloc.ptr) {
        needle.alloc.allocator->deallocate(needle.alloc.ptr, needle.alloc.len, 1);
        // Turning the message into an empty small needle makes a second release of the same object
        // do nothing; other copies would still hold the freed pointer.
        form = Form::small;
        needle.small.len = 0;
    }
}

// Takes over the message whatever the result: on a closed mailbox it frees the needle itself, so
// the caller must not release it after false.
bool SearchMailbox::push(SearchMessage message) noexcept {
    std::unique_lock lock(mutex_);
    // A sender waits as long as it takes: dropping the message would lose
    // the user's needle (and leak a heap copy of it).
    while (count_ == capacity && !closed_) {
        ++waiting_;
        room_.wait(lock);
        --waiting_;
    }
    // Tested after the wait as well, since close() wakes blocked senders while the ring may still
    // be full.
    if (closed_) {
        lock.unlock();
        message.release();
        return false;
    }
    ring_[write_] = message;
    write_ = (write_ + 1) % capacity;
    ++count_;
    return true;
}

// Still hands out queued messages after close(), which lets the owner drain the ring once no new
// message can enter. The caller becomes responsible for releasing the result.
std::optional<SearchMessage> SearchMailbox::pop() noexcept {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return std::nullopt;
    SearchMessage m = ring_[read_];
    read_ = (read_ + 1) % capacity;
    --count_;
    // One pop frees one slot, so waking one sender is enough.
    if (waiting_) room_.notify_one();
    return m;
}

void SearchMailbox::close() noexcept {
    std::lock_guard lock(mutex_);
    closed_ = true;
    room_.notify_all();
}

std::uint32_t SearchMailbox::size() noexcept {
    std::lock_guard lock(mutex_);
    return count_;
}

// ---------------------------------------------------------------------------
// Life cycle

std::expected<std::unique_ptr<SearchThread>, Error> SearchThread::init(std::pmr::memory_resource* alloc,
                                                                       TerminalAccess access, SearchCallback callback,
                                                                       void* userdata) noexcept {
    // The object lives on the heap and stays put, because libuv keeps the addresses of the loop
    // and its handles.
    std::unique_ptr<SearchThread> t(new (std::nothrow) SearchThread);
    if (!t) return std::unexpected(Error::OutOfMemory);
    t->mailbox_.reset(new (std::nothrow) SearchMailbox);
    if (!t->mailbox_) return std::unexpected(Error::OutOfMemory);
    t->alloc_ = alloc;
    t->access_ = access;
    t->callback_ = callback;
    t->userdata_ = userdata;
    if (uv_loop_init(&t->loop_) != 0) return std::unexpected(Error::SystemResources);
    t->loop_.data = t.get();
    // Set before the handles are created, so that a failure below lets the destructor close those
    // that did start and then the loop.
    t->loopReady_ = true;
    auto onWakeup = [](uv_async_t* h) { static_cast<SearchThread*>(h->data)->drainMailbox(); };
    auto onStop = [](uv_async_t* h) {
        auto* self = static_cast<SearchThread*>(h->data);
        self->stopped_ = true;
        uv_stop(&self->loop_);
    };
    if (uv_async_init(&t->loop_, &t->wakeup_, onWakeup) != 0 || uv_async_init(&t->loop_, &t->stop_, onStop) != 0 ||
        uv_timer_init(&t->loop_, &t->refresh_) != 0)
        return std::unexpected(Error::SystemResources);
    t->wakeup_.data = t->stop_.data = t->refresh_.data = t.get();
    return t;
}

SearchThread::~SearchThread() {
    // Joining comes first: the loop, the search and the mailbox below may be used from here
    // without racing the search thread.
    if (thread_) stop();
    if (loopReady_) {
        auto close = [](uv_handle_t* h) {
            // A handle that init did not reach is recognised by its unknown type and skipped, as
            // uv_close must not see it.
            if (h->type != UV_UNKNOWN_HANDLE && !uv_is_closing(h)) uv_close(h, nullptr);
        };
        close(reinterpret_cast<uv_handle_t*>(&wakeup_));
        close(reinterpret_cast<uv_handle_t*>(&stop_));
        close(reinterpret_cast<uv_handle_t*>(&refresh_));
        // uv_close finishes inside the loop, so it has to run once more; otherwise uv_loop_close
        // would report the loop as busy.
        uv_run(&loop_, UV_RUN_DEFAULT);
        uv_loop_close(&loop_);
    }
    if (search_) {
        // Freeing the search gives its tracked pins back to the terminal, so both the terminal and
        // its mutex must still exist when this destructor runs.
        std::lock_guard lock(*access_.mutex);
        search_->deinit(access_.terminal);
        search_.reset();
    }
    if (mailbox_)
        while (auto m = mailbox_->pop()) m->release();
}

std::expected<void, Error> SearchThread::spawn() noexcept {
    // The new thread owns this cell and deletes it at the end of main(); here it is deleted only
    // if the thread did not start.
    auto* cell = new (std::nothrow) SearchThread*(this);
    if (!cell) return std::unexpected(Error::OutOfMemory);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete cell;
        return std::unexpected(Error::SystemResources);
    }
    int rc = pthread_attr_setstacksize(&attr, stackSize);
    if (rc == 0) rc = pthread_attr_setguardsize(&attr, guardSize);
    pthread_t tid{};
    if (rc == 0) rc = pthread_create(&tid, &attr, &SearchThread::main, cell);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete cell;
        return std::unexpected(rc == EAGAIN || rc == ENOMEM ? Error::SystemResources : Error::Unexpected);
    }
    thread_ = tid;
    return {};
}

// Pushes before waking: in the other order the loop could drain an empty mailbox and sleep with
// the message left inside. May block while the mailbox is full, so don't call it on the search
// thread, which is the one that empties it.
bool SearchThread::send(SearchMessage message) noexcept {
    if (!mailbox_->push(message)) return false;
    uv_async_send(&wakeup_);
    return true;
}

// Must run on a thread other than the search thread, since it joins it. Clearing thread_
// afterwards makes a second call, or the destructor's, a no-op.
void SearchThread::stop() noexcept {
    if (!thread_) return;
    if (int rc = uv_async_send(&stop_); rc != 0)
        log::emit(log::Scope::surface, log::Level::error,
                  "error notifying search thread to stop, may stall err=", log::ErrorValue(Error::Unexpected));
    pthread_join(*thread_, nullptr);
    thread_.reset();
}

void* SearchThread::main(void* cell) noexcept {
    SearchThread* self = *static_cast<SearchThread**>(cell);
    // An alternate signal stack, so that a stack overflow can still be reported.
    void* alt = std::malloc(altStackSize);
    if (alt) {
        stack_t ss{};
        ss.ss_sp = alt;
        ss.ss_size = altStackSize;
        sigaltstack(&ss, nullptr);
    }
    pthread_setname_np(pthread_self(), "search");
    self->run();
    if (alt) {
        stack_t off{};
        // The alternate stack is switched off before its memory is freed, or a later signal on
        // this thread could run on freed memory.
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(alt);
    }
    delete static_cast<SearchThread**>(cell);
    return nullptr;
}

void SearchThread::armTimer() noexcept {
    // Repeat is 0, so the timer fires once and the callback arms it again after its tick; a slow
    // tick delays the next one instead of piling up. The interval is turned from nanoseconds into
    // milliseconds.
    uv_timer_start(
        &refresh_,
        [](uv_timer_t* h) {
            auto* self = static_cast<SearchThread*>(h->data);
            if (!self) {
                log::emit(log::Scope::search_thread, log::Level::warning, "refresh callback fired without data set");
                return;
            }
            if (self->search_) self->tickLocked(true);
            if (self->running_) self->armTimer();
        },
        refreshNanoseconds / 1'000'000, 0);
}

void SearchThread::run() noexcept {
    // Waking itself makes the first blocking uv_run return promptly and drain messages sent before
    // the thread started.
    if (uv_async_send(&wakeup_) != 0) {
        warn("search thread err=", Error::Unexpected);
        mailbox_->close();
        return;
    }
    running_ = true;
    armTimer();
    while (!stopped_) {
        if (!search_) {
            // Without a needle there is nothing to step, so the thread sleeps until a message, a
            // stop or the refresh timer arrives.
            uv_run(&loop_, UV_RUN_ONCE);
            continue;
        }
        // Reporting comes before the blocking wait below, so the results of the last step are
        // delivered before the thread goes to sleep.
        if (callback_) report();
        bool needData = false;
        if (!search_) continue;
        if (allComplete()) uv_run(&loop_, UV_RUN_ONCE);
        else work(needData);
        if (needData && search_) tickLocked(true);
        // Polls without blocking after each step, so a new needle or a stop waits for about one
        // step and not for the whole search.
        if (!stopped_) uv_run(&loop_, UV_RUN_NOWAIT);
    }
    running_ = false;
    uv_timer_stop(&refresh_);
    // Closed before draining: a sender blocked on a full ring returns false, and nothing can be
    // queued behind the drain.
    mailbox_->close();
    while (auto m = mailbox_->pop()) m->release();
    send(SearchEvent{});
}

// ---------------------------------------------------------------------------
// Loop work

bool SearchThread::allComplete() noexcept {
    for (std::size_t k = 0; k < 2; ++k)
        if (ScreenSearch* s = search_->screenSearch(ScreenKey(k)); s && s->state != ScreenSearch::State::complete)
            return false;
    return true;
}

void SearchThread::forgetCaches() noexcept {
    lastTotal_.reset();
    lastSelected_.reset();
    lastScreen_ = ScreenKey::primary;
    completeReported_ = false;
}

void SearchThread::report() noexcept {
    // Totals and selections belong to one screen, so a switch forgets them and the new screen's
    // total is sent even if the number is equal.
    if (search_->active_key != lastScreen_) {
        lastScreen_ = search_->active_key;
        lastTotal_.reset();
        lastSelected_.reset();
    }
    ScreenSearch* ss = search_->screenSearch(search_->active_key);
    if (!ss) return;

    const std::uint64_t total = ss->total();
    // An empty lastTotal_ differs from a total of 0, so a needle without matches still produces
    // one event.
    if (!lastTotal_ || *lastTotal_ != total) {
        lastTotal_ = total;
        SearchEvent e;
        e.tag = SearchEvent::Tag::total_matches;
        e.total = total;
        send(e);
    }

    if (search_->viewport_stale) {
        // The flag is cleared before collecting, so each rebuilt viewport yields one event, which
        // also goes out with an empty list when nothing matches.
        search_->viewport_stale = false;
        search_->clearViewportMatches();
        bool failed = false;
        while (auto h = search_->viewport.next()) {
            auto copy = h->copy();
            if (copy) {
                try {
                    search_->viewport_matches.push_back(std::move(*copy));
                    continue;
                } catch (const std::bad_alloc&) {}
            }
            warn("error collecting viewport matches err=", Error::OutOfMemory);
            failed = true;
            break;
        }
        if (failed) {
            // Empty, and forget the pages, so that the next tick rebuilds the window.
            search_->clearViewportMatches();
            search_->viewport.clear();
            search_->viewport_pages.clear();
        }
        SearchEvent e;
        e.tag = SearchEvent::Tag::viewport_matches;
        e.viewport = search_->viewport_matches;
        send(e);
    }

    if (auto sel = ss->selectedMatch()) {
        const FlattenedHighlight& h = *sel->second;
        // Compares the cells as well as the index, because a different match can take over the
        // same index when output arrives. Chunk ends are exclusive: an end of 5 gives row 4 as the
        // last row.
        const LastSelected rec{sel->first, h.chunks.front().node, h.chunks.front().start,
                               h.top_x,    h.chunks.back().node,  std::uint16_t(h.chunks.back().end - 1),
                               h.bottom_x};
        if (!lastSelected_ || *lastSelected_ != rec) {
            lastSelected_ = rec;
            SearchEvent e;
            e.tag = SearchEvent::Tag::selected_match;
            e.selected = SearchEvent::Selected{sel->first, sel->second};
            send(e);
        }
    } else if (lastSelected_) {
        lastSelected_.reset();
        SearchEvent e;
        e.tag = SearchEvent::Tag::selected_match;
        send(e);
    }

    // Sent once per needle, since forgetCaches() is what clears the flag here.
    if (!completeReported_ && allComplete()) {
        completeReported_ = true;
        SearchEvent e;
        e.tag = SearchEvent::Tag::complete;
        send(e);
    }
}

void SearchThread::work(bool& needData) noexcept {
    for (std::size_t k = 0; k < 2; ++k) {
        ScreenSearch* s = search_->screenSearch(ScreenKey(k));
        if (!s) continue;
        // A default-constructed expected<void> holds success, so the two states that do no work
        // below log nothing.
        std::expected<void, Error> r;
        switch (s->state) {
        case ScreenSearch::State::active: r = s->searchActiveWindow(); break;
        case ScreenSearch::State::history: r = s->searchHistoryWindow(); break;
        case ScreenSearch::State::needs_data: needData = true; break;
        case ScreenSearch::State::complete: break;
        }
        if (!r)
            log::emit(log::Scope::search_terminal, log::Level::warning,
                      "error ticking screen search key=", searchKeyTag(k), " err=", log::ErrorValue(r.error()));
    }
}

void SearchThread::tickLocked(bool readReload) noexcept {
    std::lock_guard lock(*access_.mutex);
    Terminal& term = *access_.terminal;
    bool reload = false;
    if (readReload) {
        // The flag is read and cleared under the same lock, so output arriving later sets it again
        // and is picked up by a later tick.
        reload = term.flags.dirty_search();
        term.flags.setDirtySearch(false);
    }
    search_->tick(term, reload);
}

void SearchThread::drainMailbox() noexcept {
    // libuv may merge several wakeups into one callback, so the mailbox is emptied completely each
    // time.
    while (auto m = mailbox_->pop()) {
        handle(*m);
        m->release();
    }
}

void SearchThread::handle(SearchMessage& m) noexcept {
    if (m.tag == SearchMessage::Tag::change_needle) {
        const std::string_view needle = m.needleText();
        // A needle that compares equal keeps the running search with its results and selection.
        if (search_ && equalFolded(needle, search_->needle())) return;
        if (search_) {
            {
                std::lock_guard lock(*access_.mutex);
                search_->deinit(access_.terminal);
            }
            search_.reset();
            forgetCaches();
            if (callback_) {
                // The old results are gone, so the callback gets a default total, no selection and
                // an empty viewport at once, even if the new needle is empty and no search
                // follows.
                SearchEvent total;
                total.tag = SearchEvent::Tag::total_matches;
                send(total);
                SearchEvent none;
                none.tag = SearchEvent::Tag::selected_match;
                send(none);
                SearchEvent empty;
                empty.tag = SearchEvent::Tag::viewport_matches;
                send(empty);
            }
        }
        if (needle.empty()) return;
        auto made = TerminalSearch::init(alloc_, needle);
        if (!made) {
            warn("error draining mailbox err=", made.error());
            return;
        }
        search_.emplace(std::move(*made));
        tickLocked(true);
        return;
    }

    if (!search_) return;
    std::lock_guard lock(*access_.mutex);
    Terminal& term = *access_.terminal;
    // Ticks without reading the dirty flag, which stays set for the next refresh. The lock is
    // already held here, so calling tickLocked() would lock the mutex twice.
    search_->tick(term, false);
    ScreenSearch* ss = search_->screenSearch(search_->active_key);
    if (!ss) return;
    if (auto r = ss->select(m.direction); !r || !ss->selected) return;
    Screen* screen = term.screens.get(search_->active_key);
    if (!screen) return;
    PageList& list = screen->pages;
    const Pin first = *ss->selected->start, last = *ss->selected->end;
    auto visible = [&](const Pin& p) {
        auto pt = list.pointFromPin(PointTag::viewport, p);
        // With 24 rows, y = 23 is the last visible row and y = 24 is below the viewport; a pin
        // that has no viewport point counts as not visible.
        return pt && pt->y < list.rows;
    };
    // Scrolls only when both ends are out of view, so stepping between matches already on screen
    // leaves the viewport still.
    if (!visible(first) && !visible(last)) {
        screen->dirty |= Screen::dirtySelection;
        list.moveViewport(Scroll::toPin(first));
    }
}

}  // namespace quorrel
