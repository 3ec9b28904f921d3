/*
 * Checks how the shared filter text is matched against loose strings and against the units and
 * other sessions in a host's frame.
 */
#include <gtest/gtest.h>

#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

// The filter text lives in a shared object that outlasts the fixture, so the destructor empties it
// to keep it from leaking into later tests.
struct FilterText {
    explicit FilterText(const char* text) { ShellState::shared().setFilterText(text); }
    ~FilterText() { ShellState::shared().setFilterText(""); }
};

TEST(StoreFilter, ActiveMatchesAndHosts) {
    testing::StoreFixture f;
    f.frame("h", R"({"units":[{"name":"nightly build"}]})");
    f.frame("p", R"({"other":[{"id":"%1","session":"Vim"}]})");
    f.frame("e", "{}");
    {
        FilterText blank(" \t ");
        EXPECT_FALSE(f.store->filterActive());
        EXPECT_TRUE(f.store->matchesFilter({}));
        EXPECT_TRUE(f.store->hostMatchesFilter("e"));  // no filter: every host passes
    }
    FilterText build(" Build ");
    EXPECT_TRUE(f.store->filterActive());
    // The filter is trimmed and case is ignored, so " Build " is found in "the BUILDER", and the
    // absent string is passed over.
    EXPECT_TRUE(f.store->matchesFilter({std::nullopt, std::string("the BUILDER")}));
    EXPECT_FALSE(f.store->matchesFilter({}));
    EXPECT_FALSE(f.store->matchesFilter({std::string(" buil")}));
    EXPECT_TRUE(f.store->hostMatchesFilter("h"));
    EXPECT_FALSE(f.store->hostMatchesFilter("p"));
    EXPECT_FALSE(f.store->hostMatchesFilter("e"));
    EXPECT_FALSE(f.store->hostMatchesFilter("unknown"));
    FilterText vim("vim");
    EXPECT_TRUE(f.store->hostMatchesFilter("p"));
}

}  // namespace
}  // namespace tolvane
