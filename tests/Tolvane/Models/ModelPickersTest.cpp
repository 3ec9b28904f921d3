#include <gtest/gtest.h>

#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/Models/ModelControls.h"
#include "Tolvane/Models/ModelPickers.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;
using Words = std::vector<std::string>;

struct SheetFixture : StoreFixture {
    int closed = 0;
    SheetFixture() {
        launch();
        runner->replies["models ls --all"] = ok(json(R"({"hosts":[{"id":"mini","runtimes":{"claude":{"models":[
            {"id":"model-a","efforts":["low","high"]},{"id":"model-b"}]}}}]})"));
    }
    std::unique_ptr<ModelPickers> open(std::string_view unit) {
        auto sheet = std::make_unique<ModelPickers>(*store, "mini", *parseJSON<Unit>(unit), [this] { ++closed; });
        settle();
        return sheet;
    }
};

TEST(ModelPickers, ApplySendsOnlyTheChangedOptions) {
    SheetFixture f;
    auto sheet = f.open(R"({"name":"alpha","model":"model-a","effort":"high","ctx_limit":700000})");
    ASSERT_TRUE(sheet->loaded());
    EXPECT_EQ(sheet->selection(), (ModelSelection{"model-a", "high", "700000", ""}));
    EXPECT_FALSE(sheet->actions()->primaryButton()->isEnabled());
    EXPECT_EQ(sheet->apply(), "idle");
    EXPECT_EQ(sheet->infoText(), "Restarts on the same conversation. Context applies now for Claude Code.");

    ModelSelection emptied = sheet->selection();
    emptied.effort.clear();  // emptied fields send nothing
    sheet->setSelection(emptied);
    EXPECT_FALSE(sheet->actions()->primaryButton()->isEnabled());

    sheet->setSelection({"model-b", "high", "700000", ""});
    sheet->setApply("now");
    EXPECT_TRUE(sheet->actions()->primaryButton()->isEnabled());
    f.runner->calls.clear();
    QCoro::waitFor(sheet->save());
    EXPECT_EQ(f.runner->commands(), (Words{"set alpha --model model-b --apply now"}));
    EXPECT_EQ(f.runner->calls.back().host, "mini");
    EXPECT_EQ(f.closed, 1);
}

TEST(ModelPickers, FailureKeepsTheSheetAndShowsTheCommand) {
    SheetFixture f;
    f.runner->replies["set ? --ctx-limit 70% --apply idle"] = failure("bad");
    auto sheet = f.open(R"({"runtime":"codex"})");
    EXPECT_EQ(sheet->infoText(), "Restarts on the same conversation. Context applies at restart for Codex.");
    EXPECT_TRUE(sheet->controls()->showsCodexNote());
    sheet->setSelection({"", "", "70%", ""});
    QCoro::waitFor(sheet->save());
    EXPECT_EQ(f.closed, 0);
    ASSERT_TRUE(sheet->error());
    sheet->setApply("next-restart");
    EXPECT_EQ(*sheet->argv(), (Words{"set", "?", "--ctx-limit", "70%", "--apply", "next-restart"}));
}

}  // namespace
}  // namespace tolvane
