/*
 * Turns keybinding text into triggers and actions, stores them in sets and looks them up for key
 * events. parseAndPut reads the flag prefixes, the action and the trigger sequence, then hands
 * them to apply, which walks or creates one nested set per leading trigger and ends in put or
 * remove. A set holds its entries plus a reverse list from action to trigger, and put, remove and
 * appendChain update both. chainParent_ remembers the entry that the next chain line extends, so
 * code that moves or drops entries has to reset it. Named tables of such sets and the remapping of
 * modifier bits follow at the end.
 */
#include "input/Binding.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "terminal/parser/Utf8Decoder.h"

namespace quorrel::input {

namespace {

struct ActionInfo {
    std::string_view name;  // views a string literal, so it is NUL-terminated
    ParamKind kind;
    // Null when the parameter must be written out; otherwise the text that parse feeds to
    // parseParam as if the user had typed it.
    const char* defaultParam;
};

// Indexed by the numeric value of ActionTag, so rows must stay in the order of the enumerators.
// Building it from the macro list keeps name, kind and default on one row.
constexpr ActionInfo kActions[] = {
#define QUORREL_ACTION_INFO(id, kind, def) {#id, ParamKind::kind, def},
    QUORREL_BINDING_ACTIONS(QUORREL_ACTION_INFO)
#undef QUORREL_ACTION_INFO
};
// Has to be changed together with the action list; a mismatch stops the build.
static_assert(std::size(kActions) == 88);

// In this and the following lists the position of a name is the number stored in e1 or e2.
// Reordering a list changes what stored numbers mean, and format prints names by the same
// positions.
constexpr std::string_view kCopyFormat[] = {"plain", "vt", "html", "mixed"};
constexpr std::string_view kNavigate[] = {"previous", "next"};
constexpr std::string_view kSelectionAdjust[] = {
    "left", "right", "up", "down", "page_up", "page_down", "home", "end", "beginning_of_line", "end_of_line"};
constexpr std::string_view kWriteAction[] = {"copy", "paste", "open"};
constexpr std::string_view kWriteFormat[] = {"plain", "vt", "html"};
constexpr std::string_view kSplitDirection[] = {"right", "down", "left", "up", "auto"};
constexpr std::string_view kSplitFocus[] = {"previous", "next", "up", "left", "down", "right"};
constexpr std::string_view kResizeDirection[] = {"up", "down", "left", "right"};
constexpr std::string_view kInspector[] = {"toggle", "show", "hide"};
constexpr std::string_view kOpenConfig[] = {"os_open", "new_window"};
constexpr std::string_view kCloseTab[] = {"this", "other", "right"};
constexpr std::string_view kCrashThread[] = {"main", "io", "render"};

const ActionInfo& info(ActionTag tag) { return kActions[static_cast<std::size_t>(tag)]; }

// Exact, case-sensitive match. An empty list or an unknown name gives nullopt, which parseParam
// turns into InvalidFormat.
std::optional<std::uint8_t> enumIndex(std::span<const std::string_view> names, std::string_view v) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == v) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

// Decimal with an optional sign and "_" between digits.
template <class T>
std::optional<T> parseDecimal(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Rejects a bare sign and a leading or trailing "_". Inner ones are skipped below, so "1_000"
    // reads as 1000.
    if (s.empty() || s.front() == '_' || s.back() == '_') return std::nullopt;
    unsigned __int128 v = 0;
    for (char c : s) {
        if (c == '_') continue;
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so v is at most 2^64 before the next multiplication and the
        // 128-bit value can't wrap, however long the input is.
        if (v > (static_cast<unsigned __int128>(1) << 64)) return std::nullopt;
    }
    if constexpr (std::is_unsigned_v<T>) {
        // "-0" is still accepted for unsigned types; any other negative number is refused.
        if (negative && v != 0) return std::nullopt;
        if (v > std::numeric_limits<T>::max()) return std::nullopt;
        return static_cast<T>(v);
    } else {
        const auto max = static_cast<unsigned __int128>(std::numeric_limits<T>::max());
        if (negative) {
            // The negative range reaches one further than the positive: for int16_t, max is 32767,
            // so "-32768" passes and "-32769" fails. The negation is done in 128 bits, where it
            // can't overflow.
            if (v > max + 1) return std::nullopt;
            return static_cast<T>(-static_cast<__int128>(v));
        }
        if (v > max) return std::nullopt;
        return static_cast<T>(v);
    }
}

std::optional<float> parseFloat(std::string_view s) {
    std::string t;
    for (char c : s)
        if (c != '_') t.push_back(c);
    bool negative = false;
    std::string_view v(t);
    // The sign is taken off by hand because std::from_chars does not accept a leading "+", and
    // because the "0x" test below needs the digits at the front.
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        negative = v[0] == '-';
        v.remove_prefix(1);
    }
    // The lowercase copy serves only the word and prefix tests; the digits are read from v.
    std::string lower(v);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    float out = 0;
    if (lower == "inf" || lower == "infinity") out = std::numeric_limits<float>::infinity();
    else if (lower == "nan") out = std::numeric_limits<float>::quiet_NaN();
    else {
        auto fmt = std::chars_format::general;
        if (lower.starts_with("0x")) {
            fmt = std::chars_format::hex;
            // from_chars in hex format expects no "0x", so the prefix has to go first. "0x1p4" is
            // read as "1p4" and gives 16.
            v.remove_prefix(2);
        }
        if (v.empty()) return std::nullopt;
        const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out, fmt);
        // The whole text must be used up, so "1.5x" fails, and so does a number out of float's
        // range.
        if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
    }
    return negative ? -out : out;
}

}  // namespace

std::span<const std::string_view> writeFormatNames() noexcept { return kWriteFormat; }

ParamKind BindingAction::kind(ActionTag tag) noexcept { return info(tag).kind; }

// Gives the names behind e1. For the write_* actions that is only the part before the comma; the
// format after it comes from kWriteFormat. Tags without named values get an empty span.
std::span<const std::string_view> BindingAction::enumNames(ActionTag tag) noexcept {
    switch (tag) {
    case ActionTag::copy_to_clipboard: return kCopyFormat;
    case ActionTag::navigate_search:
    case ActionTag::goto_window: return kNavigate;
    case ActionTag::adjust_selection: return kSelectionAdjust;
    case ActionTag::write_scrollback_file:
    case ActionTag::write_screen_file:
    case ActionTag::write_selection_file: return kWriteAction;
    case ActionTag::new_split: return kSplitDirection;
    case ActionTag::goto_split: return kSplitFocus;
    case ActionTag::resize_split: return kResizeDirection;
    case ActionTag::inspector: return kInspector;
    case ActionTag::open_config: return kOpenConfig;
    case ActionTag::close_tab: return kCloseTab;
    case ActionTag::crash: return kCrashThread;
    default: return {};
    }
}

std::string_view BindingAction::name(ActionTag tag) noexcept { return info(tag).name; }

// Finds cursor_key too; parse is what keeps that tag from being created from text.
std::optional<ActionTag> BindingAction::tagFromName(std::string_view name) noexcept {
    for (std::size_t i = 0; i < actionCount; ++i)
        if (kActions[i].name == name) return static_cast<ActionTag>(i);
    return std::nullopt;
}

// Sets the tag and just the fields that the tag's kind uses; the others keep their defaults.
// operator== and format choose fields by the same kind, so a new ParamKind needs a case in all
// three.
std::expected<BindingAction, BindingError> BindingAction::parseParam(ActionTag tag, std::string_view p) noexcept {
    BindingAction a;
    a.tag = tag;
    const auto bad = std::unexpected(BindingError::InvalidFormat);
    switch (kind(tag)) {
    // An action without a parameter refuses even an empty one.
    case ParamKind::none: return bad;
    case ParamKind::cursor_key: return std::unexpected(BindingError::InvalidAction);
    case ParamKind::string: a.text = p; return a;
    case ParamKind::float32: {
        auto f = parseFloat(p);
        if (!f) return bad;
        a.f = *f;
        return a;
    }
    case ParamKind::u64: {
        auto v = parseDecimal<std::uint64_t>(p);
        if (!v) return bad;
        a.u = *v;
        return a;
    }
    case ParamKind::i64: {
        auto v = parseDecimal<std::int64_t>(p);
        if (!v) return bad;
        a.i = *v;
        return a;
    }
    case ParamKind::i16: {
        auto v = parseDecimal<std::int16_t>(p);
        if (!v) return bad;
        a.i = *v;
        return a;
    }
    case ParamKind::enumeration: {
        std::string_view v = p;
        // "top" and "bottom" are accepted spellings for this action alone. They are stored as "up"
        // and "down", so format writes those back.
        if (tag == ActionTag::goto_split) {
            if (v == "top") v = "up";
            else if (v == "bottom") v = "down";
        }
        auto e = enumIndex(enumNames(tag), v);
        if (!e) return bad;
        a.e1 = *e;
        return a;
    }
    case ParamKind::write_file: {
        // The format is optional. Without a comma, find returns npos, substr takes the whole text
        // as the action, and e2 keeps its default. "open,html" gives e1 = 2 and e2 = 2.
        const auto comma = p.find(',');
        auto e = enumIndex(kWriteAction, p.substr(0, comma));
        if (!e) return bad;
        a.e1 = *e;
        if (comma != std::string_view::npos) {
            auto f = enumIndex(kWriteFormat, p.substr(comma + 1));
            if (!f) return bad;
            a.e2 = *f;
        }
        return a;
    }
    case ParamKind::resize_split: {
        const auto comma = p.find(',');
        // This test must come before the amount is read: npos + 1 wraps to 0, and the whole text
        // would be parsed as the number. "left,10" gives e1 = 2 and amount = 10.
        if (comma == std::string_view::npos) return bad;
        auto e = enumIndex(kResizeDirection, p.substr(0, comma));
        auto n = parseDecimal<std::uint16_t>(p.substr(comma + 1));
        if (!e || !n) return bad;
        a.e1 = *e;
        a.amount = *n;
        return a;
    }
    }
    return bad;
}

// Splits at the first colon only, so a string parameter may itself contain colons. An unknown name
// gives InvalidAction, while a missing, surplus or malformed parameter gives InvalidFormat.
std::expected<BindingAction, BindingError> BindingAction::parse(std::string_view text) noexcept {
    const auto colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    if (name.empty()) return std::unexpected(BindingError::InvalidFormat);
    auto tag = tagFromName(name);
    if (!tag || *tag == ActionTag::cursor_key) return std::unexpected(BindingError::InvalidAction);
    if (kind(*tag) == ParamKind::none) {
        // Tests for the colon rather than for text after it, so a trailing ":" is already an
        // error.
        if (colon != std::string_view::npos) return std::unexpected(BindingError::InvalidFormat);
        BindingAction a;
        a.tag = *tag;
        return a;
    }
    if (colon == std::string_view::npos) {
        if (!info(*tag).defaultParam) return std::unexpected(BindingError::InvalidFormat);
        return parseParam(*tag, info(*tag).defaultParam);
    }
    return parseParam(*tag, text.substr(colon + 1));
}

// Appends to out without clearing it, in the syntax that parse reads. A defaulted parameter is
// written out in full. A cursor_key action yields only its name, which parse refuses.
void BindingAction::format(std::string& out) const {
    out += name(tag);
    const ParamKind k = kind(tag);
    if (k == ParamKind::none || k == ParamKind::cursor_key) return;
    out += ':';
    char buf[64];
    switch (k) {
    case ParamKind::string: out += text; break;
    case ParamKind::float32: {
        // Handled apart because to_chars may write a sign or other detail for NaN; this always
        // gives plain "nan".
        if (std::isnan(f)) {
            out += "nan";
            break;
        }
        // Fixed notation without a precision gives the shortest digits that read back as the same
        // float. Even the largest float needs only 39 digits, so the buffer suffices and the error
        // code isn't checked.
        const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
        out.append(buf, r.ptr);
        break;
    }
    case ParamKind::u64: out.append(buf, std::to_chars(buf, buf + sizeof buf, u).ptr); break;
    case ParamKind::i64:
    case ParamKind::i16: out.append(buf, std::to_chars(buf, buf + sizeof buf, i).ptr); break;
    // There is no range check here: e1 must be an index into the list that enumNames returns for
    // this tag.
    case ParamKind::enumeration: out += enumNames(tag)[e1]; break;
    case ParamKind::write_file:
        out += kWriteAction[e1];
        out += ',';
        out += kWriteFormat[e2];
        break;
    case ParamKind::resize_split:
        out += kResizeDirection[e1];
        out += ',';
        out.append(buf, std::to_chars(buf, buf + sizeof buf, amount).ptr);
        break;
    default: break;
    }
}

// Compares only the fields that the kind uses, so leftover values in other fields don't matter.
// The reverse list relies on this to find an action.
bool BindingAction::operator==(const BindingAction& o) const noexcept {
    if (tag != o.tag) return false;
    switch (kind(tag)) {
    case ParamKind::none: return true;
    case ParamKind::string: return text == o.text;
    case ParamKind::cursor_key: return text == o.text && text2 == o.text2;
    case ParamKind::float32: return f == o.f;
    case ParamKind::u64: return u == o.u;
    case ParamKind::i64:
    case ParamKind::i16: return i == o.i;
    case ParamKind::enumeration: return e1 == o.e1;
    case ParamKind::write_file: return e1 == o.e1 && e2 == o.e2;
    case ParamKind::resize_split: return e1 == o.e1 && amount == o.amount;
    }
    return false;
}

// ---------------------------------------------------------------------------
// BindingSet

std::ptrdiff_t BindingSet::find(const Trigger& t) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].trigger.sameAs(t)) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// Fills the gap with the last entry instead of shifting, so entry order isn't kept and the former
// last entry changes its index. The test avoids moving the last entry onto itself.
void BindingSet::eraseAt(std::size_t index) {
    if (index + 1 != entries_.size()) entries_[index] = std::move(entries_.back());
    entries_.pop_back();
}

// Called once the entry for t no longer holds `action` as a single leaf. If the reverse list named
// t for that action, it is pointed at another leaf with the same action, or dropped when there is
// none. A reverse item naming a different trigger is left alone.
void BindingSet::unlinkReverse(const Trigger& t, const BindingAction& action) {
    for (std::size_t r = 0; r < reverse_.size(); ++r) {
        if (!(reverse_[r].action == action) || !(reverse_[r].trigger == t)) continue;
        for (const Entry& e : entries_) {
            const auto* leaf = std::get_if<Leaf>(&e.value);
            if (leaf && leaf->action == action && !(e.trigger == t)) {
                reverse_[r].trigger = e.trigger;
                return;
            }
        }
        reverse_.erase(reverse_.begin() + static_cast<std::ptrdiff_t>(r));
        return;
    }
}

void BindingSet::put(const Trigger& trigger, const BindingAction& action, BindingFlags flags) {
    chainParent_.reset();
    auto idx = find(trigger);
    if (idx < 0) {
        entries_.push_back(Entry{trigger, Leaf{action, flags}});
        idx = static_cast<std::ptrdiff_t>(entries_.size() - 1);
    } else {
        Entry& e = entries_[static_cast<std::size_t>(idx)];
        // The reverse item for the old action has to be found before e.value is assigned below,
        // since `old` points into that value.
        if (const auto* old = std::get_if<Leaf>(&e.value); old && !(flags.bits & BindingFlags::performable)) {
            for (std::size_t r = 0; r < reverse_.size(); ++r)
                if (reverse_[r].trigger.sameAs(e.trigger) && reverse_[r].action == old->action) {
                    reverse_.erase(reverse_.begin() + static_cast<std::ptrdiff_t>(r));
                    break;
                }
        }
        // Whatever was stored is replaced, including a leader with its whole nested set.
        e.value = Leaf{action, flags};
    }
    // A null set pointer means the entry lives in this set. appendChain reads this when the next
    // chain line arrives.
    chainParent_ = ChainParent{nullptr, static_cast<std::size_t>(idx)};
    if (flags.bits & BindingFlags::performable) return;
    // One reverse item per action, and the latest binding wins: after binding an action to x and
    // then to y, triggerFor gives y.
    for (Reverse& r : reverse_)
        if (r.action == action) {
            r.trigger = trigger;
            return;
        }
    reverse_.push_back(Reverse{action, trigger});
}

// The entry is moved out before it is erased, because unlinkReverse needs its action and must scan
// only what remains. Leaders and chains need no unlinking, as only single leaves are listed in
// reverse_.
void BindingSet::remove(const Trigger& trigger) {
    chainParent_.reset();
    const auto idx = find(trigger);
    if (idx < 0) return;
    Entry old = std::move(entries_[static_cast<std::size_t>(idx)]);
    eraseAt(static_cast<std::size_t>(idx));
    if (const auto* leaf = std::get_if<Leaf>(&old.value)) unlinkReverse(old.trigger, leaf->action);
}

std::expected<void, BindingError> BindingSet::appendChain(const BindingAction& action) {
    if (!chainParent_) return std::unexpected(BindingError::InvalidFormat);
    // After a sequence such as a>b the last binding sits in a nested set, so the entry, the
    // allocator and the reverse list must all be that set's.
    BindingSet& s = chainParent_->nested ? *chainParent_->nested : *this;
    if (chainParent_->index >= s.entries_.size()) return std::unexpected(BindingError::InvalidFormat);
    Entry& e = s.entries_[chainParent_->index];
    if (auto* leaf = std::get_if<Leaf>(&e.value)) {
        ChainedLeaf chained{std::pmr::vector<BindingAction>(s.resource()), leaf->flags};
        chained.actions.reserve(6);
        chained.actions.push_back(leaf->action);
        chained.actions.push_back(action);
        // Copied because assigning e.value destroys the leaf. The unlinking comes after the
        // assignment, when this entry is no longer a leaf; a chained trigger isn't reported for
        // its first action.
        const BindingAction old = leaf->action;
        e.value = std::move(chained);
        s.unlinkReverse(e.trigger, old);
    } else if (auto* chained = std::get_if<ChainedLeaf>(&e.value)) {
        chained->actions.push_back(action);
    }
    return {};
}

const BindingValue* BindingSet::get(const Trigger& trigger) const {
    const Entry* e = getEntry(trigger);
    return e ? &e->value : nullptr;
}

// The pointer refers into entries_, so don't keep it across a put, remove or clear.
const BindingSet::Entry* BindingSet::getEntry(const Trigger& trigger) const {
    const auto idx = find(trigger);
    return idx < 0 ? nullptr : &entries_[static_cast<std::size_t>(idx)];
}

namespace {

// The codepoint of a text that is exactly one valid UTF-8 character.
std::optional<std::uint32_t> onlyCodepoint(std::string_view text) {
    // No UTF-8 character is longer than four bytes, so longer text is turned away without
    // decoding.
    if (text.empty() || text.size() > 4) return std::nullopt;
    Utf8Decoder decoder;
    std::uint32_t cp = 0;
    int count = 0;
    for (char c : text) decoder.step(static_cast<std::uint8_t>(c), [&](std::uint32_t v) { cp = v, ++count; });
    // The decoder stands U+FFFD in for ill-formed input.
    if (decoder.state != utf8dfa::accept || count != 1 || (cp == 0xFFFD && text != "\xEF\xBF\xBD")) return std::nullopt;
    return cp;
}

}  // namespace

// Goes from the most to the least specific: physical key, typed character, unshifted character,
// catch-all with the same modifiers, catch-all with none. The first hit wins.
const BindingSet::Entry* BindingSet::getEvent(const KeyEvent& event) const {
    // Keeps the low four modifier bits, so higher bits in the event never prevent a match.
    const std::uint16_t mods = event.mods.bits & 0xF;
    if (const Entry* e = getEntry(Trigger::physical(event.key, mods))) return e;
    if (const auto cp = onlyCodepoint(event.text))
        if (const Entry* e = getEntry(Trigger::unicode(*cp, mods))) return e;
    // Lets a trigger written with the base character match when a modifier changed the text: for
    // "A" typed with shift, 'A' is tried first and then 'a'. Zero means there is no such
    // codepoint.
    if (event.unshifted_codepoint != 0)
        if (const Entry* e = getEntry(Trigger::unicode(event.unshifted_codepoint, mods))) return e;
    if (const Entry* e = getEntry({Trigger::Kind::catch_all, 0, {mods}})) return e;
    // With no modifiers held, this would only repeat the lookup above.
    if (mods != 0)
        if (const Entry* e = getEntry({Trigger::Kind::catch_all, 0, {}})) return e;
    return nullptr;
}

// Searches this set's own reverse list. Bindings at the end of a sequence are recorded in their
// nested set and are not found here.
std::optional<Trigger> BindingSet::triggerFor(const BindingAction& action) const {
    for (const Reverse& r : reverse_)
        if (r.action == action) return r.trigger;
    return std::nullopt;
}

void BindingSet::clear() {
    entries_.clear();
    reverse_.clear();
    chainParent_.reset();
}

// Consumes one trigger per level and recurses into the nested set for the rest. With `stored`, the
// second member is the nested set that holds the binding, or null if it is this set. `unbound`
// tells the caller that its leader may now be empty, and `nothing` that it has no more to clean
// up.
std::expected<std::pair<BindingSet::Applied, std::shared_ptr<BindingSet>>, BindingError> BindingSet::apply(
    std::span<const Trigger> seq, bool chain, const BindingAction& action, BindingFlags flags) {
    using Taken = std::pair<Applied, std::shared_ptr<BindingSet>>;
    // A binding stored in `nested` itself comes back as stored in `nested`.
    const auto within = [](Taken r, const std::shared_ptr<BindingSet>& nested) {
        // Fills the pointer only while it is null, so the innermost set is kept as the result
        // passes up through the outer levels.
        if (r.first == Applied::stored && !r.second) r.second = nested;
        return r;
    };
    if (chain) {
        if (action.tag == ActionTag::unbind) return std::unexpected(BindingError::InvalidFormat);
        if (auto r = appendChain(action); !r) return std::unexpected(r.error());
        return Taken{Applied::stored, nullptr};
    }
    if (seq.empty()) return std::unexpected(BindingError::InvalidFormat);
    const Trigger& t = seq.front();
    if (seq.size() == 1) {
        if (action.tag == ActionTag::unbind) {
            remove(t);
            return Taken{Applied::unbound, nullptr};
        }
        put(t, action, flags);
        return Taken{Applied::stored, nullptr};
    }
    const auto rest = seq.subspan(1);
    const auto idx = find(t);
    if (idx >= 0) {
        if (auto* leader = std::get_if<Leader>(&entries_[static_cast<std::size_t>(idx)].value)) {
            // A copy of the shared_ptr, since remove(t) below destroys the entry that owns the
            // set.
            auto nested = leader->set;
            auto r = nested->apply(rest, false, action, flags);
            if (!r) return r;
            if (r->first != Applied::unbound) return within(std::move(*r), nested);
            // A leader whose set became empty is removed, and `unbound` is passed on so that the
            // level above can do the same. If a>b>c is the only binding under a, unbinding it
            // removes c, then b, then a.
            if (nested->size() == 0) {
                remove(t);
                return r;
            }
            return Taken{Applied::nothing, nullptr};
        }
    }
    // A single or chained binding on the leading trigger gives way to a leader. It is kept here so
    // that it can be put back if nothing gets stored.
    std::optional<Entry> displaced;
    if (idx >= 0) {
        displaced = std::move(entries_[static_cast<std::size_t>(idx)]);
        remove(t);
    }
    chainParent_.reset();
    // The nested set and its control block use this set's memory resource.
    auto nested = std::allocate_shared<BindingSet>(std::pmr::polymorphic_allocator<BindingSet>(resource()), resource());
    entries_.push_back(Entry{t, Leader{nested}});
    auto r = nested->apply(rest, false, action, flags);
    // Takes the new leader out again. With ctrl+a bound, "ctrl+a>b=unbind" finds no b, so ctrl+a
    // gets its old binding back.
    if (!r || r->first == Applied::unbound) {
        if (auto at = find(t); at >= 0) eraseAt(static_cast<std::size_t>(at));
        if (displaced) {
            const auto* leaf = std::get_if<Leaf>(&displaced->value);
            // put also restores the reverse item; a chain has none and can simply be pushed back.
            // put marks the entry as chain parent as well, which is why that is cleared
            // afterwards.
            if (leaf) put(displaced->trigger, leaf->action, leaf->flags);
            else entries_.push_back(std::move(*displaced));
            chainParent_.reset();
        }
        if (!r) return r;
        return Taken{Applied::nothing, nullptr};
    }
    return within(std::move(*r), nested);
}

// Reads "flag:flag:trigger>trigger=action" or "chain=action". The text is parsed in full before
// apply runs, so text that doesn't parse changes no binding.
std::expected<void, BindingError> BindingSet::parseAndPut(std::string_view text) {
    BindingFlags flags;
    bool anyPrefix = false;
    bool seenAll = false, seenGlobal = false, seenUnconsumed = false, seenPerformable = false;
    // Stops at the first colon whose left side isn't a flag. In "all:ctrl+x=goto_split:up" it
    // takes "all"; the next piece, "ctrl+x=goto_split", ends the loop, and the action keeps its
    // colon.
    while (true) {
        const auto colon = text.find(':');
        if (colon == std::string_view::npos) break;
        const std::string_view p = text.substr(0, colon);
        bool* seen = nullptr;
        if (p == "all") seen = &seenAll, flags.bits |= BindingFlags::all;
        else if (p == "global") seen = &seenGlobal, flags.bits |= BindingFlags::global;
        else if (p == "unconsumed") seen = &seenUnconsumed, flags.bits &= ~BindingFlags::consumed;
        else if (p == "performable") seen = &seenPerformable, flags.bits |= BindingFlags::performable;
        else break;
        if (*seen) return std::unexpected(BindingError::InvalidFormat);
        *seen = true;
        anyPrefix = true;
        text.remove_prefix(colon + 1);
    }
    auto sep = text.find('=');
    if (sep == std::string_view::npos) return std::unexpected(BindingError::InvalidFormat);
    // "=" can also be a key, so a "=" followed by "=" or "+" is taken as part of the trigger.
    // "ctrl+==goto_split:up" moves sep from 5 to 6 and gives the trigger "ctrl+="; "=+ctrl=..."
    // moves it from 0 to 6.
    while (sep + 1 < text.size() && (text[sep + 1] == '=' || text[sep + 1] == '+')) {
        const auto next = text.find('=', sep + 1);
        if (next == std::string_view::npos) break;
        sep = next;
    }
    const std::string_view triggerText = text.substr(0, sep);
    const bool chain = triggerText == "chain";
    if (chain && anyPrefix) return std::unexpected(BindingError::InvalidFormat);
    auto action = BindingAction::parse(text.substr(sep + 1));
    if (!action) return std::unexpected(action.error());

    std::vector<Trigger> seq;
    if (!chain) {
        std::size_t pos = 0;
        while (true) {
            const auto gt = triggerText.find('>', pos);
            const auto piece = triggerText.substr(pos, gt == std::string_view::npos ? gt : gt - pos);
            // Catches an empty trigger as well as "a>" and "a>>b".
            if (piece.empty()) return std::unexpected(BindingError::InvalidFormat);
            auto t = parseTrigger(piece);
            if (!t) return std::unexpected(BindingError::InvalidFormat);
            seq.push_back(*t);
            if (gt == std::string_view::npos) break;
            pos = gt + 1;
        }
        // These two flags are allowed only on a single trigger.
        if (seq.size() > 1 && (flags.bits & (BindingFlags::all | BindingFlags::global)))
            return std::unexpected(BindingError::InvalidFormat);
    }
    auto r = apply(seq, chain, *action, flags);
    if (!r) return std::unexpected(r.error());
    // After an unbind there is nothing for a chain line to extend. For a sequence, the position is
    // copied up from the nested set, because chain lines are applied to this outer set. For a
    // single trigger, put has already set it.
    if (r->first != Applied::stored) chainParent_.reset();
    else if (r->second && r->second->chainParent_)
        chainParent_ = ChainParent{r->second, r->second->chainParent_->index};
    return {};
}

// ---------------------------------------------------------------------------
// KeyTables, key remaps

std::pair<KeyTables::Table*, bool> KeyTables::getOrPut(std::string_view name) {
    if (auto* t = get(name)) return {t, true};
    auto* mr = tables_.get_allocator().resource();
    tables_.push_back(Table{std::pmr::string(name, mr), BindingSet(mr)});
    return {&tables_.back(), false};
}

KeyTables::Table* KeyTables::get(std::string_view name) {
    for (Table& t : tables_)
        if (t.name == name) return &t;
    return nullptr;
}

const KeyTables::Table* KeyTables::get(std::string_view name) const { return const_cast<KeyTables*>(this)->get(name); }

// Counts in the order the tables were added, since getOrPut appends.
std::optional<std::size_t> KeyTables::getIndex(std::string_view name) const {
    std::size_t i = 0;
    for (const Table& t : tables_) {
        if (t.name == name) return i;
        ++i;
    }
    return std::nullopt;
}

std::optional<RemapModifier> KeyRemap::parseModifier(std::string_view text) noexcept {
    RemapModifier m{RemapModifier::Mod::shift};
    std::string_view name = text;
    // "right_alt" splits into side "right" and name "alt". Without an underscore the whole text is
    // the name and sideGiven stays unset; an empty side, as in "_alt", is treated the same way.
    const auto us = text.find('_');
    if (us != std::string_view::npos) {
        const auto side = text.substr(0, us);
        name = text.substr(us + 1);
        if (!side.empty()) {
            if (side == "left") m.right = false;
            else if (side == "right") m.right = true;
            else return std::nullopt;
            m.sideGiven = true;
        }
    }
    using M = RemapModifier::Mod;
    if (name == "shift") m.mod = M::shift;
    else if (name == "ctrl" || name == "control") m.mod = M::ctrl;
    else if (name == "alt" || name == "opt" || name == "option") m.mod = M::alt;
    else if (name == "super" || name == "cmd" || name == "command") m.mod = M::super;
    else return std::nullopt;
    return m;
}

// Keeps one entry per source. An existing one is changed in place and so keeps its rank, which
// matters because apply uses the first entry that fits.
void KeyRemapSet::put(std::uint16_t source, std::uint16_t target) {
    for (Entry& e : entries_)
        if (e.source == source) {
            e.target = target;
            return;
        }
    entries_.push_back(Entry{source, target});
}

// In mods, bits 0-3 are the modifiers and bits 6-9 are set for the right-hand key. In summary,
// bits 0-3 tell which modifiers matter, bits 4-7 the left side and bits 8-11 the right. The first
// loop uses summary to return early when no held modifier can match.
std::uint16_t KeyRemapSet::apply(std::uint16_t mods) const {
    bool admitted = false;
    for (unsigned m = 0; m < 4 && !admitted; ++m) {
        if (!(mods & (1u << m)) || !(summary & (1u << m))) continue;
        const bool right = mods & (1u << (m + 6));
        // Covers the left and right bits of modifier m: for m = 1 the mask is 0x220, bits 5 and 9.
        // If neither is set, either side is admitted.
        const bool sided = summary & (0x11u << (m + 4));
        admitted = !sided || (summary & (1u << (m + (right ? 8 : 4))));
    }
    if (!admitted) return mods;
    for (const Entry& e : entries_) {
        const std::uint16_t plain = e.source & 0xF;
        if ((mods & plain) != plain) continue;
        // Each source modifier on the side it names: the right bit agrees.
        if (((mods >> 6) & plain) != ((e.source >> 6) & plain)) continue;
        // Removes the source modifiers with their side bits, then adds the target. With mods 0x83,
        // source 0x82 and target 0x4, 0x1 remains and the result is 0x5. It returns at once, so a
        // result is never remapped again.
        return std::uint16_t((mods & ~e.source & ~(plain << 6)) | e.target);
    }
    return mods;
}

// Stops after the first hit: put allows no duplicates, and the iterator is invalid after erase.
void KeyRemapSet::remove(std::uint16_t source) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->source == source) {
            entries_.erase(it);
            return;
        }
}

}  // namespace quorrel::input
