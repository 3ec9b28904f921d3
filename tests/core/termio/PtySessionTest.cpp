#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "KittyImageBytes.h"
#include "TermioTestSupport.h"
#include "support/core/LogCapture.h"
#include "terminal/screen/DcsReplies.h"
#include "termio/IoReader.h"

namespace quorrel::testing {
namespace {

using ::testing::HasSubstr;

// A real /bin/sh on a pseudo-terminal behind a running io thread.
struct PtySession {
    SessionParts parts;
    IoThread io;
    IoWriter writer{io, parts.queue};
    std::unique_ptr<IoTermio> termio;

    explicit PtySession(std::string command, std::vector<InputEntry> input = {},
                        std::optional<std::string> resources = std::nullopt,
                        const UptimeClock& clock = systemUptimeClock(),
                        std::shared_ptr<const PtyOwner> owner = nullptr) {
        termio = parts.makeTermio(writer, clock);
        termio->stream.handler.ptyOwner = std::move(owner);
        ExecOptions o;
        o.command = Command::shell(std::move(command));
        o.env = EnvMap::fromProcess();
        o.integrationMode = resources ? 1 : 0;
        o.resourcesDir = std::move(resources);
        auto e = Exec::init(std::move(o));
        EXPECT_TRUE(e.has_value());
        e->size = {800, 480, 80, 24};
        termio->backend = std::move(*e);
        termio->input = std::move(input);
        EXPECT_TRUE(io.start(*termio, parts.mailbox).has_value());
    }
    ~PtySession() { io.stop(); }

    void type(std::string_view s) {
        for (std::size_t at = 0; at < s.size(); at += IoMessage::smallCapacity)
            writer.push(IoMessage::writeSmall(bytes(s.substr(at, IoMessage::smallCapacity))), nullptr);
        writer.notify();
    }
    // An answer of the terminal to the program, as the surface sends one.
    void reply(std::string_view s) {
        push(s, true);
        writer.notify();
    }
    // Bytes in one message, the user's or an answer, without waking the io thread.
    void push(std::string_view s, bool reply) {
        IoMessage m;
        ASSERT_TRUE(IoMessage::writeReply(bytes(s), parts.alloc, m));
        m.reply = reply;
        writer.push(m, nullptr);
    }
    // The tmux viewer's state, none while control mode is off.
    std::optional<tmux::TmuxViewer::State> viewerState() {
        std::lock_guard lock(parts.state.mutex);
        const auto& v = termio->stream.handler.tmuxViewer;
        return v ? std::optional(v->state()) : std::nullopt;
    }
    // The id of the next question asked, once it is.
    std::optional<std::uint64_t> question(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::optional<std::uint64_t> id;
        waitFor(
            [&] {
                for (const SurfaceMessage& m : parts.messages(SurfaceMessageTag::tmux_question))
                    if (m.questionState == TmuxQuestionState::open && m.questionId > asked) id = m.questionId;
                return id.has_value();
            },
            limit);
        if (id) asked = *id;
        return id;
    }
    std::uint64_t asked = 0;
    // The user's answer, as the surface sends it.
    void answer(std::uint64_t id, bool follow) {
        IoMessage m(IoMessageTag::tmux_answer);
        m.tmuxAnswer.id = id;
        m.tmuxAnswer.follow = follow;
        m.tmuxAnswer.remember = true;
        writer.push(m, nullptr);
        writer.notify();
    }
    bool screenHas(std::string_view text) {
        return waitFor([&] { return parts.screenText().find(text) != std::string::npos; });
    }
    // The viewer follows a session of two windows and waits on no reply.
    bool followsTwoWindows() {
        std::lock_guard lock(parts.state.mutex);
        const auto& v = termio->stream.handler.tmuxViewer;
        return v && v->state() == tmux::TmuxViewer::State::running && v->windows().size() == 2 && v->queue().empty();
    }
    std::optional<SurfaceMessage> exited() {
        std::optional<SurfaceMessage> out;
        waitFor([&] {
            auto m = parts.messages(SurfaceMessageTag::child_exited);
            if (!m.empty()) out = m[0];
            return out.has_value();
        });
        return out;
    }
};

TEST(PtySession, KeysReachTheShellAndItsOutputReachesTheTerminal) {
    PtySession s("exec /bin/sh");
    s.type("echo round-$((20+3))-trip\r");
    EXPECT_TRUE(s.screenHas("round-23-trip")) << s.parts.screenText();
    s.type("exit 0\r");
    ASSERT_TRUE(s.exited());
}

TEST(PtySession, AResizeReachesThePty) {
    PtySession s("exec /bin/sh");
    IoMessage m(IoMessageTag::resize);
    m.resize = {1000, 350, 10, 10, 0, 0, 0, 0};  // 100 x 35 cells
    s.writer.push(m, nullptr);
    s.writer.notify();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(s.parts.state.mutex);
        return s.parts.terminal.cols == 100;
    }));
    s.type("stty size\r");
    EXPECT_TRUE(s.screenHas("35 100")) << s.parts.screenText();
}

TEST(PtySession, ExitCodesOfNormalAndSignalledEnds) {
    struct Case {
        const char* command;
        std::uint32_t code;
    };
    for (const Case c : {Case{"exit 3", 3}, Case{"kill -TERM $$", 128 + 15}, Case{"kill -KILL $$", 128 + 9}}) {
        PtySession s(c.command);
        auto m = s.exited();
        ASSERT_TRUE(m) << c.command;
        EXPECT_EQ(m->exitCode, c.code) << c.command;
    }
}

TEST(PtySession, ACommandThatIsNotFoundSaysSoOnTheScreen) {
    SessionParts parts;
    IoThread io;
    IoWriter writer{io, parts.queue};
    auto termio = parts.makeTermio(writer);
    ExecOptions o;
    o.command = Command::direct({"no-such-program-here"});
    o.integrationMode = 0;
    auto e = Exec::init(std::move(o));
    ASSERT_TRUE(e);
    termio->backend = std::move(*e);
    ASSERT_TRUE(io.start(*termio, parts.mailbox));
    EXPECT_TRUE(waitFor([&] { return !parts.messages(SurfaceMessageTag::child_exited).empty(); }));
    EXPECT_EQ(parts.messages(SurfaceMessageTag::child_exited)[0].exitCode, 1u);
    EXPECT_TRUE(waitFor([&] { return parts.screenText().find("Requested executable not found") != std::string::npos; }))
        << parts.screenText();
    io.stop();
}

TEST(PtySession, AProgramThatCannotBeExecutedNamesTheErrno) {
    char path[] = "/tmp/quorrel-not-executable-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);  // mode 0600: execve fails with EACCES, for root too
    SessionParts parts;
    IoThread io;
    IoWriter writer{io, parts.queue};
    auto termio = parts.makeTermio(writer);
    ExecOptions o;
    o.command = Command::direct({path});
    o.integrationMode = 0;
    auto e = Exec::init(std::move(o));
    ASSERT_TRUE(e);
    termio->backend = std::move(*e);
    ASSERT_TRUE(io.start(*termio, parts.mailbox));
    EXPECT_TRUE(waitFor([&] { return !parts.messages(SurfaceMessageTag::child_exited).empty(); }));
    EXPECT_TRUE(waitFor([&] {
        return parts.screenText().find("exec syscall failed with unexpected error: EACCES") != std::string::npos;
    })) << parts.screenText();
    io.stop();
    ::unlink(path);
}

TEST(ExecStart, FailureTextsNameEveryErrno) {
    struct Case {
        int err;
        std::string_view text;
    };
    const Case cases[] = {
        {EACCES, "exec syscall failed with unexpected error: EACCES\n"},
        {EHOSTUNREACH, "exec syscall failed with unexpected error: EHOSTUNREACH\n"},
        {ENOTRECOVERABLE, "exec syscall failed with unexpected error: ENOTRECOVERABLE\n"},
        {99999, "exec syscall failed with unexpected error: E99999\n"},
        {ENOENT, "Requested executable not found. Please verify the command is on\nthe PATH and try again.\n"},
    };
    for (const Case& c : cases) {
        std::array<char, 160> buf;
        EXPECT_EQ(execFailureText(c.err, buf), c.text) << c.err;
    }
    std::array<char, 10> small;
    EXPECT_EQ(execFailureText(EACCES, small), "exec sysca") << "cut short, never past the buffer";
}

TEST(PtySession, AChildThatIgnoresHangupIsStillStopped) {
    auto s = std::make_unique<PtySession>("trap '' HUP; echo ready; while :; do sleep 1; done");
    ASSERT_TRUE(s->screenHas("ready"));
    const auto before = std::chrono::steady_clock::now();
    s.reset();  // stops the io thread, which ends the child
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

TEST(PtySession, AMissingWorkingDirectoryIsDroppedFromPwdToo) {
    SessionParts parts;
    IoThread io;
    IoWriter writer{io, parts.queue};
    auto termio = parts.makeTermio(writer);
    ExecOptions o;
    o.command = Command::shell("echo \"[$PWD]\" \"$(pwd)\"");
    o.workingDirectory = "/nonexistent/dir";
    o.integrationMode = 0;
    auto e = Exec::init(std::move(o));
    ASSERT_TRUE(e);
    termio->backend = std::move(*e);
    ASSERT_TRUE(io.start(*termio, parts.mailbox));
    ASSERT_TRUE(waitFor([&] { return parts.screenText().find(']') != std::string::npos; }));
    EXPECT_EQ(parts.screenText().find("/nonexistent"), std::string::npos) << parts.screenText();
    io.stop();
}

TEST(PtySession, NoDescriptorOfTheApplicationLeaksIntoTheChild) {
    int leak[2];
    ASSERT_EQ(::pipe(leak), 0);  // no close-on-exec: only the child's own clean-up keeps it out
    {
        PtySession s("cd /proc/self/fd && echo fds: *");
        EXPECT_TRUE(s.screenHas("fds: 0 1 2")) << s.parts.screenText();
        ASSERT_TRUE(s.exited());
        const std::string text = s.parts.screenText();
        const auto at = text.find("fds: ");
        ASSERT_NE(at, std::string::npos);
        // The shell's own directory handle may show; nothing else may.
        const std::string list = text.substr(at, text.find('|', at) - at);
        EXPECT_TRUE(list == "fds: 0 1 2" || list == "fds: 0 1 2 3") << list;
    }
    ::close(leak[0]);
    ::close(leak[1]);
}

TEST(PtySession, AProgramReadingAPasswordIsReported) {
    PtySession s("stty -echo; echo asking; read x; stty echo; echo done; sleep 5");
    ASSERT_TRUE(waitFor([&] {
        auto m = s.parts.messages(SurfaceMessageTag::password_input);
        return !m.empty() && m.back().flag;
    }));
    {
        std::lock_guard lock(s.parts.state.mutex);
        s.parts.terminal.flags.setPasswordInput(true);  // what the application does with the message
    }
    s.type("secret\r");
    EXPECT_TRUE(waitFor([&] {
        auto m = s.parts.messages(SurfaceMessageTag::password_input);
        return !m.back().flag;
    }));
}

// The end of a password prompt is posted even when the application has not yet taken
// the beginning (the terminal's flag still says nothing was told): on and off alternate.
TEST(PtySession, APasswordPromptsEndIsPostedBeforeTheApplicationTookItsBeginning) {
    PtySession s("for i in 1 2; do stty -echo; read x; stty echo; read x; done; sleep 5");
    const auto flags = [&] {
        std::vector<bool> v;
        for (const auto& m : s.parts.messages(SurfaceMessageTag::password_input)) v.push_back(m.flag);
        return v;
    };
    std::vector<bool> want;
    for (int i = 0; i < 2; ++i) {
        for (bool on : {true, false}) {
            want.push_back(on);
            ASSERT_TRUE(waitFor([&] { return flags() == want; })) << ::testing::PrintToString(flags());
            s.type("x\r");
        }
    }
}

TEST(PtySession, ConfiguredInputGoesFirstAndAMissingFileFailsTheStartWithAnErrorScreen) {
    {
        PtySession s("read line; echo got=$line", {InputEntry{InputEntry::Kind::bytes, "hello\r"}});
        EXPECT_TRUE(s.screenHas("got=hello"));
    }
    PtySession s("echo never", {InputEntry{InputEntry::Kind::path, "/nonexistent/input"}});
    EXPECT_TRUE(s.screenHas("A configured `input` path was not found")) << s.parts.screenText();
    // Drain-only: messages are still taken (no sender blocks) and stop works.
    for (int i = 0; i < 200; ++i) s.type("x");
    EXPECT_TRUE(waitFor([&] { return s.parts.queue.size() == 0; }));
}

TEST(PtySession, BashWithIntegrationReportsItsDirectory) {
    if (::access("/usr/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/bash";
    // Named by a path other than /bin/bash, bash is recognised and set up.
    PtySession s("/usr/bin/bash --norc --noprofile", {}, std::string(TOLVANE_SOURCE_DIR) + "/resources");
    s.type("cd /tmp\r");
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(s.parts.state.mutex);
        return s.parts.terminal.pwdText() == "/tmp";
    })) << s.parts.screenText();
    s.type("exit\r");
    ASSERT_TRUE(s.exited());
}

// A temporary directory with files for a child to read.
// Who owns the pty as a test says: what holds it (a tmux client unless
// told), the foreground group and the line discipline's mode, which the test
// may change.
struct FakeOwner final : PtyOwner {
    enum class Mode : std::uint8_t { unknown, canonical, raw };
    std::atomic<HolderKind> kind{HolderKind::tmuxControl};
    std::atomic<pid_t> group{0};  // 0: not known
    std::atomic<Mode> mode{Mode::unknown};
    // Runs in the output reader as it asks who holds the terminal, until it
    // says it is done (the answer is the group before it ran).
    mutable std::function<bool()> onReaderLook;
    std::optional<pid_t> foreground() const noexcept override {
        const pid_t g = group.load();
        if (onReaderLook) {
            char name[16] = {};
            ::pthread_getname_np(::pthread_self(), name, sizeof name);
            if (std::string_view(name) == "io-gather" && onReaderLook()) onReaderLook = nullptr;
        }
        return g ? std::optional(g) : std::nullopt;
    }
    TerminalHolder holder() const noexcept override { return {group.load(), kind.load()}; }
    std::optional<bool> canonical() const noexcept override {
        const Mode m = mode.load();
        return m == Mode::unknown ? std::nullopt : std::optional(m == Mode::canonical);
    }
};

// A script of the shell's own standing in for a raw program that speaks
// control mode: it runs in the foreground as that program would.
std::shared_ptr<FakeOwner> programInForeground() { return std::make_shared<FakeOwner>(); }

struct Scratch {
    std::string dir = [] {
        char tmpl[] = "/tmp/quorrel-backlog-XXXXXX";
        return std::string(::mkdtemp(tmpl));
    }();
    ~Scratch() { std::filesystem::remove_all(dir); }
    std::string path(std::string_view name) const { return dir + "/" + std::string(name); }
    std::string write(std::string_view name, std::string_view bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    std::string read(std::string_view name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// tmux control mode in which every window added makes the viewer type a command.
std::string controlModeFlood(int adds = 10'000) {
    std::string s = "\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n";
    for (int i = 0; i < adds; ++i) s += "%window-add @0\n%begin 1 1 0\n%end 1 1 0\n";
    return s;
}
constexpr std::string_view listWindowsCommand =
    "list-windows -F '#{session_id} #{window_id} #{window_width} #{window_height} #{window_layout}'\n";

// The cursor position report for the query made at `i` in the flood below.
std::string positionReply(int i) {
    return "\x1b[" + std::to_string(i / 80 % 24 + 1) + ";" + std::to_string(i % 80 + 1) + "R";
}
// Cursor position queries `from` up to `to`; 20,000 of them make about 150 kB
// of replies, past the bound and the pty's own buffer.
std::string positionFlood(int from, int to) {
    return "i=" + std::to_string(from) + "; while [ $i -lt " + std::to_string(to) +
           " ]; do printf '\\033[%d;%dH\\033[6n' $((i/80%24+1)) $((i%80+1)); i=$((i+1)); done";
}

const char* const queryFlood = "while :; do printf '\\033[5n'; done";
constexpr std::string_view droppingLine = "child is not reading its input";

// Whole replies in order from the first, with `key` once between two of them; the count of replies.
std::optional<int> repliesInOrder(std::string_view got, std::string_view key) {
    int n = 0;
    bool keySeen = false;
    while (!got.empty()) {
        if (!keySeen && got.starts_with(key)) {
            got.remove_prefix(key.size());
            keySeen = true;
            continue;
        }
        const std::string want = positionReply(n);
        if (!got.starts_with(want)) return std::nullopt;
        got.remove_prefix(want.size());
        ++n;
    }
    if (!keySeen) return std::nullopt;
    return n;
}

// A child that does not read its input while it prints: the terminal keeps
// reading, the replies it holds stay bounded once the child has taken nothing
// for a while (the rest are dropped whole, logged once), and the user's keys
// go first. The session's clock moves only when the test says the child has
// stalled.
TEST(PtySession, AChildThatDoesNotReadItsInputNeverWedgesTheTerminal) {
    struct Session {
        PtySession& pty;
        const Scratch& dir;
        testsupport::LogCapture& logs;
        SteppedClock& clock;
        std::size_t held = 0;
        std::size_t writes = 0;
        // Replies are being dropped: the child's input is full.
        bool dropping() const { return logs.stderrText().find(droppingLine) != std::string::npos; }
        bool backedUp() const { return pty.io.pendingWrites() > IoThread::replyLimit; }
        // The child has taken nothing for long enough, as of the writes made so far.
        void step() {
            writes = pty.io.writeCalls();
            clock.advance(WriteBacklog::stallNs);
        }
        // The pty takes no more: held bytes past the bound mean only that the
        // io thread has not written them yet.
        bool ptyFull() const {
            pollfd p{pty.io.ptyMaster(), POLLOUT, 0};
            return ::poll(&p, 1, 0) == 0;
        }
        // Replies wait past the bound, every one asked for is held, the pty
        // is full; then the child stalls.
        void stall() {
            ASSERT_TRUE(waitFor([&] { return backedUp() && pty.parts.queue.size() == 0 && ptyFull(); }));
            step();
        }
        // Nothing more is held once replies are dropped. The flood never lets
        // the queue be seen empty on a slow machine, and the pty may still
        // take a write after the step: the clock moves on after each one.
        void startDropping() {
            ASSERT_TRUE(waitFor([&] { return backedUp() && ptyFull(); }));
            step();
            ASSERT_TRUE(waitFor([&] {
                if (pty.io.writeCalls() != writes) step();
                return dropping();
            }));
            held = pty.io.pendingWrites();
        }
        bool bounded() const { return pty.io.pendingWrites() <= held; }
    };
    struct Case {
        const char* name;
        std::function<std::string(const Scratch&)> command;
        std::function<void(Session&)> check;
    };
    const auto interrupt = [](Session& s) {
        s.startDropping();
        EXPECT_TRUE(s.bounded());
        s.pty.type("\x03");
        auto exit = s.pty.exited();
        ASSERT_TRUE(exit);
        EXPECT_EQ(exit->exitCode, 128u + SIGINT);
    };
    const Case cases[] = {
        {"a cooked shell running cat over a control-mode stream finishes",
         [](const Scratch& d) {
             return "cat " + d.write("stream", controlModeFlood()) + "; printf '\\033\\\\'; echo cat-$((6*7))";
         },
         [](Session& s) {
             EXPECT_TRUE(s.pty.screenHas("cat-42")) << s.pty.parts.screenText();
             auto exit = s.pty.exited();
             ASSERT_TRUE(exit);
             EXPECT_EQ(exit->exitCode, 0u);
         }},
        {"Ctrl+C reaches a raw-mode child that floods queries and never reads",
         [](const Scratch&) { return std::string("stty -icanon -echo; ") + queryFlood; }, interrupt},
        {"Ctrl+C reaches it too when the child keeps its input on a signal",
         [](const Scratch&) { return std::string("stty -icanon -echo noflsh; ") + queryFlood; }, interrupt},
        {"Ctrl+C reaches a child that stopped reading inside a long answer",
         [](const Scratch&) { return std::string("stty -icanon -echo; printf ready; exec sleep 100"); },
         [](Session& s) {
             ASSERT_TRUE(s.pty.screenHas("ready"));
             const std::string clipboard = "\x1b]52;c;" + std::string(200'000, 'Q') + "\x07";
             s.pty.reply(clipboard);
             ASSERT_TRUE(waitFor([&] {
                 const std::size_t held = s.pty.io.pendingWrites();
                 return s.pty.parts.queue.size() == 0 && held > 0 && held < clipboard.size();
             }));
             // The line discipline's flush cuts the answer: its rest must not hold up the key.
             s.pty.type("\x03");
             auto exit = s.pty.exited();
             ASSERT_TRUE(exit);
             EXPECT_EQ(exit->exitCode, 128u + SIGINT);
         }},
        {"a query flood read later arrives whole and in order, keys between replies",
         [](const Scratch& d) {
             for (const char* fifo : {"stalled", "go"}) EXPECT_EQ(::mkfifo(d.path(fifo).c_str(), 0600), 0);
             return "stty raw -echo; " + positionFlood(0, 20'000) + "; printf '\\033[Hflood-half'; read x < " +
                    d.path("stalled") + "; " + positionFlood(20'000, 30'000) +
                    "; printf '\\033[Hflood-done'; read x < " + d.path("go") + "; exec cat > " + d.path("got");
         },
         [](Session& s) {
             // Every query is parsed (the screen shows what followed them), none read.
             ASSERT_TRUE(s.pty.screenHas("flood-half"));
             s.stall();
             std::ofstream(s.dir.path("stalled")) << "\n";
             ASSERT_TRUE(s.pty.screenHas("flood-done"));
             EXPECT_TRUE(s.dropping());
             std::ofstream(s.dir.path("go")) << "\n";
             s.pty.type("K1");  // while the held replies are written
             ASSERT_TRUE(waitFor([&] { return s.pty.io.pendingWrites() == 0; }));
             s.pty.type("K2");  // after them all
             ASSERT_TRUE(waitFor([&] { return s.dir.read("got").ends_with("K2"); }));
             std::string got = s.dir.read("got");
             got.resize(got.size() - 2);
             const auto n = repliesInOrder(got, "K1");
             ASSERT_TRUE(n) << got.substr(0, 200);
             EXPECT_EQ(*n, 20'000) << "the replies held before the child stalled are kept, the later ones dropped";
             const std::string logs = s.logs.stderrText();
             EXPECT_EQ(logs.find(droppingLine), logs.rfind(droppingLine)) << "logged once per episode";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LogCapture logs(log::destStderr);
        Scratch dir;
        SteppedClock clock;
        PtySession pty(c.command(dir), {}, std::nullopt, clock);
        Session s{pty, dir, logs, clock};
        c.check(s);
    }
}

// Replies arrive as fast as the io thread takes them, so that its queue is
// never seen empty: a key typed meanwhile still reaches the child.
TEST(PtySession, AKeyGoesWhileRepliesKeepTheQueueFull) {
    Scratch dir;
    PtySession s("stty raw -echo; printf ready; exec cat > " + dir.path("got"));
    ASSERT_TRUE(s.screenHas("ready"));
    std::atomic<bool> flooding{true};
    std::vector<std::thread> repliers;
    for (int i = 0; i < 3; ++i)
        repliers.emplace_back([&] {
            IoMessage m = IoMessage::writeSmall(bytes("r"));
            m.reply = true;
            while (flooding.load()) s.writer.push(m, nullptr);  // waits while the queue is full
        });
    s.type("K");
    const bool reached = waitFor([&] { return dir.read("got").find('K') != std::string::npos; });
    flooding = false;
    s.writer.notify();
    for (auto& t : repliers) t.join();
    EXPECT_TRUE(reached);
}

// A program asks for thousands of capabilities in one string while the user
// types: every name is answered, in order, each answer whole, and the keys
// reach the program between answers.
TEST(PtySession, AnXtgettcapRequestOfManyNamesIsAnsweredWholeAroundKeys) {
    Scratch dir;
    const auto table = xtgettcap::tableNames();
    std::string request = "\x1bP+q";
    std::string want;
    std::array<char, xtgettcap::replyCapacity> buf;
    for (std::size_t i = 0; i < 20'000; ++i) {
        const std::string_view name = table[i % table.size()];
        std::string hexName;
        for (const unsigned char c : name) hexName += {"0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]};
        request += (i ? ";" : "") + hexName;
        if (const auto answer = xtgettcap::answer(hexName, buf)) want += *answer;
    }
    request += "\x1b\\";
    dir.write("request", request);
    SteppedClock clock;  // standing still: the child never counts as stalled
    PtySession s("stty raw -echo; cat " + dir.path("request") + "; exec cat > " + dir.path("got"), {}, std::nullopt,
                 clock);
    for (int k = 0; k < 20; ++k) {
        s.type("k");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(waitFor([&] { return dir.read("got").size() >= want.size() + 20; }));
    std::string got = dir.read("got");
    // The keys come out from between whole answers.
    std::string answers;
    int keys = 0;
    for (std::size_t at = 0; at < got.size();) {
        if (got[at] == 'k') {
            ++keys, ++at;
            continue;
        }
        const std::size_t end = got.find("\x1b\\", at);
        ASSERT_TRUE(got.compare(at, 2, "\x1bP") == 0 && end != std::string::npos) << "a key inside an answer";
        answers += got.substr(at, end + 2 - at);
        at = end + 2;
    }
    EXPECT_EQ(keys, 20);
    EXPECT_TRUE(answers == want) << answers.size() << " of " << want.size() << " bytes";
}

// Colour replies of 26 bytes wait for a child that reads nothing; a key
// typed then goes after what the pty took and at most the rest of the reply
// the child had begun, not after every reply packed behind it.
TEST(PtySession, AKeyGoesBeforeEveryReplyTheChildHasNotBegun) {
    Scratch dir;
    ASSERT_EQ(::mkfifo(dir.path("go").c_str(), 0600), 0);
    SteppedClock clock;  // standing still: the child never counts as stalled
    PtySession s(
        "stty raw -echo; i=0; while [ $i -lt 2000 ]; do printf '\\033]4;1;?\\007'; i=$((i+1)); done; "
        "printf stream-done; read x < " +
            dir.path("go") + "; exec cat > " + dir.path("got"),
        {}, std::nullopt, clock);
    ASSERT_TRUE(s.screenHas("stream-done"));
    // The io thread takes a reply off the queue before it counts it as pending: the count is
    // read once the queue is empty and the count has stayed the same over several looks.
    std::size_t held = 0;
    int same = 0;
    ASSERT_TRUE(waitFor([&] {
        const std::size_t now = s.io.pendingWrites();
        if (s.parts.queue.size() != 0 || now == 0 || now != held) {
            held = now;
            same = 0;
            return false;
        }
        return ++same == 10;
    }));
    s.type("K");
    std::ofstream(dir.path("go")) << "\n";
    ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; }));
    s.type("Z");
    ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("Z"); }));
    const std::string got = dir.read("got");
    const std::string reply = got.substr(0, got.find('\a') + 1);
    ASSERT_TRUE(reply.starts_with("\x1b]4;1;rgb:")) << reply;
    const std::size_t key = got.find('K');
    ASSERT_NE(key, std::string::npos);
    const std::size_t takenByThePty = got.size() - 2 - held;
    EXPECT_GE(key, takenByThePty);
    EXPECT_LE(key, takenByThePty + reply.size()) << "only the rest of one reply went first";
    EXPECT_TRUE(got.substr(0, key).ends_with('\a')) << "the reply under way was finished";
    EXPECT_TRUE(got.substr(key + 1).starts_with(reply));
}

// The replies a position flood asked for, in order from `from`, at the
// front of `got`: how many, and `got` without them.
int leadingReplies(std::string_view& got, int from) {
    int n = 0;
    for (std::string want = positionReply(from); got.starts_with(want); want = positionReply(from + ++n))
        got.remove_prefix(want.size());
    return n;
}

// Replies held for a program that no longer holds the terminal are dropped
// (another process group took it: the shell would read them as typed
// lines); the user's keys and the replies asked for by the group holding it
// now still go, in order. The test says which group holds the terminal.
TEST(PtySession, RepliesHeldForAGroupThatGaveTheTerminalBackAreDropped) {
    Scratch dir;
    for (const char* fifo : {"more", "go"}) ASSERT_EQ(::mkfifo(dir.path(fifo).c_str(), 0600), 0);
    auto owner = programInForeground();
    owner->group = 4242;
    SteppedClock clock;  // standing still: the child never counts as stalled
    PtySession s("stty raw -echo; " + positionFlood(0, 20'000) + "; printf '\\033[Hfirst-done'; read x < " +
                     dir.path("more") + "; " + positionFlood(20'000, 20'100) +
                     "; printf '\\033[Hsecond-done'; read x < " + dir.path("go") + "; exec cat > " + dir.path("got"),
                 {}, std::nullopt, clock, owner);
    const auto settled = [&] { return s.parts.queue.size() == 0 && s.io.pendingWrites() > 0; };
    ASSERT_TRUE(s.screenHas("first-done"));
    ASSERT_TRUE(waitFor(settled));
    owner->group = 4343;
    s.type("K1");
    std::ofstream(dir.path("more")) << "\n";
    ASSERT_TRUE(s.screenHas("second-done"));
    ASSERT_TRUE(waitFor(settled));
    std::ofstream(dir.path("go")) << "\n";
    ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; }));
    s.type("END");
    ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("END"); }));
    const std::string all = dir.read("got");
    std::string_view got = all;
    const int taken = leadingReplies(got, 0);
    EXPECT_LT(taken, 20'000) << "only what the pty took before the group changed";
    // The pty may have taken the first part of a reply as the terminal
    // changed hands: that part is the child's, the rest went with its group.
    const std::size_t key = got.find("K1");
    ASSERT_NE(key, std::string_view::npos) << got.substr(0, 80);
    const std::string_view part = got.substr(0, key);
    const std::string underWay = positionReply(taken);
    EXPECT_TRUE(part.empty() || (part.size() < underWay.size() && underWay.starts_with(part)))
        << "the rest of a reply under way, or a later one, reached the shell: " << part.substr(0, 80);
    got.remove_prefix(key + 2);
    EXPECT_EQ(leadingReplies(got, 20'000), 100) << "the replies of the group holding the terminal";
    EXPECT_EQ(got, "END");
}

// The terminal changes hands while the pty has taken only the first part of
// a long answer: that part is in the kernel, the child's to read; the rest
// goes with the group that asked, and the key typed then follows it at once.
TEST(PtySession, TheRestOfAReplyUnderWayGoesWithTheGroupThatAsked) {
    Scratch dir;
    ASSERT_EQ(::mkfifo(dir.path("go").c_str(), 0600), 0);
    auto owner = programInForeground();
    owner->group = 4242;
    SteppedClock clock;  // standing still: the child never counts as stalled
    PtySession s("stty raw -echo; printf ready; read x < " + dir.path("go") + "; exec cat > " + dir.path("got"), {},
                 std::nullopt, clock, owner);
    ASSERT_TRUE(s.screenHas("ready"));
    const std::string clipboard = "\x1b]52;c;" + std::string(200'000, 'Q') + "\x07";
    s.reply(clipboard);  // asked for by the group holding the terminal now
    ASSERT_TRUE(waitFor([&] {
        const std::size_t held = s.io.pendingWrites();
        return s.parts.queue.size() == 0 && held > 0 && held < clipboard.size();
    }));
    owner->group = 4343;
    s.type("K1");
    std::ofstream(dir.path("go")) << "\n";
    ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; }));
    s.type("END");
    ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("END"); }));
    const std::string got = dir.read("got");
    const std::size_t key = got.find("K1");
    ASSERT_NE(key, std::string::npos);
    EXPECT_GT(key, 0u) << "what the pty took stays";
    EXPECT_LT(key, clipboard.size()) << "the rest went";
    EXPECT_TRUE(clipboard.starts_with(got.substr(0, key)));
    EXPECT_EQ(got.substr(key), "K1END");
}

// While the program reads lines, replies wait in the terminal: the line
// discipline would take them into the line being edited (and echo them).
// Keys pass them; they go in order once the program reads raw, and are
// dropped once another group holds the terminal. The test says the mode and
// the group; the pty itself stays raw so that what goes out shows at once.
TEST(PtySession, RepliesWaitWhileTheProgramReadsLines) {
    Scratch dir;
    for (const char* fifo : {"more", "go"}) ASSERT_EQ(::mkfifo(dir.path(fifo).c_str(), 0600), 0);
    auto owner = programInForeground();
    owner->group = 4242;
    owner->mode = FakeOwner::Mode::canonical;
    SteppedClock clock;
    PtySession s("stty raw -echo; exec 3<&0; cat <&3 > " + dir.path("got") + " & " + positionFlood(0, 100) +
                     "; printf '\\033[Hfirst-done'; read x < " + dir.path("more") + "; " + positionFlood(100, 200) +
                     "; printf '\\033[Hsecond-done'; read x < " + dir.path("go") + "; wait",
                 {}, std::nullopt, clock, owner);
    const auto held = [&] { return s.parts.queue.size() == 0 && s.io.pendingWrites() > 0; };
    ASSERT_TRUE(s.screenHas("first-done"));
    ASSERT_TRUE(waitFor(held));
    s.type("K1");
    ASSERT_TRUE(waitFor([&] { return !dir.read("got").empty(); }));
    EXPECT_EQ(dir.read("got"), "K1") << "the key passes the replies held";

    owner->mode = FakeOwner::Mode::raw;
    ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; }));
    std::string first = "K1";
    for (int i = 0; i < 100; ++i) first += positionReply(i);
    ASSERT_TRUE(waitFor([&] { return dir.read("got").size() >= first.size(); }));
    EXPECT_EQ(dir.read("got"), first) << "every reply, in order, once the program reads raw";

    owner->mode = FakeOwner::Mode::canonical;
    std::ofstream(dir.path("more")) << "\n";
    ASSERT_TRUE(s.screenHas("second-done"));
    ASSERT_TRUE(waitFor(held));
    owner->group = 4343;
    ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; })) << "dropped while held";
    owner->mode = FakeOwner::Mode::raw;
    s.type("END");
    ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("END"); }));
    EXPECT_EQ(dir.read("got"), first + "END");
    std::ofstream(dir.path("go")) << "\n";
}

// The terminal changes hands while replies wait for a program reading lines,
// before the reader has parsed all it printed: the replies to that rest come
// stamped with the group that holds the terminal now, and are the program's
// all the same. The test holds the terminal so that the rest waits unparsed.
TEST(PtySession, RepliesToWhatAProgramPrintedBeforeItGaveTheTerminalBackNeverGo) {
    Scratch dir;
    ASSERT_EQ(::mkfifo(dir.path("more").c_str(), 0600), 0);
    auto owner = programInForeground();
    owner->group = 4242;
    owner->mode = FakeOwner::Mode::canonical;
    PtySession s("stty raw -echo; exec 3<&0; cat <&3 > " + dir.path("got") + " & " + positionFlood(0, 50) +
                     "; printf '\\033[Hfirst-done'; read x < " + dir.path("more") + "; " + positionFlood(50, 100) +
                     "; printf '\\033[Hsecond-done'; : > " + dir.path("printed") + "; wait",
                 {}, std::nullopt, systemUptimeClock(), owner);
    ASSERT_TRUE(s.screenHas("first-done"));
    ASSERT_TRUE(waitFor([&] { return s.parts.queue.size() == 0 && s.io.pendingWrites() > 0; }));
    {
        std::unique_lock hold(s.parts.state.mutex);
        std::ofstream(dir.path("more")) << "\n";
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(dir.path("printed")); }));
        owner->group = 4343;  // the shell took the terminal back
    }
    ASSERT_TRUE(s.screenHas("second-done"));
    ASSERT_TRUE(waitFor([&] { return s.parts.queue.size() == 0 && s.io.pendingWrites() == 0; }))
        << s.io.pendingWrites() << " bytes held";
    owner->mode = FakeOwner::Mode::raw;  // and reads raw
    s.type("END");
    ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("END"); }));
    EXPECT_EQ(dir.read("got"), "END");
}

// The tmux viewer's commands are not replies to hold: they still go while
// the pty gathers lines (`tmux -C` may run so), and an answer held before
// the session began goes first, in order.
TEST(PtySession, TheTmuxViewersCommandsGoWhileThePtyGathersLines) {
    Scratch dir;
    auto owner = programInForeground();
    owner->mode = FakeOwner::Mode::canonical;
    PtySession s(
        "stty raw -echo; printf '\\033[5n\\033P1000p%%begin 1 1 0\\n%%end 1 1 0\\n%%session-changed $1 s\\n'; "
        "while IFS= read -r line; do echo \"$line\" >> " +
            dir.path("got") + "; printf '%%window-add @0\\n%%begin 1 1 0\\n%%end 1 1 0\\n'; done",
        {}, std::nullopt, systemUptimeClock(), owner);
    const auto& handedOver = s.termio->stream.handler.tmuxCommandsHandedOver;
    ASSERT_TRUE(waitFor([&] { return handedOver.load() >= 20; })) << handedOver.load();
    EXPECT_TRUE(dir.read("got").starts_with("\x1b[0ndisplay-message")) << dir.read("got").substr(0, 80);
}

// On a real pty and a shell with job control: a program that asks in cooked
// mode and exits without reading leaves the shell nothing to read, and one
// that asks once the terminal has settled in other hands, then reads raw,
// gets its answer.
TEST(PtySession, RepliesToAProgramReadingLinesReachItOnlyOnceItReadsRaw) {
    Scratch dir;
    for (const char* fifo : {"go", "ask"}) ASSERT_EQ(::mkfifo(dir.path(fifo).c_str(), 0600), 0);
    // It waits until its replies are held, so that they are asked for while it holds the terminal.
    const std::string asker =
        dir.write("asker", positionFlood(0, 50) + "; printf '\\033[Hasked'; read x < " + dir.path("go") + "\n");
    // Without job control after the first program, the rest runs in the group that asks.
    PtySession s("set -m; sh " + asker + " < /dev/null; set +m; read x < " + dir.path("ask") +
                 "; printf '\\033[5n'; stty raw -echo; head -c 4 > " + dir.path("answer") + "; printf read-raw; " +
                 "exec cat > " + dir.path("got"));
    ASSERT_TRUE(s.screenHas("asked")) << s.parts.screenText();
    ASSERT_TRUE(waitFor([&] { return s.parts.queue.size() == 0 && s.io.pendingWrites() > 0; }));
    std::ofstream(dir.path("go")) << "\n";
    ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; }));
    std::ofstream(dir.path("ask")) << "\n";
    ASSERT_TRUE(s.screenHas("read-raw")) << s.parts.screenText();
    EXPECT_EQ(dir.read("answer"), "\x1b[0n");
    s.type("END");
    ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("END"); }));
    EXPECT_EQ(dir.read("got"), "END") << "none of the replies the first program asked for";
}

// A program that asks and exits without reading, run by a shell with job
// control: once the shell has the terminal back, nothing of what the
// terminal still held for the program reaches it. (What the pty took before
// is the kernel's; the shell drains it before it reads.)
TEST(PtySession, RepliesHeldForAProgramThatExitedNeverReachTheShell) {
    Scratch dir;
    ASSERT_EQ(::mkfifo(dir.path("go").c_str(), 0600), 0);
    const std::string asker = dir.write("asker", "stty raw -echo < /dev/tty; " + positionFlood(0, 20'000) +
                                                     "; printf '\\033[Hasked'; read x < " + dir.path("go") + "\n");
    SteppedClock clock;
    PtySession s("set -m; sh " + asker +
                     " < /dev/null; dd if=/dev/tty iflag=nonblock of=/dev/null 2>/dev/null; printf drained; " +
                     "exec cat > " + dir.path("got"),
                 {}, std::nullopt, clock);
    ASSERT_TRUE(s.screenHas("asked")) << s.parts.screenText();
    ASSERT_TRUE(waitFor([&] { return s.parts.queue.size() == 0 && s.io.pendingWrites() > 0; }));
    std::ofstream(dir.path("go")) << "\n";
    ASSERT_TRUE(s.screenHas("drained"));
    ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; }));
    s.type("END");
    ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("END"); }));
    EXPECT_EQ(dir.read("got").size(), 3u) << dir.read("got").substr(0, 80);
}

// A job asks in cooked mode and exits without reading; the shell takes the
// terminal back and asks one, two or three things at once raw: it gets each
// of its own answers whole, every time, however late the io thread looks. A
// job that stays a moment after it asked has its answer held for it when the
// shell asks. (The job's answer stays out too unless the kernel hands its
// query over only with the shell's, in one read.)
TEST(PtySession, TheShellGetsItsOwnAnswersRightAfterAJobThatAskedAndLeft) {
    if (::access("/usr/bin/bash", X_OK) != 0 || ::access("/usr/bin/printf", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/bash or /usr/bin/printf";
    struct Query {
        const char* ask;
        char ends;         // the answer's last byte
        const char* body;  // the bytes the answer has between ESC and `ends`
    };
    // The cursor's place, the device's attributes, the keyboard's flags.
    const Query queries[] = {
        {"\\033[6n", 'R', "[0123456789;"}, {"\\033[c", 'c', "[?0123456789;"}, {"\\033[?u", 'u', "[?0123456789"}};
    const char* jobs[] = {"/usr/bin/printf '\\033[5n'", "sh -c \"printf '\\033[5n'; sleep 0.05\""};
    for (const char* job : jobs) {
        for (int asked = 1; asked <= 3; ++asked) {
            SCOPED_TRACE(std::string(job) + ", " + std::to_string(asked) + " queries a round");
            Scratch dir;
            std::string ask, read, show;
            for (int q = 0; q < asked; ++q) {
                ask += queries[q].ask;
                read += std::string("IFS= read -rsd ") + queries[q].ends + " -t 2 a" + std::to_string(q) + "; ";
                show += " [${a" + std::to_string(q) + "}]";
            }
            const std::string loop =
                dir.write("loop", "set -m; for i in $(seq 10); do " + std::string(job) + "; stty raw -echo; printf '" +
                                      ask + "'; " + read + "stty sane; printf '%s\\n' \"" + show + "\" >> " +
                                      dir.path("got") + "; done; echo done >> " + dir.path("got") + "\n");
            PtySession s("exec /usr/bin/bash --norc --noprofile " + loop);
            ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("done\n"); }, std::chrono::seconds(90)))
                << dir.read("got");
            std::istringstream lines(dir.read("got"));
            int answered = 0;
            for (std::string line; std::getline(lines, line);) {
                // Each answer as read up to its last byte, " [ESC[row;col]" and so on;
                // a job's answer the kernel handed over with the shell's query may lead it.
                std::size_t at = 0;
                int whole = 0;
                for (int q = 0; q < asked; ++q) {
                    const std::size_t open = line.find(" [", at);
                    const std::size_t close = open == std::string::npos ? open : line.find(']', open + 2);
                    if (close == std::string::npos) break;
                    const std::string answer = line.substr(open + 2, close - open - 2);
                    at = close + 1;
                    const auto esc = answer.rfind('\x1b');
                    if (esc != std::string::npos && esc + 2 < answer.size() &&
                        answer.find_first_not_of(queries[q].body, esc + 1) == std::string::npos)
                        ++whole;
                }
                if (whole == asked) ++answered;
            }
            EXPECT_EQ(answered, 10) << dir.read("got");
        }
    }
}

// The shell gives the terminal to a job, which asks and leaves; the shell
// takes it back and asks in the instant between the reader's look at who
// holds the terminal and its read. Seeing the change of hands, the reader
// counts what waits and looks again: its read rests on that second look.
// The read takes only what was printed before the look: the shell's query is
// read apart, under the shell's group, and answered; the job's is not.
TEST(PtySession, AQueryPrintedAfterTheReadersLookIsReadUnderTheNextHolder) {
    Scratch dir;
    constexpr pid_t job = 4242, shell = 4343;
    auto owner = programInForeground();
    owner->group = shell;
    owner->mode = FakeOwner::Mode::raw;
    PtySession s("stty raw -echo; printf ready; exec cat > " + dir.path("got"), {}, std::nullopt, systemUptimeClock(),
                 owner);
    ASSERT_TRUE(s.screenHas("ready"));
    owner->group = job;
    const int master = s.io.ptyMaster();
    const int peer = ::ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(peer, 0);
    std::atomic<bool> looked{false};
    int looks = 0;
    owner->onReaderLook = [&] {
        int waiting = 0;
        if (::ioctl(master, FIONREAD, &waiting) != 0 || waiting == 0) return false;  // the job has not asked yet
        if (++looks < 2) return false;  // the look that sees the change, before the count
        owner->group = shell;
        if (::write(peer, "\x1b[6n", 4) != 4) return false;
        // Until the kernel has moved it where the reader takes from.
        (void)waitFor([&] { return ::ioctl(master, FIONREAD, &waiting) == 0 && waiting >= 8; });
        looked = true;
        return true;
    };
    ASSERT_EQ(::write(peer, "\x1b[5n", 4), 4);
    ASSERT_TRUE(waitFor([&] { return looked.load(); }));
    ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("R"); })) << dir.read("got");
    ::close(peer);
    EXPECT_EQ(dir.read("got"), "\x1b[1;6R") << "the shell's answer alone";
}

// A child that reads all the time gets a clipboard answer far past the bound
// and the cursor position it asks for right after.
TEST(PtySession, AReplyPastTheBoundDropsNoOtherReplyForAChildThatReads) {
    Scratch dir;
    ASSERT_EQ(::mkfifo(dir.path("go").c_str(), 0600), 0);
    testsupport::LogCapture logs(log::destStderr);
    PtySession s("stty raw -echo; exec 3<&0; cat <&3 > " + dir.path("got") + " & printf ready; read x < " +
                 dir.path("go") + "; printf '\\033[6n'; wait");
    ASSERT_TRUE(s.screenHas("ready"));
    const std::string clipboard = "\x1b]52;c;" + std::string(266'681, 'Q') + "\x07";
    s.reply(clipboard);
    std::ofstream(dir.path("go")) << "\n";
    const std::string position = "\x1b[1;6R";
    ASSERT_TRUE(waitFor([&] { return dir.read("got").size() >= clipboard.size() + position.size(); }))
        << dir.read("got").size();
    EXPECT_TRUE(dir.read("got") == clipboard + position);
    EXPECT_THAT(logs.stderrText(), ::testing::Not(HasSubstr(droppingLine)));
}

// The user's interrupt ends what the terminal was about to type by itself.
// The reader is held back (the test holds the terminal) while the child
// prints, so that its output waits unparsed when the key comes.
TEST(PtySession, AnInterruptEndsTheRepliesToWhatTheChildHadPrinted) {
    Scratch dir;
    ASSERT_EQ(::mkfifo(dir.path("go").c_str(), 0600), 0);
    PtySession s("trap : INT; read x < " + dir.path("go") +
                 "; sh -c 'i=0; while [ $i -lt 1000 ]; do printf \"\\033[c\\033[6n\"; i=$((i+1)); done; : > " +
                 dir.path("printed") + "; exec sleep 100'; echo after-$((6*7)); exec cat > " + dir.path("got"));
    {
        std::unique_lock hold(s.parts.state.mutex);
        std::ofstream(dir.path("go")) << "\n";
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(dir.path("printed")); }));
        s.type("\x03");
    }
    ASSERT_TRUE(s.screenHas("after-42")) << s.parts.screenText();
    s.type("END\r");
    ASSERT_TRUE(waitFor([&] { return dir.read("got").find("END") != std::string::npos; }));
    EXPECT_EQ(dir.read("got"), "END\n") << "no reply to the output printed before the key";
}

// A raw-mode child (as a tmux client is) that reads the viewer's commands
// and answers each one with a reply and a new window, which keeps the viewer
// typing for as long as it goes on: it speaks the protocol. The user's
// interrupt key makes the viewer stop following, and nothing more is typed.
TEST(PtySession, AnInterruptStopsTheTmuxViewerFollowing) {
    Scratch dir;
    PtySession s(
        "stty raw -echo; printf '\\033P1000p%%begin 1 1 0\\n%%end 1 1 0\\n%%session-changed $1 s\\n'; "
        "while IFS= read -r line; do case $line in *\"$(printf '\\003')\"*) break;; esac; "
        "printf '%%window-add @0\\n%%begin 1 1 0\\n%%end 1 1 0\\n'; done; printf '\\033\\\\'; "
        "exec cat > " +
            dir.path("got"),
        {}, std::nullopt, systemUptimeClock(), programInForeground());
    const auto& handedOver = s.termio->stream.handler.tmuxCommandsHandedOver;
    ASSERT_TRUE(waitFor([&] { return handedOver.load() >= 100; })) << handedOver.load();
    EXPECT_EQ(s.viewerState(), tmux::TmuxViewer::State::running);
    s.type("\x03");
    ASSERT_TRUE(waitFor([&] { return s.viewerState() == tmux::TmuxViewer::State::defunct; }));
    {
        std::lock_guard lock(s.parts.state.mutex);
        EXPECT_TRUE(s.termio->stream.handler.tmuxViewer->queue().empty());
    }
    s.type("\n");
    ASSERT_TRUE(waitFor([&] { return s.viewerState() == std::nullopt; })) << "the child ended control mode";
    s.type("END");
    ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("END"); }));
    EXPECT_EQ(dir.read("got").find("list-windows"), std::string::npos) << "nothing typed after the key";
}

// Raw mode: the interrupt key is a character the child reads, so a query it
// printed just before the key is still answered, whether the reader had
// parsed it (a few ms) or not yet (the test holds the terminal).
TEST(PtySession, AnInterruptInRawModeDropsNoAnswer) {
    struct Query {
        const char* name;
        std::string printf;
        std::function<bool(std::string_view)> answered;
    };
    const Query queries[] = {
        {"DA1", "\\033[c", [](std::string_view r) { return r.starts_with("\x1b[?") && r.ends_with("c"); }},
        {"cursor position", "\\033[6n", [](std::string_view r) { return r == "\x1b[1;1R"; }},
    };
    struct Timing {
        const char* name;
        bool unparsed;  // the key comes before the reader has parsed the query
        int delayMs;
    };
    const Timing timings[] = {{"unparsed", true, 0}, {"0 ms", false, 0}, {"1 ms", false, 1}, {"5 ms", false, 5}};
    for (const Query& q : queries) {
        for (const Timing& t : timings) {
            SCOPED_TRACE(std::string(q.name) + ", " + t.name);
            Scratch dir;
            ASSERT_EQ(::mkfifo(dir.path("go").c_str(), 0600), 0);
            PtySession s("stty raw -echo; read x < " + dir.path("go") + "; printf '" + q.printf + "'; : > " +
                         dir.path("printed") + "; exec cat > " + dir.path("got"));
            {
                std::unique_lock hold(s.parts.state.mutex, std::defer_lock);
                if (t.unparsed) hold.lock();
                std::ofstream(dir.path("go")) << "\n";
                ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(dir.path("printed")); }));
                std::this_thread::sleep_for(std::chrono::milliseconds(t.delayMs));
                s.type("\x03");
            }
            // The answer may come after the key: input passes a reply the child has not begun.
            const auto answer = [&] {
                std::string got = dir.read("got");
                const auto key = got.find('\x03');
                if (key == std::string::npos) return std::string("<no key>");
                got.erase(key, 1);
                return got;
            };
            EXPECT_TRUE(waitFor([&] { return q.answered(answer()); })) << answer();
        }
    }
}

// Raw mode: replies held for a child that reads later, and a clipboard
// answer the child has begun, all reach it whole; the key goes between two
// replies, never inside one.
TEST(PtySession, AnInterruptInRawModeKeepsTheRepliesHeld) {
    {
        Scratch dir;
        ASSERT_EQ(::mkfifo(dir.path("go").c_str(), 0600), 0);
        SteppedClock clock;  // standing still: the child never counts as stalled
        PtySession s("stty raw -echo; " + positionFlood(0, 20'000) + "; printf '\\033[Hflood-done'; read x < " +
                         dir.path("go") + "; exec cat > " + dir.path("got"),
                     {}, std::nullopt, clock);
        ASSERT_TRUE(s.screenHas("flood-done"));
        ASSERT_TRUE(waitFor([&] { return s.parts.queue.size() == 0 && s.io.pendingWrites() > 0; }));
        s.type("\x03");
        std::ofstream(dir.path("go")) << "\n";
        ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; }));
        s.type("END");
        ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("END"); }));
        std::string got = dir.read("got");
        got.resize(got.size() - 3);
        const auto n = repliesInOrder(got, "\x03");
        ASSERT_TRUE(n) << got.substr(0, 200);
        EXPECT_EQ(*n, 20'000);
    }
    Scratch dir;
    ASSERT_EQ(::mkfifo(dir.path("go").c_str(), 0600), 0);
    PtySession s("stty raw -echo; printf ready; read x < " + dir.path("go") + "; exec cat > " + dir.path("got"));
    ASSERT_TRUE(s.screenHas("ready"));
    const std::string clipboard = "\x1b]52;c;" + std::string(200'000, 'Q') + "\x07";
    s.reply(clipboard);
    // The pty took the first part: the answer is under way.
    ASSERT_TRUE(waitFor([&] {
        const std::size_t held = s.io.pendingWrites();
        return s.parts.queue.size() == 0 && held > 0 && held < clipboard.size();
    }));
    s.type("\x03");
    std::ofstream(dir.path("go")) << "\n";
    s.type("END");
    ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("END"); })) << dir.read("got").size();
    EXPECT_TRUE(dir.read("got") == clipboard + "\x03" + "END") << "the answer whole, then the key";
}

// A key and an answer queued together go in one write: a reader between two
// writes (a tmux client with a short escape-time) could take the answer's
// first part for an Escape key.
TEST(PtySession, AnAnswerQueuedAfterAKeyGoesInTheSameWrite) {
    Scratch dir;
    PtySession s("stty raw -echo; printf ready; exec cat > " + dir.path("got"));
    ASSERT_TRUE(s.screenHas("ready"));
    const std::string input(40, 'k'), answer = "\x1b]52;c;" + std::string(92, 'Q') + "\x07";
    ASSERT_EQ(answer.size(), 100u);
    const std::size_t before = s.io.writeCalls();
    s.push(input, false);
    s.push(answer, true);
    s.writer.notify();
    ASSERT_TRUE(waitFor([&] { return dir.read("got").size() >= input.size() + answer.size(); }));
    EXPECT_EQ(dir.read("got"), input + answer);
    EXPECT_EQ(s.io.writeCalls() - before, 1u);
}

// A 1 MiB paste, then an answer: a child that reads all the time, and one
// whose input is full (partial writes) until it starts reading, get every
// byte once, in order, for a small number of writes.
TEST(PtySession, ALargePasteGoesInFewWritesAndArrivesWhole) {
    std::string paste;
    for (int i = 0; paste.size() < (1u << 20); ++i) paste += "line " + std::to_string(i) + " of the paste\n";
    const std::string answer = "\x1b[0n";
    for (const bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "the child reads once its input is full" : "the child reads all the time");
        Scratch dir;
        ASSERT_EQ(::mkfifo(dir.path("go").c_str(), 0600), 0);
        PtySession s("stty raw -echo; printf ready; " + (stalled ? "read x < " + dir.path("go") + "; " : "") +
                     "exec cat > " + dir.path("got"));
        ASSERT_TRUE(s.screenHas("ready"));
        const std::size_t before = s.io.writeCalls();
        s.push(paste, false);
        s.push(answer, true);
        s.writer.notify();
        if (stalled) {
            ASSERT_TRUE(waitFor([&] { return s.parts.queue.size() == 0 && s.io.pendingWrites() > 0; }));
            std::ofstream(dir.path("go")) << "\n";
        }
        ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0 && dir.read("got").size() >= paste.size(); }));
        ASSERT_TRUE(waitFor([&] { return dir.read("got").size() >= paste.size() + answer.size(); }));
        EXPECT_TRUE(dir.read("got") == paste + answer);
        const std::size_t writes = s.io.writeCalls() - before;
        EXPECT_LE(writes, paste.size() / 1024) << "at least 1 KiB a write on average";
    }
}

// A real `tmux -CC` attach to a session of 20 windows: the viewer follows
// it, a window added from another client is listed, and no command is held
// back or dropped.
TEST(PtySession, ARealTmuxControlSessionIsFollowed) {
    if (std::system("command -v tmux > /dev/null") != 0) GTEST_SKIP() << "no tmux";
    const std::string socket = "quorrel-test-" + std::to_string(::getpid());
    const std::string tmux = "env -u TMUX tmux -L " + socket + " -f /dev/null";
    (void)std::system((tmux + " kill-server 2> /dev/null").c_str());
    ASSERT_EQ(std::system((tmux + " new-session -d -x 200 -y 50 && for i in $(seq 19); do " + tmux +
                           " new-window -d 'seq 500; exec cat' || exit 1; done")
                              .c_str()),
              0);
    {
        PtySession s(tmux + " -CC attach");
        auto windows = [&] {
            std::lock_guard lock(s.parts.state.mutex);
            const auto& v = s.termio->stream.handler.tmuxViewer;
            return v && v->state() == tmux::TmuxViewer::State::running ? v->windows().size() : 0;
        };
        ASSERT_TRUE(waitFor([&] { return windows() == 20; }));
        ASSERT_EQ(std::system((tmux + " new-window -d").c_str()), 0);
        EXPECT_TRUE(waitFor([&] { return windows() == 21; }));
        EXPECT_TRUE(waitFor([&] {
            std::lock_guard lock(s.parts.state.mutex);
            const auto& v = s.termio->stream.handler.tmuxViewer;
            return v && v->state() == tmux::TmuxViewer::State::running && v->queue().empty();
        })) << "every command is answered, the viewer still follows";
        // On a loaded machine the last bytes for tmux may still be on their way out.
        EXPECT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; })) << s.io.pendingWrites() << " bytes held back";
    }
    (void)std::system((tmux + " kill-server 2> /dev/null").c_str());
}

// A tmux server of the test's own, gone with it (its socket too).
struct TmuxServer {
    std::string socket;
    std::string tmux;
    explicit TmuxServer(std::string_view name)
        : socket("quorrel-test-" + std::string(name) + "-" + std::to_string(::getpid())),
          tmux("env -u TMUX tmux -L " + socket + " -f /dev/null") {
        (void)run("kill-server 2> /dev/null");
    }
    ~TmuxServer() {
        (void)run("kill-server 2> /dev/null");
        (void)std::system(("rm -f \"${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/" + socket + "\"").c_str());
    }
    int run(const std::string& args) const { return std::system((tmux + " " + args).c_str()); }
    // The same server named by its socket's path, for a client that does
    // not share the test's environment (one started over ssh).
    std::string byPath() const {
        const char* tmpdir = std::getenv("TMUX_TMPDIR");
        return "tmux -S " + std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/tmux-" + std::to_string(::getuid()) +
               "/" + socket + " -f /dev/null";
    }
};

bool haveTmux() { return std::system("command -v tmux > /dev/null") == 0; }

// A port of the loopback that nothing listens on now.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// Where the shell runs: the terminal's command, a line typed once first (an ssh login, empty for
// a local shell), and whether the machine has what it needs.
struct ShellHolderShape {
    const char* name;
    std::string command;
    std::string login;
    bool present;
};

// An sshd of the test's own on the loopback, with its own host key and
// config, that lets the current user in with a key of its own; it goes
// with the test. `ssh` is the client command with its options, before the
// host; empty where sshd is not installed or no login works.
struct PrivateSshd {
    Scratch dir;
    std::string ssh;
    PrivateSshd() {
        const std::string sshd = "/usr/sbin/sshd";
        if (::access(sshd.c_str(), X_OK) != 0 || std::system("command -v ssh ssh-keygen > /dev/null") != 0) return;
        // Run as root, sshd drops its privileges into this directory, which its service would make.
        if (::geteuid() == 0) (void)::mkdir("/run/sshd", 0755);
        const auto key = [&](std::string_view name) {
            return "ssh-keygen -q -t ed25519 -N '' -f " + dir.path(name) + " > /dev/null";
        };
        if (std::system((key("host") + " && " + key("user")).c_str()) != 0) return;
        std::filesystem::copy_file(dir.path("user.pub"), dir.path("authorized"));
        for (int attempt = 0; attempt < 3 && ssh.empty(); ++attempt) {
            const std::string port = std::to_string(freeLoopbackPort());
            // bash runs the account's ~/.bashrc for a command over ssh only
            // as a top-level shell: the remote commands run as typed.
            dir.write("config", "ListenAddress 127.0.0.1:" + port + "\nHostKey " + dir.path("host") +
                                    "\nAuthorizedKeysFile " + dir.path("authorized") + "\nPidFile " + dir.path("pid") +
                                    "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                    "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                                    "SetEnv SHLVL=1\n");
            started_ = std::system((sshd + " -f " + dir.path("config") + " -E " + dir.path("log")).c_str()) == 0;
            if (!started_) continue;
            const std::string client = "ssh -F /dev/null -p " + port + " -i " + dir.path("user") +
                                       " -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=no"
                                       " -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR";
            if (std::system((client + " localhost true < /dev/null > /dev/null 2>&1").c_str()) == 0) ssh = client;
            else stop();
        }
    }
    ~PrivateSshd() { stop(); }

private:
    bool started_ = false;
    void stop() {
        if (!started_) return;
        started_ = false;
        // The daemon writes its pid once it listens, after the command that started it returned.
        waitFor([&] { return std::filesystem::exists(dir.path("pid")); }, std::chrono::seconds(2));
        if (const int pid = std::atoi(dir.read("pid").c_str()); pid > 0) ::kill(pid, SIGTERM);
        std::filesystem::remove(dir.path("pid"));
    }
};

// A directory of programs named after the tmux viewer's commands: each one a
// shell runs adds a line to the file "typed".
std::string typingCounter(const Scratch& d) {
    std::filesystem::create_directory(d.path("bin"));
    for (const char* name : {"list-windows", "display-message", "capture-pane", "list-panes"}) {
        const std::string program =
            d.write("bin/" + std::string(name), "#!/bin/sh\necho \"$0\" >> " + d.path("typed") + "\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    return d.path("bin");
}

std::size_t lineCount(const std::string& text) { return std::size_t(std::count(text.begin(), text.end(), '\n')); }

// One round of a stream that enters control mode over and over: the start,
// the first block, a session, the end.
constexpr std::string_view controlModeRound = "\x1bP1000p%begin 1 1 0\n%end 1 1 0\n%session-changed $1 s\n\x1b\\";

std::string controlModeRounds(int rounds) {
    std::string s;
    for (int i = 0; i < rounds; ++i) s += controlModeRound;
    return s;
}

// The shell the stream is `cat` in runs none of the viewer's commands, with
// or without the user's interrupt, run by hand or in a pane of tmux with
// passthrough: `cat` is no tmux client and the line that ran it started none,
// so no session of the stream is followed.
TEST(PtySession, ACatOfAControlModeStreamTypesNothing) {
    const bool tmuxPresent = haveTmux();
    const struct {
        const char* name;
        std::string stream;
        bool passthrough;
        bool interrupt;
        std::size_t typed;  // at most
    } cases[] = {
        {"window adds", controlModeFlood() + "\x1b\\", false, false, 0},
        {"window adds", controlModeFlood() + "\x1b\\", false, true, 0},
        {"window adds", controlModeFlood() + "\x1b\\", true, false, 0},
        {"window adds", controlModeFlood() + "\x1b\\", true, true, 0},
        {"10,000 entries", controlModeRounds(10'000), false, false, 0},
        {"10,000 entries", controlModeRounds(10'000), true, false, 0},
    };
    for (const auto& c : cases) {
        const bool passthrough = c.passthrough, interrupt = c.interrupt;
        if (passthrough && !tmuxPresent) continue;
        SCOPED_TRACE(std::string(c.name) + (passthrough ? " in a tmux pane" : " in the shell") +
                     (interrupt ? ", with Ctrl+C" : ""));
        Scratch dir;
        const std::string bin = typingCounter(dir);
        const std::string shell = "PATH=" + bin + ":$PATH PS1='sh% ' exec sh -i";
        std::string stream = c.stream;
        std::optional<TmuxServer> server;
        std::unique_ptr<PtySession> s;
        // Types a line into the shell that runs the stream.
        std::function<void(const std::string&)> typeLine;
        std::function<bool(std::string_view, std::chrono::milliseconds)> shows;
        if (passthrough) {
            std::string doubled;
            for (const char c : stream) doubled += c == '\x1b' ? std::string("\x1b\x1b") : std::string(1, c);
            stream = "\x1bPtmux;" + doubled + "\x1b\\";
            server.emplace("pass");
            ASSERT_EQ(server->run("new-session -d -x 80 -y 24 \"" + shell + "\" \\; set -g allow-passthrough on"), 0);
            s = std::make_unique<PtySession>("TERM=xterm-256color " + server->tmux + " attach");
            ASSERT_TRUE(waitFor([&] { return server->run("list-clients | grep -q .") == 0; }));
            typeLine = [&](const std::string& line) { ASSERT_EQ(server->run("send-keys '" + line + "' Enter"), 0); };
            shows = [&](std::string_view text, std::chrono::milliseconds limit) {
                return waitFor(
                    [&] { return server->run("capture-pane -p -S - | grep -q '" + std::string(text) + "'") == 0; },
                    limit);
            };
        } else {
            s = std::make_unique<PtySession>(shell);
            typeLine = [&](const std::string& line) { s->type(line + "\r"); };
            shows = [&](std::string_view text, std::chrono::milliseconds limit) {
                return waitFor([&] { return s->parts.screenText().find(text) != std::string::npos; }, limit);
            };
            ASSERT_TRUE(shows("sh%", std::chrono::seconds(20))) << "the shell is ready";
        }
        typeLine("cat " + dir.write("stream", stream));
        if (interrupt) {
            // Once the stream has begun to show.
            EXPECT_TRUE(waitFor([&] { return s->termio->stream.handler.outputRead.load() > 100'000; }));
            s->type("\x03");
        }
        // The stream may have been cut short: its string is ended here. A
        // shell may drop a line typed while it takes the interrupt.
        bool ended = false;
        for (int attempt = 0; attempt < 10 && !ended; ++attempt) {
            typeLine(passthrough ? "echo end-$((6*7))" : "printf \"\\033\\\\\\\\\"; echo end-$((6*7))");
            ended = shows("end-42", std::chrono::seconds(3));
        }
        ASSERT_TRUE(ended) << s->parts.screenText();
        ASSERT_TRUE(waitFor([&] { return s->io.pendingWrites() == 0 && s->parts.queue.size() == 0; }));
        typeLine("echo fin-$((6*7))");
        ASSERT_TRUE(shows("fin-42", std::chrono::seconds(20)));
        const std::string typed = dir.read("typed");
        EXPECT_LE(lineCount(typed), c.typed) << typed;
    }
}

// A stream that enters control mode again and again while the shell runs it
// slowly, in the foreground or as a background job: the viewer follows only
// the first entry, so at most one line is typed; none for the background job.
TEST(PtySession, SlowOrBackgroundEntriesIntoControlModeTypeAtMostOneLine) {
    Scratch dir;
    const std::string round = dir.write("round", controlModeRound);
    const struct {
        const char* name;
        std::string command;
        std::size_t typed;  // at most
    } cases[] = {
        {"one every 5 ms", "i=0; while [ $i -lt 300 ]; do cat " + round + "; sleep 0.005; i=$((i+1)); done", 1},
        {"a background job, 50 times",
         "(i=0; while [ $i -lt 50 ]; do cat " + round + "; sleep 0.05; i=$((i+1)); done; echo loop-$((6*7))) &", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.path("typed"));
        PtySession s("PATH=" + typingCounter(dir) + ":$PATH PS1='sh% ' exec sh -i");
        ASSERT_TRUE(s.screenHas("sh%"));
        s.type(c.command + (std::string_view(c.command).ends_with("&") ? "\r" : "; echo loop-$((6*7))\r"));
        ASSERT_TRUE(waitFor([&] { return s.parts.screenText().find("loop-42") != std::string::npos; },
                            std::chrono::seconds(60)))
            << s.parts.screenText();
        s.type("echo fin-$((6*7))\r");
        ASSERT_TRUE(s.screenHas("fin-42"));
        const std::string typed = dir.read("typed");
        EXPECT_LE(lineCount(typed), c.typed) << typed;
        std::lock_guard lock(s.parts.state.mutex);
        EXPECT_EQ(s.termio->stream.handler.tmuxViewer, nullptr);
    }
}

// The user types through a stream that keeps entering control mode: keys
// typed while it prints arm no entry, and the one entry followed (the first)
// types its command only once the user has paused, after the user's own
// input. So at most one line is typed, and the user's own lines all run. A
// job in the background types nothing: the kernel says the shell holds the
// terminal, whatever the user types meanwhile (lines one after another, a
// key held down).
TEST(PtySession, KeysTypedThroughAStreamEnteringControlModeTypeAtMostOneLine) {
    Scratch dir;
    const std::string round = dir.write("round", controlModeRound);
    // Entered and never ended nor answered: the next entry ends it.
    const std::string open = dir.write("open", controlModeRound.substr(0, controlModeRound.size() - 2));
    const auto touch = [](int n) { return "touch ran-" + std::to_string(n) + "\r"; };
    // A key a write, as typed.
    const auto keysOf = [](const std::vector<std::string>& lines) {
        std::vector<std::string> keys;
        for (const auto& line : lines)
            for (const char key : line) keys.emplace_back(1, key);
        return keys;
    };
    const struct {
        const char* name;
        std::string job;                // started first
        std::vector<std::string> keys;  // a write each
        std::chrono::milliseconds keyGap;
        std::vector<int> ran;   // the user's `touch` lines
        std::size_t typed = 0;  // at most
    } cases[] = {
        {"a stream shown slowly while a command is typed ahead",
         "i=0; while [ $i -lt 150 ]; do cat " + round + "; sleep 0.02; i=$((i+1)); done\r",
         keysOf({touch(0)}),
         std::chrono::milliseconds(40),
         {0},
         1},
        {"a background job every 0.1 s, a key every 0.3 s",
         "(i=0; while [ $i -lt 90 ]; do cat " + round + "; sleep 0.1; i=$((i+1)); done) &\r",
         keysOf({touch(0)}),
         std::chrono::milliseconds(300),
         {0}},
        {"a job answering nothing while many short lines are typed",
         "(i=0; while [ $i -lt 60 ]; do cat " + open + "; sleep 0.2; i=$((i+1)); done; printf '\\033\\\\') &\r",
         [&] {
             std::vector<std::string> lines;
             for (int n = 0; n < 62; ++n) lines.push_back(n % 10 ? std::string(":\r") : touch(n));
             return keysOf(lines);
         }(),
         std::chrono::milliseconds(20),
         {0, 10, 20, 30, 40, 50, 60}},
        {"a job's sessions open 0.6 s at a time while the user runs a line every 0.4 s",
         "(i=0; while [ $i -lt 6 ]; do cat " + open +
             "; sleep 0.6; printf '\\033\\\\'; sleep 0.1; i=$((i+1)); done) &\r",
         [&] {
             std::vector<std::string> lines;
             for (int n = 0; n < 12; ++n) lines.push_back(touch(n));
             return lines;
         }(),
         std::chrono::milliseconds(400),
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"a key held down into a job's session that never answers",
         "(cat " + open + "; sleep 2; printf '\\033\\\\') &\r",
         [] {
             std::vector<std::string> keys(300, "a");
             keys.push_back("\x15");  // Ctrl+U
             return keys;
         }(),
         std::chrono::milliseconds(2),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.path("typed"));
        testsupport::LogCapture logs(log::destStderr);
        PtySession s("cd " + dir.dir + " && PATH=" + typingCounter(dir) + ":$PATH PS1='sh% ' exec sh -i");
        ASSERT_TRUE(s.screenHas("sh%"));
        s.type(c.job);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (const auto& key : c.keys) {
            s.type(key);
            std::this_thread::sleep_for(c.keyGap);
        }
        // Once the stream is over, the user's lines have all run.
        s.type("wait; printf '\\033\\\\'; echo fin-$((6*7))\r");
        ASSERT_TRUE(
            waitFor([&] { return s.parts.screenText().find("fin-42") != std::string::npos; }, std::chrono::seconds(60)))
            << s.parts.screenText();
        for (const int n : c.ran) {
            EXPECT_TRUE(std::filesystem::exists(dir.path("ran-" + std::to_string(n)))) << n;
            std::filesystem::remove(dir.path("ran-" + std::to_string(n)));
        }
        const std::string typed = dir.read("typed");
        EXPECT_LE(lineCount(typed), c.typed) << typed;
        // The kernel says the shell holds the terminal while its jobs run in the background.
        if (c.job.ends_with("&\r")) {
            EXPECT_THAT(logs.stderrText(), HasSubstr("tmux control mode entered while a shell holds the terminal"));
        }
    }
}

// A raw-mode program that answers each command one write after it was typed
// passes for a live tmux: with no key from the user the viewer types at most
// its bound of commands into it, then stops following, logged once.
TEST(PtySession, AStreamThatAnswersEachCommandGetsAtMostTheBound) {
    Scratch dir;
    testsupport::LogCapture logs(log::destStderr);
    PtySession s(
        "stty raw -echo; printf '\\033P1000p%%begin 1 1 0\\n%%end 1 1 0\\n%%session-changed $1 s\\n'; "
        "while IFS= read -r line; do case $line in END*) break;; esac; echo \"$line\" >> " +
            dir.path("got") +
            "; printf '%%window-add @0\\n%%begin 1 1 0\\n%%end 1 1 0\\n'; done; printf '\\033\\\\'; "
            "exec cat > " +
            dir.path("after"),
        {}, std::nullopt, systemUptimeClock(), programInForeground());
    ASSERT_TRUE(waitFor([&] { return s.viewerState() == tmux::TmuxViewer::State::defunct; }, std::chrono::seconds(120)))
        << lineCount(dir.read("got"));
    ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; }));
    const std::string got = dir.read("got");
    EXPECT_EQ(lineCount(got), IoStreamHandler::maxTmuxCommandsWithoutKey);
    s.type("END\n");
    ASSERT_TRUE(waitFor([&] { return s.viewerState() == std::nullopt; })) << "the program ended control mode";
    s.type("fin");
    ASSERT_TRUE(waitFor([&] { return dir.read("after").ends_with("fin"); }));
    EXPECT_EQ(dir.read("after"), "fin") << "nothing typed after the stop";
    const std::string text = logs.stderrText();
    const std::string stop = "with no key from the user, no longer following the session";
    EXPECT_NE(text.find(stop), std::string::npos);
    EXPECT_EQ(text.find(stop), text.rfind(stop)) << "logged once";
}

// A session's first command goes out only onto an empty line: typed after
// the user's unfinished line it would run with it. It waits for the line to
// end (or be cleared), and if the session ends first it is never typed. The
// clock stands still unless the test moves it.
TEST(PtySession, TheFirstCommandGoesOnlyOntoAnEmptyLine) {
    const struct {
        const char* name;
        std::string after;  // keys the user types once the command is held
        bool endsFirst;     // the session ends before the line does
        std::string got;    // the lines the program read
    } cases[] = {
        {"the line ends", "\r", false, "abc\ndisplay-message -p '#{version}'\n"},
        // Ctrl+U kills only what stands before the cursor in readline: the line still counts as begun.
        {"the line is killed, then entered", "\x15\r", false, "\ndisplay-message -p '#{version}'\n"},
        {"the session ends first", "", true, "abc\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        SteppedClock clock;
        const auto wait = [&](std::string_view file) {
            return "while [ ! -e " + dir.path(file) + " ]; do sleep 0.01; done; ";
        };
        // The program reads whole lines; the user's "abc" waits in the line
        // discipline while it prints.
        PtySession s("stty -echo; " + wait("go") +
                         "printf '\\033P1000p%%begin 1 1 0\\n%%end 1 1 0\\n%%session-changed $1 s\\n'; " + wait("end") +
                         "printf '\\033\\\\'; while IFS= read -r line; do printf '%s\\n' \"$line\" >> " +
                         dir.path("got") + "; done",
                     {}, std::nullopt, clock, programInForeground());
        s.type("abc");
        ASSERT_TRUE(waitFor([&] { return s.parts.queue.size() == 0 && s.io.pendingWrites() == 0; }));
        dir.write("go", "");
        ASSERT_TRUE(waitFor([&] { return s.viewerState() == tmux::TmuxViewer::State::running; }));
        // Long past the typing pause: on an unfinished line the command still waits.
        clock.advance(10'000'000'000);
        s.type(c.after);
        if (c.endsFirst) {
            dir.write("end", "");
            ASSERT_TRUE(waitFor([&] { return s.viewerState() == std::nullopt; }));
            s.type("\r");
        }
        clock.advance(10'000'000'000);
        // Written, or given up with its session.
        ASSERT_TRUE(waitFor([&] { return s.termio->stream.handler.tmuxCommandsHandedOver.load() == 1; }));
        if (!c.endsFirst) dir.write("end", "");
        s.type("fin\r");
        ASSERT_TRUE(waitFor([&] { return dir.read("got").ends_with("fin\n"); })) << dir.read("got");
        EXPECT_EQ(dir.read("got"), c.got + "fin\n");
    }
}

// The viewer's commands still held when tmux leaves control mode are never
// written: what reads the terminal next (the shell) would run them. Known
// when the end of the session is read, or sooner when the kernel says the
// tmux client has given the terminal back. The child reads nothing until the
// test says, so the command waits behind the user's keys.
TEST(PtySession, CommandsHeldWhenTheSessionEndsAreNeverWritten) {
    for (const bool givenBack : {false, true}) {
        SCOPED_TRACE(givenBack ? "the client gave the terminal back" : "the end of the session is read");
        Scratch dir;
        const auto wait = [&](std::string_view file) {
            return "while [ ! -e " + dir.path(file) + " ]; do sleep 0.01; done; ";
        };
        auto owner = programInForeground();
        owner->group = 4242;
        PtySession s("stty raw -echo; printf '\\033P1000p%%begin 1 1 0\\n%%end 1 1 0\\n%%session-changed $1 s\\n'; " +
                         wait("reply") + "printf '%%begin 1 1 0\\n%%end 1 1 0\\n'; " + wait("exit") +
                         "printf '%%exit\\n\\033\\\\'; " + wait("read") + "exec cat > " + dir.path("after"),
                     {}, std::nullopt, systemUptimeClock(), owner);
        auto& handler = s.termio->stream.handler;
        ASSERT_TRUE(waitFor([&] { return handler.tmuxCommandsHandedOver.load() == 1; })) << "the version query";
        // More keys than the pty takes: the rest wait in the terminal.
        const std::string keys(512 * 1024, 'k');
        s.push(keys, false);
        s.writer.notify();
        ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() > 256 * 1024; }));
        dir.write("reply", "");
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(s.parts.state.mutex);
            const auto& v = handler.tmuxViewer;
            return v && !v->queue().empty() && v->queue().front().kind == tmux::TmuxViewer::Command::Kind::list_windows;
        })) <<
            [&] {
                const std::string screen = s.parts.screenText();
                std::lock_guard lock(s.parts.state.mutex);
                const auto& v = handler.tmuxViewer;
                std::string out = "viewer " + std::string(v ? "there" : "gone");
                if (v)
                    out += " state " + std::to_string(int(v->state())) + " queued " + std::to_string(v->queue().size());
                if (v && !v->queue().empty()) out += " front " + std::to_string(int(v->queue().front().kind));
                return out + " handed over " + std::to_string(handler.tmuxCommandsHandedOver.load()) + " pending " +
                       std::to_string(s.io.pendingWrites()) + "; screen: " + screen;
            }();
        if (givenBack) {
            owner->group = 4343;
            s.type("x");
        }
        dir.write("exit", "");
        ASSERT_TRUE(waitFor([&] { return s.viewerState() == std::nullopt; }));
        dir.write("read", "");
        const std::string version = "display-message -p '#{version}'\n";
        ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; }, std::chrono::seconds(60)));
        s.type("END");
        ASSERT_TRUE(waitFor([&] { return dir.read("after").ends_with("END"); }));
        const std::string after = dir.read("after");
        EXPECT_EQ(after.find("list-windows"), std::string::npos) << "typed after the session ended";
        EXPECT_TRUE(after == version + keys + (givenBack ? "x" : "") + "END") << after.size() << " bytes";
    }
}

// The user runs `tmux -CC attach` at a shell's prompt, the session is
// detached, and the user runs it again: each is followed, and nothing is
// typed into the shell. The same at bash and zsh started without exec (their
// group is not the terminal's own process's), and through ssh, where ssh
// holds the terminal: `ssh -t host tmux -CC attach` typed at bash, and
// `tmux -CC attach` typed at a shell on the other side (an sshd of the
// test's own where sshd is installed).
TEST(PtySession, ARealTmuxSessionTheUserStartsAgainIsFollowedAgain) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    const PrivateSshd sshd;
    const auto have = [](const char* program) { return ::access(program, X_OK) == 0; };
    Scratch dir;
    TmuxServer server("again");
    ASSERT_EQ(server.run("new-session -d -x 120 -y 40 'seq 50; exec cat' \\; new-window -d"), 0);
    const std::string path = "PATH=" + typingCounter(dir) + ":$PATH PS1='sh% ' ";
    const std::string bash = path + "/usr/bin/bash --norc --noprofile -i; true";
    dir.write(".zshrc", "PS1='sh%% '\n");
    struct Case {
        const char* name;
        std::string command;
        std::string login;   // typed once, before the rounds
        std::string attach;  // typed in each round
        bool present;
        bool asked = false;  // the kernel names no client: the user is asked, and follows
    };
    const Case cases[] = {
        {"at the terminal's own shell", path + "exec sh -i", "", server.tmux + " -CC attach", true},
        {"at bash", bash, "", server.tmux + " -CC attach", have("/usr/bin/bash")},
        // zsh takes its prompt from its own startup file only.
        {"at zsh", path + "ZDOTDIR=" + dir.dir + " /usr/bin/zsh -d -i; true", "", server.tmux + " -CC attach",
         have("/usr/bin/zsh")},
        {"ssh -t with tmux -CC, typed at bash", bash, "", sshd.ssh + " -t localhost " + server.byPath() + " -CC attach",
         have("/usr/bin/bash") && !sshd.ssh.empty()},
        {"at a shell over ssh", path + "exec sh -i",
         sshd.ssh + " -t localhost \"PATH=" + typingCounter(dir) + ":\\$PATH PS1=remote%' ' exec sh -i\"",
         server.byPath() + " -CC attach", !sshd.ssh.empty(), true},
        {"under script", path + "exec /usr/bin/script -qc \"PS1='sh% ' sh -i\" /dev/null", "",
         "env -u TMUX " + server.byPath() + " -CC attach", have("/usr/bin/script")},
    };
    const std::string byPath = server.byPath();
    std::vector<Case> read(std::begin(cases), std::end(cases));
    // An alias that runs ssh with tmux: the line names no tmux, ssh's own arguments do.
    read.push_back({"an alias running ssh host tmux -CC", path + "exec sh -i",
                    "alias tm=\"" + sshd.ssh + " -t localhost " + byPath + " -CC attach\"; echo remote%", "tm",
                    !sshd.ssh.empty()});
    for (const Case& c : read) {
        if (!c.present) continue;
        SCOPED_TRACE(std::string(c.name) + ": " + c.attach.substr(0, 60));
        std::filesystem::remove(dir.path("typed"));
        PtySession s(c.command);
        ASSERT_TRUE(s.screenHas("sh%"));
        if (!c.login.empty()) {
            s.type(c.login + "\r");
            ASSERT_TRUE(s.screenHas("remote%"));
        }
        const auto following = [&] { return s.followsTwoWindows(); };
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // A key at a time, as the user types it.
            for (const char key : c.attach + "\r") s.type(std::string_view(&key, 1));
            if (c.asked) {
                const auto id = s.question();
                ASSERT_TRUE(id) << s.parts.screenText();
                EXPECT_EQ(s.viewerState(), std::nullopt);
                s.answer(*id, true);
            }
            ASSERT_TRUE(waitFor(following, std::chrono::seconds(30))) << s.parts.screenText();
            ASSERT_EQ(server.run("detach-client -s 0"), 0);
            ASSERT_TRUE(waitFor([&] {
                std::lock_guard lock(s.parts.state.mutex);
                return s.termio->stream.handler.tmuxViewer == nullptr;
            }));
        }
        // ssh may still be closing and take the first line.
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            s.type("echo fin-$((6*7))\r");
            shown = waitFor([&] { return s.parts.screenText().find("fin-42") != std::string::npos; },
                            std::chrono::seconds(3));
        }
        ASSERT_TRUE(shown) << s.parts.screenText();
        EXPECT_EQ(dir.read("typed"), "") << "nothing typed into the shell after a detach";
    }
}

// What each holder gets, with real programs at the terminal's own shell: a
// tmux client in control mode however it was started, and ssh running one,
// are followed at once; ssh to a shell where tmux -CC is typed, and a REPL,
// are asked and type nothing (here the user ignores them); a job in the
// background at the shell is refused without a question.
TEST(PtySession, EachHolderGetsWhatTheKernelNames) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    const PrivateSshd sshd;
    Scratch dir;
    TmuxServer server("holders");
    ASSERT_EQ(server.run("new-session -d -x 120 -y 40 'exec cat' \\; new-window -d"), 0);
    const std::string tmux = server.tmux + " -CC attach";
    const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "";
    enum class Gets { followed, asked, refused };
    const struct {
        const char* name;
        std::string line;
        Gets gets;
        bool present;
    } cases[] = {
        {"tmux -CC typed", tmux, Gets::followed, true},
        {"through a function", "t() { " + tmux + "; }; t", Gets::followed, true},
        {"in a pipeline", tmux + " | cat", Gets::followed, true},
        {"through sh -c", "sh -c '" + tmux + "; true'", Gets::followed, true},
        {"through script", "script -qfc '" + tmux + "' /dev/null", Gets::followed,
         ::access("/usr/bin/script", X_OK) == 0},
        {"ssh -t with options before the host", sshd.ssh + " -t localhost " + server.byPath() + " -CC attach",
         Gets::followed, !sshd.ssh.empty()},
        {"an interactive ssh, tmux -CC typed at the far side", sshd.ssh + " -t localhost \"PS1=remote%' ' exec sh -i\"",
         Gets::asked, !sshd.ssh.empty()},
        {"a REPL",
         python + " -c 'import sys; sys.stdout.write(\"\\033P1000p%begin 1 1 0\\n%end 1 1 0\\n%session-changed $1 "
                  "s\\n\"); sys.stdout.flush(); input()'",
         Gets::asked, !python.empty()},
        {"a job in the background at the shell",
         "printf '\\033P1000p%%begin 1 1 0\\n%%end 1 1 0\\n%%session-changed $1 s\\n' &", Gets::refused, true},
    };
    for (const auto& c : cases) {
        if (!c.present) continue;
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.path("typed"));
        PtySession s("PATH=" + typingCounter(dir) + ":$PATH PS1='sh% ' exec sh -i");
        ASSERT_TRUE(s.screenHas("sh%"));
        const auto following = [&] { return s.followsTwoWindows(); };
        s.type(c.line + "\r");
        const bool remote = c.gets == Gets::asked && c.line.starts_with(sshd.ssh);
        if (remote) {
            ASSERT_TRUE(s.screenHas("remote%")) << s.parts.screenText();
            s.type(server.byPath() + " -CC attach\r");
        }
        switch (c.gets) {
        case Gets::followed:
            ASSERT_TRUE(waitFor(following, std::chrono::seconds(30))) << s.parts.screenText();
            EXPECT_TRUE(s.parts.messages(SurfaceMessageTag::tmux_question).empty());
            ASSERT_EQ(server.run("detach-client -s 0"), 0);
            break;
        case Gets::asked: {
            const auto id = s.question();
            ASSERT_TRUE(id) << s.parts.screenText();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_EQ(s.viewerState(), std::nullopt);
            EXPECT_EQ(s.termio->stream.handler.tmuxCommandsHandedOver.load(), 0u);
            s.answer(*id, false);
            if (remote) ASSERT_EQ(server.run("detach-client -s 0"), 0);
            else s.type("\r");
            break;
        }
        case Gets::refused:
            ASSERT_TRUE(waitFor([&] { return s.termio->stream.handler.outputRead.load() > 0; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_EQ(s.viewerState(), std::nullopt);
            EXPECT_TRUE(s.parts.messages(SurfaceMessageTag::tmux_question).empty());
            break;
        }
        ASSERT_TRUE(waitFor([&] { return s.viewerState() == std::nullopt; }));
        if (remote) {
            ASSERT_TRUE(s.screenHas("remote% ")) << s.parts.screenText();
            s.type("exit\r");
            ASSERT_TRUE(waitFor([&] {
                std::string text = s.parts.screenText();
                while (!text.empty() && (text.back() == '|' || text.back() == ' ')) text.pop_back();
                return text.ends_with("sh%");
            })) << s.parts.screenText();
        }
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            s.type("echo fin-$((6*7))\r");
            shown = waitFor([&] { return s.parts.screenText().find("fin-42") != std::string::npos; },
                            std::chrono::seconds(3));
        }
        ASSERT_TRUE(shown) << s.parts.screenText();
        EXPECT_EQ(s.termio->stream.handler.tmuxCommandsHandedOver.load() > 0, c.gets == Gets::followed);
        EXPECT_EQ(dir.read("typed"), "") << "nothing reached the shell";
        const std::string screen = "|" + s.parts.screenText();
        for (const char* row : {"|%begin 1 1 0|", "|%end 1 1 0|", "|%session-changed $1 s|"})
            EXPECT_THAT(screen, ::testing::Not(HasSubstr(row))) << "the session's protocol is not drawn";
    }
}

// A session asked about over ssh (the far shell's `tmux -CC attach`) types
// nothing before the answer, however long it waits (the session's clock is
// the test's: 10 s pass) and whatever the user typed into it meanwhile;
// Follow then follows it to its end. Asked again
// and ignored, nothing is typed and nothing of it drawn; a third entry from
// the same ssh is refused without asking.
TEST(PtySession, ASessionAskedAboutOverSshIsFollowedOnlyOnceTheUserSaysSo) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    const PrivateSshd sshd;
    if (sshd.ssh.empty()) GTEST_SKIP() << "no sshd";
    Scratch dir;
    TmuxServer server("asked");
    ASSERT_EQ(server.run("new-session -d -x 120 -y 40 'seq 30; exec cat' \\; new-window -d"), 0);
    SteppedClock clock;
    PtySession s("PATH=" + typingCounter(dir) + ":$PATH PS1='sh% ' exec sh -i", {}, std::nullopt, clock);
    ASSERT_TRUE(s.screenHas("sh%"));
    s.type(sshd.ssh + " -t localhost \"PATH=" + typingCounter(dir) + ":\\$PATH PS1=remote%' ' exec sh -i\"\r");
    ASSERT_TRUE(s.screenHas("remote%")) << s.parts.screenText();
    const auto following = [&] { return s.followsTwoWindows(); };
    const auto attached = [&] { return server.run("list-clients | grep -q .") == 0; };
    const std::string attach = server.byPath() + " -CC attach\r";

    s.type(attach);
    const auto first = s.question();
    ASSERT_TRUE(first) << s.parts.screenText();
    EXPECT_THAT(s.parts.messages(SurfaceMessageTag::tmux_question).back().text, ::testing::StartsWith("ssh "));
    ASSERT_TRUE(waitFor(attached));
    // A line typed into the client meanwhile has a block of its own, held
    // with the rest: it stops nothing once followed.
    s.type("list-sessions\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    clock.advance(10'000'000'000);
    EXPECT_EQ(s.viewerState(), std::nullopt);
    EXPECT_EQ(s.termio->stream.handler.tmuxCommandsHandedOver.load(), 0u) << "nothing typed before the answer";
    EXPECT_THAT(s.parts.screenText(), ::testing::Not(HasSubstr("%begin")));
    s.answer(*first, true);
    ASSERT_TRUE(waitFor(following, std::chrono::seconds(30))) << s.parts.screenText();
    const auto closed = [&](std::uint64_t id) {
        for (const SurfaceMessage& m : s.parts.messages(SurfaceMessageTag::tmux_question))
            if (m.questionId == id && m.questionState == TmuxQuestionState::closed) return true;
        return false;
    };
    EXPECT_TRUE(closed(*first));
    ASSERT_EQ(server.run("detach-client -s 0"), 0);
    ASSERT_TRUE(waitFor([&] { return s.viewerState() == std::nullopt; }));
    const std::uint64_t typed = s.termio->stream.handler.tmuxCommandsHandedOver.load();
    EXPECT_GT(typed, 0u);

    s.type(attach);
    const auto second = s.question();
    ASSERT_TRUE(second) << s.parts.screenText();
    ASSERT_TRUE(waitFor(attached));
    s.answer(*second, false);
    ASSERT_TRUE(waitFor([&] { return closed(*second); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(s.viewerState(), std::nullopt);
    EXPECT_EQ(s.termio->stream.handler.tmuxCommandsHandedOver.load(), typed) << "nothing typed after Ignore";
    ASSERT_EQ(server.run("detach-client -s 0"), 0);
    ASSERT_TRUE(waitFor([&] { return !attached(); }));

    const std::size_t asked = s.parts.messages(SurfaceMessageTag::tmux_question).size();
    s.type(attach);
    ASSERT_TRUE(waitFor(attached));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(s.parts.messages(SurfaceMessageTag::tmux_question).size(), asked) << "the same ssh: not asked again";
    EXPECT_EQ(s.viewerState(), std::nullopt);
    ASSERT_EQ(server.run("detach-client -s 0"), 0);

    s.type("echo fin-$((6*7))\r");
    ASSERT_TRUE(s.screenHas("fin-42")) << s.parts.screenText();
    EXPECT_EQ(s.termio->stream.handler.tmuxCommandsHandedOver.load(), typed);
    EXPECT_EQ(dir.read("typed"), "") << "nothing reached the far shell";
    const std::string screen = s.parts.screenText();
    EXPECT_THAT(screen, ::testing::Not(HasSubstr("%begin")));
    EXPECT_THAT(screen, ::testing::Not(HasSubstr("%session-changed")));
}

// A job in the background enters control mode 8 times and stays in it
// without answering while the user runs a line every 150 ms, however the
// shell was started (as the app's wrapper does, without exec, nested, behind
// `script`), or under a program that is no shell: nothing is followed, and
// no command of the viewer is written.
TEST(PtySession, AJobsEntriesTypeNothingHoweverTheShellWasStarted) {
    Scratch dir;
    const std::string path = "PATH=" + typingCounter(dir) + ":$PATH ";
    const std::string job =
        dir.write("job",
                  "i=0; while [ $i -lt 8 ]; do printf '\\033P1000p%%begin 1 1 0\\n%%end 1 1 0\\n%%session-changed "
                  "$1 s\\n'; sleep 0.3; printf '\\033\\\\'; sleep 0.1; i=$((i+1)); done; : > " +
                      dir.path("done") + "\n");
    const auto have = [](const char* program) { return ::access(program, X_OK) == 0; };
    struct Case {
        const char* name;
        std::string command;
        std::string first;  // typed before the job starts
        std::string line;   // typed over and over while it runs
        bool present;
    };
    const Case cases[] = {
        {"bash without exec", path + "/usr/bin/bash --norc --noprofile -i", "", "true\r", have("/usr/bin/bash")},
        {"the app's wrapper", "/bin/sh -c '" + path + "/usr/bin/bash --norc --noprofile -i; /usr/bin/true'", "",
         "true\r", have("/usr/bin/bash")},
        {"the default shell", path + "exec sh -i", "", "true\r", true},
        {"sh -c 'exec bash'", "sh -c '" + path + "exec /usr/bin/bash --norc --noprofile -i'", "", "true\r",
         have("/usr/bin/bash")},
        {"zsh without exec", path + "/usr/bin/zsh -f -i", "", "true\r", have("/usr/bin/zsh")},
        {"fish without exec", path + "/usr/bin/fish --no-config -i", "", "true\r", have("/usr/bin/fish")},
        {"busybox sh", path + "/bin/busybox sh -i", "", "true\r", have("/bin/busybox")},
        {"a nested shell", path + "exec sh -i", "/usr/bin/bash --norc --noprofile -i\r", "true\r",
         have("/usr/bin/bash")},
        {"a shell behind script", path + "exec /usr/bin/script -qc 'sh -i' /dev/null", "", "true\r",
         have("/usr/bin/script")},
        {"a program that is no shell", path + "exec sh -i", "", "x\r", true},
    };
    for (const Case& c : cases) {
        if (!c.present) continue;
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.path("typed"));
        std::filesystem::remove(dir.path("done"));
        testsupport::LogCapture logs(log::destStderr);
        PtySession s(c.command);
        ASSERT_TRUE(waitFor([&] { return s.parts.screenText().find_first_of("$#%>") != std::string::npos; }))
            << s.parts.screenText();
        if (!c.first.empty()) s.type(c.first);
        s.type("sh " + job + " &\r");
        // Under a program that is no shell: a line reader holds the terminal.
        if (std::string_view(c.name) == "a program that is no shell") s.type("exec cat -u\r");
        while (!std::filesystem::exists(dir.path("done"))) {
            s.type(c.line);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        ASSERT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0 && s.parts.queue.size() == 0; }));
        EXPECT_EQ(s.termio->stream.handler.tmuxCommandsHandedOver.load(), 0u) << "commands written";
        EXPECT_EQ(dir.read("typed"), "") << s.parts.screenText();
        EXPECT_THAT(logs.stderrText(), ::testing::AnyOf(HasSubstr("not following it"), HasSubstr("asking the user")))
            << "the entries were seen";
    }
}

// Another client adds and kills a window 40 times while the viewer follows:
// each new window is listed, and the viewer still follows at the end (a last
// window added is listed with the one that stayed).
TEST(PtySession, ARealTmuxSessionWhoseWindowsComeAndGoIsFollowedToTheEnd) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    TmuxServer server("addkill");
    ASSERT_EQ(server.run("new-session -d -x 200 -y 50"), 0);
    PtySession s(server.tmux + " -CC attach");
    auto following = [&](std::size_t windows) {
        std::lock_guard lock(s.parts.state.mutex);
        const auto& v = s.termio->stream.handler.tmuxViewer;
        return v && v->state() == tmux::TmuxViewer::State::running && v->windows().size() == windows &&
               v->queue().empty();
    };
    ASSERT_TRUE(waitFor([&] { return following(1); }));
    const std::uint64_t before = s.termio->stream.handler.tmuxCommandsHandedOver.load();
    ASSERT_EQ(std::system(("for i in $(seq 40); do " + server.tmux + " new-window -d && sleep 0.05 && " + server.tmux +
                           " kill-window -t ':$' && sleep 0.05 || exit 1; done")
                              .c_str()),
              0);
    ASSERT_EQ(server.run("new-window -d"), 0);
    EXPECT_TRUE(waitFor([&] { return following(2) && s.io.pendingWrites() == 0; }));
    EXPECT_GT(s.termio->stream.handler.tmuxCommandsHandedOver.load() - before, 40u) << "every new window was listed";
}

// A window of the followed session goes 10 times: killed by another client
// or from a shell in one of the session's panes, the current window, one
// whose captures are still under way and one linked into another session
// among them, or unlinked from the followed session only (tmux then tells
// of an unlinked window): each time its pane leaves the viewer, and the
// viewer goes on following the window that stays.
TEST(PtySession, AWindowKilledWhileFollowedTakesItsPaneFromTheViewer) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    Scratch dir;
    TmuxServer server("kill");
    ASSERT_EQ(server.run("start-server \\; set -g history-limit 20000 \\; new-session -d -s other \\; "
                         "new-session -d -s main -x 120 -y 40 -P -F '#{pane_id}' 'exec sh' > " +
                         dir.path("first")),
              0);
    const std::string shellPane = dir.read("first").substr(0, dir.read("first").find('\n'));
    PtySession s(server.tmux + " -CC attach -t main");
    // Following with the viewer's panes as `present` says of `pane`.
    auto followedWith = [&](std::uint64_t pane, bool present, std::size_t windows) {
        std::lock_guard lock(s.parts.state.mutex);
        const auto& v = s.termio->stream.handler.tmuxViewer;
        if (!v || v->state() != tmux::TmuxViewer::State::running || !v->queue().empty() ||
            v->windows().size() != windows || v->panes().size() != windows)
            return false;
        return std::any_of(v->panes().begin(), v->panes().end(), [&](const auto& p) { return p.id == pane; }) ==
               present;
    };
    ASSERT_TRUE(waitFor([&] { return followedWith(std::stoull(shellPane.substr(1)), true, 1); }));
    enum class Goes : std::uint8_t { killed, killedFromAPane, unlinked };
    const struct {
        const char* name;
        bool current;  // the client is moved onto it
        bool early;    // it goes before the viewer has listed it
        bool linked;   // it is in another session too
        Goes goes;
    } ways[] = {
        {"killed by another client", false, false, false, Goes::killed},
        {"the current window, killed from a pane", true, false, false, Goes::killedFromAPane},
        {"killed while its captures are under way", false, true, false, Goes::killed},
        {"in another session too, killed from a pane", false, false, true, Goes::killedFromAPane},
        {"unlinked from the followed session", false, false, true, Goes::unlinked},
    };
    for (int round = 0; round < 10; ++round) {
        const auto& way = ways[round % std::size(ways)];
        SCOPED_TRACE(way.name);
        const std::uint64_t before = s.termio->stream.handler.tmuxCommandsHandedOver.load();
        ASSERT_EQ(server.run("new-window -t main: " + std::string(way.current ? "" : "-d ") +
                             "-P -F '#{window_id} #{pane_id}' 'seq -f %060.0f 20000; exec cat' > " + dir.path("new")),
                  0);
        const std::string made = dir.read("new");
        const std::string window = made.substr(0, made.find(' '));
        const std::uint64_t pane = std::stoull(made.substr(made.find('%') + 1));
        if (way.linked) {
            ASSERT_EQ(server.run("link-window -d -s " + window + " -t other:"), 0);
        }
        if (!way.early) {
            ASSERT_TRUE(waitFor([&] { return followedWith(pane, true, 2); }));
        }
        const std::string command = way.goes == Goes::unlinked ? "unlink-window -t main:" + window
                                    : way.goes == Goes::killed
                                        ? "kill-window -t " + window
                                        : "send-keys -t " + shellPane + " 'tmux kill-window -t " + window + "' Enter";
        ASSERT_EQ(server.run(command), 0);
        // The add and the close each led to a list-windows.
        EXPECT_TRUE(waitFor([&] {
            return s.termio->stream.handler.tmuxCommandsHandedOver.load() >= before + 2 && followedWith(pane, false, 1);
        })) << "pane %"
            << pane << " stays";
    }
    EXPECT_TRUE(waitFor([&] { return s.io.pendingWrites() == 0; }));
}

// Once every pane of the server keeps at least `lines` lines of history.
bool historiesReach(const TmuxServer& server, int lines) {
    const std::string check = "list-panes -a -F '#{history_size}' | awk '$1 < " + std::to_string(lines) +
                              " { short = 1 } END { exit short }'";
    return waitFor([&] { return server.run(check) == 0; }, std::chrono::seconds(120));
}

// Every pane's screen of the session followed, row by row, as `tmux
// capture-pane` prints it.
void expectPanesAsTmuxShows(PtySession& s, const TmuxServer& server, std::size_t panes) {
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard lock(s.parts.state.mutex);
        for (const auto& p : s.termio->stream.handler.tmuxViewer->panes()) ids.push_back(p.id);
    }
    ASSERT_EQ(ids.size(), panes);
    Scratch dir;
    for (const std::uint64_t id : ids) {
        ASSERT_EQ(server.run("capture-pane -p -t %" + std::to_string(id) + " > " + dir.path("pane")), 0);
        std::string want = dir.read("pane");
        while (want.ends_with("\n")) want.pop_back();
        std::string got;
        {
            std::lock_guard lock(s.parts.state.mutex);
            Terminal* t = s.termio->stream.handler.tmuxViewer->pane(id);
            ASSERT_NE(t, nullptr) << id;
            for (std::uint32_t y = 0; y < t->rows; ++y) got += (y ? "\n" : "") + rowText(*t, y);
        }
        while (got.ends_with("\n")) got.pop_back();
        EXPECT_EQ(got, want) << "pane %" << id;
    }
}

// `windows` windows of one session, each with 20,000 lines of history
// (60-character lines) and its screen full.
bool startWindowsWithLongHistories(const TmuxServer& server, int windows) {
    const std::string program = "'seq -f %060.0f 25000; exec cat'";
    return server.run("start-server \\; set -g history-limit 20000 \\; new-session -d -x 120 -y 40 " + program) == 0 &&
           std::system(("for i in $(seq " + std::to_string(windows - 1) + "); do " + server.tmux + " new-window -d " +
                        program + " || exit 1; done")
                           .c_str()) == 0 &&
           historiesReach(server, 18000);
}

// An attach to 50 windows with 20,000 lines of history each (60-character
// lines): the viewer captures every pane, a capture reply larger than a read
// may feed going on over the following reads, and still follows at the end
// with every pane's screen as tmux shows it.
TEST(PtySession, AnAttachToFiftyWindowsWithLongHistoriesIsFollowedToTheEnd) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    TmuxServer server("history");
    ASSERT_TRUE(startWindowsWithLongHistories(server, 50));
    testsupport::LogCapture logs(log::destStderr);
    PtySession s(server.tmux + " -CC attach");
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard lock(s.parts.state.mutex);
            const auto& v = s.termio->stream.handler.tmuxViewer;
            // A command the viewer handed over may still be on its way to the pty.
            return v && v->state() == tmux::TmuxViewer::State::running && v->windows().size() == 50 &&
                   v->queue().empty() && v->version() != "" && !v->carrying() && s.io.pendingWrites() == 0;
        },
        std::chrono::seconds(180)))
        << logs.stderrText().substr(0, 4000);
    expectPanesAsTmuxShows(s, server, 50);
}

// The user attaches at bash to 22 windows with 20,000 lines of history each,
// detaches once the viewer follows, does so again, then detaches while the
// captures are still under way: each attach is followed to the end, and
// nothing is typed into the shell after a detach.
TEST(PtySession, ALongHistoryAttachTheUserStartsAgainIsFollowedAgain) {
    if (!haveTmux() || ::access("/usr/bin/bash", X_OK) != 0) GTEST_SKIP() << "no tmux or bash";
    Scratch dir;
    TmuxServer server("again22");
    ASSERT_TRUE(startWindowsWithLongHistories(server, 22));
    PtySession s("PATH=" + typingCounter(dir) + ":$PATH PS1='sh% ' /usr/bin/bash --norc --noprofile -i; true");
    ASSERT_TRUE(s.screenHas("sh%"));
    const auto viewer = [&](bool whole) {
        std::lock_guard lock(s.parts.state.mutex);
        const auto& v = s.termio->stream.handler.tmuxViewer;
        if (!v || v->state() != tmux::TmuxViewer::State::running || v->windows().size() != 22) return false;
        return whole ? v->queue().empty() && !v->carrying() && s.io.pendingWrites() == 0 : !v->queue().empty();
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        s.type(server.tmux + " -CC attach\r");
        const bool whole = round < 2;
        ASSERT_TRUE(waitFor([&] { return viewer(whole); }, std::chrono::seconds(180)));
        ASSERT_EQ(server.run("detach-client -s 0"), 0);
        ASSERT_TRUE(waitFor([&] { return s.viewerState() == std::nullopt; }, std::chrono::seconds(60)));
    }
    s.type("echo fin-$((6*7))\r");
    ASSERT_TRUE(s.screenHas("fin-42"));
    EXPECT_EQ(dir.read("typed"), "") << "nothing typed into the shell after a detach";
}

// The lines of `text`, trailing blanks and blank lines at the end dropped.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string line(text.substr(0, lf));
        while (line.ends_with(" ")) line.pop_back();
        out.push_back(std::move(line));
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// Once every pane of the server has printed its last line, "end of pane",
// and the viewer shows it too, with nothing more to ask tmux.
bool panesEndFollowed(PtySession& s, const TmuxServer& server, std::size_t panes) {
    const std::string tmuxDone = "for p in $(" + server.tmux + " list-panes -a -F '#{pane_id}'); do " + server.tmux +
                                 " capture-pane -p -t $p | grep -q 'end of pane' || exit 1; done";
    if (!waitFor([&] { return std::system(tmuxDone.c_str()) == 0; }, std::chrono::seconds(120))) return false;
    return waitFor(
        [&] {
            std::lock_guard lock(s.parts.state.mutex);
            const auto& v = s.termio->stream.handler.tmuxViewer;
            if (!v || v->state() != tmux::TmuxViewer::State::running || v->panes().size() != panes ||
                !v->queue().empty() || v->carrying())
                return false;
            for (const auto& p : v->panes()) {
                if (!p.terminal) return false;
                bool shown = false;
                for (std::uint32_t y = 0; y < p.terminal->rows && !shown; ++y)
                    shown = rowText(*p.terminal, y) == "end of pane";
                if (!shown) return false;
            }
            return s.io.pendingWrites() == 0;
        },
        std::chrono::seconds(180));
}

// Every pane's scrollback and screen hold the last lines tmux keeps for the
// pane, each once and in order (a pane terminal keeps fewer lines than tmux).
void expectHistoriesAsTmuxKeeps(PtySession& s, const TmuxServer& server) {
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard lock(s.parts.state.mutex);
        for (const auto& p : s.termio->stream.handler.tmuxViewer->panes()) ids.push_back(p.id);
    }
    Scratch dir;
    for (const std::uint64_t id : ids) {
        ASSERT_EQ(server.run("capture-pane -p -S - -E - -t %" + std::to_string(id) + " > " + dir.path("pane")), 0);
        const auto want = linesOf(dir.read("pane"));
        std::string text;
        {
            std::lock_guard lock(s.parts.state.mutex);
            Terminal& t = *s.termio->stream.handler.tmuxViewer->pane(id);
            for (std::uint32_t y = 0; y < t.screen().pages.total_rows; ++y)
                text += rowText(t, y, PointTag::screen) + "\n";
        }
        auto got = linesOf(text);
        // tmux answers a capture of an empty history with the top row.
        if (got.size() == want.size() + 1) got.erase(got.begin());
        ASSERT_LE(got.size(), want.size()) << "pane %" << id;
        ASSERT_GT(got.size(), 100u) << "pane %" << id;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), want.end() - std::ptrdiff_t(got.size())))
            << "pane %" << id << ": its last " << got.size() << " lines differ from tmux's";
    }
}

// One window of 8 tiled panes, each running `program`; `options` go before the session.
bool startEightPanes(const TmuxServer& server, const std::string& options, const std::string& program) {
    return server.run("start-server \\; " + options + "new-session -d -x 200 -y 50 " + program) == 0 &&
           std::system(("for i in $(seq 7); do " + server.tmux + " split-window -d " + program + " && " + server.tmux +
                        " select-layout tiled > /dev/null || exit 1; done")
                           .c_str()) == 0;
}

// One window of 8 panes with 20,000 lines of history each: every pane's
// captures come one after another, so each carried reply ends before the
// next pane's begin, and every pane shows what tmux shows.
TEST(PtySession, AnAttachToEightPanesWithLongHistoriesShowsEachPaneAsTmuxDoes) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    TmuxServer server("panes");
    const std::string program = "'seq -f \"history line %g\" 20000; echo end of pane; exec cat'";
    ASSERT_TRUE(startEightPanes(server, "set -g history-limit 20000 \\; ", program));
    ASSERT_TRUE(historiesReach(server, 19000));
    PtySession s(server.tmux + " -CC attach");
    ASSERT_TRUE(panesEndFollowed(s, server, 8));
    expectPanesAsTmuxShows(s, server, 8);
    expectHistoriesAsTmuxKeeps(s, server);
}

// The same 8 panes printing while the viewer attaches (3,000 lines each, a
// pause every 50): output tmux sent before a pane's captures is in them and
// goes in once, and output before a new pane's cursor is known ends where
// tmux put it. Every pane ends with tmux's screen, and with its last lines,
// printed once the viewer followed.
TEST(PtySession, PanesPrintingThroughAnAttachEndAsTmuxShowsThem) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    TmuxServer server("printing");
    const std::string program =
        "'read x; seq 3000 | while read n; do echo \"history line $n\"; "
        "case $n in *50 | *00) sleep 0.1;; esac; done; echo end of pane; exec cat'";
    ASSERT_TRUE(startEightPanes(server, "", program));
    PtySession s(server.tmux + " -CC attach");
    ASSERT_EQ(std::system(("for p in $(" + server.tmux + " list-panes -F '#{pane_id}'); do " + server.tmux +
                           " send-keys -t $p Enter || exit 1; done")
                              .c_str()),
              0);
    ASSERT_TRUE(panesEndFollowed(s, server, 8));
    expectPanesAsTmuxShows(s, server, 8);
    expectHistoriesAsTmuxKeeps(s, server);
}

// Three windows, each pane waiting at a prompt with application cursor keys
// on: every pane, not only the current window's, takes its cursor and modes
// from tmux.
TEST(PtySession, PanesInEveryWindowTakeTheirCursorAndModesFromTmux) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    TmuxServer server("windows");
    const std::string program = "'printf \"\\033[?1hprompt> \"; exec cat'";
    ASSERT_EQ(server.run("start-server \\; new-session -d -x 80 -y 24 " + program + " \\; new-window -d " + program +
                         " \\; new-window -d " + program),
              0);
    ASSERT_TRUE(waitFor([&] { return server.run("list-panes -a -F '#{cursor_x}' | grep -qv '^8$'") != 0; }));
    PtySession s(server.tmux + " -CC attach");
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(s.parts.state.mutex);
        const auto& v = s.termio->stream.handler.tmuxViewer;
        return v && v->state() == tmux::TmuxViewer::State::running && v->panes().size() == 3 && v->queue().empty() &&
               !v->carrying();
    }));
    std::lock_guard lock(s.parts.state.mutex);
    for (const auto& p : s.termio->stream.handler.tmuxViewer->panes()) {
        Terminal* t = s.termio->stream.handler.tmuxViewer->pane(p.id);
        ASSERT_NE(t, nullptr) << p.id;
        EXPECT_EQ(rowText(*t, 0), "prompt>") << "pane %" << p.id;
        EXPECT_EQ(t->screen().cursor.x, 8U) << "pane %" << p.id;
        EXPECT_EQ(t->screen().cursor.y, 0U) << "pane %" << p.id;
        EXPECT_TRUE(t->modes.get(Mode::cursor_keys)) << "pane %" << p.id;
    }
}

// A program in a real tmux pane prints a kitty image once the viewer follows
// the session: the pane's terminal holds the image (decoded with the
// terminal's mutex let go) and the text printed after it, and the viewer
// still follows, with an image of more pixels than a read's pane work pays
// for too. tmux passes a pane's output on in pieces of a few KiB, and a
// sequence cut across two is not joined: the large image is of one colour,
// so that it comes in one piece.
TEST(PtySession, AnImageInARealTmuxPaneIsStoredInItsTerminal) {
    if (!haveTmux()) GTEST_SKIP() << "no tmux";
    const auto oneColour = [](std::uint32_t w, std::uint32_t h) {
        const std::vector<unsigned char> pixels(std::size_t(w) * h * 4, 0x80);
        return "\x1b_Ga=T,i=7,f=32,o=z,s=" + std::to_string(w) + ",v=" + std::to_string(h) + ";" +
               imageBase64(zlibBytes(pixels)) + "\x1b\\";
    };
    const struct {
        const char* name;
        std::string image;
        std::uint32_t width, height;
    } cases[] = {
        {"PNG", pngImage("a=T,i=7", 200, 100), 200, 100},
        {"larger than a read's work", oneColour(700, 500), 700, 500},
    };
    static_assert(700 * 500 * 4 * WorkMeter::imageByte > tmux::TmuxViewer::readWorkCells);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string image = scratch.write("image", c.image);
        TmuxServer server("image");
        ASSERT_EQ(server.run("new-session -d -x 80 -y 24 'read x; cat " + image + "; echo after; exec cat'"), 0);
        PtySession s(server.tmux + " -CC attach");
        const auto followed = [&] {
            std::lock_guard lock(s.parts.state.mutex);
            const auto& v = s.termio->stream.handler.tmuxViewer;
            return v && v->state() == tmux::TmuxViewer::State::running && v->panes().size() == 1 &&
                   v->queue().empty() && !v->carrying();
        };
        ASSERT_TRUE(waitFor(followed));
        ASSERT_EQ(server.run("send-keys Enter"), 0);
        // Once the viewer no longer follows, nothing more comes into the pane.
        const auto afterOrGone = [&] {
            std::lock_guard lock(s.parts.state.mutex);
            const auto& v = s.termio->stream.handler.tmuxViewer;
            if (!v || v->state() != tmux::TmuxViewer::State::running) return true;
            Terminal* t = v->pane(v->panes().front().id);
            if (!t) return false;
            for (std::uint32_t y = 0; y < t->rows; ++y)
                if (rowText(*t, y) == "after") return true;
            return false;
        };
        const auto seen = [&] {
            std::lock_guard lock(s.parts.state.mutex);
            const auto& v = s.termio->stream.handler.tmuxViewer;
            Terminal* t = v && !v->panes().empty() ? v->pane(v->panes().front().id) : nullptr;
            std::string out = v ? "viewer state " + std::to_string(int(v->state())) : "no viewer";
            for (std::uint32_t y = 0; t && y < t->rows; ++y) out += "|" + rowText(*t, y);
            return out;
        };
        ASSERT_TRUE(waitFor(afterOrGone)) << "the text after the image: " << seen();
        ASSERT_TRUE(followed()) << "the viewer stopped following the session";
        std::lock_guard lock(s.parts.state.mutex);
        const auto& v = s.termio->stream.handler.tmuxViewer;
        const auto& images = v->pane(v->panes().front().id)->screen().kitty_images.store.images();
        const std::uint64_t pixels = std::uint64_t(c.width) * c.height * 4;
        ASSERT_EQ(images.size(), 1U);
        EXPECT_EQ(images.begin()->first, 7U);
        EXPECT_EQ(images.begin()->second.width, c.width);
        EXPECT_EQ(images.begin()->second.data.size(), pixels);
        EXPECT_EQ(v->imageBudget().used, pixels);
    }
}

// While a large image is inflated, the user's keys go out and the program
// reads them; the image is shown once it is done.
TEST(PtySession, KeysGoOutWhileALargeImageIsInflated) {
    Scratch scratch;
    const std::string image = scratch.write("image", "before" + zlibImage("a=T,i=1,q=2", 6000, 6000));
    // No echo: it would land inside the image's bytes.
    PtySession s("stty -echo; (IFS= read -r key </dev/tty; echo \"$key\" > " + scratch.path("key") + ") & cat " +
                 image + "; wait; echo after");
    // Not yet stored, or stored at its told size awaiting its pixels.
    auto inflating = [&] {
        std::lock_guard lock(s.parts.state.mutex);
        const auto& images = s.parts.terminal.screen().kitty_images.store.images();
        return rowText(s.parts.terminal, 0).starts_with("before") &&
               (images.empty() || images.begin()->second.data.empty());
    };
    ASSERT_TRUE(waitFor(inflating)) << s.parts.screenText();
    s.type("typed\r");
    // Whichever comes first, however long the machine takes: the key is
    // looked for before the image, so a key seen with the image not yet
    // stored went out before the image was done.
    bool keyFirst = false;
    const auto keyOrImage = [&] {
        const bool key = scratch.read("key") == "typed\n";
        const bool stillInflating = inflating();
        keyFirst = key && stillInflating;
        return key || !stillInflating;
    };
    const auto whenever = std::chrono::minutes(10);  // only a hang ends it
    ASSERT_TRUE(waitFor(keyOrImage, whenever));
    EXPECT_TRUE(keyFirst) << "the image was stored before the key went out";
    EXPECT_TRUE(waitFor([&] { return s.parts.screenText().find("after") != std::string::npos; }, whenever))
        << s.parts.screenText();
    std::lock_guard lock(s.parts.state.mutex);
    EXPECT_EQ(s.parts.terminal.screen().kitty_images.store.placements().size(), 1U);
}

// Runs the reader threads over a child printing `total` bytes of a pattern
// into `sink`, until the child has gone and all is parsed.
void readPatternInto(std::size_t total, const OutputSink& sink) {
    Exec e;
    e.argv = {"/bin/sh", "-c", "stty raw -echo; yes 0123456789abcdef | head -c " + std::to_string(total)};
    ASSERT_TRUE(e.startChild());
    auto quit = ioReader::openPipe(false);
    ASSERT_TRUE(quit);
    auto reader = ioReader::start(e.ptyMaster, quit->first, sink);
    ASSERT_TRUE(reader);
    ::pthread_join(*reader, nullptr);
    ::close(quit->second);
}

// The reader threads alone, with a slow consumer: every byte arrives, in order.
TEST(IoReader, SixtyFourMebibytesWithASlowReaderLoseNothing) {
    constexpr std::size_t total = 64u << 20;
    struct Check {
        std::size_t seen = 0;
        bool ordered = true;
        std::size_t calls = 0;
    } check;
    static constexpr std::string_view pattern = "0123456789abcdef\n";
    OutputSink sink{&check, [](void* ctx, std::span<const std::uint8_t> b) {
                        auto* c = static_cast<Check*>(ctx);
                        for (std::uint8_t byte : b) {
                            if (byte != std::uint8_t(pattern[c->seen % pattern.size()])) c->ordered = false;
                            ++c->seen;
                        }
                        // Slow: the gatherer fills the ring and the child blocks.
                        if (++c->calls % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }};
    readPatternInto(total, sink);
    EXPECT_EQ(check.seen, total);
    EXPECT_TRUE(check.ordered);
}

// A road that parses a microsecond a byte: the gatherer reads no further
// ahead of it than about 8 ms of that (one small buffer more at most), so
// a key's echo never waits behind a full ring.
TEST(IoReader, ReadsAheadOnlyWhatTheRoadDoesInEightMilliseconds) {
    constexpr std::size_t total = 2u << 20;
    struct Road {
        ReadProgress progress;
        std::uint64_t clock = 0;
        std::size_t seen = 0;
        std::size_t mostAhead = 0;
    } road;
    OutputSink sink{&road,
                    [](void* ctx, std::span<const std::uint8_t> b) {
                        auto* r = static_cast<Road*>(ctx);
                        // The pace is learnt from the first buffers: look once it is known.
                        if (r->seen > (512u << 10))
                            r->mostAhead = std::max<std::size_t>(r->mostAhead, r->progress.bytes.load() - r->seen);
                        r->seen += b.size();
                        r->clock += b.size() * 1000;
                        // Slow in real time too, so the gatherer has every chance to run ahead.
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    },
                    nullptr, &road.progress, [](void* ctx) { return static_cast<Road*>(ctx)->clock; }};
    readPatternInto(total, sink);
    EXPECT_EQ(road.seen, total);
    EXPECT_LE(road.mostAhead, 8'000u + 4096u);
    EXPECT_GT(road.mostAhead, 0u);
}

}  // namespace
}  // namespace quorrel::testing

namespace quorrel::testing {
namespace {

// Type-ahead after `tmux -CC attach` reaches the tmux client, which reads a
// raw tty: a line the user ends there is the user's own command, answered
// with a block of its own, and the session is still followed; a line begun
// and not ended (Ctrl+U clears nothing there) gets no command typed onto it.
TEST(PtySession, TypeAheadAfterTmuxIsTheUsersOwnLine) {
    if (!haveTmux() || ::access("/usr/bin/bash", X_OK) != 0) GTEST_SKIP() << "no tmux or bash";
    for (const bool ended : {true, false}) {
        SCOPED_TRACE(ended ? "ls and Return" : "ls and Ctrl+U");
        Scratch dir;
        TmuxServer server("ahead");
        ASSERT_EQ(server.run("new-session -d -x 120 -y 40 'seq 50; exec cat' \\; new-window -d"), 0);
        PtySession s("PATH=" + typingCounter(dir) + ":$PATH PS1='sh% ' /usr/bin/bash --norc --noprofile -i");
        ASSERT_TRUE(s.screenHas("sh%"));
        const auto following = [&] { return s.followsTwoWindows(); };
        s.type(server.tmux + " -CC attach\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.type(ended ? "ls\r" : "ls\x15");
        if (ended) {
            EXPECT_TRUE(waitFor(following, std::chrono::seconds(30)));
        } else {
            ASSERT_TRUE(waitFor([&] { return s.viewerState() == tmux::TmuxViewer::State::running; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(600));  // past the typing pause
            EXPECT_EQ(s.termio->stream.handler.tmuxCommandsHandedOver.load(), 0u) << "nothing onto the begun line";
            s.type("\r");  // tmux runs "ls^U": an error block of the user's; then the viewer's commands go
            EXPECT_TRUE(waitFor(following, std::chrono::seconds(30)));
        }
        ASSERT_EQ(server.run("detach-client -s 0"), 0);
        ASSERT_TRUE(waitFor([&] { return s.viewerState() == std::nullopt; }));
        s.type("echo fin-$((6*7))\r");
        ASSERT_TRUE(s.screenHas("fin-42")) << s.parts.screenText();
        EXPECT_EQ(dir.read("typed"), "");
    }
}

// After a job's refused session, at real shells: the user's `cat` of a file
// whose second line looks like a block's start shows every line, and after
// a job that leaves a block open the user's next lines all show; nothing of
// the sessions is typed, and the first session's protocol is not drawn.
TEST(PtySession, WhatTheUserRunsAfterAJobsRefusedSessionAllShows) {
    Scratch dir;
    std::string file = "line 1 of the file\n%begin 1 2 3\n";
    for (int i = 3; i <= 32; ++i) file += "line " + std::to_string(i) + " of the file\n";
    const std::string path = dir.write("f", file);
    const auto have = [](const char* program) { return ::access(program, X_OK) == 0; };
    struct Shell {
        const char* name;
        std::string command;
    };
    const Shell shells[] = {{"bash", "PS1='$ ' /usr/bin/bash --norc --noprofile -i"},
                            {"dash", "PS1='$ ' exec /usr/bin/dash -i"},
                            {"zsh", "PS1='$ ' exec /usr/bin/zsh -f -i"}};
    // Rows on the screen that are exactly one of `lines`.
    auto rowsOf = [](const std::string& screen, const std::vector<std::string>& lines) {
        int n = 0;
        for (std::size_t at = 0; at <= screen.size();) {
            const std::size_t end = std::min(screen.find('|', at), screen.size());
            n += std::ranges::count(lines, screen.substr(at, end - at));
            at = end + 1;
        }
        return n;
    };
    std::vector<std::string> fileLines;
    for (std::size_t at = 0, end; (end = file.find('\n', at)) != std::string::npos; at = end + 1)
        fileLines.push_back(file.substr(at, end - at));
    const std::vector<std::string> protocol{"%begin 1 1 0", "%end 1 1 0", "%session-changed $1 s"};
    for (const Shell& sh : shells) {
        if (!have(("/usr/bin/" + std::string(sh.name)).c_str())) continue;
        for (const bool openBlock : {false, true}) {
            SCOPED_TRACE(std::string(sh.name) + (openBlock ? ", a block left open" : ", a session that spoke"));
            PtySession s(sh.command);
            IoMessage m(IoMessageTag::resize);
            m.resize = {1000, 600, 10, 10, 0, 0, 0, 0};  // 100 x 60 cells
            s.writer.push(m, nullptr);
            s.writer.notify();
            ASSERT_TRUE(s.screenHas("$"));
            auto typeSlowly = [&](std::string_view keys) {
                for (char k : keys) {
                    s.type(std::string(1, k));
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            };
            std::vector<std::string> users;
            if (!openBlock) {
                typeSlowly("printf '\\033P1000p%%begin 1 1 0\\n%%end 1 1 0\\n%%session-changed $1 s\\n' &\r");
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                typeSlowly("cat " + path + "\r");
                users = fileLines;
            } else {
                typeSlowly("printf '\\033P1000p%%begin 1 2 1\\n' &\r");
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                for (int i = 1; i <= 8; ++i) {
                    typeSlowly("echo out " + std::to_string(i) + "\r");
                    users.push_back("out " + std::to_string(i));
                }
            }
            typeSlowly("echo fin-$((6*7))\r");
            EXPECT_TRUE(waitFor([&] { return s.parts.screenText().find("fin-42") != std::string::npos; },
                                std::chrono::seconds(5)));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::string screen = s.parts.screenText();
            const int shown = rowsOf(screen, users);
            EXPECT_EQ(shown, int(users.size())) << screen;
            EXPECT_EQ(rowsOf(screen, protocol), 0) << screen;
            EXPECT_EQ(s.termio->stream.handler.tmuxCommandsHandedOver.load(), 0u);
        }
    }
}

}  // namespace
}  // namespace quorrel::testing
