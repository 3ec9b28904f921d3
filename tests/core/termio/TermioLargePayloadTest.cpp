// Work on large payloads runs with the terminal mutex free: a kitty image
// that takes long to inflate or decode, whose command then ends as one pass
// over the bytes would end it (the same replies in the same order, the same
// images, placements, cursor and screen), and a clipboard write of
// megabytes, copied for the application as it came and in its place among
// the other messages.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "KittyImageBytes.h"
#include "TermioTestSupport.h"
#include "WatchedFrees.h"
#include "support/core/LogCapture.h"
#include "terminal/screen/DcsReplies.h"

namespace quorrel::testing {
namespace {

struct PayloadSession : RoadSession {
    PayloadSession() : RoadSession(80, 24) {
        // Cells of 10x20 pixels, so that an image covers cells and moves the cursor.
        parts.terminal.width_px = 800;
        parts.terminal.height_px = 480;
    }

    kitty::ImageStore& store() { return parts.terminal.screen().kitty_images.store; }

    // What of the terminal a command can change, beside the replies.
    std::string state() {
        std::lock_guard lock(parts.state.mutex);
        return imageState(parts.terminal);
    }

    // The same for any terminal, under the mutex.
    static std::string imageState(Terminal& t) {
        const kitty::ImageStore& store = t.screen().kitty_images.store;
        std::string out = "cursor " + std::to_string(t.screen().cursor.x) + "," + std::to_string(t.screen().cursor.y);
        for (const auto& [id, image] : store.images()) {
            out += " image " + std::to_string(id) + " " + std::to_string(image.width) + "x" +
                   std::to_string(image.height) + " " + std::to_string(image.byteSize());
            // The pixels of each frame, summed with their places.
            std::uint64_t sum = 0;
            const auto add = [&](const kitty::Pixels& px) {
                for (std::size_t i = 0; i < px.size(); ++i) sum = sum * 31 + px[i];
            };
            add(image.data);
            if (image.animation)
                for (const auto& f : image.animation->frames) add(f.data);
            out += " pixels " + std::to_string(sum);
        }
        // Placements by their keys: the numbers of those made without p decide the draw order.
        std::set<std::tuple<std::uint32_t, int, std::uint32_t>> keys;
        for (const auto& [key, placement] : store.placements())
            keys.emplace(key.image_id, int(key.kind), key.placement_id);
        out += " placements " + std::to_string(store.placements().size());
        for (const auto& [image, kind, id] : keys)
            out += " " + std::to_string(image) + (kind == int(kitty::PlacementIdKind::internal) ? "#" : "p") +
                   std::to_string(id);
        return out;
    }
};

// A session whose image jobs wait for the test to run them.
struct HeldJobSession : PayloadSession {
    std::vector<std::function<void()>> jobs;
    HeldJobSession() {
        termio->startImageJob = [this](std::function<void()> work) { jobs.push_back(std::move(work)); };
    }
    ~HeldJobSession() {
        // A job nobody ran still ends, for the road to let go of it.
        termio->stopOutput();
        runJobs();
    }
    void runJobs() {
        for (auto& job : std::exchange(jobs, {})) job();
    }
    const kitty::KittyImage* image(std::uint32_t id) {
        const auto it = store().images().find(id);
        return it == store().images().end() ? nullptr : &it->second;
    }
};

// An image whose size the command tells is stored and placed at the
// command; what follows it is parsed and shown while it decodes, replies
// held behind its own, and the end is as one pass would leave it. One whose
// display moves the cursor goes ahead only when it cannot be refused (raw
// pixels of the size told).
TEST(TermioImages, TextAfterAnImageShowsWhileItsJobRuns) {
    struct Case {
        const char* name;
        std::string image;
        std::size_t placements = 1;
    } cases[] = {
        {"zlib", zlibImage("a=T,i=1,C=1", 50, 40)},
        {"PNG", pngImage("a=T,i=1,C=1", 50, 40)},
        {"PNG compressed", zlibPngImage("a=T,i=1,C=1", 50, 40)},
        {"zlib, not shown", zlibImage("a=t,i=1", 50, 40), 0},
        {"raw, moving the cursor", "\x1b_Ga=T,i=1,f=32,s=200,v=100;" + imageBase64(gradient(200, 100)) + "\x1b\\"},
    };
    for (const auto& c : cases) {
        const std::string read = "ab" + c.image + "cd\x1b[c\x1b[6n";
        HeldJobSession s;
        PayloadSession onePass;
        s.termio->processOutput(bytes(read));
        {
            std::lock_guard lock(onePass.parts.state.mutex);
            onePass.termio->processOutputLocked(bytes(read));
        }
        ASSERT_EQ(s.jobs.size(), 1U) << c.name;
        EXPECT_TRUE(s.termio->imageJobRunning()) << c.name;
        // The text after the image, the cursor moved below it, the image placed without pixels.
        EXPECT_EQ(s.parts.screenText(), onePass.parts.screenText()) << c.name;
        ASSERT_NE(s.image(1), nullptr) << c.name;
        EXPECT_TRUE(s.image(1)->data.empty()) << c.name;
        EXPECT_EQ(s.store().totalBytes(), onePass.store().totalBytes()) << c.name;
        EXPECT_EQ(s.store().placements().size(), c.placements) << c.name;
        EXPECT_TRUE(s.replies().empty()) << c.name;  // held behind the image's
        s.runJobs();
        EXPECT_FALSE(s.termio->imageJobRunning()) << c.name;
        const auto replies = s.replies();
        ASSERT_EQ(replies.size(), 3U) << c.name;
        EXPECT_EQ(replies[0], "\x1b_Gi=1;OK\x1b\\") << c.name;
        EXPECT_EQ(replies, onePass.replies()) << c.name;
        EXPECT_EQ(s.state(), onePass.state()) << c.name;
    }
}

// A later graphics command waits for the job: nothing after it is parsed
// until the job ended, with the mutex free meanwhile.
TEST(TermioImages, AGraphicsCommandWaitsForTheImageJob) {
    const std::string read =
        zlibImage("a=t,i=1", 50, 40) + "x" + "\x1b_Ga=p,i=1,p=9\x1b\\" + "y" + zlibImage("a=T,i=2", 20, 20);
    HeldJobSession s;
    std::promise<std::function<void()>> started;
    s.termio->startImageJob = [&](std::function<void()> work) {
        if (s.jobs.empty() && !s.store().images().contains(2)) started.set_value(std::move(work));
        else s.jobs.push_back(std::move(work));
    };
    std::thread reader([&] { s.termio->processOutput(bytes(read)); });
    auto first = started.get_future().get();
    while (true) {
        {
            std::lock_guard lock(s.parts.state.mutex);
            if (rowText(s.parts.terminal, 0).find('x') != std::string::npos) break;
        }
        std::this_thread::yield();
    }
    {
        std::lock_guard lock(s.parts.state.mutex);
        EXPECT_EQ(rowText(s.parts.terminal, 0).find('y'), std::string::npos);
        EXPECT_TRUE(s.store().placements().empty());
    }
    first();
    reader.join();
    s.runJobs();  // the second image's, started once the first had ended
    PayloadSession onePass;
    {
        std::lock_guard lock(onePass.parts.state.mutex);
        onePass.termio->processOutputLocked(bytes(read));
    }
    EXPECT_EQ(s.replies(), onePass.replies());
    EXPECT_EQ(s.state(), onePass.state());
    EXPECT_EQ(s.parts.screenText(), onePass.parts.screenText());
}

// The job's result is dropped where its image went meanwhile; the command
// had answered before that, as in one pass.
TEST(TermioImages, AnImageGoneWhileItsJobRunsTakesNoPixels) {
    struct Case {
        const char* name;
        std::string after;  // parsed while the job runs
        bool byHost;        // a reset from the host thread rather than the stream
    } cases[] = {
        {"reset by the stream", "\033c", false},
        {"reset by the host", "", true},
        {"the display erased", "ab\x1b[2J", false},
    };
    for (const auto& c : cases) {
        const std::string read = zlibImage("a=T,i=1", 50, 40) + c.after;
        HeldJobSession s;
        s.termio->processOutput(bytes(read));
        if (c.byHost) {
            std::lock_guard lock(s.parts.state.mutex);
            s.parts.terminal.resetAll();
        }
        s.runJobs();
        PayloadSession onePass;
        {
            std::lock_guard lock(onePass.parts.state.mutex);
            onePass.termio->processOutputLocked(bytes(read));
            if (c.byHost) onePass.parts.terminal.resetAll();
        }
        EXPECT_EQ(s.replies(), onePass.replies()) << c.name;
        EXPECT_EQ(s.state(), onePass.state()) << c.name;
        EXPECT_EQ(s.store().totalBytes(), onePass.store().totalBytes()) << c.name;
    }
}

// A refused image places nothing and moves nothing, as in one pass: one stored and placed
// ahead of its pixels is taken out with its placement and the number that took, and one whose
// display would move the cursor is not parsed past before its job ends (the mutex free).
TEST(TermioImages, ARefusedImageMovesNothing) {
    // Raw pixels 200 bytes longer than 320x200x4, in chunks of 4096 bytes.
    std::string chunked;
    const std::string raw = imageBase64(std::vector<unsigned char>(320 * 200 * 4 + 200, 0x42));
    for (std::size_t at = 0; at < raw.size(); at += 4096) {
        const bool last = at + 4096 >= raw.size();
        chunked += std::string("\x1b_G") + (at == 0 ? "a=T,i=11,f=32,s=320,v=200," : "") + "m=" + (last ? "0" : "1") +
                   ";" + raw.substr(at, 4096) + "\x1b\\";
    }
    const std::string next = zlibImage("a=T,i=12", 50, 40) + "\x1b_Ga=p,i=12,C=1\x1b\\";
    struct Case {
        const char* name;
        std::string read;
        bool held;  // the job is held by the test: parsed past while it runs
    } cases[] = {
        {"raw, too long, in chunks", chunked + "z", false},
        {"zlib of the wrong size, moving the cursor", zlibImage("a=T,i=9", 40, 30, 41) + "z", false},
        {"zlib of the wrong size, the cursor staying", zlibImage("a=T,i=9,C=1", 40, 30, 41) + "z", true},
        {"PNG that is none, moving the cursor",
         "\x1b_Ga=T,i=8,f=100,o=z;" + imageBase64(zlibBytes(std::vector<unsigned char>(100, 7))) + "\x1b\\z", false},
    };
    for (const auto& c : cases) {
        HeldJobSession s;
        s.termio->processOutput(bytes(c.read));
        EXPECT_EQ(s.jobs.size(), c.held ? 1U : 0U) << c.name;
        if (c.held) {
            EXPECT_EQ(s.store().placements().size(), 1U) << c.name << ": placed ahead";
            EXPECT_EQ(rowText(s.parts.terminal, 0).substr(0, 1), "z") << c.name;
        }
        s.runJobs();
        s.termio->endImageJob();
        // Then images placed without p: numbered as in one pass.
        s.termio->processOutput(bytes(next));
        s.termio->endImageJob();
        PayloadSession onePass;
        {
            std::lock_guard lock(onePass.parts.state.mutex);
            onePass.termio->processOutputLocked(bytes(c.read + next));
        }
        const auto replies = s.replies();
        ASSERT_FALSE(replies.empty()) << c.name;
        EXPECT_NE(replies[0].find("EINVAL"), std::string::npos) << c.name;
        EXPECT_EQ(replies, onePass.replies()) << c.name;
        EXPECT_EQ(s.state(), onePass.state()) << c.name;
        EXPECT_EQ(s.parts.screenText(), onePass.parts.screenText()) << c.name;
        EXPECT_EQ(rowText(s.parts.terminal, 0).substr(0, 1), "z") << c.name << ": nothing moved the cursor";
    }
}

// A close while the job runs: the job stops at its first step, nothing it
// held is answered, and waiting for it ends.
TEST(TermioImages, ACloseDuringAnImageJobEndsIt) {
    HeldJobSession s;
    s.termio->processOutput(bytes(zlibImage("a=T,i=1,C=1", 500, 400) + "\x1b[c"));
    ASSERT_EQ(s.jobs.size(), 1U);
    s.termio->stopOutput();
    s.runJobs();
    s.termio->endImageJob();
    EXPECT_FALSE(s.termio->imageJobRunning());
    EXPECT_TRUE(s.replies().empty());
    ASSERT_NE(s.image(1), nullptr);
    EXPECT_TRUE(s.image(1)->data.empty());
}

TEST(TermioImages, ImageCommandsEndAsInOnePass) {
    const std::string junk =
        "\x1b_Ga=t,i=7,f=32,o=z,s=2,v=2;" + imageBase64(std::vector<unsigned char>(30, 0x55)) + "\x1b\\";
    const std::string zlib = zlibImage("a=t,i=3", 40, 30);
    // The same image in two chunks, cut at a whole group of base64.
    const std::string payload = zlib.substr(zlib.find(';') + 1, zlib.size() - zlib.find(';') - 3);
    const std::size_t cut = payload.size() / 8 * 4;
    // A file the image is read from (by the job, without the mutex).
    const std::string file = "/tmp/quorrel-termio-image-" + std::to_string(::getpid());
    const auto pixels = gradient(50, 40);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    const std::string fromFile =
        "\x1b_Ga=T,i=2,f=32,s=50,v=40,t=f;" + imageBase64({file.begin(), file.end()}) + "\x1b\\";
    const std::string frameFromFile =
        "\x1b_Ga=f,i=3,f=32,s=40,v=30,t=f;" + imageBase64({file.begin(), file.end()}) + "\x1b\\";
    const std::string chunked = "\x1b_Ga=t,i=4,f=32,o=z,s=40,v=30,q=1,m=1;" + payload.substr(0, cut) +
                                "\x1b\\\x1b_Gm=0;" + payload.substr(cut) + "\x1b\\";
    struct Case {
        const char* name;
        std::string read;
        std::vector<std::string> replies;
    } cases[] = {
        {"shown and the cursor moved",
         "ab" + pngImage("a=T,i=1", 50, 40) + "cd\x1b[6n",
         {"\x1b_Gi=1;OK\x1b\\", "\x1b[2;10R"}},
        {"placed by the next command",
         zlib + "\x1b_Ga=p,i=3,p=9\x1b\\\x1b[6n",
         {"\x1b_Gi=3;OK\x1b\\", "\x1b_Gi=3,p=9;OK\x1b\\", "\x1b[2;5R"}},
        {"in chunks, quiet from the first", chunked, {}},
        {"a frame painted in", zlib + zlibImage("a=f,i=3", 40, 30), {"\x1b_Gi=3;OK\x1b\\", "\x1b_Gi=3;OK\x1b\\"}},
        {"read from a file and shown", "ab" + fromFile + "cd\x1b[6n", {"\x1b_Gi=2;OK\x1b\\", "\x1b[2;10R"}},
        {"a frame painted over a frame",
         zlib + zlibImage("a=f,i=3", 40, 30) + zlibImage("a=f,i=3,r=2,x=3", 20, 10),
         {"\x1b_Gi=3;OK\x1b\\", "\x1b_Gi=3;OK\x1b\\", "\x1b_Gi=3,r=2;OK\x1b\\"}},
        {"a frame on a copy of one",
         zlib + zlibImage("a=f,i=3", 40, 30) + zlibImage("a=f,i=3,c=1,y=5", 20, 10),
         {"\x1b_Gi=3;OK\x1b\\", "\x1b_Gi=3;OK\x1b\\", "\x1b_Gi=3;OK\x1b\\"}},
        {"a frame read from a file", zlib + frameFromFile, {"\x1b_Gi=3;OK\x1b\\", "\x1b_Gi=3;OK\x1b\\"}},
        {"frames composed",
         zlibImage("a=t,i=6,q=2", 200, 100) + zlibImage("a=f,i=6", 200, 100) + "\x1b_Ga=c,i=6,c=2,r=1\x1b\\",
         {"\x1b_Gi=6;OK\x1b\\", "\x1b_Gi=6;OK\x1b\\"}},
        {"composed on RGB, widened",
         "\x1b_Ga=t,i=6,f=24,s=256,v=256,q=2;" + imageBase64(std::vector<unsigned char>(256 * 256 * 3, 0x33)) +
             "\x1b\\\x1b_Ga=c,i=6,c=1,r=1,x=128,w=128\x1b\\",
         {"\x1b_Gi=6;OK\x1b\\"}},
        {"deleted", zlib + "\x1b_Ga=d,d=I,i=3\x1b\\\x1b[6n", {"\x1b_Gi=3;OK\x1b\\", "\x1b[1;1R"}},
        {"queried, not stored", pngImage("a=q,i=5", 8, 8) + "\x1b[6n", {"\x1b_Gi=5;OK\x1b\\", "\x1b[1;1R"}},
        {"refused: bad zlib", junk + "\x1b[6n", {"\x1b_Gi=7;EINVAL: decompression failed\x1b\\", "\x1b[1;1R"}},
        {"refused: bad PNG",
         "\x1b_Ga=T,i=8,f=100;" + imageBase64({1, 2, 3, 4, 5, 6}) + "\x1b\\",
         {"\x1b_Gi=8;EINVAL: invalid data\x1b\\"}},
        {"refused: wrong size", zlibImage("a=t,i=9", 40, 30, 41), {"\x1b_Gi=9;EINVAL: invalid data\x1b\\"}},
        {"refused quietly", zlibImage("a=T,i=9,q=2", 20, 20000), {}},
        {"a PNG sent compressed, shown",
         "ab" + zlibPngImage("a=T,i=1", 50, 40) + "cd\x1b[6n",
         {"\x1b_Gi=1;OK\x1b\\", "\x1b[2;10R"}},
        {"size unknown: compressed bytes that are no PNG",
         "\x1b_Ga=T,i=8,f=100,o=z;" + imageBase64(zlibBytes(std::vector<unsigned char>(100, 7))) + "\x1b\\\x1b[6n",
         {"\x1b_Gi=8;EINVAL: invalid data\x1b\\", "\x1b[1;1R"}},
        {"a second image while the first decodes",
         zlibImage("a=T,i=1", 50, 40) + "x" + zlibImage("a=T,i=2", 30, 20) + "y\x1b[c",
         {"\x1b_Gi=1;OK\x1b\\", "\x1b_Gi=2;OK\x1b\\", "\x1b[?62;22;52c"}},
        {"shown, then the alternate screen",
         zlibImage("a=T,i=1", 50, 40) + "\x1b[?1049hx\x1b[6n",
         {"\x1b_Gi=1;OK\x1b\\", "\x1b[2;7R"}},
        {"an implicit id", zlibImage("a=T,I=5", 50, 40) + "\x1b[c", {"\x1b_Gi=1,I=5;OK\x1b\\", "\x1b[?62;22;52c"}},
    };
    for (const auto& c : cases) {
        PayloadSession sliced, onePass;
        for (PayloadSession* session : {&sliced, &onePass})
            session->parts.terminal.screen().kitty_images.image_options.file = true;
        sliced.termio->processOutput(bytes(c.read));
        sliced.termio->endImageJob();
        {
            std::lock_guard lock(onePass.parts.state.mutex);
            onePass.termio->processOutputLocked(bytes(c.read));
        }
        const auto replies = sliced.replies();
        EXPECT_EQ(replies, c.replies) << c.name;
        EXPECT_EQ(replies, onePass.replies()) << c.name;
        EXPECT_EQ(sliced.state(), onePass.state()) << c.name;
        EXPECT_EQ(sliced.parts.screenText(), onePass.parts.screenText()) << c.name;
    }
    std::filesystem::remove(file);
}

// An image the program gave neither an id nor a number is answered on no path, whatever goes
// wrong with it: its id is the terminal's own. The device attributes after it still come.
TEST(TermioImages, AnImageWithoutIdOrNumberIsAnsweredOnNoPath) {
    const std::string pixels = imageBase64(std::vector<unsigned char>(16, 0x40));
    struct Case {
        const char* name;
        std::string read;
    } cases[] = {
        {"tail chunks whose first never came", "\x1b_Gm=1;" + pixels + "\x1b\\\x1b_Gm=0;" + pixels + "\x1b\\"},
        {"one chunk without a size", "\x1b_Ga=t;" + pixels + "\x1b\\"},
        {"refused by its job: bad zlib",
         "\x1b_Ga=t,f=32,o=z,s=2,v=2;" + imageBase64(std::vector<unsigned char>(30, 0x55)) + "\x1b\\"},
        {"refused by its job: bad PNG", "\x1b_Ga=T,f=100;" + imageBase64({1, 2, 3, 4, 5, 6}) + "\x1b\\"},
        {"placed ahead, then refused", zlibImage("a=T", 40, 30, 41)},
        {"refused once the alternate screen is up", zlibImage("a=T,C=1", 40, 30, 41) + "\x1b[?1049h"},
        {"shown", zlibImage("a=T", 40, 30)},
    };
    for (const auto& c : cases) {
        PayloadSession sliced, onePass;
        const std::string read = c.read + "\x1b[c";
        sliced.termio->processOutput(bytes(read));
        sliced.termio->endImageJob();
        {
            std::lock_guard lock(onePass.parts.state.mutex);
            onePass.termio->processOutputLocked(bytes(read));
        }
        const std::vector<std::string> attributesOnly{"\x1b[?62;22;52c"};
        EXPECT_EQ(sliced.replies(), attributesOnly) << c.name << ": off the reader";
        EXPECT_EQ(onePass.replies(), attributesOnly) << c.name << ": in one pass";
    }
}

// Deleting, erasing, resetting or replacing drops images of up to hundreds
// of megabytes each: their memory goes back once the road let go of the
// mutex, never under it.
TEST(TermioImages, DroppedImagesAreFreedWithTheMutexFree) {
    struct Case {
        const char* name;
        std::string read;
        int freed;  // of the image's own pixels and its frame's
    } cases[] = {
        {"deleted with its data", "\x1b_Ga=d,d=I,i=1\x1b\\", 2},
        {"deleted by number", "\x1b_Ga=d,d=N,I=4\x1b\\", 2},
        {"its frame deleted", "\x1b_Ga=d,d=f,i=1,r=2\x1b\\", 1},
        {"the display erased", "ab\x1b[2J", 2},
        {"reset", "\033c", 2},
        {"replaced", "\x1b_Ga=t,i=1,f=32,s=1,v=1;" + imageBase64({1, 2, 3, 4}) + "\x1b\\", 2},
    };
    for (const auto& c : cases) {
        WatchedFrees frees;
        PayloadSession s;
        frees.mutex = &s.parts.state.mutex;
        s.termio->processOutput(bytes(imageWithAFrame));
        frees.watch(s.store());
        s.termio->processOutput(bytes(c.read));
        EXPECT_EQ(frees.freed, c.freed) << c.name;
        EXPECT_EQ(frees.underLock, 0) << c.name;
        frees.watching = false;
    }
}

// Bytes as tmux passes a pane's output on: escape and backslash in octal.
std::string paneOutput(std::string_view bytes) {
    std::string line = "%output %0 ";
    for (const char ch : bytes) line += ch == '\x1b' ? "\\033" : ch == '\\' ? "\\134" : std::string(1, ch);
    return line + "\n";
}

// Control mode entered, and the viewer's startup commands answered: one window of one 512x512 pane.
const std::string enterTmux = [] {
    std::string enter = "\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n";
    enter += "%begin 1 1 1\n3.3a\n%end 1 1 1\n%begin 1 1 1\n$1 @0 512 512 914d,512x512,0,0,0\n%end 1 1 1\n";
    for (int i = 0; i < 5; ++i) enter += "%begin 1 1 1\n%end 1 1 1\n";  // captures and list-panes
    return enter;
}();

// A session following tmux, its commands taken as written.
struct TmuxSession : PayloadSession {
    TmuxSession() { termio->stream.handler.tmuxCommandsHandedOver = ~std::uint64_t(0); }
    tmux::TmuxViewer* viewer() { return termio->stream.handler.tmuxViewer.get(); }
    Terminal* pane() { return viewer() ? viewer()->pane(0) : nullptr; }
    // The pane's rows and images, under the mutex.
    std::string paneState() {
        std::lock_guard lock(parts.state.mutex);
        Terminal* t = pane();
        if (!t) return "no pane";
        std::string out = imageState(*t);
        for (std::uint32_t y = 0; y < 4; ++y) out += "|" + rowText(*t, y);
        return out;
    }
};

// A pane's first image job, held for the test on the road's thread; later ones run at once.
struct HeldPaneJob {
    std::function<void()> work;
    std::promise<bool> handed;  // false: the road ended with no job handed over
    std::atomic<bool> told{false};
    std::thread reader;

    HeldPaneJob(TmuxSession& s, const std::string& read) {
        s.termio->startImageJob = [this](std::function<void()> w) {
            if (work) return w();
            work = std::move(w);
            tell(true);
        };
        reader = std::thread([this, &s, read] {
            s.termio->processOutput(bytes(read));
            tell(false);
        });
    }
    void tell(bool held) {
        if (!told.exchange(true)) handed.set_value(held);
    }
    // Runs the held job, if any, and waits for the road.
    void finish() {
        if (work) work();
        reader.join();
    }
};

// The same in a tmux pane's terminal, and for the panes that go.
TEST(TermioImages, ImagesDroppedInTmuxPanesAreFreedWithTheMutexFree) {
    const auto output = paneOutput;
    struct Case {
        const char* name;
        std::string read;
        int freed;
    } cases[] = {
        {"deleted with its data", output("\x1b_Ga=d,d=I,i=1\x1b\\"), 2},
        {"its frame deleted", output("\x1b_Ga=d,d=f,i=1,r=2\x1b\\"), 1},
        {"the display erased", output("ab\x1b[2J"), 2},
        {"reset", output("\033c"), 2},
        {"the session changed, its panes gone", "%session-changed $2 t\n", 2},
        {"the session ended", "%exit\n\x1b\\", 2},
    };
    for (const auto& c : cases) {
        WatchedFrees frees;
        TmuxSession s;
        frees.mutex = &s.parts.state.mutex;
        s.termio->processOutput(bytes(enterTmux + output(imageWithAFrame)));
        const auto& viewer = s.termio->stream.handler.tmuxViewer;
        ASSERT_TRUE(viewer) << c.name;
        Terminal* pane = viewer->pane(0);
        ASSERT_TRUE(pane) << c.name;
        frees.watch(pane->screen().kitty_images.store);
        s.termio->processOutput(bytes(c.read));
        EXPECT_EQ(frees.freed, c.freed) << c.name;
        EXPECT_EQ(frees.underLock, 0) << c.name;
        frees.watching = false;
    }
}

// A tmux pane's image that takes long to inflate or decode does so with the
// mutex free, nothing after it in the pane's line parsed meanwhile; the pane
// ends as one pass leaves it (its replies go nowhere, as ever).
TEST(TermioImages, APaneImageJobRunsWithTheMutexFree) {
    struct Case {
        const char* name;
        std::string image;
    } cases[] = {
        {"zlib, shown", zlibImage("a=T,i=1", 50, 40)},
        {"PNG, shown", pngImage("a=T,i=1", 50, 40)},
        {"PNG compressed", zlibPngImage("a=t,i=1", 50, 40)},
        {"refused: wrong size", zlibImage("a=T,i=9", 40, 30, 41)},
        {"a frame painted in", zlibImage("a=t,i=1,q=2", 40, 30) + zlibImage("a=f,i=1", 40, 30)},
    };
    for (const auto& c : cases) {
        const std::string read = enterTmux + paneOutput("ab" + c.image + "cd\x1b[6n") + paneOutput("ef");
        TmuxSession s, onePass;
        HeldPaneJob job(s, read);
        if (job.handed.get_future().get()) {
            // Taken while the job is held: the job runs with the mutex free.
            std::lock_guard lock(s.parts.state.mutex);
            Terminal* pane = s.pane();
            EXPECT_NE(pane, nullptr) << c.name;
            for (std::uint32_t y = 0; pane && y < 4; ++y)
                EXPECT_EQ(rowText(*pane, y).find('c'), std::string::npos) << c.name << ": nothing after it yet";
            EXPECT_TRUE(!pane || pane->screen().kitty_images.store.images().empty() ||
                        c.image.find("a=f") != c.image.npos)
                << c.name << ": nothing stored before its pixels";
        } else {
            ADD_FAILURE() << c.name << ": the job ran under the mutex";
        }
        job.finish();
        {
            std::lock_guard lock(onePass.parts.state.mutex);
            onePass.termio->processOutputLocked(bytes(read));
        }
        EXPECT_EQ(s.paneState(), onePass.paneState()) << c.name;
        EXPECT_EQ(s.viewer()->imageBudget().used, onePass.viewer()->imageBudget().used) << c.name;
        // Less by the job's inflating and decoding: under the mutex the read pays for it, off it not.
        EXPECT_LT(s.viewer()->work().used, onePass.viewer()->work().used) << c.name;
        EXPECT_EQ(s.replies(), onePass.replies()) << c.name;
    }
}

// A pane's image job runs with the mutex free, so the read's pane work, which
// bounds a hold, does not pay for it: a screenshot of more pixels than a
// read may work through is stored and the session is still followed. The
// image limit bounds it instead: an image over it is refused as the store
// refuses one, with its error in the log, and the pane's line goes on. A
// query, whose answer goes nowhere, is held to the limit too.
TEST(TermioImages, APaneImageIsBoundedByTheImageLimitNotByTheRead) {
    constexpr std::uint64_t pixels = 1000 * 1000 * 4;  // twice what a read's work pays for
    static_assert(pixels * WorkMeter::imageByte > tmux::TmuxViewer::readWorkCells);
    constexpr std::uint64_t unlimited = kitty::ImageStore::kDefaultLimit;
    struct Case {
        const char* name;
        std::string image;
        std::uint64_t limit;
        std::uint64_t stored;
        bool refused;
    } cases[] = {
        {"zlib", zlibImage("a=T,i=1", 1000, 1000), unlimited, pixels, false},
        {"PNG", pngImage("a=T,i=1", 1000, 1000), unlimited, pixels, false},
        {"PNG compressed", zlibPngImage("a=T,i=1", 1000, 1000), unlimited, pixels, false},
        {"as large as the limit", zlibImage("a=T,i=1", 1000, 1000), pixels, pixels, false},
        {"zlib over the limit", zlibImage("a=T,i=1", 1000, 1000), pixels - 1, 0, true},
        {"PNG over the limit", pngImage("a=T,i=1", 1000, 1000), pixels - 1, 0, true},
        {"PNG compressed over the limit", zlibPngImage("a=T,i=1", 1000, 1000), pixels - 1, 0, true},
        {"a query", zlibImage("a=q,i=1", 1000, 1000), unlimited, 0, false},
        {"a query over the limit", pngImage("a=q,i=1", 1000, 1000), pixels - 1, 0, true},
    };
    for (const auto& c : cases) {
        TmuxSession s;
        s.termio->processOutput(bytes(enterTmux));
        ASSERT_NE(s.viewer(), nullptr) << c.name;
        {
            std::lock_guard lock(s.parts.state.mutex);
            s.viewer()->setImageLimit(c.limit);
        }
        testsupport::LogCapture logs(log::destStderr);
        s.termio->processOutput(bytes(paneOutput(c.image + "\x1b[Hx")));
        s.termio->processOutput(bytes(paneOutput("y")));
        std::lock_guard lock(s.parts.state.mutex);
        EXPECT_EQ(s.viewer()->state(), tmux::TmuxViewer::State::running) << c.name;
        Terminal* pane = s.pane();
        ASSERT_NE(pane, nullptr) << c.name;
        EXPECT_EQ(rowText(*pane, 0), "xy") << c.name << ": the line and the next one go on";
        EXPECT_EQ(s.viewer()->imageBudget().used, c.stored) << c.name;
        EXPECT_EQ(pane->screen().kitty_images.store.images().size(), c.stored ? 1U : 0U) << c.name;
        EXPECT_EQ(logs.stderrText().find("over its budget"), std::string::npos) << c.name;
        if (c.refused) {
            EXPECT_NE(logs.stderrText().find("ENOMEM"), std::string::npos) << c.name << ":\n" << logs.stderrText();
        }
    }
}

// While a pane's job runs the terminal may close or stop following the
// session: the job ends at its next step or its result is dropped, the
// pane takes nothing, and the rest of its line is fed only while the session
// is still followed.
TEST(TermioImages, APaneImageJobWhoseSessionEndsMeanwhileTakesNothing) {
    struct Case {
        const char* name;
        std::function<void(TmuxSession&)> meanwhile;  // under the mutex
        const char* row;                              // the pane's first row after
    } cases[] = {
        {"the terminal closes", [](TmuxSession& s) { s.termio->stopOutput(); }, ""},
        {"the user interrupts",
         [](TmuxSession& s) { s.termio->stream.handler.stopFollowingTmux("the user interrupted"); }, ""},
        // Still followed: the line goes on.
        {"the image limit goes to zero", [](TmuxSession& s) { s.viewer()->setImageLimit(0); }, "x"},
    };
    for (const auto& c : cases) {
        TmuxSession s;
        HeldPaneJob job(s, enterTmux + paneOutput(zlibImage("a=T,i=1", 200, 100) + "x"));
        if (job.handed.get_future().get()) {
            std::lock_guard lock(s.parts.state.mutex);
            c.meanwhile(s);
        } else {
            ADD_FAILURE() << c.name << ": the job ran under the mutex";
        }
        job.finish();
        std::lock_guard lock(s.parts.state.mutex);
        Terminal* pane = s.pane();
        ASSERT_NE(pane, nullptr) << c.name;
        EXPECT_TRUE(pane->screen().kitty_images.store.images().empty()) << c.name;
        EXPECT_EQ(s.viewer()->imageBudget().used, 0U) << c.name;
        EXPECT_EQ(rowText(*pane, 0), c.row) << c.name;
        EXPECT_EQ(pane->image_jobs, nullptr) << c.name;
    }
}

// Output the host hands over under the mutex while the road is away in a
// pane's job (a child's exit message) waits for the road, which parses it
// once back, after the line: as if it came after the read.
TEST(TermioImages, OutputHandedOverWhileAPaneJobRunsWaitsForTheRoad) {
    const std::string read = enterTmux + paneOutput("ab" + zlibImage("a=T,i=1", 50, 40) + "cd");
    TmuxSession s, onePass;
    HeldPaneJob job(s, read);
    if (job.handed.get_future().get()) {
        std::lock_guard lock(s.parts.state.mutex);
        s.termio->processOutputLocked(bytes("\nexited"));
    } else {
        ADD_FAILURE() << "the job ran under the mutex";
    }
    job.finish();
    {
        std::lock_guard lock(onePass.parts.state.mutex);
        onePass.termio->processOutputLocked(bytes(read + "\nexited"));
    }
    EXPECT_EQ(s.paneState(), onePass.paneState());
    EXPECT_EQ(s.parts.screenText(), onePass.parts.screenText());
}

// Replies taken as the io thread takes them, while `feed` runs; the taker
// calls `look` under the terminal mutex between takes.
std::vector<std::string> repliesWhile(RoadSession& s, const std::function<void()>& feed,
                                      const std::function<void()>& look = {}) {
    std::vector<std::string> got;
    std::atomic<bool> fed{false};
    std::thread taker([&] {
        while (true) {
            const bool last = fed;
            if (look) {
                std::lock_guard lock(s.parts.state.mutex);
                look();
            }
            while (auto m = s.parts.queue.pop()) {
                const auto b = m->writeBytes();
                got.emplace_back(reinterpret_cast<const char*>(b.data()), b.size());
                m->free();
            }
            if (last) return;
            std::this_thread::yield();
        }
    });
    feed();
    fed = true;
    taker.join();
    return got;
}

// A reply waiting for room in the io queue lets the mutex go inside its action: output a host
// thread hands over meanwhile (the child's exit message) waits for the road and comes after
// what the road was parsing, as in one pass.
TEST(TermioImages, OutputHandedOverWhileAReplyWaitsForRoomWaitsForTheRoad) {
    std::string read;
    for (std::size_t i = 0; i < IoQueue::capacity + 8; ++i) read += "\x1b[c";
    read += "ab";
    RoadSession s(80, 24), onePass(80, 24);
    std::thread road([&] { s.termio->processOutput(bytes(read)); });
    // The road waits once the queue is full and nobody takes from it.
    while (s.parts.queue.size() < IoQueue::capacity) std::this_thread::yield();
    {
        std::lock_guard lock(s.parts.state.mutex);
        s.termio->processOutputLocked(bytes("\r\nexited"));
    }
    std::size_t taken = 0;
    while (taken < IoQueue::capacity + 8) taken += s.replies().size();
    road.join();
    repliesWhile(onePass, [&] {
        std::lock_guard lock(onePass.parts.state.mutex);
        onePass.termio->processOutputLocked(bytes(read + "\r\nexited"));
    });
    EXPECT_EQ(s.parts.screenText(), onePass.parts.screenText());
}

std::string hexName(std::string_view name) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : name) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// Long DCS strings read as the pty gives them end as one pass byte by byte
// ends them: a request of many names is answered over several holds of the
// mutex, each answer whole and in order, before anything after it; data
// nobody keeps and a request cut at its limit cost their bytes only.
TEST(TermioLargeStrings, LongDcsStringsEndAsInOnePass) {
    std::string names;
    for (std::size_t i = 0; names.size() < (512u << 10); ++i) {
        const auto table = xtgettcap::tableNames();
        names += hexName(i % 5 == 4 ? std::string_view("nope") : table[i % table.size()]) + ";";
    }
    const std::string read = "\x1bP+q" + names + "\x1b\\\x1bP$qm\x1b\\" + "\x1bP1;2z" + std::string(1u << 20, 'x') +
                             "\x1b\\after\x1b[6n\x1bP+q" + std::string(1536u << 10, 'a') + "\x1b\\\x1b[5n";
    PayloadSession sliced;
    // The renderer is woken each time the road takes the mutex back for a
    // slice: seen while names wait, the answers span several slices.
    std::set<int> slicesAnswering;
    const auto got = repliesWhile(
        sliced,
        [&] {
            for (std::size_t at = 0; at < read.size(); at += 65536)
                sliced.termio->processOutput(bytes(read.substr(at, 65536)));
        },
        [&] {
            if (sliced.termio->stream.handler.answersLeft()) slicesAnswering.insert(sliced.parts.rendererWakeup.count);
        });
    EXPECT_GE(slicesAnswering.size(), 2u) << "the answers took one slice";

    PayloadSession onePass;
    const auto want = repliesWhile(onePass, [&] {
        std::lock_guard lock(onePass.parts.state.mutex);
        onePass.termio->stream.nextBytewise(bytes(read));
    });
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[got.size() - 2], "\x1b[1;6R");
    EXPECT_EQ(sliced.parts.screenText(), onePass.parts.screenText());
    EXPECT_NE(sliced.parts.screenText().find("after"), std::string::npos);
}

TEST(TermioLargeStrings, AClipboardWriteOfMegabytesArrivesWholeAndInOrder) {
    std::string text(3u << 20, 'x');
    for (std::size_t i = 0; i < text.size(); i += 4096) text[i] = char('A' + i / 4096 % 26);
    const std::string osc = "\x1b]52;p;" + text + "\x1b\\";
    PayloadSession s;
    // Split as reads come, with titles before and after it and a small write last.
    const std::string read = "\x1b]2;one\x07" + osc + "\x1b]2;two\x07\x1b]52;c;YWJj\x07";
    for (std::size_t at = 0; at < read.size(); at += 65536) s.termio->processOutput(bytes(read.substr(at, 65536)));
    using T = SurfaceMessageTag;
    using K = ClipboardKind;
    std::vector<std::tuple<T, K, std::string>> got;
    while (auto m = s.parts.mailbox.pop()) got.emplace_back(m->tag, m->clipboard, m->text);
    const std::vector<std::tuple<T, K, std::string>> want = {{T::set_title, K::standard, "one"},
                                                             {T::clipboard_write, K::primary, text},
                                                             {T::set_title, K::standard, "two"},
                                                             {T::clipboard_write, K::standard, "YWJj"}};
    EXPECT_TRUE(got == want) << got.size() << " messages";
}

}  // namespace
}  // namespace quorrel::testing
