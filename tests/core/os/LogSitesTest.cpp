/*
 * Checks the ready-made log calls against the exact text they write. A table pairs a call with its
 * expected stderr line, and a loop runs each row under a capture of its own. The remaining tests
 * cover the C1 warning, which first claims a key in the shared once-per-key set and stays silent
 * if the key is already taken. Because that set outlives a single call, those tests rely on a new
 * LogCapture to empty it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "os/LogSites.h"
#include "support/core/LogCapture.h"

using namespace quorrel;
using quorrel::testsupport::LogCapture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
// Stand-in for a command type of another module: formats itself.
struct FakeCsi {
    std::string text;
};
// Writes the text unchanged, so a log call that takes a foreign command type can be tested without
// that type's own module.
void logFormat(log::Writer& w, const FakeCsi& c) noexcept { w.write(c.text); }
}  // namespace

TEST(LogSites, MessagesWithValues) {
    // The calls are wrapped in lambdas so that nothing is logged while the table is built, before
    // a capture exists. Note the two errno styles: the slave name message prints NOTTY, the
    // controlling terminal one prints .PERM, and an unknown 4242 becomes @enumFromInt(4242).
    const struct {
        std::function<void()> call;
        std::string line;
    } cases[] = {
        {[] { log::embeddedBindingActionParseFailed("goto_split:\"up\" x", Error::InvalidArgument); },
         "error(embedded_window): error parsing binding action action=goto_split:\"up\" x "
         "err=error.InvalidArgument"},
        {[] { log::configLoadFileFailed("/tmp/a b.conf", Error::FileNotFound); },
         "error(config): error loading config from file path=/tmp/a b.conf err=error.FileNotFound"},
        {[] { log::ptySlaveNameFailed(ENOTTY); }, "error(pty): error getting name of slave PTY errno=NOTTY"},
        {[] { log::ptyControllingTerminalFailed(EPERM); },
         "error(pty): error setting controlling terminal errno=.PERM"},
        {[] { log::ptyControllingTerminalFailed(4242); },
         "error(pty): error setting controlling terminal errno=@enumFromInt(4242)"},
        {[] { log::surfaceSetClipboardStringForFailed(log::Tag{"selection"}, Error::OutOfMemory); },
         "error(surface): error setting clipboard string clipboard=.selection err=error.OutOfMemory"},
        {[] { log::terminalUnimplementedEraseLineMode(log::UnnamedEnum{9}); },
         "error(terminal): unimplemented erase line mode: @enumFromInt(9)"},
        {[] { log::streamCsiTNoParameters(FakeCsi{"ESC [ t"}); },
         "error(stream): ignoring CSI t with no parameters: ESC [ t"},
        {[] { log::parserColonSeparatorsRefused(FakeCsi{"ESC [ 1:2 H"}); },
         "warning(parser): CSI colon or mixed separators only allowed for 'm' command, got: ESC [ 1:2 H"},
        {[] { log::metalError(""); }, "error(metal): metal error="},
        {[] { log::osNsEventClassMissing(); }, "error(os): NSEvent class not found. Can't get click interval."},
        {[] { log::ioHandlerTerminalSizeUpdateFailed(Error::Unexpected); },
         "error(io_handler): error updating terminal size: error.Unexpected"},
        {[] { log::terminalAltScreenCursorCopyFailed(Error::OutOfMemory); },
         "warning(terminal): cursor copy failed entering alt screen err=error.OutOfMemory"},
        {[] { log::ioThreadDrainLoopStartFailed(log::ErrorValue("SystemResources")); },
         "error(io_thread): failed to start vorpa loop for draining err=error.SystemResources"},
    };
    for (const auto& c : cases) {
        // A new capture per row matters because ElementsAre demands exactly one line; output left
        // from the previous row would fail the match.
        LogCapture logs(log::destStderr);
        c.call();
        EXPECT_THAT(logs.stderrLines(), ElementsAre(c.line));
    }
}

TEST(LogSites, C1WarningOnlyOncePerProcess) {
    LogCapture logs;
    // The first call claims the key and has its value printed. The repeat and the different
    // control 0x85 are both dropped, because the key belongs to the message and not to the value.
    log::streamIgnoringC1(0x9B);
    log::streamIgnoringC1(0x9B);
    log::streamIgnoringC1(0x85);
    EXPECT_THAT(logs.stderrLines(), ElementsAre("warning(stream): ignoring UTF-8-decoded C1 controls, first: 0x9b"));
    // The claim is made once for both destinations, so syslog gets its single copy as well.
    EXPECT_THAT(logs.syslogTexts(), ElementsAre("stream: ignoring UTF-8-decoded C1 controls, first: 0x9b"));
}

TEST(LogSites, C1KeySharedWithOtherClaims) {
    LogCapture logs(log::destStderr);
    EXPECT_TRUE(log::claimOnce(log::c1ControlsOnceKey));  // the other stream handler got there first
    log::streamIgnoringC1(0x80);
    EXPECT_THAT(logs.stderrLines(), IsEmpty());
}
