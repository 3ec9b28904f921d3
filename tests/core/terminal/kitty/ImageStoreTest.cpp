// Executing kitty graphics commands against one screen's image store.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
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
std::string encoded(const std::optional<KittyGraphicsResponse>& resp) {
    if (!resp) return "";
    char buf[1024];
    const auto n = resp->encode(buf);
    return n ? std::string(buf, *n) : "<too long>";
}

std::string exec(ImageStore& store, std::string_view control, const std::vector<std::uint8_t>& data = {}) {
    return encoded(store.execute(command(control, data)));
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

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& in) {
    uLongf size = compressBound(uLong(in.size()));
    std::vector<std::uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, in.data(), uLong(in.size())), Z_OK);
    out.resize(size);
    return out;
}

// Images to inflate or decode can be left as jobs to run elsewhere; once run
// and handed back, the command ends as it would have at once.
TEST(ImageStore, AnImageLeftAsAJobEndsAsItWouldAtOnce) {
    const auto packed = deflated(std::vector<std::uint8_t>(16, 7));  // 2x2 rgba
    const std::vector<std::uint8_t> junk(12, 0x55);
    struct Case {
        std::string_view control;
        std::vector<std::uint8_t> data;
        std::string_view reply;
    } cases[] = {
        {"a=t,i=1,s=2,v=2,o=z", packed, "\x1b_Gi=1;OK\x1b\\"},
        {"a=t,I=4,s=2,v=2,o=z,p=3", packed, "\x1b_Gi=1,I=4,p=3;OK\x1b\\"},
        {"a=t,i=1,s=2,v=2,o=z,q=1", packed, ""},
        {"a=t,s=2,v=2,o=z", packed, ""},  // implicit id: never answered
        {"a=t,i=1,s=2,v=2,o=z", junk, "\x1b_Gi=1;EINVAL: decompression failed\x1b\\"},
        {"a=t,i=1,s=3,v=2,o=z", packed, "\x1b_Gi=1;EINVAL: invalid data\x1b\\"},
        {"a=t,i=1,s=3,v=2,o=z,q=2", packed, ""},
        {"a=t,i=1,f=100", junk, "\x1b_Gi=1;EINVAL: invalid data\x1b\\"},
        {"a=q,i=5,s=2,v=2,o=z", packed, "\x1b_Gi=5;OK\x1b\\"},
        {"a=q,i=5,s=2,v=2,o=z", junk, "\x1b_Gi=5;EINVAL: decompression failed\x1b\\"},
    };
    for (const auto& c : cases) {
        ImageStore atOnce, later;
        EXPECT_EQ(exec(atOnce, c.control, c.data), c.reply) << c.control;
        std::optional<ImageJob> job;
        EXPECT_FALSE(later.execute(command(c.control, c.data), {}, nullptr, &job)) << c.control;
        ASSERT_TRUE(job) << c.control;
        // An image of a told size is stored ahead of its pixels.
        for (const auto& [id, image] : later.images()) EXPECT_TRUE(image.data.empty()) << c.control;
        job->run();
        EXPECT_EQ(encoded(later.finish(*job, {}, nullptr)), c.reply) << c.control;
        EXPECT_EQ(later.images().size(), atOnce.images().size()) << c.control;
        EXPECT_EQ(later.totalBytes(), atOnce.totalBytes()) << c.control;
    }

    // Room is made before a job decodes, as storing it would make it: the
    // images it pushes out are gone before its pixels are there. A
    // transmission that then fails has still made its room, at once as well.
    for (const auto& data : {packed, junk}) {
        ImageStore atOnce, later;
        for (ImageStore* st : {&atOnce, &later}) {
            st->setLimit(40);
            for (const char* control : {"a=t,i=1,s=2,v=2", "a=t,i=2,s=2,v=2"})
                (void)st->execute(command(control, std::vector<std::uint8_t>(16, 3)));
        }
        (void)atOnce.execute(command("a=t,i=3,s=2,v=2,o=z,q=2", data));
        std::optional<ImageJob> job;
        (void)later.execute(command("a=t,i=3,s=2,v=2,o=z,q=2", data), {}, nullptr, &job);
        ASSERT_TRUE(job);
        EXPECT_FALSE(later.images().contains(1)) << "evicted only once the image was decoded";
        EXPECT_TRUE(later.images().contains(2));
        job->run();
        (void)later.finish(*job, {}, nullptr);
        EXPECT_EQ(later.totalBytes(), atOnce.totalBytes());
        for (const std::uint32_t id : {1u, 2u, 3u})
            EXPECT_EQ(later.images().contains(id), atOnce.images().contains(id));
    }

    // A chunked transmission leaves its job at the last chunk.
    ImageStore s;
    std::optional<ImageJob> job;
    const std::size_t cut = packed.size() / 2;
    EXPECT_FALSE(
        s.execute(command("a=t,i=2,s=2,v=2,o=z,m=1", {packed.begin(), packed.begin() + cut}), {}, nullptr, &job));
    EXPECT_FALSE(job);
    EXPECT_FALSE(s.execute(command("m=0", {packed.begin() + cut, packed.end()}), {}, nullptr, &job));
    ASSERT_TRUE(job);
    job->run();
    EXPECT_TRUE(s.finish(*job, {}, nullptr));
    EXPECT_EQ(s.images().at(2).data.size(), 16U);
    job.reset();

    // The image a job replaces leaves with the job, to be freed where it runs.
    EXPECT_FALSE(s.execute(command("a=t,i=2,s=2,v=2,o=z", packed), {}, nullptr, &job));
    ASSERT_TRUE(job);
    EXPECT_TRUE(s.images().at(2).data.empty());  // the new one, awaiting its pixels
    ASSERT_EQ(job->released.size(), 1U);
    EXPECT_EQ(job->released[0].data.size(), 16U);
    job->run();
    EXPECT_TRUE(s.finish(*job, {}, nullptr));
    EXPECT_EQ(s.totalBytes(), 16U);
    job.reset();

    // Light work is done at once; a store switched off meanwhile drops the job unanswered.
    EXPECT_EQ(s.execute(command("a=t,i=3,s=1,v=1", kPixel), {}, nullptr, &job)->message, "OK");
    EXPECT_FALSE(job);
    EXPECT_FALSE(s.execute(command("a=t,i=4,s=2,v=2,o=z", packed), {}, nullptr, &job));
    ASSERT_TRUE(job);
    job->run();
    s.setLimit(0);
    EXPECT_FALSE(s.finish(*job, {}, nullptr));
    EXPECT_TRUE(s.images().empty());
}

// A frame to inflate or decode is left as a job too, and painted in once
// handed back, as it would have been at once: a new frame, or one painted
// over a stored frame or on a copy of one, which the job reads shared.
// An image of a told size is stored at the command, counted at that size,
// and takes its job's pixels only while it is still the image the job made.
TEST(ImageStore, AnImageStoredAheadTakesOnlyItsOwnJobsPixels) {
    const auto packed = deflated(std::vector<std::uint8_t>(16, 7));  // 2x2 rgba
    ImageStore s;
    s.setLimit(40);
    for (const char* control : {"a=t,i=1,s=2,v=2", "a=t,i=2,s=2,v=2"})
        (void)s.execute(command(control, std::vector<std::uint8_t>(16, 3)));
    std::optional<ImageJob> job;
    (void)s.execute(command("a=t,i=3,s=2,v=2,o=z", packed), {}, nullptr, &job);
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->ahead);
    EXPECT_FALSE(s.images().contains(1));  // evicted for it at the command
    EXPECT_EQ(s.totalBytes(), 32U);
    job->run();
    EXPECT_EQ(encoded(s.finish(*job, {}, nullptr)), "\x1b_Gi=3;OK\x1b\\");
    EXPECT_EQ(s.images().at(3).data, std::vector<std::uint8_t>(16, 7));
    EXPECT_EQ(s.totalBytes(), 32U);

    // Replaced while its job ran: the job's pixels are dropped, its reply stands.
    job.reset();
    (void)s.execute(command("a=t,i=4,s=2,v=2,o=z", packed), {}, nullptr, &job);
    ASSERT_TRUE(job);
    (void)s.execute(command("a=t,i=4,s=2,v=2", std::vector<std::uint8_t>(16, 9)));
    job->run();
    EXPECT_EQ(encoded(s.finish(*job, {}, nullptr)), "\x1b_Gi=4;OK\x1b\\");
    EXPECT_EQ(s.images().at(4).data, std::vector<std::uint8_t>(16, 9));
    EXPECT_EQ(s.totalBytes(), 32U);
}

TEST(ImageStore, AFrameLeftAsAJobEndsAsItWouldAtOnce) {
    const std::vector<std::uint8_t> base(16, 0x40);                                  // 2x2 rgba
    const std::vector<std::uint8_t> second = {9, 80, 160, 0x90, 200, 7,  7,  0xFF,   // frame 2
                                              1, 2,  3,   0x00, 50,  60, 70, 0x30};  // of the image
    const auto translucent = deflated({0x10, 0x20, 0xF0, 0x80});                     // one pixel
    struct Case {
        std::string_view control;
        std::vector<std::uint8_t> data;
        std::string_view reply;
    } cases[] = {
        {"a=f,i=1,s=2,v=2,o=z", deflated(std::vector<std::uint8_t>(16, 0x99)), "\x1b_Gi=1;OK\x1b\\"},
        {"a=f,i=1,r=1,s=1,v=1,x=1,o=z", deflated(std::vector<std::uint8_t>(4, 0x80)), "\x1b_Gi=1,r=1;OK\x1b\\"},
        {"a=f,i=1,f=24,s=2,v=2,o=z", deflated(std::vector<std::uint8_t>(12, 0x11)), "\x1b_Gi=1;OK\x1b\\"},
        {"a=f,i=1,s=2,v=2,o=z", std::vector<std::uint8_t>(12, 0x55), "\x1b_Gi=1;EINVAL: decompression failed\x1b\\"},
        {"a=f,i=1,s=3,v=3,o=z", deflated(std::vector<std::uint8_t>(36, 1)),
         "\x1b_Gi=1;EINVAL: frame dimensions exceed image\x1b\\"},
        {"a=f,i=1,c=5,s=2,v=2,o=z", deflated(std::vector<std::uint8_t>(16, 1)),
         "\x1b_Gi=1;EINVAL: base frame not found\x1b\\"},
        {"a=f,i=1,r=2,s=1,v=1,y=1,o=z", translucent, "\x1b_Gi=1,r=2;OK\x1b\\"},
        {"a=f,i=1,r=2,X=1,z=90,s=1,v=1,x=1,o=z", translucent, "\x1b_Gi=1,r=2;OK\x1b\\"},
        {"a=f,i=1,c=2,s=1,v=1,x=1,y=1,o=z", translucent, "\x1b_Gi=1;OK\x1b\\"},
        {"a=f,i=1,c=1,Y=4278190335,s=1,v=1,o=z", translucent, "\x1b_Gi=1;OK\x1b\\"},
        {"a=f,i=1,r=3,c=2,s=1,v=1,o=z", translucent, "\x1b_Gi=1,r=3;OK\x1b\\"},  // a new frame 3
        {"a=f,i=1,r=2,s=2,v=1,x=1,o=z", deflated(std::vector<std::uint8_t>(8, 0x60)), "\x1b_Gi=1,r=2;OK\x1b\\"},
    };
    for (const auto& c : cases) {
        ImageStore atOnce, later;
        for (ImageStore* s : {&atOnce, &later}) {
            exec(*s, "a=t,i=1,s=2,v=2,q=2", base);
            exec(*s, "a=f,i=1,s=2,v=2,q=2", second);
        }
        EXPECT_EQ(exec(atOnce, c.control, c.data), c.reply) << c.control;
        std::optional<ImageJob> job;
        EXPECT_FALSE(later.execute(command(c.control, c.data), {}, nullptr, &job)) << c.control;
        ASSERT_TRUE(job) << c.control;
        job->run();
        // Every frame the store takes was painted by the job, without the lock.
        EXPECT_EQ(job->canvas.size(), c.reply.find("OK") != std::string_view::npos ? 16U : 0U) << c.control;
        EXPECT_EQ(encoded(later.finish(*job, {}, nullptr)), c.reply) << c.control;
        const KittyImage& want = atOnce.images().at(1);
        const KittyImage& got = later.images().at(1);
        EXPECT_EQ(got.data, want.data) << c.control;
        ASSERT_EQ(got.animation.has_value(), want.animation.has_value()) << c.control;
        if (want.animation) {
            ASSERT_EQ(got.animation->frames.size(), want.animation->frames.size()) << c.control;
            for (std::size_t i = 0; i < want.animation->frames.size(); ++i)
                EXPECT_EQ(got.animation->frames[i].data, want.animation->frames[i].data) << c.control;
        }
        EXPECT_EQ(later.totalBytes(), atOnce.totalBytes()) << c.control;
    }

    // An RGB image is widened to RGBA by the frame's job, which paints on it.
    const std::vector<std::uint8_t> rgb = {1, 2, 3, 40, 50, 60, 70, 80, 90, 200, 210, 220};  // 2x2
    for (const std::string_view control :
         {"a=f,i=1,s=1,v=1,o=z", "a=f,i=1,r=1,x=1,o=z,s=1,v=1", "a=f,i=1,c=1,s=1,v=1,o=z"}) {
        ImageStore atOnce, later;
        for (ImageStore* s : {&atOnce, &later}) exec(*s, "a=t,i=1,f=24,s=2,v=2,q=2", rgb);
        const std::string reply = exec(atOnce, control, translucent);
        EXPECT_NE(reply.find("OK"), std::string::npos) << control;
        std::optional<ImageJob> job;
        EXPECT_FALSE(later.execute(command(control, translucent), {}, nullptr, &job)) << control;
        ASSERT_TRUE(job) << control;
        job->run();
        EXPECT_EQ(job->rgba_root.size(), 16U) << control;
        EXPECT_EQ(job->canvas.size(), 16U) << control;
        EXPECT_EQ(encoded(later.finish(*job, {}, nullptr)), reply) << control;
        const KittyImage& want = atOnce.images().at(1);
        const KittyImage& got = later.images().at(1);
        EXPECT_EQ(got.format, ImageFormat::rgba) << control;
        EXPECT_EQ(got.data, want.data) << control;
        ASSERT_EQ(got.animation->frames.size(), want.animation->frames.size()) << control;
        if (!want.animation->frames.empty()) {
            EXPECT_EQ(got.animation->frames.back().data, want.animation->frames.back().data) << control;
        }
        EXPECT_EQ(later.totalBytes(), atOnce.totalBytes()) << control;
    }

    // A frame whose image was replaced while its job ran finds no image.
    ImageStore s;
    exec(s, "a=t,i=1,s=2,v=2,q=2", base);
    std::optional<ImageJob> job;
    EXPECT_FALSE(s.execute(command("a=f,i=1,s=2,v=2,o=z", deflated(base)), {}, nullptr, &job));
    ASSERT_TRUE(job);
    EXPECT_EQ(exec(s, "a=t,i=1,s=2,v=2", base), "\x1b_Gi=1;OK\x1b\\");
    job->run();
    EXPECT_EQ(encoded(s.finish(*job, {}, nullptr)), "\x1b_Gi=1;ENOENT: image not found\x1b\\");
    EXPECT_FALSE(s.images().at(1).animation);

    // A frame painted over while its job ran: the frame is painted again on
    // what the store holds now, as the command coming after would have.
    ImageStore atOnce, later;
    for (ImageStore* store : {&atOnce, &later}) {
        exec(*store, "a=t,i=1,s=2,v=2,q=2", base);
        exec(*store, "a=f,i=1,s=2,v=2,q=2", second);
    }
    const std::string_view over = "a=f,i=1,r=2,s=1,v=1,o=z", copy = "a=c,i=1,c=2,r=1,w=1,h=1";
    job.reset();
    EXPECT_FALSE(later.execute(command(over, translucent), {}, nullptr, &job));
    ASSERT_TRUE(job);
    const Pixels::Shared before = later.images().at(1).animation->frames[0].data.share();
    EXPECT_EQ(exec(later, copy), "\x1b_Gi=1;OK\x1b\\");
    job->run();
    EXPECT_EQ(*before, second);  // the job's copy was never written to
    EXPECT_EQ(encoded(later.finish(*job, {}, nullptr)), "\x1b_Gi=1,r=2;OK\x1b\\");
    exec(atOnce, copy);
    exec(atOnce, over, translucent);
    EXPECT_EQ(later.images().at(1).animation->frames[0].data, atOnce.images().at(1).animation->frames[0].data);
    EXPECT_NE(later.images().at(1).animation->frames[0].data, second);
}

// Runs a composition at once on `atOnce` and on `later` as the job it leaves
// there, when `job`, run and handed back: the reply is `reply` both ways.
void composeBothWays(ImageStore& atOnce, ImageStore& later, std::string_view control, bool job,
                     std::string_view reply) {
    EXPECT_EQ(exec(atOnce, control), reply) << control;
    std::optional<ImageJob> left;
    const auto resp = later.execute(command(control), {}, nullptr, &left);
    ASSERT_EQ(left.has_value(), job) << control;
    if (!left) {
        EXPECT_EQ(encoded(resp), reply) << control;
        return;
    }
    EXPECT_FALSE(resp) << control;
    left->run();
    EXPECT_FALSE(left->canvas.empty()) << control;
    EXPECT_EQ(encoded(later.finish(*left, {}, nullptr)), reply) << control;
}

// Composition `big` left as a job on `later`, and `small` done at once
// while it runs; `atOnce` does them in that order.
void composeAroundAnother(ImageStore& atOnce, ImageStore& later, std::string_view big, std::string_view small) {
    std::optional<ImageJob> job;
    EXPECT_FALSE(later.execute(command(big), {}, nullptr, &job));
    ASSERT_TRUE(job);
    exec(later, small);
    job->run();
    EXPECT_EQ(encoded(later.finish(*job, {}, nullptr)), "\x1b_Gi=1;OK\x1b\\");
    exec(atOnce, small);
    exec(atOnce, big);
}

// A composition of 64 KiB or more is painted by a job on copies of its
// frames and ends as it would have at once; a frame changed while the job
// ran is composed again as it is then.
TEST(ImageStore, ACompositionLeftAsAJobEndsAsItWouldAtOnce) {
    std::vector<std::uint8_t> first(256 * 128 * 4), second(first.size());  // 256x128 rgba
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = std::uint8_t(i * 7 % 251);
        second[i] = i % 4 == 3 ? 0x70 : std::uint8_t(i % 13 * 19);
    }
    const auto setUp = [&](ImageStore& s) {
        exec(s, "a=t,i=1,s=256,v=128,q=2", first);
        exec(s, "a=f,i=1,s=256,v=128,q=2", second);
    };
    struct Case {
        std::string_view control;
        bool job;
        std::string_view reply;
    } cases[] = {
        {"a=c,i=1,c=2,r=1", true, "\x1b_Gi=1;OK\x1b\\"},
        {"a=c,i=1,c=1,r=2,C=1", true, "\x1b_Gi=1;OK\x1b\\"},
        {"a=c,i=1,c=2,r=2,x=128,w=128", true, "\x1b_Gi=1;OK\x1b\\"},  // within one frame
        {"a=c,i=1,c=2,r=1,w=2,h=2", false, "\x1b_Gi=1;OK\x1b\\"},
        {"a=c,i=1,c=3,r=1", false, "\x1b_Gi=1;ENOENT: destination frame not found\x1b\\"},
    };
    const auto frames = [](const ImageStore& s) {
        const KittyImage& image = s.images().at(1);
        return std::pair(image.data, image.animation->frames.at(0).data);
    };
    for (const auto& c : cases) {
        ImageStore atOnce, later;
        setUp(atOnce);
        setUp(later);
        composeBothWays(atOnce, later, c.control, c.job, c.reply);
        EXPECT_TRUE(frames(later) == frames(atOnce)) << c.control;
    }

    ImageStore atOnce, later;
    setUp(atOnce);
    setUp(later);
    composeAroundAnother(atOnce, later, "a=c,i=1,c=2,r=1", "a=c,i=1,c=2,r=1,x=5,X=9,w=3,h=3,C=1");
    EXPECT_TRUE(frames(later) == frames(atOnce));
}

// On an image still as sent in RGB, frame 1 alone, the job widens it to RGBA
// too and paints on that; a composition that fails does so at once.
TEST(ImageStore, ACompositionOnRgbIsWidenedByItsJob) {
    std::vector<std::uint8_t> rgb(256 * 256 * 3);  // widening adds 64 KiB
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 5 % 253);
    struct Case {
        std::string_view control;
        bool job;
        std::string_view reply;
    } cases[] = {
        {"a=c,i=1,c=1,r=1,x=128,w=128", true, "\x1b_Gi=1;OK\x1b\\"},
        {"a=c,i=1,c=1,r=1,x=3,y=5,w=2,h=2,C=1", true, "\x1b_Gi=1;OK\x1b\\"},  // a small rectangle
        {"a=c,i=1,c=1,r=1,x=100,w=128", false, "\x1b_Gi=1;EINVAL: source and destination rectangles overlap\x1b\\"},
        {"a=c,i=1,c=2,r=1", false, "\x1b_Gi=1;ENOENT: destination frame not found\x1b\\"},
    };
    for (const auto& c : cases) {
        ImageStore atOnce, later;
        for (ImageStore* s : {&atOnce, &later}) exec(*s, "a=t,i=1,f=24,s=256,v=256,q=2", rgb);
        composeBothWays(atOnce, later, c.control, c.job, c.reply);
        const KittyImage& want = atOnce.images().at(1);
        const KittyImage& got = later.images().at(1);
        EXPECT_EQ(got.format, want.format) << c.control;
        EXPECT_EQ(got.data, want.data) << c.control;
        EXPECT_EQ(later.totalBytes(), atOnce.totalBytes()) << c.control;
    }

    // Widened and painted while the job ran: composed again on what is there.
    ImageStore atOnce, later;
    for (ImageStore* s : {&atOnce, &later}) exec(*s, "a=t,i=1,f=24,s=256,v=256,q=2", rgb);
    composeAroundAnother(atOnce, later, "a=c,i=1,c=1,r=1,x=128,w=128", "a=c,i=1,c=1,r=1,x=130,X=9,w=3,h=3");
    EXPECT_EQ(later.images().at(1).data, atOnce.images().at(1).data);
    EXPECT_EQ(later.totalBytes(), atOnce.totalBytes());
}

// Where a medium's bytes are put for a transmission naming `medium`: a file
// under /tmp named as temporary files must be, or a shared-memory object.
struct MediumFile {
    char medium;
    std::string name;
    explicit MediumFile(char m)
        : medium(m),
          name(m == 's' ? "/quorrel-job-" + std::to_string(::getpid())
                        : "/tmp/quorrel-job-" + std::to_string(::getpid()) + "-tty-graphics-protocol") {}
    ~MediumFile() {
        if (medium == 's') ::shm_unlink(name.c_str());
        else std::filesystem::remove(name);
    }
    void put(const std::vector<std::uint8_t>& bytes) const {
        if (medium != 's') {
            std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return;
        }
        const int fd = ::shm_open(name.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    }
    bool exists() const {
        if (medium != 's') return std::filesystem::exists(name);
        const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }
    std::vector<std::uint8_t> path() const { return {name.begin(), name.end()}; }
};

// Files and shared memory are read by the job too, never at once, for an
// image or a frame; the reply, the ids given, the pixels and the removal of
// temporary media are as one pass makes them.
TEST(ImageStore, AnImageReadFromAFileAsAJobEndsAsItWouldAtOnce) {
    const std::vector<std::uint8_t> raw(16, 9);  // 2x2 rgba
    const auto packed = deflated(raw);
    struct Case {
        char medium;
        std::string_view control;
        std::optional<std::vector<std::uint8_t>> bytes;  // none: nothing there
        std::string_view reply;
        bool kept = false;     // a plain file stays; temporary media go once read
        bool onImage = false;  // a frame of image 1, stored first
    } cases[] = {
        {'f', "a=t,i=1,s=2,v=2,t=f", raw, "\x1b_Gi=1;OK\x1b\\", true},
        {'t', "a=t,i=1,s=2,v=2,o=z,t=t", packed, "\x1b_Gi=1;OK\x1b\\"},
        {'s', "a=t,I=4,s=2,v=2,t=s", raw, "\x1b_Gi=1,I=4;OK\x1b\\"},
        {'t', "a=t,s=2,v=2,t=t", raw, ""},  // implicit id
        {'t', "a=T,s=2,v=2,t=t", raw, ""},
        {'t', "a=t,I=4,s=3,v=2,t=t", raw, "\x1b_Gi=1,I=4;EINVAL: invalid data\x1b\\"},
        {'f', "a=t,I=4,s=2,v=2,t=f", std::nullopt, "\x1b_GI=4;EINVAL: invalid data\x1b\\"},
        {'s', "a=t,I=4,s=2,v=2,t=s", std::nullopt, "\x1b_GI=4;EINVAL: invalid data\x1b\\"},
        {'t', "a=t,I=4,s=2,v=2,t=t,S=99", raw, "\x1b_GI=4;EINVAL: invalid data\x1b\\"},
        {'t', "a=t,i=1,s=2,v=2,o=z,t=t", raw, "\x1b_Gi=1;EINVAL: decompression failed\x1b\\"},
        {'t', "a=q,i=5,s=2,v=2,t=t", raw, "\x1b_Gi=5;OK\x1b\\"},
        {'s', "a=q,i=5,s=2,v=2,t=s", raw, "\x1b_Gi=5;OK\x1b\\"},
        {'f', "a=q,i=5,s=2,v=2,t=f", std::nullopt, "\x1b_Gi=5;EINVAL: invalid data\x1b\\"},
        {'t', "a=f,i=1,s=2,v=2,t=t", std::vector<std::uint8_t>(16, 0x70), "\x1b_Gi=1;OK\x1b\\", false, true},
        {'f', "a=f,i=1,r=1,s=1,v=1,t=f", kPixel, "\x1b_Gi=1,r=1;OK\x1b\\", true, true},
        {'s', "a=f,i=1,c=1,s=2,v=2,o=z,t=s", packed, "\x1b_Gi=1;OK\x1b\\", false, true},
        {'t', "a=f,i=1,s=3,v=3,t=t", std::vector<std::uint8_t>(36, 1),
         "\x1b_Gi=1;EINVAL: frame dimensions exceed image\x1b\\", false, true},
        {'f', "a=f,i=1,s=2,v=2,t=f", std::nullopt, "\x1b_Gi=1;EINVAL: invalid data\x1b\\", false, true},
    };
    const ImageLoadLimits all{true, true, true, ""};
    for (const auto& c : cases) {
        const MediumFile medium(c.medium);
        ImageStore atOnce, later;
        atOnce.load_limits = later.load_limits = all;
        if (c.onImage)
            for (ImageStore* s : {&atOnce, &later}) exec(*s, "a=t,i=1,s=2,v=2,q=2", std::vector<std::uint8_t>(16, 3));
        if (c.bytes) medium.put(*c.bytes);
        EXPECT_EQ(exec(atOnce, c.control, medium.path()), c.reply) << c.control;
        EXPECT_EQ(medium.exists(), c.kept) << c.control;
        if (c.bytes) medium.put(*c.bytes);
        std::optional<ImageJob> job;
        EXPECT_FALSE(later.execute(command(c.control, medium.path()), {}, nullptr, &job)) << c.control;
        ASSERT_TRUE(job) << c.control;
        EXPECT_EQ(medium.exists(), c.bytes.has_value()) << c.control << ": read at once";
        job->run();
        EXPECT_EQ(encoded(later.finish(*job, {}, nullptr)), c.reply) << c.control;
        EXPECT_EQ(medium.exists(), c.kept) << c.control;
        ASSERT_EQ(later.images().size(), atOnce.images().size()) << c.control;
        for (const auto& [id, image] : atOnce.images()) {
            ASSERT_TRUE(later.images().contains(id)) << c.control;
            EXPECT_EQ(later.images().at(id).data, image.data) << c.control;
            EXPECT_EQ(later.images().at(id).implicit_id, image.implicit_id) << c.control;
            EXPECT_EQ(later.images().at(id).byteSize(), image.byteSize()) << c.control;
            if (image.animation && !image.animation->frames.empty()) {
                EXPECT_EQ(later.images().at(id).animation->frames.back().data, image.animation->frames.back().data)
                    << c.control;
            }
        }
        EXPECT_EQ(later.placements().size(), atOnce.placements().size()) << c.control;
    }

    // A job dropped unrun, as a closing terminal does, still removes
    // temporary media, never a plain file.
    for (const char m : {'f', 't', 's'}) {
        const MediumFile medium(m);
        medium.put(raw);
        ImageStore store;
        store.load_limits = all;
        std::optional<ImageJob> job;
        const std::string control = std::string("a=t,i=1,s=2,v=2,t=") + m;
        EXPECT_FALSE(store.execute(command(control, medium.path()), {}, nullptr, &job));
        ASSERT_TRUE(job);
        job->drop();
        EXPECT_EQ(medium.exists(), m == 'f') << m;
    }

    // A medium the store refuses is answered at once.
    ImageStore s;
    std::optional<ImageJob> job;
    EXPECT_EQ(encoded(s.execute(command("a=t,i=1,s=2,v=2,t=f", {'/', 'x'}), {}, nullptr, &job)),
              "\x1b_Gi=1;EINVAL: unsupported medium\x1b\\");
    EXPECT_FALSE(job);
}

// While the store has a release list, every image, frame or gathered chunk
// a command drops goes there whole, to be freed without the terminal's lock.
TEST(ImageStore, DroppedPixelsGoToTheReleaseList) {
    const std::vector<std::uint8_t> four(16, 5);  // 2x2 rgba
    struct Case {
        std::string_view first;  // after images 1 (with a frame) and 2
        std::string_view control;
        std::size_t released;
        std::uint64_t bytesLeft;
    } cases[] = {
        {"", "a=d,d=I,i=1", 1, 16},
        {"", "a=d,d=i,i=1", 0, 48},  // no placement to go, the data kept
        {"", "a=d,d=R,x=1,y=2", 2, 0},
        {"", "a=d,d=f,i=1", 1, 32},  // frame 1: frame 2 takes its place
        {"", "a=d,d=f,i=1,r=2", 1, 32},
        {"", "a=t,i=2,s=1,v=1", 1, 36},  // replaced
        {"a=t,i=3,s=2,v=2,m=1", "a=d,d=a", 1, 48},
    };
    for (const auto& c : cases) {
        ImageStore s;
        exec(s, "a=t,i=1,s=2,v=2,q=2", four);
        exec(s, "a=f,i=1,s=2,v=2,q=2", four);
        exec(s, "a=t,i=2,s=2,v=2,q=2", four);
        if (!c.first.empty()) exec(s, c.first, four);
        std::vector<KittyImage> released;
        {
            const ReleasingTo releasing(s, &released);
            exec(s, c.control, kPixel);
        }
        EXPECT_EQ(released.size(), c.released) << c.control;
        EXPECT_EQ(s.totalBytes(), c.bytesLeft) << c.control;
        EXPECT_EQ(s.release_to, nullptr);
    }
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

TEST(ImageStore, APlaceholderNamesItsVirtualPlacement) {
    ImageStore::Placements m;
    ImagePlacement virt;
    virt.kind = ImagePlacement::Kind::virtual_;
    ImagePlacement pinned;  // kind pin: never a placeholder's
    m[{1, PlacementIdKind::internal, 0}] = virt;
    m[{1, PlacementIdKind::external, 7}] = virt;
    m[{1, PlacementIdKind::external, 3}] = virt;
    m[{1, PlacementIdKind::external, 1}] = pinned;
    m[{2, PlacementIdKind::internal, 4}] = virt;
    m[{2, PlacementIdKind::internal, 2}] = virt;
    struct Case {
        std::uint32_t image;
        std::optional<std::uint32_t> placement;
        std::optional<ImagePlacementKey> found;
    };
    const Case cases[] = {
        {1, std::nullopt, ImagePlacementKey{1, PlacementIdKind::external, 3}},  // external before internal, low id
        {1, 7, ImagePlacementKey{1, PlacementIdKind::external, 7}},
        {1, 1, std::nullopt},  // not virtual
        {1, 0, std::nullopt},  // an internal id is never named
        {2, std::nullopt, ImagePlacementKey{2, PlacementIdKind::internal, 2}},
        {3, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto* e = ImageStore::findVirtualPlacement(m, c.image, c.placement);
        EXPECT_EQ(e ? std::optional(e->first) : std::nullopt, c.found) << c.image << " " << c.placement.value_or(~0u);
    }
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

// Placements count against the limit too: the store holds at most the limit's worth of them,
// and the one placed longest ago goes first (a placement placed again is new); placements on
// a parent that went follow it.
TEST(ImageStore, PlacementsAtTheLimit) {
    const auto keys = [](const ImageStore& s) {
        std::set<std::string> out;
        for (const auto& [key, _] : s.placements())
            out.insert(std::to_string(key.image_id) + (key.kind == PlacementIdKind::internal ? "#" : "p") +
                       std::to_string(key.placement_id));
        return out;
    };
    ImageStore s;
    s.setLimit(4 + 3 * ImageStore::kPlacementBytes);
    EXPECT_EQ(s.placementLimit(), 3U);
    exec(s, "a=t,i=1,s=1,v=1,q=2", kPixel);
    for (int n = 0; n < 5; ++n) exec(s, "a=p,i=1,U=1,q=2");
    EXPECT_EQ(keys(s), (std::set<std::string>{"1#2", "1#3", "1#4"}));
    EXPECT_EQ(s.images().at(1).placement_count, 3U);
    exec(s, "a=p,i=1,U=1,p=7,q=2");  // the oldest, 1#2, goes
    exec(s, "a=p,i=1,U=1,q=2");      // 1#3
    exec(s, "a=p,i=1,U=1,p=7,q=2");  // placed again: new, nothing goes
    exec(s, "a=p,i=1,U=1,q=2");      // 1#4, not p=7
    EXPECT_EQ(keys(s), (std::set<std::string>{"1p7", "1#5", "1#6"}));
    EXPECT_EQ(s.images().at(1).placement_count, 3U);

    // A placement on one that goes as the oldest goes with it.
    exec(s, "a=t,i=2,s=1,v=1,q=2", kPixel);
    exec(s, "a=p,i=2,p=1,U=1,q=2");
    exec(s, "a=p,i=2,p=2,P=2,Q=1,q=2");
    EXPECT_EQ(keys(s), (std::set<std::string>{"1#6", "2p1", "2p2"}));
    exec(s, "a=p,i=1,U=1,q=2");  // 1#6 goes
    exec(s, "a=p,i=1,U=1,q=2");  // 2p1 goes, and 2p2 on it
    exec(s, "a=d,d=z,z=99");     // any command over placements sweeps what a parent left
    EXPECT_EQ(keys(s), (std::set<std::string>{"1#7", "1#8"}));
    EXPECT_EQ(s.images().at(2).placement_count, 0U);
}

}  // namespace
}  // namespace quorrel::kitty

namespace quorrel::kitty {
namespace {

// A 4 x 2 rgba image with id 1 whose pixels are all 0x10.
ImageStore animated() {
    ImageStore s;
    exec(s, "a=t,q=2,i=1,s=4,v=2", std::vector<std::uint8_t>(32, 0x10));
    return s;
}

const KittyAnimation& anim(const ImageStore& s, std::uint32_t id = 1) { return *s.images().at(id).animation; }

const std::vector<std::uint8_t> kRed = {255, 0, 0, 255};

TEST(ImageAnimation, FrameTransmission) {
    ImageStore s = animated();
    const std::string ok = "\x1b_Gi=1;OK\x1b\\";
    EXPECT_EQ(exec(s, "a=f,i=1,s=1,v=1", kRed), ok);
    EXPECT_EQ(exec(s, "a=f,i=1,s=1,v=1,z=-5", kRed), ok);
    EXPECT_EQ(exec(s, "a=f,i=1,s=1,v=1,z=100", kRed), ok);
    ASSERT_EQ(anim(s).frames.size(), 3U);
    EXPECT_EQ(anim(s).frames[0].gap, 40U);
    EXPECT_EQ(anim(s).frames[1].gap, 0U);
    EXPECT_EQ(anim(s).frames[2].gap, 100U);
    EXPECT_EQ(s.totalBytes(), 4 * 32U);
    // A new frame starts transparent; the received pixel is blended onto it.
    EXPECT_EQ(std::vector<std::uint8_t>(anim(s).frames[0].data.begin(), anim(s).frames[0].data.begin() + 8),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 0}));

    // r=1 paints onto the image's own pixels; base frame and background unused.
    EXPECT_EQ(exec(s, "a=f,i=1,r=1,c=9,Y=255,s=1,v=1,X=1", kRed), "\x1b_Gi=1,r=1;OK\x1b\\");
    EXPECT_EQ(s.images().at(1).data[0], 255);
    EXPECT_EQ(anim(s).frames.size(), 3U);
    // A frame past the last one is a new frame.
    EXPECT_EQ(exec(s, "a=f,i=1,r=9,s=1,v=1", kRed), "\x1b_Gi=1,r=9;OK\x1b\\");
    EXPECT_EQ(anim(s).frames.size(), 4U);

    struct Case {
        std::string control;
        std::vector<std::uint8_t> data;
        std::string reply;
    } cases[] = {
        {"a=f,i=1,c=9,s=1,v=1", kRed, "\x1b_Gi=1;EINVAL: base frame not found\x1b\\"},
        {"a=f,i=1,s=5,v=1", std::vector<std::uint8_t>(20), "\x1b_Gi=1;EINVAL: frame dimensions exceed image\x1b\\"},
        {"a=f,i=1,s=2,v=1", kRed, "\x1b_Gi=1;ENODATA: insufficient data\x1b\\"},
        {"a=f,i=7,s=1,v=1", kRed, "\x1b_Gi=7;ENOENT: image not found\x1b\\"},
        {"a=f,s=1,v=1", kRed, ""},  // neither id nor number: no ids to answer with
    };
    const std::uint64_t bytes = s.totalBytes();
    for (const auto& c : cases) EXPECT_EQ(exec(s, c.control, c.data), c.reply) << c.control;
    EXPECT_EQ(s.totalBytes(), bytes);  // failures reserve nothing

    // Background 0xRRGGBBAA, and a frame clipped at the right edge.
    EXPECT_EQ(exec(s, "a=f,i=1,Y=4278190335,x=3,s=2,v=1,X=1", std::vector<std::uint8_t>(8, 7)), ok);
    const auto& last = anim(s).frames.back().data;
    EXPECT_EQ(std::vector<std::uint8_t>(last.begin(), last.begin() + 4), kRed);
    EXPECT_EQ(std::vector<std::uint8_t>(last.begin() + 12, last.begin() + 16), std::vector<std::uint8_t>(4, 7));
    EXPECT_EQ(std::vector<std::uint8_t>(last.begin() + 16, last.begin() + 20), kRed);  // next row untouched
}

// Frames and composition need RGBA pixels: an RGB or grey image widened for
// them counts its new size, so deleting it later gives back exactly that.
TEST(ImageAnimation, WidenedPixelsKeepTheByteCountExact) {
    const struct {
        std::string_view format;
        std::size_t bytesPerPixel;
        std::string_view op;
    } cases[] = {
        {"f=24", 3, "a=f,i=1,s=1,v=1,q=2"},
        {"f=24", 3, "a=c,i=1,r=1,c=1,w=1,h=1,x=1,Y=0,q=2"},
    };
    for (const auto& c : cases) {
        ImageStore s;
        exec(s, std::string("a=t,i=1,q=2,s=100,v=100,") + std::string(c.format),
             std::vector<std::uint8_t>(100 * 100 * c.bytesPerPixel, 9));
        ASSERT_EQ(s.totalBytes(), 100 * 100 * c.bytesPerPixel);
        exec(s, c.op, c.op.starts_with("a=f") ? kRed : std::vector<std::uint8_t>{});
        EXPECT_EQ(s.totalBytes(), s.images().at(1).byteSize()) << c.op;
        exec(s, "a=d,d=I,i=1");
        EXPECT_EQ(s.totalBytes(), 0U) << c.op;
        EXPECT_EQ(exec(s, "a=t,i=2,s=1,v=1", kPixel), "\x1b_Gi=2;OK\x1b\\") << "no phantom bytes after " << c.op;
    }
}

TEST(ImageAnimation, ChunkedFrames) {
    ImageStore s = animated();
    // Playback moving the displayed frame does not spoil a pending upload.
    exec(s, "a=f,i=1,s=1,v=1", kRed);
    EXPECT_EQ(exec(s, "a=f,i=1,s=1,v=1,m=1", {255, 0}), "");
    EXPECT_EQ(exec(s, "a=a,i=1,c=2"), "");
    EXPECT_EQ(exec(s, "a=f,m=0", {0, 255}), "\x1b_Gi=1;OK\x1b\\");
    EXPECT_EQ(anim(s).frames.size(), 2U);

    // A target gone (here evicted) before the last chunk.
    EXPECT_EQ(exec(s, "a=f,i=1,s=1,v=1,m=1", {255, 0}), "");
    s.setLimit(1);
    s.setLimit(ImageStore::kDefaultLimit);
    EXPECT_EQ(exec(s, "a=f,m=0", {0, 255}), "\x1b_Gi=1;ENOENT: image not found\x1b\\");
    EXPECT_FALSE(s.loading());
}

TEST(ImageAnimation, ControlAndComposition) {
    ImageStore s = animated();
    exec(s, "a=f,i=1,s=1,v=1", kRed);
    EXPECT_EQ(exec(s, "a=a,i=1,v=3,s=3"), "");
    EXPECT_EQ(anim(s).max_loops, 2U);
    EXPECT_EQ(anim(s).state, AnimationState::running);
    exec(s, "a=a,i=1,v=1,s=4");
    EXPECT_EQ(anim(s).max_loops, 0U);
    EXPECT_EQ(anim(s).state, AnimationState::running);
    const std::uint64_t before = s.images().at(1).generation;
    exec(s, "a=a,i=1,c=2");
    EXPECT_EQ(anim(s).current, 1U);
    const std::uint64_t after = s.images().at(1).generation;
    EXPECT_NE(after, before);
    exec(s, "a=a,i=1,c=2");
    EXPECT_EQ(s.images().at(1).generation, after);

    ImageStore w;
    exec(w, "a=t,q=2,i=2,s=20,v=10", std::vector<std::uint8_t>(800, 1));
    exec(w, "a=f,q=2,i=2,s=1,v=1", kRed);
    struct Case {
        std::string control, reply;
    } cases[] = {
        {"a=c,i=2,r=1,c=1,x=0,y=0,X=5,Y=0,w=10,h=10",
         "\x1b_Gi=2;EINVAL: source and destination rectangles overlap\x1b\\"},
        {"a=c,i=2,r=1,c=1,x=0,y=0,X=10,Y=0,w=10,h=10", "\x1b_Gi=2;OK\x1b\\"},
        {"a=c,i=2,r=2,c=1", "\x1b_Gi=2;OK\x1b\\"},
        {"a=c,i=2,r=2,c=1,x=1", "\x1b_Gi=2;EINVAL: destination rectangle out of bounds\x1b\\"},
        {"a=c,i=2,r=2,c=1,X=1", "\x1b_Gi=2;EINVAL: source rectangle out of bounds\x1b\\"},
        {"a=c,i=2,r=2,c=1,x=4294967295,w=2", "\x1b_Gi=2;EINVAL: destination rectangle out of bounds\x1b\\"},
        {"a=c,i=2,r=3,c=1", "\x1b_Gi=2;ENOENT: source frame not found\x1b\\"},
        {"a=c,i=2,r=1,c=0", "\x1b_Gi=2;ENOENT: destination frame not found\x1b\\"},
        {"a=c,i=9,r=1,c=2", "\x1b_Gi=9;ENOENT: image not found\x1b\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(exec(w, c.control), c.reply) << c.control;
    EXPECT_EQ(w.images().at(2).data[0], 255);  // frame 2 copied whole onto frame 1
}

TEST(ImageAnimation, FrameDeletionAndPlayback) {
    ImageStore s = animated();
    for (std::uint8_t v : {1, 2, 3}) exec(s, "a=f,q=2,i=1,s=1,v=1,X=1,z=" + std::to_string(10 * v), {v, v, v, v});
    exec(s, "a=d,d=f,i=1,r=9");  // the last list frame
    ASSERT_EQ(anim(s).frames.size(), 2U);
    EXPECT_EQ(anim(s).frames[1].data[0], 2);
    exec(s, "a=d,d=f,i=1,r=1");  // the second frame becomes the root
    EXPECT_EQ(s.images().at(1).data[0], 1);
    EXPECT_EQ(anim(s).root_gap, 10U);
    EXPECT_EQ(s.totalBytes(), 2 * 32U);

    // Playback needs a placement, a running state and gaps.
    exec(s, "a=p,q=2,i=1,U=1");
    EXPECT_FALSE(s.advanceAnimations(0));
    exec(s, "a=a,i=1,s=3,v=2");  // one loop
    EXPECT_EQ(s.advanceAnimations(100), 110U);
    EXPECT_EQ(anim(s).current, 0U);
    EXPECT_EQ(s.advanceAnimations(110), 130U);
    EXPECT_EQ(anim(s).current, 1U);
    s.advanceAnimations(130);  // the wrap ends the only loop
    EXPECT_EQ(anim(s).current, 1U);
    EXPECT_EQ(anim(s).loops_done, 1U);

    exec(s, "a=d,d=F,i=1");  // frames first, then the image once none is left
    exec(s, "a=d,d=F,i=1");
    EXPECT_FALSE(s.images().contains(1));
}

}  // namespace
}  // namespace quorrel::kitty
