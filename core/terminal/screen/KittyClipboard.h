#pragma once
// The kitty clipboard protocol (OSC 5522): request metadata, write sessions
// that collect base64 chunks per MIME type, remembered grants and the reply
// encoders. Both stream handlers drive this machinery.

#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/Error.h"
#include "terminal/parser/OscCommand.h"
#include "terminal/screen/Clipboard.h"

namespace quorrel {

enum class KittyClipboardType : std::uint8_t { read = 0, walias = 1, wdata = 2, write = 3 };
// Named after the reply words ("EBUSY" ...); errno.h owns the bare names.
enum class KittyClipboardStatus : std::uint8_t { DATA, DONE, E_BUSY, E_FBIG, E_INVAL, E_IO, E_NOSYS, E_PERM, OK };

std::string_view kittyClipboardTypeWord(KittyClipboardType type) noexcept;
std::string_view kittyClipboardStatusWord(KittyClipboardStatus status) noexcept;

// Borrowed slices of one metadata text; empty when absent.
struct KittyClipboardMetadata {
    std::string_view type, loc, id, mime, pw, name;
    bool valid = false;
    static KittyClipboardMetadata next(std::string_view metadata) noexcept;
};

struct KittyClipboardKey {
    // Only the type, for answering a request whose values failed to decode.
    static std::optional<KittyClipboardType> parse(std::string_view metadata) noexcept;
};

enum class DecodeValueError : std::uint8_t { Overflow, InvalidBase64, InvalidUtf8, OutOfMemory };

struct KittyClipboardRequest {
    std::pmr::string id, mime, pw, name;
    ClipboardLocation loc = ClipboardLocation::standard;
    KittyClipboardType type = KittyClipboardType::read;
    bool valid = false;

    // OutOfMemory or InvalidValue; a request with `valid` clear when the
    // metadata is malformed or names no known type.
    static std::expected<KittyClipboardRequest, Error> parse(std::pmr::memory_resource* alloc,
                                                             std::string_view metadata) noexcept;
    static std::expected<std::pmr::string, DecodeValueError> decodeValue(std::pmr::memory_resource* alloc,
                                                                         std::string_view text,
                                                                         std::size_t maximum) noexcept;
};

namespace base64 {
enum class DecodeError : std::uint8_t { Invalid, OutOfMemory };
// Strict standard base64 with "=" padding; the empty text decodes to nothing.
std::expected<std::pmr::string, DecodeError> decodeAlloc(std::pmr::memory_resource* alloc,
                                                         std::string_view text) noexcept;
// Standard alphabet with "=" padding, appended to `out`. Throws bad_alloc.
void encodeAppend(std::string_view data, std::pmr::string& out);
bool isAlphabet(char c) noexcept;
}  // namespace base64

struct KittyClipboardAlias {
    std::pmr::string alias;
    std::pmr::string target;
};

struct KittyClipboardSession {
    struct Entry {
        std::pmr::string mime;
        std::uint64_t start = 0;
        std::uint64_t length = 0;
    };
    static constexpr std::size_t maxEntries = 64;
    static constexpr std::size_t maxAliases = 64;

    explicit KittyClipboardSession(std::pmr::memory_resource* alloc) noexcept
        : id(alloc), pw(alloc), name(alloc), data(alloc), entries(alloc), aliases(alloc) {}

    std::pmr::string id, pw, name;
    std::pmr::string data;  // every entry's bytes, back to back
    std::pmr::vector<Entry> entries;
    std::pmr::vector<KittyClipboardAlias> aliases;
    std::uint64_t data_limit = 0;
    std::optional<std::size_t> current;
    ClipboardLocation loc = ClipboardLocation::standard;
    char carry[4] = {};
    std::uint8_t carry_count = 0;

    static std::expected<KittyClipboardSession*, Error> init(std::pmr::memory_resource* alloc,
                                                             const KittyClipboardRequest& request,
                                                             std::uint64_t dataLimit) noexcept;
};

struct KittyClipboardSessionDelete {
    void operator()(KittyClipboardSession* s) const noexcept;
};

namespace KittyClipboardWrite {
enum class WriteError : std::uint8_t { TooLarge, Invalid, OutOfMemory };
struct Finished {
    std::string_view id, pw, name;
    std::pmr::vector<KittyClipboardEntry> entries;
    ClipboardLocation loc;
};
std::expected<void, WriteError> addData(KittyClipboardSession& s, std::string_view mime,
                                        std::string_view payload) noexcept;
std::expected<void, WriteError> addAlias(KittyClipboardSession& s, std::string_view mime,
                                         std::string_view payload) noexcept;
std::expected<Finished, WriteError> finish(KittyClipboardSession& s, std::pmr::memory_resource* alloc) noexcept;
}  // namespace KittyClipboardWrite

struct ClipboardGrant {
    std::pmr::string key;
    bool read = false;
    bool write = false;
    bool transient = false;
};

// Passwords the embedder agreed to remember. A program chooses its password,
// so a grant only tells the embedder that an earlier answer exists: it is
// advice, never permission by itself.
struct ClipboardGrants {
    static constexpr std::size_t maxGrants = 32;
    std::optional<std::pmr::vector<ClipboardGrant>> list;

    std::optional<std::size_t> find(std::string_view key) const noexcept;
    std::expected<void, Error> record(std::pmr::memory_resource* alloc, std::string_view key, bool forWrite,
                                      bool transient) noexcept;
    void consumeTransient(std::string_view key) noexcept;
    void removeAt(std::size_t index) noexcept;  // the last entry takes its place
    std::size_t size() const noexcept { return list ? list->size() : 0; }
    void clear() noexcept { list.reset(); }
};

struct KittyClipboardReply {
    std::string_view id;
    std::optional<std::string_view> mime;
    std::optional<std::string_view> pw;
    std::string_view payload;
    KittyClipboardType type = KittyClipboardType::read;
    KittyClipboardStatus status = KittyClipboardStatus::OK;
    bool primary = false;
    OscTerminator terminator = OscTerminator::st;

    // Throw bad_alloc when the writer cannot grow.
    void writeMetadata(std::pmr::string& out) const;
    void encode(std::pmr::string& out) const;
};

namespace clipboardReadReply {
struct ReadReply {
    std::string_view id;
    std::optional<std::string_view> pw;
    bool primary = false;
    bool list = false;
    std::span<const std::string_view> available_types;
    std::span<const KittyClipboardEntry> entries;  // the picked entries, in request order
    OscTerminator terminator = OscTerminator::st;
};
// OK, the type list, the data in pieces of at most 4,096 bytes, DONE.
void encode(const ReadReply& reply, std::pmr::string& out);
}  // namespace clipboardReadReply

}  // namespace quorrel
