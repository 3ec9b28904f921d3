/*
 * Turns action tags into their names and writes the shared warning for a failed action; the switch
 * cases come from the same list as the enum, so the two match.
 */
#include "terminal/parser/StreamAction.h"

namespace quorrel {

std::string_view tagName(StreamActionTag tag) noexcept {
    switch (tag) {
#define QUORREL_STREAM_ACTION_NAME(name) \
    case StreamActionTag::name: return #name;
        QUORREL_STREAM_ACTIONS(QUORREL_STREAM_ACTION_NAME)
#undef QUORREL_STREAM_ACTION_NAME
    }
    return "unknown";
}

void logActionFailure(log::Scope handlerScope, StreamActionTag tag, log::ErrorValue err) noexcept {
    log::emit(handlerScope, log::Level::warning, "error handling VT action action=", log::Tag{tagName(tag)},
              " err=", err);
}

}  // namespace quorrel
