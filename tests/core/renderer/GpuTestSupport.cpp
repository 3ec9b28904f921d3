/*
 * Creates a backend for each GPU test, captures the frames it presents and compares their pixels.
 * Image preparation runs on the test's thread between draws, so a test decides when it happens.
 */
#include "core/renderer/GpuTestSupport.h"

#include <cstdlib>

namespace renderer_test {

void GpuTest::SetUp() {
    auto device = quorrel::GpuDevice::create();
    if (!device)
        GTEST_SKIP() << "no EGL/OpenGL 4.5 device (Mesa's surfaceless EGL platform is needed): " << device.error();
    backend = std::make_unique<quorrel::GpuBackend>(std::move(*device));
    backend->prepareImagesOnCaller();
}

quorrel::FrameRef GpuTest::drawOnce(quorrel::FrameInputs& inputs) {
    quorrel::FrameRef last;
    // The callback refers to the local variable, so it must be cleared before this function
    // returns.
    backend->present = [&](quorrel::FrameRef f) { last = std::move(f); };
    auto r = backend->draw(inputs, true);
    EXPECT_TRUE(r.has_value()) << (r ? "" : std::string(quorrel::errorName(r.error())));
    backend->present = nullptr;
    return last;
}

quorrel::FrameRef GpuTest::drawWithImagesUp(quorrel::FrameInputs& inputs) {
    quorrel::FrameRef last = drawOnce(inputs);
    // The limit of 64 redraws ends the loop even if work stays pending.
    for (int i = 0; i < 64 && (backend->imagePreparer().runPending() > 0 || backend->uploadsPending()); ++i)
        last = drawOnce(inputs);
    return last;
}

void GpuTest::expectPixel(const quorrel::Frame& frame, std::uint32_t x, std::uint32_t y, std::array<int, 4> rgba,
                          const std::string& what) {
    ASSERT_LT(x, frame.width);
    ASSERT_LT(y, frame.height);
    const std::uint8_t* p = frame.at(x, y);
    // Frame bytes lie in the order B, G, R, A, so red and blue are swapped to match the expected
    // value.
    const std::array<int, 4> got{p[2], p[1], p[0], p[3]};
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(got[i] - rgba[i]), 2) << what << " at (" << x << "," << y << "): got " << got[0] << ","
                                                 << got[1] << "," << got[2] << "," << got[3];
}

}  // namespace renderer_test
