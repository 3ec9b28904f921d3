#include "terminal/export/TerminalSearch.h"

#include <algorithm>
#include <new>

#include "os/Log.h"

namespace quorrel {

namespace {

// Row flags live in the page block; a compressed page is read through a
// private copy so that searching never undoes compression.
std::expected<bool, Error> lastRowWraps(const PageList& list, PageNode* n, std::pmr::memory_resource* alloc) noexcept {
    auto copy = list.readableCopy(n, alloc);
    if (!copy) return std::unexpected(Error::OutOfMemory);
    const Page& p = copy->page;
    const bool wraps = p.size.rows > 0 && p.getRow(p.size.rows - 1)->wrap();
    PageList::freeReadableCopy(*copy);
    return wraps;
}

}  // namespace

std::expected<TerminalSearch, Error> TerminalSearch::init(std::pmr::memory_resource* alloc,
                                                          std::string_view needle) noexcept {
    auto w = SlidingWindow::init(alloc, needle, SlidingWindow::Direction::forward);
    if (!w) return std::unexpected(w.error());
    TerminalSearch s(alloc, std::move(*w));
    try {
        s.needle_.assign(needle);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    return s;
}

void TerminalSearch::deinit(Terminal* terminal) noexcept {
    for (std::size_t k = 0; k < 2; ++k) {
        if (!screens[k]) continue;
        const bool same = terminal && terminal->screens.get(ScreenKey(k)) == screen_objects[k] &&
                          terminal->screens.generation[k] == generations[k];
        screens[k]->deinit(same);
        screens[k].reset();
    }
    viewport.clear();
    viewport_pages.clear();
    viewport_matches.clear();
}

std::expected<void, Error> TerminalSearch::updateViewport(Screen& screen) noexcept {
    PageList& list = screen.pages;
    if (!list.first) return {};
    std::vector<ViewportPage> pages;
    try {
        const Pin top = list.getTopLeft(PointTag::viewport);
        std::uint64_t remaining = list.rows;
        std::uint16_t y = top.y;
        for (PageNode* n = top.node; n && remaining > 0; n = n->next, y = 0) {
            pages.push_back({n, n->serial});
            const std::uint64_t here = n->header.size.rows - y;
            remaining = remaining > here ? remaining - here : 0;
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }

    if (pages == viewport_pages) {
        if (!reload_requested) return {};
        reload_requested = false;
        PageNode* activeTop = list.activeTop().node;
        const bool live = std::any_of(pages.begin(), pages.end(), [&](const ViewportPage& p) {
            return p.node == activeTop || p.node == list.last;
        });
        if (!live) return {};
    }

    reload_requested = false;
    viewport.clear();
    const std::uint64_t overlap = needle_.empty() ? 0 : needle_.size() - 1;
    // Lead-in: pages above that soft-wrap into the viewport, in reading order.
    std::vector<PageNode*> lead;
    {
        std::uint64_t bytes = 0;
        for (PageNode* n = pages.front().node->prev; n && bytes < overlap; n = n->prev) {
            auto copy = list.readableCopy(n, alloc_);
            if (!copy) return std::unexpected(Error::OutOfMemory);
            const Page& p = copy->page;
            const bool wraps = p.size.rows > 0 && p.getRow(p.size.rows - 1)->wrap();
            if (wraps) {
                CountingWriter w;
                PageFormatter pf;
                pf.page = &p;
                pf.options.unwrap = pf.options.trim = true;
                (void)pf.format(w);
                (void)w.flush();
                bytes += w.count;
            }
            PageList::freeReadableCopy(*copy);
            if (!wraps) break;
            try {
                lead.push_back(n);
            } catch (const std::bad_alloc&) {
                return std::unexpected(Error::OutOfMemory);
            }
        }
    }
    for (auto it = lead.rbegin(); it != lead.rend(); ++it)
        if (auto r = appendNode(viewport, list, *it); !r) return std::unexpected(r.error());
    PageNode* lastAppended = nullptr;
    for (const ViewportPage& p : pages) {
        if (auto r = appendNode(viewport, list, p.node); !r) return std::unexpected(r.error());
        lastAppended = p.node;
    }
    std::uint64_t after = 0;
    for (PageNode* n = lastAppended->next; n && after < overlap; n = n->next) {
        auto wraps = lastRowWraps(list, lastAppended, alloc_);
        if (!wraps) return std::unexpected(wraps.error());
        if (!*wraps) break;
        auto r = appendNode(viewport, list, n);
        if (!r) return std::unexpected(r.error());
        after += r->bytes;
        lastAppended = n;
    }
    viewport_pages = std::move(pages);
    viewport_stale = true;
    return {};
}

void TerminalSearch::tick(Terminal& terminal, bool reload) noexcept {
    active_key = terminal.screens.active_key;

    for (std::size_t k = 0; k < 2; ++k) {
        if (!screens[k]) continue;
        Screen* now = terminal.screens.get(ScreenKey(k));
        if (!now || now != screen_objects[k] || terminal.screens.generation[k] != generations[k]) {
            // The screen went away: its pins went with it.
            screens[k]->deinit(false);
            screens[k].reset();
        }
    }
    for (std::size_t k = 0; k < 2; ++k) {
        Screen* now = terminal.screens.get(ScreenKey(k));
        if (!now || screens[k]) continue;
        auto made = ScreenSearch::init(alloc_, *now, needle_);
        if (!made) {
            log::emit(log::Scope::search_terminal, log::Level::warning,
                      "error initializing screen search for key=", searchKeyTag(k),
                      " err=", log::ErrorValue(made.error()));
            continue;
        }
        screens[k].emplace(std::move(*made));
        screen_objects[k] = now;
        generations[k] = terminal.screens.generation[k];
    }

    const std::size_t a = std::size_t(active_key);
    if (reload) {
        reload_requested = true;
        if (screens[a])
            if (auto r = screens[a]->reloadActive(); !r)
                log::emit(log::Scope::search_terminal, log::Level::warning,
                          "error reloading active area for screen key=", searchKeyTag(a),
                          " err=", log::ErrorValue(r.error()));
    }

    if (Screen* active = terminal.screens.get(active_key))
        if (auto r = updateViewport(*active); !r)
            log::emit(log::Scope::search_terminal, log::Level::warning,
                      "error updating viewport search err=", log::ErrorValue(r.error()));

    for (std::size_t k = 0; k < 2; ++k) {
        if (!screens[k]) continue;
        const auto st = screens[k]->state;
        if (st != ScreenSearch::State::needs_data && st != ScreenSearch::State::complete) continue;
        if (auto r = screens[k]->feed(); !r)
            log::emit(log::Scope::search_terminal, log::Level::warning,
                      "error feeding screen search key=", searchKeyTag(k), " err=", log::ErrorValue(r.error()));
    }
}

}  // namespace quorrel
