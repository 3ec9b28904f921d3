/*
 * Follows dropped files from insertFiles to where their paths end up. Files for a remote host are
 * uploaded first and the returned paths are used, while local paths are used as they are. Paths
 * are typed into the terminal if it is showing the target, and otherwise kept in the transfer
 * entry for copying. Entries and queued drops are keyed by host and target, as in "far|api", so
 * one target's uploads run in turn.
 */
#include <gtest/gtest.h>

#include "LaunchTestSupport.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

const TermTarget remote{"far", "api", "api", false};
const TermTarget local{"mac", "web", "web", false};

// Opening a unit leaves it in chat view, so the terminal mode has to be set as well before paths
// are typed instead of kept for copying.
void showTerminal(LaunchFixture& f, const TermTarget& target) {
    f.store->openTerminal(target.host, target.target);
    f.store->setTerminalMode(target.id(), true);
}

TEST(StoreFiles, RemoteUploadThenTypedIntoTheShownTerminal) {
    LaunchFixture f;
    showTerminal(f, remote);
    const std::string command = "upload /tmp/a b /tmp/c";
    f.runner->held.insert(command);
    auto task = f.store->insertFiles({"/tmp/a b", "/tmp/c"}, remote, FileDestination::terminal);
    // The task has already run up to the held upload, so the busy entry exists before anything
    // waits on it. Its message uses the host's label, "Far box", while the command goes to the id
    // "far".
    const FileTransfer& running = f.store->fileTransfers().at("far|api");
    EXPECT_EQ(running.message, "Uploading 2 items to Far box\u2026");
    EXPECT_TRUE(running.busy);
    EXPECT_EQ(f.runner->calls.back().host, "far");
    EXPECT_EQ(f.runner->calls.back().timeout, 660);
    f.runner->release(command, ok(json(R"({"paths":["/r/a b","/r/c"]})")));
    QCoro::waitFor(std::move(task));
    // The space inside a path is escaped, the paths are joined by a space, and a trailing space
    // separates them from whatever is typed next.
    EXPECT_EQ(f.pasted, (std::vector<QString>{QStringLiteral("/r/a\\ b /r/c ")}));
    EXPECT_EQ(f.store->fileTransfers().at("far|api"),
              (FileTransfer{"2 items added to Terminal", false, std::nullopt, std::nullopt, false, "Copy command"}));
    EXPECT_GT(f.focused, 0);
}

TEST(StoreFiles, OutcomesOfAnUpload) {
    struct Case {
        std::string name;
        Envelope reply;
        FileTransfer expected;
    };
    // The copyable command is the full one, with program name, host and --json, whereas the
    // runner's replies are keyed by "upload /x" alone.
    const std::string line = "tolvane upload /x --host far --json";
    // An empty path counts as a missing one, so [""] for one file ends just like a reply without
    // paths. A failure shows its own message if it has one and "Upload failed" if not.
    const std::vector<Case> cases = {
        {"incomplete",
         ok(json(R"({"paths":[""]})")),
         {"Upload returned incomplete paths", false, "No paths were inserted. Retry the upload to recover every item.",
          line, true, "Copy command"}},
        {"no paths",
         ok(),
         {"Upload returned incomplete paths", false, "No paths were inserted. Retry the upload to recover every item.",
          line, true, "Copy command"}},
        {"failed with message",
         failure("ssh", "Host unreachable"),
         {"Host unreachable", false, "Check the host connection and drop the files again.", line, true,
          "Copy command"}},
        {"failed bare",
         failure("x"),
         {"Upload failed", false, "Check the host connection and drop the files again.", line, true, "Copy command"}},
    };
    for (const auto& c : cases) {
        LaunchFixture f;
        showTerminal(f, remote);
        f.runner->replies["upload /x"] = c.reply;
        QCoro::waitFor(f.store->insertFiles({"/x"}, remote, FileDestination::terminal));
        EXPECT_EQ(f.store->fileTransfers().at("far|api"), c.expected) << c.name;
        EXPECT_TRUE(f.pasted.empty()) << c.name;
    }
}

TEST(StoreFiles, PathsWaitWhenTheTerminalIsNotShown) {
    LaunchFixture f;
    f.store->openTerminal("mac", "web");  // chat view
    // The kept text is quoted for a shell: the quote in /it's closes the quoted part, is added
    // escaped, and the quoting opens again. Typed paths use backslashes instead.
    QCoro::waitFor(f.store->insertFiles({"/it's"}, local, FileDestination::terminal));
    EXPECT_EQ(f.store->fileTransfers().at("mac|web"),
              (FileTransfer{"Files ready for Terminal", false,
                            "Terminal was hidden during the upload. Copy the paths to use them.", "'/it'\\''s'", false,
                            "Copy paths"}));
    f.store->openTerminal("far", "api");
    // With another unit open, the entry still belongs to "mac|web", but its message names the unit
    // and the hint asks to return to it.
    QCoro::waitFor(f.store->insertFiles({"/y"}, local, FileDestination::terminal));
    EXPECT_EQ(f.store->fileTransfers().at("mac|web").message, "Files ready for web");
    EXPECT_EQ(f.store->fileTransfers().at("mac|web").hint, "Return to this unit to use the paths.");
    EXPECT_TRUE(f.runner->calls.empty());  // a local host needs no upload
}

TEST(StoreFiles, LocalDropIsTypedAtOnce) {
    LaunchFixture f;
    showTerminal(f, local);
    // The web address is left out, so one item is typed and counted. A drop with nothing but an
    // address leaves no entry at all.
    QCoro::waitFor(f.store->insertFiles({"/one", "https://x"}, local, FileDestination::terminal));
    EXPECT_EQ(f.pasted, (std::vector<QString>{QStringLiteral("/one ")}));
    EXPECT_EQ(f.store->fileTransfers().at("mac|web").message, "1 item added to Terminal");
    QCoro::waitFor(f.store->insertFiles({"https://only"}, remote, FileDestination::terminal));
    EXPECT_FALSE(f.store->fileTransfers().contains("far|api"));
}

TEST(StoreFiles, DropsForABusyTargetWaitTheirTurn) {
    LaunchFixture f;
    showTerminal(f, remote);
    for (const char* c : {"upload /1", "upload /2", "upload /3"}) f.runner->held.insert(c);
    // This task stays suspended on its held upload, so waiting for it here would never end. The
    // next two calls return at once because they only join the queue.
    auto first = f.store->insertFiles({"/1"}, remote, FileDestination::terminal);
    QCoro::waitFor(f.store->insertFiles({"/2"}, remote, FileDestination::terminal));
    QCoro::waitFor(f.store->insertFiles({"/3"}, remote, FileDestination::terminal));
    EXPECT_EQ(f.store->queuedFileDrops().at("far|api").size(), 2u);
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"upload /1"}));
    // A failed upload still hands over to the next drop: "/2" starts, and nothing is typed for
    // "/1".
    f.runner->release("upload /1", failure("x"));
    QCoro::waitFor(std::move(first));
    f.settle();
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"upload /1", "upload /2"}));
    f.runner->release("upload /2", ok(json(R"({"paths":["/r2"]})")));
    f.settle();
    EXPECT_EQ(f.runner->commands().back(), "upload /3");
    f.runner->release("upload /3", ok(json(R"({"paths":["/r3"]})")));
    f.settle();
    EXPECT_EQ(f.pasted, (std::vector<QString>{QStringLiteral("/r2 "), QStringLiteral("/r3 ")}));
    // The key goes once the queue has drained, rather than staying with an empty list.
    EXPECT_FALSE(f.store->queuedFileDrops().contains("far|api"));
}

TEST(StoreFiles, ChatDropsGoToTheComposerAndMockTypesNothing) {
    LaunchFixture f;
    // Chat drops reach the composer in one call with their paths unchanged, even for a remote
    // target.
    QCoro::waitFor(f.store->insertFiles({"/a", "/b"}, remote, FileDestination::chat));
    EXPECT_EQ(f.chat->attached, (std::vector<std::vector<std::string>>{{"/a", "/b"}}));
    EXPECT_TRUE(f.store->fileTransfers().empty());

    LaunchFixture mock(Environment{{"TOLVANE_MOCK", "1"}});
    showTerminal(mock, local);
    QCoro::waitFor(mock.store->insertFiles({"/a"}, local, FileDestination::terminal));
    EXPECT_TRUE(mock.pasted.empty());
    EXPECT_TRUE(mock.store->fileTransfers().empty());
}

}  // namespace
}  // namespace tolvane
