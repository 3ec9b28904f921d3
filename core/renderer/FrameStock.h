#pragma once
// Frame buffers made ahead on a thread of their own: the first touch of a large frame's fresh
// memory costs more than a frame may, so the drawing thread takes buffers already touched.

#include <cstddef>
#include <memory>
#include <optional>

#include "renderer/FramePixels.h"

namespace quorrel {

class FrameStock {
public:
    FrameStock();
    // Lets the maker finish the buffer in hand alone; nothing waits for it.
    ~FrameStock();
    FrameStock(const FrameStock&) = delete;
    FrameStock& operator=(const FrameStock&) = delete;

    // Keeps `count` buffers of `bytes` ready (zeroed, every page touched); buffers of another
    // size are dropped.
    void keep(std::size_t bytes, std::size_t count);
    // A ready buffer of `bytes`; never waits.
    std::optional<FramePixels> take(std::size_t bytes);

    struct Shelf;

private:
    std::shared_ptr<Shelf> shelf_;
};

}  // namespace quorrel
