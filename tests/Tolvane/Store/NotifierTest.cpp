/*
 * Feeds host status frames, silence times and app events into a Notifier and checks what reaches a
 * fake notification center. The Notifier compares each input with its ledger of sequence numbers
 * and keys, which is what keeps a repeated frame from being announced twice. The ledger moves on
 * even when posting is not permitted, and it can be written to a file and read back by a later
 * Notifier. Clicks go the other way, from a posted id to a callback for a unit or a decision.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "StoreTestSupport.h"
#include "Tolvane/Model/Record.h"
#include "Tolvane/Store/Notifier.h"

namespace tolvane {
namespace {

using testing::FakeCenter;

// Dereferenced unchecked, so the text must parse as a HostStatus.
HostStatus frame(std::string_view text) { return *parseJSON<HostStatus>(text); }

struct NotifierTest : ::testing::Test {
    std::shared_ptr<FakeCenter> center = std::make_shared<FakeCenter>();
    // No ledger path, an open gate and the fake center. center has to be declared first because it
    // is passed in here.
    Notifier notifier{std::nullopt, true, center};
    std::vector<std::string> focused;
    std::vector<std::string> decisions;

    void consume(const std::string& host, std::string_view text) {
        // A click without a unit is recorded as "-", so it still shows up in the list.
        notifier.consume(
            host, frame(text), [this](std::optional<std::string> unit) { focused.push_back(unit.value_or("-")); },
            [this](std::string id) { decisions.push_back(id); });
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& post : center->posted) out.push_back(post.id);
        return out;
    }
};

TEST_F(NotifierTest, EventsAnnouncedOnceInSequenceOrder) {
    // Sequence numbers arrive as 3, 1, 2 and are posted as 1, 2, 3; the event without a number is
    // left out.
    consume(
        "mac",
        R"({"events":[{"seq":3,"unit":"u"},{"seq":1},{"seq":2,"type":"decision","key":"decision:d9"},{"title":"no seq"}]})");
    EXPECT_EQ(ids(), (std::vector<std::string>{"mac:1", "mac:2", "mac:3"}));
    // Without a unit the title is the host alone, and without a body a default text is used.
    EXPECT_EQ(center->posted[0].title, "mac");
    EXPECT_EQ(center->posted[0].body, "Needs you");
    EXPECT_EQ(center->posted[2].title, "u \u00B7 mac");
    // 3 is already in the ledger, so only 4 is new and the total becomes four.
    consume("mac", R"({"events":[{"seq":3},{"seq":4,"level":"urgent","body":"b"}]})");
    EXPECT_EQ(ids().back(), "mac:4");
    EXPECT_EQ(center->posted.back().level, NotificationLevel::urgent);
    EXPECT_EQ(center->posted.size(), 4u);

    // Clicks: a decision event reveals the decision, others lead to their unit.
    notifier.clicked("mac:2");
    // Event 3 was not posted again, yet the click follows its newer content.
    notifier.clicked("mac:3");
    EXPECT_EQ(decisions, (std::vector<std::string>{"d9"}));
    EXPECT_EQ(focused, (std::vector<std::string>{"-"}));  // mac:3 of the second frame has no unit
}

TEST_F(NotifierTest, RestartedNumberingIsAnnouncedAgain) {
    consume("mac", R"({"events":[{"seq":40}]})");
    // The highest number here is 2, below the stored 40. That is taken as a fresh count, so both
    // events are posted and the ledger goes down to 2.
    consume("mac", R"({"events":[{"seq":1,"type":"decision"},{"seq":2}]})");
    EXPECT_EQ(ids(), (std::vector<std::string>{"mac:40", "mac:1", "mac:2"}));
    EXPECT_EQ(notifier.ledger().sequences.at("mac"), 2);
}

TEST_F(NotifierTest, LowMemoryOncePerEpisode) {
    // 14.6 counts as low although the body rounds it to 15%; the next low value belongs to the
    // same episode and stays silent.
    consume("mac", R"({"metrics":{"mem_free_pct":14.6}})");
    consume("mac", R"({"metrics":{"mem_free_pct":10}})");
    ASSERT_EQ(center->posted.size(), 1u);
    EXPECT_EQ(center->posted[0].title, "Memory low \u00B7 mac");
    EXPECT_EQ(center->posted[0].body, "15% free");
    consume("mac", R"({"metrics":{"mem_free_pct":15}})");  // not low: re-armed
    consume("mac", R"({"metrics":{"mem_free_pct":-3}})");
    // After re-arming, the last two frames together add just one post.
    consume("mac", R"({"metrics":{"mem_free_pct":1}})");
    EXPECT_EQ(center->posted.size(), 2u);
}

TEST_F(NotifierTest, SilenceWarnsOncePerOutage) {
    // Exactly 30 s is not yet too long. 30.7 s warns and is shown as 30, 45 s is the same outage,
    // and 0 ends it so that 31 s warns again.
    notifier.unreachable("mac", 30);
    EXPECT_TRUE(center->posted.empty());
    notifier.unreachable("mac", 30.7);
    notifier.unreachable("mac", 45);
    ASSERT_EQ(center->posted.size(), 1u);
    EXPECT_EQ(center->posted[0].body, "No status for 30 s");
    notifier.unreachable("mac", 0);
    notifier.unreachable("mac", 31);
    EXPECT_EQ(center->posted.size(), 2u);
}

TEST_F(NotifierTest, FinishedLanesOnceQuietly) {
    // l1 and l2 have ended; l3 has no activity and "a" is not a lane, so two posts are expected.
    const std::string lanes = R"({"units":[{"name":"l1","role":"lane","activity":"failed","started":12},)"
                              R"({"name":"l2","role":"lane","activity":"done","last_message":"ok"},)"
                              R"({"name":"l3","role":"lane"},{"name":"a","activity":"done"}]})";
    consume("mac", lanes);
    consume("mac", lanes);
    ASSERT_EQ(center->posted.size(), 2u);
    // The id includes the start time, with 12 written as 12.0, and a click needs this exact id.
    EXPECT_EQ(center->posted[0].id, "lane:mac:l1:12.0");
    EXPECT_EQ(center->posted[0].body, "Lane failed");
    EXPECT_EQ(center->posted[1].body, "ok");
    EXPECT_EQ(center->posted[1].level, NotificationLevel::quiet);
    notifier.clicked("lane:mac:l1:12.0");
    EXPECT_EQ(focused, (std::vector<std::string>{"l1"}));
}

TEST_F(NotifierTest, AuthorisationGatesPostsAndTheLedgerStillAdvances) {
    // This status is reported as allowed, yet the event is not posted; its key is recorded all the
    // same.
    center->status = AuthorizationStatus::ephemeral;
    notifier.appEvent("evacuate:x:1", "Evacuate this Mac?", "body");
    EXPECT_EQ(notifier.state(), NotificationState::allowed);
    EXPECT_TRUE(center->posted.empty());
    notifier.appEvent("evacuate:x:1", "t", "b");
    EXPECT_TRUE(notifier.ledger().keys.contains("evacuate:x:1"));

    center->status = AuthorizationStatus::denied;
    // The changed status has to be read first; a request while denied then opens the settings.
    notifier.checkAuthorization();
    notifier.requestAuthorization();
    EXPECT_EQ(notifier.state(), NotificationState::denied);
    EXPECT_EQ(center->settingsOpened, 1);
}

TEST(Notifier, ClosedGateNeverTouchesTheCenter) {
    auto center = std::make_shared<FakeCenter>();
    Notifier notifier(std::nullopt, false, center);
    // The second constructor argument closes the gate: nothing is posted, but sequence 1 is
    // recorded. Empty callbacks are accepted.
    notifier.consume("mac", frame(R"({"events":[{"seq":1}]})"), {}, {});
    EXPECT_TRUE(center->posted.empty());
    EXPECT_EQ(notifier.ledger().sequences.at("mac"), 1);
}

TEST(NotificationLedger, DecodeNeedsBothMembers) {
    EXPECT_FALSE(NotificationLedger::decode(R"({"sequences":{"a":1}})"));
    // Both members are present here, but a sequence that is not a number rejects the whole text.
    EXPECT_FALSE(NotificationLedger::decode(R"({"sequences":{"a":"x"},"keys":[]})"));
    // The repeated key "k" is stored once, and the order of the members does not matter.
    auto ledger = NotificationLedger::decode(R"({"keys":["k","k"],"sequences":{"a":3}})");
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->keys.size(), 1u);
    EXPECT_EQ(NotificationLedger::decode(ledger->encode()), ledger);
}

TEST(Notifier, LedgerPersistsAcrossRunsAndWritesOnlyOnChange) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/support/notified.json").toStdString();
    {
        Notifier notifier(path, false);
        notifier.consume("mac", frame(R"({"events":[{"seq":7}]})"), {}, {});
        notifier.appEvent("k", "t", "b");
        notifier.flush();
    }
    // With the file gone, a new Notifier has to start from an empty ledger instead of failing.
    QFile::remove(QString::fromStdString(path));
    Notifier missing(path, false);
    EXPECT_TRUE(missing.ledger().keys.empty());

    {
        Notifier notifier(path, false);
        notifier.consume("mac", frame(R"({"events":[{"seq":7}]})"), {}, {});
        notifier.appEvent("k", "t", "b");
        notifier.flush();
    }
    Notifier reread(path, false);
    EXPECT_EQ(reread.ledger().sequences.at("mac"), 7);
    EXPECT_TRUE(reread.ledger().keys.contains("k"));

    // A frame that changes nothing writes nothing.
    QFile::remove(QString::fromStdString(path));
    // Sequence 7 is already stored. Because the file was just deleted, any write by flush() would
    // show as a new file.
    reread.consume("mac", frame(R"({"events":[{"seq":7}]})"), {}, {});
    reread.flush();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

}  // namespace
}  // namespace tolvane
