// Kitty drag and drop (OSC 72): queries, refusals and drop-data requests.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "VtFixture.h"

namespace quorrel::testing {
namespace {

TEST(KittyDragDrop, Replies) {
    const struct {
        std::string seq, reply;
    } cases[] = {
        {"\x1b]72;t=q:i=7\x07", "\x1b]72;t=q:i=7\x07"},
        {"\x1b]72;t=q\x1b\\", "\x1b]72;t=q\x1b\\"},
        {"\x1b]72;t=p:i=3\x07", "\x1b]72;t=E:i=3:m=0;EPERM:drag out is not supported by this terminal\x07"},
        {"\x1b]72;t=P\x07", "\x1b]72;t=E:m=0;EPERM:drag out is not supported by this terminal\x07"},
        {"\x1b]72;t=o:x=0\x07", "\x1b]72;t=E:m=0;EPERM:drag out is not supported by this terminal\x07"},
        {"\x1b]72;t=o:x=5\x07", ""},
        {"\x1b]72;t=r:x=1\x07", "\x1b]72;t=R:x=1:m=0;ENOENT:no drop data available\x07"},
        {"\x1b]72;t=r:x=2:y=-4\x07", "\x1b]72;t=R:x=2:y=-4:m=0;EINVAL:remote drop data is not supported\x07"},
        {"\x1b]72;t=r:x=2:y=3:Y=9\x07", "\x1b]72;t=R:x=2:Y=9:m=0;EINVAL:remote drop data is not supported\x07"},
        {"\x1b]72;t=r:x=-1:y=4294967295\x07", "\x1b]72;t=R:x=-1:y=-1:m=0;EINVAL:remote drop data is not supported\x07"},
        // Ignored metadata: unknown key, junk after digits, 11 digits, empty value, no type.
        {"\x1b]72;t=q:z=1\x07", ""},
        {"\x1b]72;t=q:i=7a\x07", ""},
        {"\x1b]72;t=q:i=12345678901\x07", ""},
        {"\x1b]72;t=q:i=4294967296\x07", ""},
        {"\x1b]72;t=\x07", ""},
        {"\x1b]72;t=q:\x07", ""},
        {"\x1b]72;i=1\x07", ""},
        {"\x1b]72;t=x\x07", ""},
        {"\x1b]72;t=E\x07", ""},
    };
    for (const auto& c : cases) {
        Vt vt(10, 3);
        vt.feed(c.seq);
        EXPECT_EQ(vt.take(), c.reply) << c.seq;
    }
}

TEST(KittyDragDrop, DropDataRequests) {
    Vt vt(10, 3);
    static std::vector<int> events;
    events.clear();
    vt.stream.handler.drag_drop = [](void*, std::uint8_t e) { events.push_back(e); };
    vt.t().kitty_drag_drop = std::make_unique<KittyDragDropState>();
    auto& items = vt.t().kitty_drag_drop->drop_items;
    items.push_back({"text/plain", "hi"});
    items.push_back({"text/uri-list", ""});
    items.push_back({"image/png", std::string(3073, 'z')});

    vt.feed("\x1b]72;t=r:x=1\x07");
    EXPECT_EQ(vt.take(), "\x1b]72;t=r:x=1:m=0;aGk=\x07\x1b]72;t=r:x=1\x07");
    vt.feed("\x1b]72;t=r:x=2\x1b\\");
    EXPECT_EQ(vt.take(), "\x1b]72;t=r:x=2\x1b\\") << "empty data: only the closing reply";
    vt.feed("\x1b]72;t=r:x=3\x07");
    const std::string out = vt.take();
    EXPECT_EQ(out.substr(0, 17), "\x1b]72;t=r:x=3:m=1;");
    EXPECT_EQ(out.find(":m=0;eg==\x07"), 17 + 4096 + 1 + 12) << "3,072 bytes per piece";
    vt.feed("\x1b]72;t=r:x=4\x07");
    EXPECT_EQ(vt.take(), "\x1b]72;t=R:x=4:m=0;ENOENT:drop data request index out of bounds\x07");

    vt.feed("\x1b]72;t=r\x07");
    EXPECT_TRUE(items.empty()) << "x = 0 releases the drop";
    EXPECT_TRUE(events.empty());
    vt.feed("\x1b]72;t=A\x07\x1b]72;t=A\x07");
    EXPECT_EQ(vt.t().kitty_drag_drop, nullptr);
    EXPECT_EQ(events, std::vector<int>{0});
}

TEST(KittyDragDrop, CollectsDataAndMimeLists) {
    Vt vt(10, 3);
    static std::vector<int> dndEvents;
    dndEvents.clear();
    vt.stream.handler.drag_drop = [](void*, std::uint8_t e) { dndEvents.push_back(e); };

    vt.feed("\x1b]72;t=m;text/plain\x07");  // no state yet: ignored
    vt.feed("\x1b]72;t=a:x=1;zzz\x07");     // x=1: ignored
    EXPECT_EQ(vt.t().kitty_drag_drop, nullptr);

    // Data in two chunks: the second chunk's own keys do not count.
    vt.feed("\x1b]72;t=a:i=5:m=1;abc\x07");
    vt.feed("\x1b]72;t=q:i=9:m=0;def\x07");
    ASSERT_NE(vt.t().kitty_drag_drop, nullptr);
    KittyDragDropState& s = *vt.t().kitty_drag_drop;
    EXPECT_EQ(s.client_data, "abcdef");
    EXPECT_EQ(vt.take(), "");
    EXPECT_EQ(dndEvents, std::vector<int>{0});

    // A MIME list in two chunks becomes one NUL-separated list and event 1.
    vt.feed("\x1b]72;t=m:o=2:m=1;text/plain te\x07");
    vt.feed("\x1b]72;t=a:m=0;xt/uri-list\x07");
    EXPECT_EQ(s.client_mime_list, std::string("text/plain\0text/uri-list\0", 25));
    EXPECT_EQ(s.operation, 2);
    EXPECT_EQ(s.client_data, "abcdef");  // the second chunk was a MIME list chunk
    EXPECT_EQ(dndEvents, (std::vector<int>{0, 1}));

    // A new "a" without continuation replaces the data; over-long data is dropped.
    vt.feed("\x1b]72;t=a:i=6;xyz\x07");
    EXPECT_EQ(s.client_data, "xyz");
    // Requests answer with the number of the program's last data.
    vt.feed("\x1b]72;t=r:x=1\x07");
    EXPECT_EQ(vt.take(), "\x1b]72;t=R:x=1:i=6:m=0;ENOENT:no drop data available\x07");
    vt.feed("\x1b]72;t=a;" + std::string(1'048'577, 'q') + "\x07");
    EXPECT_EQ(s.client_data, "");  // emptied first, then the chunk is dropped

    // r with x=0 ends a pending drop: event 2 + the operation class of o.
    for (const auto& [o, event] : {std::pair{"", 2}, std::pair{":o=1", 3}, std::pair{":o=2", 4}}) {
        s.drop_pending = true;
        s.drop_items.push_back({"text/plain", "hi"});
        vt.feed(std::string("\x1b]72;t=r") + o + "\x07");
        EXPECT_TRUE(s.drop_items.empty());
        EXPECT_FALSE(s.drop_pending);
        EXPECT_EQ(dndEvents.back(), event) << o;
    }
    EXPECT_TRUE(s.client_mime_list.empty());
    EXPECT_EQ(s.client_data, "");
    const std::size_t count = dndEvents.size();
    vt.feed("\x1b]72;t=r\x07");  // nothing pending: no event
    EXPECT_EQ(dndEvents.size(), count);

    // A full reset forgets a half-sent chunked command.
    vt.feed("\x1b]72;t=a:m=1;abc\x07");
    vt.feed(
        "\x1b"
        "c");
    vt.feed("\x1b]72;t=q\x07");
    EXPECT_EQ(vt.take(), "\x1b]72;t=q\x07");
}

}  // namespace
}  // namespace quorrel::testing
