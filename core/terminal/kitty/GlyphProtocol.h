#pragma once
// The glyph-registration protocol: a program registers TrueType outlines for
// Private Use code points, queries and clears them. The registry is
// per terminal, ordered by latest registration and bounded.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorrel::kitty {

enum class GlyphCommandKind : std::uint8_t { support, query, register_, clear };

// A parsed string after "25a1;": the letter, ";" and options, and for a
// registration an outline after the last ";".
struct GlyphCommand {
    std::vector<std::uint8_t> payload;
    std::size_t separator = 0;  // register: index of the last ";"
    GlyphCommandKind kind = GlyphCommandKind::support;

    enum class Error { InvalidFormat };
    static std::expected<GlyphCommand, Error> parse(std::vector<std::uint8_t> payload) noexcept;

    // The value of the last "cp" option read as hexadecimal.
    std::optional<std::uint32_t> codepoint() const noexcept;
    // The value of the last `key` option, if any.
    std::optional<std::string_view> option(std::string_view key) const noexcept;
};

struct GlyphPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool on_curve = false;
};

struct GlyphOutline {
    std::vector<std::uint16_t> contour_ends;
    std::vector<GlyphPoint> points;
};

enum class GlyphSize : std::uint8_t { height, advance, contain, cover, stretch };
enum class GlyphAlign : std::uint8_t { start, center, end, baseline };

struct GlyphEntry {
    GlyphOutline outline;
    std::uint32_t upm = 1000, aw = 1000, lh = 1000;
    std::uint8_t width = 1;
    GlyphSize size = GlyphSize::height;
    GlyphAlign align_x = GlyphAlign::center, align_y = GlyphAlign::center;
    double pad[4] = {0, 0, 0, 0};
};

class GlyphRegistry {
public:
    static constexpr std::size_t kMaxEntries = 1024;

    const GlyphEntry* find(std::uint32_t cp) const noexcept;
    // Appends `cp` as the latest registration, replacing an earlier entry and
    // dropping the oldest beyond the limit.
    void insert(std::uint32_t cp, GlyphEntry entry);
    bool erase(std::uint32_t cp) noexcept;
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    // Code points, oldest registration first.
    std::vector<std::uint32_t> order() const;
    // Frees every entry; the registry stays usable.
    void deinit() noexcept { entries_.clear(); }

private:
    std::vector<std::pair<std::uint32_t, GlyphEntry>> entries_;
};

enum class GlyphError {
    MalformedPayload,
    InvalidOptions,
    UnsupportedFormat,
    PayloadTooLarge,
    CompositeUnsupported,
    HintingUnsupported,
    OutOfNamespace,
    OutOfMemory,
};
std::string_view glyphReason(GlyphError e) noexcept;

struct GlyphReply {
    GlyphCommandKind kind = GlyphCommandKind::support;
    std::uint32_t codepoint = 0;
    bool glossary = false;  // query: registered here
    std::uint8_t status = 0;
    std::string_view reason;
};

// Whether a code point may be registered or cleared one by one.
bool glyphInNamespace(std::uint32_t cp) noexcept;
// Hexadecimal code points and decimal numbers as the options write them.
std::optional<std::uint32_t> parseGlyphNumber(std::string_view text, unsigned base, std::uint64_t max) noexcept;
// Reads the registration's options and outline and stores the entry.
std::expected<std::uint32_t, GlyphError> registerGlyph(GlyphRegistry& registry, const GlyphCommand& cmd) noexcept;
// Parses TrueType glyf simple-glyph data.
std::expected<GlyphOutline, GlyphError> parseGlyf(std::span<const std::uint8_t> data) noexcept;

std::optional<GlyphReply> executeGlyph(GlyphRegistry& registry, const GlyphCommand& cmd) noexcept;

}  // namespace quorrel::kitty
