#pragma once
// A GPU backend on a headless EGL context for tests, preparing images on the test's thread
// when asked. Without a usable EGL
// display (no Mesa drivers) the GPU tests are skipped with a message.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "renderer/GpuBackend.h"

namespace renderer_test {

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override { backend.reset(); }

    // Draws synchronously and returns the presented frame.
    quorrel::FrameRef drawOnce(quorrel::FrameInputs& inputs);
    // The same, drawn again until the images staged are prepared (on this thread) and up.
    quorrel::FrameRef drawWithImagesUp(quorrel::FrameInputs& inputs);
    // Compares a pixel (given as R, G, B, A) with a tolerance of 2 per channel.
    static void expectPixel(const quorrel::Frame& frame, std::uint32_t x, std::uint32_t y, std::array<int, 4> rgba,
                            const std::string& what);

    std::unique_ptr<quorrel::GpuBackend> backend;
};

}  // namespace renderer_test
