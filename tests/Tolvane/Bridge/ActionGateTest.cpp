#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <memory>
#include <vector>

#include "Tolvane/Bridge/ActionGate.h"

namespace tolvane {
namespace {

struct Record {
    ActionGate gate{2};
    std::vector<int> order;
};

QCoro::Task<void> take(std::shared_ptr<Record> record, int id) {
    co_await record->gate.enter();
    record->order.push_back(id);
}

TEST(ActionGate, HandsSlotsOverInArrivalOrder) {
    auto record = std::make_shared<Record>();
    std::vector<QCoro::Task<void>> tasks;
    for (int id = 1; id <= 5; ++id) tasks.push_back(take(record, id));
    EXPECT_EQ(record->order, (std::vector<int>{1, 2}));
    EXPECT_EQ(record->gate.running(), 2);
    EXPECT_EQ(record->gate.waiting(), 3);

    // Each leave hands its slot to the longest waiter; the count of holders stays.
    for (int expected = 3; expected <= 5; ++expected) {
        record->gate.leave();
        QCoreApplication::processEvents();
        EXPECT_EQ(record->order.back(), expected);
        EXPECT_EQ(record->gate.running(), 2);
    }
    EXPECT_EQ(record->gate.waiting(), 0);
    record->gate.leave();
    record->gate.leave();
    EXPECT_EQ(record->gate.running(), 0);
    // A free slot is taken at once, without a trip through the event loop.
    tasks.push_back(take(record, 6));
    EXPECT_EQ(record->order.back(), 6);
    EXPECT_EQ(record->gate.running(), 1);
}

}  // namespace
}  // namespace tolvane
