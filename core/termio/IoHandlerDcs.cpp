// The io session's answers to DECRQSS and XTGETTCAP: queued for the child,
// with TN answered from the capability table.

#include <array>

#include "terminal/screen/DcsReplies.h"
#include "termio/IoStreamHandler.h"

namespace quorrel {

std::expected<void, Error> IoStreamHandler::dcsCommand(DcsCommand& command) noexcept {
    if (const auto* setting = std::get_if<DecrqssSetting>(&command)) {
        std::array<char, decrqss::replyCapacity> buf;
        const auto bytes = decrqss::encodeResponse(*setting, *links.terminal, buf);
        if (!bytes) return std::unexpected(bytes.error());
        return reply(*bytes);
    }
    auto& request = std::get<XtgettcapRequest>(command);
    std::array<char, xtgettcap::replyCapacity> buf;
    while (const auto name = request.next())
        if (const auto bytes = xtgettcap::answer(*name, buf))
            if (auto r = reply(*bytes); !r) return r;
    return {};
}

}  // namespace quorrel
