/*
 * Tests two kinds of search: the history search, which runs a command and merges result pages, and
 * the find function inside an open conversation. The history tests script replies under the exact
 * command line and check paging, limits and late replies. The rest checks how text positions are
 * computed, in UTF-16 units as QString counts them, and how the current match moves when the items
 * change.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Tolvane/Conversation/ConversationFind.h"
#include "Tolvane/Store/HistorySearch.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using namespace testing;

// Gives the hits as a comma-separated list without brackets, so that calls can be joined into one
// page: hits(0, 2) yields e0 and e1.
std::string hits(int from, int count) {
    std::string out;
    for (int i = from; i < from + count; ++i) {
        out += std::string(out.empty() ? "" : ",") + R"({"host":"h","unit":"u","session_id":"s","event_id":"e)" +
               std::to_string(i) + R"(","snippet":"x"})";
    }
    return out;
}

struct SearchFixture : StoreFixture {
    HistorySearch search;
    SearchFixture() { launch(); }
    void run(std::optional<TermTarget> target, bool more) {
        QCoro::waitFor(search.run(QPointer<TolvaneStore>(store.get()), std::move(target), more));
    }
};

TEST(HistorySearchTest, CommandLines) {
    SearchFixture f;
    // A blank query runs no command and does not count as a search.
    f.search.setQuery("   ");
    f.run(std::nullopt, false);
    EXPECT_TRUE(f.runner->calls.empty());
    EXPECT_FALSE(f.search.searched());

    // The spaces around the query are kept, which explains the double spaces in the joined command
    // lines. The query follows "--" so that it cannot be read as an option.
    f.search.setQuery(" needle ");
    f.runner->replies["search --limit 30 --  needle "] = ok(json(R"({"results":[],"before":"C"})"));
    f.run(std::nullopt, false);
    EXPECT_EQ(f.runner->calls.back().host, "all");
    // Asking for more passes on the cursor "C" from the previous reply. A target narrows the
    // search to its unit and runs it on that host instead of "all".
    f.run(TermTarget{"h", "u", "u", false}, true);
    EXPECT_EQ(f.runner->commands().back(), "search --limit 30 --before C --  needle  u");
    EXPECT_EQ(f.runner->calls.back().host, "h");
    EXPECT_EQ(f.search.command(), f.runner->calls.back().words);
}

TEST(HistorySearchTest, MergesPagesWithoutRepeats) {
    SearchFixture f;
    f.search.setQuery("q");
    f.runner->replies["search --limit 30 -- q"] =
        ok(json("{\"results\":[" + hits(0, 30) + "," + hits(0, 1) + "],\"before\":\"C\",\"complete\":false}"));
    f.run(std::nullopt, false);
    EXPECT_EQ(f.search.results().size(), 31u);  // repeats inside one page both stay
    EXPECT_TRUE(f.search.indexing());
    // Each page begins with the last id of the one before: page 1 holds e29 to e59, and e29 is
    // dropped as a repeat. Ten pages add 300 hits to the first 31; of these 331 the newest 300
    // stay, so the list ends with e329 and the oldest entries are gone.
    for (int page = 1; page <= 10; ++page) {
        f.runner->replies["search --limit 30 --before C -- q"] =
            ok(json("{\"results\":[" + hits(page * 30 - 1, 31) + "],\"before\":\"C\"}"));
        f.run(std::nullopt, true);
    }
    ASSERT_EQ(f.search.results().size(), 300u);
    EXPECT_EQ(f.search.results().back().event_id, "e329");
    // The later pages do not say "complete": false, so the index no longer counts as being built.
    EXPECT_FALSE(f.search.indexing());
}

TEST(HistorySearchTest, WarningsFailuresAndReset) {
    SearchFixture f;
    f.search.setQuery("q");
    std::string warnings;
    // 25 different warnings, with the first repeated in the reply below, exceed the limit of 20.
    for (int i = 0; i < 25; ++i) warnings += std::string(i ? "," : "") + "\"w" + std::to_string(i) + "\"";
    // A failed reply can still carry data, and its hits and warnings are used alongside the
    // failure.
    auto reply = failure("index");
    reply.data = json("{\"results\":[" + hits(0, 2) + "],\"warnings\":[" + warnings + ",\"w0\"]}");
    f.runner->replies["search --limit 30 -- q"] = reply;
    f.run(std::nullopt, false);
    EXPECT_EQ(f.search.warnings().size(), 20u);
    EXPECT_EQ(f.search.results().size(), 2u);
    EXPECT_TRUE(f.search.failure());

    f.runner->held.insert("search --limit 30 -- q");
    // Started without waiting, since the command is held. This is the second call of the test.
    auto task = f.search.run(QPointer<TolvaneStore>(f.store.get()), std::nullopt, false);
    EXPECT_TRUE(f.search.loading());
    f.search.run(QPointer<TolvaneStore>(f.store.get()), std::nullopt, true);  // ignored while loading
    EXPECT_EQ(f.runner->calls.size(), 2u);
    // Ends the loading state at once; the reply released afterwards belongs to the old search and
    // must not fill the list.
    f.search.reset();
    EXPECT_FALSE(f.search.loading());
    f.runner->release("search --limit 30 -- q", ok(json("{\"results\":[" + hits(5, 1) + "]}")));
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(f.search.results().empty());
}

TEST(HistoryHitTest, DecodingAndSnippetRanges) {
    const auto page = parseJSON<HistorySearchPage>(R"({"results":[
        {"host":"h","unit":"u","session_id":"s","event_id":"e","snippet":"a\ud83d\ude00bcd","ts":"x",
         "ranges":[[1,3],[2],"t",[3,9],[-1,1]]},
        {"host":"h","unit":"u","session_id":"s","event_id":"f"}]})");
    // The second hit has no snippet and is dropped, while the first survives a "ts" of the wrong
    // type. Of its five ranges only the text "t" fails to decode, so four remain.
    ASSERT_EQ(page->results->size(), 1u);
    const auto& hit = page->results->front();
    EXPECT_FALSE(hit.ts);
    EXPECT_EQ(hit.ranges->size(), 4u);
    // Scalars 1 and 2 (the emoji and "b") are UTF-16 positions 1 to 4.
    EXPECT_EQ(FindText::snippet(hit, ""), (std::vector<TextRange>{{1, 3}}));
    HistoryHit plain = hit;
    plain.ranges.reset();
    plain.snippet = "Error and error";
    // Without ranges the query itself is searched for, ignoring case; the second word starts at 5
    // + 5 = 10.
    EXPECT_EQ(FindText::snippet(plain, "ERROR"), (std::vector<TextRange>{{0, 5}, {10, 5}}));
}

// The preview screens search the repository's fixtures for "retry": every given range marks it.
TEST(HistoryHitTest, RepositorySearchFixturesMarkTheQuery) {
    for (const char* name : {"search.json", "search-indexing.json"}) {
        SCOPED_TRACE(name);
        std::ifstream file(std::string(TOLVANE_SOURCE_DIR) + "/Fixtures/" + name);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const auto page = parseJSON<HistorySearchPage>(text);
        ASSERT_TRUE(page && page->results);
        for (const HistoryHit& hit : *page->results) {
            if (!hit.ranges) continue;
            const QString snippet = QString::fromStdString(hit.snippet);
            const auto marked = FindText::snippet(hit, "");
            // Equal sizes mean that no range was discarded as invalid.
            ASSERT_EQ(marked.size(), hit.ranges->size()) << hit.snippet;
            for (const TextRange& r : marked) {
                EXPECT_EQ(snippet.mid(r.location, r.length).toLower(), QStringLiteral("retry")) << hit.snippet;
            }
        }
    }
}

TEST(ConversationFindTest, OccurrencesAndSteps) {
    EXPECT_EQ(FindText::occurrences("banana", "a"), (std::vector<TextRange>{{1, 1}, {3, 1}, {5, 1}}));
    // The search continues behind each match, so matches do not overlap.
    EXPECT_EQ(FindText::occurrences("aaaa", "aa"), (std::vector<TextRange>{{0, 2}, {2, 2}}));
    // At most 1000 matches are returned, however long the text is.
    EXPECT_EQ(FindText::occurrences(std::string(1500, 'x'), "x").size(), 1000u);
    EXPECT_TRUE(FindText::occurrences("abc", "").empty());

    TranscriptEvent tool;
    tool.id = "t";
    tool.tool = TranscriptTool{};
    tool.tool->title = "Edit";
    tool.tool->result = TranscriptToolResult{std::nullopt, "+x", std::nullopt};
    // A tool event is searched by its title and its result, joined by a line break.
    EXPECT_EQ(FindText::content(tool), "Edit\n+x");

    auto event = [](std::string id, std::string text) {
        TranscriptEvent e;
        e.id = std::move(id);
        e.text = std::move(text);
        return ChatItem(e, nullptr);
    };
    ConversationFind find;
    find.setQuery("a");
    std::vector<ChatItem> items = {event("1", "a a"), event("2", "xa"), event("3", "aaa")};
    find.update(items, true);
    // The items contribute 2, 1 and 3 matches.
    EXPECT_EQ(find.matches().size(), 6u);
    EXPECT_EQ(find.revision(), 1);
    // Stepping wraps around at both ends: from 0 back to 5, then forward to 0.
    find.step(-1);
    EXPECT_EQ(find.selected(), 5);
    find.step(1);
    EXPECT_EQ(find.selected(), 0);
    find.step(2);  // "2", its only match

    // An event inserted before the current match keeps the current match on its text.
    items.insert(items.begin(), event("0", "a"));
    // The insertion moves the match in "2" from index 2 to 3, and the selection follows it.
    find.update(items, false);
    EXPECT_EQ(find.current()->event, "2");
    items.erase(items.begin() + 2);
    find.update(items, false);
    // With the item of the current match gone, the index stays at 3, which is now the first match
    // in "3": one match in "0" and two in "1" come before it.
    EXPECT_EQ(find.selected(), 3);

    find.show();
    find.close();
    // Reopening restores the query and its six matches without another update. The focus value has
    // risen with each show().
    find.show();
    EXPECT_EQ(find.query(), "a");
    EXPECT_EQ(find.focus(), 2);
    EXPECT_EQ(find.matches().size(), 6u);
}

}  // namespace
}  // namespace tolvane
