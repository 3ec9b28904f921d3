/*
 * Reads keyboard layouts through xkbcommon, from the X server Qt is connected to or from layout
 * names, and runs dead-key sequences against the locale's compose table. X events only mark the
 * cached display keymap stale; the next display() call reads it again. Keymaps are handed out as
 * shared, read-only objects, so a caller still holding an old one keeps a valid keymap after a new
 * one replaces it. Each TerminalCompose keeps its own sequence state over one table for the whole
 * process.
 */
#include "QuorrelTerminal/TerminalKeymap.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

namespace quorrel::view {

namespace {

struct ContextDeleter {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
using Context = std::unique_ptr<xkb_context, ContextDeleter>;

Context newContext() { return Context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)); }

// The display's keymap, read again once X says the keyboard's mapping changed (setxkbmap,
// xmodmap, a new keyboard). Qt selected those events on its connection; this filter only
// watches them go by, on the main thread.
class DisplayKeymap final : public QAbstractNativeEventFilter {
public:
    // The server assigns extension event codes at run time, so the XKB one has to be asked for,
    // and this waits for the reply. Without the extension xkbEvent_ stays 0 and only the core
    // mapping event marks the keymap stale.
    explicit DisplayKeymap(xcb_connection_t* connection) : connection_(connection) {
        const char name[] = "XKEYBOARD";
        const auto cookie = xcb_query_extension(connection_, std::strlen(name), name);
        if (xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection_, cookie, nullptr)) {
            if (reply->present) xkbEvent_ = reply->first_event;
            std::free(reply);
        }
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->installNativeEventFilter(this);
    }

    std::shared_ptr<const TerminalKeymap> current() {
        if (stale_) {
            stale_ = false;
            keymap_ = read();
        }
        return keymap_;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event another client sent with SendEvent; with it masked off, 0x80
        // | 34 counts as the mapping event 34 too.
        const std::uint8_t kind = event->response_type & 0x7f;
        // XKB's own event codes sit in the byte after the type: 0 a new keyboard, 1 a new map.
        const std::uint8_t xkbKind = reinterpret_cast<const std::uint8_t*>(event)[1];
        // The test for 0 matters because X errors arrive with type 0 and could otherwise match an
        // unset xkbEvent_.
        if (kind == XCB_MAPPING_NOTIFY || (xkbEvent_ != 0 && kind == xkbEvent_ && xkbKind <= 1)) stale_ = true;
        return false;
    }

private:
    std::shared_ptr<const TerminalKeymap> read() {
        if (!context_) context_ = newContext();
        if (!context_) return nullptr;
        // -1 stands for both "not asked yet" and a failed lookup, so a failure here is tried again
        // at the next read. The extension has to be set up before the other xkb_x11 calls are
        // made.
        if (device_ < 0) {
            if (!xkb_x11_setup_xkb_extension(connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                             XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
                return nullptr;
            device_ = xkb_x11_get_core_keyboard_device_id(connection_);
            if (device_ < 0) return nullptr;
        }
        xkb_keymap* keymap =
            xkb_x11_keymap_new_from_device(context_.get(), connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
        return keymap ? std::make_shared<const TerminalKeymap>(keymap) : nullptr;
    }

    xcb_connection_t* connection_;
    Context context_;
    std::int32_t device_ = -1;
    std::uint8_t xkbEvent_ = 0;
    bool stale_ = true;
    std::shared_ptr<const TerminalKeymap> keymap_;
};

xcb_connection_t* x11Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

TerminalKeymap::~TerminalKeymap() { xkb_keymap_unref(keymap_); }

std::shared_ptr<const TerminalKeymap> TerminalKeymap::fromNames(const char* layout, const char* variant,
                                                                const char* options) {
    // The keymap takes its own reference to the context, so this one may go when the function
    // returns.
    const Context context = newContext();
    if (!context) return nullptr;
    const xkb_rule_names names{nullptr, nullptr, layout, variant, options};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    return keymap ? std::make_shared<const TerminalKeymap>(keymap) : nullptr;
}

std::shared_ptr<const TerminalKeymap> TerminalKeymap::display() {
    // Made once, on the main thread, and kept for the life of the process with the connection.
    static DisplayKeymap* shared = [] {
        // A null connection is remembered as well, so the first call has to come after the
        // QGuiApplication exists.
        xcb_connection_t* connection = x11Connection();
        return connection ? new DisplayKeymap(connection) : nullptr;
    }();
    return shared ? shared->current() : nullptr;
}

char32_t TerminalKeymap::unshiftedCodepoint(std::uint32_t keycode, std::uint32_t group) const {
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, keycode);
    // A key without layouts would make the modulo below divide by zero. Otherwise group 3 on a key
    // with two layouts reads layout 1.
    if (layouts == 0) return 0;
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap_, keycode, group % layouts, 0, &syms) != 1) return 0;
    const char32_t c = keysymCodepoint(syms[0]);
    // Return gives 0x0d and so ends as 0, while the A key on a US layout gives 0x61 and is kept.
    return (c < 0x20 || c == 0x7f) ? 0 : c;
}

namespace {

// The compose table of the user's locale, read once; null when the locale has none.
xkb_compose_table* composeTable() {
    static xkb_compose_table* table = [] {
        const char* locale = nullptr;
        // An empty variable counts as unset: with LC_ALL empty, LC_CTYPE unset and LANG set to
        // de_DE.UTF-8, LANG decides.
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            locale = std::getenv(name);
            if (locale && *locale) break;
        }
        if (!locale || !*locale) locale = "C";
        // The table keeps no reference to the context.
        const Context context = newContext();
        return context ? xkb_compose_table_new_from_locale(context.get(), locale, XKB_COMPOSE_COMPILE_NO_FLAGS)
                       : nullptr;
    }();
    return table;
}

}  // namespace

TerminalCompose::~TerminalCompose() { xkb_compose_state_unref(state_); }

TerminalCompose::Step TerminalCompose::feed(std::uint32_t keysym, std::string& text) {
    if (!state_) {
        xkb_compose_table* table = composeTable();
        if (!table || !(state_ = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS))) return Step::pass;
    }
    // The compose state ignores modifier keysyms, so Shift pressed between dead_acute and E passes
    // through and the sequence still gives É.
    if (keysym == 0 || xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) return Step::pass;
    switch (xkb_compose_state_get_status(state_)) {
    case XKB_COMPOSE_COMPOSING: return Step::composing;
    case XKB_COMPOSE_COMPOSED: {
        char utf8[64];
        const int size = xkb_compose_state_get_utf8(state_, utf8, sizeof utf8);
        xkb_compose_state_reset(state_);
        // The size leaves out the terminating NUL, so 64 or more means the result did not fit; the
        // caller's text is then left unchanged.
        if (size <= 0 || size >= int(sizeof utf8)) return Step::composing;  // a sequence that types nothing
        text.assign(utf8, std::size_t(size));
        return Step::composed;
    }
    case XKB_COMPOSE_CANCELLED: xkb_compose_state_reset(state_); return Step::pass;
    case XKB_COMPOSE_NOTHING: return Step::pass;
    }
    return Step::pass;
}

char32_t keysymCodepoint(std::uint32_t keysym) { return xkb_keysym_to_utf32(keysym); }

// The range runs from 0xfe06 to 0xfe0f without gaps; ISO_Level3_Shift, 0xfe03, lies below it and
// does not count as a layout switch.
bool isLayoutSwitchKeysym(std::uint32_t keysym) {
    // ISO_Group_Latch, ISO_Group_Lock, then ISO_Next/Prev/First/Last_Group and their _Lock forms.
    return keysym >= XKB_KEY_ISO_Group_Latch && keysym <= XKB_KEY_ISO_Last_Group_Lock;
}

}  // namespace quorrel::view
