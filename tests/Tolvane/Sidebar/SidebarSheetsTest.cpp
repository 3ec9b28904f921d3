/*
 * Runs the adopt sheet and the rename-or-send sheet against a fake command runner and checks what
 * they launch, what they show and when they close. A test builds a sheet widget by hand, sets its
 * text and submits it; the runner records the call or detached launch and gives the reply the test
 * put there beforehand. The outcome is read from the sheet's error block and disabled reason, and
 * from the store, which no longer holds a sheet once the work is accepted. Rename and send need
 * settle() before their result is read, while adopt() is checked at once.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "SidebarTestSupport.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/Sidebar/AdoptSheet.h"
#include "Tolvane/Sidebar/UnitTextSheet.h"

namespace tolvane {
namespace {

using testing::failure;
using testing::json;
using testing::ok;
using testing::SidebarFixture;
using testing::unitFrom;

// The parse result is dereferenced unchecked, so the text has to be valid JSON for a pane.
OtherPane sheetPane(std::string_view text) { return *parseJSON<OtherPane>(text); }

// The store gets a rename sheet up front, in the adopt tests too, so that open() has something to
// lose: it turns false when the widget under test makes the store close its sheet.
struct SheetFixture : SidebarFixture {
    SheetFixture() { store->setSheet(AppSheet::rename("mac", unitFrom(R"({"name":"alpha"})"))); }
    bool open() const { return store->sheet().has_value(); }
};

TEST(AdoptSheet, ArgumentVectorIsExact) {
    const auto words = AdoptSheet::argv(sheetPane(R"({"id":"main:%3"})"), " planner ");
    // The name travels as one argument with its blanks kept: " planner " is neither trimmed nor
    // split.
    EXPECT_EQ(*words, (std::vector<std::string>{"adopt", "main:%3", "--reparent", "--role", "orchestrator", "--as",
                                                " planner ", "--wait", "14400"}));
    // An id that starts with a dash would read as an option on the command line, so no vector is
    // made.
    EXPECT_FALSE(AdoptSheet::argv(sheetPane(R"({"id":"--host=x"})"), "n"));
}

TEST(AdoptSheet, NeedsANameThenLaunchesDetachedAndCloses) {
    SheetFixture f;
    AdoptSheet sheet("mac", sheetPane(R"({"id":"main:%3"})"), *f.store);
    EXPECT_EQ(sheet.title(), "Adopt main:%3 as orchestrator");
    EXPECT_FALSE(sheet.actions()->primaryButton()->isEnabled());
    // While the name is empty, neither adopt() nor Return in the field may launch anything.
    sheet.adopt();
    Q_EMIT sheet.nameField()->lineEdit()->returnPressed();
    EXPECT_TRUE(f.runner->detached.empty());
    sheet.setName(QStringLiteral("p"));
    EXPECT_TRUE(sheet.actions()->primaryButton()->isEnabled());
    Q_EMIT sheet.nameField()->lineEdit()->returnPressed();
    ASSERT_EQ(f.runner->detached.size(), 1u);
    // Index 6 is the word after --as, counting "adopt" as 0.
    EXPECT_EQ(f.runner->detached[0].first[6], "p");
    EXPECT_TRUE(f.runner->detached[0].second.ends_with(".log"));
    EXPECT_FALSE(f.open());
}

TEST(AdoptSheet, RefusedPaneShowsTheErrorAndStaysOpen) {
    SheetFixture f;
    AdoptSheet sheet("mac", sheetPane(R"({"id":"-x"})"), *f.store);
    sheet.setName(QStringLiteral("p"));
    sheet.adopt();
    EXPECT_TRUE(f.runner->detached.empty());
    EXPECT_TRUE(sheet.errorBlock());
    EXPECT_TRUE(f.open());
}

TEST(AdoptSheet, FailedLaunchNamesTheCommandWithTheNameNowTyped) {
    SheetFixture f;
    AdoptSheet sheet("mac", sheetPane(R"({"id":"main:%3"})"), *f.store);
    f.runner->detachReply = failure("log_unwritable", "Cannot write the log");
    sheet.setName(QStringLiteral("p"));
    sheet.adopt();
    ASSERT_TRUE(sheet.errorBlock());
    // The blank after p matters: "--as planner" also contains "--as p", so without it the check
    // could not tell the two names apart.
    EXPECT_TRUE(sheet.errorBlock()->command()->contains(QStringLiteral(" --as p ")));
    // No second adopt() follows: changing the name alone has to rewrite the command in the error
    // already shown.
    sheet.setName(QStringLiteral("planner"));
    ASSERT_TRUE(sheet.errorBlock());
    EXPECT_TRUE(sheet.errorBlock()->command()->contains(QStringLiteral(" --as planner ")));
    EXPECT_TRUE(f.open());
}

TEST(UnitTextSheet, RenameReasonsFollowTheText) {
    SheetFixture f;
    // The unit has an id but no name, so "alpha" is taken from the id, without its host part.
    UnitTextSheet sheet("mac", unitFrom(R"({"id":"mac:alpha"})"), true, *f.store);
    EXPECT_EQ(sheet.title(), "Rename alpha");
    EXPECT_EQ(sheet.text(), "alpha");
    EXPECT_EQ(sheet.disabledReason(), "Same name");
    sheet.setText(QString());
    EXPECT_EQ(sheet.disabledReason(), "Type the new name");
    sheet.setText(QStringLiteral("beta"));
    EXPECT_FALSE(sheet.disabledReason());
    EXPECT_TRUE(sheet.actions()->primaryButton()->isEnabled());
}

TEST(UnitTextSheet, RefusedRenameStaysOpenThenSucceeds) {
    SheetFixture f;
    UnitTextSheet sheet("mac", unitFrom(R"({"id":"mac:alpha"})"), true, *f.store);
    // The fake looks up its reply by the arguments joined with blanks. The host is recorded apart,
    // so the key lacks the --host and --json that the copyable command shows.
    f.runner->replies["rename alpha beta"] = failure("taken", "Name in use");
    sheet.setText(QStringLiteral("beta"));
    sheet.submit();
    f.settle();
    EXPECT_EQ(f.runner->calls.at(0).host, "mac");
    ASSERT_TRUE(sheet.errorBlock());
    EXPECT_EQ(*sheet.errorBlock()->command(), "tolvane rename alpha beta --host mac --json");
    // The copyable command follows the corrected name.
    sheet.setText(QStringLiteral("gamma"));
    ASSERT_TRUE(sheet.errorBlock());
    EXPECT_EQ(*sheet.errorBlock()->command(), "tolvane rename alpha gamma --host mac --json");
    EXPECT_TRUE(f.open());
    sheet.setText(QStringLiteral("beta"));
    // With the canned failure gone, the same rename gets the fake's default answer, which counts
    // as success.
    f.runner->replies.erase("rename alpha beta");
    sheet.submit();
    f.settle();
    EXPECT_FALSE(f.open());
}

TEST(UnitTextSheet, NewNameLikeAnOptionIsRefused) {
    SheetFixture f;
    UnitTextSheet sheet("mac", unitFrom(R"({"name":"alpha"})"), true, *f.store);
    sheet.setText(QStringLiteral("--host=other"));
    sheet.submit();
    f.settle();
    EXPECT_TRUE(f.runner->calls.empty());
    EXPECT_TRUE(sheet.errorBlock());
}

TEST(UnitTextSheet, MessageSendsOnceAndClosesEvenWhenNotReady) {
    SheetFixture f;
    UnitTextSheet sheet("mac", unitFrom(R"({"name":"alpha"})"), false, *f.store);
    EXPECT_EQ(sheet.title(), "Send to alpha");
    EXPECT_EQ(sheet.disabledReason(), "Type a message");
    // A held call stays unanswered until release(), so the second submit() comes while the first
    // is still in flight and must add no call.
    f.runner->held.insert("send alpha --text go on");
    sheet.setText(QStringLiteral("go on"));
    sheet.submit();
    sheet.submit();
    EXPECT_EQ(f.runner->calls.size(), 1u);
    // not_ready closes the sheet although it is a failure, because the toast takes over with its
    // own retry; unit_gone in the next test leaves the sheet open.
    f.runner->release("send alpha --text go on", failure("not_ready", "Busy"));
    f.settle();
    EXPECT_FALSE(f.open());
    ASSERT_TRUE(f.store->toast());
    EXPECT_EQ(f.store->toast()->retryLabel, "Send when ready");
}

TEST(UnitTextSheet, FailedMessageKeepsTheSheetAndItsText) {
    SheetFixture f;
    UnitTextSheet sheet("mac", unitFrom(R"({"name":"alpha"})"), false, *f.store);
    f.runner->replies["send alpha --text go on"] = failure("unit_gone", "No such unit");
    sheet.setText(QStringLiteral("go on"));
    sheet.submit();
    f.settle();
    EXPECT_TRUE(f.open());
    EXPECT_EQ(sheet.text(), QStringLiteral("go on"));
    ASSERT_TRUE(sheet.errorBlock());
    EXPECT_FALSE(sheet.disabledReason());  // it can be sent again
    f.runner->replies.erase("send alpha --text go on");
    sheet.submit();
    f.settle();
    EXPECT_FALSE(f.open());
}

}  // namespace
}  // namespace tolvane
