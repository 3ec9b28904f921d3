/*
 * Drives a chat session against a fake command runner and checks two things: the exact command
 * lines it issues and the state it keeps afterwards, such as draft, failures and queue. A test
 * scripts replies under the full joined command line, or holds a command and releases it later,
 * and must do so before the call that triggers it. The session works asynchronously, so settle()
 * or QCoro::waitFor has to run before results are read. Drafts and failures are kept per target
 * under keys such as "h|u", and several tests switch the open terminal to show that late replies
 * land on the right one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "Tolvane/Conversation/ConversationTestSupport.h"

namespace tolvane {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Starts with an open chat whose transcript has received one empty page. open() has to come first,
// because deliver() feeds the newest stream and there is none until the session has asked for one.
struct SendFixture : ChatFixture {
    SendFixture() {
        open();
        deliver({pageLine({})});
        // Forgets whatever startup ran, so that calls[0] and the size checks count from the first
        // action of the test.
        runner->calls.clear();
    }
    // Returns once pending work has settled. If the test holds the command, the send is still
    // running at that point.
    void send() {
        chat->send(target, *store);
        settle();
    }
};

TEST(ChatSessionSendTest, CommandLines) {
    SendFixture f;
    // Blank text without attachments sends nothing. The draft is not cleared, so the same blank
    // text goes out unchanged as the --text value once attachments are added below.
    f.chat->setDraft(" \n ");
    f.send();
    EXPECT_TRUE(f.runner->calls.empty());

    // The single number 12 with nothing after it becomes the one-line range 12:12. The second
    // attachment has neither number and is passed with plain --attach.
    DraftAttachment range{"1", "/w/a.c", "a.c", 5, "file", std::nullopt, 12, std::nullopt};
    DraftAttachment whole{"2", "/w/b.png", "b.png", 5, "image", std::nullopt, std::nullopt, std::nullopt};
    f.chat->setDraftAttachments({range, whole});
    f.send();
    ASSERT_EQ(f.runner->calls.size(), 1u);
    EXPECT_EQ(joined(f.runner->calls[0].words),
              "send u --text  \n  --attach-range /w/a.c:12:12 --attach /w/b.png --queue");
    // A send with attachments gets a limit of 660, while the text-only send further down gets 30.
    EXPECT_EQ(f.runner->calls[0].timeout, 660);
    EXPECT_EQ(f.chat->draft(), "");
    EXPECT_TRUE(f.chat->draftAttachments().empty());

    f.chat->setDraft("plain");
    f.send();
    EXPECT_EQ(f.runner->calls.back().timeout, 30);
}

TEST(ChatSessionSendTest, SlashCommands) {
    SendFixture f;
    f.chat->setDraft("/review now");
    f.send();  // the command list is not loaded yet
    EXPECT_TRUE(f.runner->calls.empty());

    // Covers three kinds of command: one for the terminal, one sent under a different invocation,
    // and one without a behavior, which counts as unsupported.
    f.runner->replies["unit-commands u"] = ok(json(R"({"commands":[
        {"name":"compact","behavior":"terminal"},{"name":"review","behavior":"send","invocation":"/skills:review"},
        {"name":"plan"}]})"));
    const auto identity = ComposerCommands::identity(f.target, *f.store);
    QCoro::waitFor(f.chat->composerCommands().load(f.target, identity, f.storePointer(), false));
    // Removes the unit-commands call, so an empty list below means that no send took place.
    f.runner->calls.clear();

    f.chat->setDraft("/plan x");  // behaviour "unsupported": never sent
    f.send();
    EXPECT_TRUE(f.runner->calls.empty());
    // The invocation replaces only the command word: "/review now" goes out as "/skills:review
    // now".
    f.chat->setDraft("/review now");
    f.send();
    EXPECT_EQ(f.runner->commands().at(0), "send u --text /skills:review now --queue");
    // Once the list is loaded, a name it does not contain goes out as ordinary text. Only a listed
    // but unsupported command is held back.
    f.chat->setDraft("/unknown x");
    f.send();
    EXPECT_EQ(f.runner->commands().back(), "send u --text /unknown x --queue");

    // The count is taken before the chat closes, so a stream opened by the terminal command would
    // show up as a difference.
    const auto streams = f.streams.size();
    f.chat->close();
    f.chat->setDraft("/compact");
    f.send();
    // A terminal command is sent with --draft instead of --queue, and the target's entry in
    // terminalModes turns true.
    EXPECT_EQ(f.runner->commands().back(), "send u --text /compact --draft");
    EXPECT_TRUE(f.store->terminalModes().at("h|u"));
    EXPECT_EQ(f.streams.size(), streams);  // a terminal command never opens the chat stream
}

TEST(ChatSessionSendTest, FailedSendKeepsTheDraftAndSaysWhy) {
    SendFixture f;
    // The key is the whole command line, so this failure answers only a send with exactly this
    // text.
    f.runner->replies["send u --text keep me --queue"] = failure("unit_busy", "The unit is busy");
    f.chat->setDraft("keep me");
    f.send();
    EXPECT_EQ(f.chat->draft(), "keep me");
    EXPECT_EQ(f.chat->sendFailure()->error->message, "The unit is busy");
    // The words of the failed command are kept with the target they were meant for, and the
    // failure is also stored in that target's draft. This lets it survive a switch to another
    // unit.
    EXPECT_EQ(joined(f.chat->failedSendCommand()), "send u --text keep me --queue");
    EXPECT_EQ(f.chat->failedSendTargetID(), "h|u");
    EXPECT_TRUE(f.chat->drafts().get("h|u").failure);
    EXPECT_EQ(f.feed().calls.back(), "refresh");

    // A success clears the failure.
    f.runner->replies.clear();
    // Resends the draft that the failure left in place; the text is not set again.
    f.send();
    EXPECT_FALSE(f.chat->sendFailure());
    EXPECT_EQ(f.chat->draft(), "");
}

TEST(ChatSessionSendTest, ReplyAfterTheComposerMovedOn) {
    SendFixture f;
    // A held command is recorded as a call, but its reply waits until release(), which keeps the
    // send in progress.
    f.runner->held.insert("send u --text late --queue");
    f.chat->setDraft("late");
    f.send();
    f.chat->send(f.target, *f.store);  // a second send while one runs does nothing
    EXPECT_EQ(f.runner->calls.size(), 1u);
    // Moves the composer to h|v while the send for h|u is still waiting for its reply.
    f.store->openTerminal("h", "v");
    f.runner->release("send u --text late --queue", failure("boom"));
    f.settle();
    // The late failure must not appear in the composer now showing h|v. It goes to the stored
    // draft of h|u, and the sending flag is cleared all the same.
    EXPECT_FALSE(f.chat->sendFailure());
    EXPECT_FALSE(f.chat->sending());
    EXPECT_TRUE(f.chat->drafts().get("h|u").failure);
    // Going back to h|u brings back both the unsent text and its failure.
    f.store->openTerminal("h", "u");
    EXPECT_EQ(f.chat->draft(), "late");
    EXPECT_TRUE(f.chat->sendFailure());
}

TEST(ChatSessionSendTest, QueuedSendReadsTheQueue) {
    SendFixture f;
    f.runner->replies["send u --text hi --queue"] = ok(json(R"({"result":"queued"})"));
    f.runner->replies["queue ls u"] = ok(json(R"({"revision":2,"messages":[]})"));
    // Stands for a queue state already known to be newer (revision 5) than the one the scripted
    // listing returns (revision 2).
    MessageQueue newer;
    newer.revision = 5;
    f.chat->setQueueOverride(newer);
    f.chat->setDraft("hi");
    f.send();
    // The "queued" result is what makes the session list the queue after the send.
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"send u --text hi --queue", "queue ls u"}));
    EXPECT_EQ(f.chat->queueOverride()->revision, 5);  // lower revision: kept

    // A first message takes the queue whatever its revision, and is sent even when the wait fails.
    f.runner->calls.clear();
    f.runner->replies["wait u --until ready --timeout 45"] = failure("timeout");
    QCoro::waitFor(f.chat->sendFirst(f.target, "hi", f.storePointer()));
    EXPECT_EQ(f.runner->commands(), (std::vector<std::string>{"wait u --until ready --timeout 45",
                                                              "send u --text hi --queue", "queue ls u"}));
    // The runner's limit is 5 above the --timeout 45 given to the tool, which leaves the tool room
    // to report its own timeout first.
    EXPECT_EQ(f.runner->calls[0].timeout, 50);
    // Revision 2 now replaces 5, whereas the ordinary send above kept the higher revision.
    EXPECT_EQ(f.chat->queueOverride()->revision, 2);
}

TEST(ChatSessionSendTest, FailedFirstMessageReturnsToTheDraft) {
    SendFixture f;
    auto launch = std::make_shared<SessionLaunch>();
    launch->pendingText = "first";
    f.store->setSession("h|u", launch);
    // For the target on screen the text goes straight into the composer. For another target, as in
    // the next call, it only reaches that target's stored draft and the composer keeps "first".
    f.chat->keepFirstDraft("first", f.target, *f.store);
    EXPECT_EQ(f.chat->draft(), "first");
    f.chat->keepFirstDraft("other unit", TermTarget{"h", "v", "v", false}, *f.store);
    EXPECT_EQ(f.chat->draft(), "first");
    EXPECT_EQ(f.chat->drafts().get("h|v").text, "other unit");

    f.runner->replies["send u --text first --queue"] = failure("not_ready");
    QCoro::waitFor(f.chat->sendFirst(f.target, "first", f.storePointer()));
    // The launch counts as submitted and its pending text is emptied even though the send failed.
    // The text is not lost, because it remains in the target's draft beside the failure.
    EXPECT_TRUE(launch->submitted);
    EXPECT_EQ(launch->pendingText, "");
    EXPECT_EQ(f.chat->drafts().get("h|u").text, "first");
    EXPECT_TRUE(f.chat->sendFailure());
    EXPECT_FALSE(f.chat->sending());
}

TEST(ChatSessionSendTest, Interrupt) {
    // A reply leads to either a notice or a failure, not both. A successful reply with the result
    // "not_working" means there was no turn left to stop, which gets its own wording.
    struct Case {
        std::optional<Envelope> reply;
        std::optional<std::string> notice;
        bool failed;
    };
    const Case cases[] = {
        {ok(json(R"({"result":"not_working"})")), "Turn already finished", false},
        {ok(), "Turn interrupted", false},
        {failure("unreachable"), std::nullopt, true},
    };
    for (const auto& c : cases) {
        // A new fixture for each case keeps the notice or failure of one case out of the next.
        SendFixture f;
        f.runner->replies["interrupt u"] = *c.reply;
        f.chat->interrupt(f.target, *f.store);
        f.settle();
        EXPECT_EQ(f.chat->interruptNotice(), c.notice);
        EXPECT_EQ(f.chat->interruptFailure().has_value(), c.failed);
    }
    SendFixture f;
    f.runner->held.insert("interrupt u");
    f.chat->interrupt(f.target, *f.store);
    // Ignored, because the first interrupt is still waiting for its reply.
    f.chat->interrupt(f.target, *f.store);
    EXPECT_EQ(f.runner->calls.size(), 1u);
    // The reply arrives after the view has moved to h|v, so its notice is not shown there.
    f.store->openTerminal("h", "v");
    f.runner->release("interrupt u", ok());
    f.settle();
    EXPECT_FALSE(f.chat->interruptNotice());
    f.chat->interrupt(TermTarget{"h", "u", "u", false}, *f.store);  // not the shown target
    EXPECT_EQ(f.runner->calls.size(), 1u);
}

TEST(ChatSessionSendTest, QueueEdits) {
    SendFixture f;
    // The ids are passed in the wanted order, and an absent revision is sent as 0.
    f.chat->changeQueue("reorder", std::nullopt, {"b", "a"}, std::nullopt, f.target, *f.store);
    f.settle();
    EXPECT_EQ(f.runner->commands().back(), "queue reorder u b a --revision 0");

    QueuedMessage message;
    message.id = "m1";
    message.text = "old";
    // An edit sends the text from setQueueEditText, not the text inside the message: the command
    // below carries "new" although the message says "old".
    f.chat->setEditingMessage(message);
    f.chat->setQueueEditText("new");
    f.runner->replies["queue edit u m1 --revision 3 --text new"] = failure("queue_revision");
    f.runner->replies["queue ls u"] = ok(json(R"({"revision":4,"messages":[{"id":"m1","text":"old"}]})"));
    // Revision 3 is rejected as outdated. The session then reads the queue, takes over its
    // revision 4 and keeps the edit open, so the user's text is there for a second try.
    f.chat->changeQueue("edit", message, {}, 3, f.target, *f.store);
    f.settle();
    EXPECT_TRUE(f.chat->queueFailure());
    EXPECT_EQ(f.chat->queueEditRevision(), 4);
    EXPECT_TRUE(f.chat->editingMessage());
    // Repeats the edit with the revision just learned. Success closes the edit and clears the
    // earlier failure.
    f.chat->changeQueue("edit", message, {}, f.chat->queueEditRevision(), f.target, *f.store);
    f.settle();
    EXPECT_EQ(f.runner->commands().back(), "queue edit u m1 --revision 4 --text new");
    EXPECT_FALSE(f.chat->editingMessage());
    EXPECT_FALSE(f.chat->queueFailure());

    f.runner->held.insert("queue cancel u m1 --revision 0");
    f.chat->changeQueue("cancel", message, {}, std::nullopt, f.target, *f.store);
    f.chat->changeQueue("cancel", message, {}, std::nullopt, f.target, *f.store);
    // The queue stays busy while the cancel is held and becomes free once its reply has been
    // handled.
    EXPECT_TRUE(f.chat->queueBusy());
    f.runner->release("queue cancel u m1 --revision 0", ok());
    f.settle();
    EXPECT_FALSE(f.chat->queueBusy());

    // Edited text that looks like an option stays the value of --text.
    f.chat->setEditingMessage(message);
    f.chat->setQueueEditText("--force");
    f.chat->changeQueue("edit", message, {}, 5, f.target, *f.store);
    f.settle();
    EXPECT_EQ(f.runner->commands().back(), "queue edit u m1 --revision 5 --text=--force");
    // A message id that reads as an option never reaches the tool.
    const auto sent = f.runner->calls.size();
    message.id = "--all";
    f.chat->changeQueue("cancel", message, {}, 5, f.target, *f.store);
    f.settle();
    EXPECT_EQ(f.runner->calls.size(), sent);
    // The refusal is reported as a queue failure and leaves the queue free, so later changes are
    // not blocked.
    ASSERT_TRUE(f.chat->queueFailure());
    EXPECT_FALSE(f.chat->queueBusy());
}

TEST(ChatSessionSendTest, ObserveQueue) {
    SendFixture f;
    f.deliver({pageLine({})});
    TranscriptEvent user;
    user.id = "e1";
    user.kind = "user";
    user.text = "hello";
    user.ts = 100;
    f.deliver({TranscriptLine{TranscriptLine::Event{user}}});
    MessageQueue queue;
    // q1 is marked delivered and has the same text as the user event in the transcript; q2 is
    // still pending and must not be counted.
    queue.messages = std::vector<QueuedMessage>{{std::nullopt, std::nullopt, "q1", "hello", "delivered", 90.0, 95.0},
                                                {std::nullopt, std::nullopt, "q2", "later", "pending"}};
    f.chat->observeQueue(queue, f.target);
    EXPECT_EQ(f.chat->deliveredQueueIDs(), std::set<std::string>{"q1"});
    EXPECT_EQ(f.chat->drafts().get("h|u").deliveredIDs, std::vector<std::string>{"q1"});
    // A queue without messages does not erase the ids already known to be delivered.
    f.chat->observeQueue(MessageQueue{}, f.target);
    EXPECT_EQ(f.chat->deliveredQueueIDs(), std::set<std::string>{"q1"});
}

// Adds real files in a temporary directory, which is removed together with the fixture.
struct AttachFixture : SendFixture {
    QTemporaryDir dir;
    std::string file(const std::string& name, std::uintmax_t size) {
        const auto path = fs::path(dir.path().toStdString()) / name;
        // The temporary stream is closed at the end of this statement, so the resize works on a
        // finished file. Growing it fills the rest with zeros, which gives large files without
        // writing their content here.
        std::ofstream(path).put('x');
        fs::resize_file(path, size);
        return path.string();
    }
};

TEST(ChatSessionSendTest, AttachmentLimits) {
    AttachFixture f;
    const auto mib = std::uintmax_t{1024 * 1024};
    // The limit per file is inclusive: 20 MiB is accepted and one more byte is refused. The
    // refusal does not undo the file accepted in the same call.
    f.chat->attachFiles({f.file("big", 20 * mib), f.file("over", 20 * mib + 1)}, f.target, *f.store);
    ASSERT_EQ(f.chat->draftAttachments().size(), 1u);
    EXPECT_EQ(f.chat->attachmentFailure()->error->message, "Attachment limit reached");
    EXPECT_EQ(f.chat->attachmentCommand().back(), "--queue");

    // 20 MiB is already attached from the call above. Adding 20 and 10 reaches 50, so the last
    // file, a single byte, is the one refused.
    f.chat->attachFiles({f.file("big2", 20 * mib), f.file("ten", 10 * mib), f.file("one", 1)}, f.target, *f.store);
    EXPECT_EQ(f.chat->draftAttachments().size(), 3u);  // exactly 50 MiB passes, one byte more does not

    f.chat->setDraftAttachments({});
    std::vector<std::string> many;
    // Eleven files of 10 bytes stay far below the size limits, so only the limit of ten
    // attachments can refuse one.
    for (int i = 0; i < 11; ++i) many.push_back(f.file("f" + std::to_string(i) + ".PNG", 10));
    f.chat->setAttachmentFailure(std::nullopt);
    f.chat->attachFiles(many, f.target, *f.store);
    EXPECT_EQ(f.chat->draftAttachments().size(), 10u);
    EXPECT_TRUE(f.chat->attachmentFailure());
    // The kind follows from the file name, in upper case too, since the content is just an "x" and
    // zeros.
    EXPECT_EQ(f.chat->draftAttachments()[0].kind, "image");
    EXPECT_FALSE(f.chat->draftAttachments()[0].thumbnail);  // not a loadable image

    f.chat->setDraftAttachments({});
    const auto same = f.file("same.txt", 3);
    f.chat->setAttachmentFailure(std::nullopt);
    // The repeated path is attached once, and the directory is refused with its own message.
    f.chat->attachFiles({same, same, f.dir.path().toStdString()}, f.target, *f.store);
    EXPECT_EQ(f.chat->draftAttachments().size(), 1u);
    EXPECT_EQ(f.chat->attachmentFailure()->error->message, "Choose individual files");
    // A file gone since it was chosen is unreadable, not a folder.
    f.chat->attachFiles({(f.dir.path() + "/gone.txt").toStdString()}, f.target, *f.store);
    EXPECT_EQ(f.chat->attachmentFailure()->error->message, "Could not read attachment");
    EXPECT_EQ(f.chat->attachmentFailure()->error->hint, "Choose the file again and check its permissions.");

    // Another target's draft takes the file; the composer is unchanged.
    f.chat->attachFiles({f.file("other.txt", 3)}, TermTarget{"h", "v", "v", false}, *f.store);
    EXPECT_EQ(f.chat->draftAttachments().size(), 1u);
    EXPECT_EQ(f.chat->attachments(TermTarget{"h", "v", "v", false}).size(), 1u);
}

TEST(ChatSessionSendTest, PastedImages) {
    AttachFixture f;
    // This folder does not exist yet; attaching the first image creates it.
    const auto folder = f.dir.path().toStdString() + "/pasted";
    f.chat->setPastedImagesFolder(folder);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    const std::string data(jpeg.constData(), static_cast<size_t>(jpeg.size()));
    f.chat->attachImage(data, f.target, *f.store);
    // Pasting identical bytes again adds a second attachment, unlike choosing the same path twice.
    f.chat->attachImage(data, f.target, *f.store);
    ASSERT_EQ(f.chat->draftAttachments().size(), 2u);
    const auto& pasted = f.chat->draftAttachments()[0];
    EXPECT_TRUE(pasted.name.starts_with("Pasted image "));
    EXPECT_EQ(pasted.kind, "image");
    EXPECT_TRUE(pasted.thumbnail);
    EXPECT_EQ(QImage(QString::fromStdString(pasted.path), "PNG").width(), 8);  // really a PNG
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which must grant access to the
    // owner only.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // These bytes are not an image either, yet the size is what gets reported.
    f.chat->attachImage(std::string(21 * 1024 * 1024, 'x'), f.target, *f.store);
    EXPECT_EQ(f.chat->attachmentFailure()->error->code, "attachment_upload_failed");
    EXPECT_EQ(f.chat->attachmentFailure()->error->message, "Image exceeds 20 MiB");
}

TEST(ChatSessionSendTest, ChosenFilesAreAttachedLater) {
    AttachFixture f;
    std::function<void(std::vector<std::string>)> confirm;
    bool haveWindow = true;
    // Behaves like a dialog that is confirmed later: it stores the callback instead of calling it,
    // and returns false when there is no window. It refers to the two local variables above, so
    // they must exist whenever the chooser runs.
    f.chat->setFileChooser([&](std::function<void(std::vector<std::string>)> chosen) {
        if (haveWindow) confirm = std::move(chosen);
        return haveWindow;
    });
    f.chat->chooseAttachments(f.target, *f.store);
    ASSERT_TRUE(confirm);
    confirm({f.file("a.txt", 3), f.file("b.png", 4)});
    EXPECT_TRUE(f.chat->draftAttachments().empty());  // attached on the next turn of the loop
    f.settle();
    EXPECT_EQ(f.chat->draftAttachments().size(), 2u);

    // No window: nothing is shown and nothing attached.
    confirm = nullptr;
    haveWindow = false;
    f.chat->chooseAttachments(f.target, *f.store);
    // The callback was emptied before this call, so finding it still empty proves that the chooser
    // stored none.
    EXPECT_FALSE(confirm);
}

}  // namespace
}  // namespace tolvane
