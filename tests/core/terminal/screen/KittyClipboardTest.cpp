// The kitty clipboard protocol (OSC 5522) through the terminal stream handler.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "VtFixture.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the clipboard protocol with OSC 5522 sequences and checks both ends: what the embedder is
// asked for, and which bytes go back to the program. KittyVt installs the two clipboard callbacks,
// notes each request as a line of text and answers from fields the test sets beforehand. A read is
// settled within one sequence. A write is a session: type=write opens it, wdata and walias fill
// it, and a wdata without a type closes it and hands the data over. take() yields the replies
// since the previous call.
std::string b64(std::string_view s) {
    std::pmr::string out;
    base64::encodeAppend(s, out);
    return std::string(out);
}

std::string osc(std::string_view body) { return "\x1b]5522;" + std::string(body) + "\x07"; }

// Both callbacks call complete before they return, so a test can look at the reply as soon as feed
// is done. The answer fields must be set before the sequence is fed.
struct KittyVt : Vt {
    std::vector<std::string> requests;
    ClipboardReadResult readAnswer;
    std::vector<KittyClipboardEntry> readEntries;
    // Holds views, not copies, so the strings put in here must outlive the read.
    std::vector<std::string_view> available;
    // An empty value means the write callback notes the request but never completes it.
    std::optional<ClipboardWriteResult> writeAnswer = ClipboardWriteResult{ClipboardWriteResult::Tag::ok, false};
    bool answerReads = true;

    KittyVt() : Vt(10, 3) {
        // The lambda captures nothing and finds its object through ctx. The downcast holds because
        // a KittyVt installs the callback on its own stream.
        stream.handler.clipboard_read = [](void* ctx, const ClipboardReadRequest& r) {
            auto& self = static_cast<KittyVt&>(vtOf(ctx));
            std::string line = "read";
            for (auto m : r.mime_types) line += " " + std::string(m);
            if (r.list) line += " +list";
            if (r.granted) line += " +granted";
            if (r.has_password) line += " +pw";
            if (r.loc == ClipboardLocation::primary) line += " +primary";
            self.requests.push_back(line);
            if (!self.answerReads) return;
            // The copy keeps the tag and the remember flag chosen by the test, and the entries and
            // types are attached at the time of the request.
            ClipboardReadResult res = self.readAnswer;
            res.entries = self.readEntries;
            res.available_types = self.available;
            r.complete(r.completion_ctx, res);
        };
        stream.handler.clipboard_write = [](void* ctx, const ClipboardWriteRequest& r) {
            auto& self = static_cast<KittyVt&>(vtOf(ctx));
            std::string line = "write";
            for (const auto& e : r.entries) line += " " + std::string(e.mime) + "=" + std::string(e.data);
            if (r.granted) line += " +granted";
            if (r.has_password) line += " +pw";
            self.requests.push_back(line);
            if (self.writeAnswer) r.complete(r.completion_ctx, *self.writeAnswer);
        };
    }
};

TEST(KittyClipboard, ReadRequests) {
    KittyVt vt;
    vt.readAnswer.tag = ClipboardReadResult::Tag::denied;
    // The id comes back without the characters "/", space and "!". The payload is split at spaces,
    // tabs and newlines, "." turns into the list flag, and the sixth word, "c", is not passed on.
    vt.feed(osc("type=read:id=a/b c!d;" + b64("text/plain  text/html\t.\na b c")));
    EXPECT_THAT(vt.requests, ElementsAre("read text/plain text/html a b +list"));
    EXPECT_EQ(vt.take(), "\x1b]5522;type=read:status=EPERM:id=abcd\x07");

    // Malformed metadata or type: silence.
    for (std::string body : {"type=read:", "type=reed", "id=1", "", "type=read:pw=!!!!", "type=read;@@"}) {
        vt.requests.clear();
        vt.feed(osc(body));
        EXPECT_THAT(vt.requests, IsEmpty()) << body;
        EXPECT_EQ(vt.take(), "") << body;
    }

    // Longer than the reply will carry: the id is cut to 512 characters.
    const std::string longId(600, 'x');
    vt.answerReads = false;
    vt.feed("\x1b]5522;type=read:id=" + longId + ";" + b64("text/plain") + "\x1b\\");
    EXPECT_EQ(vt.take(), "\x1b]5522;type=read:status=EPERM:id=" + longId.substr(0, 512) + "\x1b\\")
        << "unanswered reads are refused";

    // With no callback at all the read is refused with the same status as an unanswered one.
    vt.stream.handler.clipboard_read = nullptr;
    vt.feed(osc("type=read:id=q;" + b64("text/plain")));
    EXPECT_EQ(vt.take(), "\x1b]5522;type=read:status=EPERM:id=q\x07");
}

TEST(KittyClipboard, ReadReplySequence) {
    KittyVt vt;
    vt.readAnswer.tag = ClipboardReadResult::Tag::data;
    const std::string big(5000, 'z');
    // The entries are given in another order than the request names them, and one is empty, to
    // show that neither the order nor the empty entry carries over into the reply.
    vt.readEntries = {{"text/html", "<b>"}, {"text/plain", big}, {"image/png", ""}};
    vt.available = {"text/plain", "text/html"};
    vt.feed(osc("type=read:loc=primary:id=7;" + b64(". text/plain image/png text/html")));
    EXPECT_THAT(vt.requests, ElementsAre("read text/plain image/png text/html +list +primary"));
    const std::string tp = b64("text/plain"), th = b64("text/html");
    // The list of available types comes first, under the type ".", and the data follows in the
    // order of the request. The 5,000 bytes go out as 4,096 and 904, each piece encoded on its
    // own. The empty image/png gets no packet, and loc appears in the OK packet alone.
    EXPECT_EQ(vt.take(),
              "\x1b]5522;type=read:status=OK:loc=primary:id=7\x07"
              "\x1b]5522;type=read:status=DATA:id=7:mime=" +
                  b64(".") + ";" + b64("text/plain text/html\n") +
                  "\x07"
                  "\x1b]5522;type=read:status=DATA:id=7:mime=" +
                  tp + ";" + b64(big.substr(0, 4096)) +
                  "\x07"
                  "\x1b]5522;type=read:status=DATA:id=7:mime=" +
                  tp + ";" + b64(big.substr(4096)) +
                  "\x07"
                  "\x1b]5522;type=read:status=DATA:id=7:mime=" +
                  th + ";" + b64("<b>") +
                  "\x07"
                  "\x1b]5522;type=read:status=DONE:id=7\x07");

    const struct {
        ClipboardReadResult::Tag tag;
        std::string status;
    } refusals[] = {{ClipboardReadResult::Tag::unsupported, "ENOSYS"},
                    {ClipboardReadResult::Tag::busy, "EBUSY"},
                    {ClipboardReadResult::Tag::io_error, "EIO"}};
    // A refusal is a single packet without OK or DONE, and it has no id because the request gave
    // none.
    for (const auto& r : refusals) {
        vt.readAnswer.tag = r.tag;
        vt.feed(osc("type=read;" + b64("text/plain")));
        EXPECT_EQ(vt.take(), "\x1b]5522;type=read:status=" + r.status + "\x07");
    }
}

// A write session: open, chunks, close; returns what the embedder got and the reply.
std::pair<std::vector<std::string>, std::string> write(KittyVt& vt, const std::vector<std::string>& middle) {
    // Drops what earlier sessions noted, so the returned list belongs to this one.
    vt.requests.clear();
    vt.feed(osc("type=write:id=w"));
    for (const auto& m : middle) vt.feed(osc(m));
    // Without a type this is the end of the session, not another chunk. If a chunk has already
    // failed, the session is gone and this adds no second reply.
    vt.feed(osc("type=wdata"));
    return {vt.requests, vt.take()};
}

TEST(KittyClipboard, WriteSessions) {
    const std::string tp = "type=wdata:mime=" + b64("text/plain");
    const std::string th = "type=wdata:mime=" + b64("text/html");
    const std::string hello = b64("hello");  // aGVsbG8=
    // Base64 is decoded across chunks of one type. Cut after six characters, "aGVsbG" yields "hel"
    // and holds "bG" back until "8=" completes "hello". Padding ends a chunk: "YQ==" and "Yg==" in
    // two chunks give "ab", but joined in one they are an error, as is data after a "=" that
    // completes a carry.
    const struct {
        // Chunks of the same type in a row are joined, but "one" is replaced by "two" because
        // text/html came between them. An alias repeats the data of its target under another name,
        // and the alias for image/png adds nothing since no such data was sent.
        std::vector<std::string> middle;
        std::vector<std::string> requests;
        std::string status;
    } cases[] = {
        {{tp + ";" + hello}, {"write text/plain=hello"}, "DONE"},
        // Split after the 4th and after the 6th character: the carry joins the pieces.
        {{tp + ";" + hello.substr(0, 4), tp + ";" + hello.substr(4)}, {"write text/plain=hello"}, "DONE"},
        {{tp + ";" + hello.substr(0, 6), tp + ";" + hello.substr(6)}, {"write text/plain=hello"}, "DONE"},
        {{tp + ";" + hello.substr(0, 7), tp + ";="}, {"write text/plain=hello"}, "DONE"},
        {{tp + ";YQ==", tp + ";Yg=="}, {"write text/plain=ab"}, "DONE"},
        {{tp + ";YQ==Yg=="}, {}, "EINVAL"},
        {{tp + ";YQ", tp + ";=Yg"}, {}, "EINVAL"},
        {{tp + ";aGVsbG8"}, {}, "EINVAL"},  // carry left at the end
        {{tp + ";a*=="}, {}, "EINVAL"},
        // A type seen again replaces its data; other types keep theirs.
        {{tp + ";" + b64("one"), th + ";" + b64("<i>"), tp + ";" + b64("two")},
         {"write text/plain=two text/html=<i>"},
         "DONE"},
        {{tp + ";" + b64("txt"), "type=walias:mime=" + b64("text/plain") + ";" + b64("UTF8_STRING text/x"),
          "type=walias:mime=" + b64("image/png") + ";" + b64("image/x")},
         {"write text/plain=txt UTF8_STRING=txt text/x=txt"},
         "DONE"},
        {{"type=walias;" + b64("x")}, {}, "EINVAL"},
        {{"type=wdata:mime=!!!!;" + hello}, {}, "EINVAL"},
    };
    for (const auto& c : cases) {
        KittyVt vt;
        auto [requests, reply] = write(vt, c.middle);
        EXPECT_EQ(requests, c.requests) << c.middle.back();
        // After a failure the session is gone: the closing wdata is ignored.
        EXPECT_EQ(reply, "\x1b]5522;type=write:status=" + c.status + ":id=w\x07") << c.middle.back();
        // Holds after success and after failure alike, so no session is left for the next write to
        // run into.
        EXPECT_EQ(vt.stream.handler.clipboard_session, nullptr);
    }
}

TEST(KittyClipboard, WriteLimitsAndStatuses) {
    KittyVt vt;
    // The limit counts decoded bytes over all chunks: "hel" and "lo" make exactly 5 and pass,
    // although their encoded forms are 8 characters long. With "lo!" the sum is 6 and the write
    // fails.
    vt.stream.handler.clipboard_write_limit = 5;
    const std::string tp = "type=wdata:mime=" + b64("text/plain");
    EXPECT_EQ(write(vt, {tp + ";" + b64("hel"), tp + ";" + b64("lo")}).second,
              "\x1b]5522;type=write:status=DONE:id=w\x07");
    EXPECT_EQ(write(vt, {tp + ";" + b64("hel"), tp + ";" + b64("lo!")}).second,
              "\x1b]5522;type=write:status=EFBIG:id=w\x07");

    vt.writeAnswer = ClipboardWriteResult{ClipboardWriteResult::Tag::busy, false};
    EXPECT_EQ(write(vt, {tp + ";" + b64("a")}).second, "\x1b]5522;type=write:status=EBUSY:id=w\x07");
    // The callback still runs but gives no answer, and the program is told EPERM rather than left
    // waiting.
    vt.writeAnswer.reset();
    EXPECT_EQ(write(vt, {tp + ";" + b64("a")}).second, "\x1b]5522;type=write:status=EPERM:id=w\x07");

    // Without a callback the opening sequence itself is refused, so no session is started.
    vt.stream.handler.clipboard_write = nullptr;
    vt.feed(osc("type=write:id=n"));
    EXPECT_EQ(vt.take(), "\x1b]5522;type=write:status=ENOSYS:id=n\x07");
    EXPECT_EQ(vt.stream.handler.clipboard_session, nullptr);

    testsupport::LogCapture logs(log::destStderr);
    KittyVt many;
    std::vector<std::string> chunks;
    // One type more than a write keeps: t/0 to t/63 go in, and t/64 is logged and left out while
    // the write still succeeds.
    for (int i = 0; i < 65; ++i) chunks.push_back("type=wdata:mime=" + b64("t/" + std::to_string(i)) + ";" + b64("x"));
    auto [requests, reply] = write(many, chunks);
    ASSERT_EQ(requests.size(), 1u);
    // An entry is noted as type=data and neither part contains "=" here, so the number of these
    // signs is the number of entries.
    EXPECT_EQ(std::count(requests[0].begin(), requests[0].end(), '='), 64);
    EXPECT_THAT(logs.stderrLines(),
                ElementsAre("warning(kitty_clipboard): clipboard write has too many MIME types, ignoring mime=t/64"));
}

TEST(KittyClipboard, Grants) {
    KittyVt vt;
    auto& grants = vt.stream.handler.clipboard_grants;
    const std::string pw = ":name=" + b64("app") + ":pw=" + b64("secret");
    vt.readAnswer.tag = ClipboardReadResult::Tag::data;
    // Asks for the password to be remembered, which is what makes the second read below arrive as
    // granted. The embedder is still called for it.
    vt.readAnswer.remember = true;
    vt.feed(osc("type=read" + pw + ";" + b64("text/plain")));
    vt.feed(osc("type=read" + pw + ";" + b64("text/plain")));
    EXPECT_THAT(vt.requests, ElementsAre("read text/plain +pw", "read text/plain +granted +pw"));
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_FALSE((*grants.list)[0].write) << "a read grant does not allow writing";

    // Without a name the password is never looked up nor remembered.
    vt.requests.clear();
    // The password is the one just granted, yet the request shows neither +granted nor +pw, as a
    // missing name makes it count as absent.
    vt.feed(osc("type=read:pw=" + b64("secret") + ";" + b64("text/plain")));
    EXPECT_THAT(vt.requests, ElementsAre("read text/plain"));
    // A password of 129 bytes counts as none.
    vt.requests.clear();
    vt.feed(osc("type=read:name=" + b64("app") + ":pw=" + b64(std::string(129, 'p')) + ";" + b64("text/plain")));
    EXPECT_THAT(vt.requests, ElementsAre("read text/plain"));

    // Transient grants go with their first use; permanent ones stay so.
    ASSERT_TRUE(grants.record(&vt.term.alloc, "tmp", true, true));
    // "secret" already has a permanent grant. Recording it again as transient must not downgrade
    // it, or it would vanish after one use.
    ASSERT_TRUE(grants.record(&vt.term.alloc, "secret", true, true));
    EXPECT_FALSE((*grants.list)[*grants.find("secret")].transient);
    vt.requests.clear();
    // The password is given when the session opens, and the grant is applied to the request made
    // at its close.
    vt.feed(osc("type=write:name=" + b64("x") + ":pw=" + b64("tmp")));
    vt.feed(osc("type=wdata:mime=" + b64("text/plain") + ";" + b64("a")));
    vt.feed(osc("type=wdata"));
    EXPECT_THAT(vt.requests, ElementsAre("write text/plain=a +granted +pw"));
    EXPECT_EQ(grants.find("tmp"), std::nullopt);

    // The 33rd grant evicts the oldest; a reset forgets them all.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(grants.record(&vt.term.alloc, "k" + std::to_string(i), false, false));
    EXPECT_EQ(grants.size(), 32u);
    EXPECT_EQ(grants.find("secret"), std::nullopt);
    EXPECT_EQ(grants.find("k0"), std::size_t(0));
    vt.feed(osc("type=write:id=keep"));
    // ESC c is a full reset. The literal is split because "c" is a hex digit and would be read as
    // part of the escape.
    vt.feed(
        "\x1b"
        "c");
    EXPECT_EQ(grants.size(), 0u);
    EXPECT_NE(vt.stream.handler.clipboard_session, nullptr) << "an open write survives a reset";
}

TEST(KittyClipboard, WithoutWriteNothingIsSent) {
    KittyVt vt;
    // Replies now have nowhere to go. The write must still reach the embedder and close its
    // session, so the protocol's progress does not depend on a reply being sent.
    vt.stream.handler.write = nullptr;
    vt.readAnswer.tag = ClipboardReadResult::Tag::data;
    vt.feed(osc("type=read;" + b64("text/plain")));
    auto [requests, reply] = write(vt, {"type=wdata:mime=" + b64("text/plain") + ";" + b64("a")});
    EXPECT_THAT(requests, ElementsAre("write text/plain=a"));
    EXPECT_EQ(reply, "");
    EXPECT_EQ(vt.stream.handler.clipboard_session, nullptr);
}

}  // namespace
}  // namespace quorrel::testing
