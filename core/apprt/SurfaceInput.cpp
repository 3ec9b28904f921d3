// Keys, composing text and the pointer on a surface.

#include <algorithm>
#include <cmath>

#include "apprt/EmbeddedApp.h"
#include "apprt/EmbeddedSurface.h"
#include "apprt/NativeKeys.h"
#include "apprt/RuntimeAction.h"
#include "input/KeyEncoder.h"
#include "input/MouseEncoder.h"
#include "os/Log.h"
#include "os/Open.h"
#include "terminal/export/TerminalFormatter.h"
#include "terminal/parser/Stream.h"
#include "terminal/unicode/CodepointProperties.h"

namespace quorrel::apprt {

namespace log = quorrel::log;
using input::InputMods;

namespace {

// A view, not a copy: the string must outlive the span.
std::span<const std::uint8_t> inputBytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

namespace {

bool isModifierKey(input::Key k) {
    using K = input::Key;
    switch (k) {
    case K::alt_left:
    case K::alt_right:
    case K::control_left:
    case K::control_right:
    case K::meta_left:
    case K::meta_right:
    case K::shift_left:
    case K::shift_right: return true;
    default: return false;
    }
}

// Chords are compared by these four bits alone, so a higher modifier bit never makes two presses
// differ.
constexpr std::uint16_t bindingModsMask = 0xF;

// The span points into the binding value and is good only while that value lives, which is why
// keyBinding copies it. A leader has no actions of its own and gives an empty span.
std::span<const input::BindingAction> actionsOf(const input::BindingValue& value) {
    if (const auto* leaf = std::get_if<input::Leaf>(&value)) return {&leaf->action, 1};
    if (const auto* chain = std::get_if<input::ChainedLeaf>(&value)) return chain->actions;
    return {};
}

// A leader carries no flags and counts as consumed, because its key is held back from the program.
input::BindingFlags flagsOf(const input::BindingValue& value) {
    if (const auto* leaf = std::get_if<input::Leaf>(&value)) return leaf->flags;
    if (const auto* chain = std::get_if<input::ChainedLeaf>(&value)) return chain->flags;
    return {input::BindingFlags::consumed};
}

bool hasAction(std::span<const input::BindingAction> actions, std::initializer_list<input::ActionTag> tags) {
    return std::any_of(actions.begin(), actions.end(), [&](const input::BindingAction& a) {
        return std::find(tags.begin(), tags.end(), a.tag) != tags.end();
    });
}

// A catch_all trigger has no key to show, so it goes out as a physical key of 0.
quorrel_action_s keySequenceOf(const input::Trigger& t) {
    if (t.kind == input::Trigger::Kind::unicode)
        return action::keySequence(QUORREL_KEY_TRIGGER_UNICODE, t.value, t.mods.bits);
    const std::uint32_t key = t.kind == input::Trigger::Kind::physical ? t.value : 0;
    return action::keySequence(QUORREL_KEY_TRIGGER_PHYSICAL, key, t.mods.bits);
}

}  // namespace

// Leaves out the action and the text, which differ between a press and its release, so that the
// two compare equal.
EmbeddedSurface::PressIdentity EmbeddedSurface::PressIdentity::of(const input::KeyEvent& e) {
    return {e.key, e.unshifted_codepoint, std::uint16_t(e.mods.bits & bindingModsMask)};
}

// Empty when the option is not configured; resolveOptionAsAlt then also has the keyboard layout to
// go by. The cast needs both enums to keep the same values.
std::optional<input::OptionAsAlt> EmbeddedSurface::configuredOptionAsAlt() const {
    if (!config_->macos_option_as_alt) return std::nullopt;
    return static_cast<input::OptionAsAlt>(static_cast<std::uint32_t>(*config_->macos_option_as_alt));
}

// For callers that do not hold the renderer mutex. keyToProgram already holds it and calls
// encodeKeyLocked directly.
std::optional<std::string> EmbeddedSurface::encodeKey(const input::KeyEvent& event) {
    std::lock_guard lock(rendererState_.mutex);
    return encodeKeyLocked(event);
}

// The caller must hold the renderer mutex, since the encoder's options are read from the
// terminal's state. A key that encodes to nothing gives an empty optional, so callers need not
// test for an empty string.
std::optional<std::string> EmbeddedSurface::encodeKeyLocked(const input::KeyEvent& event) {
    const auto option = input::resolveOptionAsAlt(configuredOptionAsAlt(), event.mods, app_.app().keyboardLayout);
    std::string bytes = input::KeyEncoder::encodeToBytes(event, input::keyEncoderOptions(terminal_, option));
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

std::expected<bool, SurfaceError> EmbeddedSurface::key(const quorrel_input_key_s& raw) {
    input::KeyEvent event = keyEventOf(raw);
    // Remapped before any lookup, so bindings, encoding and the remembered key all see the same
    // modifiers. keyIsBinding does the same to give matching answers.
    event.mods.bits = config_->key_remap.apply(event.mods.bits);
    auto r = keyEvent(event);
    if (!r) return std::unexpected(r.error());
    // Both consumed and closed count as handled.
    return *r != InputEffect::ignored;
}

// Makes up the releases that will not arrive once focus is gone: first the remembered key, then
// its modifiers one by one. For ctrl+shift+A that is A with both bits, the two shift keys with
// ctrl still set, then the two control keys with no bits.
void EmbeddedSurface::releaseHeldKeys() {
    if (!lastKey_) return;
    // Emptied before the releases go out: each passes through rememberKey, which stores nothing
    // for an identified release while no key is remembered.
    const input::KeyEvent held = *std::exchange(lastKey_, std::nullopt);
    auto release = [&](input::Key key, std::uint16_t mods) {
        input::KeyEvent e = held;
        e.action = input::KeyAction::release;
        e.key = key;
        e.mods = {mods};
        // A failed release is logged and the rest still go out, so that one error does not leave
        // the other keys down.
        if (auto r = keyEvent(e); !r)
            log::emit(log::Scope::surface, log::Level::warning,
                      "error releasing key on focus loss err=", log::ErrorValue(r.error()));
    };
    // An unidentified key means that only modifiers were still down, as rememberKey records it;
    // there is no main key to release.
    if (held.key != input::Key::unidentified) release(held.key, held.mods.bits);
    struct Side {
        std::uint16_t bit;
        input::Key right, left;
    };
    static constexpr Side sides[] = {
        {InputMods::shift, input::Key::shift_right, input::Key::shift_left},
        {InputMods::ctrl, input::Key::control_right, input::Key::control_left},
        {InputMods::alt, input::Key::alt_right, input::Key::alt_left},
        {InputMods::super, input::Key::meta_right, input::Key::meta_left},
    };
    std::uint16_t mods = held.mods.bits;
    for (const Side& side : sides) {
        if (!(held.mods.bits & side.bit)) continue;
        // The bit goes off before the event is built, so the release reports the modifiers that
        // remain after it.
        mods = std::uint16_t(mods & ~side.bit);
        // The modifier bits do not tell the sides apart, so both are released, except the held key
        // itself, which was released above.
        for (input::Key k : {side.right, side.left})
            if (k != held.key) release(k, mods);
    }
}

// Ends a sequence for the host and settles the bytes held back for it: with flush they go to the
// program in the order typed, without it they are dropped. keyBinding also calls this for a plain
// binding, where the action still goes out to the host.
void EmbeddedSurface::endKeySequence(bool flush) {
    perform(action::keySequenceEnd());
    pendingSequence_.reset();
    if (flush)
        for (const std::string& w : heldWrites_) queueWrite(inputBytesOf(w));
    heldWrites_.clear();
}

// Finds who gets a key. A release never runs a binding; it is swallowed or goes to the program. A
// press is looked up in the pending sequence alone if there is one, otherwise in the key tables
// from the newest to the oldest and then in the root set. What nothing claims goes to
// keyToProgram.
std::expected<InputEffect, SurfaceError> EmbeddedSurface::keyEvent(const input::KeyEvent& event) {
    // The release of a key whose press a binding consumed is the binding's too.
    if (event.action == input::KeyAction::release) {
        if (consumedPress_ && *consumedPress_ == PressIdentity::of(event)) return InputEffect::consumed;
        return keyToProgram(event);
    }

    if (pendingSequence_) {
        // While a sequence is pending, the tables and the root set are not asked about this key,
        // even if they bind it.
        if (const auto* hit = pendingSequence_->getEvent(event)) return keyBinding(event, *hit);
        // A modifier on its way to the sequence's next chord leaves it pending.
        if (isModifierKey(event.key)) return keyToProgram(event);
        // A catch_all that ignores drops the keys held back; otherwise they
        // go to the program before the key that broke the sequence.
        const input::BindingValue* catchAll = nullptr;
        const input::Trigger any{input::Trigger::Kind::catch_all, 0, {}};
        // The newest table's catch_all hides the older ones and the root's. The first one found
        // decides, even when its action is not ignore.
        for (auto it = keyTables_.rbegin(); it != keyTables_.rend() && !catchAll; ++it) catchAll = it->first->get(any);
        if (!catchAll) catchAll = config_->keybind.root.get(any);
        // A catch_all that starts a sequence has no action to run and is treated as if there were
        // none.
        if (catchAll && std::holds_alternative<input::Leader>(*catchAll)) catchAll = nullptr;
        if (catchAll && hasAction(actionsOf(*catchAll), {input::ActionTag::ignore})) {
            endKeySequence(false);
            return InputEffect::ignored;
        }
        // With ctrl+a as a leader and no binding for x after it, the program gets the bytes of
        // ctrl+a and then those of x.
        endKeySequence(true);
        return keyToProgram(event);
    }

    // A key that the newest table does not bind falls through to the table below, so tables stack
    // rather than replace each other.
    for (auto it = keyTables_.rbegin(); it != keyTables_.rend(); ++it) {
        const auto* hit = it->first->getEvent(event);
        if (!hit) continue;
        // A table activated for one key goes before that key's action runs.
        if (it == keyTables_.rbegin() && it->second)
            if (auto r = runBindingAction(input::BindingAction{input::ActionTag::deactivate_key_table}); !r)
                return std::unexpected(r.error());
        return keyBinding(event, *hit);
    }
    if (const auto* hit = config_->keybind.root.getEvent(event)) return keyBinding(event, *hit);
    return keyToProgram(event);
}

// Carries out a binding found by keyEvent. A leader only moves the sequence on: its bytes are
// held, its set becomes the pending one, and a further leader adds to the held bytes. A leaf or
// chain runs its actions, and the outcome together with the flags decides whether the key also
// reaches the program.
std::expected<InputEffect, SurfaceError> EmbeddedSurface::keyBinding(const input::KeyEvent& event,
                                                                     const input::BindingSet::Entry& hit) {
    if (const auto* leader = std::get_if<input::Leader>(&hit.value)) {
        // The keys of a sequence reach the program only if it ends without a binding.
        if (auto bytes = encodeKey(event)) heldWrites_.push_back(std::move(*bytes));
        pendingSequence_ = leader->set;
        perform(keySequenceOf(hit.trigger));
        return InputEffect::consumed;
    }

    // The claim on an earlier press's release ends here. It is made anew at the end only if this
    // press is consumed.
    consumedPress_.reset();
    pendingSequence_.reset();
    // Copies: an action may change the bindings the hit lives in.
    const std::vector<input::BindingAction> actions(actionsOf(hit.value).begin(), actionsOf(hit.value).end());
    const std::uint8_t flags = flagsOf(hit.value).bits;
    using F = input::BindingFlags;
    bool performed = false;
    // Bindings meant for all surfaces count as performed as soon as there is an action to send,
    // whatever each surface makes of it.
    if (flags & (F::all | F::global)) {
        if (!actions.empty()) {
            performAllAction(actions);
            performed = true;
        }
    } else {
        // A chain runs to its end: a failing action is logged and the next still runs. One action
        // that reports true is enough for the chain to count as performed.
        for (const input::BindingAction& a : actions) {
            auto r = runBindingAction(a);
            if (!r)
                log::emit(log::Scope::surface, log::Level::info,
                          "key binding action failed action=", input::BindingAction::name(a.tag),
                          " err=", log::ErrorValue(r.error()));
            else if (*r) performed = true;
        }
        // Nothing to act on: the key is the program's, as if it were not bound.
        if (!performed && (flags & F::performable)) {
            // Flushed first, so the earlier keys of a sequence reach the program ahead of this
            // one.
            endKeySequence(true);
            return keyToProgram(event);
        }
    }
    if (performed) {
        using T = input::ActionTag;
        // Returns at once, without ending the sequence or recording the press, because the action
        // has asked for this surface to close. A close action that performed nothing falls through
        // to the ordinary path.
        if (hasAction(actions, {T::close_surface, T::close_tab, T::close_window})) return InputEffect::closed;
        // The key is dropped together with those held before it, yet reported as ignored, so key()
        // returns false to the host.
        if (hasAction(actions, {T::ignore})) {
            endKeySequence(false);
            return InputEffect::ignored;
        }
    }
    // A binding without the consumed flag has run its actions and still lets the program have the
    // key. Bindings for all surfaces are taken as consumed.
    if (!(flags & (F::consumed | F::all | F::global))) {
        endKeySequence(true);
        return keyToProgram(event);
    }
    endKeySequence(false);
    // Kept so that keyEvent can swallow the matching release; otherwise the program could see a
    // release without its press.
    consumedPress_ = PressIdentity::of(event);
    return InputEffect::consumed;
}

// App actions run once, the others once on every embedded surface. Running an app action per
// surface would repeat it: with three surfaces, one new_window binding would open three windows.
void EmbeddedSurface::performAllAction(std::span<const input::BindingAction> actions) {
    for (const input::BindingAction& a : actions) {
        if (auto code = appActionFor(a.tag)) {
            // A new window is given this surface's handle. An unbind is passed over without
            // reaching the app.
            if (a.tag == input::ActionTag::new_window) app_.newWindow(handle());
            else if (a.tag != input::ActionTag::unbind) app_.performAppAction(*code, a.e1);
            continue;
        }
        // Iterates over a copy, because an action may change the app's list of surfaces while the
        // loop runs.
        for (AppSurface* s : std::vector<AppSurface*>(app_.app().surfaces())) {
            auto* surface = dynamic_cast<EmbeddedSurface*>(s);
            if (!surface || !app_.app().hasSurface(s)) continue;
            if (auto r = surface->runBindingAction(a); !r)
                log::emit(log::Scope::app, log::Level::warning,
                          "error performing binding action on surface id=", log::Hex(surface->id_),
                          " err=", log::ErrorValue(r.error()));
        }
    }
}

// Sends a key that no binding took. It encodes under the lock, then with the lock free updates the
// pointer, the held key and the selection, and queues the bytes. The result is ignored when the
// key encodes to nothing, closed when it ends a surface whose program has exited, and consumed
// otherwise.
std::expected<InputEffect, SurfaceError> EmbeddedSurface::keyToProgram(const input::KeyEvent& event) {
    const bool press = event.action != input::KeyAction::release;
    // Modifier keys may produce bytes too, but they are not typing: they neither scroll to the
    // bottom nor clear the selection.
    const bool typing = !isModifierKey(event.key);
    // What the key needs of the terminal in one hold of its mutex: while output floods,
    // every hold waits for the reader's slice to end.
    std::optional<std::string> bytes;
    bool selected = false;
    {
        std::lock_guard lock(rendererState_.mutex);
        // A program that locked the keyboard gets nothing, when it may.
        if (config_->vt_kam_allowed && terminal_.modes.get(Mode::keyboard_lock)) return InputEffect::consumed;
        bytes = encodeKeyLocked(event);
        // Only noted here; the selection itself is cleared further down, once the lock is free.
        selected = terminal_.screen().selection.has_value();
        // Asks for bytes as well, so a key the program never sees leaves the viewport where the
        // user scrolled it.
        if (bytes && typing && !childExited_ && config_->scroll_to_bottom.has(0))  // keystroke
            terminal_.screen().moveViewport({Screen::Scroll::Tag::active, 0});
    }
    // The host is told once, on the first press that carries text. The next pointer movement or
    // scroll shows the pointer again.
    if (config_->mouse_hide_while_typing && press && !event.text.empty() && !mouseHidden_) {
        mouseHidden_ = true;
        perform(action::u32(QUORREL_ACTION_MOUSE_VISIBILITY, 1));
    }
    // These two run before the test for bytes, because a lone modifier often encodes to nothing
    // and must still update links, pointer shape and the held key.
    keyModifiers(event);
    rememberKey(event);

    if (!bytes) return InputEffect::ignored;
    // After the program ended, a key that types something closes the surface.
    if (childExited_) {
        requestClose();
        return InputEffect::closed;
    }
    queueWrite(inputBytesOf(*bytes));
    if (typing) {
        // Escape clears a selection even when clearing on typing is turned off.
        const bool clear = config_->selection_clear_on_typing || event.key == input::Key::escape;
        if (clear && selected) setSelection(std::nullopt);
        // Covers both the viewport jump and the cleared selection.
        wakeRenderer();
    }
    return InputEffect::consumed;
}

// The modifiers a key brings or takes away: links under the pointer and the
// pointer's shape follow them.
void EmbeddedSurface::keyModifiers(const input::KeyEvent& event) {
    const std::uint16_t mods = event.mods.bits & bindingModsMask;
    // Key repeats and ordinary keys leave the modifiers as they were, so links are looked at again
    // only on a real change.
    if (mods != (mouse_.mods.bits & bindingModsMask)) {
        mouse_.mods = {mods};
        bool tracking = false, captured = false;
        MouseShape shape{};
        {
            std::lock_guard lock(rendererState_.mutex);
            // The renderer's inputs are written only under its mutex, unlike the surface's own
            // copy above.
            inputs_.mouse.mods = mods;
            tracking = terminal_.flags.mouse_event() != MouseEvents::none;
            captured = shiftCaptured();
            shape = terminal_.mouse_shape;
        }
        const bool pointerIn = pointerX_ >= 0 && pointerY_ >= 0;
        // A tracking program owns the pointer while shift is up: its own shape comes back and any
        // link highlight goes.
        if (tracking && !(mods & InputMods::shift)) {
            perform(action::u32(QUORREL_ACTION_MOUSE_SHAPE, static_cast<std::uint32_t>(shape)));
            perform(action::mouseOverLink(nullptr, 0));
            overLink_ = false;
            wakeRenderer();
        } else if ((!tracking || !captured) && pointerIn) {
            // Reached without tracking, or with shift held while the program has not claimed shift
            // for itself. Links are then looked up at the pointer's last position, so they react
            // to the modifier without a mouse move.
            processLinks(pointerX_, pointerY_, cellAt(pointerX_, pointerY_));
        }
    }

    using K = input::Key;
    const K k = event.key;
    // Control is left out because it never affects the shape chosen below.
    const bool shapeKey = k == K::alt_left || k == K::alt_right || k == K::meta_left || k == K::meta_right ||
                          k == K::shift_left || k == K::shift_right;
    // A hidden pointer needs no shape, and over a link the link's shape must stay.
    if (!shapeKey || mouseHidden_ || overLink_) return;
    MouseShape shape{};
    bool tracking = false;
    {
        std::lock_guard lock(rendererState_.mutex);
        shape = terminal_.mouse_shape;
        tracking = terminal_.flags.mouse_event() != MouseEvents::none;
    }
    const bool alt = mods & InputMods::alt, shift = mods & InputMods::shift;
    // Alt gives a crosshair and shift the text shape; with both held alt wins. Under tracking, alt
    // alone keeps the program's shape. After the last modifier is released no case applies, and
    // the terminal's shape is restored.
    if (!tracking && alt) shape = MouseShape::crosshair;
    else if (!tracking && shift) shape = MouseShape::text;
    else if (tracking && shift) shape = alt ? MouseShape::crosshair : MouseShape::text;
    perform(action::u32(QUORREL_ACTION_MOUSE_SHAPE, static_cast<std::uint32_t>(shape)));
}

// The last key still down, for the releases focus loss sends.
void EmbeddedSurface::rememberKey(const input::KeyEvent& event) {
    const bool press = event.action != input::KeyAction::release;
    const bool identified = event.key != input::Key::unidentified;
    if (press && identified) {
        lastKey_ = event;
        // The text is dropped, so the releases later built from this event carry none.
        lastKey_->text = {};
        return;
    }
    // Covers the release of the remembered key and any unidentified key. If ctrl+c is down and c
    // goes up first, ctrl stays remembered under an unidentified key, and focus loss can still
    // release it.
    if (press || !identified || (lastKey_ && lastKey_->key == event.key)) {
        if ((event.mods.bits & bindingModsMask) == 0) {
            lastKey_.reset();
            return;
        }
        input::KeyEvent rest;
        rest.action = event.action;
        rest.key = input::Key::unidentified;
        rest.mods = event.mods;
        lastKey_ = rest;
        return;
    }
    if (lastKey_) {
        lastKey_ = event;
        lastKey_->text = {};
    }
}

// Answers whether a press would hit a binding, searching in keyEvent's order but running nothing
// and changing no state. The flags are written only on a hit, and a release is never a binding.
bool EmbeddedSurface::keyIsBinding(const quorrel_input_key_s& raw, std::uint8_t* flags) {
    input::KeyEvent event = keyEventOf(raw);
    event.mods.bits = config_->key_remap.apply(event.mods.bits);
    if (event.action == input::KeyAction::release) return false;
    const input::BindingSet::Entry* hit = nullptr;
    if (pendingSequence_) {
        hit = pendingSequence_->getEvent(event);
    } else {
        for (auto it = keyTables_.rbegin(); it != keyTables_.rend() && !hit; ++it) hit = it->first->getEvent(event);
        if (!hit) hit = config_->keybind.root.getEvent(event);
    }
    if (!hit) return false;
    if (flags) *flags = flagsOf(hit->value).bits;
    return true;
}

// Goes by the same option setting and layout as encodeKeyLocked, so translating a key and encoding
// it agree on the role of option.
std::uint16_t EmbeddedSurface::translationMods(std::uint16_t mods) const {
    return input::keyTranslationMods(configuredOptionAsAlt(), {mods}, app_.app().keyboardLayout).bits;
}

namespace {

// The composing text as cells: codepoints that take no column (combining marks, joiners) are
// left out, so they neither draw nor move the input method's candidates.
std::vector<PreeditCell> preeditCellsOf(std::string_view utf8) {
    std::vector<PreeditCell> cells;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length and the mask strips its marker bits. For C3 A9 the length
        // is 2, C3 & 1F is 3, and (3 << 6) | 29 hex is E9. The text must already be valid UTF-8,
        // which preedit checks first.
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1 ? c : c & (0x3F >> (n - 1));
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        const unsigned width = CodepointProperties::get(cp).width();
        if (width == 0) continue;
        // A codepoint two columns wide stays one entry with its wide flag set; imePoint counts it
        // as 2.
        cells.push_back({cp, width == 2});
    }
    return cells;
}

}  // namespace

// The renderer draws the composing text only when it rebuilds the cursor's row.
void EmbeddedSurface::markPreeditDirty() {
    // The caller must hold the renderer mutex. Without a row under the cursor there is nothing to
    // mark.
    if (Row* row = terminal_.screen().cursor.page_row) row->setDirty(true);
}

std::expected<void, SurfaceError> EmbeddedSurface::preedit(std::string_view utf8) {
    {
        std::lock_guard lock(rendererState_.mutex);
        // Nothing was composed and nothing is now, so this returns before the selection is
        // touched.
        if (!inputs_.preedit && utf8.empty()) {
            markPreeditDirty();
            return {};
        }
    }
    // Composing counts as typing; the selection's action goes out with the lock free.
    if (config_->selection_clear_on_typing && hasSelection()) setSelection(std::nullopt);
    bool valid = true;
    {
        std::lock_guard lock(rendererState_.mutex);
        // The old text goes before the new is checked, so invalid text leaves no composition
        // instead of a stale one.
        inputs_.preedit.reset();
        markPreeditDirty();
        if (utf8.empty()) return {};
        valid = isValidUtf8(utf8);
        if (valid) {
            auto cells = preeditCellsOf(utf8);
            // Text made up only of codepoints without width leaves the composition unset rather
            // than empty.
            if (!cells.empty()) inputs_.preedit = std::move(cells);
        }
    }
    // Also on bad text: the old composition is gone and must leave the screen.
    wakeRenderer();
    if (!valid) return std::unexpected(SurfaceError::InvalidUtf8);
    return {};
}

bool EmbeddedSurface::mouseCaptured() {
    std::lock_guard lock(rendererState_.mutex);
    return terminal_.flags.mouse_event() != MouseEvents::none;
}

// The pointer.

std::optional<Pin> EmbeddedSurface::pinAt(double x, double y) {
    // Positions outside the surface count as its nearest edge cell.
    const GridSize g = gridSize(size_);
    // Callers hold the renderer mutex, since the pages are read below. A cell size of 0 counts as
    // 1 to avoid dividing by it.
    const double cw = std::max<double>(size_.cellWidth, 1);
    const double ch = std::max<double>(size_.cellHeight, 1);
    // With 10 px cells and 5 px of padding, x = 27 gives 2.2 and so column 2, while x = -3 gives
    // column 0. gridSize is at least 1 x 1, so the upper bound never drops below the lower one.
    const double cx = std::clamp((x - size_.paddingLeft) / cw, 0.0, double(g.columns - 1));
    const double cy = std::clamp((y - size_.paddingTop) / ch, 0.0, double(g.rows - 1));
    return terminal_.screen().pages.pin(Point::viewport(std::uint16_t(cx), std::uint32_t(cy)));
}

// Rebuilds the list from the configuration. A pattern that fails to compile is logged and left out
// while the others stay; with link_url off there are no links at all.
void EmbeddedSurface::compileLinks() {
    links_.clear();
    if (!config_->link_url) return;
    for (const auto& l : config_->link.list) {
        if (auto p = LinkPattern::compile(l.regex)) links_.push_back({*p, l.highlight, l.action});
        else
            log::emit(log::Scope::surface, log::Level::warning,
                      "error compiling link pattern err=", log::ErrorValue(p.error()));
    }
}

// The host is asked first, and the system opener is the fallback for detected links only. An OSC 8
// hyperlink's target is chosen by the program's output and need not match the text shown, so
// without the host it is refused.
std::expected<void, SurfaceError> EmbeddedSurface::openUrl(quorrel_action_open_url_kind_e kind, std::string_view url) {
    if (perform(action::openUrl(kind, url))) return {};
    if (kind == QUORREL_OPEN_URL_KIND_HYPERLINK) return std::unexpected(SurfaceError::UnsafeOSC8Link);
    log::emit(log::Scope::surface, log::Level::warning,
              "apprt did not handle open URL action, falling back to default opener");
    const auto how = kind == QUORREL_OPEN_URL_KIND_TEXT   ? os::OpenKind::text
                     : kind == QUORREL_OPEN_URL_KIND_HTML ? os::OpenKind::html
                                                          : os::OpenKind::unknown;
    if (auto r = os::open(how, url); !r) return std::unexpected(SurfaceError::OpenRefused);
    return {};
}

// Gathers what the mouse encoder needs; the caller holds the renderer mutex. The encoder may
// update last_cell in this copy, so each caller writes it back to lastReportedCell afterwards, or
// the next report would compare with an outdated cell.
static input::MouseSurfaceState mouseSurface(const Terminal& t, const RendererSize& s, const PointerState& p) {
    input::MouseSurfaceState m;
    // Index 0 is skipped, as it is in pointerMoved's search for the held button.
    m.any_button_pressed = std::find(p.pressed.begin() + 1, p.pressed.end(), true) != p.pressed.end();
    m.last_cell = p.lastReportedCell;
    m.events = t.flags.mouse_event();
    m.format = t.flags.mouse_format();
    m.width_px = s.screenWidth;
    m.height_px = s.screenHeight;
    m.cell_width = s.cellWidth;
    m.cell_height = s.cellHeight;
    m.padding_left = s.paddingLeft;
    m.padding_top = s.paddingTop;
    m.columns = t.cols;
    m.rows = t.rows;
    return m;
}

// Offers the event in a fixed order: extending a selection, the left button's release, the
// program's mouse report, and last the surface's own actions. The result is true when the event
// was used here, so the host should do nothing more with it.
bool EmbeddedSurface::mouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button,
                                  std::uint16_t mods) {
    const bool press = state == QUORREL_MOUSE_PRESS;
    mouse_.mods = {mods};
    if (button == QUORREL_MOUSE_LEFT) mouse_.leftPressed = press;
    // The host's button number may lie beyond the array, hence the check before indexing.
    if (std::size_t(button) < mouse_.pressed.size()) mouse_.pressed[std::size_t(button)] = press;
    // A negative stored position means that the pointer is outside the view; the event then counts
    // at the edge.
    const double x = std::max(0.0f, pointerX_);
    const double y = std::max(0.0f, pointerY_);

    // Shift-click after the repeat interval extends the selection as a drag to here would.
    if (button == QUORREL_MOUSE_LEFT && press && (mods & InputMods::shift) && mouse_.clickCount > 0 &&
        mouse_.lastClickNs && hasSelection() && monotonicNs() - *mouse_.lastClickNs > clickIntervalNs()) {
        pointerMoved(float(x), float(y), 0);
        return true;
    }
    // Asked before the program's report: a release that leftRelease takes is not reported to the
    // program.
    if (button == QUORREL_MOUSE_LEFT && !press && leftRelease(float(x), float(y), mods)) return true;

    // A program that tracks the mouse gets the report, unless shift is held to select.
    if (mouseReporting_ && !(mods & InputMods::shift) && button != QUORREL_MOUSE_UNKNOWN) {
        std::optional<input::MouseReport> report;
        {
            std::lock_guard lock(rendererState_.mutex);
            if (terminal_.flags.mouse_event() != MouseEvents::none) {
                auto surface = mouseSurface(terminal_, size_, mouse_);
                report = input::MouseEncoder::encode(surface, std::uint8_t(button),
                                                     press ? input::MouseAction::press : input::MouseAction::release,
                                                     {mods}, x, y);
                mouse_.lastReportedCell = surface.last_cell;
                // The program tracks the mouse but its mode has no report for this event. The
                // button is still the program's and must not start a selection.
                if (!report) return true;
            }
        }
        if (report) {
            // The program took the button: no selection or click series of ours goes on.
            {
                std::lock_guard lock(rendererState_.mutex);
                // Needs the lock, which is free again by now, so it is taken a second time.
                endClickSeries();
            }
            mouse_.lastClickNs.reset();
            queuePointerWrite(inputBytesOf(report->bytes()));
            return true;
        }
    }

    // A left release that nothing took above counts as unused.
    if (button == QUORREL_MOUSE_LEFT) return press && leftPress(float(x), float(y), mods);
    if (button == QUORREL_MOUSE_RIGHT && press) return rightPress(x, y);
    if (button == QUORREL_MOUSE_MIDDLE && press &&
        config_->middle_click_action == config::MiddleClickAction::primary_paste) {
        // Pastes from the selection clipboard where the host has one, otherwise from the standard
        // clipboard.
        requestClipboard(
            app_.callbacks().supports_selection_clipboard ? QUORREL_CLIPBOARD_SELECTION : QUORREL_CLIPBOARD_STANDARD,
            QUORREL_CLIPBOARD_REQUEST_PASTE);
        return true;
    }
    return false;
}

// Reads the terminal under the lock and acts afterwards, since changing the selection sends an
// action that must go out with the lock free. A false result leaves the click to the host, which
// is how the context menu comes up.
bool EmbeddedSurface::rightPress(double x, double y) {
    using R = config::RightClickAction;
    const R act = config_->right_click_action;
    bool selected = false;
    std::optional<Selection> word;
    {
        std::lock_guard lock(rendererState_.mutex);
        auto pin = pinAt(x, y);
        if (!pin) return false;
        const Screen& screen = terminal_.screen();
        selected = screen.selection.has_value();
        if (act == R::context_menu) {
            // Over the selection it stays for the host's menu; elsewhere the link or
            // else the word under the pointer is selected.
            if (selected && screen.selection->contains(screen, *pin)) return false;
            if (auto link = linkAtPos(float(x), float(y)); link && *link) word = (*link)->selection;
            else word = screen.selectWord(*pin, config_->selection_word_chars.chars);
            // Neither link nor word here: the current selection stays as it was.
            if (!word) return false;
        }
    }
    switch (act) {
    case R::ignore: return true;
    case R::paste:
        setSelection(std::nullopt);
        requestClipboard(QUORREL_CLIPBOARD_STANDARD, QUORREL_CLIPBOARD_REQUEST_PASTE);
        return true;
    case R::copy:
    case R::copy_or_paste:
        if (selected) {
            // Copied before it is cleared, because afterwards there would be nothing left to copy.
            copySelection(3);
            setSelection(std::nullopt);
        } else if (act == R::copy_or_paste) {
            requestClipboard(QUORREL_CLIPBOARD_STANDARD, QUORREL_CLIPBOARD_REQUEST_PASTE);
        } else {
            setSelection(std::nullopt);
        }
        return true;
    // Selects the word or link first, so the host's menu can act on it, and still returns false to
    // let the menu open.
    case R::context_menu: setSelection(word); return false;
    }
    return false;
}

void EmbeddedSurface::mousePos(double x, double y, std::uint16_t mods) {
    // The host's position is scaled to pixels, the unit of the cell sizes and padding.
    const float px = float(x) * scaleX_;
    const float py = float(y) * scaleY_;
    // Compared with the last accepted position, not the last reported one, so slow movement adds
    // up: three steps of 0.4 px reach 1.2 and the third counts.
    if (std::abs(px - pointerX_) < 1 && std::abs(py - pointerY_) < 1) return;
    pointerX_ = px;
    pointerY_ = py;
    pointerMoved(px, py, mods);
}

// Collects the report or the new selection in one hold of the lock and sends them after it is
// released. A move goes either to the program or to a drag of the selection, never to both.
void EmbeddedSurface::pointerMoved(float px, float py, std::uint16_t mods) {
    mouse_.mods = {mods};
    if (mouseHidden_) {
        mouseHidden_ = false;
        perform(action::u32(QUORREL_ACTION_MOUSE_VISIBILITY, 0));
    }
    if (px < 0 || py < 0) {  // the pointer left the view
        // Forgotten so that coming back to the same cell looks for a link again.
        linkPoint_.reset();
        leaveLink();
        std::lock_guard lock(rendererState_.mutex);
        inputs_.mouse.point.reset();
        return;
    }

    std::optional<input::MouseReport> report;
    // The outer optional tells whether a drag took place, the inner one what it selected. A drag
    // may select nothing, which clears the selection.
    std::optional<std::optional<Selection>> sel;
    bool linksApply = false;
    const GridPoint cell = cellAt(px, py);
    {
        std::lock_guard lock(rendererState_.mutex);
        inputs_.mouse.mods = mods & 0xF;
        const bool tracking = terminal_.flags.mouse_event() != MouseEvents::none;
        // With mouse tracking the program owns the pointer unless shift is held.
        linksApply = !tracking || (mods & InputMods::shift);
        if (mouseReporting_ && tracking && !(mods & InputMods::shift)) {
            auto surface = mouseSurface(terminal_, size_, mouse_);
            // The first button held (left before right before middle …) drags.
            std::optional<std::uint8_t> held;
            // Stays empty when no button is down, which the encoder sees as plain motion.
            for (std::size_t b = 1; b < mouse_.pressed.size() && !held; ++b)
                if (mouse_.pressed[b]) held = std::uint8_t(b);
            report = input::MouseEncoder::encode(surface, held, input::MouseAction::motion, {mods}, px, py);
            mouse_.lastReportedCell = surface.last_cell;
        } else if (mouse_.leftPressed && mouse_.clickCount > 0 && clickSeriesLive()) {
            if (auto pin = pinAt(px, py)) {
                // Worked out from the pointer's height on the surface; syncSelectionScroll applies
                // it after the lock is released.
                mouse_.selectionScroll = selectionScrollFor(py, size_.screenHeight);
                sel = dragTo(*pin, px, mods);
            }
        }
    }
    const bool wasOver = overLink_;
    // A move within one cell cannot find a different link, so the lookup is skipped unless the
    // pointer was over one.
    if (wasOver || !linkPoint_ || *linkPoint_ != cell) {
        if (linksApply) processLinks(px, py, cell);
        else overLink_ = false;
    }
    if (report) queuePointerWrite(inputBytesOf(report->bytes()));
    if (sel) {
        syncSelectionScroll();
        setSelection(*sel);
        wakeRenderer();
    }
}

// Whole rows (or columns) from a scroll amount in pixels, keeping the rest for
// the next scroll.
static std::int64_t wholeSteps(double& pending, double amount, double step) {
    // With 6 px pending, 30 more and a step of 16 the total is 36: 2 steps, and 4 px stay pending.
    // Negative amounts truncate toward zero in the same way, so -36 gives -2 and -4.
    const double total = pending + amount;
    if (!(std::fabs(total) >= step)) {  // NaN and a zero step count as nothing
        pending = std::isfinite(total) ? total : 0;
        return 0;
    }
    // Bounded: a scroll never asks for more steps than a screen could use many times over.
    const double steps = std::clamp(std::trunc(total / step), -1e6, 1e6);
    // An infinite total leaves nothing pending, or every later scroll would be infinite too.
    pending = std::isfinite(total) ? total - steps * step : 0;
    return std::int64_t(steps);
}

// Turns a scroll into whole rows and columns, then sends it one way: as arrow keys to a
// full-screen program, as wheel reports to a program that tracks the mouse, or as a movement of
// the viewport. Positive rows mean up in all three.
void EmbeddedSurface::mouseScroll(double dx, double dy, int scrollMods) {
    if (mouseHidden_) {
        mouseHidden_ = false;
        perform(action::u32(QUORREL_ACTION_MOUSE_VISIBILITY, 0));
    }
    const bool precise = (scrollMods & 1) != 0;
    const auto& factor = config_->mouse_scroll_multiplier;
    const double cellH = std::max<double>(size_.cellHeight, 1);
    const double cellW = std::max<double>(size_.cellWidth, 1);

    std::int64_t rows = 0;
    if (dy != 0) {
        // A wheel step scrolls at least one line.
        const double lines = dy > 0 ? std::max(dy, 1.0) : std::min(dy, -1.0);
        // Precise amounts are already in pixels, wheel steps become pixels through the cell
        // height. A wheel step of 0.2 counts as 1, so with 20 px cells and a factor of 3 it
        // scrolls 60 px, or 3 rows.
        const double amount = precise ? dy * factor.precision : lines * cellH * factor.discrete;
        rows = wholeSteps(mouse_.pendingScrollY, amount, cellH);
    }
    std::int64_t columns = 0;
    if (dx != 0) {
        // Only precise scrolling keeps a remainder sideways. A wheel amount is rounded by itself,
        // so 0.4 moves no column and is not saved up.
        if (precise) columns = wholeSteps(mouse_.pendingScrollX, dx, cellW);
        else columns = std::int64_t(std::clamp(std::round(dx), -1e6, 1e6));  // halves away from zero
    }

    bool clearSelection = false;
    std::string writes;
    bool scrollViewport = false;
    {
        std::lock_guard lock(rendererState_.mutex);
        const bool tracking = terminal_.flags.mouse_event() != MouseEvents::none;
        // While the program tracks the mouse a selection of ours would only mislead.
        if (mouseReporting_ && tracking) clearSelection = true;
        if (terminal_.screens.active_key == ScreenKey::alternate && !tracking &&
            terminal_.modes.get(Mode::mouse_alternate_scroll)) {
            // Full-screen programs without mouse mode scroll by arrow keys.
            if (rows != 0) {
                clearSelection = true;
                // In application cursor mode the arrows begin with ESC O instead of ESC [, and the
                // program expects the form it asked for.
                const bool app = terminal_.modes.get(Mode::cursor_keys);
                const std::string_view arrow = rows > 0 ? (app ? "\x1bOA" : "\x1b[A") : (app ? "\x1bOB" : "\x1b[B");
                // Bounds one event's output to a hundred screens: 2400 keys on 24 rows.
                const std::int64_t n = std::min<std::int64_t>(std::abs(rows), terminal_.rows * 100);
                for (std::int64_t i = 0; i < n; ++i) writes += arrow;
            }
        } else if (mouseReporting_ && tracking) {
            auto surface = mouseSurface(terminal_, size_, mouse_);
            const double px = std::max(0.0f, pointerX_), py = std::max(0.0f, pointerY_);
            auto wheel = [&](std::int64_t count, std::uint8_t positive, std::uint8_t negative) {
                const std::int64_t n = std::min<std::int64_t>(std::abs(count), terminal_.rows * 100);
                // Each step is a press of its own, with no release. Steps the mode does not report
                // add nothing to the output.
                for (std::int64_t i = 0; i < n; ++i)
                    if (auto r = input::MouseEncoder::encode(surface, count > 0 ? positive : negative,
                                                             input::MouseAction::press, mouse_.mods, px, py))
                        writes += r->bytes();
            };
            wheel(rows, 4, 5);
            wheel(columns, 6, 7);
            mouse_.lastReportedCell = surface.last_cell;
        } else {
            scrollViewport = rows != 0;
        }
    }
    // Done with the lock free. Plain viewport scrolling never sets the flag, so the selection
    // survives it.
    if (clearSelection && hasSelection()) setSelection(std::nullopt);
    if (!writes.empty()) {
        queuePointerWrite(inputBytesOf(writes));
        return;
    }
    if (scrollViewport) {
        IoMessage m(IoMessageTag::scroll_viewport);
        // The sign flips because positive rows mean up here, while a positive viewport amount
        // moves down.
        m.scrollViewport = {-rows, 2};
        queueIo(m);
    }
}

// Gives the host the place for the input method's candidates, calculated in pixels and divided by
// the scale at the end. With 10 px wide cells, 4 px of left padding and scale 2, a cursor in
// column 3 gives x = (30 + 4 + 5) / 2 = 19.5.
void EmbeddedSurface::imePoint(double& x, double& y, double& width, double& height) {
    std::uint16_t cx = 0, cy = 0;
    std::uint32_t preeditCells = 0;
    {
        std::lock_guard lock(rendererState_.mutex);
        cx = terminal_.screen().cursor.x;
        cy = terminal_.screen().cursor.y;
        if (inputs_.preedit)
            for (const auto& cell : *inputs_.preedit) preeditCells += cell.wide ? 2 : 1;
    }
    const double cw = size_.cellWidth, ch = size_.cellHeight;
    // The candidates go below the cursor cell, starting from its middle.
    x = (double(cx) * cw + size_.paddingLeft + cw / 2) / scaleX_;
    y = (double(cy) * ch + size_.paddingTop + ch) / scaleY_;
    // The space to the right of the cursor cell. On a 200 px surface without padding, a cursor in
    // column 15 of 10 px cells leaves 40 px, so a composition of 6 cells is cut from 60 to 40
    // before scaling.
    const double room =
        std::max(0.0, double(size_.screenWidth) - size_.paddingLeft - size_.paddingRight) - (double(cx) + 1) * cw;
    width = std::min(double(preeditCells) * cw, room) / scaleX_;
    height = ch / scaleY_;
}

}  // namespace quorrel::apprt
