// A terminal view running /bin/sh offscreen: keys reach the shell, output reaches the frame,
// and resizes reach the core under the throttle. Waits end on the view's own signals.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QuorrelTerminal/TerminalView.h"

namespace quorrel::view {
namespace {

TerminalSurfaceOptions shellOptions() {
    TerminalSurfaceOptions o;
    o.argv = {"/bin/sh"};
    o.environment = {{"PS1", "$ "}};
    return o;
}

// Processes events until `done` holds, at most 30 s, waking on the view's frames.
bool waitFor(TerminalView& view, const std::function<bool()>& done) {
    QSignalSpy frames(&view, &TerminalView::frameReady);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30000) return false;
        frames.wait(200);
    }
    return true;
}

struct ShellView : ::testing::Test {
    TerminalView view{shellOptions()};
    void SetUp() override {
        view.coordinator().throttleOverride.reset();
        view.resize(640, 400);
        view.show();
        view.setFocus();
        ASSERT_NE(view.surface(), nullptr) << view.controller()->lastIssue().toStdString();
    }
};

TEST_F(ShellView, TypedKeysReachTheShellAndItsOutputIsDrawn) {
    ASSERT_TRUE(waitFor(view, [&] { return !view.frame().isNull(); })) << "no frame was drawn";
    const QImage before = view.grab().toImage();
    QTest::keyClicks(&view, "echo out-$((40+2))");
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor(view, [&] { return view.screenText().contains("out-42"); })) << view.screenText().toStdString();
    ASSERT_TRUE(waitFor(view, [&] { return view.grab().toImage() != before; }));
    const QImage after = view.grab().toImage();
    EXPECT_EQ(after.size(), view.size() * view.devicePixelRatio());
}

TEST_F(ShellView, TheChildsTerminalAndForegroundProcessAreKnown) {
    // The child starts on the io thread: its terminal is known once the pty is open, its
    // process group once the child has made the terminal its own.
    ASSERT_TRUE(waitFor(view, [&] { return view.ttyName().has_value() && view.foregroundPid().has_value(); }));
    const auto tty = view.ttyName();
    EXPECT_TRUE(tty->starts_with("/dev/")) << *tty;
    const auto pid = view.foregroundPid();
    ASSERT_TRUE(pid);
    EXPECT_GT(*pid, 0);
}

TEST_F(ShellView, APastedFileReachesTheShellAsOneQuotedWord) {
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("ignored"));
    mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b;$(id)"))});
    QGuiApplication::clipboard()->setMimeData(mime);
    QTest::keyClicks(&view, "printf '[%s]' ");
    const char paste[] = "paste_from_clipboard";
    ASSERT_TRUE(quorrel_surface_binding_action(view.surface(), paste, sizeof paste - 1));
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(waitFor(view, [&] { return view.screenText().contains("[/tmp/a b;$(id)]"); }))
        << view.screenText().toStdString();
}

// A clipboard whose owner hands its text over once, as an X owner serving a large selection in
// parts may: every later read of the text comes back empty.
class OnceReadClipboard : public QMimeData {
public:
    explicit OnceReadClipboard(const QString& text, int served = 1) : served_(served) { setText(text); }
    int reads() const { return reads_; }

protected:
    QVariant retrieveData(const QString& mime, QMetaType type) const override {
        if (mime != QLatin1String("text/plain")) return QMimeData::retrieveData(mime, type);
        return reads_++ < served_ ? QMimeData::retrieveData(mime, type) : QVariant();
    }

private:
    int served_;
    mutable int reads_ = 0;
};

struct PasteOwner : TerminalSurfaceClipboardConfirmationDelegate, TerminalSurfacePasteDelegate {
    QStringList failures;
    void terminalDidRequestClipboardConfirmation(std::shared_ptr<TerminalClipboardConfirmationRequest> r) override {
        r->respond(r->kind == TerminalClipboardRequestKind::paste);
    }
    void terminalPasteFailed(const QString& reason) override { failures << reason; }
};

// 60 KB of lines pasted by the view's command arrive whole: the clipboard is read once.
TEST_F(ShellView, ALargePasteIsReadOnceAndArrivesWhole) {
    PasteOwner owner;
    view.setDelegate(&owner);
    QString text;
    for (int i = 0; text.size() < 60'000; ++i)
        text += QStringLiteral("line %1 of the pasted text, long enough\n").arg(i);
    auto* clipboard = new OnceReadClipboard(text);
    QGuiApplication::clipboard()->setMimeData(clipboard);
    // Without echo: under load the kernel may put the count amid the echoed lines.
    QTest::keyClicks(&view, "stty -echo; echo rea''dy; wc -c");
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor(view, [&] {
        return view.screenText().contains(QRegularExpression("ready$", QRegularExpression::MultilineOption));
    })) << view.screenText().toStdString();
    view.pasteFromClipboard();
    EXPECT_EQ(clipboard->reads(), 1);
    QTest::keyClick(&view, Qt::Key_D, Qt::ControlModifier);
    const QString count = QString::number(text.toUtf8().size());
    EXPECT_TRUE(waitFor(view, [&] {
        return view.screenText().contains(
            QRegularExpression("^\\s*" + count + "$", QRegularExpression::MultilineOption));
    })) << view.screenText().toStdString();
    EXPECT_TRUE(owner.failures.isEmpty());
    view.setDelegate(nullptr);
}

// A paste that brings nothing says why: the owner listed text that never came, or none.
TEST_F(ShellView, APasteThatBringsNothingSaysWhy) {
    PasteOwner owner;
    view.setDelegate(&owner);
    struct Case {
        QMimeData* clipboard;
        const char* says;
    };
    const Case cases[] = {
        {new OnceReadClipboard(QStringLiteral("lost in transfer"), 0), "did not arrive"},
        {new QMimeData, "holds no text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        owner.failures.clear();
        QGuiApplication::clipboard()->setMimeData(c.clipboard);
        view.pasteFromClipboard();
        ASSERT_EQ(owner.failures.size(), 1);
        EXPECT_TRUE(owner.failures[0].contains(QLatin1String(c.says))) << owner.failures[0].toStdString();
    }
    // A program's read of the clipboard is no paste of the user's: it says nothing.
    owner.failures.clear();
    QTest::keyClicks(&view, "printf '\\033]52;c;?\\007'; echo read-$((6*7))");
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(waitFor(view, [&] { return view.screenText().contains("read-42"); }))
        << view.screenText().toStdString();
    EXPECT_TRUE(owner.failures.isEmpty()) << owner.failures.join(' ').toStdString();
    view.setDelegate(nullptr);
}

// Shift+Insert is the core's paste of the selection (here the clipboard, which the offscreen
// platform has alone), never the "\e[2;2~" of the key.
TEST_F(ShellView, ShiftInsertPastesTheSelection) {
    QGuiApplication::clipboard()->setText(QStringLiteral("echo from-$((40+2))"));
    QTest::keyClick(&view, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(waitFor(view, [&] { return view.screenText().contains("from-42"); }))
        << view.screenText().toStdString();
    EXPECT_FALSE(view.screenText().contains("2~")) << view.screenText().toStdString();
}

// Work items the throttle schedules, run by the test instead of a clock.
struct ManualSchedule {
    std::vector<std::pair<double, std::function<void()>>> items;
    TerminalSurfaceCoordinator::Scheduler scheduler() {
        return [this](double s, std::function<void()> w) { items.emplace_back(s, std::move(w)); };
    }
    void runAll() {
        auto now = std::move(items);
        items.clear();
        for (auto& [s, w] : now) w();
    }
};

TEST_F(ShellView, ResizesUnderTheThrottlePushFirstAndLastSize) {
    ManualSchedule schedule;
    auto& core = view.coordinator();
    core.schedule = schedule.scheduler();
    int pushes = 0;
    core.onMetricsUpdate = [&] { ++pushes; };
    view.setResizeThrottle(100);

    for (int i = 1; i <= 10; ++i) view.resize(640 - 10 * i, 400 - 5 * i);
    EXPECT_EQ(pushes, 1);
    ASSERT_EQ(schedule.items.size(), 1u);
    EXPECT_DOUBLE_EQ(schedule.items[0].first, 0.1);

    schedule.runAll();  // the window ends: the owed push carries the last size
    EXPECT_EQ(pushes, 2);
    const auto px = static_cast<std::uint32_t>(540 * view.devicePixelRatio());
    ASSERT_TRUE(core.lastMetrics());
    EXPECT_EQ(core.lastMetrics()->grid.widthPx, px);
    ASSERT_EQ(schedule.items.size(), 1u);  // re-armed after the trailing push
    schedule.runAll();
    EXPECT_EQ(pushes, 2);  // nothing owed: back to idle

    view.resize(600, 380);
    EXPECT_EQ(pushes, 3);
    view.resize(610, 380);
    core.rebuildIfReady();  // a teardown during the window
    const int afterRebuild = pushes;
    schedule.runAll();
    EXPECT_EQ(pushes, afterRebuild) << "a window of the old surface acted";
}

TEST_F(ShellView, PixelSizesRoundDownAndTinyViewsAreSkipped) {
    auto& core = view.coordinator();
    core.scaleFactor = [] { return 2.0; };
    core.viewSize = [] { return TerminalSurfaceCoordinator::Size{401.3, 300.9}; };
    ASSERT_TRUE(core.performMetricsSync());
    EXPECT_EQ(core.lastMetrics()->grid.widthPx, 802u);
    EXPECT_EQ(core.lastMetrics()->grid.heightPx, 601u);

    core.scaleFactor = [] { return 1.0; };
    core.viewSize = [] { return TerminalSurfaceCoordinator::Size{0.4, 300}; };
    EXPECT_FALSE(core.performMetricsSync());
    core.viewSize = [] { return TerminalSurfaceCoordinator::Size{std::nan(""), 300}; };
    EXPECT_FALSE(core.performMetricsSync());
}

TEST_F(ShellView, AZeroSizeLayoutKeepsTheSurfaceUntilTheSizeReturns) {
    auto& core = view.coordinator();
    const quorrel_surface_t first = view.surface();
    QSignalSpy detached(&view, &TerminalView::surfaceDetached);
    core.viewSize = [] { return TerminalSurfaceCoordinator::Size{0, 0}; };
    auto options = shellOptions();
    options.fontSize = 14;
    core.setConfiguration(options);
    EXPECT_EQ(view.surface(), first);
    EXPECT_TRUE(core.pendingRebuild());
    core.viewSize = [] { return TerminalSurfaceCoordinator::Size{300, 200}; };
    core.synchronizeMetrics();
    EXPECT_FALSE(core.pendingRebuild());
    EXPECT_NE(view.surface(), nullptr);
    EXPECT_EQ(detached.count(), 1);
}

// A child in a folder with a blank in its name that asks for bracketed paste, reads one line
// and says whether the line came wrapped in paste brackets.
struct BracketedPasteChild {
    QTemporaryDir dir;
    std::string script;
    BracketedPasteChild() {
        QDir(dir.path()).mkdir(QStringLiteral("a b"));
        script = dir.filePath(QStringLiteral("a b/it's.sh")).toStdString();
        QFile f(QString::fromStdString(script));
        f.open(QIODevice::WriteOnly);
        f.write(
            "printf '\\033[?2004hready\\n'\n"
            "IFS= read -r line\n"
            "case \"$line\" in *\"$(printf '\\033')\"*) echo BRACKETED ;; *) echo \"TYPED[$line]\" ;; esac\n"
            "sleep 30\n");
    }
};

TEST(TerminalViewSurface, TextCommittedByAnInputMethodIsTypedNotPasted) {
    BracketedPasteChild child;
    TerminalSurfaceOptions o;
    o.argv = {"/bin/sh", child.script};  // words with blanks and quotes reach the child intact
    TerminalView view(o);
    view.resize(640, 200);
    view.show();
    ASSERT_NE(view.surface(), nullptr) << view.controller()->lastIssue().toStdString();
    ASSERT_TRUE(waitFor(view, [&] { return view.screenText().contains("ready"); })) << view.screenText().toStdString();

    QInputMethodEvent compose(QStringLiteral("日本"), {});
    QCoreApplication::sendEvent(&view, &compose);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本語 é"));
    QCoreApplication::sendEvent(&view, &commit);
    EXPECT_FALSE(view.hasMarkedText());
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(waitFor(view, [&] {
        return view.screenText().contains("TYPED[") || view.screenText().contains("BRACKETED");
    })) << view.screenText().toStdString();
    EXPECT_TRUE(view.screenText().contains(QStringLiteral("TYPED[日本語 é]"))) << view.screenText().toStdString();
}

TEST_F(ShellView, ComposingTextIsDrawnAtTheCursorAndGoesAway) {
    ASSERT_TRUE(waitFor(view, [&] { return view.screenText().contains("$ "); })) << view.screenText().toStdString();
    QInputMethodEvent compose(QStringLiteral("日本"), {});
    QCoreApplication::sendEvent(&view, &compose);
    // The cells the composing text covers, right of the cursor's own cell (which may blink).
    const QRectF at = static_cast<QWidget&>(view).inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    const double cell = at.width() / 4;
    ASSERT_GT(cell, 0);
    const QRect area = QRectF(at.x() + cell / 2, at.y() - at.height(), at.width() - cell, at.height()).toRect();
    // Empty cells are one colour; glyphs and their underline are not.
    const auto isBlank = [&] {
        const QImage pixels = view.grab(area).toImage();
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                if (pixels.pixel(x, y) != pixels.pixel(0, 0)) return false;
        return true;
    };
    ASSERT_TRUE(waitFor(view, [&] { return !isBlank(); })) << "the composing text was never drawn";
    QInputMethodEvent end;
    QCoreApplication::sendEvent(&view, &end);
    EXPECT_TRUE(waitFor(view, isBlank)) << "the composing text stayed";
}

// Keys the terminal binds only for when there is something to act on (Escape ends a search,
// Shift+arrows move a selection) reach the program through the view when there is nothing.
TEST(TerminalViewSurface, EscapeAndShiftArrowsReachTheProgram) {
    TerminalSurfaceOptions o;
    o.argv = {"/bin/sh", "-c", "stty raw -echo; printf 'ready\\r\\n'; head -c 14 | od -An -tx1; sleep 30"};
    TerminalView view(o);
    view.resize(640, 200);
    view.show();
    view.setFocus();
    ASSERT_NE(view.surface(), nullptr) << view.controller()->lastIssue().toStdString();
    ASSERT_TRUE(waitFor(view, [&] { return view.screenText().contains("ready"); })) << view.screenText().toStdString();
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::keyClick(&view, Qt::Key_X);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_TRUE(waitFor(view, [&] { return view.screenText().contains("1b 78 1b 5b 31 3b 32 44 1b 5b 31 3b 32 46"); }))
        << view.screenText().toStdString();
}

// A chord as X delivers it: Control already applied to the text, the keysym without it.
struct Chord {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    quint32 scanCode;
    quint32 keysym;
    QString text;
    std::string legacy;  // what a raw reader gets with no keyboard protocol on
    std::string kitty;   // and with the kitty protocol's first level
};

const Chord chords[] = {
    {"ctrl [", Qt::Key_BracketLeft, Qt::ControlModifier, 34, 0x5b, "\x1b", "\x1b[91;5u", "\x1b[91;5u"},
    {"ctrl i", Qt::Key_I, Qt::ControlModifier, 31, 0x69, "\t", "\x1b[105;5u", "\x1b[105;5u"},
    {"ctrl m", Qt::Key_M, Qt::ControlModifier, 58, 0x6d, "\r", "\x1b[109;5u", "\x1b[109;5u"},
    {"ctrl shift a", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 38, 0x41, "\x01", "\x1b[97;6u", "\x1b[97;6u"},
    {"ctrl c", Qt::Key_C, Qt::ControlModifier, 54, 0x63, "\x03", "\x03", "\x1b[99;5u"},
    {"ctrl a", Qt::Key_A, Qt::ControlModifier, 38, 0x61, "\x01", "\x01", "\x1b[97;5u"},
    {"ctrl space", Qt::Key_Space, Qt::ControlModifier, 65, 0x20, QString(QChar(0)), std::string(1, '\0'), "\x1b[32;5u"},
    {"ctrl /", Qt::Key_Slash, Qt::ControlModifier, 61, 0x2f, "\x1f", "\x1f", "\x1b[47;5u"},
    {"ctrl alt a", Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, 38, 0x61, "\x01", "\x1b\x01", "\x1b[97;7u"},
    {"super b", Qt::Key_B, Qt::MetaModifier, 56, 0x62, "b", "", "\x1b[98;9u"},
    {"alt x", Qt::Key_X, Qt::AltModifier, 53, 0x78, "x", "\x1bx", "\x1b[120;3u"},
    {"escape", Qt::Key_Escape, Qt::NoModifier, 9, 0xff1b, "\x1b", "\x1b", "\x1b[27u"},
    {"return", Qt::Key_Return, Qt::NoModifier, 36, 0xff0d, "\r", "\r", "\r"},
    {"tab", Qt::Key_Tab, Qt::NoModifier, 23, 0xff09, "\t", "\t", "\t"},
    {"shift left", Qt::Key_Left, Qt::ShiftModifier, 113, 0xff51, "", "\x1b[1;2D", "\x1b[1;2D"},
    {"ctrl left", Qt::Key_Left, Qt::ControlModifier, 113, 0xff51, "", "\x1b[1;5D", "\x1b[1;5D"},
    // Dead keys that no input method took (offscreen there is none) compose in the view.
    {"dead acute", Qt::Key_Dead_Acute, Qt::NoModifier, 21, 0xfe51, "", "", ""},
    {"then e", Qt::Key_E, Qt::NoModifier, 26, 0x65, "e", "é", "é"},
    {"dead circumflex", Qt::Key_Dead_Circumflex, Qt::NoModifier, 49, 0xfe52, "", "", ""},
    {"then x, which it does not take", Qt::Key_X, Qt::NoModifier, 53, 0x78, "x", "x", "x"},
};

std::string escaped(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        out += (c < 0x20 || c >= 0x7f) ? std::string(hex) : std::string(1, char(c));
    }
    return out;
}

// Waits until what the child read, which it keeps in `file`, ends with `last`.
bool readUntil(TerminalView& view, const QString& file, std::string_view last, std::string& read) {
    return waitFor(view, [&] {
        QFile f(file);
        read = f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
        return read.ends_with(last);
    });
}

// Every chord goes to a child that reads raw and keeps what it reads in a file; a plain z ends
// the run, so a chord that sends nothing shows as well as one that sends too much.
void expectChordsReachARawReader(bool kitty) {
    QTemporaryDir dir;
    const QString file = dir.filePath("read");
    TerminalSurfaceOptions o;
    const std::string push = kitty ? "printf '\\033[>1u'; " : "";
    o.argv = {"/bin/sh", "-c",
              "stty raw -echo; " + push + "printf 'ready\\r\\n'; exec cat > '" + file.toStdString() + "'"};
    TerminalView view(o);
    view.resize(640, 200);
    view.show();
    ASSERT_NE(view.surface(), nullptr) << view.controller()->lastIssue().toStdString();
    ASSERT_TRUE(waitFor(view, [&] { return view.screenText().contains("ready"); })) << view.screenText().toStdString();
    std::string expected;
    for (const Chord& c : chords) {
        for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent e(type, c.key, c.mods, c.scanCode, c.keysym, 0, c.text);
            QCoreApplication::sendEvent(&view, &e);
        }
        expected += kitty ? c.kitty : c.legacy;
    }
    QTest::keyClick(&view, Qt::Key_Z);
    std::string read;
    ASSERT_TRUE(readUntil(view, file, "z", read)) << escaped(read);
    read.pop_back();
    EXPECT_EQ(escaped(read), escaped(expected));
    if (read == expected) return;
    // Name the first chord that differs.
    std::size_t at = 0;
    for (const Chord& c : chords) {
        const std::string& want = kitty ? c.kitty : c.legacy;
        EXPECT_EQ(escaped(read.substr(at, want.size())), escaped(want)) << c.name;
        if (read.compare(at, want.size(), want) != 0) break;
        at += want.size();
    }
}

TEST(TerminalViewSurface, ControlChordsReachARawReader) { expectChordsReachARawReader(false); }

TEST(TerminalViewSurface, ControlChordsReachARawReaderUnderTheKittyProtocol) { expectChordsReachARawReader(true); }

// A child that reads raw under the kitty keyboard flags given and keeps what it reads in a file,
// on a view with a US and a German layout that Alt+Shift switches between.
struct KittyKeysReader {
    QTemporaryDir dir;
    QString file = dir.filePath("read");
    std::unique_ptr<TerminalView> view;

    explicit KittyKeysReader(int flags) {
        TerminalSurfaceOptions o;
        o.argv = {"/bin/sh", "-c",
                  "stty raw -echo; printf '\\033[>" + std::to_string(flags) + "u'; printf 'ready\\r\\n'; exec cat > '" +
                      file.toStdString() + "'"};
        view = std::make_unique<TerminalView>(o);
        view->keymap = [] { return TerminalKeymap::fromNames("us,de", "", "grp:alt_shift_toggle"); };
        view->resize(640, 200);
        view->show();
    }
    bool ready() {
        return view->surface() && waitFor(*view, [&] { return view->screenText().contains("ready"); });
    }
    void send(QEvent::Type type, int key, Qt::KeyboardModifiers mods, quint32 scanCode, quint32 keysym) {
        QKeyEvent e(type, key, mods, scanCode, keysym, 0, QString());
        QCoreApplication::sendEvent(view.get(), &e);
    }
    // What the child read, once it ends with `last`.
    std::string readTill(std::string_view last) {
        std::string read;
        readUntil(*view, file, last, read);
        return read;
    }
};

// Under a protocol that reports every key, the key that switches the layout (and its release)
// and a modifier pressed while the input method composes send nothing; the same Shift after the
// composition does.
TEST(TerminalViewSurface, LayoutSwitchesAndModifiersDuringACompositionStayOutOfTheProgram) {
    KittyKeysReader reader(8);
    ASSERT_TRUE(reader.ready()) << reader.view->controller()->lastIssue().toStdString();
    constexpr quint32 shiftL = 50, isoNextGroup = 0xfe08, shiftKeysym = 0xffe1;
    // Alt held, Shift switches the layout; Alt goes up first, so Shift comes up as itself.
    reader.send(QEvent::KeyPress, Qt::Key_Shift, Qt::AltModifier, shiftL, isoNextGroup);
    reader.send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, shiftL, shiftKeysym);
    QInputMethodEvent compose(QStringLiteral("か"), {});
    QCoreApplication::sendEvent(reader.view.get(), &compose);
    // X reports the state before the key; Qt adds the key's own modifier to a press.
    reader.send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, shiftL, shiftKeysym);
    reader.send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, shiftL, shiftKeysym);
    QInputMethodEvent cancel;
    QCoreApplication::sendEvent(reader.view.get(), &cancel);
    reader.send(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, shiftL, shiftKeysym);
    reader.send(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, 52, 'z');
    EXPECT_EQ(escaped(reader.readTill("122u")), escaped("\x1b[57441;2u\x1b[122u"));
}

// Under a protocol that reports releases, a release goes in only after the press it ends: not
// for a dead key the view composed itself, a layout switch whose key reads as Shift when it comes
// up, or a key that was already down when the keys came to this view.
TEST(TerminalViewSurface, AReleaseGoesInOnlyAfterItsPress) {
    KittyKeysReader reader(10);
    ASSERT_TRUE(reader.ready()) << reader.view->controller()->lastIssue().toStdString();
    reader.send(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, 9, 0xff1b);
    reader.send(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, 9, 0xff1b);
    reader.send(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::NoModifier, 21, 0xfe51);
    reader.send(QEvent::KeyRelease, Qt::Key_Dead_Acute, Qt::NoModifier, 21, 0xfe51);
    reader.send(QEvent::KeyPress, Qt::Key_Shift, Qt::AltModifier, 50, 0xfe08);
    reader.send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, 50, 0xffe1);
    reader.send(QEvent::KeyRelease, Qt::Key_Q, Qt::NoModifier, 24, 'q');  // pressed before the focus came
    reader.send(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, 52, 'z');    // the dead key does not take z
    EXPECT_EQ(escaped(reader.readTill("122u")), escaped("\x1b[27u\x1b[27;1:3u\x1b[122u"));
}

// Every press a protocol that reports releases is sent has its release: two synthetic keys held
// at once (neither has a scan code), text an input method composed (its keys never come here),
// and a key held as the focus leaves, which the terminal lets go of then and not again later.
TEST(TerminalViewSurface, EveryReportedPressHasItsRelease) {
    KittyKeysReader reader(10);
    ASSERT_TRUE(reader.ready()) << reader.view->controller()->lastIssue().toStdString();
    TerminalView& view = *reader.view;
    const auto synthetic = [&](QEvent::Type type, int key, const QString& text) {
        QKeyEvent e(type, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&view, &e);
    };
    synthetic(QEvent::KeyPress, Qt::Key_A, "a");
    synthetic(QEvent::KeyPress, Qt::Key_B, "b");
    synthetic(QEvent::KeyRelease, Qt::Key_A, "a");
    synthetic(QEvent::KeyRelease, Qt::Key_B, "b");
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("é"));
    QCoreApplication::sendEvent(&view, &commit);
    reader.send(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, 24, 'q');
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&view, &out);
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(&view, &in);
    reader.send(QEvent::KeyRelease, Qt::Key_Q, Qt::NoModifier, 24, 'q');
    reader.send(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, 52, 'z');
    EXPECT_EQ(escaped(reader.readTill("122u")), escaped("\x1b[97u\x1b[98u\x1b[97;1:3u\x1b[98;1:3u"
                                                        "\x1b[233u\x1b[233;1:3u"
                                                        "\x1b[113u\x1b[113;1:3u\x1b[122u"));
}

TEST(TerminalViewSurface, WordsThatCannotStandOnOneLineAreRefused) {
    TerminalSurfaceOptions o;
    o.argv = {"/bin/echo", "two\nlines"};
    TerminalView view(o);
    view.resize(200, 100);
    view.show();
    EXPECT_EQ(view.surface(), nullptr);
    EXPECT_TRUE(view.controller()->lastIssue().contains("two\nlines"));
}

}  // namespace
}  // namespace quorrel::view
