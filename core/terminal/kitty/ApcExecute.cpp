// Running finished APC strings.

#include "terminal/kitty/ApcExecute.h"

#include <span>

namespace quorrel::kitty {

std::string_view executeApc(ApcCommand& command, ImageStore& store, ApcReplyBuffer& out) noexcept {
    auto* graphics = std::get_if<KittyGraphicsCommand>(&command);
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
