// The glyph-registration protocol: commands, the registry and replies.

#include "terminal/kitty/GlyphProtocol.h"

#include <algorithm>
#include <new>

namespace quorrel::kitty {

namespace {

std::string_view asText(std::span<const std::uint8_t> b) noexcept {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

std::expected<GlyphCommand, GlyphCommand::Error> GlyphCommand::parse(std::vector<std::uint8_t> payload) noexcept {
    try {
        if (payload.size() == 1) payload.push_back(';');
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::InvalidFormat);
    }
    if (payload.empty() || payload[1] != ';') return std::unexpected(Error::InvalidFormat);
    GlyphCommand cmd;
    switch (payload[0]) {
    case 's': cmd.kind = GlyphCommandKind::support; return cmd;
    case 'q': cmd.kind = GlyphCommandKind::query; break;
    case 'c': cmd.kind = GlyphCommandKind::clear; break;
    case 'r': {
        cmd.kind = GlyphCommandKind::register_;
        const auto it = std::find(payload.rbegin(), payload.rend(), std::uint8_t(';'));
        const std::size_t last = std::size_t(payload.rend() - it) - 1;
        if (last < 2) return std::unexpected(Error::InvalidFormat);
        cmd.separator = last;
        break;
    }
    default: return std::unexpected(Error::InvalidFormat);
    }
    cmd.payload = std::move(payload);
    return cmd;
}

std::optional<std::string_view> GlyphCommand::option(std::string_view key) const noexcept {
    const std::size_t end = kind == GlyphCommandKind::register_ ? separator : payload.size();
    if (end <= 2) return std::nullopt;
    std::string_view opts = asText(std::span(payload).subspan(2, end - 2));
    std::optional<std::string_view> found;
    while (true) {
        const std::size_t semi = opts.find(';');
        const std::string_view item = opts.substr(0, semi);
        const std::size_t eq = item.find('=');
        if (eq != std::string_view::npos && item.substr(0, eq) == key) found = item.substr(eq + 1);
        if (semi == std::string_view::npos) break;
        opts.remove_prefix(semi + 1);
    }
    return found;
}

std::optional<std::uint32_t> GlyphCommand::codepoint() const noexcept {
    const auto v = option("cp");
    if (!v) return std::nullopt;
    return parseGlyphNumber(*v, 16, 0x1F'FFFF);
}

std::optional<std::uint32_t> parseGlyphNumber(std::string_view text, unsigned base, std::uint64_t max) noexcept {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '_' || text.back() == '_') return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c == '_') continue;
        unsigned d;
        if (c >= '0' && c <= '9') d = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
        else return std::nullopt;
        v = v * base + d;
        if (v > max) return std::nullopt;
    }
    if (negative && v != 0) return std::nullopt;
    return std::uint32_t(v);
}

bool glyphInNamespace(std::uint32_t cp) noexcept {
    return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0xF'0000 && cp <= 0xF'FFFD) || (cp >= 0x10'0000 && cp <= 0x10'FFFD);
}

std::string_view glyphReason(GlyphError e) noexcept {
    switch (e) {
    case GlyphError::OutOfNamespace: return "out_of_namespace";
    case GlyphError::PayloadTooLarge: return "payload_too_large";
    case GlyphError::CompositeUnsupported: return "composite_unsupported";
    case GlyphError::HintingUnsupported: return "hinting_unsupported";
    case GlyphError::OutOfMemory: return "out_of_memory";
    case GlyphError::MalformedPayload:
    case GlyphError::InvalidOptions:
    case GlyphError::UnsupportedFormat: return "malformed_payload";
    }
    return "malformed_payload";
}

const GlyphEntry* GlyphRegistry::find(std::uint32_t cp) const noexcept {
    for (const auto& [c, e] : entries_)
        if (c == cp) return &e;
    return nullptr;
}

bool GlyphRegistry::erase(std::uint32_t cp) noexcept {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == cp; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

void GlyphRegistry::insert(std::uint32_t cp, GlyphEntry entry) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == cp; });
    if (it != entries_.end()) {
        // Replaced in place and moved to the newest end: nothing allocates, so
        // the old registration is never lost to a failed append.
        it->second = std::move(entry);
        std::rotate(it, it + 1, entries_.end());
        return;
    }
    entries_.emplace_back(cp, std::move(entry));
    if (entries_.size() > kMaxEntries) entries_.erase(entries_.begin());
}

std::vector<std::uint32_t> GlyphRegistry::order() const {
    std::vector<std::uint32_t> out;
    for (const auto& [c, _] : entries_) out.push_back(c);
    return out;
}

std::optional<GlyphReply> executeGlyph(GlyphRegistry& registry, const GlyphCommand& cmd) noexcept {
    GlyphReply reply;
    reply.kind = cmd.kind;
    switch (cmd.kind) {
    case GlyphCommandKind::support: return reply;
    case GlyphCommandKind::query: {
        const auto cp = cmd.codepoint();
        if (!cp) return std::nullopt;
        reply.codepoint = *cp;
        reply.glossary = registry.find(*cp) != nullptr;
        return reply;
    }
    case GlyphCommandKind::register_: {
        const auto when = cmd.option("reply");
        const char mode = when && when->size() == 1 && (*when == "0" || *when == "2") ? (*when)[0] : '1';
        const auto result = registerGlyph(registry, cmd);
        if (result) {
            if (mode != '1') return std::nullopt;
            reply.codepoint = *result;
            return reply;
        }
        if (mode == '0') return std::nullopt;
        reply.codepoint = cmd.codepoint().value_or(0);
        reply.status = 1;
        reply.reason = glyphReason(result.error());
        return reply;
    }
    case GlyphCommandKind::clear: {
        const auto v = cmd.option("cp");
        if (!v) {
            registry.deinit();
            return reply;
        }
        const auto cp = parseGlyphNumber(*v, 16, 0x1F'FFFF);
        if (!cp || !glyphInNamespace(*cp)) {
            reply.status = 1;
            reply.reason = cp ? "out_of_namespace" : "malformed_payload";
            return reply;
        }
        registry.erase(*cp);
        return reply;
    }
    }
    return std::nullopt;
}

}  // namespace quorrel::kitty
