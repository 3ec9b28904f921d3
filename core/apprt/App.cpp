/*
 * Registers surfaces as plain pointers that are neither owned nor dereferenced here.
 */
#include "apprt/App.h"

#include <algorithm>

namespace quorrel::apprt {

void App::addSurface(AppSurface* surface) { surfaces_.push_back(surface); }

void App::removeSurface(AppSurface* surface) {
    auto it = std::find(surfaces_.begin(), surfaces_.end(), surface);
    if (it == surfaces_.end()) return;
    *it = surfaces_.back();
    surfaces_.pop_back();
    if (focused == surface) focused = nullptr;
}

bool App::hasSurface(const void* surface) const {
    // Compares addresses only, so a pointer to a surface already destroyed can be tested without
    // being read.
    return std::any_of(surfaces_.begin(), surfaces_.end(), [&](AppSurface* s) { return s == surface; });
}

}  // namespace quorrel::apprt
