// OSC 52 clipboard reads and writes and the working directory, through the
// terminal stream handler.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "VtFixture.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the embedder saw, and how it answers reads.
struct Board {
    std::vector<std::string> requests;
    std::optional<ClipboardReadResult> answer;  // none: return without completing
    // How often the read callback completes one request; 2 provokes the duplicate completion.
    int completions = 1;
};

// Every location other than primary and selection comes out as "standard".
std::string locName(ClipboardLocation l) {
    return l == ClipboardLocation::primary ? "primary" : l == ClipboardLocation::selection ? "selection" : "standard";
}

// Records each clipboard request as one line of text and answers it on the spot. The callbacks
// capture nothing and find the board through ctx, so ctx must point at a ClipVt: the cast down
// from Vt is not checked.
struct ClipVt : Vt {
    Board board;
    ClipVt() : Vt(10, 3) {
        stream.handler.clipboard_read = [](void* ctx, const ClipboardReadRequest& r) {
            auto& self = static_cast<ClipVt&>(vtOf(ctx));
            std::string line = "read " + locName(r.loc);
            for (auto m : r.mime_types) line += " " + std::string(m);
            // A plain OSC 52 read sets none of these fields. The suffix makes the exact comparison
            // in the tests fail if one is ever set.
            if (r.list || r.granted || r.has_password || !r.name.empty()) line += " flags!";
            self.board.requests.push_back(line);
            // Completion happens inside the callback, before it returns. Without an answer the
            // callback just returns, and the handler has to cope with a request nobody completed.
            if (self.board.answer)
                for (int i = 0; i < self.board.completions; ++i) r.complete(r.completion_ctx, *self.board.answer);
        };
        stream.handler.clipboard_write = [](void* ctx, const ClipboardWriteRequest& r) {
            auto& self = static_cast<ClipVt&>(vtOf(ctx));
            std::string line = "write " + locName(r.loc);
            // A clearing write has no entries, so its line ends after the location, as in "write
            // standard".
            for (const auto& e : r.entries) line += " " + std::string(e.mime) + "=" + std::string(e.data);
            if (r.granted || r.has_password) line += " flags!";
            self.board.requests.push_back(line);
            r.complete(r.completion_ctx, {ClipboardWriteResult::Tag::ok, false});
        };
    }
};

// The result refers to the caller's array through a span, so that array must stay alive until the
// read has been answered.
ClipboardReadResult dataResult(std::span<const KittyClipboardEntry> entries) {
    ClipboardReadResult r;
    r.tag = ClipboardReadResult::Tag::data;
    r.entries = entries;
    return r;
}

TEST(Osc52, Reads) {
    // The image comes first so that taking the first entry would be wrong. The expected payload
    // aGkh is "hi!", found under UTF8_STRING although the request asks for text/plain. A span of
    // length 1 leaves only the image, and the reply is then empty.
    static const KittyClipboardEntry entries[] = {{"image/png", "PNG"}, {"UTF8_STRING", "hi!"}};
    // An unknown kind (x) and a missing one both read the standard clipboard, and the reply says c
    // instead of repeating what was sent. Each reply ends with the terminator of its request, BEL
    // or ST.
    const struct {
        std::string seq;
        std::optional<ClipboardReadResult> answer;
        std::string request, reply;
    } cases[] = {
        {"\x1b]52;c;?\x07", dataResult(entries), "read standard text/plain", "\x1b]52;c;aGkh\x07"},
        {"\x1b]52;p;?\x1b\\", dataResult(entries), "read primary text/plain", "\x1b]52;p;aGkh\x1b\\"},
        {"\x1b]52;s;?\x07", dataResult(entries), "read selection text/plain", "\x1b]52;s;aGkh\x07"},
        {"\x1b]52;x;?\x07", dataResult(entries), "read standard text/plain", "\x1b]52;c;aGkh\x07"},
        {"\x1b]52;;?\x07", dataResult(entries), "read standard text/plain", "\x1b]52;c;aGkh\x07"},
        {"\x1b]52;c;?\x07", ClipboardReadResult{}, "read standard text/plain", "\x1b]52;c;\x07"},
        {"\x1b]52;c;?\x07", dataResult(std::span(entries, 1)), "read standard text/plain", "\x1b]52;c;\x07"},
        {"\x1b]52;c;?\x07", std::nullopt, "read standard text/plain", "\x1b]52;c;\x07"},
    };
    // The last two cases, a default result and no completion at all, both give an empty reply, so
    // a program waiting for an answer still gets one.
    for (const auto& c : cases) {
        testsupport::LogCapture logs(log::destStderr);
        ClipVt vt;
        vt.board.answer = c.answer;
        vt.feed(c.seq);
        EXPECT_THAT(vt.board.requests, ElementsAre(c.request)) << c.seq;
        EXPECT_EQ(vt.take(), c.reply) << c.seq;
        EXPECT_THAT(logs.stderrLines(), IsEmpty());
    }
}

TEST(Osc52, ReadPaddingAndDoubleCompletion) {
    testsupport::LogCapture logs(log::destStderr);
    ClipVt vt;
    // One byte encodes with two padding characters (YQ==) and two bytes with one (YWI=). The three
    // bytes of "hi!" in the test above need none.
    static const KittyClipboardEntry one[] = {{"text/plain", "a"}}, two[] = {{"text/plain", "ab"}};
    vt.board.answer = dataResult(one);
    vt.board.completions = 2;
    vt.feed("\x1b]52;c;?\x07");
    EXPECT_EQ(vt.take(), "\x1b]52;c;YQ==\x07") << "answered once";
    EXPECT_THAT(logs.stderrLines(),
                ElementsAre("warning(stream_terminal): clipboard read replied more than once, ignoring"));
    // The guard against a second completion belongs to a single request: the next read on the same
    // stream is answered normally.
    vt.board.answer = dataResult(two);
    vt.board.completions = 1;
    vt.feed("\x1b]52;c;?\x07");
    EXPECT_EQ(vt.take(), "\x1b]52;c;YWI=\x07");
}

TEST(Osc52, ReadWithoutCallbackIsDropped) {
    ClipVt vt;
    vt.stream.handler.clipboard_read = nullptr;
    vt.feed("\x1b]52;c;?\x07");
    // With no callback there is no reply at all, unlike a callback that returns without
    // completing, which yields an empty one.
    EXPECT_EQ(vt.take(), "");
}

TEST(Osc52, Writes) {
    // Padding may be left off, but if present it must fill the last group of four. A single
    // leftover character holds 6 bits, less than a byte, so it is refused, as are a space and the
    // '-' of the URL alphabet.
    const struct {
        std::string data;
        std::vector<std::string> requests;
        bool warned;
    } cases[] = {
        {"aGk=", {"write standard text/plain=hi"}, false},
        {"aGk", {"write standard text/plain=hi"}, false},  // 4k + 3, unpadded
        {"YQ", {"write standard text/plain=a"}, false},    // 4k + 2, unpadded
        {"YQ==", {"write standard text/plain=a"}, false},
        {"aGVsbG8=", {"write standard text/plain=hello"}, false},
        {"", {"write standard"}, false},  // clears
        {"Y", {}, true},                  // 4k + 1
        {"YQ=", {}, true},                // padded but not a multiple of 4
        {"Y===", {}, true},
        {"YQ==YQ==", {}, true},  // data after padding
        {"aG k", {}, true},
        {"aGk-", {}, true},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture logs(log::destStderr);
        ClipVt vt;
        vt.feed("\x1b]52;c;" + c.data + "\x07");
        // Refused data must lead to no request at all. Passing it on as an empty write would clear
        // the clipboard.
        EXPECT_EQ(vt.board.requests, c.requests) << c.data;
        EXPECT_EQ(vt.take(), "") << "a write is never answered";
        if (c.warned)
            EXPECT_THAT(logs.stderrLines(),
                        ElementsAre("warning(stream_terminal): OSC 52 clipboard write is not valid base64, ignoring"))
                << c.data;
        else EXPECT_THAT(logs.stderrLines(), IsEmpty()) << c.data;
    }

    ClipVt primary;
    primary.feed("\x1b]52;p;aGk=\x07");
    EXPECT_THAT(primary.board.requests, ElementsAre("write primary text/plain=hi"));
}

TEST(Osc52, WriteWithoutCallbackDoesNothing) {
    testsupport::LogCapture logs(log::destStderr);
    ClipVt vt;
    vt.stream.handler.clipboard_write = nullptr;
    // An invalid write, a valid one and a clear, in that order. With a callback set, the first
    // would log a warning.
    vt.feed("\x1b]52;c;Y\x07\x1b]52;c;aGk=\x07\x1b]52;c;\x07");
    EXPECT_THAT(vt.board.requests, IsEmpty());
    EXPECT_THAT(logs.stderrLines(), IsEmpty()) << "invalid data is not even looked at";
}

TEST(Osc52, WriteOutOfMemory) {
    testsupport::LogCapture logs(log::destStderr);
    ClipVt vt;
    // The stream has its own memory resource so that collecting the long sequence succeeds. Only
    // what is allocated through the terminal's allocator can fail.
    Stream<TerminalStreamHandler> s(std::pmr::new_delete_resource());
    s.handler.terminal = &vt.t();
    s.handler.ctx = &vt;
    // The fixture's callback is attached, so a write that got through despite the failure would
    // appear in vt.board.requests.
    s.handler.clipboard_write = vt.stream.handler.clipboard_write;
    // 4000 is a multiple of 4 and 'A' is a valid character, so the data decodes to 3000 bytes and
    // cannot be refused as bad base64.
    const std::string seq = "\x1b]52;c;" + std::string(4000, 'A') + "\x07";
    // Failure is switched on for this one call only; setting up and tearing down the terminal need
    // a working allocator.
    vt.term.alloc.failing = true;
    s.nextSlice({reinterpret_cast<const std::uint8_t*>(seq.data()), seq.size()});
    vt.term.alloc.failing = false;
    EXPECT_THAT(vt.board.requests, IsEmpty());
    EXPECT_THAT(logs.stderrLines(),
                ElementsAre("warning(stream_terminal): error handling clipboard operation err=error.OutOfMemory"));
}

TEST(WorkingDirectory, StoredAsReported) {
    testsupport::LogCapture logs(log::destStderr);
    Vt vt(10, 3);
    // The callback reads the directory back from the terminal, so each event also shows that the
    // new value was stored before the callback ran.
    vt.stream.handler.pwd_changed = [](void* ctx) { vtOf(ctx).event("pwd " + std::string(vtOf(ctx).t().pwdText())); };

    vt.feed("\x1b]7;file://host/home/me\x07");
    EXPECT_EQ(vt.t().pwdText(), "file://host/home/me");
    // The stored buffer ends in a NUL that pwdText() leaves out: 19 characters take 20 bytes.
    EXPECT_EQ(vt.t().pwd.size(), std::string_view("file://host/home/me").size() + 1);
    EXPECT_EQ(vt.t().pwd.back(), '\0');

    // Longer than an OSC 7 string can carry: other reports reach the handler directly.
    const std::string longDir = "/" + std::string(4999, 'd');
    vt.stream.handler.reportPwd(longDir);
    EXPECT_EQ(vt.t().pwdText(), longDir.substr(0, 4096));
    // The limit of 4096 applies to the text, and the NUL comes on top of it.
    EXPECT_EQ(vt.t().pwd.size(), 4097u);
    EXPECT_THAT(logs.stderrLines(),
                ElementsAre("warning(stream_terminal): pwd url length 5000 exceeds max length 4096, truncating"));

    vt.feed("\x1b]7;\x07");
    // An empty report leaves the buffer truly empty, without even the NUL.
    EXPECT_TRUE(vt.t().pwd.empty());
    ASSERT_EQ(vt.events.size(), 3u);
    EXPECT_EQ(vt.events.back(), "pwd ") << "an empty directory still tells";

    // The literal is split because a hex escape takes every hex digit that follows: "\x1bc" would
    // be one escape, not ESC and the letter c.
    vt.feed(
        "\x1b]7;/tmp\x07\x1b"
        "c");
    EXPECT_TRUE(vt.t().pwd.empty()) << "a full reset forgets it";
    // The fourth event is the report of /tmp. The reset empties the directory without calling
    // pwd_changed.
    EXPECT_EQ(vt.events.size(), 4u);
}

}  // namespace
}  // namespace quorrel::testing
