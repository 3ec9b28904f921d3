#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvane/Bridge/FeedMailbox.h"

namespace tolvane {
namespace {

// "F:A:1" a frame of host A labelled 1, "B:A" a beat, "E:A" a host error, "X" the final
// envelope, "U1"/"U0" the stream up or down, "I15" an interval.
FeedMailbox::Item mailboxItem(const std::string& text) {
    FeedMailbox::Item item;
    if (text[0] == 'U') {
        item.kind = FeedMailbox::Item::Kind::up;
        item.up = text[1] == '1';
    } else if (text[0] == 'I') {
        item.kind = FeedMailbox::Item::Kind::interval;
        item.interval = std::stoi(text.substr(1));
    } else if (text[0] == 'F') {
        HostStatus status;
        status.label = text.substr(4);
        item.line = FeedLine{FeedLine::Host{text.substr(2, 1), status, std::nullopt}};
    } else if (text[0] == 'B') {
        item.line = FeedLine{FeedLine::Beat{text.substr(2), std::nullopt}};
    } else if (text[0] == 'E') {
        item.line = FeedLine{FeedLine::HostError{text.substr(2), BriefError{}, std::nullopt}};
    } else {
        item.line = FeedLine{FeedLine::Final{}};
    }
    return item;
}

bool postItem(FeedMailbox& box, const FeedMailbox::Item& item) {
    switch (item.kind) {
    case FeedMailbox::Item::Kind::up: return box.postUp(item.up);
    case FeedMailbox::Item::Kind::interval: return box.postInterval(item.interval);
    case FeedMailbox::Item::Kind::line: return box.post(item.line);
    }
    return false;
}

// Everything waiting, taken the way the feed takes it: oldest first, one at a time.
std::vector<FeedMailbox::Item> drain(FeedMailbox& box) {
    std::vector<FeedMailbox::Item> out;
    while (auto item = box.takeFirst()) out.push_back(std::move(*item));
    return out;
}

TEST(FeedMailbox, KeepsEachHostsLastFrameInOrder) {
    struct Case {
        std::vector<std::string> posted;
        std::vector<std::string> delivered;
    };
    const std::vector<Case> cases = {
        // A newer frame replaces the waiting frame and beats of its host only.
        {{"F:A:1", "F:B:1", "B:A", "F:A:2"}, {"F:B:1", "F:A:2"}},
        // A beat after a frame stays (it may mark the host reachable again); beats do not pile up.
        {{"F:A:1", "B:A", "B:B", "B:A"}, {"F:A:1", "B:B", "B:A"}},
        // Errors, the final envelope and stream changes keep their place.
        {{"U1", "F:A:1", "E:A", "U0", "F:A:2", "X", "I15"}, {"U1", "E:A", "U0", "F:A:2", "X", "I15"}},
        {{"U1", "U1", "I5"}, {"U1", "U1", "I5"}},
    };
    for (const auto& c : cases) {
        FeedMailbox box;
        std::vector<FeedMailbox::Item> expected;
        for (const auto& text : c.delivered) expected.push_back(mailboxItem(text));
        for (const auto& text : c.posted) postItem(box, mailboxItem(text));
        EXPECT_EQ(drain(box), expected) << ::testing::PrintToString(c.posted);
        EXPECT_EQ(box.pending(), 0u);
    }
}

TEST(FeedMailbox, OneDeliveryPerBurstAndNothingDroppedWithoutCoalescing) {
    FeedMailbox box;
    EXPECT_TRUE(box.post(mailboxItem("F:A:1").line));  // the first asks for a delivery
    EXPECT_FALSE(box.post(mailboxItem("F:A:2").line));
    EXPECT_FALSE(box.postUp(true));
    EXPECT_EQ(drain(box).size(), 2u);
    EXPECT_TRUE(box.postUp(false));  // after a delivery, the next item asks again

    FeedMailbox every(false);
    for (const auto* text : {"F:A:1", "B:A", "F:A:2", "B:A"}) every.post(mailboxItem(text).line);
    EXPECT_EQ(drain(every).size(), 4u);
}

}  // namespace
}  // namespace tolvane
