#pragma once
// Frame buffers made ahead on a thread of their own: the first touch of a large frame's fresh
// memory costs more than a frame may, so the drawing thread takes buffers already touched.

#include <cstddef>
#include <memory>
#include <optional>
#include <thread>

#include "renderer/FramePixels.h"

namespace quorrel {

class FrameStock {
public:
    FrameStock();
    // Stops the maker within a megabyte of the buffer in hand and joins it: no thread of the
    // stock outlives it.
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
    std::thread maker_;
};

}  // namespace quorrel
