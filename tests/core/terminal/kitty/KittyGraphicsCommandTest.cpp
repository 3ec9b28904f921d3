// Reading kitty graphics control data and encoding replies.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "terminal/kitty/KittyGraphicsCommand.h"

namespace quorrel::kitty {
namespace {

// Feeds control data one byte at a time through a KittyGraphicsCommandReader and checks the
// command or error that comes out, then encodes replies into a caller's buffer. parse takes the
// text that follows the G and returns the error of the first byte that feed rejects; finish runs
// once every byte was accepted, so a case's error may come from either call. Each parse builds a
// new reader, so nothing carries over between cases. The payload test drives a reader directly
// because it needs its own limit and slices.
std::expected<KittyGraphicsCommand, CommandError> parse(std::string_view afterG) {
    KittyGraphicsCommandReader reader;
    for (const char c : afterG) {
        if (auto r = reader.feed(static_cast<std::uint8_t>(c)); !r) return std::unexpected(r.error());
    }
    return reader.finish();
}

TEST(KittyGraphicsCommand, InvalidCommandsFail) {
    struct Case {
        std::string_view text;
        CommandError error;
    } cases[] = {
        {"", CommandError::InvalidFormat},           // G alone
        {"a=t,", CommandError::InvalidFormat},       // trailing comma
        {"a=t,i", CommandError::InvalidFormat},      // ends inside a key
        {"i=-1", CommandError::Overflow},            // negative unsigned
        {"i=4294967296", CommandError::Overflow},    // beyond 32 bits
        {"z=2147483648", CommandError::Overflow},    // beyond signed 32 bits
        {"i=1x", CommandError::InvalidCharacter},    //
        {"i=_1", CommandError::InvalidCharacter},    // leading underscore
        {"i=", CommandError::InvalidCharacter},      // empty value
        {"a=x", CommandError::InvalidFormat},        // unknown action
        {"a=300", CommandError::InvalidFormat},      //
        {"t=x", CommandError::InvalidFormat},        // unknown medium
        {"o=y", CommandError::InvalidFormat},        // unknown compression
        {"a=d,d=5", CommandError::InvalidFormat},    // unknown selector
        {"a=d,d=300", CommandError::InvalidFormat},  //
        {"i=1;@@@", CommandError::InvalidData},      // not base64
    };
    for (const auto& c : cases) {
        const auto cmd = parse(c.text);
        // Has to stop the test here: error() may not be called on a result that holds a command.
        ASSERT_FALSE(cmd.has_value()) << c.text;
        EXPECT_EQ(cmd.error(), c.error) << c.text;
    }
}

TEST(KittyGraphicsCommand, NoControlDataIsDefaultTransmission) {
    const auto cmd = parse(";AQID");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->action, KittyGraphicsAction::transmit);
    EXPECT_EQ(cmd->transmission.format, ImageFormat::rgba);
    EXPECT_EQ(cmd->transmission.medium, Medium::direct);
    // AQID is base64 for the bytes 1, 2, 3.
    EXPECT_EQ(cmd->data, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(KittyGraphicsCommand, ValuesAndDefaults) {
    // One non-digit character stands for its byte value, so i=A reads as 65. An underscore between
    // digits is dropped, an unknown format is flagged instead of failing the command, and q=7
    // comes back as 2.
    const auto cmd = parse("a=T,i=A,I=1_000,f=x,q=7,p=3,p=4,z=-5,H=-2,C=1,U=9,t=d,o=z,m=1");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->action, KittyGraphicsAction::transmit_and_display);
    EXPECT_EQ(cmd->transmission.image_id, 65U);
    EXPECT_EQ(cmd->transmission.image_number, 1000U);
    EXPECT_TRUE(cmd->transmission.format_unsupported);
    EXPECT_EQ(cmd->quiet, 2);
    EXPECT_EQ(cmd->display.placement_id, 4U);  // last one wins
    EXPECT_EQ(cmd->display.z, -5);
    EXPECT_EQ(cmd->display.horizontal_offset, -2);
    EXPECT_TRUE(cmd->display.cursor_stays);
    EXPECT_TRUE(cmd->display.virtual_);
    EXPECT_TRUE(cmd->transmission.compression);
    EXPECT_TRUE(cmd->transmission.more_chunks);
    EXPECT_TRUE(cmd->data.empty());
}

// Length is judged apart from range: the ten digits of 4294967296 fail with Overflow, while twelve
// digits give no error.
TEST(KittyGraphicsCommand, TooLongOrOddPairsAreSkipped) {
    // A 12-digit value skips its pair and every later one; the command still runs.
    auto cmd = parse("i=7,s=123456789012,v=3,p=2");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->transmission.image_id, 7U);
    EXPECT_EQ(cmd->transmission.width, 0U);
    EXPECT_EQ(cmd->transmission.height, 0U);
    EXPECT_EQ(cmd->transmission.placement_id, 0U);
    // A key of two bytes is skipped with its followers; a non-letter key alone.
    cmd = parse("i=3,1=5,p=2");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->transmission.image_id, 3U);
    EXPECT_EQ(cmd->transmission.placement_id, 2U);
    cmd = parse("i=3,ab=5,p=2");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->transmission.placement_id, 0U);
    // i=-0 is zero.
    cmd = parse("i=-0");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->transmission.image_id, 0U);
}

TEST(KittyGraphicsCommand, MediaSelectorsAndRecords) {
    auto cmd = parse("t=f,m=1");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->transmission.medium, Medium::file);
    // The same m=1 sets more_chunks with t=d; with a file medium it has no effect.
    EXPECT_FALSE(cmd->transmission.more_chunks);

    // The upper-case letter picks the same selector as the lower-case one and also sets
    // delete_data.
    cmd = parse("a=d,d=Z,z=-3");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->delete_.selector, DeleteSelector::z);
    EXPECT_TRUE(cmd->delete_.delete_data);
    EXPECT_EQ(cmd->delete_.z, -3);
    cmd = parse("a=d");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->delete_.selector, DeleteSelector::all);
    EXPECT_FALSE(cmd->delete_.delete_data);

    // An animation state out of range reads as 0 and the rest of the command still counts, unlike
    // d=5, which fails a delete.
    cmd = parse("a=a,s=5,i=2");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->animation.state, 0);
    EXPECT_EQ(cmd->animation.image_id, 2U);

    // The action decides what a key means: C, which keeps the cursor in place for a display, sets
    // replace here, and a value above 1 counts as set.
    cmd = parse("a=c,c=1,r=2,w=3,X=4,C=5");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->compose.destination_frame, 1U);
    EXPECT_EQ(cmd->compose.source_frame, 2U);
    EXPECT_EQ(cmd->compose.width, 3U);
    EXPECT_EQ(cmd->compose.source_x, 4U);
    EXPECT_TRUE(cmd->compose.replace);
}

TEST(KittyGraphicsCommand, PayloadLimit) {
    // The first slice, a ';' and four payload characters, fits a limit of 4. The reader keeps its
    // count between slices, so one more character fails at once, before finish.
    KittyGraphicsCommandReader reader(4);
    const std::string text = ";AAAA";
    ASSERT_TRUE(reader.feedSlice({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    const std::uint8_t more = 'A';
    const auto r = reader.feedSlice({&more, 1});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), CommandError::OutOfMemory);
}

TEST(KittyGraphicsResponse, Encodes) {
    struct Case {
        KittyGraphicsResponse response;
        std::string_view expected;
    } cases[] = {
        {{"OK", 31, 0, 2, 0}, "\x1b_Gi=31,p=2;OK\x1b\\"},
        {{"OK", 0, 3, 0, 0}, "\x1b_GI=3;OK\x1b\\"},
        {{"OK", 1, 2, 3, 4}, "\x1b_Gi=1,I=2,p=3,r=4;OK\x1b\\"},
        {{"OK", 0, 0, 5, 0}, ""},  // no ids: no reply
    };
    for (const auto& c : cases) {
        char buf[1024];
        const auto n = c.response.encode(buf);
        ASSERT_TRUE(n);
        // The view is cut to the returned length, so the check needs no terminator in buf.
        EXPECT_EQ(std::string_view(buf, *n), c.expected);
    }
    // This reply takes 12 bytes: 3 to open, 4 for i=31, 1 for the ';', 2 for OK and 2 to close.
    // With room for 8, encode reports failure.
    char tiny[8];
    EXPECT_FALSE((KittyGraphicsResponse{"OK", 31, 0, 0, 0}.encode(tiny)));
}

}  // namespace
}  // namespace quorrel::kitty
