// The terminal stream handler's answers to DECRQSS and XTGETTCAP.

#include <array>

#include "terminal/screen/DcsReplies.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

std::expected<void, Error> TerminalStreamHandler::dcsCommand(DcsCommand& command) noexcept {
    if (const auto* setting = std::get_if<DecrqssSetting>(&command)) {
        std::array<char, decrqss::replyCapacity> buf;
        const auto reply = decrqss::encodeResponse(*setting, *terminal, buf);
        if (!reply) return std::unexpected(reply.error());
        if (write) write(ctx, {reinterpret_cast<const std::uint8_t*>(reply->data()), reply->size()});
        return {};
    }
    // tmux control mode is the live session's business, not this handler's.
    if (std::holds_alternative<tmux::Notification>(command)) return {};
    auto& request = std::get<XtgettcapRequest>(command);
    if (!write) return {};
    std::array<char, xtgettcap::replyCapacity> buf;
    while (const auto name = request.next())
        if (const auto reply = xtgettcap::answer(*name, buf, terminal_name))
            write(ctx, {reinterpret_cast<const std::uint8_t*>(reply->data()), reply->size()});
    return {};
}

}  // namespace quorrel
