// The attach command lines: whatever a host or unit is called, the backend tool receives it as
// one argument, and nothing of it reaches a shell as code.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>

#include "Tolvane/Terminal/AppShellWindow.h"
#include "Tolvane/Terminal/TerminalPane.h"
#include "Tolvane/Terminal/TolvaneTerminal.h"

namespace tolvane {
namespace {

// Runs `line` the way the terminal core runs a command (/bin/sh -c), with a tool that prints
// each argument on its own line.
struct AttachRun {
    // The script and the sentinel both live in this directory, which QTemporaryDir deletes along
    // with the struct.
    QTemporaryDir dir;
    // The space in the name means the tool's own path has to be quoted in the line as well, not
    // just the target.
    std::string tool() const { return dir.filePath("print args").toStdString(); }
    AttachRun() {
        QFile f(dir.filePath("print args"));
        f.open(QIODevice::WriteOnly);
        f.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\nprintf 'TMUX=%s\\n' \"${TMUX-unset}\"\n");
        // Closed before it is run: closing flushes the script, and Linux refuses to execute a file
        // that is still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Starts argv's first entry directly with the rest as its arguments, so QProcess adds no round
    // of shell parsing of its own.
    QString run(const QStringList& argv) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        // Set on purpose: `TMUX=unset` in the output then shows that the line cleared it, even
        // when the tests themselves run outside tmux.
        env.insert("TMUX", "/tmp/tmux-1/default,1,0");
        p.setProcessEnvironment(env);
        p.start(argv.front(), argv.mid(1));
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

const std::vector<TermTarget> hostileTargets = {
    {"box-a", "builder", "Builder", false},
    {"box-a", "work:%12", "pane", false},
    {"box a", "it's $(touch /tmp/owned); `id` \"x\"", "t", false},
    {"box-a", "-rf; rm -rf ~ #", "t", true},
    {"b\\ox", "new\nline", "t", false},
};

TEST(AttachCommand, TheTargetReachesTheToolAsOneWordAndTheSentinelFollows) {
    AttachRun run;
    for (const TermTarget& term : hostileTargets) {
        // The space and the quotes make the sentinel's path a test of quoting too.
        const std::string sentinel = run.dir.filePath("sentinel 'x'").toStdString();
        // The path is the same in every pass, so a file left by an earlier target would otherwise
        // satisfy the check below.
        std::filesystem::remove(sentinel);
        const std::string line = TolvaneTerminal::attachLine(term, run.tool(), sentinel);
        const QString out = run.run({"/bin/sh", "-c", QString::fromStdString(line)});
        // For the fourth target this expects `[attach]`, `[box-a:-rf; rm -rf ~ #]` and
        // `[--shell]`, one per line; a target split into words would print more brackets.
        QString expected = "[attach]\n[" + QString::fromStdString(term.host + ":" + term.target) + "]\n";
        if (term.isShell) expected += "[--shell]\n";
        EXPECT_EQ(out, expected + "TMUX=unset\n") << line;
        EXPECT_TRUE(std::filesystem::exists(sentinel)) << line;
    }
    // The third target's `$(touch /tmp/owned)` would have made this file had a shell expanded it.
    EXPECT_FALSE(std::filesystem::exists("/tmp/owned"));
}

TEST(AttachCommand, WithoutAToolTheLineEndsAtOnce) {
    QTemporaryDir dir;
    const std::string sentinel = dir.filePath("s").toStdString();
    // With no tool, /usr/bin/false takes its place, and the `;` after it lets touch run although
    // that command fails.
    const std::string line = TolvaneTerminal::attachLine(hostileTargets[0], std::nullopt, sentinel);
    // Only the start is compared, because the sentinel's path changes with the temporary
    // directory.
    EXPECT_TRUE(
        line.starts_with("/bin/sh -c 'unset TMUX TMUX_PANE TOLVANE_UNIT TOLVANE_CALLER TOLVANE_FORWARDED; "
                         "export TOLVANE_CLIENT=app; /usr/bin/false; /usr/bin/touch "))
        << line;
    QProcess::execute("/bin/sh", {"-c", QString::fromStdString(line)});
    EXPECT_TRUE(std::filesystem::exists(sentinel));
}

TEST(AttachCommand, ThePlainShellNamesItsCommandAndWindow) {
    EXPECT_EQ(TolvaneTerminal::shellDisplayLine({"box-a", "builder", "builder", true}),
              "tolvane attach box-a:builder --shell");
    // Host and target are quoted together as one word, and only when needed: `box-a:builder` above
    // stays bare.
    EXPECT_EQ(TolvaneTerminal::shellDisplayLine({"box a", "my unit", "u", true}),
              "tolvane attach 'box a:my unit' --shell");
    EXPECT_EQ(AppShellWindow::title({"box-a", "builder", "builder", true}, "Build box"),
              QStringLiteral("Shell · builder · Build box"));
}

TEST(TolvaneTerminalSettings, TheAppSettingsLoadWithoutComplaint) {
    const auto lines = TolvaneTerminal::settings(13.2).lines();
    // The checks below go by position, so adding or moving a setting shifts them; both font sizes
    // stay in the list, 14 at index 2 and the requested 13.2 at index 5.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[2], "font-size = 14");
    EXPECT_EQ(lines[5], "font-size = 13.2");
    // The doubled backslashes leave the escapes spelled out in the setting's text, not the control
    // bytes themselves.
    EXPECT_EQ(lines.back(), "keybind = shift+enter=text:\\x1b\\r");
    const auto controller = TolvaneTerminal::controller(12);
    EXPECT_TRUE(controller->lastIssue().isEmpty()) << controller->lastIssue().toStdString();
    EXPECT_NE(controller->app(), nullptr);
    EXPECT_DOUBLE_EQ(TerminalPane::fontSize(7), 16.8);
    EXPECT_DOUBLE_EQ(TerminalPane::fontSize(-5), 9.6);
}

}  // namespace
}  // namespace tolvane
