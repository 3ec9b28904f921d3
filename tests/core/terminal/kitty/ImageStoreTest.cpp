// Executing kitty graphics commands against one screen's image store.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/kitty/ImageStore.h"

namespace quorrel::kitty {
namespace {

std::string base64(const std::vector<std::uint8_t>& in) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (i + 1 < in.size() ? in[i + 1] << 8 : 0) |
                                (i + 2 < in.size() ? in[i + 2] : 0);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? kAlphabet[n & 63] : '=';
    }
    return out;
}

KittyGraphicsCommand command(std::string_view control, const std::vector<std::uint8_t>& data = {}) {
    KittyGraphicsCommandReader reader;
    std::string text(control);
    if (!data.empty()) text += ";" + base64(data);
    EXPECT_TRUE(reader.feedSlice({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
    auto cmd = reader.finish();
    EXPECT_TRUE(cmd) << control;
    return std::move(*cmd);
}

// The encoded reply, "" when there is none.
std::string exec(ImageStore& store, std::string_view control, const std::vector<std::uint8_t>& data = {}) {
    const auto resp = store.execute(command(control, data));
    if (!resp) return "";
    char buf[1024];
    const auto n = resp->encode(buf);
    return n ? std::string(buf, *n) : "<too long>";
}

const std::vector<std::uint8_t> kPixel(4, 0xAB);  // one rgba pixel

TEST(ImageStore, RepliesAndQuietLevels) {
    ImageStore s;
    struct Case {
        std::string_view control;
        std::string_view reply;
    } cases[] = {
        {"a=t,i=1,I=2", "\x1b_Gi=1,I=2;EINVAL: image ID and number are mutually exclusive\x1b\\"},
        {"a=t,i=1,I=2,q=1", "\x1b_Gi=1,I=2;EINVAL: image ID and number are mutually exclusive\x1b\\"},
        {"a=t,i=1,I=2,q=2", ""},
        {"a=d,d=a,i=1,I=2", "\x1b_Gi=1,I=2;EINVAL: image ID and number are mutually exclusive\x1b\\"},
        {"a=d", ""},
        {"a=q", ""},  // no id: logged, not written
        {"a=q,i=5,s=1,v=1,t=f", "\x1b_Gi=5;EINVAL: unsupported medium\x1b\\"},
        {"a=q,i=5,s=1,v=1,f=7", "\x1b_Gi=5;EINVAL: unsupported format\x1b\\"},
        {"a=q,i=5,s=2,v=1", "\x1b_Gi=5;EINVAL: invalid data\x1b\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(exec(s, c.control, kPixel), c.reply) << c.control;

    EXPECT_EQ(exec(s, "a=q,i=5,f=32,s=1,v=1", kPixel), "\x1b_Gi=5;OK\x1b\\");
    EXPECT_TRUE(s.images().empty());  // a query stores nothing
    EXPECT_EQ(exec(s, "a=t,i=3,s=1,v=1,p=2", kPixel), "\x1b_Gi=3,p=2;OK\x1b\\");
    EXPECT_EQ(exec(s, "a=t,i=4,s=1,v=1,q=1", kPixel), "");
    EXPECT_EQ(s.images().size(), 2U);
    EXPECT_EQ(s.totalBytes(), 8U);
}

TEST(ImageStore, LimitZeroSwitchesTheProtocolOff) {
    ImageStore s;
    EXPECT_EQ(exec(s, "a=t,s=1,v=1", kPixel), "");
    s.setLimit(0);
    EXPECT_TRUE(s.images().empty());
    EXPECT_EQ(exec(s, "a=q,i=1,s=1,v=1", kPixel), "");
    s.setLimit(100);
    EXPECT_TRUE(s.images().empty());
    EXPECT_EQ(exec(s, "a=t,s=1,v=1", kPixel), "");
    EXPECT_EQ(s.images().begin()->first, ImageStore::kFirstImplicitId);  // ids start over
}

TEST(ImageStore, ChunkedTransmission) {
    ImageStore s;
    const std::vector<std::uint8_t> half(8, 1);
    EXPECT_EQ(exec(s, "a=t,I=9,s=2,v=2,m=1", half), "");
    EXPECT_TRUE(s.loading());
    EXPECT_EQ(exec(s, "m=0", half), "\x1b_Gi=1,I=9;OK\x1b\\");
    EXPECT_EQ(s.imageByIdOrNumber(0, 9)->data.size(), 16U);

    // Quiet level of the first chunk holds for the later ones.
    EXPECT_EQ(exec(s, "a=t,i=5,s=2,v=2,m=1,q=2", half), "");
    EXPECT_EQ(exec(s, "m=0", half), "");
    EXPECT_TRUE(s.images().contains(5));

    // A delete aborts the transmission; the next chunk starts a new one.
    EXPECT_EQ(exec(s, "a=t,i=6,s=2,v=2,m=1", half), "");
    EXPECT_EQ(exec(s, "a=d"), "");
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(exec(s, "i=7,s=2,v=2,m=0", half), "\x1b_Gi=7;EINVAL: invalid data\x1b\\");
    EXPECT_FALSE(s.images().contains(6));

    // A broken final chunk is answered with the ids of the first.
    EXPECT_EQ(exec(s, "a=t,i=8,s=4,v=4,m=1", half), "");
    EXPECT_EQ(exec(s, "m=0", half), "\x1b_Gi=8;EINVAL: invalid data\x1b\\");
    EXPECT_FALSE(s.loading());
}

TEST(ImageStore, IdsAndNumbers) {
    ImageStore s;
    EXPECT_EQ(exec(s, "s=1,v=1", kPixel), "");
    EXPECT_EQ(exec(s, "s=1,v=1", kPixel), "");
    EXPECT_TRUE(s.images().contains(2'147'483'647U));
    EXPECT_TRUE(s.images().contains(2'147'483'648U));
    EXPECT_EQ(exec(s, "I=5,s=1,v=1", kPixel), "\x1b_Gi=1,I=5;OK\x1b\\");
    EXPECT_EQ(exec(s, "I=5,s=1,v=1", kPixel), "\x1b_Gi=2,I=5;OK\x1b\\");
    EXPECT_EQ(s.imageByIdOrNumber(0, 5)->image_id, 2U);  // the newest of that number
    exec(s, "a=d,d=N,I=5");
    EXPECT_EQ(s.imageByIdOrNumber(0, 5)->image_id, 1U);
    exec(s, "a=d,d=i,i=1");  // placements only: the image stays
    EXPECT_TRUE(s.images().contains(1));
    exec(s, "a=d,d=I,i=1");
    EXPECT_FALSE(s.images().contains(1));
    // d=A removes visible placements only: images never placed stay.
    exec(s, "a=d,d=A");
    EXPECT_EQ(s.images().size(), 2U);
    EXPECT_EQ(s.totalBytes(), 8U);
}

TEST(ImageStore, EvictionAtTheLimit) {
    ImageStore s;
    s.setLimit(12);
    const std::vector<std::uint8_t> twoPixels(8, 1);
    exec(s, "i=1,s=1,v=1", kPixel);
    exec(s, "i=2,s=1,v=1,N=1", kPixel);  // marked: evicted before older unmarked ones
    exec(s, "i=3,s=1,v=1", kPixel);
    exec(s, "i=4,s=1,v=1", kPixel);
    EXPECT_FALSE(s.images().contains(2));
    EXPECT_EQ(s.totalBytes(), 12U);
    exec(s, "i=5,s=2,v=1", twoPixels);
    EXPECT_FALSE(s.images().contains(1));  // then the oldest
    EXPECT_FALSE(s.images().contains(3));
    EXPECT_EQ(s.totalBytes(), 12U);
    // Replacing an image counts its old bytes as freed.
    exec(s, "i=5,s=2,v=1", twoPixels);
    EXPECT_TRUE(s.images().contains(4));
    // Larger than the whole limit: refused, nothing lost.
    EXPECT_EQ(exec(s, "i=9,s=4,v=1", std::vector<std::uint8_t>(16, 1)), "\x1b_Gi=9;ENOMEM: out of memory\x1b\\");
    EXPECT_EQ(s.images().size(), 2U);
    // Lowering the limit evicts; the new limit holds.
    s.setLimit(8);
    EXPECT_EQ(s.totalBytes(), 8U);
    EXPECT_EQ(s.limit(), 8U);
}

}  // namespace
}  // namespace quorrel::kitty
