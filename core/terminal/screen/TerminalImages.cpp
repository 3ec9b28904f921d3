// Running kitty graphics and glyph commands on the terminal: the active
// screen's images, the cursor after a display, the glyph registry.

#include <algorithm>

#include "terminal/screen/Terminal.h"

namespace quorrel {

// Runs kitty graphics and glyph commands and encodes their replies. executeApc picks the path by
// the command's type; a graphics command runs in the active screen's image store and ends in
// afterGraphics, which syncs the images, moves the cursor and encodes the reply. finishImageJob
// completes an image job the same way, possibly for the inactive screen. Long deletes may be
// spread over several calls: deletesLeft tells whether some remain, and resumeDeletes carries them
// on until the work meter asks for a pause.
kitty::ImageScreen Terminal::imageScreen() noexcept { return imageScreen(screen()); }

// Size and margins come from the terminal, pages and cursor from `s`, so the view can be built for
// the inactive screen too. All but the pages pointer are copies, so a view goes stale once the
// cursor moves and is built anew for each call.
kitty::ImageScreen Terminal::imageScreen(Screen& s) noexcept {
    kitty::ImageScreen v;
    v.pages = &s.pages;
    v.cols = cols;
    v.rows = rows;
    v.width_px = width_px;
    v.height_px = height_px;
    v.cursor_x = s.cursor.x;
    v.cursor_y = s.cursor.y;
    v.top = scrolling_region.top;
    v.bottom = scrolling_region.bottom;
    v.left = scrolling_region.left;
    v.right = scrolling_region.right;
    return v;
}

std::string_view Terminal::executeApc(kitty::ApcCommand& command, kitty::ApcReplyBuffer& out) noexcept {
    if (auto* glyph = std::get_if<kitty::GlyphCommand>(&command)) {
        const auto reply = kitty::executeGlyph(glyph_registry, *glyph);
        // These kinds change the registry, so the glyphs are marked dirty whether or not there is
        // a reply.
        if (glyph->kind == kitty::GlyphCommandKind::register_ || glyph->kind == kitty::GlyphCommandKind::clear)
            flags.setDirtyGlyphs(true);
        return reply ? kitty::encodeGlyphReply(*reply, out) : std::string_view{};
    }
    auto* graphics = std::get_if<kitty::KittyGraphicsCommand>(&command);
    if (!graphics) return {};
    Screen& s = screen();
    chargeWork(WorkMeter::imageCommand);
    s.kitty_images.applyOptions();
    kitty::CursorMove move;
    // Stays in force until the function returns, so it also covers the work in afterGraphics.
    const kitty::ReleasingTo releasing(s.kitty_images.store, image_garbage);
    // Set only around execute, so that no later call on the store leaves a delete half done
    // unasked.
    s.kitty_images.store.carry_deletes = carries_deletes;
    const auto resp =
        s.kitty_images.store.execute(std::move(*graphics), imageScreen(), &move, image_jobs, image_jobs_ahead);
    s.kitty_images.store.carry_deletes = false;
    return afterGraphics(resp, move, out);
}

// Starts the removal of placements that the command would otherwise do in one go, and returns true
// while part of it is still to be done.
bool Terminal::clearsPlacementsFirst(const kitty::ApcCommand& command) noexcept {
    const auto* graphics = std::get_if<kitty::KittyGraphicsCommand>(&command);
    if (!carries_deletes || !graphics) return false;
    using A = kitty::KittyGraphicsAction;
    kitty::ImageStore& store = screen().kitty_images.store;
    if (graphics->action == A::display && graphics->display.parent_id != 0) {
        // Choosing a parent prunes the whole table first.
        store.carry_deletes = true;
        // A store with limit 0 is not pruned, and the result is false.
        const bool carried = store.limit() != 0 && store.carryPrune(&screen().pages);
        store.carry_deletes = false;
        return carried;
    }
    if (graphics->action != A::transmit && graphics->action != A::transmit_and_display) return false;
    const auto& t = graphics->transmission;
    // Only a transmission that reuses a stored image's id has placements to remove. At
    // kDeleteShare placements or fewer the command is left to do it itself.
    if (t.image_id == 0 || t.image_number != 0 || store.loading() || store.limit() == 0 ||
        store.placements().size() <= kitty::ImageStore::kDeleteShare || !store.images().contains(t.image_id))
        return false;
    kitty::KittyGraphicsDelete d;
    d.selector = kitty::DeleteSelector::id;
    d.image_id = t.image_id;
    d.delete_data = true;
    store.carry_deletes = true;
    store.executeDelete(d, imageScreen());
    store.carry_deletes = false;
    return store.deleting();
}

// Both screens are asked, since a delete may have begun on the one that is now inactive. A screen
// that does not exist yields null and is passed over.
bool Terminal::deletesLeft() const noexcept {
    for (const ScreenKey key : {ScreenKey::primary, ScreenKey::alternate})
        if (const Screen* s = screens.get(key); s && (s->kitty_images.store.deleting() || s->kitty_images.retired))
            return true;
    return false;
}

void Terminal::resumeDeletes() noexcept {
    for (const ScreenKey key : {ScreenKey::primary, ScreenKey::alternate}) {
        Screen* s = screens.get(key);
        if (s && s->kitty_images.retired) {
            // What a reset left: the pins go back a few at a time, as a delete's placements go.
            std::optional<kitty::ImageStore>& retired = s->kitty_images.retired;
            bool cleared = false;
            // The step comes before the pause check, so each call makes some progress even if a
            // pause is already due. Without a work meter the loop runs to the end.
            while (!(cleared = retired->clearSome(&s->pages, 64))) {
                chargeWork(0);
                if (work && work->pauseDue()) break;
            }
            chargeWork(0);
            // The retired store stays in place for the next call, which takes up where this one
            // stopped.
            if (!cleared) return;
            retired.reset();
        }
        if (!s || !s->kitty_images.store.deleting()) continue;
        const kitty::ReleasingTo releasing(s->kitty_images.store, image_garbage);
        // A few placements a step: dropping one costs microseconds, and the meter's clock is
        // read only every few charges.
        while (!s->kitty_images.store.deleteSome(imageScreen(*s), 64)) {
            chargeWork(0);  // takes in the placements looked over
            if (work && work->pauseDue()) break;
        }
        chargeWork(0);
        // Reached after a pause as well as after a finished delete.
        s->kitty_images.sync();
    }
}

std::string_view Terminal::finishImageJob(kitty::ImageJob& job, kitty::ApcReplyBuffer& out) noexcept {
    // An image stored ahead of its pixels is in the store of the screen it came on, active or not;
    // its cursor moved at the command.
    Screen* owner = &screen();
    // If no store awaits the job, the active screen remains the owner.
    if (job.ahead)
        for (const ScreenKey key : {ScreenKey::primary, ScreenKey::alternate})
            if (Screen* other = screens.get(key); other && other->kitty_images.store.awaits(job)) owner = other;
    owner->kitty_images.applyOptions();
    kitty::CursorMove move;
    const auto resp = owner->kitty_images.store.finish(job, imageScreen(*owner), &move);
    // Only a result for the active screen may move the cursor. For the other screen `move` is
    // dropped.
    if (owner == &screen()) return afterGraphics(resp, move, out);
    owner->kitty_images.sync();
    return kitty::encodeGraphicsReply(resp, out);
}

std::string_view Terminal::afterGraphics(const std::optional<kitty::KittyGraphicsResponse>& resp,
                                         const kitty::CursorMove& move, kitty::ApcReplyBuffer& out) noexcept {
    screen().kitty_images.sync();
    if (move.set) {
        // index moves one line at a time, so the region scrolls when the cursor is at its bottom.
        // If a step fails the rest are given up, but the column is still set.
        for (std::uint32_t i = 0; i < move.lines; ++i) {
            if (auto r = index(); !r) {
                log::emit(log::Scope::kitty_gfx, log::Level::warning,
                          "failed to move cursor: ", log::ErrorValue(r.error()));
                break;
            }
        }
        Screen& now = screen();
        now.cursor.pending_wrap = false;
        now.cursorHorizontalAbsolute(move.column);
    }
    return kitty::encodeGraphicsReply(resp, out);
}

}  // namespace quorrel
