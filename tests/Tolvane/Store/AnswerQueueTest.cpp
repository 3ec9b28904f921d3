/*
 * Checks how answers waiting to be sent are kept in a JSON file and turned into command words.
 * Each put or remove changes the list in memory and the file together, and a new queue on the same
 * path reads the list back. Damaged content is copied aside before the file is rewritten with what
 * could be read.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Tolvane/Store/AnswerQueue.h"

namespace tolvane {
namespace {

std::string readFile(const QString& path) {
    QFile file(path);
    // The marker keeps a missing file distinct from an empty one in a failed comparison.
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll().toStdString();
}

void writeFile(const QString& path, const std::string& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

TEST(QueuedAnswer, ArgvAcceptWinsOverText) {
    // The text "yes" is dropped once accept is set; without accept, an absent text is still sent
    // as an empty word.
    EXPECT_EQ((QueuedAnswer{"d1", "h", "yes", true}.argv()),
              (std::vector<std::string>{"answer", "d1", "--accept", "--operator"}));
    EXPECT_EQ((QueuedAnswer{"d1", "h", std::nullopt, false}.argv()),
              (std::vector<std::string>{"answer", "d1", "--text", "", "--operator"}));
}

TEST(AnswerQueue, PutReplacesAndRemoveMatchesAllFields) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/deep/queued-answers.json";
    AnswerQueue queue(path.toStdString());
    EXPECT_TRUE(queue.put({"d1", "a", "one", false}));
    EXPECT_TRUE(queue.put({"d2", "a", std::nullopt, true}));
    // The id alone decides what is replaced, even for another host. The new entry goes to the end,
    // so the order becomes d2, d1.
    EXPECT_TRUE(queue.put({"d1", "b", "two", false}));
    ASSERT_EQ(queue.items().size(), 2u);
    EXPECT_EQ(queue.items()[1], (QueuedAnswer{"d1", "b", "two", false}));
    // Missing folders are created; members in order, no "text" for an absent text.
    EXPECT_EQ(readFile(path),
              R"([{"id":"d2","host":"a","accept":true},{"id":"d1","host":"b","text":"two","accept":false}])");

    // The text differs from the queued "two", so nothing is removed; with no answer to compare,
    // the id is enough.
    queue.remove("d1", QueuedAnswer{"d1", "b", "other", false});
    EXPECT_EQ(queue.items().size(), 2u);
    queue.remove("d1");
    EXPECT_EQ(queue.items().size(), 1u);

    AnswerQueue reread(path.toStdString());
    EXPECT_EQ(reread.items(), queue.items());
}

TEST(AnswerQueue, WithoutFileLivesInMemory) {
    AnswerQueue queue(std::nullopt);
    EXPECT_TRUE(queue.put({"d1", "a", "x", false}));
    EXPECT_EQ(queue.items().size(), 1u);
}

TEST(AnswerQueue, DamagedFileLosesNoAnswer) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/queued-answers.json";
    // The second element lacks "accept"; the first one's text is not a string.
    const std::string damaged = R"([{"id":"d1","host":"a","text":5,"accept":false,"extra":1},{"id":"d2","host":"a"}])";
    writeFile(path, damaged);
    AnswerQueue queue(path.toStdString());
    // d1 survives with its unusable text treated as absent, while d2 is dropped because accept is
    // required.
    ASSERT_EQ(queue.items().size(), 1u);
    EXPECT_EQ(queue.items()[0], (QueuedAnswer{"d1", "a", std::nullopt, false}));
    // The original is kept aside, the readable answers stay in the file.
    EXPECT_EQ(readFile(path + ".unreadable"), damaged);
    EXPECT_EQ(readFile(path), R"([{"id":"d1","host":"a","accept":false}])");

    // Here nothing is readable, so the list is empty and the earlier ".unreadable" copy is
    // replaced.
    writeFile(path, "{not json");
    AnswerQueue broken(path.toStdString());
    EXPECT_TRUE(broken.items().empty());
    EXPECT_EQ(readFile(path + ".unreadable"), "{not json");
}

}  // namespace
}  // namespace tolvane
