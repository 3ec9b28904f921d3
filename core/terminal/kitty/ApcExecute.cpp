// Running finished APC strings.

#include "terminal/kitty/ApcExecute.h"

#include <span>

namespace quorrel::kitty {

std::string_view finishApc(ApcHandler& apc, ImageStore& store, ApcReplyBuffer& out) noexcept {
    auto cmd = apc.end();
    if (!cmd) return {};
    auto* graphics = std::get_if<KittyGraphicsCommand>(&*cmd);
    if (!graphics) return {};
    const auto resp = store.execute(*graphics);
    if (!resp) return {};
    // A reply that does not fit is dropped, never cut.
    const auto n = resp->encode(std::span(out.data(), out.size() - 1));
    if (!n || *n == 0) return {};
    out[*n] = '\0';
    return {out.data(), *n};
}

}  // namespace quorrel::kitty
