/*
 * Plays the clipboard host for a terminal surface and checks both ends: what the host is asked for
 * and which bytes go back to the program. Requests start from escape sequences, actions or key
 * presses; replaced runtime callbacks record them in one global trace, and the test then answers
 * with the state recorded there. installClipboardHost() must run after the fixture is built and
 * before the first request, because it clears the trace and hooks that fixture's app. takeSent()
 * hands over what was sent since it was last called, so an exact comparison also covers stray
 * output in between. The last test needs no surface and feeds the paste name generator with chosen
 * bytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SurfaceFixture.h"
#include "apprt/SurfaceLimits.h"

namespace quorrel::apprt::testing {
namespace {

// What the host saw of clipboard requests; the callbacks are plain functions.
struct ClipboardTrace {
    // Identifies the pending request. It has to go back unchanged when the request is completed or
    // denied; null means that no callback has delivered one since the trace was cleared.
    void* state = nullptr;
    quorrel_clipboard_e clipboard = QUORREL_CLIPBOARD_STANDARD;
    std::vector<std::string> mimes;
    bool list = false;
    // An input rather than a record: a test sets it before feeding a request, and the read
    // callback returns it to the surface.
    quorrel_clipboard_read_result_e answer = QUORREL_CLIPBOARD_READ_COMPLETED;
    // Grows by one for each question, so an unchanged size proves that the user was not asked
    // again.
    std::vector<quorrel_clipboard_request_e> confirmations;
    std::string label;
    bool rememberable = false;
    std::vector<std::pair<std::string, std::string>> writes;  // mime, data
};
ClipboardTrace clipboardTrace;

// Points the app's own callback table at lambdas that fill the trace. They capture nothing, as
// they must to convert to plain function pointers, which is why the trace is a global.
void installClipboardHost(SurfaceFixture& f) {
    // The global outlives a fixture, so without this reset a test would start with the state,
    // answer and confirmations of the one before.
    clipboardTrace = {};
    // The accessor gives a const table, so the cast is needed to replace the entries in place.
    auto& cb = const_cast<quorrel_runtime_callbacks_s&>(f.core().app().callbacks());
    cb.read_clipboard = [](void*, quorrel_clipboard_e clipboard, void* state, const char* const* mimes, size_t n,
                           bool list) {
        clipboardTrace.state = state;
        clipboardTrace.clipboard = clipboard;
        // Copies the names, so that the test can look at them after the callback has returned.
        clipboardTrace.mimes.assign(mimes, mimes + n);
        clipboardTrace.list = list;
        return clipboardTrace.answer;
    };
    cb.confirm_read_clipboard = [](void*, const quorrel_clipboard_confirm_s* c, void* state,
                                   quorrel_clipboard_request_e kind) {
        // A question brings its own state, which replaces the read's here: the next complete() or
        // denial then answers the question.
        clipboardTrace.state = state;
        clipboardTrace.confirmations.push_back(kind);
        clipboardTrace.label = c->label ? c->label : "<none>";
        clipboardTrace.rememberable = c->rememberable;
    };
    cb.write_clipboard = [](void*, quorrel_clipboard_e, const quorrel_clipboard_content_s* c, size_t n, bool) {
        // Records one entry for each type offered. The data is taken by its length, so an empty
        // entry or one with zero bytes survives.
        for (size_t i = 0; i < n; ++i)
            clipboardTrace.writes.emplace_back(c[i].mime,
                                               std::string(reinterpret_cast<const char*>(c[i].data), c[i].len));
    };
}

// Answers the latest recorded request with one piece of content. The same call serves twice in a
// checked request: first unconfirmed, which may raise a question, then with confirmed set, which
// sends the data again together with the user's consent.
void complete(SurfaceFixture& f, std::string_view mime, std::string_view data, bool confirmed = false,
              bool remember = false, std::vector<const char*> available = {}) {
    // The content struct takes a C string and a string_view need not end in a zero, so the type is
    // copied; the data goes with its size instead.
    const std::string m(mime);
    quorrel_clipboard_content_s content{m.c_str(), reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
    quorrel_clipboard_complete_s answer{&content, 1, available.data(), available.size(), confirmed, remember};
    quorrel_surface_complete_clipboard_request(f.surface, &answer, clipboardTrace.state);
}

// Builds the expected reply. The payload must already be base64, and an empty one leaves out the
// semicolon as well.
std::string kittyReply(std::string_view fields, std::string_view payload = "") {
    std::string out = "\x1b]5522;type=" + std::string(fields);
    if (!payload.empty()) out += ";" + std::string(payload);
    return out + "\x1b\\";
}

TEST(SurfaceClipboard, AKittyReadGetsTheTypesItAskedForUnderTheirOwnNames) {
    SurfaceFixture f("clipboard-read = allow\n");
    installClipboardHost(f);
    f.feed("\x1b]5522;type=read:id=r1;dGV4dC9odG1sIFVURjhfU1RSSU5H\x1b\\");  // "text/html UTF8_STRING"
    // The program's UTF8_STRING reaches the host as text/plain. The reply below has to turn it
    // back, so its mime field carries the name the program used.
    EXPECT_THAT(clipboardTrace.mimes, ::testing::ElementsAre("text/html", "text/plain"));
    EXPECT_FALSE(clipboardTrace.list);
    complete(f, "text/plain", "hi");
    EXPECT_EQ(f.takeSent(), kittyReply("read:status=OK:id=r1") +
                                kittyReply("read:status=DATA:id=r1:mime=VVRGOF9TVFJJTkc=", "aGk=") +
                                kittyReply("read:status=DONE:id=r1"));

    // Nothing on the clipboard, a host without it, and 'deny'.
    clipboardTrace.answer = QUORREL_CLIPBOARD_READ_EMPTY;
    f.feed("\x1b]5522;type=read:id=r2;dGV4dC9wbGFpbg==\x1b\\");
    // An empty clipboard is no error: OK is followed directly by DONE, with no DATA between them.
    EXPECT_EQ(f.takeSent(), kittyReply("read:status=OK:id=r2") + kittyReply("read:status=DONE:id=r2"));
    clipboardTrace.answer = QUORREL_CLIPBOARD_READ_UNSUPPORTED;
    f.feed("\x1b]5522;type=read:id=r3;dGV4dC9wbGFpbg==\x1b\\");
    // A host without support gives a single ENOSYS reply, with no OK before it.
    EXPECT_EQ(f.takeSent(), kittyReply("read:status=ENOSYS:id=r3"));
}

TEST(SurfaceClipboard, AKittyReadAsksTheUserAndARememberedAnswerStands) {
    SurfaceFixture f("clipboard-read = ask\n");
    installClipboardHost(f);
    // name "label", password "secret"
    const std::string request = "\x1b]5522;type=read:id=r1:name=bGFiZWw=:pw=c2VjcmV0;dGV4dC9wbGFpbg==\x1b\\";
    f.feed(request);
    complete(f, "text/plain", "hi");
    ASSERT_EQ(clipboardTrace.confirmations.size(), 1u);
    EXPECT_EQ(clipboardTrace.confirmations[0], QUORREL_CLIPBOARD_REQUEST_KITTY_READ);
    EXPECT_EQ(clipboardTrace.label, "label");
    EXPECT_TRUE(clipboardTrace.rememberable);
    // Not even the OK status may go out while the question is open.
    EXPECT_EQ(f.takeSent(), "");
    // Confirms and asks to remember, which ties the consent to the name and password in the
    // request.
    complete(f, "text/plain", "hi", true, true);
    EXPECT_THAT(f.takeSent(), ::testing::HasSubstr("status=DATA"));
    // The same client again: no question this time.
    f.feed(request);
    complete(f, "text/plain", "hi");
    // The second answer was unconfirmed like the first, yet the count stays at 1, so the
    // remembered consent was used.
    EXPECT_EQ(clipboardTrace.confirmations.size(), 1u);
    EXPECT_THAT(f.takeSent(), ::testing::HasSubstr("status=DATA"));
    // A client without that password is asked, and a denial answers EPERM.
    f.feed("\x1b]5522;type=read:id=r9;dGV4dC9wbGFpbg==\x1b\\");
    complete(f, "text/plain", "hi");
    EXPECT_EQ(clipboardTrace.confirmations.size(), 2u);
    EXPECT_EQ(clipboardTrace.label, "<none>");
    // Without a password there is nothing to recognise the client by later, so the answer cannot
    // be remembered.
    EXPECT_FALSE(clipboardTrace.rememberable);
    quorrel_surface_deny_clipboard_request(f.surface, clipboardTrace.state);
    EXPECT_EQ(f.takeSent(), kittyReply("read:status=EPERM:id=r9"));
}

TEST(SurfaceClipboard, KittyWritesReachTheHostAsTheProgramSentThem) {
    // A wdata packet without a type or payload ends the write.
    const std::string open = "\x1b]5522;type=write:id=w1\x1b\\", end = "\x1b]5522;type=wdata\x1b\\";
    const std::string data = "\x1b]5522;type=wdata:mime=dGV4dC9wbGFpbg==;aGk=\x1b\\";  // text/plain "hi"
    // One configuration with what the program sends, and the host writes and reply due before any
    // confirmation.
    struct Case {
        std::string config, sent;
        std::vector<std::pair<std::string, std::string>> writes;
        std::string reply;
        bool asks = false;
    };
    // The second case sends no data between open and end and still writes one empty text/plain
    // entry. The last expects neither a write nor a reply until the user agrees.
    const Case cases[] = {
        {"clipboard-write = allow\n", open + data + end, {{"text/plain", "hi"}}, kittyReply("write:status=DONE:id=w1")},
        {"clipboard-write = allow\n", open + end, {{"text/plain", ""}}, kittyReply("write:status=DONE:id=w1")},
        {"clipboard-write = deny\n", open + data + end, {}, kittyReply("write:status=EPERM:id=w1")},
        {"clipboard-write = ask\n", open + data + end, {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config + c.sent);
        SurfaceFixture f(c.config);
        installClipboardHost(f);
        f.feed(c.sent);
        EXPECT_EQ(clipboardTrace.writes, c.writes);
        EXPECT_EQ(f.takeSent(), c.reply);
        EXPECT_EQ(clipboardTrace.confirmations.size(), c.asks ? 1u : 0u);
        if (!c.asks) continue;
        EXPECT_EQ(clipboardTrace.confirmations[0], QUORREL_CLIPBOARD_REQUEST_KITTY_WRITE);
        // The approval carries no content: the "hi" written afterwards has to come from what the
        // surface kept of the program's packets.
        quorrel_clipboard_complete_s approved{nullptr, 0, nullptr, 0, true, false};
        // Write questions arrive through confirm_read_clipboard too, so the recorded state is the
        // one to answer.
        quorrel_surface_complete_clipboard_request(f.surface, &approved, clipboardTrace.state);
        EXPECT_THAT(clipboardTrace.writes,
                    ::testing::ElementsAre(std::pair<std::string, std::string>("text/plain", "hi")));
        EXPECT_EQ(f.takeSent(), kittyReply("write:status=DONE:id=w1"));
    }
}

TEST(SurfaceClipboard, APasteBecomesAnEventTheProgramReadsOnce) {
    SurfaceFixture f("clipboard-read = ask\n");
    installClipboardHost(f);
    f.feed("\x1b[?5522h");
    ASSERT_TRUE(f.action("paste_from_clipboard"));
    // With paste events on, the host is asked which types it has, not for particular ones.
    EXPECT_TRUE(clipboardTrace.mimes.empty());
    EXPECT_TRUE(clipboardTrace.list);
    complete(f, "text/plain", "ls\n", false, false, {"text/plain", "image/png"});
    const std::string announced = f.takeSent();
    const std::string head = "\x1b]5522;type=read:status=OK:pw=";
    ASSERT_EQ(announced.substr(0, head.size()), head) << announced;
    // The password runs from the end of the head to the next escape character, which begins the
    // terminator.
    const std::string pw = announced.substr(head.size(), announced.find('\x1b', head.size()) - head.size());
    const auto name = decodeOsc52(pw);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->size(), 22u);
    EXPECT_EQ(name->find_first_not_of("23456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ"), std::string::npos);
    EXPECT_THAT(announced, ::testing::HasSubstr(kittyReply("read:status=DATA:mime=Lg==:pw=" + pw,
                                                           base64Encode("text/plain image/png\n"))));
    // The program reads it with that name, unasked, once.
    const std::string read = "\x1b]5522;type=read:id=p:name=bGFiZWw=:pw=" + pw + ";dGV4dC9wbGFpbg==\x1b\\";
    f.feed(read);
    complete(f, "text/plain", "ls\n");
    // The setting is "ask" and the answer was unconfirmed, so it is the announced password that
    // spares the question.
    EXPECT_TRUE(clipboardTrace.confirmations.empty());
    EXPECT_THAT(f.takeSent(), ::testing::HasSubstr(base64Encode("ls\n")));
    f.feed(read);
    complete(f, "text/plain", "ls\n");
    // The same password a second time raises a question, as it was used up by the first read.
    EXPECT_EQ(clipboardTrace.confirmations.size(), 1u);

    // Once the program turned the events off, the paste is an ordinary one and still checked.
    f.feed("\x1b[?5522h");
    ASSERT_TRUE(f.action("paste_from_clipboard"));
    // The mode goes off between the request and its answer, so the surface must look at the mode
    // when the answer arrives.
    f.feed("\x1b[?5522l");
    complete(f, "text/plain", "ls\n");
    EXPECT_EQ(clipboardTrace.confirmations.back(), QUORREL_CLIPBOARD_REQUEST_PASTE_EVENT);
    EXPECT_EQ(f.takeSent(), "");
    complete(f, "text/plain", "ls\n", true);
    // The confirmed paste sends the text itself, with its line feed turned into a carriage return.
    EXPECT_EQ(f.takeSent(), "ls\r");
}

// Shift+Insert is the selection's paste by default: a binding, so no "\e[2;2~" reaches the
// program, and the text comes through the same checked request as every paste.
TEST(SurfaceClipboard, ShiftInsertPastesTheSelection) {
    constexpr std::uint32_t keyInsert = 118;  // XKB: evdev 110 + 8
    SurfaceFixture f;
    installClipboardHost(f);
    const auto chord = press(keyInsert, nullptr, 0, QUORREL_MODS_SHIFT);
    EXPECT_TRUE(quorrel_surface_key_is_binding(f.surface, chord, nullptr));
    // The same key without Shift must not match, or programs would lose their Insert key.
    EXPECT_FALSE(quorrel_surface_key_is_binding(f.surface, press(keyInsert, nullptr, 0), nullptr));
    EXPECT_TRUE(quorrel_surface_key(f.surface, chord));
    // Stops here if the chord started no request, since complete() below needs a state to answer.
    ASSERT_NE(clipboardTrace.state, nullptr);
    EXPECT_EQ(clipboardTrace.clipboard, QUORREL_CLIPBOARD_SELECTION);
    complete(f, "text/plain", "echo hi");
    EXPECT_EQ(f.takeSent(), "echo hi");
    // A line break asks first, as it does for the clipboard's paste.
    EXPECT_TRUE(quorrel_surface_key(f.surface, chord));
    complete(f, "text/plain", "rm -rf x\n");
    EXPECT_EQ(clipboardTrace.confirmations.back(), QUORREL_CLIPBOARD_REQUEST_PASTE);
    EXPECT_EQ(f.takeSent(), "");
    // Insert alone is still the program's key.
    EXPECT_TRUE(quorrel_surface_key(f.surface, press(keyInsert, nullptr, 0)));
    EXPECT_EQ(f.takeSent(), "\x1b[2~");
}

TEST(SurfaceClipboard, PasteEventNamesSkipBiasedBytesAndLookAlikeLetters) {
    int calls = 0;
    // Stands in for the random source, so that the resulting name can be predicted.
    const auto name = pasteEventName([&](std::span<std::uint8_t> out) {
        // The first batch is all unusable; then every value once.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = calls == 0 ? std::uint8_t(228 + i % 28) : std::uint8_t(i);
        ++calls;
        return true;
    });
    // Bytes from 228 up are refused because 57 * 4 = 228: keeping them would favour the first
    // letters. The first batch holds just 228 to 255, so a second one is needed.
    EXPECT_EQ(calls, 2);
    // Bytes 0 to 21 pick the first 22 characters: eight digits, then a to k and m to o, skipping
    // l.
    EXPECT_EQ(name, "23456789abcdefghijkmno");
    // A failing source gives an empty name instead of a guessable one.
    EXPECT_EQ(pasteEventName([](std::span<std::uint8_t>) { return false; }), "");
}

}  // namespace
}  // namespace quorrel::apprt::testing
