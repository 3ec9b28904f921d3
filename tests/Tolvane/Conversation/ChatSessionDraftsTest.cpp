/*
 * Checks that a target, named like "h|u", has its own composer draft in ChatSession, and that
 * ConversationDrafts keeps those drafts in the preferences. Opening another terminal in the store
 * stows the current draft and loads the next one. For a restart, configure(true) on a new
 * ConversationDrafts reads back what was stored under its key. The last test covers cases in which
 * no draft may be written.
 */
#include <gtest/gtest.h>

#include "Tolvane/Conversation/ConversationTestSupport.h"

namespace tolvane {
namespace {

using namespace testing;

TEST(ChatSessionDraftsTest, SwitchingTargetsKeepsEachDraft) {
    ChatFixture f;
    auto& chat = *f.chat;
    EXPECT_EQ(chat.draftTarget(), "h|u");
    EXPECT_EQ(chat.draftSession(), "s1");
    // setDraft comes before the popup calls below because it resets the popup's selection and
    // dismissal, as the end of this test shows.
    chat.setDraft("hello u");
    DraftAttachment a{"id1", "/tmp/a.txt", "a.txt", 3, "file", std::nullopt, 2, 4};
    chat.setDraftAttachments({a});
    chat.setSendFailure(failure("boom"));
    chat.setDeliveredQueueIDs({"q1"});
    chat.composerCommands().setSelected(2);
    chat.composerCommands().setDismissed("/x");
    chat.persistDraft();
    chat.setInterruptNotice("Turn interrupted");
    chat.setEditingMessage(QueuedMessage{});
    chat.setQueueEditText("kept");

    f.store->openTerminal("h", "v");
    EXPECT_EQ(chat.draft(), "");
    EXPECT_TRUE(chat.draftAttachments().empty());
    EXPECT_FALSE(chat.interruptNotice());
    EXPECT_FALSE(chat.editingMessage());
    // The queue edit text is not part of the draft and outlives the switch, unlike the notice and
    // the message being edited.
    EXPECT_EQ(chat.queueEditText(), "kept");
    EXPECT_FALSE(chat.draftSession());

    f.store->openTerminal("h", "u");
    EXPECT_EQ(chat.draft(), "hello u");
    EXPECT_EQ(chat.draftAttachments(), std::vector<DraftAttachment>{a});
    EXPECT_TRUE(chat.sendFailure());
    EXPECT_EQ(chat.failedSendTargetID(), "h|u");
    EXPECT_EQ(chat.deliveredQueueIDs(), std::set<std::string>{"q1"});
    EXPECT_EQ(chat.composerCommands().selected(), 2);
    EXPECT_EQ(chat.composerCommands().dismissed(), "/x");

    // An equal draft text still resets the slash popup and persists.
    chat.setDraft("hello u");
    EXPECT_EQ(chat.composerCommands().selected(), 0);
    EXPECT_FALSE(chat.composerCommands().dismissed());
}

TEST(ChatSessionDraftsTest, DraftsSurviveARestart) {
    // Declared outside the inner scope so that it outlives the fixture; the stored string is all
    // that passes from one run to the next.
    MemoryPreferences preferences;
    {
        ChatFixture f;
        f.chat->setDraft("unsent words");
        DraftAttachment image{"i", "/p.png", "p.png", 10, "image", Bytes{{1, 2, 3}}, std::nullopt, std::nullopt};
        f.chat->setDraftAttachments({image});
        preferences.set(ConversationDrafts::key, *f.preferences.string(ConversationDrafts::key));
    }
    ConversationDrafts drafts(preferences);
    drafts.configure(true);
    const auto draft = drafts.get("h|u");
    EXPECT_EQ(draft.text, "unsent words");
    ASSERT_EQ(draft.attachments->size(), 1u);
    EXPECT_EQ(draft.attachments->front().thumbnail, (Bytes{{1, 2, 3}}));
}

TEST(ChatSessionDraftsTest, StoredDraftsAreReadLeniently) {
    MemoryPreferences preferences;
    // Bad fields cost no more than themselves: in "h|a" the numeric session, the text failure and
    // the bad thumbnail are dropped, and so is the attachment that has just an id, leaving one of
    // two. "h|b" lacks slashSelection, which the other two have, and is lost whole.
    preferences.set(ConversationDrafts::key, std::string(R"({
        "h|a":{"text":"a","slashSelection":1,"command":[],"session":5,"failure":"x",
               "attachments":[{"id":"1","path":"/p","name":"p","size":1,"kind":"file","thumbnail":"!!"},{"id":2}]},
        "h|b":{"text":"b","command":[]},
        "h|c":{"text":"c","slashSelection":0,"command":[]}})"));
    ConversationDrafts drafts(preferences);
    // Has to precede configure(true), so that the stored "h|c" meets a draft already in memory.
    drafts.put(ConversationDraft{"in memory"}, "h|c");
    drafts.configure(true);
    const auto a = drafts.get("h|a");
    EXPECT_EQ(a.text, "a");
    EXPECT_FALSE(a.session);
    EXPECT_FALSE(a.failure);
    ASSERT_EQ(a.attachments->size(), 1u);
    EXPECT_FALSE(a.attachments->front().thumbnail);
    // Only the unreadable draft is lost; a draft written before the switch wins.
    EXPECT_EQ(drafts.get("h|b").text, "");
    EXPECT_EQ(drafts.get("h|c").text, "in memory");
}

TEST(ChatSessionDraftsTest, MockModeAndNoTargetWriteNothing) {
    MemoryPreferences preferences;
    ChatSession chat(preferences, true);
    chat.setDraft("no target yet");
    EXPECT_TRUE(preferences.writes().empty());

    ChatFixture f;
    f.store.reset();
    f.make({{"TOLVANE_MOCK", "1"}});
    f.chat = std::make_shared<ChatSession>(f.preferences, false);
    f.store->setChat(f.chat);
    // Counted first so that writes made during setup are skipped. After it, other preferences may
    // still be written; just the drafts key is barred.
    const auto writes = f.preferences.writes().size();
    f.store->openTerminal("h", "u");
    f.chat->setDraft("mock");
    for (size_t i = writes; i < f.preferences.writes().size(); ++i) {
        EXPECT_NE(f.preferences.writes()[i], ConversationDrafts::key);
    }
}

}  // namespace
}  // namespace tolvane
