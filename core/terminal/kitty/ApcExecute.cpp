// Encoding APC replies.

#include "terminal/kitty/ApcExecute.h"

#include <cstdio>
#include <new>
#include <span>
#include <string>

namespace quorrel::kitty {

std::string_view encodeGraphicsReply(const std::optional<KittyGraphicsResponse>& resp, ApcReplyBuffer& out) noexcept {
    if (!resp) return {};
    const auto n = resp->encode(std::span(out.data(), out.size() - 1));
    if (!n || *n == 0) return {};
    out[*n] = '\0';
    return {out.data(), *n};
}

std::string_view encodeGlyphReply(const GlyphReply& reply, ApcReplyBuffer& out) noexcept try {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", reply.codepoint);
    std::string text = "\x1b_25a1;";
    switch (reply.kind) {
    case GlyphCommandKind::support: text += "s;fmt=glyf"; break;
    case GlyphCommandKind::query:
        text += std::string("q;cp=") + hex + ";status=" + (reply.glossary ? "glossary" : "");
        break;
    case GlyphCommandKind::register_:
        text += std::string("r;cp=") + hex + ";status=" + std::to_string(reply.status);
        break;
    case GlyphCommandKind::clear: text += "c;status=" + std::to_string(reply.status); break;
    }
    if (reply.kind != GlyphCommandKind::query && !reply.reason.empty())
        text += std::string(";reason=") + std::string(reply.reason);
    text += "\x1b\\";
    if (text.size() >= out.size()) return {};
    text.copy(out.data(), text.size());
    out[text.size()] = '\0';
    return {out.data(), text.size()};
} catch (const std::bad_alloc&) {
    return {};  // dropped, like a reply that does not fit
}

}  // namespace quorrel::kitty
