// The shared machinery of the kitty clipboard protocol.

#include "terminal/screen/KittyClipboard.h"

#include <algorithm>
#include <new>

#include "os/Log.h"
#include "terminal/parser/Stream.h"

namespace quorrel {

namespace {

// A complete quartet: two alphabet characters, then alphabet or "=", and no
// alphabet character after an "=". Returns the number of bytes (1-3) or -1.
int quartetBytes(const char* q) noexcept {
    // A byte needs eight bits and one character carries six, so the first two places must hold
    // alphabet characters and a "=" there is refused.
    if (base64Value(q[0]) < 0 || base64Value(q[1]) < 0) return -1;
    // A "=" in third place is good only with a second one behind it: "SA==" gives 1, "SA=A" gives
    // -1.
    if (q[2] == '=') return q[3] == '=' ? 1 : -1;
    if (base64Value(q[2]) < 0) return -1;
    if (q[3] == '=') return 2;
    return base64Value(q[3]) < 0 ? -1 : 3;
}

// Needs a quartet that quartetBytes accepted, with the count it returned. The characters form a
// 24-bit number, padding counting as zero: "SGk=" has the values 18, 6 and 36, so v is 0x486900
// and with bytes 2 the output is 0x48 0x69, "Hi". May throw bad_alloc through push_back.
void decodeQuartet(const char* q, int bytes, std::pmr::string& out) {
    const std::uint32_t v = std::uint32_t(base64Value(q[0])) << 18 | std::uint32_t(base64Value(q[1])) << 12 |
                            std::uint32_t(bytes > 1 ? base64Value(q[2]) : 0) << 6 |
                            std::uint32_t(bytes > 2 ? base64Value(q[3]) : 0);
    out.push_back(char(v >> 16));
    if (bytes > 1) out.push_back(char((v >> 8) & 0xFF));
    if (bytes > 2) out.push_back(char(v & 0xFF));
}

// Splits at runs of ASCII white space.
template <class F>
void forEachToken(std::string_view text, F&& f) {
    // The callback gets each non-empty token as a view into text and returns false to stop the
    // walk. Text that is empty or only white space yields no call.
    constexpr std::string_view ws = " \t\n\v\f\r";
    std::size_t i = 0;
    while (i < text.size()) {
        i = text.find_first_not_of(ws, i);
        if (i == std::string_view::npos) return;
        std::size_t end = text.find_first_of(ws, i);
        if (end == std::string_view::npos) end = text.size();
        if (!f(text.substr(i, end - i))) return;
        i = end;
    }
}

}  // namespace

bool base64::isAlphabet(char c) noexcept { return base64Value(c) >= 0; }

std::expected<std::pmr::string, base64::DecodeError> base64::decodeAlloc(std::pmr::memory_resource* alloc,
                                                                         std::string_view text) noexcept {
    try {
        std::pmr::string out(alloc);
        if (text.empty()) return out;
        // With the length a multiple of four, the loop below can read four characters at every
        // step without a bounds check.
        if (text.size() % 4 != 0) return std::unexpected(DecodeError::Invalid);
        out.reserve(text.size() / 4 * 3);
        for (std::size_t i = 0; i < text.size(); i += 4) {
            const int n = quartetBytes(text.data() + i);
            // A quartet with padding may only be the last one: "SGk=SGk=" fails at i = 0, because
            // it yields 2 bytes while four characters still follow.
            if (n < 0 || (n < 3 && i + 4 != text.size())) return std::unexpected(DecodeError::Invalid);
            decodeQuartet(text.data() + i, n, out);
        }
        return out;
    } catch (const std::bad_alloc&) {
        return std::unexpected(DecodeError::OutOfMemory);
    }
}

void base64::encodeAppend(std::string_view data, std::pmr::string& out) {
    std::size_t i = 0;
    // The cast through uint8_t keeps bytes from 0x80 up from being sign-extended into the
    // neighbouring bits of v.
    auto at = [&](std::size_t k) { return std::uint32_t(std::uint8_t(data[k])); };
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        const char q[] = {base64Alphabet[v >> 18], base64Alphabet[(v >> 12) & 63], base64Alphabet[(v >> 6) & 63],
                          base64Alphabet[v & 63]};
        out.append(q, 4);
    }
    // One or two bytes may remain. They fill the top of v and the rest is padding: "Hi" gives
    // 0x486900 and so "SGk=", while a single "H" gives "SA==".
    const std::size_t rest = data.size() - i;
    if (rest == 0) return;
    const std::uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
    const char q[] = {base64Alphabet[v >> 18], base64Alphabet[(v >> 12) & 63],
                      rest == 2 ? base64Alphabet[(v >> 6) & 63] : '=', '='};
    out.append(q, 4);
}

std::string_view kittyClipboardTypeWord(KittyClipboardType type) noexcept {
    // Indexed by the enum's numeric value, so the order must follow KittyClipboardType. The mask
    // keeps the index within the four words.
    static constexpr std::string_view words[] = {"read", "walias", "wdata", "write"};
    return words[std::size_t(type) & 3];
}

std::string_view kittyClipboardStatusWord(KittyClipboardStatus status) noexcept {
    // The order must follow KittyClipboardStatus; a value past the end is clamped to the last
    // word, "OK".
    static constexpr std::string_view words[] = {"DATA", "DONE",   "EBUSY", "EFBIG", "EINVAL",
                                                 "EIO",  "ENOSYS", "EPERM", "OK"};
    return words[std::min<std::size_t>(std::size_t(status), 8)];
}

// Walks the "key=value" items between colons and returns views into metadata, which must outlive
// the result. Values are not decoded here. Unknown keys are skipped and a repeated key keeps its
// last value.
KittyClipboardMetadata KittyClipboardMetadata::next(std::string_view metadata) noexcept {
    KittyClipboardMetadata m;
    while (true) {
        const std::size_t colon = metadata.find(':');
        const std::string_view item = metadata.substr(0, colon);
        // Only the first "=" splits the item, so base64 padding stays in the value:
        // "mime=dGV4dA==" gives the value "dGV4dA==".
        const std::size_t eq = item.find('=');
        // An item without "=" voids the whole metadata, including what was already collected.
        // Empty metadata and a trailing colon end up here too, since both produce an empty item.
        if (eq == std::string_view::npos) return KittyClipboardMetadata{};
        const std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
        if (key == "id") m.id = value;
        else if (key == "pw") m.pw = value;
        else if (key == "loc") m.loc = value;
        else if (key == "type") m.type = value;
        else if (key == "name") m.name = value;
        else if (key == "mime") m.mime = value;
        if (colon == std::string_view::npos) break;
        metadata.remove_prefix(colon + 1);
    }
    m.valid = true;
    return m;
}

namespace {
std::optional<KittyClipboardType> typeOf(std::string_view word) noexcept {
    // Searches the same table that the replies are written from, so both directions share one
    // spelling; the bound of 4 must grow with the enum. The match is case-sensitive.
    for (std::uint8_t i = 0; i < 4; ++i)
        if (kittyClipboardTypeWord(KittyClipboardType(i)) == word) return KittyClipboardType(i);
    return std::nullopt;
}
}  // namespace

std::optional<KittyClipboardType> KittyClipboardKey::parse(std::string_view metadata) noexcept {
    const auto m = KittyClipboardMetadata::next(metadata);
    if (!m.valid) return std::nullopt;
    return typeOf(m.type);
}

std::expected<std::pmr::string, DecodeValueError> KittyClipboardRequest::decodeValue(std::pmr::memory_resource* alloc,
                                                                                     std::string_view text,
                                                                                     std::size_t maximum) noexcept {
    // Rejects long text before anything is allocated. The bound is the encoded length of maximum
    // bytes, rounded up to whole quartets: 128 allows 4 * 43 = 172 characters.
    if (text.size() > 4 * ((maximum + 2) / 3)) return std::unexpected(DecodeValueError::Overflow);
    auto decoded = base64::decodeAlloc(alloc, text);
    if (!decoded)
        return std::unexpected(decoded.error() == base64::DecodeError::OutOfMemory ? DecodeValueError::OutOfMemory
                                                                                   : DecodeValueError::InvalidBase64);
    if (!isValidUtf8(*decoded)) return std::unexpected(DecodeValueError::InvalidUtf8);
    // The bound on the text is coarse, as 172 characters can hold 129 bytes, so the exact size is
    // checked again after decoding.
    if (decoded->size() > maximum) return std::unexpected(DecodeValueError::Overflow);
    return std::move(*decoded);
}

std::expected<KittyClipboardRequest, Error> KittyClipboardRequest::parse(std::pmr::memory_resource* alloc,
                                                                         std::string_view metadata) noexcept {
    KittyClipboardRequest r{std::pmr::string(alloc), std::pmr::string(alloc), std::pmr::string(alloc),
                            std::pmr::string(alloc)};
    const auto m = KittyClipboardMetadata::next(metadata);
    // Malformed metadata and an unknown type are not errors: the caller gets a request with valid
    // still false and must test it.
    if (!m.valid) return r;
    const auto type = typeOf(m.type);
    if (!type) return r;
    r.type = *type;
    // Any other location word, or none, selects the standard clipboard.
    r.loc = m.loc == "primary" ? ClipboardLocation::primary : ClipboardLocation::standard;
    try {
        for (char c : m.id) {
            // The id is echoed in replies, so only characters that cannot end or split the
            // metadata are kept. The others are dropped rather than refused, "a b/c" becoming
            // "abc", and the cap of 512 counts the characters kept.
            if (r.id.size() == 512) break;
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '-' || c == '.' || c == '_';
            if (ok) r.id.push_back(c);
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    // Decodes one base64 value into its field. An absent value is empty text and decodes to an
    // empty string. With overflowIsEmpty set, a value that is too long leaves the field empty
    // instead of failing the request.
    auto field = [&](std::string_view text, std::size_t max, bool overflowIsEmpty,
                     std::pmr::string& into) -> std::expected<void, Error> {
        auto v = decodeValue(alloc, text, max);
        if (v) {
            into = std::move(*v);
            return {};
        }
        if (v.error() == DecodeValueError::OutOfMemory) return std::unexpected(Error::OutOfMemory);
        if (overflowIsEmpty && v.error() == DecodeValueError::Overflow) return {};
        return std::unexpected(Error::InvalidValue);
    };
    if (auto e = field(m.mime, 256, false, r.mime); !e) return std::unexpected(e.error());
    // The limit of 128 matches the longest key that ClipboardGrants::record stores. A longer
    // password is treated as if none had been sent, while a bad encoding still fails the request.
    if (auto e = field(m.pw, 128, true, r.pw); !e) return std::unexpected(e.error());
    if (auto e = field(m.name, 256, false, r.name); !e) return std::unexpected(e.error());
    r.valid = true;
    return r;
}

// Returns an owning raw pointer that must be released with KittyClipboardSessionDelete, because
// the memory comes from alloc and not from plain new. The request's strings are copied, so the
// request may go away afterwards.
std::expected<KittyClipboardSession*, Error> KittyClipboardSession::init(std::pmr::memory_resource* alloc,
                                                                         const KittyClipboardRequest& request,
                                                                         std::uint64_t dataLimit) noexcept {
    std::pmr::polymorphic_allocator<KittyClipboardSession> pa(alloc);
    KittyClipboardSession* s = nullptr;
    try {
        s = pa.allocate(1);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    // The constructor is noexcept and allocates nothing that can fail, so the block cannot leak
    // between allocation and construction. Only the string copies below can throw, and by then the
    // deleter can take the finished object apart.
    new (s) KittyClipboardSession(alloc);
    try {
        s->id = request.id;
        s->pw = request.pw;
        s->name = request.name;
    } catch (const std::bad_alloc&) {
        KittyClipboardSessionDelete{}(s);
        return std::unexpected(Error::OutOfMemory);
    }
    s->data_limit = dataLimit;
    s->loc = request.loc;
    return s;
}

void KittyClipboardSessionDelete::operator()(KittyClipboardSession* s) const noexcept {
    if (!s) return;
    // The memory resource is read out of the session itself and must be fetched before the
    // destructor runs. It is the one init allocated from, since the constructor passes it to data.
    std::pmr::polymorphic_allocator<KittyClipboardSession> pa(s->data.get_allocator().resource());
    s->~KittyClipboardSession();
    pa.deallocate(s, 1);
}

namespace KittyClipboardWrite {

namespace {
// Closes the current entry; pending carry characters make the data invalid.
bool closeCurrent(KittyClipboardSession& s) noexcept {
    // With no entry open there is nothing to close, and that counts as success.
    if (!s.current) return true;
    auto& e = s.entries[*s.current];
    // The entry is closed even when the check below fails, and the carry is cleared, so leftover
    // characters cannot run into another entry's data.
    s.current.reset();
    if (s.carry_count != 0) {
        s.carry_count = 0;
        return false;
    }
    // The length is known only now: data grows solely at its end, so everything from start onward
    // belongs to the entry being closed. Until then length stays 0.
    e.length = s.data.size() - e.start;
    return true;
}

// Allows "=" only in the third and fourth places. Whether the two places fit together is left to
// quartetBytes, which refuses "SG=k".
bool carryCharOk(char c, std::size_t position) noexcept { return base64::isAlphabet(c) || (c == '=' && position >= 2); }
}  // namespace

std::expected<void, WriteError> addData(KittyClipboardSession& s, std::string_view mime,
                                        std::string_view payload) noexcept {
    try {
        // Chunks of one MIME type continue the open entry; a different type closes it first, which
        // fails if a quartet was left incomplete.
        if (!s.current || s.entries[*s.current].mime != mime) {
            if (!closeCurrent(s)) return std::unexpected(WriteError::Invalid);
            auto found =
                std::find_if(s.entries.begin(), s.entries.end(), [&](const auto& e) { return e.mime == mime; });
            if (found != s.entries.end()) {
                // A type that comes back after another one starts over and replaces its earlier
                // bytes. Those stay in data unreferenced and still count against data_limit.
                found->start = s.data.size();
                found->length = 0;
                s.current = std::size_t(found - s.entries.begin());
            } else if (s.entries.size() >= KittyClipboardSession::maxEntries) {
                // No entry is open at this point, so further chunks of this type land here again
                // and are dropped as well, while the rest of the write goes on.
                log::emit(log::Scope::kitty_clipboard, log::Level::warning,
                          "clipboard write has too many MIME types, ignoring mime=", mime);
                return {};
            } else {
                s.entries.push_back({std::pmr::string(mime, s.data.get_allocator()), s.data.size(), 0});
                // An index rather than a pointer, since entries may move its elements when it
                // grows.
                s.current = s.entries.size() - 1;
            }
        }

        const std::size_t before = s.data.size();
        // The limit covers all entries of the session together. With a limit of 10 and 8 bytes
        // stored, room is 2, and one full quartet of 3 bytes is already too large.
        const std::uint64_t room = s.data_limit > before ? s.data_limit - before : 0;
        const std::size_t upper = (payload.size() + s.carry_count) / 4 * 3;
        // Capping the reservation near the room left stops a huge payload from claiming memory
        // that the limit would refuse anyway.
        s.data.reserve(before + std::size_t(std::min<std::uint64_t>(upper, room + 3)));
        auto fail = [&](WriteError e) {
            // Takes back whatever this call decoded, so data ends where it stood before. The entry
            // stays open and the carry is lost, so the caller should end the session, as the
            // stream handler does.
            s.data.resize(before);
            s.carry_count = 0;
            return std::unexpected(e);
        };
        bool ended = false;  // a padded quartet was decoded
        std::size_t i = 0;
        // Chunks may be cut anywhere. After "SGkhSG" the characters "SG" wait in carry; a next
        // payload of "k=" completes the quartet "SGk=" and adds two bytes.
        if (s.carry_count) {
            char q[4];
            std::copy_n(s.carry, s.carry_count, q);
            std::size_t n = s.carry_count;
            while (n < 4 && i < payload.size()) {
                if (!carryCharOk(payload[i], n)) return fail(WriteError::Invalid);
                q[n++] = payload[i++];
            }
            // The payload ran out before the quartet was full, so all of it moves into carry and
            // nothing is decoded yet.
            if (n < 4) {
                std::copy_n(q, n, s.carry);
                s.carry_count = std::uint8_t(n);
                return {};
            }
            s.carry_count = 0;
            const int bytes = quartetBytes(q);
            if (bytes < 0) return fail(WriteError::Invalid);
            decodeQuartet(q, bytes, s.data);
            ended = bytes < 3;
        }
        for (; i + 4 <= payload.size(); i += 4) {
            // Nothing may follow padding within one payload. The flag is local to the call, so a
            // chunk that is padded on its own can be followed by another chunk of the same type.
            if (ended) return fail(WriteError::Invalid);
            const int bytes = quartetBytes(payload.data() + i);
            if (bytes < 0) return fail(WriteError::Invalid);
            decodeQuartet(payload.data() + i, bytes, s.data);
            ended = bytes < 3;
            // Checked after every quartet, so decoding stops soon after the limit instead of
            // running through the whole payload.
            if (s.data.size() - before > room) return fail(WriteError::TooLarge);
        }
        const std::size_t left = payload.size() - i;
        if (left) {
            if (ended) return fail(WriteError::Invalid);
            // One to three characters remain. They are checked now, so a bad character fails with
            // the chunk that brought it; "=" can only stand in the third place here.
            for (std::size_t k = 0; k < left; ++k)
                if (!(base64::isAlphabet(payload[i + k]) || (payload[i + k] == '=' && k == 2)))
                    return fail(WriteError::Invalid);
            std::copy_n(payload.data() + i, left, s.carry);
            s.carry_count = std::uint8_t(left);
        }
        // Catches a quartet completed from carry when the loop above had no further quartet to run
        // its own check on.
        if (s.data.size() - before > room) return fail(WriteError::TooLarge);
        return {};
    } catch (const std::bad_alloc&) {
        return std::unexpected(WriteError::OutOfMemory);
    }
}

// The payload is a base64 list of alias names separated by white space, all standing for mime. The
// target need not have an entry yet, as aliases are resolved only in finish.
std::expected<void, WriteError> addAlias(KittyClipboardSession& s, std::string_view mime,
                                         std::string_view payload) noexcept {
    std::pmr::memory_resource* alloc = s.data.get_allocator().resource();
    auto decoded = base64::decodeAlloc(alloc, payload);
    if (!decoded)
        return std::unexpected(decoded.error() == base64::DecodeError::OutOfMemory ? WriteError::OutOfMemory
                                                                                   : WriteError::Invalid);
    if (!isValidUtf8(*decoded)) return std::unexpected(WriteError::Invalid);
    try {
        forEachToken(*decoded, [&](std::string_view token) {
            // An overlong name is skipped and the walk goes on to the next one.
            if (token.size() > 256) return true;
            auto same =
                std::find_if(s.aliases.begin(), s.aliases.end(), [&](const auto& a) { return a.alias == token; });
            if (same != s.aliases.end()) {
                // Naming an alias again points it at the new target and takes up no further slot.
                same->target.assign(mime);
                return true;
            }
            if (s.aliases.size() >= KittyClipboardSession::maxAliases) {
                log::emit(log::Scope::kitty_clipboard, log::Level::warning,
                          "clipboard write has too many aliases, ignoring");
                // Ends the walk, so the remaining names are dropped, but the call still succeeds
                // and keeps the aliases stored so far.
                return false;
            }
            s.aliases.push_back({std::pmr::string(token, alloc), std::pmr::string(mime, alloc)});
            return true;
        });
    } catch (const std::bad_alloc&) {
        return std::unexpected(WriteError::OutOfMemory);
    }
    return {};
}

// Turns offsets into views only now, because data could move while it was still growing.
// Everything in the result except the vector itself points into the session, which must stay alive
// and unchanged as long as the result is used.
std::expected<Finished, WriteError> finish(KittyClipboardSession& s, std::pmr::memory_resource* alloc) noexcept {
    if (!closeCurrent(s)) return std::unexpected(WriteError::Invalid);
    try {
        Finished f{s.id, s.pw, s.name, std::pmr::vector<KittyClipboardEntry>(alloc), s.loc};
        f.entries.reserve(s.entries.size() + s.aliases.size());
        const std::string_view data = s.data;
        for (const auto& e : s.entries) f.entries.push_back({e.mime, data.substr(e.start, e.length)});
        // Aliases resolve in the order they were stored, against a list that already holds the
        // earlier ones. With b for a and then c for b, c gets the bytes of a; in the opposite
        // order c finds no target and is left out.
        for (const auto& a : s.aliases) {
            auto target =
                std::find_if(f.entries.begin(), f.entries.end(), [&](const auto& e) { return e.mime == a.target; });
            if (target == f.entries.end()) continue;
            const std::string_view bytes = target->data;
            auto existing =
                std::find_if(f.entries.begin(), f.entries.end(), [&](const auto& e) { return e.mime == a.alias; });
            // An alias with the name of an existing entry takes over that entry, so each name
            // appears once in the result.
            if (existing != f.entries.end()) existing->data = bytes;
            else f.entries.push_back({a.alias, bytes});
        }
        return f;
    } catch (const std::bad_alloc&) {
        return std::unexpected(WriteError::OutOfMemory);
    }
}

}  // namespace KittyClipboardWrite

std::optional<std::size_t> ClipboardGrants::find(std::string_view key) const noexcept {
    if (!list) return std::nullopt;
    for (std::size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].key == key) return i;
    return std::nullopt;
}

std::expected<void, Error> ClipboardGrants::record(std::pmr::memory_resource* alloc, std::string_view key,
                                                   bool forWrite, bool transient) noexcept {
    // A key that is empty or too long is ignored and reported as success; nothing is remembered
    // for it.
    if (key.empty() || key.size() > 128) return {};
    try {
        if (auto i = find(key)) {
            ClipboardGrant& g = (*list)[*i];
            // A grant that was once lasting stays lasting: it remains transient only if both the
            // stored grant and the new one are. Read and write add up and are never taken back
            // here.
            g.transient = g.transient && transient;
            (forWrite ? g.write : g.read) = true;
            return {};
        }
        if (!list) list.emplace(alloc);
        // When the list is full the front entry makes room. That need not be the oldest, since
        // removeAt moves the last entry into the gap.
        if (list->size() >= maxGrants) list->erase(list->begin());
        ClipboardGrant g{std::pmr::string(key, alloc), false, false, transient};
        (forWrite ? g.write : g.read) = true;
        list->push_back(std::move(g));
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
    return {};
}

void ClipboardGrants::removeAt(std::size_t index) noexcept {
    if (!list || index >= list->size()) return;
    // The test avoids moving the last element onto itself. Indices and references into the list
    // are stale after this call.
    if (index + 1 != list->size()) (*list)[index] = std::move(list->back());
    list->pop_back();
}

void ClipboardGrants::consumeTransient(std::string_view key) noexcept {
    if (key.empty()) return;
    if (auto i = find(key); i && (*list)[*i].transient) removeAt(*i);
}

void KittyClipboardReply::writeMetadata(std::pmr::string& out) const {
    out += "\x1b]5522;type=";
    out += kittyClipboardTypeWord(type);
    out += ":status=";
    out += kittyClipboardStatusWord(status);
    // The location word is written only for the primary selection, and the id only when there is
    // one.
    if (primary) out += ":loc=primary";
    if (!id.empty()) {
        out += ":id=";
        out += id;
    }
    if (mime) {
        out += ":mime=";
        base64::encodeAppend(*mime, out);
    }
    if (pw) {
        out += ":pw=";
        base64::encodeAppend(*pw, out);
    }
}

void KittyClipboardReply::encode(std::pmr::string& out) const {
    writeMetadata(out);
    if (!payload.empty()) {
        // The separator is left out together with an empty payload, so such a reply consists of
        // metadata alone.
        out += ';';
        base64::encodeAppend(payload, out);
    }
    out += terminator == OscTerminator::bel ? "\x07" : "\x1b\\";
}

void clipboardReadReply::encode(const ReadReply& r, std::pmr::string& out) {
    KittyClipboardReply reply{r.id,      std::nullopt, r.pw, {}, KittyClipboardType::read, KittyClipboardStatus::OK,
                              r.primary, r.terminator};
    reply.encode(out);
    // Only the opening OK packet names the location; the id and password stay on every packet of
    // the answer.
    reply.primary = false;
    reply.status = KittyClipboardStatus::DATA;
    if (r.list) {
        std::pmr::string types(out.get_allocator());
        for (std::string_view t : r.available_types) {
            const std::size_t grown = types.size() + (types.empty() ? 0 : 1) + t.size();
            // Leaves room for the newline added below, so the list is at most 4,096 bytes. The
            // first type that does not fit ends the list, even if a shorter one follows.
            if (grown > 4095) break;
            if (!types.empty()) types += ' ';
            types += t;
        }
        types += '\n';
        reply.mime = ".";
        reply.payload = types;
        reply.encode(out);
    }
    for (const KittyClipboardEntry& e : r.entries) {
        reply.mime = e.mime;
        // Each piece is encoded on its own, so a full one of 4,096 bytes ends in padding: 1,365
        // groups of three and one byte make 5,464 characters. An entry without data sends no
        // packet.
        for (std::size_t at = 0; at < e.data.size(); at += 4096) {
            reply.payload = e.data.substr(at, 4096);
            reply.encode(out);
        }
    }
    // The reply object is reused, so the MIME type and payload of the last piece must be cleared
    // or DONE would repeat them.
    reply.mime.reset();
    reply.payload = {};
    reply.status = KittyClipboardStatus::DONE;
    reply.encode(out);
}

}  // namespace quorrel
