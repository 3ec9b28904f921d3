#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "TermioTestSupport.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Output in, queued io messages out: the writes as text, other tags by name.
// Its child takes every tmux command at once, before any reply comes.
struct HandlerFixture {
    SessionParts parts;
    CountingIoWakeup wakeup;
    IoWriter writer{wakeup, parts.queue};
    std::unique_ptr<IoTermio> termio;

    explicit HandlerFixture(const UptimeClock& clock = systemUptimeClock()) : termio(parts.makeTermio(writer, clock)) {
        handler().tmuxCommandsHandedOver = ~std::uint64_t(0);
    }

    IoStreamHandler& handler() { return termio->stream.handler; }
    void feed(std::string_view s) { termio->processOutput(bytes(s)); }

    std::vector<std::string> queued() {
        std::vector<std::string> out;
        while (auto m = parts.queue.pop()) {
            const auto b = m->writeBytes();
            switch (m->tag) {
            case IoMessageTag::write_small:
            case IoMessageTag::write_stable:
            case IoMessageTag::write_alloc: out.emplace_back(reinterpret_cast<const char*>(b.data()), b.size()); break;
            case IoMessageTag::color_scheme_report: out.push_back(m->flag ? "scheme!" : "scheme"); break;
            case IoMessageTag::visibility_report: out.push_back("visibility"); break;
            case IoMessageTag::size_report: out.push_back("size" + std::to_string(m->sizeReportStyle)); break;
            case IoMessageTag::linefeed_mode: out.push_back(m->flag ? "lnm on" : "lnm off"); break;
            case IoMessageTag::focused: out.push_back("focused"); break;
            case IoMessageTag::start_synchronized_output: out.push_back("sync"); break;
            default: out.push_back("tag" + std::to_string(int(m->tag))); break;
            }
            m->free();
        }
        return out;
    }
    std::string reply(std::string_view in) {
        feed(in);
        auto q = queued();
        std::string all;
        for (auto& s : q) all += s;
        return all;
    }
};

TEST(IoStreamHandler, AnswersQueriesThroughTheIoQueue) {
    struct Case {
        const char* name;
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"DA1", "\x1b[c", "\x1b[?62;22;52c"},
        {"DA1 with a parameter", "\x1b[1c", "\x1b[?62;22;52c"},
        {"DECID", "\x1bZ", "\x1b[?62;22;52c"},
        {"DA2", "\x1b[>c", "\x1b[>1;10;0c"},
        {"DA3 answers nothing", "\x1b[=c", ""},
        {"DSR 5", "\x1b[5n", "\x1b[0n"},
        {"DSR 6 at home", "\x1b[6n", "\x1b[1;1R"},
        {"DSR 6 twice in one chunk", "\x1b[6nab\x1b[6n", "\x1b[1;1R\x1b[1;3R"},
        {"DSR 6 in origin mode", "\x1b[5;10r\x1b[?6h\x1b[3;1H\x1b[6n", "\x1b[3;1R"},
        {"DECRQM 117", "\x1b[?117$p", "\x1b[?117;4$y"},
        {"DECRQM ANSI 117", "\x1b[117$p", "\x1b[117;0$y"},
        {"DECRQM 1 at start", "\x1b[?1$p", "\x1b[?1;2$y"},
        {"DECRQM 2004 set", "\x1b[?2004h\x1b[?2004$p", "\x1b[?2004;1$y"},
        {"DECRQM unknown", "\x1b[?9999$p", "\x1b[?9999;0$y"},
        {"DECRQM ANSI 20", "\x1b[20$p", "\x1b[20;2$y"},
        {"kitty flags", "\x1b[>31u\x1b[?u", "\x1b[?31u"},
        {"XTVERSION", "\x1b[>q", "\x1bP>|quorrel 0.1.0\x1b\\"},
        {"OSC 4 16-bit", "\x1b]4;1;rgb:cd/00/00\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/0000/0000\x07"},
        {"OSC 10 with ST", "\x1b]10;rgb:12/34/56\x1b\\\x1b]10;?\x1b\\", "\x1b]10;rgb:1212/3434/5656\x1b\\"},
        {"DECRQSS SGR", "\x1b[1m\x1bP$qm\x1b\\", "\x1bP1$r0;1m\x1b\\"},
        {"XTGETTCAP TN from the table", "\x1bP+q544E;436F\x1b\\",
         "\x1bP1+r544E=787465726D2D71756F7272656C\x1b\\\x1bP1+r436F=323536\x1b\\"},
    };
    for (const Case& c : cases) {
        HandlerFixture f;
        EXPECT_EQ(f.reply(c.in), c.out) << c.name;
    }
}

TEST(IoStreamHandler, RequestsTheIoThreadCarriesOut) {
    struct Case {
        std::string_view in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"\x1b[?996n", {"scheme!"}},
        {"\x1b[?998n", {"visibility"}},
        {"\x1b[14t\x1b[16t\x1b[18t", {"size1", "size2", "size3"}},
        {"\x1b[?2048h", {"size0"}},
        {"\x1b[?2048l\x1b[?2026l\x1b[?2033l", {}},
        {"\x1b[20h\x1b[20l", {"lnm on", "lnm off"}},
        {"\x1b[?1004h", {"focused"}},
        {"\x1b[?2026h", {"sync"}},
        {"\x1b"
         "c",
         {"scheme"}},
    };
    for (const Case& c : cases) {
        HandlerFixture f;
        f.feed(c.in);
        EXPECT_EQ(f.queued(), c.out) << ::testing::PrintToString(std::string(c.in));
    }
}

TEST(IoStreamHandler, ReverseColoursInEitherDirectionAskForEveryRow) {
    HandlerFixture f;
    for (std::string_view in : {"\x1b[?5h", "\x1b[?5l"}) {
        f.parts.terminal.flags.setDirtyReverseColors(false);
        f.feed(in);
        EXPECT_TRUE(f.parts.terminal.flags.dirty_reverse_colors()) << ::testing::PrintToString(std::string(in));
    }
}

TEST(IoStreamHandler, ManyRepliesInOneChunkWakeTheIoThreadOnce) {
    HandlerFixture f;
    f.feed("\x1b[5n\x1b[6n\x1b[c");
    EXPECT_EQ(f.wakeup.count, 1);
    EXPECT_FALSE(f.handler().messaged);
    f.feed("plain text");
    EXPECT_EQ(f.wakeup.count, 1);
}

TEST(IoStreamHandler, ClipboardWritePolicyDenyDropsAttribute52) {
    HandlerFixture f;
    TermioConfig c;
    c.clipboardWrite = ClipboardWritePolicy::deny;
    f.handler().applyConfig(c);
    EXPECT_EQ(f.reply("\x1b[c"), "\x1b[?62;22c");
}

TEST(IoStreamHandler, AnswerbackTravelsInlineUpTo38BytesAndAsACopyBeyond) {
    for (std::size_t n : {0u, 38u, 39u}) {
        HandlerFixture f;
        TermioConfig c;
        c.enquiryResponse = std::string(n, 'e');
        f.handler().applyConfig(c);
        f.feed("\x05");
        auto m = f.parts.queue.pop();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->tag, n <= 38 ? IoMessageTag::write_small : IoMessageTag::write_alloc);
        EXPECT_EQ(m->writeBytes().size(), n);
        m->free();
    }
}

TEST(IoStreamHandler, AQueryOfAllPaletteEntriesIsAnsweredWhole) {
    HandlerFixture f;
    std::string query = "\x1b]4";
    for (int i = 0; i < 256; ++i) query += ";" + std::to_string(i) + ";?";
    query += "\x07";
    const std::string r = f.reply(query);
    // 256 replies of about 30 bytes: far past a fixed 1 KiB buffer.
    EXPECT_EQ(std::count(r.begin(), r.end(), '\x07'), 256);
    EXPECT_THAT(r, HasSubstr("\x1b]4;255;rgb:eeee/eeee/eeee\x07"));
}

TEST(IoStreamHandler, EightBitAndNoColourReports) {
    HandlerFixture f;
    TermioConfig c;
    c.oscColorReportFormat = OscColorReportFormat::bits8;
    f.handler().applyConfig(c);
    EXPECT_EQ(f.reply("\x1b]4;1;rgb:cd/00/00\x07\x1b]4;1;?\x07"), "\x1b]4;1;rgb:cd/00/00\x07");
    c.oscColorReportFormat = OscColorReportFormat::none;
    f.handler().applyConfig(c);
    EXPECT_EQ(f.reply("\x1b]4;1;?\x07"), "");
}

TEST(IoStreamHandler, ColourChangesAndResetsAreTold) {
    HandlerFixture f;
    f.feed("\x1b]4;3;rgb:01/02/03\x07\x1b]4;5;rgb:04/05/06\x07\x1b]104\x07");
    auto changes = f.parts.messages(SurfaceMessageTag::color_change);
    ASSERT_EQ(changes.size(), 4u);  // two sets, then one restore per changed entry
    EXPECT_EQ(changes[0].color.index, 3);
    EXPECT_EQ(changes[2].color.rgb, builtinPalette()[3]);
    EXPECT_EQ(changes[3].color.index, 5);
    EXPECT_TRUE(f.parts.terminal.colors.palette.changed.none());
}

TEST(IoStreamHandler, TitlesNotificationsBellAndPointerShape) {
    HandlerFixture f;
    f.feed("\x1b]2;" + std::string(255, 't') + "\x07");
    f.feed("\x1b]2;" + std::string(256, 'u') + "\x07");
    auto titles = f.parts.messages(SurfaceMessageTag::set_title);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].text.size(), 255u);

    // A three-byte character at bytes 62-64 of the title is not cut in two.
    const std::string title = std::string(62, 'a') + "\xe2\x82\xac" + std::string(5, 'b');
    f.feed("\x1b]777;notify;" + title + ";body\x07");
    f.feed("\x1b]9;plain\x07");
    auto notes = f.parts.messages(SurfaceMessageTag::desktop_notification);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, std::string(62, 'a'));
    EXPECT_EQ(notes[0].body, "body");
    EXPECT_EQ(notes[1].text, "");
    EXPECT_EQ(notes[1].body, "plain");

    f.feed("\x1b]9;4;1;150\x07\x1b]9;4;3\x07");
    auto progress = f.parts.messages(SurfaceMessageTag::progress_report);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_EQ(progress[0].progressState, ProgressState::set);
    EXPECT_EQ(progress[0].progressPercent, std::optional<std::uint8_t>(100));
    EXPECT_EQ(progress[1].progressState, ProgressState::indeterminate);
    EXPECT_FALSE(progress[1].progressPercent);

    f.feed("\x07\x07");
    EXPECT_EQ(f.parts.messages(SurfaceMessageTag::bell).size(), 2u);

    // Mouse tracking sets the default pointer once; resetting gives text.
    f.feed("\x1b[?1000h\x1b[?1000h\x1b[?1003h\x1b[?1000l");
    auto shapes = f.parts.messages(SurfaceMessageTag::mouse_shape);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].shape, MouseShape::default_);
    EXPECT_EQ(shapes[1].shape, MouseShape::text);
    EXPECT_EQ(f.parts.terminal.flags.mouse_event(), MouseEvents::none);
}

TEST(IoStreamHandler, WorkingDirectoryOnlyFromThisHost) {
    char host[72] = {};
    ASSERT_EQ(::gethostname(host, sizeof host), 0);
    struct Case {
        std::string url;
        std::optional<std::string> pwd;  // none: refused
        std::string_view log;
    };
    const Case cases[] = {
        {"file://localhost/tmp/x", "/tmp/x", ""},
        {"file:///tmp/x", std::nullopt, "OSC 7 uri must contain a hostname: error.UriMissingHost"},
        {std::string("file://") + host + "/a%20b", "/a b", ""},
        {"file://otherhost/x", std::nullopt, "OSC 7 host (otherhost) must be local"},
        {"file://user@localhost:8080/x", "/x", ""},
        {"file://localhost/a?b#c", "/a", ""},
        {"kitty-shell-cwd://localhost/a%20b?c#d", "/a%20b?c#d", ""},
        {"kitty-shell-cwd:/x", std::nullopt, "must contain a hostname"},
        {"FILE://localhost/x", std::nullopt, "OSC 7 scheme must be file or kitty-shell-cwd, got: FILE"},
        {"/tmp", std::nullopt, "invalid url in OSC 7: error.InvalidFormat"},
        {"file://00:11:22:33:44:zz/x", std::nullopt, "error.InvalidPort"},
        {"file://localhost/%zz", "/%zz", ""},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture logs(log::destStderr);
        HandlerFixture f;
        f.feed("\x1b]7;" + c.url + "\x07");
        const auto pwds = f.parts.messages(SurfaceMessageTag::pwd);
        if (c.pwd) {
            EXPECT_EQ(std::string(f.parts.terminal.pwdText()), *c.pwd) << c.url;
            ASSERT_EQ(pwds.size(), 1u) << c.url;
            EXPECT_EQ(pwds[0].text, *c.pwd);
            // Without a title of the program's own, the directory is the title.
            auto titles = f.parts.messages(SurfaceMessageTag::set_title);
            ASSERT_EQ(titles.size(), 1u);
            EXPECT_EQ(titles[0].text, *c.pwd);
        } else {
            EXPECT_TRUE(f.parts.terminal.pwdText().empty()) << c.url;
            EXPECT_TRUE(pwds.empty()) << c.url;
            EXPECT_THAT(logs.stderrText(), HasSubstr(std::string(c.log))) << c.url;
        }
    }
}

TEST(IoStreamHandler, AProgramTitleKeepsDirectoryChangesOutOfTheTitle) {
    HandlerFixture f;
    f.feed("\x1b]2;mine\x07\x1b]7;file://localhost/a\x07");
    EXPECT_EQ(f.parts.messages(SurfaceMessageTag::set_title).size(), 1u);
    f.feed("\x1b]2;\x07\x1b]7;file://localhost/b\x07");
    auto titles = f.parts.messages(SurfaceMessageTag::set_title);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[1].text, "/a");  // the empty title falls back to the directory
    EXPECT_EQ(titles[2].text, "/b");
}

TEST(IoStreamHandler, PromptMarksAndClipboardRequestsGoToTheSurface) {
    struct Code {
        std::string_view options;
        std::uint8_t code;
    };
    for (const Code c : {Code{"0", 0}, Code{"127", 127}, Code{"300", 1}, Code{"-1", 1}, Code{"", 0}, Code{"abc", 0},
                         Code{"2;more=options", 2}, Code{"1_0", 10}, Code{"_1", 0}})
        EXPECT_EQ(promptExitCode(c.options), c.code) << c.options;

    HandlerFixture f;
    // (The OSC parser has no OSC 133 grammar yet: the actions directly.)
    for (auto [kind, options] :
         {std::pair{SemanticPromptKind::fresh_line_new_prompt, ""},
          std::pair{SemanticPromptKind::end_input_start_output, ""}, std::pair{SemanticPromptKind::end_command, "3"}})
        ASSERT_TRUE(f.handler().semanticPrompt(osc::SemanticPrompt{options, kind}));
    EXPECT_EQ(f.parts.messages(SurfaceMessageTag::command_started).size(), 1u);
    auto done = f.parts.messages(SurfaceMessageTag::command_finished);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].exitCode, 3u);

    f.feed("\x1b]52;c;?\x07\x1b]52;p;?\x07\x1b]52;s;aGk=\x07\x1b]52;q;?\x07");
    auto reads = f.parts.messages(SurfaceMessageTag::clipboard_read);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].clipboard, ClipboardKind::standard);
    EXPECT_EQ(reads[1].clipboard, ClipboardKind::primary);
    EXPECT_EQ(reads[2].clipboard, ClipboardKind::standard);
    auto writes = f.parts.messages(SurfaceMessageTag::clipboard_write);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].clipboard, ClipboardKind::selection);
    EXPECT_EQ(writes[0].text, "aGk=");
}

std::string b64(std::string_view s) {
    std::pmr::string out;
    base64::encodeAppend(s, out);
    return std::string(out);
}

TEST(IoStreamHandler, KittyClipboardReadsAndWritesBecomeRecordsForTheHost) {
    HandlerFixture f;
    f.feed("\x1b]5522;type=read:id=1;" + b64("text/plain . image/png a b c") + "\x07");
    auto reads = f.parts.messages(SurfaceMessageTag::kitty_clipboard_read);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].kittyRead->mimeTypes, (std::vector<std::string>{"text/plain", "image/png", "a", "b"}));
    EXPECT_TRUE(reads[0].kittyRead->dot);
    EXPECT_EQ(reads[0].kittyRead->id, "1");
    EXPECT_TRUE(reads[0].kittyRead->password.empty());  // no name: no password either

    // wdata before any write: nothing at all.
    f.feed("\x1b]5522;type=wdata:mime=" + b64("text/plain") + ";" + b64("x") + "\x07");
    EXPECT_EQ(f.queued(), std::vector<std::string>{});

    f.feed("\x1b]5522;type=write:id=2\x07\x1b]5522;type=wdata:mime=" + b64("text/plain") + ";" + b64("hi") +
           "\x07\x1b]5522;type=wdata\x07");
    auto writes = f.parts.messages(SurfaceMessageTag::kitty_clipboard_write);
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(writes[0].kittyWrite->entries.size(), 1u);
    EXPECT_EQ(writes[0].kittyWrite->entries[0].mime, "text/plain");
    EXPECT_EQ(writes[0].kittyWrite->entries[0].data, "hi");
    EXPECT_FALSE(f.handler().base.clipboard_session);
}

TEST(IoStreamHandler, KittyClipboardStatusReplies) {
    HandlerFixture f;
    TermioConfig c;
    c.clipboardWrite = ClipboardWritePolicy::deny;
    f.handler().applyConfig(c);
    EXPECT_EQ(f.reply("\x1b]5522;type=write:id=7\x07"), "\x1b]5522;type=write:status=EPERM:id=7\x07");
    EXPECT_FALSE(f.handler().base.clipboard_session);

    c.clipboardWrite = ClipboardWritePolicy::ask;
    c.clipboardWriteLimitBytes = 4;
    f.handler().applyConfig(c);
    const std::string chunk = "\x1b]5522;type=wdata:mime=" + b64("text/plain") + ";" + b64("too long") + "\x1b\\";
    EXPECT_EQ(f.reply("\x1b]5522;type=write:id=8\x1b\\" + chunk), "\x1b]5522;type=write:status=EFBIG:id=8\x1b\\");
    EXPECT_EQ(f.reply(chunk), "");  // the session is closed: ignored
}

TEST(IoStreamHandler, AOneShotGrantAllowsExactlyOneRead) {
    HandlerFixture f;
    ASSERT_TRUE(f.handler().base.clipboard_grants.record(f.parts.alloc, "secret", false, true));
    const std::string read =
        "\x1b]5522;type=read:name=" + b64("app") + ":pw=" + b64("secret") + ";" + b64("text/plain") + "\x07";
    f.feed(read + read);
    auto reads = f.parts.messages(SurfaceMessageTag::kitty_clipboard_read);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_TRUE(reads[0].kittyRead->granted);
    EXPECT_EQ(reads[0].kittyRead->password, "secret");
    EXPECT_FALSE(reads[1].kittyRead->granted);
}

TEST(IoStreamHandler, GlyphRegistrationsAndClearsWakeTheRenderer) {
    struct Case {
        const char* command;
        bool changes;
    };
    const Case cases[] = {
        {"s", false},        {"q;cp=E000", false}, {"r;cp=41;AAA", true},  // refused, but a registration all the same
        {"c;cp=e0a0", true}, {"c", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        HandlerFixture f;
        const int before = f.parts.rendererWakeup.count;
        const std::string written = f.reply(std::string("\x1b_25a1;") + c.command + "\x1b\\");
        EXPECT_THAT(written, HasSubstr("\x1b_25a1;"));  // every one of these is answered
        // Every chunk of output wakes the renderer once; a glyph change once more.
        EXPECT_EQ(f.parts.rendererWakeup.count - before, c.changes ? 2 : 1);
        EXPECT_EQ(f.parts.terminal.flags.dirty_glyphs(), c.changes);
    }
}

TEST(IoStreamHandler, LinefeedModeOnlyChangesWhatGoesToTheChild) {
    HandlerFixture f;
    f.feed("\x1b[20habc\ndef");
    EXPECT_EQ(f.parts.screenText().substr(0, 11), "abc|   def|");
}

TEST(IoStreamHandler, AFullMailboxWaitsWithTheTerminalUnlockedUntilPoppedOrClosed) {
    HandlerFixture f;
    for (std::size_t i = 0; i < AppMailbox::capacity; ++i) f.parts.mailbox.push({}, AppMailbox::Mode::immediate);
    auto bellWaitsUnlocked = [&] {
        EXPECT_TRUE(waitFor([&] { return f.parts.mailbox.waiters() == 1; }));
        // Meanwhile another thread can take the mutex.
        EXPECT_TRUE(f.parts.state.mutex.try_lock());
        f.parts.state.mutex.unlock();
    };
    std::thread output([&] { f.feed("\x07"); });
    bellWaitsUnlocked();
    (void)f.parts.mailbox.pop();
    output.join();
    EXPECT_EQ(f.parts.mailbox.size(), AppMailbox::capacity);

    // Closed while a bell waits (the surface is going away): the bell is dropped.
    std::thread closing([&] { f.feed("\x07"); });
    bellWaitsUnlocked();
    f.parts.mailbox.close();
    closing.join();
    EXPECT_EQ(f.parts.mailbox.size(), AppMailbox::capacity);
    EXPECT_FALSE(f.parts.mailbox.push({}, AppMailbox::Mode::forever)) << "never waits once closed";
}

TEST(IoStreamHandler, ErrorTextPrintsNothingWhenItIsNotUtf8) {
    SessionParts parts;
    EXPECT_EQ(printErrorText(parts.terminal, "ok\xff"), std::unexpected(TermioError::InvalidUtf8));
    EXPECT_EQ(parts.screenText().substr(0, 1), "|");
    parts.terminal.screen().cursorAbsolute(5, 0);
    ASSERT_TRUE(printErrorText(parts.terminal, "a\nb"));
    EXPECT_EQ(parts.screenText().substr(0, 9), "     a|b|");
}

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(TOLVANE_TEST_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A real `tmux -CC` session (scripts/record-tmux-control) replayed in small
// pieces: the viewer writes the same commands and mirrors both panes.
TEST(IoStreamHandler, FollowsARecordedTmuxControlSession) {
    HandlerFixture f;
    const std::string session = fixture("tmux/session.bin");
    ASSERT_FALSE(session.empty());
    for (std::size_t i = 0; i < session.size(); i += 7) f.feed(session.substr(i, 7));
    std::string sent;
    for (const auto& s : f.queued()) sent += s;
    EXPECT_EQ(sent, fixture("tmux/commands.txt"));

    const auto* viewer = f.handler().tmuxViewer.get();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->state(), tmux::TmuxViewer::State::running);
    EXPECT_EQ(viewer->version(), "3.3a");
    ASSERT_EQ(viewer->windows().size(), 1u);
    EXPECT_EQ(viewer->windows()[0].width, 80u);
    ASSERT_EQ(viewer->panes().size(), 2u);
    Terminal& left = *viewer->pane(0);
    EXPECT_EQ(rowText(left, 0), "hello");
    EXPECT_EQ(rowText(left, 1), "world");
    EXPECT_EQ(left.screen().cursor.y, 2);
    EXPECT_TRUE(left.tabstops.get(32) && !left.tabstops.get(7));
    EXPECT_EQ(rowText(*viewer->pane(1), 0), "right pane");
    EXPECT_EQ(viewer->pane(1)->cols, 39);

    f.feed("\x1b\\");
    EXPECT_EQ(f.handler().tmuxViewer, nullptr) << "the end of the string ends the session";
    EXPECT_TRUE(f.queued().empty());
}

// The io thread of these tests: it takes the messages queued, and hands the
// tmux viewer's commands to the child when told to.
struct TmuxChild {
    HandlerFixture f;
    int written = 0;  // the viewer's commands handed to the child

    explicit TmuxChild(const UptimeClock& clock = systemUptimeClock()) : f(clock) {
        f.handler().tmuxCommandsHandedOver = 0;
    }

    void feed(std::string_view s) { f.feed(s); }
    void write() {
        while (auto m = f.parts.queue.pop()) {
            if (m->tmuxCommand) {
                f.handler().tmuxCommandsHandedOver.store(m->tmuxCommand);
                ++written;
            }
            m->free();
        }
    }
    // What is queued is lost (never reported), as when the io thread drops it.
    void lose() {
        while (auto m = f.parts.queue.pop()) m->free();
    }
    std::optional<tmux::TmuxViewer::State> state() {
        const auto& v = f.handler().tmuxViewer;
        return v ? std::optional(v->state()) : std::nullopt;
    }
};

const std::string tmuxEnter = "\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n";
const std::string tmuxAddAndReply = "%window-add @0\n%begin 1 1 0\n%end 1 1 0\n";

// A live tmux answers a command only after reading it: a reply before the
// viewer's command went to the child stops the following at once, whatever
// the time, and so do a few dozen commands that are not being written. A
// stream that answers each command once written is followed for as long as
// it goes on.
TEST(IoStreamHandler, TheTmuxViewerTypesOnlyForRepliesToCommandsWritten) {
    using State = tmux::TmuxViewer::State;
    const std::string stop = "warning(terminal_tmux_viewer): tmux viewer got a reply before its command was written";
    const struct {
        const char* name;
        std::function<void(TmuxChild&)> run;
        int written;
        std::optional<State> state;  // none: control mode is not followed
        std::string logged;          // once
    } cases[] = {
        {"each reply after its command was written",
         [](TmuxChild& c) {
             c.feed(tmuxEnter);
             for (int i = 0; i < 1'000; ++i) {
                 c.write();
                 c.feed(tmuxAddAndReply);
             }
         },
         1'001, State::running, ""},
        {"each reply after its command was written, with no key past the bound",
         [](TmuxChild& c) {
             c.feed(tmuxEnter);
             for (int i = 0; i < 2'000; ++i) {
                 c.write();
                 c.feed(tmuxAddAndReply);
             }
         },
         int(IoStreamHandler::maxTmuxCommandsWithoutKey), State::defunct,
         "warning(terminal_tmux_viewer): tmux viewer typed 1088 commands with no key from the user"},
        {"each reply after its command was written, with a key now and then",
         [](TmuxChild& c) {
             c.feed(tmuxEnter);
             for (int i = 0; i < 3'000; ++i) {
                 if (i % 1'000 == 999) c.f.handler().userInputs.fetch_add(1);
                 c.write();
                 c.feed(tmuxAddAndReply);
             }
         },
         3'001, State::running, ""},
        {"replies in the read of their commands",
         [](TmuxChild& c) {
             std::string flood = tmuxEnter;
             for (int i = 0; i < 10'000; ++i) flood += tmuxAddAndReply;
             c.feed(flood);
         },
         1, State::defunct, stop},
        {"replies in later reads to commands the child does not take",
         [](TmuxChild& c) {
             c.feed(tmuxEnter);
             for (int i = 0; i < 100; ++i) c.feed(tmuxAddAndReply);
         },
         1, State::defunct, stop},
        {"the first command written, then replies in one read",
         [](TmuxChild& c) {
             c.feed(tmuxEnter);
             c.write();
             for (int i = 0; i < 100; ++i) c.feed(tmuxAddAndReply);
         },
         2, State::defunct, stop},
        {"session changes faster than replies",
         [](TmuxChild& c) {
             c.feed(tmuxEnter);
             for (int i = 0; i < 1'000; ++i) c.feed("%session-changed $1 s\n");
         },
         1, State::running, ""},
        {"a new session after one whose command was lost",
         [](TmuxChild& c) {
             c.feed(tmuxEnter);
             c.f.handler().tmuxViewer->stopFollowing({});  // as the user's interrupt does
             c.feed("\x1b\\");
             c.lose();
             c.f.handler().userKey();
             c.feed(tmuxEnter);
             c.write();
             c.feed("%begin 1 1 1\n3.3a\n%end 1 1 1\n");
         },
         2, State::running, ""},
        {"control mode entered over and over after a stream that was not tmux",
         [](TmuxChild& c) {
             c.feed(tmuxEnter + "%begin 1 1 1\n%end 1 1 1\n\x1b\\");
             for (int i = 0; i < 100; ++i) c.feed(tmuxEnter + "%begin 1 1 1\n%end 1 1 1\n\x1b\\");
             c.feed(tmuxEnter);
         },
         1, std::nullopt, stop},
        {"control mode entered again once the user typed",
         [](TmuxChild& c) {
             c.feed(tmuxEnter + "%begin 1 1 1\n%end 1 1 1\n\x1b\\");
             c.f.handler().userKey();
             c.feed(tmuxEnter);
             c.write();
             c.feed("%begin 1 1 1\n3.3a\n%end 1 1 1\n");
         },
         3, State::running, stop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture logs(log::destStderr);
        TmuxChild child;
        c.run(child);
        child.write();
        EXPECT_EQ(child.written, c.written);
        EXPECT_EQ(child.state(), c.state);
        if (c.state == State::defunct) {
            EXPECT_TRUE(child.f.handler().tmuxViewer->queue().empty());
        }
        const std::string text = logs.stderrText();
        const std::size_t stopped = text.find("no longer following");
        EXPECT_EQ(stopped, text.rfind("no longer following")) << "logged once";
        if (c.logged.empty()) EXPECT_EQ(stopped, std::string::npos);
        else EXPECT_THAT(text, HasSubstr(c.logged));
    }
}

// However control mode ended, entering it again is followed only once the
// user has typed since: a stream that starts over and over types one command
// in all, and is logged once with a count.
TEST(IoStreamHandler, ControlModeEnteredAgainIsFollowedOnlyAfterAKey) {
    const struct {
        const char* name;
        std::string end;
    } endings[] = {
        {"the end of the string", "\x1b\\"},
        {"%exit", "%exit\n\x1b\\"},
        {"a cancelled string", "\x18"},
        {"a full reset",
         "\x1b"
         "c"},
        {"the next entry", ""},
        {"a reply before its command was written", "%begin 1 1 1\n%end 1 1 1\n\x1b\\"},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        testsupport::LogCapture logs(log::destStderr);
        {
            TmuxChild c;
            for (int i = 0; i < 100; ++i) {
                c.feed(tmuxEnter + e.end);
                c.write();
                (void)c.f.parts.messages(SurfaceMessageTag::progress_report);  // a full reset tells the surface
            }
            EXPECT_EQ(c.written, 1) << "only the first entry is followed";
            c.feed("\x1b\\");
            c.f.handler().userKey();  // the output before it is hundreds of entries: not quiet
            c.feed(tmuxEnter + "\x1b\\");
            c.write();
            EXPECT_EQ(c.written, 1) << "a key typed while the stream printed arms nothing";
            c.f.handler().userKey();  // nothing since the last key
            c.feed(tmuxEnter);
            c.write();
            EXPECT_EQ(c.written, 2) << "after a key the next one is";
            EXPECT_EQ(c.state(), tmux::TmuxViewer::State::running);
        }
        const std::string refused =
            "warning(terminal_tmux_viewer): tmux control mode entered again with no key from "
            "the user since it ended, not following it";
        EXPECT_THAT(logs.stderrLines(), ::testing::Contains(refused));
        EXPECT_THAT(logs.stderrLines(), ::testing::Contains(refused + "... 99 more times"));
    }
}

// A holder as the kernel would name it; each walk counted, and whether the
// mutex was free meanwhile.
struct NamedOwner final : PtyOwner {
    HolderKind kind = HolderKind::other;
    pid_t group = 200;
    unsigned long long started = 7;
    CountedMutex* mutex = nullptr;
    mutable int walks = 0, walksLocked = 0;
    std::optional<pid_t> foreground() const noexcept override { return group; }
    TerminalHolder holder() const noexcept override {
        ++walks;
        if (mutex)
            std::thread([&] {
                if (!mutex->try_lock()) ++walksLocked;
                else mutex->unlock();
            }).join();
        return {group, kind, "ssh studio", started, kind == HolderKind::tmuxControl};
    }
    std::optional<bool> canonical() const noexcept override { return std::nullopt; }
};

// The questions posted so far: id and state, and the holder named while open.
struct Asked {
    std::uint64_t id;
    TmuxQuestionState state;
    std::string holder;
    bool operator==(const Asked&) const = default;
};
std::vector<Asked> questions(SessionParts& parts) {
    std::vector<Asked> out;
    for (const SurfaceMessage& m : parts.messages(SurfaceMessageTag::tmux_question))
        out.push_back({m.questionId, m.questionState, m.text});
    return out;
}
void PrintTo(const Asked& a, std::ostream* os) { *os << a.id << ":" << int(a.state) << ":" << a.holder; }

// What the kernel names decides, at the entry alone: a tmux client in control
// mode is followed; the terminal's own shell holding it means a job in the
// background, refused without a word; anything else is asked of the user and
// types nothing meanwhile. /proc is walked once, with the mutex free.
TEST(IoStreamHandler, AnEntryIsFollowedAskedOrRefusedByWhatTheKernelNames) {
    const std::string byShell =
        "warning(terminal_tmux_viewer): tmux control mode entered while a shell holds the terminal "
        "(a job in the background), not following it";
    const struct {
        const char* name;
        HolderKind kind;
        bool followed;
        bool asked;
        const std::string* refusal;
    } cases[] = {
        {"a tmux client", HolderKind::tmuxControl, true, false, nullptr},
        {"the terminal's own shell", HolderKind::shell, false, false, &byShell},
        {"ssh, a REPL, anything else", HolderKind::other, false, true, nullptr},
        {"not known", HolderKind::unknown, false, false, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        testsupport::LogCapture logs(log::destStderr);
        TmuxChild c;
        auto owner = std::make_shared<NamedOwner>();
        owner->kind = k.kind;
        owner->mutex = &c.f.parts.state.mutex;
        c.f.handler().ptyOwner = owner;
        // Lines entered before count for nothing.
        c.f.handler().userKey();
        c.feed("$ ssh studio\r\nremote$ tmux -CC\r\n");
        c.feed(tmuxEnter);
        c.write();
        EXPECT_EQ(c.written, k.followed ? 1 : 0);
        EXPECT_EQ(c.state(), k.followed ? std::optional(tmux::TmuxViewer::State::running) : std::nullopt);
        EXPECT_EQ(c.f.handler().tmuxClient.load(), k.followed ? 200 : 0);
        const Asked open{1, TmuxQuestionState::open, "ssh studio"}, closed{1, TmuxQuestionState::closed, ""};
        EXPECT_EQ(questions(c.f.parts), k.asked ? std::vector<Asked>{open} : std::vector<Asked>{});
        EXPECT_EQ(c.f.handler().askingTmux(), k.asked);
        if (k.refusal) {
            EXPECT_THAT(logs.stderrLines(), ::testing::Contains(*k.refusal));
        }
        EXPECT_EQ(owner->walks, 1);
        EXPECT_EQ(owner->walksLocked, 0);
        EXPECT_THAT(c.f.parts.screenText(), ::testing::Not(HasSubstr("%begin")));
        c.feed("%exit\n\x1b\\");
        EXPECT_EQ(c.f.handler().tmuxClient.load(), 0);
        EXPECT_EQ(questions(c.f.parts), k.asked ? (std::vector<Asked>{open, closed}) : std::vector<Asked>{})
            << "the session's end closes the question";
    }
}

// Asked, the session types nothing however long the answer takes (the clock
// is the test's); Follow then starts the viewer as if it had followed from
// the entry: what the session said meanwhile goes to it first, then the rest
// as it comes, to its end.
TEST(IoStreamHandler, AnAskedSessionIsFollowedFromItsStartOnceTheUserSaysSo) {
    SteppedClock clock;
    TmuxChild c(clock);
    auto owner = std::make_shared<NamedOwner>();
    c.f.handler().ptyOwner = owner;
    c.f.handler().userKey();
    c.feed(tmuxEnter);
    c.feed("%window-add @1\n%output %0 hello\n");
    const auto id = c.f.handler().tmuxQuestion();
    ASSERT_TRUE(id);
    for (int s = 0; s < 10; ++s) {
        clock.advance(1'000'000'000);
        c.feed("%output %0 more\n");
    }
    c.write();
    EXPECT_EQ(c.written, 0) << "nothing typed before the answer";
    c.f.handler().tmuxAnswer(*id + 1, true);
    EXPECT_TRUE(c.f.handler().askingTmux()) << "an answer to another question does nothing";
    {
        std::lock_guard lock(c.f.parts.state.mutex);
        c.f.handler().tmuxAnswer(*id, true);
    }
    std::vector<IoMessage> ioSide;
    c.f.termio->processCarried(&ioSide);
    std::vector<std::string> typed;
    for (IoMessage& m : ioSide) {
        if (m.tmuxCommand) {
            typed.emplace_back(reinterpret_cast<const char*>(m.writeBytes().data()), m.writeBytes().size());
            c.f.handler().tmuxCommandsHandedOver.store(m.tmuxCommand);
        }
        m.free();
    }
    EXPECT_EQ(typed, std::vector<std::string>{"display-message -p '#{version}'\n"});
    EXPECT_EQ(c.state(), tmux::TmuxViewer::State::running) << "the held session went to the viewer";
    EXPECT_EQ(questions(c.f.parts),
              (std::vector<Asked>{{*id, TmuxQuestionState::open, "ssh studio"}, {*id, TmuxQuestionState::closed, ""}}));
    EXPECT_EQ(c.f.handler().tmuxClient.load(), 200);
    c.feed("%begin 1 2 1\n3.3a\n%end 1 2 1\n");
    c.write();
    EXPECT_EQ(c.written, 1) << "the list-windows command";
    EXPECT_EQ(c.f.handler().tmuxViewer->version(), "3.3a");
    c.feed("%exit\n\x1b\\$ ");
    EXPECT_EQ(c.state(), std::nullopt);
    EXPECT_THAT(c.f.parts.screenText(), ::testing::Not(HasSubstr("%")));
}

// A line the user enters while asked goes to the tmux client, whose block
// answering it waits among what was held: once followed, that block is the
// user's, not a reply before the viewer's command was written. The line that
// started the session, entered before its entry, went to the shell.
TEST(IoStreamHandler, ALineEnteredWhileAskedIsTheUsersOnceFollowed) {
    TmuxChild c;
    c.f.handler().ptyOwner = std::make_shared<NamedOwner>();
    c.f.handler().userKey();
    c.f.handler().userLineEntered(0, 200);  // `tmux -CC` at the far shell
    c.feed(tmuxEnter);
    const auto id = c.f.handler().tmuxQuestion();
    ASSERT_TRUE(id);
    c.f.handler().userKey();
    c.f.handler().userLineEntered(0, 200);  // `list-sessions`, typed into the client
    c.feed("%begin 1 2 1\nmain: 1 windows\n%end 1 2 1\n");
    {
        std::lock_guard lock(c.f.parts.state.mutex);
        c.f.handler().tmuxAnswer(*id, true);
    }
    c.f.termio->processCarried();
    c.write();
    EXPECT_EQ(c.state(), tmux::TmuxViewer::State::running) << "the user's block stops nothing";
    EXPECT_EQ(c.written, 1) << "the version query";
    c.feed("%begin 1 3 1\n3.3a\n%end 1 3 1\n");
    EXPECT_EQ(c.f.handler().tmuxViewer->version(), "3.3a");
    c.write();
    EXPECT_EQ(c.written, 2) << "list-windows";
    c.feed("%begin 1 4 1\n%end 1 4 1\n%begin 1 5 1\n%end 1 5 1\n");
    EXPECT_EQ(c.state(), tmux::TmuxViewer::State::defunct) << "the line before the entry has no block";
}

// Ignore refuses the session: nothing of its protocol is drawn, nothing
// typed, and later entries of the same holder process are refused without
// asking; another process (or the same pid given again) is asked anew.
TEST(IoStreamHandler, IgnoreRefusesTheSessionAndLaterOnesOfTheSameHolder) {
    TmuxChild c;
    auto owner = std::make_shared<NamedOwner>();
    c.f.handler().ptyOwner = owner;
    c.f.handler().userKey();
    c.feed(tmuxEnter + "%window-add @1\n");
    const auto id = c.f.handler().tmuxQuestion();
    ASSERT_TRUE(id);
    {
        std::lock_guard lock(c.f.parts.state.mutex);
        c.f.handler().tmuxAnswer(*id, false);
    }
    c.f.termio->processCarried();
    c.feed("%output %0 x\n%exit\n\x1b\\after\r\n");
    c.write();
    EXPECT_EQ(c.written, 0);
    EXPECT_THAT(c.f.parts.screenText(), HasSubstr("after"));
    EXPECT_THAT(c.f.parts.screenText(), ::testing::Not(HasSubstr("%")));
    EXPECT_EQ(questions(c.f.parts).back(), (Asked{*id, TmuxQuestionState::closed, ""}));
    const auto enter = [&] {
        c.f.handler().userKey();
        c.feed(tmuxEnter);
        const bool asked = c.f.handler().askingTmux();
        c.feed("%exit\n\x1b\\");
        c.write();
        return asked;
    };
    const std::size_t asked = questions(c.f.parts).size();
    EXPECT_FALSE(enter()) << "the same holder";
    EXPECT_EQ(questions(c.f.parts).size(), asked) << "refused without asking";
    owner->started = 8;
    EXPECT_TRUE(enter()) << "its pid given to another process";
    owner->group = 201;
    EXPECT_TRUE(enter()) << "another holder";
    EXPECT_EQ(c.written, 0);
}

// The question closes with the session's end, the holder's exit or a reset;
// a session that says more than is held while asking is refused. Either way
// nothing is typed, nothing of the protocol drawn, and a later answer does
// nothing.
TEST(IoStreamHandler, AQuestionClosesWhenItsSessionOrHolderGoesOrPastTheHeldBound) {
    const std::string flood = [] {
        std::string out;
        while (out.size() <= IoStreamHandler::maxHeldTmuxBytes) out += "%output %0 " + std::string(200, 'x') + "\n";
        return out;
    }();
    const struct {
        const char* name;
        std::function<void(TmuxChild&, std::uint64_t id)> end;
        TmuxQuestionState state;
    } cases[] = {
        {"the string ends", [](TmuxChild& c, std::uint64_t) { c.feed("%exit\n\x1b\\"); }, TmuxQuestionState::closed},
        {"a sequence cuts it", [](TmuxChild& c, std::uint64_t) { c.feed("\x1b[m"); }, TmuxQuestionState::closed},
        {"the holder exits",
         [](TmuxChild& c, std::uint64_t id) {
             std::lock_guard lock(c.f.parts.state.mutex);
             c.f.handler().tmuxHolderGone(id);
         },
         TmuxQuestionState::closed},
        {"too much held", [&](TmuxChild& c, std::uint64_t) { c.feed(flood); }, TmuxQuestionState::too_large},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TmuxChild c;
        c.f.handler().ptyOwner = std::make_shared<NamedOwner>();
        c.f.handler().userKey();
        c.feed(tmuxEnter);
        const auto id = c.f.handler().tmuxQuestion();
        ASSERT_TRUE(id);
        k.end(c, *id);
        c.f.termio->processCarried();
        EXPECT_FALSE(c.f.handler().askingTmux());
        EXPECT_EQ(questions(c.f.parts).back(), (Asked{*id, k.state, ""}));
        {
            std::lock_guard lock(c.f.parts.state.mutex);
            c.f.handler().tmuxAnswer(*id, true);
        }
        c.f.termio->processCarried();
        c.feed(std::string(k.name) == "the string ends" ? "shown\r\n" : "%exit\n\x1b\\shown\r\n");
        c.write();
        EXPECT_EQ(c.written, 0);
        EXPECT_EQ(c.state(), std::nullopt);
        EXPECT_THAT(c.f.parts.screenText(), HasSubstr("shown"));
        EXPECT_THAT(c.f.parts.screenText(), ::testing::Not(HasSubstr("%")));
    }
}

// What follows an entry and reads as no control mode (no protocol line
// within a few hundred bytes) is no tmux session: the question goes and the
// text shows, as a refused session's would.
TEST(IoStreamHandler, AnEntryFollowedByNoProtocolClosesItsQuestion) {
    // A lone `%begin` is no more protocol than plain text: a job prints it as easily.
    for (const char* first : {"", "%begin 1 1 0\n"}) {
        SCOPED_TRACE(first);
        TmuxChild c;
        c.f.handler().ptyOwner = std::make_shared<NamedOwner>();
        c.f.handler().userKey();
        c.feed("\x1bP1000p");
        const auto id = c.f.handler().tmuxQuestion();
        ASSERT_TRUE(id);
        c.feed(first);
        c.feed(std::string(300, 'y') + "\r\nshown\r\n");
        c.f.termio->processCarried();
        EXPECT_FALSE(c.f.handler().askingTmux());
        EXPECT_EQ(questions(c.f.parts).back(), (Asked{*id, TmuxQuestionState::closed, ""}));
        EXPECT_THAT(c.f.parts.screenText(), HasSubstr("yyyy"));
        EXPECT_THAT(c.f.parts.screenText(), HasSubstr("shown"));
    }
}

// A line the user types into the tmux client (type-ahead after `tmux -CC`)
// gets a block of its own, after the answers to the viewer's commands that
// went before it: it neither stops the following nor passes for the viewer's
// reply.
TEST(IoStreamHandler, ABlockAnsweringTheUsersOwnLineIsNotTheViewers) {
    TmuxChild c;
    c.feed(tmuxEnter);
    ASSERT_EQ(c.state(), tmux::TmuxViewer::State::running);
    c.f.handler().userLineEntered(0);  // typed before the first command went
    c.feed("%begin 1 2 1\nls output\n%end 1 2 1\n");
    EXPECT_EQ(c.state(), tmux::TmuxViewer::State::running) << "the user's block";
    c.write();
    c.f.handler().userLineEntered(1);  // after the version query went
    c.feed("%begin 1 3 1\n3.3a\n%end 1 3 1\n");
    EXPECT_EQ(c.f.handler().tmuxViewer->version(), "3.3a") << "the viewer's reply comes first";
    c.feed("%begin 1 4 1\nwhatever\n%end 1 4 1\n");
    EXPECT_EQ(c.state(), tmux::TmuxViewer::State::running) << "then the user's";
    c.feed("%begin 1 5 1\nstray\n%end 1 5 1\n");
    EXPECT_EQ(c.state(), tmux::TmuxViewer::State::defunct) << "a block nobody asked for still stops it";
}

// Once the viewer no longer follows, the rest of the stream logs one burst,
// whatever the reads it comes in.
TEST(IoStreamHandler, WhatComesOnceTheTmuxViewerStoppedIsLoggedOnce) {
    testsupport::LogCapture logs(log::destStderr);
    {
        TmuxChild c;
        c.feed(tmuxEnter + tmuxAddAndReply);
        std::string rest;
        for (int i = 0; i < 10'000; ++i) rest += tmuxAddAndReply;
        for (std::size_t at = 0; at < rest.size(); at += 100) c.feed(rest.substr(at, 100));
        EXPECT_EQ(c.state(), tmux::TmuxViewer::State::defunct);
    }
    EXPECT_LE(logs.stderrLines().size(), 12u) << logs.stderrText();
    EXPECT_THAT(logs.stderrLines().back(), HasSubstr("received notification in defunct state, ignoring... "));
}

// Each read has its own budget of tmux pane work: many reads may clear a
// pane far more often than one read may.
TEST(IoStreamHandler, TmuxPaneWorkIsBoundedPerRead) {
    HandlerFixture f;
    f.feed("\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n");
    f.feed("%begin 1 1 1\n3.3a\n%end 1 1 1\n");
    f.feed("%begin 1 1 1\n$1 @0 512 512 914d,512x512,0,0,0\n%end 1 1 1\n");
    for (int i = 0; i < 5; ++i) f.feed("%begin 1 1 1\n%end 1 1 1\n");  // captures and list-panes
    const auto* viewer = f.handler().tmuxViewer.get();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(viewer->queue().empty());
    std::string clears;
    for (int i = 0; i < 6; ++i) clears += "%output %0 \\033[2J\n";
    for (int read = 0; read < 5; ++read) f.feed(clears);
    EXPECT_EQ(viewer->state(), tmux::TmuxViewer::State::running);
    testsupport::LogCapture logs(log::destStderr);
    f.feed(clears + clears);
    EXPECT_EQ(viewer->state(), tmux::TmuxViewer::State::defunct) << "one read may not clear it 12 times";
    EXPECT_THAT(logs.stderrText(), HasSubstr("pane work of one read over its budget"));
}

// A flood of one kind of notification logs one line per read, not one each.
TEST(IoStreamHandler, ABurstOfTmuxNotificationsIsLoggedOnceWithACount) {
    HandlerFixture f;
    f.feed("\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n");
    std::string adds;
    for (int i = 0; i < 100; ++i) adds += "%window-add @1\n";
    testsupport::LogCapture logs(log::destStderr);
    f.feed(adds);
    f.feed("%window-add @1\n");
    EXPECT_THAT(logs.stderrLines(),
                ElementsAre("info(io_handler): tmux control mode event cmd=.window_add",
                            "info(terminal_tmux_viewer): tmux control mode event cmd=.window_add... 99 more times"))
        << logs.stderrText();
}

TEST(IoStreamHandler, TmuxControlModeCanBeTurnedOff) {
    HandlerFixture f;
    f.handler().base.dcs.tmux_control_mode = false;
    f.feed(fixture("tmux/session.bin"));
    EXPECT_TRUE(f.queued().empty()) << "no tmux command is typed into the child";
    EXPECT_EQ(f.handler().tmuxViewer, nullptr);
}

}  // namespace
}  // namespace quorrel::testing
