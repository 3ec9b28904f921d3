// Kitty graphics commands through the terminal stream: replies and storage.

#include <gtest/gtest.h>

#include "VtFixture.h"

namespace quorrel::testing {
namespace {

TEST(KittyGraphics, QueryAndTransmitReply) {
    Vt vt(10, 3);
    // The payload decodes to 4 bytes, which is one pixel of 4 bytes for s=1,v=1. The query gets
    // its OK as a transmission would, but must leave the store empty.
    vt.feed("\x1b_Ga=q,i=5,s=1,v=1;AAAAAA==\x1b\\");
    EXPECT_EQ(vt.take(), "\x1b_Gi=5;OK\x1b\\");
    EXPECT_TRUE(vt.t().screen().kitty_images.store.images().empty());

    vt.feed("\x1b_Gi=3,s=1,v=1;AAAAAA==\x1b\\");
    EXPECT_EQ(vt.take(), "\x1b_Gi=3;OK\x1b\\");
    // Without an a key the command transmits. The count is of decoded bytes, 1 x 1 x 4, not of the
    // base64 text.
    EXPECT_EQ(vt.t().screen().kitty_images.total_bytes, 4U);
    EXPECT_TRUE(vt.t().screen().kitty_images.dirty);

    // A broken image is answered and costs nothing else: text goes on.
    vt.feed("\x1b_Ga=t,i=4,f=100;iVBORw0KGgo=\x1b\\ok");
    EXPECT_EQ(vt.take(), "\x1b_Gi=4;EINVAL: invalid data\x1b\\");
    // The one image left is i=3 from above; the failed i=4 must not leave an entry behind.
    EXPECT_EQ(vt.t().screen().kitty_images.store.images().size(), 1U);
    EXPECT_EQ(vt.row(0), "ok");
}

TEST(KittyGraphics, ClearingTheHistoryTakesItsPlacements) {
    Vt vt(10, 3);
    vt.feed("\x1b_Ga=T,i=1,s=1,v=1,q=2;AAAAAA==\x1b\\");
    ASSERT_EQ(vt.t().screen().kitty_images.placementCount(), 1U);
    vt.feed("\r\n\r\n\r\n\r\n");  // the placement's row is history now
    ASSERT_EQ(vt.t().screen().kitty_images.placementCount(), 1U);
    // Home and ED 2 clear only the screen, while the placement sits in the history, so it is ED 3
    // that has to take it.
    vt.feed("\x1b[H\x1b[2J\x1b[3J");
    EXPECT_EQ(vt.t().screen().kitty_images.placementCount(), 0U) << "nothing comes back on the cleared screen";
    EXPECT_TRUE(vt.t().screen().kitty_images.dirty);
}

TEST(KittyGraphics, TransmitAndDisplayAnswersWithTheImageNumber) {
    Vt vt(10, 3);
    vt.feed("\x1b_Ga=T,I=7,s=1,v=1;AAAAAA==\x1b\\");
    EXPECT_EQ(vt.take(), "\x1b_Gi=1,I=7;OK\x1b\\");
    vt.feed("\x1b_Ga=t,I=8,s=1,v=1;AAAAAA==\x1b\\");
    EXPECT_EQ(vt.take(), "\x1b_Gi=2,I=8;OK\x1b\\");
}

TEST(KittyGraphics, OtherApcStringsAreConsumed) {
    Vt vt(10, 3);
    // Neither string starts with G. Only the letters after each terminator may print, so a leak of
    // the contents would show up in row 0.
    vt.feed("\x1b_hello\x1b\\a\x1b_25a1;xyz\x1b\\b");
    EXPECT_EQ(vt.take(), "");
    EXPECT_EQ(vt.row(0), "ab");
}

}  // namespace
}  // namespace quorrel::testing
