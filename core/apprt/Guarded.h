#pragma once
// Runs the body of an exported function so that no exception reaches the host:
// an escaping one is logged under `what` and answered with `fallback`.

#include <new>
#include <string_view>

#include "os/Log.h"

namespace quorrel::apprt {

template <typename R, typename F>
R guarded(log::Scope scope, std::string_view what, R fallback, F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        log::emit(scope, log::Level::error, what, log::ErrorValue(std::string_view("OutOfMemory")));
    } catch (...) {
        log::emit(scope, log::Level::error, what, log::ErrorValue(std::string_view("Unexpected")));
    }
    return fallback;
}

template <typename F>
void guardedVoid(log::Scope scope, std::string_view what, F&& body) noexcept {
    guarded(scope, what, 0, [&] {
        body();
        return 0;
    });
}

}  // namespace quorrel::apprt
