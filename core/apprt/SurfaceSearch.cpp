// Searching a surface: the search thread, its results for the renderer and the
// counts for the host.

#include "apprt/EmbeddedApp.h"
#include "apprt/EmbeddedSurface.h"
#include "apprt/RuntimeAction.h"
#include "os/Log.h"

namespace quorrel::apprt {

namespace log = quorrel::log;

namespace {

// Columns belong to the whole match and are stored once; each chunk adds only its node, serial and
// start/end.
SearchHighlight toRenderer(const FlattenedHighlight& h) {
    SearchHighlight out;
    out.firstColumn = h.top_x;
    out.lastColumn = h.bottom_x;
    for (const HighlightChunk& c : h.chunks) out.chunks.push_back({c.node, c.serial, c.start, c.end});
    return out;
}

}  // namespace

// On the search thread: results go to the renderer's queue, counts to the host thread.
void EmbeddedSurface::onSearchEvent(const SearchEvent& event, void* userdata) {
    // search() passes `this` as the userdata, so the surface has to outlive the search thread.
    auto* self = static_cast<EmbeddedSurface*>(userdata);
    const auto toRendererQueue = [&](RendererMessageTag tag, std::vector<SearchHighlight> matches) {
        RendererMessage m;
        m.tag = tag;
        m.matches = std::make_shared<const std::vector<SearchHighlight>>(std::move(matches));
        self->rendererQueue_.push(m, RendererQueue::PushMode::forever);
    };
    {
        std::lock_guard lock(self->searchMutex_);
        switch (event.tag) {
        case SearchEvent::Tag::quit:  // the search ended: no counts any more
            // -1 is a value to report ("none"), while an empty optional means nothing new to
            // report. Storing -1 therefore makes the host clear its count.
            self->searchTotal_ = -1;
            self->searchSelected_ = -1;
            break;
        case SearchEvent::Tag::total_matches: self->searchTotal_ = std::int64_t(event.total); break;
        case SearchEvent::Tag::selected_match:
            self->searchSelected_ = event.selected ? std::int64_t(event.selected->index) : -1;
            break;
        default: break;
        }
    }
    // The mutex is released before this second switch: a `forever` push may wait for room, and
    // deliverSearchCounts must not be held up meanwhile.
    switch (event.tag) {
    case SearchEvent::Tag::quit:
        toRendererQueue(RendererMessageTag::selected_match, {});
        toRendererQueue(RendererMessageTag::viewport_matches, {});
        break;
    case SearchEvent::Tag::selected_match: {
        std::vector<SearchHighlight> one;
        // An event without a selection or highlight still sends an empty list, which replaces the
        // match shown before.
        if (event.selected && event.selected->highlight) one.push_back(toRenderer(*event.selected->highlight));
        toRendererQueue(RendererMessageTag::selected_match, std::move(one));
        break;
    }
    case SearchEvent::Tag::viewport_matches: {
        std::vector<SearchHighlight> all;
        for (const FlattenedHighlight& h : event.viewport) all.push_back(toRenderer(h));
        toRendererQueue(RendererMessageTag::viewport_matches, std::move(all));
        break;
    }
    default: break;
    }
    self->wakeRenderer();
    // The message carries no counts; they stay in the two fields until deliverSearchCounts takes
    // them. Totals of 3, 7 and 12 stored before one delivery reach the host as 12 alone.
    self->app_.app().mailbox.pushSurfaceMessage(self->handle(), {}, AppMailbox::Mode::instant);
}

void EmbeddedSurface::deliverSearchCounts() {
    std::optional<std::int64_t> total, selected;
    {
        // Taking the values empties the fields, so a second call without a new event sends
        // nothing. The lock ends before perform, so the search thread never waits for the host's
        // action handler.
        std::lock_guard lock(searchMutex_);
        total = std::exchange(searchTotal_, std::nullopt);
        selected = std::exchange(searchSelected_, std::nullopt);
    }
    const auto send = [&](quorrel_action_tag_e tag, std::int64_t v) {
        quorrel_action_s a = action::plain(tag);
        // Both payloads are int64_t members of one union, so this write also serves the selected
        // index.
        a.action.search_total = v;
        perform(a);
    };
    if (total) send(QUORREL_ACTION_SEARCH_TOTAL, *total);
    if (selected) send(QUORREL_ACTION_SEARCH_SELECTED, *selected);
}

// An empty needle ends a running search and returns true, or returns false when there is none. The
// thread starts with the first non-empty needle and is reused for later ones.
std::expected<bool, SurfaceError> EmbeddedSurface::search(std::string_view needle) {
    if (search_ && needle.empty()) {
        stopSearch();
        return true;
    }
    if (needle.empty()) return false;
    if (!search_) {
        auto s = SearchThread::init(std::pmr::get_default_resource(), {&rendererState_.mutex, &terminal_},
                                    &EmbeddedSurface::onSearchEvent, this);
        if (!s) return std::unexpected(SurfaceError::OutOfMemory);
        if (auto r = (*s)->spawn(); !r) {
            s->reset();
            return std::unexpected(SurfaceError::SystemResources);
        }
        // Stored only after spawn succeeded, so a non-null search_ means the thread was started.
        search_ = std::move(*s);
    }
    auto m = SearchMessage::changeNeedle(std::pmr::get_default_resource(), needle);
    // On this failure the thread stays, and the next call only has to send its needle.
    if (!m) return std::unexpected(SurfaceError::OutOfMemory);
    search_->send(*m);
    return true;
}

bool EmbeddedSurface::navigateSearch(bool next) {
    if (!search_) return false;
    search_->send(SearchMessage::select(next ? SearchDirection::next : SearchDirection::previous));
    return true;
}

// Call without holding the renderer-state mutex: that is the mutex given to the thread at init,
// and the reset below takes it.
void EmbeddedSurface::stopSearch() {
    if (!search_) return;
    search_->stop();
    search_.reset();  // takes the terminal's mutex itself to give back its tracked pins
}

}  // namespace quorrel::apprt
