#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPromise>
#include <QTimer>
#include <deque>
#include <memory>

#include "Tolvane/Workspace/ExplorerListings.h"

namespace tolvane {
namespace {

// Listings that finish only when the test says so, in the order they were started.
struct HeldListings {
    struct Job {
        ExplorerListings::Work work;
        std::shared_ptr<QPromise<std::vector<FileEntry>>> promise;
    };
    std::deque<Job> jobs;
    std::vector<std::string> listed;  // folders in the order their listings started
    ExplorerListings queue{[this](const std::string& path, bool, const std::optional<std::string>&) {
                               listed.push_back(path);
                               return std::vector<FileEntry>{{"x", path + "/x", false}};
                           },
                           [this](ExplorerListings::Work work) {
                               auto promise = std::make_shared<QPromise<std::vector<FileEntry>>>();
                               promise->start();
                               jobs.push_back({std::move(work), promise});
                               return promise->future();
                           }};

    void finish() {
        Job job = std::move(jobs.front());
        jobs.pop_front();
        job.promise->addResult(job.work());
        job.promise->finish();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    void finishAll() {
        while (!jobs.empty()) finish();
    }
};

const ExplorerListings::Context home{"/h", false, std::nullopt};

TEST(ExplorerListings, ListsNewFoldersInOrderOneAtATime) {
    HeldListings h;
    h.queue.configure(home, {"/h", "/h/a", "/h/b"});
    EXPECT_EQ(h.jobs.size(), 1u);
    h.finishAll();
    EXPECT_EQ(h.listed, (std::vector<std::string>{"/h", "/h/a", "/h/b"}));
    EXPECT_EQ(h.queue.revision(), 3u);
    h.queue.configure(home, {"/h", "/h/a", "/h/b"});
    EXPECT_TRUE(h.jobs.empty());
    h.queue.configure(home, {"/h", "/h/a", "/h/b", "/h/c"});
    h.finishAll();
    EXPECT_EQ(h.listed.back(), "/h/c");
    h.queue.configure(home, {"/h", "/h/a"});
    EXPECT_TRUE(h.queue.children().contains("/h/b"));  // stays until the context changes
}

TEST(ExplorerListings, StaleResultsAreDropped) {
    HeldListings h;
    h.queue.configure(home, {"/h", "/h/a"});
    h.finish();
    // Collapsing and expanding /h/a while it is listed: the running result is stale.
    h.queue.configure(home, {"/h"});
    h.queue.configure(home, {"/h", "/h/a"});
    h.finish();
    EXPECT_FALSE(h.queue.children().contains("/h/a"));
    h.finish();
    EXPECT_TRUE(h.queue.children().contains("/h/a"));

    // A new context empties the listings at once and drops what runs.
    h.queue.refresh();
    const ExplorerListings::Context hidden{"/h", true, std::nullopt};
    h.queue.configure(hidden, {"/h", "/h/a"});
    EXPECT_TRUE(h.queue.children().empty());
    const auto revision = h.queue.revision();
    h.finish();
    EXPECT_EQ(h.queue.revision(), revision);
    h.finishAll();
    EXPECT_EQ(h.queue.children().size(), 2u);
}

TEST(ExplorerListings, RefreshSkipsTheRunningFolderAndStopEndsListing) {
    HeldListings h;
    h.queue.configure(home, {"/h", "/h/b", "/h/a"});
    h.finishAll();
    h.listed.clear();
    h.queue.refresh();  // /h starts at once
    h.queue.refresh();  // nothing new: /h runs under its token, the others wait
    h.finishAll();
    EXPECT_EQ(h.listed, (std::vector<std::string>{"/h", "/h/a", "/h/b"}));

    h.queue.refresh();
    h.queue.stop();
    const auto revision = h.queue.revision();
    h.finish();
    EXPECT_EQ(h.queue.revision(), revision);
    EXPECT_FALSE(h.queue.running());
    h.queue.refresh();
    EXPECT_TRUE(h.jobs.empty());
}

TEST(ExplorerListings, DefaultRunsOffTheMainThread) {
    ExplorerListings queue;
    queue.configure({"/", false, std::nullopt}, {"/"});
    QEventLoop loop;
    QObject::connect(&queue, &ExplorerListings::changed, &loop, [&] {
        if (queue.revision() > 0) loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a bound, not a pace: the signal ends it
    if (queue.revision() == 0) loop.exec();
    EXPECT_EQ(queue.revision(), 1u);
    EXPECT_FALSE(queue.children().at("/").empty());
}

}  // namespace
}  // namespace tolvane
