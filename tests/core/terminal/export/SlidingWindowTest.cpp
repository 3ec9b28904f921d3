/*
 * Feeds pages to SlidingWindow one at a time and checks the matches that next() returns, including
 * those that run from one page into the next. Pages supplies one-row pages, window creates the
 * search in either direction, append adds a page and take fetches a match that must exist. When
 * next() finds nothing more it also drops text that can no longer be part of a match, so the order
 * of append and next() calls decides what is kept. The last test compares findFolded with a plain
 * search.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "ExportFixture.h"
#include "terminal/export/SlidingWindow.h"

namespace quorrel::testing {
namespace {

// One-row pages, each from a terminal of its own.
struct Pages {
    // Held by pointer so that a Term stays in place when the vector grows. The nodes handed out
    // belong to these terminals, so a Pages object has to outlive the windows that read them.
    std::vector<std::unique_ptr<Term>> terms;
    PageNode* add(std::uint16_t cols, std::string_view text, bool wraps = false) {
        terms.push_back(std::make_unique<Term>(cols, 1));
        Term& t = *terms.back();
        t.typeAt(0, 0, text);
        // Set by hand, as the text never runs over the row's end.
        t.row(0).setWrap(wraps);
        return t.pinAt(0, 0).node;
    }
};

SlidingWindow window(std::string_view needle, SlidingWindow::Direction dir = SlidingWindow::Direction::forward) {
    auto w = SlidingWindow::init(std::pmr::get_default_resource(), needle, dir);
    EXPECT_TRUE(w.has_value());
    return std::move(*w);
}

void append(SlidingWindow& w, PageNode* n) { ASSERT_TRUE(w.appendPage(n, n->page(), false).has_value()); }

// Reports a missing match and returns an empty highlight, so the caller's comparison fails instead
// of reading an absent value.
FlattenedHighlight take(SlidingWindow& w) {
    auto h = w.next();
    EXPECT_TRUE(h.has_value());
    return h ? *h->copy() : FlattenedHighlight{};
}

TEST(SlidingWindow, OverlappingMatchesAreAllReported) {
    Pages p;
    PageNode* n = p.add(5, "aaa");
    auto w = window("aa");
    append(w, n);
    // A chunk's row range excludes its end, so 0, 1 is the single row 0, while the two columns
    // after the chunks are both inclusive. The second match starts one column later and shares a
    // cell with the first.
    EXPECT_EQ(take(w), (FlattenedHighlight{{{n, n->serial, 0, 1}}, 0, 1}));
    EXPECT_EQ(take(w), (FlattenedHighlight{{{n, n->serial, 0, 1}}, 1, 2}));
    EXPECT_FALSE(w.next());
}

TEST(SlidingWindow, MatchesCrossSoftWrappedPagesOnly) {
    Pages p;
    PageNode* a = p.add(3, "xab", true);
    PageNode* b = p.add(3, "cde");
    // The b is in column 2 of the first page and the c in column 0 of the second, so the end
    // column is smaller than the start column.
    const FlattenedHighlight want{{{a, a->serial, 0, 1}, {b, b->serial, 0, 1}}, 2, 0};
    auto fwd = window("BC");
    append(fwd, a);
    append(fwd, b);
    EXPECT_EQ(take(fwd), want);

    // Reverse: pages bottom to top, the result still reads top to bottom.
    auto rev = window("bc", SlidingWindow::Direction::reverse);
    append(rev, b);
    append(rev, a);
    EXPECT_EQ(take(rev), want);

    // Same text as page a, but the row ends hard, so b and c are not adjacent.
    PageNode* hard = p.add(3, "xab", false);
    auto broken = window("bc");
    append(broken, hard);
    append(broken, b);
    EXPECT_FALSE(broken.next());
}

TEST(SlidingWindow, ReverseSingleRowMatchReadsLeftToRight) {
    Pages p;
    PageNode* n = p.add(6, "xabcx");
    auto w = window("abc", SlidingWindow::Direction::reverse);
    append(w, n);
    EXPECT_EQ(take(w), (FlattenedHighlight{{{n, n->serial, 0, 1}}, 1, 3}));
}

// After a miss the window keeps only the last needle length - 1 bytes; the
// next page lands at the start of the storage and the match crosses its end.
TEST(SlidingWindow, MatchAcrossTheStorageEndAndPruning) {
    Pages p;
    PageNode* a = p.add(8, "aaaaaaaa");
    PageNode* b = p.add(8, "bbbbbbbb", true);
    PageNode* c = p.add(8, "qqq");
    auto w = window("bq");
    append(w, a);
    append(w, b);
    // This miss does the pruning. The needle has 2 bytes, so just the final b has to stay, and
    // with it only the second page.
    EXPECT_FALSE(w.next());
    EXPECT_EQ(w.pages(), 1u) << "the older page was dropped";
    const std::size_t cap = w.capacity();
    append(w, c);
    EXPECT_EQ(w.capacity(), cap) << "no growth: the new text wrapped around";
    EXPECT_EQ(take(w), (FlattenedHighlight{{{b, b->serial, 0, 1}, {c, c->serial, 0, 1}}, 7, 0}));
    EXPECT_FALSE(w.next());

    // Memory stays bounded over many pages without a match.
    for (int i = 0; i < 50; ++i) {
        append(w, a);
        EXPECT_FALSE(w.next());
    }
    EXPECT_LE(w.pages(), 2u);
    EXPECT_LE(w.capacity(), 32u);

    // A one-byte needle cannot span two pages, so a miss leaves 0 bytes to keep and the window
    // ends up empty.
    auto one = window("z");
    append(one, a);
    append(one, b);
    EXPECT_FALSE(one.next());
    EXPECT_EQ(one.pages(), 0u);
    EXPECT_EQ(one.length(), 0u);
}

TEST(SlidingWindow, AsciiCaseFoldingOnly) {
    Pages p;
    auto w = window("Abc");
    append(w, p.add(6, "xaBC"));
    EXPECT_EQ(take(w).top_x, 1);

    Pages q;
    PageNode* n = q.add(4, "x");
    ASSERT_TRUE(q.terms.back()->t.print(0xE9).has_value());  // é
    // The two letters differ only in their second UTF-8 byte, 0x89 against 0xa9, and folding
    // leaves bytes outside ASCII alone.
    auto upper = window("\xc3\x89");                         // É
    append(upper, n);
    EXPECT_FALSE(upper.next());
    auto lower = window("\xc3\xa9");
    append(lower, n);
    EXPECT_EQ(take(lower).top_x, 1);
}

TEST(SlidingWindow, SkipTableSearchAgreesWithNaiveSearch) {
    std::mt19937 rng(7);
    const std::string alphabet = "abAB\n c";
    auto naive = [](std::string_view h, std::string_view n) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i + n.size() <= h.size(); ++i)
            if (equalFolded(h.substr(i, n.size()), n)) return i;
        return std::nullopt;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string h(std::size_t(rng() % 200), 'a'), n(std::size_t(1 + rng() % 8), 'a');
        for (char& ch : h) ch = alphabet[rng() % alphabet.size()];
        // Needles use just the first three letters, a, b and A, so that matches and near misses
        // are frequent. The text may be empty or shorter than the needle.
        for (char& ch : n) ch = alphabet[rng() % 3];
        ASSERT_EQ(findFolded(h, n), naive(h, n)) << h << " / " << n;
    }
}

}  // namespace
}  // namespace quorrel::testing
