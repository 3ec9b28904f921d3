// The exported surface functions: each guards what it calls, so no exception reaches
// the host, and answers a failure with a neutral result.

#include <cstdlib>
#include <cstring>
#include <new>

#include "apprt/EmbeddedApp.h"
#include "apprt/EmbeddedSurface.h"
#include "apprt/Guarded.h"
#include "apprt/RuntimeAction.h"
#include "os/Log.h"
#include "quorrel.h"
#include "renderer/Renderer.h"

namespace {

namespace log = quorrel::log;
using quorrel::apprt::EmbeddedApp;
using quorrel::apprt::EmbeddedSurface;

// Every caller below tests the handle for null before coming here.
EmbeddedSurface* asSurface(quorrel_surface_t s) { return EmbeddedSurface::from(s); }

// R is deduced from the fallback, which is why a function returning uint32_t passes 0u and not 0.
// quorrel_surface_new has to name R itself, since a bare nullptr would make it std::nullptr_t. As
// the wrapper is noexcept, an exception that got past guarded would end the program.
template <typename R, typename F>
R surfaceGuarded(std::string_view what, R fallback, F&& body) noexcept {
    return quorrel::apprt::guarded(log::Scope::embedded_window, what, fallback, std::forward<F>(body));
}

template <typename F>
void surfaceGuardedVoid(std::string_view what, F&& body) noexcept {
    quorrel::apprt::guardedVoid(log::Scope::embedded_window, what, std::forward<F>(body));
}

}  // namespace

extern "C" {

// On success the host owns the surface and gives it back through quorrel_surface_free. Null covers
// a missing argument, an error from create, which is logged here, and an exception.
quorrel_surface_t quorrel_surface_new(quorrel_app_t app, const quorrel_surface_config_s* config) {
    if (!app || !config) return nullptr;
    return surfaceGuarded<quorrel_surface_t>("error initializing surface err=", nullptr, [&]() -> quorrel_surface_t {
        auto s = EmbeddedSurface::create(*EmbeddedApp::from(app), *config);
        if (!s) {
            log::emit(log::Scope::embedded_window, log::Level::error,
                      "error initializing surface err=", log::ErrorValue(s.error()));
            return nullptr;
        }
        // The surface leaves its owner only in this last step; on the paths before it, nothing has
        // been released that would have to be freed by hand.
        return (*s).release()->handle();
    });
}

// The handle is dead after this call, even when the surface is still ending on another thread, so
// the host must not pass it to any other function here.
void quorrel_surface_free(quorrel_surface_t surface) {
    if (!surface) return;
    surfaceGuardedVoid("error freeing surface err=", [&] {
        EmbeddedSurface* s = asSurface(surface);
        EmbeddedApp& app = s->app();
        s->closeTmuxQuestion();
        // The surface leaves the list before the test for emptiness, so the test counts only the
        // others. When this was the last one, the quit timer action is performed.
        app.app().removeSurface(s);
        if (app.app().surfaces().empty())
            app.performAction(quorrel::apprt::action::appTarget(), quorrel::apprt::action::quitTimer(true));
        // A surface with a child of its own ends on another thread: the host's thread never
        // waits for its renderer, io thread or child. One the host feeds calls the host from
        // its io thread, so it ends here, before the host lets go of what it gave.
        s->beginClose();
        // The surface's close has begun by now, as the closer requires. Either branch takes over
        // the raw pointer and may have deleted the surface when it returns, so nothing may use `s`
        // below.
        if (s->runsChild()) {
            app.closer().close(std::unique_ptr<quorrel::apprt::EmbeddedSurface>(s));
        } else {
            delete s;
            quorrel::returnFreeMemory();  // much of what the surface held is free only now
        }
    });
}

quorrel_app_t quorrel_surface_app(quorrel_surface_t surface) {
    return surface ? asSurface(surface)->app().handle() : nullptr;
}

void* quorrel_surface_userdata(quorrel_surface_t surface) { return surface ? asSurface(surface)->userdata() : nullptr; }

// Null or empty input stops here, so writeBuffer gets at least one byte.
void quorrel_surface_write_buffer(quorrel_surface_t surface, const uint8_t* bytes, size_t len) {
    if (!surface || !bytes || len == 0) return;
    surfaceGuardedVoid("error writing buffer err=", [&] { asSurface(surface)->writeBuffer({bytes, len}); });
}

void quorrel_surface_process_exit(quorrel_surface_t surface, uint32_t exit_code, uint64_t runtime_ms) {
    if (!surface) return;
    surfaceGuardedVoid("error reporting process exit err=",
                       [&] { asSurface(surface)->processExit(exit_code, runtime_ms); });
}

// The configuration is only lent for the call: it is passed by reference and not freed here. A
// failed update is logged and not reported to the host.
void quorrel_surface_update_config(quorrel_surface_t surface, quorrel_config_t config) {
    if (!surface || !config) return;
    surfaceGuardedVoid("error updating config err=", [&] {
        // The cast checks nothing, so the handle has to be one that was made from a config::Config
        // pointer.
        if (auto r = asSurface(surface)->updateConfig(*static_cast<quorrel::config::Config*>(config)); !r)
            log::emit(log::Scope::embedded_window, log::Level::error,
                      "error updating config err=", log::ErrorValue(r.error()));
    });
}

// True means the action was parsed and carried out as far as bindingAction reports. A null
// argument, an error and a plain false result all look the same to the host, and an error result
// is not logged here.
bool quorrel_surface_binding_action(quorrel_surface_t surface, const char* action, size_t len) {
    if (!surface || !action) return false;
    return surfaceGuarded("error performing binding action err=", false, [&] {
        // The action is taken as pointer and length, so it needs no terminating zero.
        auto r = asSurface(surface)->bindingAction({action, len});
        return r && *r;
    });
}

// The result goes through the host's own struct, which must be there before the surface is asked.
// The host releases the text with quorrel_surface_free_text once it has read it.
bool quorrel_surface_read_text(quorrel_surface_t surface, quorrel_selection_s selection, quorrel_text_s* out) {
    if (!surface || !out) return false;
    return surfaceGuarded("error reading text err=", false,
                          [&] { return asSurface(surface)->readText(selection, *out); });
}

bool quorrel_surface_read_selection(quorrel_surface_t surface, quorrel_text_s* out) {
    if (!surface || !out) return false;
    return surfaceGuarded("error reading text err=", false, [&] { return asSurface(surface)->readSelection(*out); });
}

bool quorrel_surface_has_selection(quorrel_surface_t surface) {
    if (!surface) return false;
    return surfaceGuarded("error reading selection err=", false, [&] { return asSurface(surface)->hasSelection(); });
}

// The text is released with std::free, so whatever fills a quorrel_text_s must allocate with
// malloc or its kin, not with new. The surface argument is unused. The pointer is not cleared, so
// one call is due for each text.
void quorrel_surface_free_text(quorrel_surface_t, quorrel_text_s* text) {
    if (text && text->text) std::free(const_cast<char*>(text->text));
}

// The modifiers arrive as a C enum and are cut to 16 bits, so a flag above bit 15 would not reach
// the surface.
bool quorrel_surface_mouse_button(quorrel_surface_t surface, quorrel_input_mouse_state_e state,
                                  quorrel_input_mouse_button_e button, quorrel_input_mods_e mods) {
    if (!surface) return false;
    return surfaceGuarded("error in mouse button callback err=", false,
                          [&] { return asSurface(surface)->mouseButton(state, button, std::uint16_t(mods)); });
}

bool quorrel_surface_mouse_captured(quorrel_surface_t surface) {
    return surface &&
           surfaceGuarded("error reading mouse state err=", false, [&] { return asSurface(surface)->mouseCaptured(); });
}

void quorrel_surface_mouse_pos(quorrel_surface_t surface, double x, double y, quorrel_input_mods_e mods) {
    if (!surface) return;
    surfaceGuardedVoid("error in cursor pos callback err=",
                       [&] { asSurface(surface)->mousePos(x, y, std::uint16_t(mods)); });
}

// These modifiers are a type of their own and are passed on whole, without the cut to 16 bits that
// the button and position calls make.
void quorrel_surface_mouse_scroll(quorrel_surface_t surface, double dx, double dy, quorrel_input_scroll_mods_t mods) {
    if (!surface) return;
    surfaceGuardedVoid("error in scroll callback err=", [&] { asSurface(surface)->mouseScroll(dx, dy, mods); });
}

// The surface writes through four references, so one null pointer drops the whole call and leaves
// the other three values as they were.
void quorrel_surface_ime_point(quorrel_surface_t surface, double* x, double* y, double* width, double* height) {
    if (!surface || !x || !y || !width || !height) return;
    surfaceGuardedVoid("error reading ime point err=", [&] { asSurface(surface)->imePoint(*x, *y, *width, *height); });
}

// The result tells the host whether the surface took the key. An error is logged as a warning and
// answered with false, just like a key it did not take.
bool quorrel_surface_key(quorrel_surface_t surface, quorrel_input_key_s event) {
    if (!surface) return false;
    return surfaceGuarded("error processing key event err=", false, [&] {
        auto r = asSurface(surface)->key(event);
        if (!r)
            log::emit(log::Scope::embedded_window, log::Level::warning,
                      "error processing key event err=", log::ErrorValue(r.error()));
        return r && *r;
    });
}

// Asks about a key without sending it through key(). `flags` may be null, and it is written only
// on a hit, so after false the host's variable still holds its old value.
bool quorrel_surface_key_is_binding(quorrel_surface_t surface, quorrel_input_key_s event,
                                    quorrel_binding_flags_e* flags) {
    if (!surface) return false;
    return surfaceGuarded("error reading binding err=", false, [&] {
        // The surface fills a plain byte, which is converted afterwards; the C enum may be wider,
        // so its address could not be passed in its place.
        std::uint8_t bits = 0;
        const bool hit = asSurface(surface)->keyIsBinding(event, &bits);
        if (hit && flags) *flags = static_cast<quorrel_binding_flags_e>(bits);
        return hit;
    });
}

// Without a surface the modifiers come back unchanged, so the host can use the answer without a
// test of its own.
quorrel_input_mods_e quorrel_surface_key_translation_mods(quorrel_surface_t surface, quorrel_input_mods_e mods) {
    if (!surface) return mods;
    return static_cast<quorrel_input_mods_e>(asSurface(surface)->translationMods(std::uint16_t(mods)));
}

// `len` counts bytes and not characters: a two-byte letter such as é needs 2. No terminating zero
// is needed.
void quorrel_surface_text(quorrel_surface_t surface, const char* utf8, size_t len) {
    if (!surface || !utf8) return;
    surfaceGuardedVoid("error in key callback err=", [&] { asSurface(surface)->text({utf8, len}); });
}

void quorrel_surface_preedit(quorrel_surface_t surface, const char* utf8, size_t len) {
    if (!surface) return;
    surfaceGuardedVoid("error in preedit callback err=", [&] {
        // Null text becomes an empty view whatever `len` says, so the host can report an empty
        // preedit without a buffer.
        if (auto r = asSurface(surface)->preedit(utf8 ? std::string_view(utf8, len) : std::string_view{}); !r)
            log::emit(log::Scope::embedded_window, log::Level::error,
                      "error in preedit callback err=", log::ErrorValue(r.error()));
    });
}

// `state` is handed on as it came, and a null one is not stopped here; only the surface and the
// answer itself are required.
void quorrel_surface_complete_clipboard_request(quorrel_surface_t surface, const quorrel_clipboard_complete_s* complete,
                                                void* state) {
    if (!surface || !complete) return;
    surfaceGuardedVoid("error completing clipboard request err=",
                       [&] { asSurface(surface)->completeClipboardRequest(*complete, state); });
}

void quorrel_surface_deny_clipboard_request(quorrel_surface_t surface, void* state) {
    if (!surface) return;
    surfaceGuardedVoid("error denying clipboard request err=",
                       [&] { asSurface(surface)->denyClipboardRequest(state); });
}

void quorrel_surface_set_focus(quorrel_surface_t surface, bool focused) {
    if (!surface) return;
    surfaceGuardedVoid("error in focus callback err=", [&] { asSurface(surface)->setFocus(focused); });
}

void quorrel_surface_set_occlusion(quorrel_surface_t surface, bool visible) {
    if (!surface) return;
    surfaceGuardedVoid("error in occlusion callback err=", [&] { asSurface(surface)->setOcclusion(visible); });
}

void quorrel_surface_set_content_scale(quorrel_surface_t surface, double x, double y) {
    if (!surface) return;
    surfaceGuardedVoid("error in content scale callback err=", [&] { asSurface(surface)->setContentScale(x, y); });
}

// The size is in pixels, and a zero in either direction is passed on to the surface and not
// filtered out.
void quorrel_surface_set_size(quorrel_surface_t surface, uint32_t width_px, uint32_t height_px) {
    if (!surface) return;
    surfaceGuardedVoid("error in size callback err=", [&] { asSurface(surface)->setSize(width_px, height_px); });
}

// Without a surface every field of the answer is zero.
quorrel_surface_size_s quorrel_surface_size(quorrel_surface_t surface) {
    if (!surface) return {};
    return asSurface(surface)->size();
}

void quorrel_surface_set_color_scheme(quorrel_surface_t surface, quorrel_color_scheme_e scheme) {
    if (!surface) return;
    surfaceGuardedVoid("error in color scheme callback err=", [&] { asSurface(surface)->setColorScheme(scheme); });
}

// Returns a copy the host owns. The last field is true only for such a copy; for a null surface,
// an empty name or a failure the pointer is null and the field false, so there is nothing to free.
quorrel_string_s quorrel_surface_tty_name(quorrel_surface_t surface) {
    quorrel_string_s empty{nullptr, 0, false};
    if (!surface) return empty;
    return surfaceGuarded("error allocating tty name err=", empty, [&] {
        const std::string name = asSurface(surface)->ttyName();
        if (name.empty()) return empty;
        // One byte more than the name holds the terminating zero, while the length reported leaves
        // it out: "/dev/pts/3" takes 11 bytes and reports 10.
        auto* bytes = static_cast<char*>(std::malloc(name.size() + 1));
        if (!bytes) {
            log::emit(log::Scope::embedded_window, log::Level::error,
                      "error allocating tty name err=", log::ErrorValue(std::string_view("OutOfMemory")));
            return empty;
        }
        std::memcpy(bytes, name.c_str(), name.size() + 1);
        return quorrel_string_s{bytes, name.size(), true};
    });
}

// 0 stands both for a missing surface and for a failed read, so the host cannot tell them apart.
uint32_t quorrel_surface_foreground_pid(quorrel_surface_t surface) {
    return surface ? surfaceGuarded("error reading foreground pid err=", 0u,
                                    [&] { return asSurface(surface)->foregroundPid(); })
                   : 0u;
}

void quorrel_surface_tmux_answer(quorrel_surface_t surface, uint64_t id, bool follow) {
    if (!surface) return;
    surfaceGuardedVoid("error answering tmux question err=", [&] { asSurface(surface)->tmuxAnswer(id, follow); });
}

void quorrel_surface_draw(quorrel_surface_t surface) {
    if (!surface) return;
    surfaceGuardedVoid("error in draw err=", [&] { asSurface(surface)->draw(); });
}

void quorrel_surface_refresh(quorrel_surface_t surface) {
    if (!surface) return;
    surfaceGuardedVoid("error in refresh callback err=", [&] { asSurface(surface)->refresh(); });
}

// The neutral answer is true here, so vsync stays on for the host unless a surface says otherwise.
bool quorrel_surface_window_vsync(quorrel_surface_t surface) {
    if (!surface) return true;
    return surfaceGuarded("error reading window-vsync err=", true, [&] { return asSurface(surface)->windowVsync(); });
}

// False means there is no frame to show, and `out` is then left untouched. After true the host has
// to call quorrel_frame_free.
bool quorrel_surface_frame(quorrel_surface_t surface, quorrel_frame_s* out) {
    if (!surface || !out) return false;
    return surfaceGuarded("error reading frame err=", false, [&] {
        quorrel::FrameRef frame = asSurface(surface)->frame();
        if (!frame) return false;
        // The pixel pointer given to the host points into the frame. This reference on the heap
        // keeps the frame alive, even if the surface moves on to a newer one, until
        // quorrel_frame_free deletes it.
        auto* ref = new quorrel::FrameRef(frame);
        *out = {frame->width, frame->height, frame->stride(), frame->pixels.data(), ref, frame->serial};
        return true;
    });
}

// Works on the held frame alone and needs no surface. False covers missing arguments, a frame
// already freed and the case where changedSince has no answer; `out` is written only on true.
bool quorrel_frame_changed_since(const quorrel_frame_s* frame, uint64_t earlier, quorrel_frame_rect_s* out) {
    if (!frame || !frame->_ref || !out) return false;
    const quorrel::FrameRef& held = *static_cast<const quorrel::FrameRef*>(frame->_ref);
    if (!held) return false;
    const auto changed = held->changedSince(earlier);
    if (!changed) return false;
    // All changes are merged into one bounding rectangle, so two small ones in opposite corners
    // give nearly the whole frame. Clipping has to come before the casts, where an edge at -1
    // would turn into 4294967295.
    const quorrel::FrameRect r = changed->bounds().clipped(held->width, held->height);
    *out = {std::uint32_t(r.left), std::uint32_t(r.top), std::uint32_t(r.width()), std::uint32_t(r.height())};
    return true;
}

// Clearing the reference makes a second call on the same struct do nothing. A copy of the struct
// keeps the old pointers, so only one of the copies may be freed, and the pixels of none may be
// read afterwards.
void quorrel_frame_free(quorrel_frame_s* frame) {
    if (!frame || !frame->_ref) return;
    delete static_cast<quorrel::FrameRef*>(frame->_ref);
    frame->_ref = nullptr;
    frame->pixels = nullptr;
}

}  // extern "C"
